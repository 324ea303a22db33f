// The structure scan over project folders made on disk.
#include "CorvelTest.h"

#include "CorvelProjectStructure.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using S = CorvelProjectStructure;

namespace {

// Files of a fixture: "path" → content; a path ending in "/" is a folder.
using Files = QMap<QString, QByteArray>;

// Keys are paths below root, and the map hands them over in sorted order, whatever order the test
// wrote them in. A failed QVERIFY marks the running test as failed but returns from make alone, so
// the caller goes on with whatever was written.
void make(const QString& root, const Files& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + u'/' + it.key();
        if (it.key().endsWith(u'/')) {
            QDir().mkpath(path);
            continue;
        }
        // QFile makes no folders, so the parent comes first: for lib/app/main.py this makes
        // lib/app. mkpath also succeeds on a folder that exists, which lets files share one and
        // lets a test call make again on the same root.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile leaves scope at the end of each turn, which flushes and closes it, so the
        // bytes are on disk before a test scans the folder.
        file.write(it.value());
    }
}

// The temporary folder has another path on every run, so tests compare the last path part. No path
// stays nullopt, which keeps "nothing found" apart from a wrong name.
std::optional<QString> name(const std::optional<QString>& path)
{
    if (!path) {
        return std::nullopt;
    }
    return QFileInfo(*path).fileName();
}

// Order and repeats are kept, since the tests check in what order paths are reported and that one
// file may be listed several times.
QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        result.append(QFileInfo(path).fileName());
    }
    return result;
}

// The arguments go to git as a list, without a shell, so branch names and paths need no quoting.
// True means that git ended normally with code 0 within the scaled 30 seconds; a git that can't be
// started gives false.
bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(u"git"_s, arguments);
    return process.waitForFinished(CorvelTest::scaled(30000)) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

// QtTest runs a slot ending in _data before the test it is named after, once to fill the table;
// the test then runs once per row. The names given to addColumn must match those in QFETCH.
class TestStructureScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dependencyTool_data();
    void dependencyTool();
    void lockFiles_data();
    void lockFiles();
    void toolConfigurations();
    void declaredDependencyPrecedence_data();
    void declaredDependencyPrecedence();
    void taskRunners();
    void layoutAndEntryPoints();
    void fileCountLimit_data();
    void fileCountLimit();
    void excludedFolderCountedOnce();
    void importMarkerFileCap();
    void realGitRepositories();
    void hostileFilesEndQuickly();
    void emptyAndMissingFolders();
    void sharedScannerIsTheFullScan();
};

