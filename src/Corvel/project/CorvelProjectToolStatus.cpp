/*
 * Works out two independent things about a project's development tools: which ones its folder
 * points to, and which ones are among the installed packages. make() fills the availability flags
 * from the package names and takes the expected names from expectedToolNamesFor(), which looks
 * only at the project structure. Nothing reconciles the two, so a tool can be expected yet
 * unavailable, or the reverse.
 */
#include "CorvelProjectToolStatus.h"

#include "CorvelDependencyStatus.h"
#include "CorvelProjectRuntimeFacts.h"

#include <QFileInfo>

// A tool is expected when the structure shows a sign of its use, such as a configuration file, a
// task runner or the dependency tool, or when one of its packages is declared. The result holds
// display names in the fixed order of the add() calls below.
QStringList CorvelProjectToolStatus::expectedToolNamesFor(const std::optional<CorvelProjectStructure>& structure)
{
    QStringList names;
    if (!structure) {
        return names;
    }
    const CorvelProjectStructure& s = *structure;
    QSet<QString> d;
    // Ordinary and group dependencies are pooled, so a tool counts wherever it is declared.
    // Entries that yield no requirement name are skipped.
    for (const QString& entry : s.declaredDependencies + s.dependencyGroupDependencies) {
        if (const auto name = CorvelProjectStructure::requirementName(entry)) {
            d.insert(corvelNormalizedPackageName(*name));
        }
    }
    // The check for an existing name keeps the list free of duplicates even if two calls add the
    // same tool.
    const auto add = [&names](const QString& name, bool condition) {
        if (condition && !names.contains(name)) {
            names.append(name);
        }
    };
    bool hasInFile = false;
    for (const QString& path : s.requirementFilePaths) {
        // suffix() is the text after the last dot, so "requirements.in" counts as pip-tools input
        // while "requirements.in.txt" does not.
        hasInFile = hasInFile || QFileInfo(path).suffix() == QStringLiteral("in");
    }
    // runner() and tool() compare names exactly as the structure spells them, as in "Poetry",
    // whereas dep() compares normalized package names, as in "poetry". The literals passed to each
    // must keep to that form.
    const auto runner = [&s](const char* name) { return s.taskRunnerNames.contains(QLatin1String(name)); };
    const auto tool = [&s](const char* name) { return s.dependencyToolName == QLatin1String(name); };
    const auto dep = [&d](const char* name) { return d.contains(QLatin1String(name)); };

    add(QStringLiteral("pytest"), s.testFrameworkNames.contains(QStringLiteral("pytest")) || dep("pytest"));
    add(QStringLiteral("ruff"), s.ruffConfigPath.has_value() || dep("ruff"));
    add(QStringLiteral("mypy"), s.mypyConfigPath.has_value() || dep("mypy"));
    add(QStringLiteral("black"), s.blackConfigPath.has_value() || dep("black"));
    add(QStringLiteral("isort"), s.isortConfigPath.has_value() || dep("isort"));
    add(QStringLiteral("pyright"), s.pyrightConfigPath.has_value() || dep("pyright") || dep("basedpyright"));
    // The name shown differs from the package names. pytest-cov counts as well because it runs on
    // coverage.
    add(QStringLiteral("coverage.py"), s.coverageConfigPath.has_value() || dep("coverage") || dep("pytest-cov"));
    add(QStringLiteral("pre-commit"), s.preCommitConfigPath.has_value() || dep("pre-commit"));
    add(QStringLiteral("pip-tools"), hasInFile || dep("pip-tools"));
    add(QStringLiteral("tox"), runner("tox") || dep("tox"));
    add(QStringLiteral("nox"), runner("nox") || dep("nox"));
    add(QStringLiteral("uv"), tool("uv") || dep("uv"));
    add(QStringLiteral("Poetry"), tool("Poetry") || dep("poetry"));
    add(QStringLiteral("Pixi"), tool("Pixi") || runner("Pixi tasks") || dep("pixi"));
    add(QStringLiteral("doit"), runner("doit") || dep("doit"));
    add(QStringLiteral("Invoke"), runner("Invoke") || dep("invoke"));
    add(QStringLiteral("Poe"), runner("Poe") || dep("poethepoet") || dep("poe"));
    add(QStringLiteral("PDM"), runner("PDM scripts") || dep("pdm"));
    add(QStringLiteral("Hatch"), runner("Hatch scripts") || dep("hatch"));
    add(QStringLiteral("Rye"), tool("Rye") || dep("rye"));
    add(QStringLiteral("Pipenv"), tool("Pipenv") || runner("Pipenv scripts") || dep("pipenv"));
    return names;
}

CorvelProjectToolStatus CorvelProjectToolStatus::make(const QStringList& installedPackageNames, bool toolsInspected,
                                                      const std::optional<CorvelProjectStructure>& structure,
                                                      bool usesEmbeddedRuntime)
{
    // Installed names are normalized before the lookups, so each literal given to has() must
    // already be in normalized form or it will not match.
    const QSet<QString> i = corvelNormalizedPackageNames(installedPackageNames);
    const auto has = [&i](const char* name) { return i.contains(QLatin1String(name)); };
    CorvelProjectToolStatus status;
    status.pytestAvailable = has("pytest");
    // The toolchain is asked only when the package is not installed and the embedded runtime is in
    // use, since both operators stop early.
    status.ruffAvailable =
        has("ruff") || (usesEmbeddedRuntime && CorvelProjectRuntimeFacts::shared()->toolchainIsAvailable(QStringLiteral("lint")));
    status.mypyAvailable = has("mypy");
    status.blackAvailable = has("black");
    status.isortAvailable = has("isort");
    status.pyrightAvailable = has("pyright") || has("basedpyright");
    status.coverageAvailable = has("coverage");
    status.preCommitAvailable = has("pre-commit");
    status.pipToolsAvailable = has("pip-tools") || has("piptools");
    status.toxAvailable = has("tox");
    status.noxAvailable = has("nox");
    status.uvAvailable = has("uv");
    status.poetryAvailable = has("poetry");
    status.pixiAvailable = has("pixi");
    status.doitAvailable = has("doit");
    status.invokeAvailable = has("invoke");
    status.poeAvailable = has("poethepoet") || has("poe");
    status.pdmAvailable = has("pdm");
    status.hatchAvailable = has("hatch");
    status.ryeAvailable = has("rye");
    status.pipenvAvailable = has("pipenv");
    status.expectedToolNames = expectedToolNamesFor(structure);
    // Copied through unchanged: the flags above are filled in either way, so readers must check
    // this one before taking false to mean absent.
    status.toolsInspected = toolsInspected;
    return status;
}
