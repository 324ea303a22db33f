// Replays fuzz inputs without libFuzzer, so that any compiler's test build
// runs every target over its corpus:
//   corvel_fuzz_replay <target> <file or folder>...
// Each regular file (a folder's in name order) is one input. A broken
// property or a sanitizer report ends the program as it ends a fuzzer.
#include "CorvelFuzzReplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

const CorvelFuzzEntry* findEntry(const char* name)
{
    for (std::size_t i = 0; i < kCorvelFuzzEntryCount; ++i) {
        if (std::strcmp(kCorvelFuzzEntries[i].name, name) == 0) {
            return &kCorvelFuzzEntries[i];
        }
    }
    return nullptr;
}

bool collect(const fs::path& path, std::vector<fs::path>& files)
{
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        files.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) {
        return false;
    }
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return !error;
}

}  // namespace

int main(int argc, char* argv[])
{
    const CorvelFuzzEntry* entry = argc >= 3 ? findEntry(argv[1]) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\ntargets:", argv[0]);
        for (std::size_t i = 0; i < kCorvelFuzzEntryCount; ++i) {
            std::fprintf(stderr, " %s", kCorvelFuzzEntries[i].name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        if (!collect(argv[i], files)) {
            std::fprintf(stderr, "%s: cannot read %s\n", entry->name, argv[i]);
            return 2;
        }
    }
    // An empty corpus replays nothing: report it rather than pass.
    if (files.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", entry->name);
        return 2;
    }
    for (const fs::path& file : files) {
        std::ifstream stream(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (!stream.good() && !stream.eof()) {
            std::fprintf(stderr, "%s: cannot read %s\n", entry->name, file.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: %s\n", entry->name, file.filename().c_str());
        // libFuzzer never passes a null pointer, not even for no bytes.
        static const std::uint8_t none = 0;
        entry->testOneInput(bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", entry->name, files.size());
    return 0;
}