void TestStructureScan::dependencyTool_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<std::optional<QString>>("source");
    // QtTest wants every streamed value to have exactly its column's type. The parameters do that
    // conversion: a plain QString or std::nullopt passed as source becomes the optional that the
    // column holds.
    const auto row = [](const char* tag, const Files& files, const QString& tool, const std::optional<QString>& source) {
        QTest::newRow(tag) << files << tool << source;
    };
    // There is a subtable here but no plain [tool.rye] header. The rows using it still expect
    // [tool.rye] as the source, so a subtable is enough to prove the tool.
    const QByteArray rye = "[tool.rye.scripts]\nx = \"y\"\n";
    // Three markers compete: uv.lock wins over poetry.lock and over the [tool.poetry] table, so a
    // lock file outranks what pyproject.toml says.
    row("uv.lock", {{u"uv.lock"_s, ""}, {u"poetry.lock"_s, ""}, {u"pyproject.toml"_s, "[tool.poetry]\n"}}, u"uv"_s,
        u"uv.lock"_s);
    row("pixi.lock", {{u"pixi.lock"_s, ""}}, u"Pixi"_s, u"pixi.lock"_s);
    row("pylock.toml", {{u"pylock.toml"_s, ""}}, u"pip"_s, u"pylock.toml"_s);
    row("named pylock", {{u"pylock.b.toml"_s, ""}, {u"pylock.a.toml"_s, ""}}, u"pip"_s, u"pylock.a.toml"_s);
    row("pdm.lock", {{u"pdm.lock"_s, ""}}, u"PDM"_s, u"pdm.lock"_s);
    row("poetry.lock", {{u"poetry.lock"_s, ""}}, u"Poetry"_s, u"poetry.lock"_s);
    row("Pipfile", {{u"Pipfile"_s, ""}}, u"Pipenv"_s, u"Pipfile"_s);
    // Pipfile alone names itself as the source, as in the row before; once Pipfile.lock is beside
    // it, the lock is named instead.
    row("Pipfile.lock", {{u"Pipfile"_s, ""}, {u"Pipfile.lock"_s, ""}}, u"Pipenv"_s, u"Pipfile.lock"_s);
    // A requirements lock by itself means pip, as the next row shows with requirements-dev.lock.
    // The Rye table turns it into Rye, and the source then names both pieces of evidence.
    row("rye lock", {{u"requirements.lock"_s, ""}, {u"pyproject.toml"_s, rye}}, u"Rye"_s,
        u"[tool.rye] + requirements.lock"_s);
    row("plain lock", {{u"requirements-dev.lock"_s, ""}}, u"pip"_s, u"requirements-dev.lock"_s);
    row("poetry table", {{u"pyproject.toml"_s, "[tool.poetry.dependencies]\nx = \"*\"\n"}}, u"Poetry"_s,
        u"[tool.poetry]"_s);
    row("pdm table", {{u"pyproject.toml"_s, "[tool.pdm]\n"}}, u"PDM"_s, u"[tool.pdm]"_s);
    row("uv table", {{u"pyproject.toml"_s, "[tool.uv]\n"}}, u"uv"_s, u"[tool.uv]"_s);
    row("pixi table", {{u"pyproject.toml"_s, "[tool.pixi.workspace]\n"}}, u"Pixi"_s, u"[tool.pixi]"_s);
    row("rye table", {{u"pyproject.toml"_s, rye}}, u"Rye"_s, u"[tool.rye]"_s);
    // A [project] header gives PEP 621. With just [project.optional-dependencies], in a later row,
    // the answer falls back to the plain "pyproject" with the file as its source, so here a
    // subtable does not stand for its parent.
    row("PEP 621", {{u"pyproject.toml"_s, "[project]\nname = \"x\"\n"}}, u"PEP 621"_s, u"[project]"_s);
    row("pixi.toml", {{u"pixi.toml"_s, ""}}, u"Pixi"_s, u"pixi.toml"_s);
    row("requirements.txt", {{u"requirements.txt"_s, "x\n"}}, u"pip"_s, u"requirements.txt"_s);
    // The file lies in a requirements folder, not at the top, and the source is then a general
    // phrase instead of a file name.
    row("requirement files", {{u"requirements/base.txt"_s, "x\n"}}, u"pip"_s, u"requirements files"_s);
    row("setup.py and cfg", {{u"setup.py"_s, ""}, {u"setup.cfg"_s, ""}}, u"setuptools"_s, u"setup.py"_s);
    row("conda", {{u"conda.yaml"_s, ""}}, u"Conda"_s, u"conda.yaml"_s);
    row("only subtable of project", {{u"pyproject.toml"_s, "[project.optional-dependencies]\n"}}, u"pyproject"_s,
        u"pyproject.toml"_s);
    row("nothing", {{u"readme.md"_s, ""}}, u"Not detected"_s, std::nullopt);
    // The trailing slash makes a folder. A check for mere existence would take it for the manifest
    // and report "pyproject" in place of "Not detected".
    row("folder named pyproject.toml", {{u"pyproject.toml/"_s, ""}}, u"Not detected"_s, std::nullopt);
}

void TestStructureScan::dependencyTool()
{
    QFETCH(Files, files);
    QFETCH(QString, tool);
    QFETCH(std::optional<QString>, source);
    QTemporaryDir dir;
    make(dir.path(), files);
    // inspect returns a plain value, so the results can be compared without reading the folder
    // again. QTemporaryDir removes the fixture when the row ends.
    const S s = S::inspect(dir.path());
    QCOMPARE(s.dependencyToolName, tool);
    QCOMPARE(s.dependencyToolSource, source);
}

