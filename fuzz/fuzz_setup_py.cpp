// setup.py read as text, never run: the bracketed literals after its
// keywords, their quoted strings, and the quoted python_requires.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QString text = input.restAsText();
    if (const auto literal = S::bracketedValue(QStringLiteral("install_requires"), text)) {
        // A balanced literal starts with its bracket and ends with the partner.
        const QChar open = literal->front();
        const QChar close = literal->back();
        CORVEL_FUZZ_CHECK((open == u'[' && close == u']') || (open == u'(' && close == u')') ||
                          (open == u'{' && close == u'}'));
    }
    checkEntries(S::installRequiresFromSetupPyText(text), true);
    const auto [names, requirements] = S::extrasRequireFromSetupPyText(text);
    checkEntries(names, true);
    checkEntries(requirements, true);
    checkEntries(S::entryPointNamesFromSetupPyText(text), true);
    if (const auto value = S::quotedAssignmentValue(QStringLiteral("python_requires"), text)) {
        CORVEL_FUZZ_CHECK(!value->trimmed().isEmpty());
    }
    return 0;
}
