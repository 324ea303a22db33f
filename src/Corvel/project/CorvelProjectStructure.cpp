/*
 * Turns the findings stored in a CorvelProjectStructure (optional paths, name lists, file counts)
 * into display text for a Python project. Nothing here fills those fields, so they must be set
 * before the calls; an unset optional or an empty list is then reported as not detected or none.
 * Most methods come as a short summary and a longer detail that test the same fields, so a change
 * to one usually needs the same change in its partner. The texts are worked out afresh on each
 * call, and testsSummary and pyrightToolName also consult the file system at that moment.
 */
#include "CorvelProjectStructure.h"

#include "CorvelFileManager.h"
#include "CorvelJSONFile.h"

#include <QFileInfo>

namespace {

// Works on the path text alone, so the file need not exist. A path ending in a slash gives an
// empty string, a case sourceSummary handles.
QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The inner path() drops the last component and the outer fileName() takes the last one left:
// "/p/requirements/dev.txt" gives "/p/requirements", then "requirements".
QString parentName(const QString& path)
{
    return QFileInfo(QFileInfo(path).path()).fileName();
}

// A limited count is only a lower bound, which the plus sign shows: 5000 with limited set becomes
// "5000+ notebooks". Singular or plural follows the number alone.
QString countText(int count, bool limited, const QString& singular, const QString& plural)
{
    const QString number = QString::number(count) + (limited ? QStringLiteral("+") : QString());
    return number + u' ' + (count == 1 ? singular : plural);
}

QStringList lastComponents(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) {
        names.append(lastComponent(path));
    }
    return names;
}

}  // namespace


// Joins at most k items and counts the rest: seven items with k = 5 give the first five followed
// by ", +2 more". With k or fewer items, mid() returns the whole list and no suffix is added.
QString CorvelProjectStructure::shortenedList(const QStringList& items, int k, const QString& emptyText)
{
    if (items.isEmpty()) {
        return emptyText;
    }
    QString text = items.mid(0, k).join(QStringLiteral(", "));
    if (items.size() > k) {
        text += QStringLiteral(", +%1 more").arg(items.size() - k);
    }
    return text;
}

// The first match wins, so the order of the tests is the priority. Here pyproject.toml comes
// before requirements.txt, while installTarget tests requirements.txt first; a project with both
// therefore shows different names in the two texts.
QString CorvelProjectStructure::dependencySummary() const
{
    if (pyprojectPath) {
        return QStringLiteral("pyproject.toml");
    }
    if (requirementsPath) {
        return QStringLiteral("requirements.txt");
    }
    if (!requirementFilePaths.isEmpty()) {
        return QStringLiteral("Requirements files");
    }
    if (setupPath) {
        return lastComponent(*setupPath);
    }
    if (pixiPath) {
        return QStringLiteral("pixi.toml");
    }
    if (lockfilePath) {
        // lockfilePath can also hold a Pipfile, which is a declaration rather than a lock, so it
        // is shown by its own name.
        return lastComponent(*lockfilePath) == QStringLiteral("Pipfile") ? QStringLiteral("Pipfile")
                                                                          : QStringLiteral("Lockfile only");
    }
    return QStringLiteral("None");
}

// Picks what an install would use, again by first match. Pixi and lockfile paths are left out on
// purpose of the result: a project with only those gets nullopt, which
// unsupportedDependencyMetadataName relies on.
std::optional<QString> CorvelProjectStructure::installTarget() const
{
    if (requirementsPath) {
        return QStringLiteral("requirements.txt");
    }
    if (pyprojectPath) {
        return QStringLiteral("pyproject.toml package");
    }
    if (setupPath) {
        return lastComponent(*setupPath) + QStringLiteral(" package");
    }
    if (!requirementFilePaths.isEmpty()) {
        return requirementFileDisplayName(requirementFilePaths.first());
    }
    return std::nullopt;
}