void TestStructureScan::lockFiles_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<std::optional<QString>>("lock");
    QTest::newRow("fixed names first") << Files{{u"pylock.a.toml"_s, ""}, {u"pdm.lock"_s, ""}}
                                       << std::optional(u"pdm.lock"_s);
    QTest::newRow("sorted pylocks") << Files{{u"pylock.b.toml"_s, ""}, {u"pylock.a.toml"_s, ""}}
                                    << std::optional(u"pylock.a.toml"_s);
    // Between "pylock." and ".toml" one part without a dot is accepted: pylock.a.toml counts,
    // while the "x.y" in this name rules it out and leaves no lock file at all.
    QTest::newRow("dotted pylock") << Files{{u"pylock.x.y.toml"_s, ""}} << std::optional<QString>();
    QTest::newRow("pylock folder") << Files{{u"pylock.dev.toml/"_s, ""}} << std::optional<QString>();
}

void TestStructureScan::lockFiles()
{
    QFETCH(Files, files);
    QFETCH(std::optional<QString>, lock);
    QTemporaryDir dir;
    make(dir.path(), files);
    QCOMPARE(name(S::inspect(dir.path()).lockfilePath), lock);
}

void TestStructureScan::toolConfigurations()
{
    QTemporaryDir dir;
    // The section names differ on purpose from the plain tool names: [mypy-pkg.*] alone makes
    // setup.cfg the mypy file, [tool.ruff-lint] makes pyproject.toml the ruff file, and
    // basedpyright counts as pyright.
    make(dir.path(), {{u"tox.ini"_s, "[tox]\n[isort]\n"},
                      {u"setup.cfg"_s, "[tool:pytest]\n[mypy-pkg.*]\n[coverage:report]\n"},
                      {u"pyproject.toml"_s, "[tool.ruff-lint]\n[tool.black]\n[tool.basedpyright]\n[tool.tox]\n"},
                      {u".pre-commit-config.yml"_s, ""}});
    const S s = S::inspect(dir.path());
    // An optional equals a plain QString only if it holds that very value, so a configuration that
    // was not found fails these comparisons as well.
    QCOMPARE(name(s.pytestConfigPath), u"setup.cfg"_s);
    QCOMPARE(name(s.ruffConfigPath), u"pyproject.toml"_s);
    QCOMPARE(name(s.mypyConfigPath), u"setup.cfg"_s);
    QCOMPARE(name(s.blackConfigPath), u"pyproject.toml"_s);
    QCOMPARE(name(s.isortConfigPath), u"tox.ini"_s);
    QCOMPARE(name(s.pyrightConfigPath), u"pyproject.toml"_s);
    QCOMPARE(name(s.coverageConfigPath), u"setup.cfg"_s);
    QCOMPARE(name(s.preCommitConfigPath), u".pre-commit-config.yml"_s);
    // The tox runner points at tox.ini, not the pyproject table.
    QCOMPARE(s.taskRunnerNames, QStringList{u"tox"_s});
    QCOMPARE(names(s.taskRunnerPaths), QStringList{u"tox.ini"_s});
    // For a list, startsWith looks at the first element: pytest has to lead, and other frameworks
    // may follow it.
    QVERIFY(s.testFrameworkNames.startsWith(u"pytest"_s));
}

