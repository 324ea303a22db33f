// pixi manifests, on their own and inside pyproject.toml: the project's
// dependencies, the features and their dependencies.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::optional<QString> prefix =
        input.byte() & 1 ? std::optional<QString>(QStringLiteral("tool.pixi")) : std::nullopt;
    const QString text = input.restAsText();
    const QStringList own = S::pixiDependencies(text, prefix);
    checkEntries(own, true);
    for (const QString& name : own) {
        CORVEL_FUZZ_CHECK(!S::isExcludedDependencyName(name));
    }
    checkEntries(S::pixiFeatureNames(text, prefix), true);
    checkEntries(S::pixiFeatureDependencies(text, prefix), true);
    S::hasPixiTasks(text, prefix);
    return 0;
}
