/*
 * Works out the layout of a Python project from its folder on disk: frameworks, packages, entry
 * points, script names, tests, requirement files, git branch, virtual environments and a Python
 * version hint. Answers come from file names and from line-by-line text scans; no Python is run
 * and no full TOML or INI parse is made. The lookups take a project path, often with an optional
 * source folder, and try candidates in a fixed order, so list and branch order decide which answer
 * wins. Missing or unreadable input gives an empty optional or list. State passes through
 * parameters and return values, beside constant local tables.
 */
#include "CorvelProjectStructure.h"
#include "CorvelScanFileSystem.h"
#include "CorvelScanText.h"

#include <QDir>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace fs = CorvelScanFileSystem;

namespace {

// A folder that already ends in a slash gets no second one, so "/" and ".git" give "/.git" rather
// than "//.git".
QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString scannedFileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Reduces requirement entries to a set of normalized names for lookup. Entries from which no name
// can be read are dropped. Callers compare against literals such as "pytest", so those literals
// must already be in normalized form.
QSet<QString> normalizedNames(const QStringList& declared, const QStringList& groups)
{
    QSet<QString> names;
    for (const QString& entry : declared + groups) {
        if (const auto name = CorvelProjectStructure::requirementName(entry)) {
            names.insert(CorvelProjectStructure::normalizedDependencyName(*name));
        }
    }
    return names;
}

// Plain case-sensitive substring search. A marker also matches inside a comment or a longer word,
// and an empty marker list gives false.
bool containsAny(const QString& text, const QStringList& markers)
{
    return std::any_of(markers.cbegin(), markers.cend(), [&text](const QString& m) { return text.contains(m); });
}

// Filter for folders that may hold project code. Beyond the two name tables it drops dot-folders
// in general, so a new hidden tool folder needs no table entry to be skipped here. The recursive
// walks do not use this filter.
bool isVisibleCandidateFolder(const fs::Entry& entry)
{
    return entry.isDirectory && !entry.name.startsWith(u'.') &&
           !CorvelProjectStructure::excludedFolderNames().contains(entry.name) &&
           !CorvelProjectStructure::nonPackageFolderNames().contains(entry.name);
}

}  // namespace

// --- Name tables and file tests -------------------------------------------------

const QStringList& CorvelProjectStructure::excludedFolderNames()
{
    static const QStringList names{u".direnv"_s,        u".env"_s,         u".eggs"_s,   u".git"_s,
                                   u".hatch"_s,         u".mypy_cache"_s,  u".nox"_s,    u".pixi"_s,
                                   u".pytest_cache"_s,  u".ruff_cache"_s,  u".tox"_s,    u".venv"_s,
                                   u".virtualenv"_s,    u"__pycache__"_s,  u"__pypackages__"_s, u"build"_s,
                                   u"dist"_s,           u"env"_s,          u"venv"_s,    u"virtualenv"_s};
    return names;
}

// Kept apart from excludedFolderNames because these folders are rejected as packages yet still
// walked. Moving "tests" to the other table would make fileCounts miss the test files stored
// there.
const QStringList& CorvelProjectStructure::nonPackageFolderNames()
{
    static const QStringList names{u"htmlcov"_s, u"site-packages"_s, u"test"_s, u"tests"_s};
    return names;
}

// Order is priority: firstExistingFilePath stops at the first hit, so a folder holding both
// manage.py and main.py yields manage.py.
const QStringList& CorvelProjectStructure::entryPointFileNames()
{
    static const QStringList names{u"manage.py"_s, u"streamlit_app.py"_s, u"main.py"_s,   u"app.py"_s,
                                   u"cli.py"_s,    u"run.py"_s,           u"server.py"_s, u"celery.py"_s,
                                   u"worker.py"_s, u"tasks.py"_s};
    return names;
}