// The sources are ranked and not merged. In each row with two manifests the expected list comes
// from one of them, so a scan that joined the lists would fail.
void TestStructureScan::declaredDependencyPrecedence_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("declared");
    QTest::newRow("requirements first")
        << Files{{u"requirements.txt"_s, "a\n"}, {u"pyproject.toml"_s, "[project]\ndependencies = [\"b\"]\n"}}
        << QStringList{u"a"_s};
    // The byte e9 followed by a line break is not valid UTF-8. The file counts as unreadable, not
    // as an empty list, so pyproject.toml is asked next and gives b.
    QTest::newRow("non-UTF-8 requirements passed over")
        << Files{{u"requirements.txt"_s, "caf\xe9\n"}, {u"pyproject.toml"_s, "[project]\ndependencies = [\"b\"]\n"}}
        << QStringList{u"b"_s};
    // The counterpart of the row above: pyproject.toml reads well but declares nothing, and that
    // empty answer is final. The c in setup.cfg must not show up.
    QTest::newRow("empty reader still decides")
        << Files{{u"pyproject.toml"_s, "[tool.x]\n"}, {u"setup.cfg"_s, "[options]\ninstall_requires = c\n"}}
        << QStringList{};
    QTest::newRow("other requirement file")
        << Files{{u"requirements-dev.txt"_s, "d\n"}, {u"setup.cfg"_s, "[options]\ninstall_requires = c\n"}}
        << QStringList{u"d"_s};
    QTest::newRow("cfg before setup.py")
        << Files{{u"setup.cfg"_s, "[options]\ninstall_requires = c\n"}, {u"setup.py"_s, "install_requires=['e']"}}
        << QStringList{u"c"_s};
    QTest::newRow("Pipfile") << Files{{u"Pipfile"_s, "[packages]\nf = \"*\"\n"}} << QStringList{u"f"_s};
    QTest::newRow("pixi") << Files{{u"pixi.toml"_s, "[dependencies]\ng = \"*\"\n"}} << QStringList{u"g"_s};
    QTest::newRow("conda") << Files{{u"environment.yml"_s, "dependencies:\n  - h\n"}} << QStringList{u"h"_s};
}

void TestStructureScan::declaredDependencyPrecedence()
{
    QFETCH(Files, files);
    QFETCH(QStringList, declared);
    QTemporaryDir dir;
    make(dir.path(), files);
    QCOMPARE(S::inspect(dir.path()).declaredDependencies, declared);
}

void TestStructureScan::taskRunners()
{
    QTemporaryDir dir;
    // tasks.py needs its import of invoke to count, as the Celery case at the end shows. Pixi
    // tasks stand in both pyproject.toml and pixi.toml, to see which of the two files is reported.
    make(dir.path(), {{u"makefile"_s, ""},
                      {u"Justfile"_s, ""},
                      {u"Taskfile.yaml"_s, ""},
                      {u"noxfile.py"_s, ""},
                      {u"tox.toml"_s, ""},
                      {u"dodo.py"_s, ""},
                      {u"tasks.py"_s, "from invoke import task\n"},
                      {u"pyproject.toml"_s,
                       "[tool.poe.tasks.lint]\n[tool.pdm.scripts]\n[tool.hatch.envs.default.scripts]\n[tool.pixi.tasks]\n"},
                      {u"pixi.toml"_s, "[feature.test.tasks]\n"},
                      {u"Pipfile"_s, "[scripts]\n"}});
    const S s = S::inspect(dir.path());
    // The inner parentheses are needed because the preprocessor would otherwise split the braced
    // list into macro arguments at its commas.
    QCOMPARE(s.taskRunnerNames, (QStringList{u"Make"_s, u"just"_s, u"Taskfile"_s, u"nox"_s, u"tox"_s, u"doit"_s,
                                             u"Invoke"_s, u"Poe"_s, u"PDM scripts"_s, u"Hatch scripts"_s,
                                             u"Pixi tasks"_s, u"Pipenv scripts"_s}));
    // Names and paths run in parallel, twelve of each: the path at an index belongs to the runner
    // at that index. pyproject.toml thus appears three times, for Poe, PDM and Hatch, and Pixi
    // points at pixi.toml.
    QCOMPARE(names(s.taskRunnerPaths),
             (QStringList{u"makefile"_s, u"Justfile"_s, u"Taskfile.yaml"_s, u"noxfile.py"_s, u"tox.toml"_s,
                          u"dodo.py"_s, u"tasks.py"_s, u"pyproject.toml"_s, u"pyproject.toml"_s, u"pyproject.toml"_s,
                          u"pixi.toml"_s, u"Pipfile"_s}));
    // Celery tasks are no Invoke tasks.
    QTemporaryDir celery;
    make(celery.path(), {{u"tasks.py"_s, "from celery import shared_task\n"}});
    QVERIFY(S::inspect(celery.path()).taskRunnerNames.isEmpty());
}