// Gives a name only when installTarget finds nothing, so a lockfile beside a requirements.txt is
// not reported. A new kind of install target added there is excluded here without further change.
std::optional<QString> CorvelProjectStructure::unsupportedDependencyMetadataName() const
{
    if (installTarget()) {
        return std::nullopt;
    }
    if (pixiPath) {
        return lastComponent(*pixiPath);
    }
    if (lockfilePath) {
        return lastComponent(*lockfilePath);
    }
    return std::nullopt;
}

// Keeps the folder for files directly inside requirements/, so that "/p/requirements/dev.txt"
// reads "requirements/dev.txt" and stays distinct from a dev.txt at the root.
QString CorvelProjectStructure::requirementFileDisplayName(const QString& path)
{
    if (parentName(path) == QStringLiteral("requirements")) {
        return QStringLiteral("requirements/") + lastComponent(path);
    }
    return lastComponent(path);
}

QString CorvelProjectStructure::requirementFilesSummary() const
{
    if (requirementFilePaths.isEmpty()) {
        return QStringLiteral("Not detected");
    }
    if (requirementFilePaths.size() == 1) {
        return requirementFileDisplayName(requirementFilePaths.first());
    }
    return QStringLiteral("%1 files").arg(requirementFilePaths.size());
}

QString CorvelProjectStructure::requirementFilesDetail() const
{
    if (requirementFilePaths.isEmpty()) {
        return QStringLiteral(
            "No requirements*.txt or requirements*.in files detected at the project root or in a requirements/ folder.");
    }
    QStringList names;
    for (const QString& path : requirementFilePaths) {
        names.append(requirementFileDisplayName(path));
    }
    return names.join(u'\n');
}

QString CorvelProjectStructure::declaredDependencySummary() const
{
    if (declaredDependencies.isEmpty()) {
        return QStringLiteral("None detected");
    }
    return declaredDependencies.size() == 1 ? QStringLiteral("1 dependency")
                                            : QStringLiteral("%1 dependencies").arg(declaredDependencies.size());
}

QString CorvelProjectStructure::declaredDependencyPreview() const
{
    return shortenedList(declaredDependencies, 5, QStringLiteral("None"));
}

QString CorvelProjectStructure::dependencyGroupSummary() const
{
    return shortenedList(dependencyGroupNames, 4, QStringLiteral("Not detected"));
}

// The two lines are independent, and either may appear alone. Group names are listed in full, but
// packages go through groupDependencyPreview and stop after six.
QString CorvelProjectStructure::dependencyGroupDetail() const
{
    if (dependencyGroupNames.isEmpty() && dependencyGroupDependencies.isEmpty()) {
        return QStringLiteral(
            "No optional, dev, dependency-group, setup.cfg extras, or setup.py extras detected.");
    }
    QStringList lines;
    if (!dependencyGroupNames.isEmpty()) {
        lines.append(QStringLiteral("Groups: ") + dependencyGroupNames.join(QStringLiteral(", ")));
    }
    if (!dependencyGroupDependencies.isEmpty()) {
        lines.append(QStringLiteral("Packages: ") + groupDependencyPreview());
    }
    return lines.join(u'\n');
}

QString CorvelProjectStructure::groupDependencySummary() const
{
    if (dependencyGroupDependencies.isEmpty()) {
        return QStringLiteral("None detected");
    }
    return dependencyGroupDependencies.size() == 1 ? QStringLiteral("1 package")
                                                   : QStringLiteral("%1 packages").arg(dependencyGroupDependencies.size());
}

QString CorvelProjectStructure::groupDependencyPreview() const
{
    return shortenedList(dependencyGroupDependencies, 6, QStringLiteral("None"));
}

QString CorvelProjectStructure::manifestScriptSummary() const
{
    return shortenedList(manifestScriptNames, 3, QStringLiteral("Not detected"));
}

QString CorvelProjectStructure::packageSummary() const
{
    return shortenedList(packageNames, 3, QStringLiteral("Not detected"));
}

QString CorvelProjectStructure::taskRunnerSummary() const
{
    return shortenedList(taskRunnerNames, 3, QStringLiteral("Not detected"));
}

