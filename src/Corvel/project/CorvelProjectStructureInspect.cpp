/*
 * Runs the scan and picks the lock file. The scan first locates the root manifests, then derives
 * the dependency tool, source folder, configuration files, dependencies, counts and task runners,
 * with later steps using earlier results. Section tests and most manifest readers in this flow
 * share one text cache that lives as long as a single scan, so a manifest is read from disk once
 * for them, however many sections are looked up. Where several files could answer a question, the
 * order of the candidates decides.
 */
#include "CorvelFileURL.h"
#include "CorvelProjectStructure.h"
#include "CorvelScanFileSystem.h"

using namespace Qt::StringLiterals;
namespace fs = CorvelScanFileSystem;

namespace {

// Cuts after the last slash, so "/work/app/uv.lock" gives "uv.lock". A path without a slash comes
// back whole, and one that ends in a slash gives an empty name.
QString inspectedFileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// The cached text of one root file for the section tests of one scan.
class RootTexts {
public:
    // Returns a copy of the text, or none when there is no path or the file could not be read.
    // Returning by value keeps earlier results valid when a later insert makes the hash grow.
    std::optional<QString> text(const std::optional<QString>& path)
    {
        if (!path) {
            return std::nullopt;
        }
        auto it = m_texts.find(*path);
        if (it == m_texts.end()) {
            // A failed read is stored too, as an empty optional, so an unreadable file is tried
            // once per scan and gives the same answer each time.
            it = m_texts.insert(*path, fs::readText(*path));
        }
        return it.value();
    }
    // The file's path when it has the section.
    std::optional<QString> section(const std::optional<QString>& path, const QString& name, bool subtables)
    {
        const auto t = text(path);
        if (t && CorvelProjectStructure::textHasSection(*t, name, subtables)) {
            return path;
        }
        return std::nullopt;
    }
    // The result is the same path whichever name matches, so the order of the names does not
    // affect it.
    std::optional<QString> anySection(const std::optional<QString>& path, const QStringList& names, bool subtables)
    {
        for (const QString& name : names) {
            if (auto found = section(path, name, subtables)) {
                return found;
            }
        }
        return std::nullopt;
    }

private:
    QHash<QString, std::optional<QString>> m_texts;
};

}  // namespace

// The order of the list is the precedence: a folder with both uv.lock and poetry.lock reports
// uv.lock. Pipfile is accepted without its lock and still comes before requirements.lock.
std::optional<QString> CorvelProjectStructure::lockfilePathIn(const QString& projectPath)
{
    if (auto path = firstExistingFilePath({u"uv.lock"_s, u"pixi.lock"_s, u"pylock.toml"_s, u"pdm.lock"_s,
                                           u"poetry.lock"_s, u"Pipfile.lock"_s, u"Pipfile"_s, u"requirements.lock"_s,
                                           u"requirements-dev.lock"_s},
                                          projectPath)) {
        return path;
    }
    QStringList candidates;
    // A failed listing counts as an empty folder, so the function ends with no lock file instead
    // of an error.
    for (const fs::Entry& entry : fs::list(projectPath).value_or(QList<fs::Entry>{})) {
        if (entry.isRegularFile && isPylockFileName(entry.name)) {
            candidates.append(entry.path);
        }
    }
    // Sorting before taking the first candidate makes the choice the same on each run, whatever
    // order the folder listing has.
    sortByLastPathComponent(candidates);
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    return candidates.first();
}

// Standardizes the URL before taking its path, so the other overload receives a cleaned path. That
// overload does no such step itself.
CorvelProjectStructure CorvelProjectStructure::inspect(const QUrl& projectURL)
{
    return inspect(CorvelFileURL::path(CorvelFileURL::standardized(projectURL)));
}

