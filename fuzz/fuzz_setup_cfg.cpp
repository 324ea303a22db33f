// setup.cfg: install_requires with its continuation lines, the extras,
// console scripts and the package folder.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QString text = input.restAsText();
    const QStringList requires_ = S::installRequiresFromSetupCfgText(text);
    checkEntries(requires_, true);
    // A comment between the continuation lines must not come out as a dependency, so an entry "#
    // pinned" would stop the run.
    for (const QString& entry : requires_) {
        CORVEL_FUZZ_CHECK(!entry.startsWith(u'#'));
    }
    const auto [names, requirements] = S::extrasRequireFromSetupCfgText(text);
    checkEntries(names, true);
    checkEntries(requirements, true);
    checkEntries(S::entryPointNamesFromSetupCfgText(text), true);
    // No folder at all is a valid answer; an empty one is not, so a caller that gets a value need
    // not test it for emptiness.
    if (const auto root = S::packageDirRootFromSetupCfgText(text)) {
        CORVEL_FUZZ_CHECK(!root->isEmpty());
    }
    S::tomlStringValue(QStringLiteral("python_requires"), QStringLiteral("options"), text);
    return 0;
}
