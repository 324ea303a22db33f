// Python version hints and git's HEAD: .python-version, .tool-versions and
// runtime.txt lines, mise.toml, Poetry constraints, and the branch text.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QString text = input.restAsText();
    // Each input drives one reader, chosen by the first byte modulo 4: 6 goes to the branch text,
    // 7 to the version constraints.
    switch (mode % 4) {
    case 0:
        if (const auto line = S::firstMeaningfulLine(text, std::nullopt)) {
            CORVEL_FUZZ_CHECK(!line->isEmpty() && !line->startsWith(u'#'));
            // The token is read from the line just found, not from the whole text, so the two
            // readers are checked in sequence.
            if (const auto token = S::versionToken(*line)) {
                CORVEL_FUZZ_CHECK(!token->isEmpty());
            }
        }
        break;
    case 1:
        S::miseToolsPythonVersion(text);
        break;
    case 2:
        if (const auto branch = S::gitBranchNameFromHead(text)) {
            CORVEL_FUZZ_CHECK(!branch->isEmpty());
        }
        break;
    default: {
        const QString specifier = S::pythonSpecifier(text);
        // Text is either kept, trimmed, or rewritten to a lower bound: " abc " may give "abc" or
        // something starting with ">=", nothing else.
        CORVEL_FUZZ_CHECK(specifier == text.trimmed() || specifier.startsWith(QStringLiteral(">=")));
        if (const auto components = S::versionComponents(text)) {
            // A version that reads has one to three components, never an empty list.
            CORVEL_FUZZ_CHECK(!components->isEmpty() && components->size() <= 3);
        }
        break;
    }
    }
    return 0;
}
