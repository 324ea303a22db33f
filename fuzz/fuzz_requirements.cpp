// Requirement files and the Pipfile: entries, editable eggs, names, and
// the Pipfile's package tables and Python version.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    // The low bit of the first byte picks the format and the remaining bytes are the text, so
    // byte() must run before restAsText(): 0x01 reads a Pipfile, 0x00 a requirements file.
    const bool pipfile = input.byte() & 1;
    const QString text = input.restAsText();
    if (pipfile) {
        checkEntries(S::tableKeys(QStringLiteral("packages"), text), true);
        checkEntries(S::tableKeys(QStringLiteral("dev-packages"), text), true);
        // The result is dropped: this call only has to return on any text.
        S::tomlStringValue(QStringLiteral("python_version"), QStringLiteral("requires"), text);
        return 0;
    }
    const QStringList entries = S::requirementEntries(text);
    checkEntries(entries, false);
    for (const QString& entry : entries) {
        CORVEL_FUZZ_CHECK(entry == entry.trimmed());
        // An entry may give no name, which passes; a name that is given must be non-empty and must
        // not be an option such as "-r".
        if (const auto name = S::requirementName(entry)) {
            CORVEL_FUZZ_CHECK(!name->isEmpty() && !name->startsWith(u'-'));
        }
    }
    return 0;
}