void TestStructureScan::layoutAndEntryPoints()
{
    QTemporaryDir dir;
    make(dir.path(),
         {{u"setup.cfg"_s, "[options]\npackage_dir =\n    = lib\n[options.entry_points]\nconsole_scripts =\n    tool = app:main\n"},
          {u"lib/app/__init__.py"_s, ""},
          {u"lib/app/main.py"_s, "from fastapi import FastAPI\n"},
          {u"lib/app/tests/test_x.py"_s, "import unittest\n"},
          {u"lib/Zeta/__init__.py"_s, ""},
          {u"lib/build/__init__.py"_s, ""},
          {u"notes.ipynb"_s, "{}"},
          {u"script.PY"_s, ""},
          {u".venv/pyvenv.cfg"_s, ""},
          {u"venv/"_s, ""},
          {u".env"_s, "A=1\n"},
          {u".python-version"_s, "# comment\n\n"},
          {u".tool-versions"_s, "nodejs 20\npythonista 1\npython 3.12.1 3.11\n"},
          {u"pyproject.toml"_s, "[project.scripts]\ntool = \"x\"\n[tool.poetry.scripts]\nother = \"y\"\n"}});
    const S s = S::inspect(dir.path());
    QCOMPARE(name(s.sourcePath), u"lib"_s);
    // Capitals sort before small letters, so Zeta precedes app. The names come from below lib, the
    // folder that package_dir in setup.cfg points to, and build is left out although it holds an
    // __init__.py.
    QCOMPARE(s.packageNames, (QStringList{u"Zeta"_s, u"app"_s}));
    QCOMPARE(name(s.entryPointPath), u"main.py"_s);
    QCOMPARE(s.frameworkNames, QStringList{u"FastAPI"_s});
    QCOMPARE(name(s.testsPath), u"tests"_s);
    // The order is [project.scripts] first, then the Poetry table. The name tool also stands under
    // console_scripts in setup.cfg, yet it is listed once.
    QCOMPARE(s.manifestScriptNames, (QStringList{u"tool"_s, u"other"_s}));
    QCOMPARE(s.notebookFileCount, 1);
    // Outside build, four names end in a lower-case .py: the two __init__.py files, main.py and
    // test_x.py. script.PY has its suffix in capitals.
    QCOMPARE(s.pythonFileCount, 4);  // build is never entered
    QCOMPARE(s.testFileCount, 1);
    QCOMPARE(s.testFrameworkNames, QStringList{u"unittest"_s});
    // The empty venv folder is not listed: it has no pyvenv.cfg, which .venv does have. A telling
    // folder name is not enough.
    QCOMPARE(names(s.localVirtualEnvironmentPaths), QStringList{u".venv"_s});
    QCOMPARE(names(s.environmentFilePaths), QStringList{u".env"_s});
    // .python-version holds a comment and a blank line, so the search moves on to .tool-versions.
    // There "pythonista" must not match as python, and of "3.12.1 3.11" the first version is
    // taken.
    QCOMPARE(s.pythonVersionHint, std::optional(u"3.12.1"_s));
    QCOMPARE(s.pythonVersionHintSource, std::optional(u".tool-versions"_s));
}

void TestStructureScan::fileCountLimit_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<int>("counted");
    // One folder plus its files: 1999 + 1 entries, then one more.
    QTest::newRow("2000 entries") << 1999 << false << 1999;
    // The folder pkg uses up one of the 2000 entries, so 1999 files still fit. The 2001st entry
    // sets the flag and is itself not counted.
    QTest::newRow("2001 entries") << 2000 << true << 1999;
}