// Accepts a path that is not a directory, which is a looser test than the isRegularFile check used
// by the folder scans below. The path returned is the joined one, not cleaned or resolved.
std::optional<QString> CorvelProjectStructure::existingFilePath(const QString& name, const QString& folder)
{
    const QString path = joinPath(folder, name);
    if (fs::isNonDirectory(path)) {
        return path;
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::firstExistingFilePath(const QStringList& names, const QString& folder)
{
    for (const QString& name : names) {
        if (auto path = existingFilePath(name, folder)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::existingDirectoryPath(const QString& name, const QString& folder)
{
    const QString path = joinPath(folder, name);
    if (fs::isDirectory(path)) {
        return path;
    }
    return std::nullopt;
}

// Hands back the path it was given, as proof of where the section was found, so a caller can use
// the result both as a yes/no answer and as the source to show. No path, an unreadable file and an
// absent section all give nullopt.
std::optional<QString> CorvelProjectStructure::tomlSectionSourcePath(const QString& section,
                                                                     const std::optional<QString>& path,
                                                                     bool includeSubtables)
{
    if (!path) {
        return std::nullopt;
    }
    const auto text = fs::readText(*path);
    if (!text || !textHasSection(*text, section, includeSubtables)) {
        return std::nullopt;
    }
    return path;
}

// A file named just ".py" has nothing left once the last 3 characters are cut, so it does not
// count as Python.
bool CorvelProjectStructure::isPythonFile(const QString& path, bool isRegularFile)
{
    return isRegularFile && path.endsWith(u".py"_s) && !scannedFileName(path).chopped(3).isEmpty();
}

// Compares by code unit, so "Zed" sorts before "alpha". The sort is stable: paths from different
// folders with the same last name keep their incoming order.
void CorvelProjectStructure::sortByLastPathComponent(QStringList& paths)
{
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return scannedFileName(a) < scannedFileName(b); });
}

// --- Frameworks and packages ----------------------------------------------------

QStringList CorvelProjectStructure::frameworkNamesIn(const QString& projectPath, const std::optional<QString>& sourcePath,
                                                   const QStringList& declared, const QStringList& groups)
{
    // One framework: the label to report, the normalized dependency names that prove it, the file
    // names worth opening and the texts to look for in them. With no files, the row rests on
    // dependencies alone, apart from the special case for row 0.
    struct Row {
        QString name;
        QStringList dependencies;
        QStringList files;
        QStringList texts;
    };
    // Django must stay the first row, because the loop below recognises it by index 0 and not by
    // name. New rows go after it.
    static const QList<Row> table{
        {u"Django"_s, {u"django"_s}, {}, {}},
        {u"FastAPI"_s, {u"fastapi"_s}, {u"main.py"_s, u"app.py"_s, u"server.py"_s},
         {u"FastAPI("_s, u"from fastapi"_s, u"import fastapi"_s}},
        {u"Flask"_s, {u"flask"_s}, {u"app.py"_s, u"run.py"_s, u"server.py"_s},
         {u"Flask("_s, u"from flask"_s, u"import flask"_s}},
        {u"Streamlit"_s, {u"streamlit"_s}, {u"streamlit_app.py"_s, u"app.py"_s, u"main.py"_s},
         {u"import streamlit"_s, u"from streamlit"_s}},
        {u"Gradio"_s, {u"gradio"_s}, {u"app.py"_s, u"main.py"_s, u"run.py"_s, u"server.py"_s},
         {u"import gradio"_s, u"from gradio"_s, u"gr.Interface("_s, u"gr.Blocks("_s}},
        {u"Dash"_s, {u"dash"_s}, {u"app.py"_s, u"main.py"_s, u"run.py"_s, u"server.py"_s},
         {u"import dash"_s, u"from dash"_s, u"Dash("_s}},
        {u"Typer CLI"_s, {u"typer"_s}, {u"cli.py"_s, u"main.py"_s, u"app.py"_s},
         {u"import typer"_s, u"from typer"_s, u"typer.Typer("_s}},
        {u"Click CLI"_s, {u"click"_s}, {u"cli.py"_s, u"main.py"_s, u"app.py"_s},
         {u"import click"_s, u"from click"_s, u"@click.command"_s, u"@click.group"_s}},
        {u"Celery"_s, {u"celery"_s}, {u"celery.py"_s, u"tasks.py"_s, u"worker.py"_s, u"app.py"_s},
         {u"import celery"_s, u"from celery"_s, u"Celery("_s}},
        {u"Jupyter"_s, {u"jupyter"_s, u"jupyterlab"_s, u"notebook"_s}, {}, {}},
    };
    const QSet<QString> names = normalizedNames(declared, groups);
    QStringList result;
    for (qsizetype row = 0; row < table.size(); ++row) {
        const Row& r = table.at(row);
        bool found = std::any_of(r.dependencies.cbegin(), r.dependencies.cend(),
                                 [&names](const QString& d) { return names.contains(d); });
        // Django's fallback looks at manage.py in the project root only, and wants the settings
        // variable in it, since a file called manage.py proves little by itself. The source folder
        // and packages are not searched for this row.
        if (!found && row == 0) {
            found = frameworkMarkerPresent(u"manage.py"_s, projectPath, {u"DJANGO_SETTINGS_MODULE"_s});
        } else if (!found && !r.files.isEmpty()) {
            // The first matching file settles the row, so the remaining candidates are not read.
            // An unreadable file is passed over, not treated as an error.
            for (const QString& file : frameworkCandidateFiles(r.files, projectPath, sourcePath)) {
                const auto text = fs::readText(file);
                if (text && containsAny(*text, r.texts)) {
                    found = true;
                    break;
                }
            }
        }
        if (found && !result.contains(r.name)) {
            result.append(r.name);
        }
    }
    return result;
}

// True only if the file exists, can be read and holds at least one marker.
bool CorvelProjectStructure::frameworkMarkerPresent(const QString& fileName, const QString& projectPath,
                                                    const QStringList& markers)
{
    const auto path = existingFilePath(fileName, projectPath);
    const auto text = path ? fs::readText(*path) : std::nullopt;
    return text && containsAny(*text, markers);
}

// Collects existing candidates from the project root, the source folder, the root's packages and
// the source folder's packages, in that order. Within a folder the order of names applies.
QStringList CorvelProjectStructure::frameworkCandidateFiles(const QStringList& names, const QString& projectPath,
                                                            const std::optional<QString>& sourcePath)
{
    QStringList folders{projectPath};
    if (sourcePath) {
        folders.append(*sourcePath);
    }
    folders.append(packageFolders(projectPath));
    if (sourcePath) {
        folders.append(packageFolders(*sourcePath));
    }
    QStringList result;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QString path = joinPath(folder, name);
            // Duplicates are judged on the cleaned path. If the source path is "/p/." and the
            // project is "/p", both lead to "/p/app.py" and the file is listed once, under the
            // spelling met first.
            const QString standard = QDir::cleanPath(path);
            if (fs::exists(path) && !seen.contains(standard)) {
                seen.insert(standard);
                result.append(path);
            }
        }
    }
    return result;
}

// Finds direct children that contain __init__.py; nested packages are not searched and namespace
// packages without that file are left out. Sorting makes the result independent of the order in
// which the file system lists entries. A folder that cannot be listed counts as empty.
QStringList CorvelProjectStructure::packageFolders(const QString& folder)
{
    QStringList result;
    for (const fs::Entry& entry : fs::list(folder).value_or(QList<fs::Entry>{})) {
        if (isVisibleCandidateFolder(entry) && existingFilePath(u"__init__.py"_s, entry.path)) {
            result.append(entry.path);
        }
    }
    sortByLastPathComponent(result);
    return result;
}

// A source folder replaces the project root here instead of adding to it, so with a "src" layout
// the packages beside "src" are not named.
QStringList CorvelProjectStructure::packageNamesIn(const QString& projectPath, const std::optional<QString>& sourcePath)
{
    QStringList names;
    for (const QString& path : packageFolders(sourcePath.value_or(projectPath))) {
        names.append(scannedFileName(path));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// --- Entry points, scripts, task runners ---------------------------------------

std::optional<QString> CorvelProjectStructure::entryPointPathIn(const QString& projectPath,
                                                                const std::optional<QString>& sourcePath,
                                                                int topLevelPythonFileCount)
{
    if (auto path = entryPointCandidatePath(projectPath)) {
        return path;
    }
    if (sourcePath) {
        if (auto path = entryPointCandidatePath(*sourcePath)) {
            return path;
        }
        if (auto path = mainModulePath(*sourcePath)) {
            return path;
        }
        if (auto path = packageEntryPointPath(*sourcePath)) {
            return path;
        }
    }
    if (auto path = mainModulePath(projectPath)) {
        return path;
    }
    if (auto path = packageEntryPointPath(projectPath)) {
        return path;
    }
    // Last resort: a lone Python file in the root must be the entry point, whatever its name. With
    // two or more there is no basis for a choice, so the result stays empty. The count comes from
    // the caller and has to describe this same folder.
    if (topLevelPythonFileCount == 1) {
        for (const fs::Entry& entry : fs::list(projectPath).value_or(QList<fs::Entry>{})) {
            if (isPythonFile(entry.path, entry.isRegularFile)) {
                return entry.path;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::entryPointCandidatePath(const QString& folder)
{
    return firstExistingFilePath(entryPointFileNames(), folder);
}

// Prefers __main__.py in the folder itself, then in its direct child folders. Unlike
// packageEntryPointPath it does not require __init__.py in the child, and it takes children in
// listing order without sorting.
std::optional<QString> CorvelProjectStructure::mainModulePath(const QString& folder)
{
    if (auto path = existingFilePath(u"__main__.py"_s, folder)) {
        return path;
    }
    for (const fs::Entry& entry : fs::list(folder).value_or(QList<fs::Entry>{})) {
        if (isVisibleCandidateFolder(entry)) {
            if (auto path = existingFilePath(u"__main__.py"_s, entry.path)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

// Packages come sorted by name, so with "api" and "web" both holding app.py the one in "api" is
// returned.
std::optional<QString> CorvelProjectStructure::packageEntryPointPath(const QString& folder)
{
    for (const QString& package : packageFolders(folder)) {
        if (auto path = entryPointCandidatePath(package)) {
            return path;
        }
    }
    return std::nullopt;
}

// Merges script names from the three manifests, keeping the first appearance of each name. The
// order is pyproject, then setup.cfg, then setup.py, and each manifest is optional and may fail to
// read without affecting the others.
QStringList CorvelProjectStructure::manifestScriptNamesIn(const std::optional<QString>& pyprojectPath,
                                                          const std::optional<QString>& setupCfgPath,
                                                          const std::optional<QString>& setupPyPath)
{
    QStringList names;
    const auto add = [&names](const QStringList& more) {
        for (const QString& name : more) {
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    };
    if (const auto text = pyprojectPath ? fs::readText(*pyprojectPath) : std::nullopt) {
        add(scriptKeys(u"project.scripts"_s, *text));
        add(scriptKeys(u"project.gui-scripts"_s, *text));
        add(scriptKeys(u"tool.poetry.scripts"_s, *text));
    }
    if (const auto text = setupCfgPath ? fs::readText(*setupCfgPath) : std::nullopt) {
        add(entryPointNamesFromSetupCfgText(*text));
    }
    if (const auto text = setupPyPath ? fs::readText(*setupPyPath) : std::nullopt) {
        add(entryPointNamesFromSetupPyText(*text));
    }
    return names;
}

// Gathers the keys that stand under one exact section header. Any other header ends the
// collection, including a subtable of the same section, and a later repeat of the header resumes
// it.
QStringList CorvelProjectStructure::scriptKeys(const QString& section, const QString& text)
{
    QStringList keys;
    bool inside = false;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            inside = *header == section;
            continue;
        }
        if (inside) {
            if (const auto key = tomlKey(line)) {
                keys.append(*key);
            }
        }
    }
    return keys;
}

// Reads the two-level layout of setup.cfg, where indentation tells group from entry. For
// "console_scripts =" followed by "    foo = pkg:main", the first line sets the group and the
// indented one adds "foo". Groups other than console_scripts and gui_scripts are tracked but
// contribute no names.
QStringList CorvelProjectStructure::entryPointNamesFromSetupCfgText(const QString& text)
{
    QStringList names;
    std::optional<QString> section;
    QString group;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            // Without this reset, an indented line in a new section could be credited to the last
            // group of the previous one.
            group.clear();
            continue;
        }
        if (section != u"options.entry_points"_s || !line.contains(u'=')) {
            continue;
        }
        const QString name = line.left(line.indexOf(u'=')).trimmed();
        if (name.isEmpty()) {
            continue;
        }
        // Indexing is in bounds because the line is known to contain "=". The test needs the raw
        // line, as the trimmed name has lost its indentation.
        if (line.at(0).isSpace()) {
            if (group == u"console_scripts"_s || group == u"gui_scripts"_s) {
                appendUniqueEntry(name, names);
            }
        } else {
            group = name;
        }
    }
    return names;
}

// Searches the setup.py source as text: first the bracketed entry_points value, then each group's
// list inside it, then the quoted items. An item "foo=pkg:main" gives "foo"; an item without "="
// is ignored. Console scripts come before GUI scripts, whichever is written first.
QStringList CorvelProjectStructure::entryPointNamesFromSetupPyText(const QString& text)
{
    QStringList names;
    const auto literal = bracketedValue(u"entry_points"_s, text);
    if (!literal) {
        return names;
    }
    for (const QString& group : {u"console_scripts"_s, u"gui_scripts"_s}) {
        const auto list = bracketedMappingValue(group, *literal);
        if (!list) {
            continue;
        }
        for (const QString& item : quotedStrings(*list)) {
            if (const qsizetype at = item.indexOf(u'='); at >= 0) {
                appendUniqueEntry(item.left(at).trimmed(), names);
            }
        }
    }
    return names;
}

// Compares name and path together, so one runner can appear twice when two different files
// configure it, but not twice for the same file.
void CorvelProjectStructure::appendTaskRunner(const QString& name, const std::optional<QString>& path,
                                              TaskRunners& runners)
{
    if (!path) {
        return;
    }
    const std::pair<QString, QString> pair{name, *path};
    if (!runners.contains(pair)) {
        runners.append(pair);
    }
}

// The file name tasks.py is not enough, since Celery projects use it too (see the framework
// table), so the text must also mention invoke.
std::optional<QString> CorvelProjectStructure::invokeTasksPath(const QString& projectPath)
{
    const auto path = existingFilePath(u"tasks.py"_s, projectPath);
    const auto text = path ? fs::readText(*path) : std::nullopt;
    if (text && containsAny(*text, {u"from invoke import"_s, u"import invoke"_s, u"@invoke.task"_s})) {
        return path;
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::hatchScriptsSourcePath(const std::optional<QString>& pyprojectPath)
{
    const auto text = pyprojectPath ? fs::readText(*pyprojectPath) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    for (const QString& line : lines(*text)) {
        const auto header = tomlSectionName(line);
        // Any environment name is accepted between the two parts, as in
        // "tool.hatch.envs.default.scripts". The first such header is enough; whether scripts
        // follow it is not checked.
        if (header && header->startsWith(u"tool.hatch.envs."_s) && header->endsWith(u".scripts"_s)) {
            return pyprojectPath;
        }
    }
    return std::nullopt;
}

// Serves both manifests. Without a prefix it looks for "tasks" and "feature.NAME.tasks"; with
// "tool.pixi" the same names become "tool.pixi.tasks" and "tool.pixi.feature.NAME.tasks".
bool CorvelProjectStructure::hasPixiTasks(const QString& text, const std::optional<QString>& prefix)
{
    const QString p = prefix ? *prefix + u'.' : QString();
    std::optional<QString> section;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            if (*header == p + u"tasks"_s ||
                (header->startsWith(p + u"feature."_s) && header->endsWith(u".tasks"_s))) {
                return true;
            }
            continue;
        }
        // Covers tasks written as an inline table inside a feature section, such as "tasks = {
        // lint = ... }" under "[feature.dev]", where no separate tasks header exists.
        if (section && section->startsWith(p + u"feature."_s) && tomlKey(line) == u"tasks"_s && line.contains(u'{')) {
            return true;
        }
    }
    return false;
}

// The dedicated pixi manifest is tried first; pyproject is consulted when that one is absent,
// unreadable or has no tasks.
std::optional<QString> CorvelProjectStructure::pixiTasksSourcePath(const std::optional<QString>& pixiPath,
                                                                   const std::optional<QString>& pyprojectPath)
{
    if (const auto text = pixiPath ? fs::readText(*pixiPath) : std::nullopt; text && hasPixiTasks(*text, std::nullopt)) {
        return pixiPath;
    }
    if (const auto text = pyprojectPath ? fs::readText(*pyprojectPath) : std::nullopt;
        text && hasPixiTasks(*text, u"tool.pixi"_s)) {
        return pyprojectPath;
    }
    return std::nullopt;
}

// --- Source, tests, requirement files, counts ----------------------------------

CorvelProjectStructure::FileCounts CorvelProjectStructure::fileCounts(const QString& projectPath)
{
    FileCounts counts;
    int seen = 0;
    fs::walk(
        projectPath,
        [&](const fs::Entry& entry) {
            // Folders and unrelated files use up the limit too, since it bounds the work done and
            // not the matches. The flag is set on the entry after the limit, so a tree of exactly
            // fileScanLimit entries is not reported as cut short.
            if (++seen > fileScanLimit) {
                counts.limitReached = true;
                return false;
            }
            if (!entry.isRegularFile) {
                return true;
            }
            if (entry.path.endsWith(u".ipynb"_s)) {
                ++counts.notebooks;
            } else if (isPythonFile(entry.path, true)) {
                ++counts.pythonFiles;
                if (isTestFile(entry.path, projectPath)) {
                    ++counts.testFiles;
                }
            }
            return true;
        },
        [](const fs::Entry& entry) { return !excludedFolderNames().contains(entry.name); });
    return counts;
}

// A file is a test by location or by name. With project "/p", "/p/src/tests/util.py" becomes
// "src/tests/util.py" and matches by folder, while "/p/pkg/test_io.py" matches by its stem.
bool CorvelProjectStructure::isTestFile(const QString& filePath, const QString& projectPath)
{
    const QString folder = QDir::cleanPath(projectPath);
    const QString file = QDir::cleanPath(filePath);
    // The closing slash keeps "/work/app2/x.py" from being taken as lying inside "/work/app". The
    // path is made relative so that a "tests" folder above the project does not turn all its files
    // into tests. A file outside the project is judged by its bare name.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : scannedFileName(file);
    QString stem = scannedFileName(file);
    // A dot at position 0 marks a hidden file rather than an extension, so it is not cut there;
    // otherwise the stem would become empty.
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0) {
        stem.truncate(dot);
    }
    return relative.startsWith(u"tests/"_s) || relative.startsWith(u"test/"_s) || relative.contains(u"/tests/"_s) ||
           relative.contains(u"/test/"_s) || stem.startsWith(u"test_"_s) || stem.endsWith(u"_test"_s);
}

std::optional<QString> CorvelProjectStructure::firstExistingDirectoryPath(const QStringList& names,
                                                                          const QString& folder)
{
    for (const QString& name : names) {
        if (auto path = existingDirectoryPath(name, folder)) {
            return path;
        }
    }
    return std::nullopt;
}

// Looks in the project root, then in the source folder, then inside each package directly below
// the source folder (or below the root if there is none). At each place "tests" is preferred to
// "test".
std::optional<QString> CorvelProjectStructure::testsPathIn(const QString& projectPath,
                                                           const std::optional<QString>& sourcePath)
{
    const QStringList names{u"tests"_s, u"test"_s};
    if (auto path = firstExistingDirectoryPath(names, projectPath)) {
        return path;
    }
    if (sourcePath) {
        if (auto path = firstExistingDirectoryPath(names, *sourcePath)) {
            return path;
        }
    }
    for (const fs::Entry& entry : fs::list(sourcePath.value_or(projectPath)).value_or(QList<fs::Entry>{})) {
        if (isVisibleCandidateFolder(entry) && existingFilePath(u"__init__.py"_s, entry.path)) {
            if (auto path = firstExistingDirectoryPath(names, entry.path)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

// Turns a declared source folder into a path. Empty text and "." name no separate folder, and an
// absolute path is refused because joining it to the project path would make no sense. The folder
// must exist.
std::optional<QString> CorvelProjectStructure::sourceDirectoryPath(const QString& declared, const QString& projectPath)
{
    const QString text = declared.trimmed();
    if (text.isEmpty() || text == u"."_s || text.startsWith(u'/')) {
        return std::nullopt;
    }
    return existingDirectoryPath(text, projectPath);
}

// Returns the braces and their contents as raw text. The first occurrence of the key in the
// section decides: if its value does not open and close on that one line, the result is nullopt
// and no later line is tried.
std::optional<QString> CorvelProjectStructure::inlineTableValue(const QString& key, const QString& section,
                                                                const QString& text)
{
    std::optional<QString> current;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            current = header;
            continue;
        }
        if (current == section && tomlKey(line) == key) {
            QString value = line.mid(line.indexOf(u'=') + 1);
            if (const qsizetype hash = value.indexOf(u'#'); hash >= 0) {
                value.truncate(hash);
            }
            value = value.trimmed();
            if (value.startsWith(u'{') && value.endsWith(u'}')) {
                return value;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

// The value lands in one of two capture groups, depending on whether it is in double or single
// quotes. The custom raw-string delimiter is required because the pattern itself contains a
// parenthesis followed by a double quote, which would end a plain raw string early.
const QString& packageDirPattern()
{
    static const QString pattern = uR"re((?:''|"")\s*=\s*(?:"([^"]+)"|'([^']+)'))re"_s;
    return pattern;
}

}  // namespace

std::optional<QString> CorvelProjectStructure::packageDirRootFromPyprojectText(const QString& text)
{
    std::optional<QString> current;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            current = header;
            continue;
        }
        if (current == u"tool.setuptools.package-dir"_s) {
            if (auto value = firstCapture(line, packageDirPattern())) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// Accepts only a mapping that starts with "=", which has no package name on its left. "    = src
// # code" is cut at the hash and trimmed to "= src", giving "src", whereas "pkg = lib" gives
// nullopt.
std::optional<QString> CorvelProjectStructure::rootMappingValue(const QString& cfgLine)
{
    QString text = cfgLine;
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) {
        text.truncate(hash);
    }
    text = text.trimmed();
    if (!text.startsWith(u'=')) {
        return std::nullopt;
    }
    text = text.mid(1).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Handles a value on the package_dir line itself and one on the indented lines below it. For
// "package_dir =" followed by "    = src", the first line yields nothing and sets continuing, and
// the second returns "src".
std::optional<QString> CorvelProjectStructure::packageDirRootFromSetupCfgText(const QString& text)
{
    std::optional<QString> section;
    bool continuing = false;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continuing = false;
            continue;
        }
        if (section != u"options"_s) {
            continue;
        }
        if (continuing) {
            // The blank test comes first, so at(0) is not reached on an empty line. Indented lines
            // that map a named package are skipped without ending the block.
            if (!line.trimmed().isEmpty() && line.at(0).isSpace()) {
                if (auto value = rootMappingValue(line)) {
                    return value;
                }
                continue;
            }
            // A blank or unindented line closes the block but is not discarded: it goes on to the
            // key test below, as it may itself start a new option.
            continuing = false;
        }
        if (tomlKey(line) == u"package_dir"_s) {
            if (auto value = rootMappingValue(line.mid(line.indexOf(u'=') + 1))) {
                return value;
            }
            continuing = true;
        }
    }
    return std::nullopt;
}

// Lists the given requirements file first, then requirements.in, then variants in the root, then
// the contents of a "requirements" folder. Duplicates are found by comparing path strings, so
// requirementsPath should be spelled the way the scan spells its paths.
QStringList CorvelProjectStructure::requirementFilePathsIn(const QString& projectPath,
                                                           const std::optional<QString>& requirementsPath)
{
    QStringList result;
    const auto add = [&result](const QString& path) {
        if (!result.contains(path)) {
            result.append(path);
        }
    };
    if (requirementsPath) {
        add(*requirementsPath);
    }
    if (const auto path = existingFilePath(u"requirements.in"_s, projectPath)) {
        add(*path);
    }
    for (const fs::Entry& entry : fs::list(projectPath).value_or(QList<fs::Entry>{})) {
        const QString& n = entry.name;
        // The root's requirements.txt enters the list only through requirementsPath, and
        // requirements.in was already added above.
        if (!entry.isRegularFile || n == u"requirements.txt"_s || n == u"requirements.in"_s) {
            continue;
        }
        // Accepts the qualifier on either side, as in "requirements-dev.txt" and
        // "dev-requirements.in".
        if ((n.startsWith(u"requirements-"_s) && (n.endsWith(u".txt"_s) || n.endsWith(u".in"_s))) ||
            n.endsWith(u"-requirements.txt"_s) || n.endsWith(u"-requirements.in"_s)) {
            add(entry.path);
        }
    }
    for (const fs::Entry& entry : fs::list(joinPath(projectPath, u"requirements"_s)).value_or(QList<fs::Entry>{})) {
        if (entry.isRegularFile && (entry.name.endsWith(u".txt"_s) || entry.name.endsWith(u".in"_s))) {
            add(entry.path);
        }
    }
    return result;
}

// Combines configuration files, declared dependencies and imports seen in test files. pytest can
// be proved by any of the three. unittest belongs to the standard library and is not declared as a
// dependency, so imports are its only evidence here. nose2 is reported under the label "nose".
QStringList CorvelProjectStructure::testFrameworkNamesIn(const QString& projectPath, const QStringList& declared,
                                                         const QStringList& groups,
                                                         const std::optional<QString>& pytestConfigPath,
                                                         const std::optional<QString>& toxPath)
{
    const QSet<QString> names = normalizedNames(declared, groups);
    const QStringList markers = testImportMarkers(projectPath);
    QStringList result;
    if (pytestConfigPath || names.contains(u"pytest"_s) || markers.contains(u"pytest"_s)) {
        result.append(u"pytest"_s);
    }
    if (toxPath || names.contains(u"tox"_s)) {
        result.append(u"tox"_s);
    }
    if (names.contains(u"nose"_s) || names.contains(u"nose2"_s)) {
        result.append(u"nose"_s);
    }
    if (markers.contains(u"unittest"_s)) {
        result.append(u"unittest"_s);
    }
    return result;
}

// Samples test files for signs of pytest and unittest. Two limits bound the cost: one on entries
// visited, one on files opened. On a large project a missing marker therefore means "not seen in
// the sample", not "not used".
QStringList CorvelProjectStructure::testImportMarkers(const QString& projectPath)
{
    static const QStringList pytestTexts{u"import pytest"_s, u"from pytest"_s, u"pytest."_s};
    static const QStringList unittestTexts{u"import unittest"_s, u"from unittest"_s, u"unittest."_s};
    QStringList markers;
    int taken = 0;
    int seen = 0;
    fs::walk(
        projectPath,
        [&](const fs::Entry& entry) {
            if (++seen > importMarkerWalkLimit) {
                return false;
            }
            if (!isPythonFile(entry.path, entry.isRegularFile) || !isTestFile(entry.path, projectPath)) {
                return true;
            }
            // Checked before the increment, so at most importMarkerFileLimit files are opened. A
            // file that fails to read still uses up one place.
            if (taken == importMarkerFileLimit) {
                return false;
            }
            ++taken;
            if (const auto text = fs::readText(entry.path)) {
                if (!markers.contains(u"pytest"_s) && containsAny(*text, pytestTexts)) {
                    markers.append(u"pytest"_s);
                }
                if (!markers.contains(u"unittest"_s) && containsAny(*text, unittestTexts)) {
                    markers.append(u"unittest"_s);
                }
            }
            return true;
        },
        [](const fs::Entry& entry) { return !excludedFolderNames().contains(entry.name); });
    return markers;
}

// --- Git, environments, version hints -----------------------------------------

std::optional<QString> CorvelProjectStructure::gitPathIn(const QString& projectPath)
{
    const QString dotGit = joinPath(projectPath, u".git"_s);
    if (!fs::exists(dotGit)) {
        return std::nullopt;
    }
    if (fs::isDirectory(dotGit)) {
        return dotGit;
    }
    const auto text = fs::readText(dotGit);
    if (!text) {
        return dotGit;
    }
    const QString first = lines(*text).value(0);
    if (!first.startsWith(u"gitdir:"_s)) {
        return dotGit;
    }
    const QString target = first.mid(7).trimmed();
    if (target.isEmpty()) {
        return dotGit;
    }
    return QDir::cleanPath(target.startsWith(u'/') ? target : joinPath(projectPath, target));
}

// Keeps everything after the 16 characters of "ref: refs/heads/", so a branch with slashes such as
// "feature/login" stays whole. A bare commit id means a detached HEAD and is shortened to
// "Detached 1a2b3c4". Refs outside refs/heads give nullopt.
std::optional<QString> CorvelProjectStructure::gitBranchNameFromHead(const QString& headText)
{
    const auto line = firstMeaningfulLine(headText, std::nullopt);
    if (!line) {
        return std::nullopt;
    }
    if (line->startsWith(u"ref: refs/heads/"_s)) {
        const QString branch = line->mid(16).trimmed();
        if (branch.isEmpty()) {
            return std::nullopt;
        }
        return branch;
    }
    const bool hex = std::all_of(line->cbegin(), line->cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    // The length test keeps left(7) from returning a shorter id and stops short hex-like words
    // such as "beef" from passing as commits.
    if (line->size() >= 7 && hex) {
        return u"Detached "_s + line->left(7);
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::gitBranchNameIn(const std::optional<QString>& gitPath)
{
    if (!gitPath) {
        return std::nullopt;
    }
    const auto text = fs::readText(joinPath(*gitPath, u"HEAD"_s));
    return text ? gitBranchNameFromHead(*text) : std::nullopt;
}

// Skips blank lines and "#" comments and returns the line trimmed. A prefix must be a whole word:
// "python" accepts "python 3.12.1" but not "python3 3.12.1".
std::optional<QString> CorvelProjectStructure::firstMeaningfulLine(const QString& text,
                                                                   const std::optional<QString>& prefix)
{
    for (const QString& raw : lines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (!prefix || line == *prefix || line.startsWith(*prefix + u' ') || line.startsWith(*prefix + u'\t')) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::firstMeaningfulLineOfFile(const QString& path,
                                                                         const std::optional<QString>& prefix)
{
    const auto text = fs::readText(path);
    return text ? firstMeaningfulLine(*text, prefix) : std::nullopt;
}

// A folder name alone is not proof, so a pyvenv.cfg or an executable bin/python is also required.
// This matters for names such as "env", which a project may use for something else.
QStringList CorvelProjectStructure::localVirtualEnvironmentPathsIn(const QString& projectPath)
{
    QStringList result;
    for (const QString& name : {u".venv"_s, u"venv"_s, u"env"_s, u".env"_s, u".virtualenv"_s, u"virtualenv"_s}) {
        const QString folder = joinPath(projectPath, name);
        if (fs::isDirectory(folder) &&
            (fs::exists(joinPath(folder, u"pyvenv.cfg"_s)) || fs::isExecutableFile(joinPath(folder, u"bin/python"_s)))) {
            result.append(folder);
        }
    }
    return result;
}

// The name .env also appears in the virtual environment list. The two do not clash, because this
// lookup refuses directories and the other one requires them.
QStringList CorvelProjectStructure::environmentFilePathsIn(const QString& projectPath)
{
    QStringList result;
    for (const QString& name : {u".env"_s, u".env.local"_s, u".env.development"_s, u".env.test"_s,
                                u".env.production"_s, u".flaskenv"_s, u".envrc"_s, u"environment.yml"_s,
                                u"environment.yaml"_s, u"conda.yml"_s, u"conda.yaml"_s}) {
        if (auto path = existingFilePath(name, projectPath)) {
            result.append(*path);
        }
    }
    return result;
}

// Tries the sources in order of priority and moves on when one is missing or yields no version.
// The pair is filled or empty as a whole; its second part is the name of the file that supplied
// the version.
std::pair<std::optional<QString>, std::optional<QString>> CorvelProjectStructure::pythonVersionHintIn(
    const QString& projectPath)
{
    if (const auto path = existingFilePath(u".python-version"_s, projectPath)) {
        const auto line = firstMeaningfulLineOfFile(*path, std::nullopt);
        if (auto version = line ? versionToken(*line) : std::nullopt) {
            return {version, u".python-version"_s};
        }
    }
    if (const auto path = existingFilePath(u".tool-versions"_s, projectPath)) {
        const auto line = firstMeaningfulLineOfFile(*path, u"python"_s);
        // Skips the 6 characters of "python". For "python 3.12.1 3.11.9" the rest splits into two
        // versions and the first is taken; a bare "python" leaves nothing, and the search goes on
        // to the next source.
        if (auto version = line ? versionToken(line->mid(6)) : std::nullopt) {
            return {version, u".tool-versions"_s};
        }
    }
    // Only the first of the two names that exists is read. If it sets no Python version, the
    // search continues with runtime.txt and not with the other mise file.
    if (const auto path = firstExistingFilePath({u".mise.toml"_s, u"mise.toml"_s}, projectPath)) {
        const auto text = fs::readText(*path);
        if (auto version = text ? miseToolsPythonVersion(*text) : std::nullopt) {
            return {version, scannedFileName(*path)};
        }
    }
    if (const auto path = existingFilePath(u"runtime.txt"_s, projectPath)) {
        const auto line = firstMeaningfulLineOfFile(*path, std::nullopt);
        if (auto version = line ? versionToken(*line) : std::nullopt) {
            return {version, u"runtime.txt"_s};
        }
    }
    if (const auto path = firstExistingFilePath(
            {u"environment.yml"_s, u"environment.yaml"_s, u"conda.yml"_s, u"conda.yaml"_s}, projectPath)) {
        const auto text = fs::readText(*path);
        if (auto version = text ? condaPythonVersion(*text) : std::nullopt) {
            return {version, scannedFileName(*path)};
        }
    }
    return {std::nullopt, std::nullopt};
}

// Takes the first word and drops a leading "python-", so "python-3.11.4" becomes "3.11.4". The
// form of the rest is not checked, so names such as "pypy3.10" pass through unchanged.
std::optional<QString> CorvelProjectStructure::versionToken(const QString& text)
{
    const QStringList pieces = text.trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    QString token = pieces.first();
    if (token.startsWith(u"python-"_s)) {
        token = token.mid(7);
    }
    if (token.isEmpty()) {
        return std::nullopt;
    }
    return token;
}

// Takes the first version from a TOML value that may be a string, a bare number or an array.
// Quoted text is tried first, so a "#" inside the quotes is not taken for a comment.
std::optional<QString> CorvelProjectStructure::firstVersionValue(const QString& tomlValue)
{
    const QString value = tomlValue.trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    if (auto quoted = firstCapture(value, uR"re("([^"]+)"|'([^']+)')re"_s)) {
        return quoted;
    }
    QString code = value;
    if (const qsizetype hash = code.indexOf(u'#'); hash >= 0) {
        code.truncate(hash);
    }
    // Unquoted values are split at commas and closing brackets. "[3.12, 3.11]" gives "[3.12" as
    // its first piece, and the stripping below removes the bracket to leave "3.12".
    const QStringList pieces = code.split(QRegularExpression(u"[,\\]]"_s), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    QString first = pieces.first();
    const auto strip = [](QChar c) { return c == u'[' || c == u']' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!first.isEmpty() && strip(first.front())) {
        first.remove(0, 1);
    }
    while (!first.isEmpty() && strip(first.back())) {
        first.chop(1);
    }
    if (first.isEmpty()) {
        return std::nullopt;
    }
    return first;
}

// The first python key under [tools] decides. If its value holds no version, the answer is nullopt
// and later lines are not searched.
std::optional<QString> CorvelProjectStructure::miseToolsPythonVersion(const QString& text)
{
    std::optional<QString> section;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continue;
        }
        if (section == u"tools"_s && tomlKey(line) == u"python"_s && line.contains(u'=')) {
            const auto value = firstVersionValue(line.mid(line.indexOf(u'=') + 1));
            return value ? versionToken(*value) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::condaPythonVersion(const QString& text)
{
    // At least one operator or space must follow "python", so "- python-dateutil=2.8" does not
    // match, nor does an unpinned "- python". From "- python>=3.10,<3.12" the first number,
    // "3.10", is captured, and "- python=3.11.*" gives "3.11".
    static const QRegularExpression pattern =
        CorvelScanText::regex(uR"re(^-\s*python(?:[=<>!~ ]+)([0-9]+(?:\.[0-9]+){0,2}))re"_s);
    for (const QString& raw : lines(text)) {
        QString line = raw;
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0) {
            line.truncate(hash);
        }
        // The pattern is anchored to a dash at the start, so the indentation of the YAML list item
        // has to go first.
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(line);
        // A number too large for a version component is no version.
        if (match.hasMatch() && versionComponents(match.captured(1))) {
            return match.captured(1);
        }
    }
    return std::nullopt;
}