CorvelProjectStructure CorvelProjectStructure::inspect(const QString& projectPath)
{
    CorvelProjectStructure s;
    const QString root = projectPath;
    // Leaves before any file lookup. The caller gets the default record, with "Not detected" as
    // the tool, empty paths and zero counts.
    if (root.isEmpty() || !fs::isDirectory(root)) {
        return s;
    }
    // Local to this call, so the next scan sees edited files again. A cache kept between scans
    // would break that.
    RootTexts texts;

    // Root files.
    s.pyprojectPath = existingFilePath(u"pyproject.toml"_s, root);
    s.requirementsPath = existingFilePath(u"requirements.txt"_s, root);
    // setup.py and setup.cfg are kept apart as locals because setupPath records just one of them,
    // while later steps read both.
    const auto setupPy = existingFilePath(u"setup.py"_s, root);
    const auto setupCfg = existingFilePath(u"setup.cfg"_s, root);
    const auto pipfile = existingFilePath(u"Pipfile"_s, root);
    s.pixiPath = existingFilePath(u"pixi.toml"_s, root);
    const auto conda =
        firstExistingFilePath({u"environment.yml"_s, u"environment.yaml"_s, u"conda.yml"_s, u"conda.yaml"_s}, root);
    // Distinct from toxPath below. This file is searched for pytest, isort and coverage sections,
    // whereas toxPath may also be tox.toml, setup.cfg or pyproject.toml and stands for the
    // configuration of tox itself.
    const auto toxIni = existingFilePath(u"tox.ini"_s, root);
    s.setupPath = setupPy ? setupPy : setupCfg;
    s.requirementFilePaths = requirementFilePathsIn(root, s.requirementsPath);
    // Worked out early because the tool choice needs it twice: to tell Rye from pip when a
    // requirements lock exists, and as evidence of its own when no lock file decides.
    const bool rye = texts.section(s.pyprojectPath, u"tool.rye"_s, true).has_value();

    // The lock file, then the dependency tool.
    s.lockfilePath = lockfilePathIn(root);
    // Without a lock file this name is empty and equals none of the fixed names below, so the
    // choice moves on to the manifest tests.
    const QString lockName = s.lockfilePath ? inspectedFileName(*s.lockfilePath) : QString();
    const auto tool = [&s](const QString& name, const QString& source) {
        s.dependencyToolName = name;
        s.dependencyToolSource = source;
    };
    // Lock files are tested before manifests because they show which tool was used. A project with
    // poetry.lock and a [tool.uv] table is therefore reported as Poetry.
    if (lockName == u"uv.lock"_s) {
        tool(u"uv"_s, lockName);
    } else if (lockName == u"pixi.lock"_s) {
        tool(u"Pixi"_s, lockName);
    } else if (lockName == u"pylock.toml"_s || isPylockFileName(lockName)) {
        tool(u"pip"_s, lockName);
    } else if (lockName == u"pdm.lock"_s) {
        tool(u"PDM"_s, lockName);
    } else if (lockName == u"poetry.lock"_s) {
        tool(u"Poetry"_s, lockName);
    } else if (lockName == u"Pipfile"_s || lockName == u"Pipfile.lock"_s) {
        tool(u"Pipenv"_s, lockName);
    } else if ((lockName == u"requirements.lock"_s || lockName == u"requirements-dev.lock"_s) && rye) {
        // This branch must stay ahead of the plain requirements lock test, which matches the same
        // names. With a [tool.rye] table and requirements.lock the source reads "[tool.rye] +
        // requirements.lock"; without the table the next branch reports pip.
        tool(u"Rye"_s, u"[tool.rye] + "_s + lockName);
    } else if (lockName == u"requirements.lock"_s || lockName == u"requirements-dev.lock"_s) {
        tool(u"pip"_s, lockName);
    } else if (texts.section(s.pyprojectPath, u"tool.poetry"_s, true)) {
        // From here on tool tables decide, and their order settles projects that have several:
        // with both [tool.poetry] and [tool.uv] the answer is Poetry.
        tool(u"Poetry"_s, u"[tool.poetry]"_s);
    } else if (texts.section(s.pyprojectPath, u"tool.pdm"_s, true)) {
        tool(u"PDM"_s, u"[tool.pdm]"_s);
    } else if (texts.section(s.pyprojectPath, u"tool.uv"_s, true)) {
        tool(u"uv"_s, u"[tool.uv]"_s);
    } else if (texts.section(s.pyprojectPath, u"tool.pixi"_s, true)) {
        tool(u"Pixi"_s, u"[tool.pixi]"_s);
    } else if (rye) {
        tool(u"Rye"_s, u"[tool.rye]"_s);
    } else if (texts.section(s.pyprojectPath, u"project"_s, false)) {
        // Tested after the tool tables, because a [project] table names no tool and would
        // otherwise hide a more specific answer. It still wins over pixi.toml and requirements
        // files.
        tool(u"PEP 621"_s, u"[project]"_s);
    } else if (s.pixiPath) {
        tool(u"Pixi"_s, u"pixi.toml"_s);
    } else if (s.requirementsPath) {
        tool(u"pip"_s, u"requirements.txt"_s);
    } else if (!s.requirementFilePaths.isEmpty()) {
        tool(u"pip"_s, u"requirements files"_s);
    } else if (s.setupPath) {
        tool(u"setuptools"_s, inspectedFileName(*s.setupPath));
    } else if (conda) {
        tool(u"Conda"_s, inspectedFileName(*conda));
    } else if (s.pyprojectPath) {
        // Reached when pyproject.toml exists but holds none of the tables tested above and no
        // other manifest was found.
        tool(u"pyproject"_s, u"pyproject.toml"_s);
    }

    // Build backend.
    std::tie(s.buildBackendName, s.buildBackendSource) = buildBackend(s.pyprojectPath);

    // Source folder.
    const auto resolve = [&root](const std::optional<QString>& declared) -> std::optional<QString> {
        // Passes a missing declaration through as no folder, so each manifest below can hand over
        // its result without a test of its own.
        return declared ? sourceDirectoryPath(*declared, root) : std::nullopt;
    };
    // The reference binds to a temporary copy, whose life the language extends to the end of the
    // if statement. The same holds for the conditions below, including their else branches.
    if (const auto& text = texts.text(s.pyprojectPath)) {
        std::optional<QString> declared;
        if (const auto inlineTable = inlineTableValue(u"package-dir"_s, u"tool.setuptools"_s, *text)) {
            // Looks for the entry with the empty key, which setuptools uses for the root package
            // folder. From { "" = "src" } it takes src; single quotes are accepted as well, in the
            // second capture group.
            declared = firstCapture(*inlineTable, uR"re((?:''|"")\s*=\s*(?:"([^"]+)"|'([^']+)'))re"_s);
        }
        if (!declared) {
            declared = packageDirRootFromPyprojectText(*text);
        }
        s.sourcePath = resolve(declared);
    }
    // Tests the resolved folder, not the declaration. A folder named in pyproject.toml that could
    // not be resolved still lets setup.cfg, setup.py and finally "src" be tried.
    if (!s.sourcePath) {
        if (const auto& text = texts.text(setupCfg)) {
            s.sourcePath = resolve(packageDirRootFromSetupCfgText(*text));
        }
    }
    if (!s.sourcePath) {
        if (const auto& text = texts.text(setupPy)) {
            // Works in two steps: cut out the value of package_dir, then look up the empty key in
            // it. For package_dir={"": "src"} the lookup yields src.
            const auto mapping = bracketedValue(u"package_dir"_s, *text);
            s.sourcePath = resolve(mapping ? quotedMappingValue(QString(), *mapping) : std::nullopt);
        }
    }
    if (!s.sourcePath) {
        s.sourcePath = existingDirectoryPath(u"src"_s, root);
    }

    // Tests and git.
    s.testsPath = testsPathIn(root, s.sourcePath);
    // The branch lookup below takes this path, so the two lines must stay in this order.
    s.gitPath = gitPathIn(root);
    s.gitBranchName = gitBranchNameIn(s.gitPath);

    // Tool configuration files.
    const auto first = [](std::initializer_list<std::optional<QString>> candidates) -> std::optional<QString> {
        // The candidates arrive as a list, so all of them have been evaluated before the first hit
        // is chosen. Their order sets the precedence but saves no work; the text cache keeps the
        // repeated section tests from reading a file again.
        for (const auto& candidate : candidates) {
            if (candidate) {
                return candidate;
            }
        }
        return std::nullopt;
    };
    // A dedicated pytest.ini comes first, then tox.ini, setup.cfg and pyproject.toml. Subtables
    // count in the last case because pytest settings commonly sit in [tool.pytest.ini_options].
    s.pytestConfigPath = first({existingFilePath(u"pytest.ini"_s, root), texts.section(toxIni, u"pytest"_s, false),
                                texts.anySection(setupCfg, {u"tool:pytest"_s, u"pytest"_s}, false),
                                texts.section(s.pyprojectPath, u"tool.pytest"_s, true)});
    s.ruffConfigPath = first({firstExistingFilePath({u"ruff.toml"_s, u".ruff.toml"_s}, root),
                              texts.section(s.pyprojectPath, u"tool.ruff"_s, true)});
    s.mypyConfigPath = first({firstExistingFilePath({u"mypy.ini"_s, u".mypy.ini"_s}, root),
                              texts.section(setupCfg, u"mypy"_s, true),
                              texts.section(s.pyprojectPath, u"tool.mypy"_s, true)});
    s.blackConfigPath = texts.section(s.pyprojectPath, u"tool.black"_s, true);
    s.isortConfigPath = first({existingFilePath(u".isort.cfg"_s, root),
                               texts.anySection(setupCfg, {u"isort"_s, u"tool:isort"_s}, false),
                               texts.section(toxIni, u"isort"_s, false),
                               texts.section(s.pyprojectPath, u"tool.isort"_s, true)});
    // Settings of basedpyright fill the same field as those of pyright, so a value here does not
    // tell which of the two tools is configured.
    s.pyrightConfigPath = first({firstExistingFilePath({u"pyrightconfig.json"_s, u"basedpyrightconfig.json"_s}, root),
                                 texts.section(s.pyprojectPath, u"tool.pyright"_s, true),
                                 texts.section(s.pyprojectPath, u"tool.basedpyright"_s, true)});
    s.coverageConfigPath =
        first({existingFilePath(u".coveragerc"_s, root),
               texts.anySection(setupCfg, {u"coverage:run"_s, u"coverage:report"_s}, true),
               texts.anySection(toxIni, {u"coverage:run"_s, u"coverage:report"_s}, true),
               texts.section(s.pyprojectPath, u"tool.coverage"_s, true)});
    s.preCommitConfigPath = firstExistingFilePath({u".pre-commit-config.yaml"_s, u".pre-commit-config.yml"_s}, root);

    // Tox configuration.
    const auto toxPath = first({firstExistingFilePath({u"tox.ini"_s, u"tox.toml"_s}, root),
                                texts.anySection(setupCfg, {u"tox"_s, u"tox:tox"_s}, false),
                                texts.section(s.pyprojectPath, u"tool.tox"_s, true)});

    // Declared dependencies: the first readable source feeds them.
    if (const auto& text = texts.text(s.requirementsPath)) {
        // A readable text ends this chain even when it yields no names. A requirements.txt with
        // nothing but comments therefore keeps pyproject.toml from being consulted.
        s.declaredDependencies = requirementEntries(*text);
    } else if (const auto& pyproject = texts.text(s.pyprojectPath)) {
        s.declaredDependencies = declaredDependenciesFromPyprojectText(*pyproject);
    } else if (const auto& other = (!s.requirementsPath && !s.pyprojectPath && !s.requirementFilePaths.isEmpty())
                                       ? texts.text(s.requirementFilePaths.first())
                                       : texts.text(std::nullopt)) {
        // Other requirement files are used just when requirements.txt and pyproject.toml are both
        // absent, not merely unreadable. The condition also checks for an empty list before
        // first() is called. Its other arm asks the cache for no path, which gives an empty result
        // and lets the chain go on.
        s.declaredDependencies = requirementEntries(*other);
    } else if (const auto& cfg = texts.text(setupCfg)) {
        s.declaredDependencies = installRequiresFromSetupCfgText(*cfg);
    } else if (const auto& py = texts.text(setupPy)) {
        s.declaredDependencies = installRequiresFromSetupPyText(*py);
    } else if (const auto& pip = texts.text(pipfile)) {
        // Takes the keys of the [packages] table alone. The Pipfile is also passed to the
        // dependency group functions below.
        s.declaredDependencies = tableKeys(u"packages"_s, *pip);
    } else if (const auto& pixi = texts.text(s.pixiPath)) {
        // No prefix, because the tables of a standalone pixi.toml are not nested under tool.pixi.
        s.declaredDependencies = pixiDependencies(*pixi, std::nullopt);
    } else if (const auto& env = texts.text(conda)) {
        s.declaredDependencies = condaDependencies(*env);
    }
    // Groups do not follow the chain above: these two calls receive every listed manifest path, so
    // groups can come from pyproject.toml even when requirements.txt supplied the declared
    // dependencies.
    s.dependencyGroupNames = dependencyGroupNamesIn(s.pyprojectPath, setupCfg, setupPy, pipfile, s.pixiPath);
    s.dependencyGroupDependencies =
        dependencyGroupDependenciesIn(s.pyprojectPath, setupCfg, setupPy, pipfile, s.pixiPath);
    s.requiredPythonVersion = requiredPythonVersionIn(s.pyprojectPath, setupCfg, setupPy, pipfile);
    std::tie(s.pythonVersionHint, s.pythonVersionHintSource) = pythonVersionHintIn(root);

    // File counts.
    for (const fs::Entry& entry : fs::list(root).value_or(QList<fs::Entry>{})) {
        // Counts direct children of the root from a listing of its own, so the limit of the walk
        // below does not affect this number.
        if (isPythonFile(entry.path, entry.isRegularFile)) {
            ++s.topLevelPythonFileCount;
        }
    }
    const FileCounts counts = fileCounts(root);
    s.pythonFileCount = counts.pythonFiles;
    s.testFileCount = counts.testFiles;
    s.notebookFileCount = counts.notebooks;
    s.fileScanLimitReached = counts.limitReached;

    // Test frameworks.
    s.testFrameworkNames = testFrameworkNamesIn(root, s.declaredDependencies, s.dependencyGroupDependencies,
                                                s.pytestConfigPath, toxPath);

    // Task runners.
    TaskRunners runners;
    // The order of these calls is the order in which runners are listed. Runners found through a
    // table, such as Poe or PDM scripts, are recorded with the path of the manifest that holds it.
    appendTaskRunner(u"Make"_s, firstExistingFilePath({u"Makefile"_s, u"makefile"_s}, root), runners);
    appendTaskRunner(u"just"_s, firstExistingFilePath({u"justfile"_s, u"Justfile"_s}, root), runners);
    appendTaskRunner(u"Taskfile"_s, firstExistingFilePath({u"Taskfile.yml"_s, u"Taskfile.yaml"_s}, root), runners);
    appendTaskRunner(u"nox"_s, existingFilePath(u"noxfile.py"_s, root), runners);
    appendTaskRunner(u"tox"_s, toxPath, runners);
    appendTaskRunner(u"doit"_s, existingFilePath(u"dodo.py"_s, root), runners);
    appendTaskRunner(u"Invoke"_s, invokeTasksPath(root), runners);
    appendTaskRunner(u"Poe"_s, texts.section(s.pyprojectPath, u"tool.poe.tasks"_s, true), runners);
    appendTaskRunner(u"PDM scripts"_s, texts.section(s.pyprojectPath, u"tool.pdm.scripts"_s, true), runners);
    appendTaskRunner(u"Hatch scripts"_s, hatchScriptsSourcePath(s.pyprojectPath), runners);
    appendTaskRunner(u"Pixi tasks"_s, pixiTasksSourcePath(s.pixiPath, s.pyprojectPath), runners);
    appendTaskRunner(u"Pipenv scripts"_s, texts.section(pipfile, u"scripts"_s, false), runners);
    for (const auto& [name, path] : runners) {
        // Splits each pair into two lists of equal length, which keeps a name and its path at the
        // same index.
        s.taskRunnerNames.append(name);
        s.taskRunnerPaths.append(path);
    }

    // The rest.
    s.entryPointPath = entryPointPathIn(root, s.sourcePath, s.topLevelPythonFileCount);
    // Receives setup.cfg and setup.py separately, since setupPath would hide setup.cfg when both
    // exist.
    s.manifestScriptNames = manifestScriptNamesIn(s.pyprojectPath, setupCfg, setupPy);
    s.packageNames = packageNamesIn(root, s.sourcePath);
    // Has to follow the dependency steps, because the declared and group dependencies are part of
    // its input. Moved further up, it would work with empty lists.
    s.frameworkNames = frameworkNamesIn(root, s.sourcePath, s.declaredDependencies, s.dependencyGroupDependencies);
    s.localVirtualEnvironmentPaths = localVirtualEnvironmentPathsIn(root);
    s.environmentFilePaths = environmentFilePathsIn(root);
    return s;
}
