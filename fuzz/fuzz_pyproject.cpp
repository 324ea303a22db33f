// pyproject.toml as the structure scan reads it: dependencies, groups, the
// Python requirement, scripts, source folder and pixi tasks.
#include "CorvelFuzzManifest.h"
#include "CorvelProjectStructure.h"

using S = CorvelProjectStructure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QString text = input.restAsText();
    checkEntries(S::declaredDependenciesFromPyprojectText(text), true);
    checkEntries(S::projectDependenciesFromPyprojectText(text), false);
    checkEntries(S::poetryDependencyNamesFromPyprojectText(text), true);
    checkEntries(S::dependencyGroupNamesFromPyprojectText(text), true);
    checkEntries(S::dependencyGroupDependenciesFromPyprojectText(text), true);
    checkEntries(S::scriptKeys(QStringLiteral("project.scripts"), text), false);
    if (const auto value = S::tomlStringValue(QStringLiteral("requires-python"), QStringLiteral("project"), text)) {
        CORVEL_FUZZ_CHECK(!value->isEmpty());
        // A constraint rewrites or stays; it never comes back empty.
        CORVEL_FUZZ_CHECK(!S::pythonSpecifier(*value).isEmpty());
    }
    S::packageDirRootFromPyprojectText(text);
    S::inlineTableValue(QStringLiteral("package-dir"), QStringLiteral("tool.setuptools"), text);
    S::hasPixiTasks(text, QStringLiteral("tool.pixi"));
    S::textHasSection(text, QStringLiteral("tool.poetry"), true);
    return 0;
}