void TestStructureScan::fileCountLimit()
{
    QFETCH(int, files);
    QFETCH(bool, limited);
    QFETCH(int, counted);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + u"/pkg"_s);
    for (int i = 0; i < files; ++i) {
        QFile file(dir.path() + u"/pkg/m%1.py"_s.arg(i, 5, 10, QChar(u'0')));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Hidden folders must not use up entries. If this one did, the row with exactly 2000 entries
    // would already report the limit.
    make(dir.path(), {{u".hidden/x.py"_s, ""}});
    const S::FileCounts counts = S::fileCounts(dir.path());
    QCOMPARE(counts.limitReached, limited);
    QCOMPARE(counts.pythonFiles, counted);
}

// The 2500 files below venv are more than the limit of 2000 entries. A walk that went into the
// folder and dropped its files later would still set the flag; the expected result is one Python
// file and no limit.
void TestStructureScan::excludedFolderCountedOnce()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + u"/venv/lib"_s);
    for (int i = 0; i < 2500; ++i) {
        QFile file(dir.path() + u"/venv/lib/m%1.py"_s.arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    make(dir.path(), {{u"app.py"_s, ""}});
    const S::FileCounts counts = S::fileCounts(dir.path());
    QCOMPARE(counts, (S::FileCounts{1, 0, 0, false}));
}

void TestStructureScan::importMarkerFileCap()
{
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i) {
        make(dir.path(), {{u"tests/test_%1.py"_s.arg(i, 2, 10, QChar(u'0')), "x = 1\n"}});
    }
    // Listed after the first fifty: never read.
    make(dir.path(), {{u"tests/test_99.py"_s, "import pytest\n"}});
    QVERIFY(S::testImportMarkers(dir.path()).isEmpty());
    // With test_00 gone, test_99 moves from place 51 to place 50 and is read. This proves that the
    // cap caused the empty result before, and that the second call looks at the folder afresh.
    QFile::remove(dir.path() + u"/tests/test_00.py"_s);
    QCOMPARE(S::testImportMarkers(dir.path()), QStringList{u"pytest"_s});
}

void TestStructureScan::realGitRepositories()
{
    QTemporaryDir dir;
    const QString repo = dir.path() + u"/repo"_s;
    QDir().mkpath(repo);
    // Naming the branch makes the result independent of the user's git settings. The slash in
    // feature/login shows that the whole branch name is kept, not just its last part, and there is
    // no commit yet, so the name can't depend on one.
    QVERIFY(git(repo, {u"init"_s, u"-q"_s, u"-b"_s, u"feature/login"_s}));
    QCOMPARE(S::inspect(repo).gitBranchName, std::optional(u"feature/login"_s));
    QCOMPARE(S::inspect(repo).gitPath, std::optional(repo + u"/.git"_s));

    make(repo, {{u"a.txt"_s, "a"}});
    // The commit needs an author, and the machine running the test may have none set up. These -c
    // options belong to git itself and must stand before the subcommand, hence identity + {commit,
    // ...}.
    const QStringList identity{u"-c"_s, u"user.name=T"_s, u"-c"_s, u"user.email=t@example.com"_s};
    QVERIFY(git(repo, {u"add"_s, u"a.txt"_s}));
    QVERIFY(git(repo, identity + QStringList{u"commit"_s, u"-q"_s, u"-m"_s, u"one"_s}));

    const QString worktree = dir.path() + u"/wt"_s;
    QVERIFY(git(repo, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, u"side"_s, worktree}));
    const S linked = S::inspect(worktree);
    // In a linked worktree .git is a file whose gitdir line leads to .git/worktrees/wt inside the
    // main repository. That target is expected as the git path, and the branch is the worktree's
    // own, not feature/login.
    QCOMPARE(linked.gitPath, std::optional(QDir::cleanPath(repo + u"/.git/worktrees/wt"_s)));
    QCOMPARE(linked.gitBranchName, std::optional(u"side"_s));

    QVERIFY(git(repo, {u"checkout"_s, u"-q"_s, u"--detach"_s}));
    const std::optional<QString> detached = S::inspect(repo).gitBranchName;
    QVERIFY(detached && detached->startsWith(u"Detached "_s));
    // "Detached " has 9 characters, and 7 characters of the commit hash follow.
    QCOMPARE(detached->size(), 9 + 7);

    // A .git file without a gitdir line is its own git path, branchless.
    QTemporaryDir plain;
    make(plain.path(), {{u".git"_s, "nothing\n"}});
    QCOMPARE(S::inspect(plain.path()).gitPath, std::optional(plain.path() + u"/.git"_s));
    QCOMPARE(S::inspect(plain.path()).gitBranchName, std::optional<QString>());
}