// A source root takes precedence over top-level scripts, so the script count is not shown when
// both exist.
QString CorvelProjectStructure::sourceSummary() const
{
    if (sourcePath) {
        const QString name = lastComponent(*sourcePath);
        // The name is empty when the path ends in a slash or is the root; the full path is then
        // shown instead of a lone "/".
        return name.isEmpty() ? *sourcePath : name + u'/';
    }
    if (topLevelPythonFileCount == 1) {
        return QStringLiteral("1 top-level script");
    }
    if (topLevelPythonFileCount < 1) {
        return QStringLiteral("Not detected");
    }
    return QStringLiteral("%1 top-level scripts").arg(topLevelPythonFileCount);
}

QString CorvelProjectStructure::sourceDetail() const
{
    if (sourcePath) {
        return QStringLiteral("Python packages are discovered under ") + *sourcePath + u'.';
    }
    if (topLevelPythonFileCount == 1) {
        return QStringLiteral("A single top-level Python file was detected and can be used as a script-style project.");
    }
    if (topLevelPythonFileCount < 1) {
        return QStringLiteral("No source root, top-level Python script, or Python package directory was detected.");
    }
    return QStringLiteral("%1 top-level Python files were detected at the project root.").arg(topLevelPythonFileCount);
}

// Without a source root, either a package or one top-level Python file is enough to make the
// project root the import root. importRootDetail tests the opposite condition and must stay in
// step.
QString CorvelProjectStructure::importRootSummary() const
{
    if (sourcePath) {
        return sourceSummary();
    }
    if (!packageNames.isEmpty() || topLevelPythonFileCount >= 1) {
        return QStringLiteral("project root");
    }
    return QStringLiteral("Not detected");
}

QString CorvelProjectStructure::importRootDetail() const
{
    if (sourcePath) {
        return QStringLiteral("Imports are resolved relative to ") + *sourcePath + u'.';
    }
    if (packageNames.isEmpty() && topLevelPythonFileCount < 1) {
        return QStringLiteral("No import root was detected for this project.");
    }
    return QStringLiteral("Imports are resolved relative to the project root.");
}

QString CorvelProjectStructure::entryPointSummary() const
{
    if (!entryPointPath) {
        return QStringLiteral("Not detected");
    }
    const QString name = lastComponent(*entryPointPath);
    const QString folder = parentName(*entryPointPath);
    // Many packages can have a __main__.py, so the folder is added to tell which one it is:
    // "app/__main__.py".
    if (name == QStringLiteral("__main__.py") && !folder.isEmpty()) {
        return folder + QStringLiteral("/__main__.py");
    }
    return name;
}

// Chooses how much of the tests path to show: relative to the source root, with its enclosing
// package, or just the folder name.
QString CorvelProjectStructure::testsSummary() const
{
    if (!testsPath) {
        return QStringLiteral("Not detected");
    }
    // The added slash stops "/p/src" from matching "/p/src2/tests". For "/p/src/app/tests", mid()
    // skips the root and its slash, leaving "app/tests", and the result is "src/app/tests/".
    if (sourcePath && testsPath->startsWith(*sourcePath + u'/')) {
        return lastComponent(*sourcePath) + u'/' + testsPath->mid(sourcePath->size() + 1) + u'/';
    }
    const QString holder = QFileInfo(*testsPath).path();
    // An __init__.py beside the tests folder marks its parent as a package, so the parent's name
    // is shown too.
    if (CorvelFileManager::fileExists(holder + QStringLiteral("/__init__.py"))) {
        return lastComponent(holder) + u'/' + lastComponent(*testsPath) + u'/';
    }
    return lastComponent(*testsPath) + u'/';
}

QString CorvelProjectStructure::gitDetail() const
{
    if (!gitPath) {
        return QStringLiteral("No Git metadata detected at the project root.");
    }
    if (gitBranchName) {
        return QStringLiteral("Branch: ") + *gitBranchName + QStringLiteral("\nMetadata: ") + *gitPath;
    }
    return QStringLiteral("Git metadata detected at ") + *gitPath + QStringLiteral(". Branch could not be resolved.");
}

