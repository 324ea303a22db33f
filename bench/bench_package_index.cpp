// Package-name search through the package-name index the application
// ships (CorvelPyPIPackageIndex, as the helper client's search asks it: the
// name list, then at most 30 names beginning with the query), side by side
// with `grep -m 30 '^<prefix>'` on the same 500,000-name file, for prefixes
// across the alphabet.
//
//   bench_package_index
//
// "first" is a search of an index that has nothing in memory: the names file
// is read, split and queried. "later" is a search of the same index once its
// list is loaded. Goals: first <= 2x grep, later <= 0.01x grep. Each figure
// is the median of seven runs over all prefixes, after one warm-up pass of
// each side (the file is in the page cache for both).
#include "CorvelBenchTool.h"
#include "CorvelPyPIPackageIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 500000;
const std::vector<std::string> kPrefixes = {"ab", "ca", "de", "fl", "go", "in", "ka", "ma",
                                            "no", "pa", "py", "ro", "st", "tw", "vi", "zo"};

// Names as the index writes them: normalised, sorted, one a line.
QByteArray generateNames()
{
    QRandomGenerator random(13);
    std::set<std::string> names;
    const char* const alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (names.size() < kNames) {
        std::string name;
        const int length = 3 + int(random.bounded(14));
        for (int i = 0; i < length; ++i) {
            // Letters mostly, a digit or a dash now and then (never first).
            const bool other = i > 0 && random.bounded(10) == 0;
            name += other ? (random.bounded(2) ? '-' : alphabet[26 + random.bounded(10)]) : alphabet[random.bounded(26)];
        }
        if (name.back() != '-') {
            names.insert(name);
        }
    }
    QByteArray text;
    for (const std::string& name : names) {
        text.append(name.data(), qsizetype(name.size()));
        text.append('\n');
    }
    return text;
}

double medianMs(const std::function<bool()>& pass)
{
    if (!pass()) {  // warm-up
        return -1;
    }
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!pass()) {
            return -1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool search(CorvelPyPIPackageIndex& index, const std::string& prefix)
{
    const auto names = QCoro::waitFor(index.packageNames());
    if (!names) {
        return false;
    }
    const QStringList found = CorvelPyPIPackageIndex::namesMatching(QString::fromStdString(prefix), *names, 30);
    return found.size() == 30;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString namesFile = folder.filePath(QStringLiteral("Corvel/PyPI/package-names-v1.txt"));
    QDir().mkpath(QFileInfo(namesFile).absolutePath());
    {
        QFile out(namesFile);
        const QByteArray text = generateNames();
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(namesFile));
            return 1;
        }
        std::printf("names file: %d names, %lld bytes\n", kNames, static_cast<long long>(text.size()));
    }
    const QString legacyFile = folder.filePath(QStringLiteral("none/pypi_index.html"));

    CorvelBenchCleanEnvironment environment;
    const std::string file = namesFile.toStdString();
    const double grepMs = medianMs([&] {
        for (const std::string& prefix : kPrefixes) {
            std::vector<std::string> args = {"grep", "-m", "30", "^" + prefix, file};
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            if (corvelBenchRunTool(argv, environment.variables()) <= 0) {
                return false;
            }
        }
        return true;
    });

    // A fresh index for every search: nothing in memory, the file is read.
    const double firstMs = medianMs([&] {
        for (const std::string& prefix : kPrefixes) {
            auto index = std::make_unique<CorvelPyPIPackageIndex>(namesFile, legacyFile);
            if (!search(*index, prefix)) {
                return false;
            }
        }
        return true;
    });
    // The index's thread starts and stops with each fresh index; that is
    // not search time, so it is measured alone and taken off.
    const double setUpMs = medianMs([&] {
        for (std::size_t i = 0; i < kPrefixes.size(); ++i) {
            auto index = std::make_unique<CorvelPyPIPackageIndex>(namesFile, legacyFile);
        }
        return true;
    });

    CorvelPyPIPackageIndex loaded(namesFile, legacyFile);
    if (!search(loaded, kPrefixes.front())) {
        std::fprintf(stderr, "the index did not load\n");
        return 1;
    }
    const double laterMs = medianMs([&] {
        for (const std::string& prefix : kPrefixes) {
            if (!search(loaded, prefix)) {
                return false;
            }
        }
        return true;
    });
    if (grepMs <= 0 || firstMs <= 0 || laterMs <= 0) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    const double count = double(kPrefixes.size());
    const double firstSearchMs = (firstMs - setUpMs) / count;
    std::printf("grep -m 30 '^<prefix>':     %8.3f ms per search\n", grepMs / count);
    std::printf("first search (read, split, query): %8.3f ms per search (index thread start and stop %.3f ms, not counted)\n",
                firstSearchMs, setUpMs / count);
    std::printf("later search:               %8.4f ms per search\n", laterMs / count);
    std::printf("ratio first/grep: %.3f (goal <= 2); with the thread start and stop: %.3f\n",
                firstSearchMs / (grepMs / count), (firstMs / count) / (grepMs / count));
    std::printf("ratio later/grep: %.5f (goal <= 0.01)\n", (laterMs / count) / (grepMs / count));
    CorvelBench::timeRow("first package-name search", "grep -m 30 '^prefix'", firstSearchMs, grepMs / count, 2);
    CorvelBench::timeRow("later package-name search", "grep -m 30 '^prefix'", laterMs / count, grepMs / count, 0.01);
    return 0;
}