void TestStructureScan::hostileFilesEndQuickly()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Opening a FIFO to read waits until someone opens it to write, which nobody does here. The
    // scan has to see that app.py is no regular file before it opens it.
    TestFifo fifo(root + u"/app.py"_s);
    QVERIFY(fifo.made());
    // /dev/zero has no end, so reading this manifest to the end would not return.
    QVERIFY(QFile::link(u"/dev/zero"_s, root + u"/pyproject.toml"_s));
    QVERIFY(makeSparseFile(root + u"/setup.py"_s, 8 * 1024 * 1024, "install_requires=['x']\n"));
    QVERIFY(QFile::link(root + u"/loop"_s, root + u"/loop"_s));
    QDir().mkpath(root + u"/pkg"_s);
    // This link leads from pkg back to the root. A walk that followed it would meet the same
    // folders again and again through pkg/up/pkg/up.
    QVERIFY(QFile::link(root, root + u"/pkg/up"_s));
    QVERIFY(QFile::link(root + u"/setup.py"_s, root + u"/pkg/linked.py"_s));
    make(root, {{u"requirements.txt"_s, "a\n"}});

    // The watch is made after the fixture, so creating the files does not use up any of the 1000
    // ms.
    ReadWatch watch;
    const S s = S::inspect(root);
    QVERIFY2(watch.elapsedMs() < 1000, qPrintable(QString::number(watch.elapsedMs())));
    QCOMPARE(s.declaredDependencies, QStringList{u"a"_s});
    QCOMPARE(s.buildBackendName, u"Not declared"_s);
    // The FIFO and the link are no regular files; linked folders are not entered.
    QCOMPARE(s.pythonFileCount, 1);
    QCOMPARE(s.topLevelPythonFileCount, 1);
    QVERIFY(s.frameworkNames.isEmpty());
}

void TestStructureScan::emptyAndMissingFolders()
{
    QTemporaryDir dir;
    const S empty = S::inspect(dir.path());
    QCOMPARE(empty.dependencyToolName, u"Not detected"_s);
    QCOMPARE(empty.dependencyToolSource, std::optional<QString>());
    QCOMPARE(empty.lockfilePath, std::optional<QString>());
    QCOMPARE(empty.sourcePath, std::optional<QString>());
    QCOMPARE(empty.pythonFileCount, 0);
    QVERIFY(!empty.fileScanLimitReached);
    // The folder was not created. A missing folder yields an ordinary result with nothing found,
    // so callers get no separate error to handle.
    const S missing = S::inspect(dir.path() + u"/nowhere"_s);
    QCOMPARE(missing.buildBackendName, u"Not declared"_s);
    QVERIFY(missing.requirementFilePaths.isEmpty());
}

void TestStructureScan::sharedScannerIsTheFullScan()
{
    QTemporaryDir dir;
    make(dir.path(), {{u"pyproject.toml"_s, "[tool.poetry]\n"}});
    // This goes through the shared scanner and a folder URL ending in a slash, where the other
    // tests pass a path. The answer must be the one that a [tool.poetry] table gives there.
    const S s = CorvelProjectStructureScanner::shared()->inspect(QUrl::fromLocalFile(dir.path() + u'/'));
    QCOMPARE(s.dependencyToolName, u"Poetry"_s);
}

// The class has Q_OBJECT and is defined in a .cpp file, so the .moc include has to follow it;
// without that its meta-object code is missing at link time.
CORVEL_TEST_CLASS(TestStructureScan)

#include "tst_structure_scan.moc"