QString CorvelProjectStructure::localVirtualEnvironmentSummary() const
{
    return localVirtualEnvironmentPaths.isEmpty() ? QStringLiteral("Not detected")
                                                  : lastComponents(localVirtualEnvironmentPaths).join(QStringLiteral(", "));
}

QString CorvelProjectStructure::environmentFileSummary() const
{
    return environmentFilePaths.isEmpty() ? QStringLiteral("Not detected")
                                          : lastComponents(environmentFilePaths).join(QStringLiteral(", "));
}

QString CorvelProjectStructure::pythonFileCountText() const
{
    return countText(pythonFileCount, fileScanLimitReached, QStringLiteral("Python file"), QStringLiteral("Python files"));
}

QString CorvelProjectStructure::testFileCountText() const
{
    return countText(testFileCount, fileScanLimitReached, QStringLiteral("test file"), QStringLiteral("test files"));
}

QString CorvelProjectStructure::notebookCountText() const
{
    return countText(notebookFileCount, fileScanLimitReached, QStringLiteral("notebook"), QStringLiteral("notebooks"));
}

namespace {

// path borrows a member of the structure and owns nothing, so a ToolConfig must not outlive the
// structure it was built from.
struct ToolConfig {
    QString label;
    const std::optional<QString>* path;
};

// The single table behind both the tool names and the tool detail, whose order sets the display
// order. Building it calls pyrightToolName, which may read a file, even if the caller needs
// another entry.
QList<ToolConfig> toolConfigs(const CorvelProjectStructure& s)
{
    return {{QStringLiteral("pytest"), &s.pytestConfigPath}, {QStringLiteral("ruff"), &s.ruffConfigPath},
            {QStringLiteral("mypy"), &s.mypyConfigPath},     {QStringLiteral("black"), &s.blackConfigPath},
            {QStringLiteral("isort"), &s.isortConfigPath},   {s.pyrightToolName(), &s.pyrightConfigPath},
            {QStringLiteral("coverage.py"), &s.coverageConfigPath},
            {QStringLiteral("pre-commit"), &s.preCommitConfigPath}};
}

}  // namespace

QStringList CorvelProjectStructure::configuredToolNames() const
{
    QStringList names;
    for (const ToolConfig& tool : toolConfigs(*this)) {
        // One dereference reaches the optional and tests whether a path is set; the pointer itself
        // is always valid. toolConfigurationDetail needs a second one to get the string.
        if (*tool.path) {
            names.append(tool.label);
        }
    }
    return names;
}

QString CorvelProjectStructure::toolConfigurationDetail() const
{
    QStringList lines;
    for (const ToolConfig& tool : toolConfigs(*this)) {
        if (*tool.path) {
            lines.append(tool.label + QStringLiteral(": ") + lastComponent(**tool.path));
        }
    }
    if (lines.isEmpty()) {
        return QStringLiteral(
            "No pytest, ruff, mypy, Black, isort, Pyright, BasedPyright, coverage.py, or pre-commit configuration detected.");
    }
    return lines.join(u'\n');
}

// Tells the two tools apart by the config file's name, ignoring case, and looks inside only for
// pyproject.toml, which can configure either. Without a config path, or if the file can't be read,
// the answer is "pyright".
QString CorvelProjectStructure::pyrightToolName() const
{
    if (!pyrightConfigPath) {
        return QStringLiteral("pyright");
    }
    const QString name = lastComponent(*pyrightConfigPath).toLower();
    if (name.contains(QStringLiteral("basedpyright"))) {
        return QStringLiteral("basedpyright");
    }
    if (name == QStringLiteral("pyproject.toml")) {
        const auto text = CorvelJSONFile::readUTF8(*pyrightConfigPath);
        // The bracket is left open so that subtables such as "[tool.basedpyright.x]" match as well
        // as the plain table header.
        if (text && text->contains(QStringLiteral("[tool.basedpyright"))) {
            return QStringLiteral("basedpyright");
        }
    }
    return QStringLiteral("pyright");
}
