// The project structure scan of a generated 20,000-file project, measured
// side by side with `find` (pruning the folders the scan skips) plus `cat`
// of the project's manifests, in one run.
//
//   bench_structure_scan [--folder PATH] [google benchmark options]
//
// Without --folder, a project is generated in a private temporary folder:
// 20,000 files in Python packages, a tests folder, a .venv of 5,000 files
// the scan skips, and every manifest family (pyproject.toml with PEP 621,
// Poetry, dependency groups and pixi tables, pixi.toml, setup.cfg, setup.py,
// requirements files, Pipfile, environment.yml) with hundreds of entries.
// The scan is the one the application ships (the process-wide scanner the
// project store and the project window use). Both sides read from the
// dentry and page caches: one warm-up pass of each runs before timing.
#include "CorvelBenchProject.h"
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelProjectStructure.h"
#include "CorvelProjectStructureScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times the structure scanner against find and cat over the same folder. main chooses or generates
// the folder, then fills these three globals, which scan and runFindAndCat read because they take
// no arguments. The folder names to prune come from the scanner's own exclusion list, and the
// manifests are those that exist in the folder, so the tools cover comparable ground. After one
// pass of each, both are handed to the shared side by side runner.
QString g_folder;
std::vector<std::string> g_manifests;
std::vector<std::string> g_pruned;

constexpr int kEntries = 300;  // per dependency list
constexpr int kVenvFiles = 5000;

// Creates missing parent folders, so callers can write deep paths in any order, and replaces an
// existing file. A short write counts as failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Repeats the text count times with every %N replaced by the index, counting from 0. For example,
// "a%N = %N\n" with a count of 2 gives "a0 = 0" and "a1 = 1" on separate lines. This is plain
// replacement, not printf formatting, so other percent signs are left alone.
QByteArray names(const char* format, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += QByteArray(format).replace("%N", QByteArray::number(i));
    }
    return text;
}

// Kept in step by hand with the files list in generateManifests, ten names in each. A manifest
// added only there would be written to the project but not read by cat, which would make the
// comparison uneven.
const QStringList& manifestNames()
{
    static const QStringList list{
        QStringLiteral("pyproject.toml"),   QStringLiteral("pixi.toml"),      QStringLiteral("setup.cfg"),
        QStringLiteral("setup.py"),         QStringLiteral("requirements.txt"), QStringLiteral("requirements-dev.txt"),
        QStringLiteral("Pipfile"),          QStringLiteral("environment.yml"), QStringLiteral(".python-version"),
        QStringLiteral("uv.lock")};
    return list;
}

bool generateManifests(const QString& root)
{
    // One file carries several dependency styles at once. kEntries / 3 gives 100 extras of two
    // requirements each, so 200 on top of the 300 project dependencies. The test group also
    // includes the lint group, so resolving it in full yields its own 300 entries plus ruff.
    const QByteArray pyproject =
        "[build-system]\nrequires = [\"hatchling\"]\nbuild-backend = \"hatchling.build\"\n\n"
        "[project]\nname = \"bench\"\nrequires-python = \">=3.10\"\ndependencies = [\n" +
        names("  \"dep-%N>=1.%N\",\n", kEntries) + "]\n\n[project.optional-dependencies]\n" +
        names("extra%N = [\"extra-dep-%N\", \"extra-other-%N\"]\n", kEntries / 3) +
        "\n[project.scripts]\n" + names("tool%N = \"bench.cli:main%N\"\n", 100) +
        "\n[dependency-groups]\ntest = [\n" + names("  \"group-dep-%N\",\n", kEntries) +
        "  { include-group = \"lint\" },\n]\nlint = [\"ruff\"]\n\n[tool.poetry.dependencies]\npython = \"^3.10\"\n" +
        names("poetry-dep-%N = \"^1.%N\"\n", kEntries) + "\n[tool.poetry.group.dev.dependencies]\n" +
        names("poetry-dev-%N = \"*\"\n", 100) + "\n[tool.pixi.dependencies]\n" + names("pixi-py-%N = \"*\"\n", 100) +
        "\n[tool.pytest.ini_options]\ntestpaths = [\"tests\"]\n\n[tool.ruff]\nline-length = 100\n";
    // The feature template contains its own table header, so it expands to 100 separate tables
    // with one dependency each, from f0 to f99. With 300 conda, 100 PyPI and 50 platform entries,
    // the file declares 550 dependencies.
    const QByteArray pixi = "[workspace]\nname = \"bench\"\nchannels = [\"conda-forge\"]\nplatforms = [\"linux-64\"]\n\n"
                            "[dependencies]\n" +
                            names("conda-dep-%N = \">=1\"\n", kEntries) + "\n[pypi-dependencies]\n" +
                            names("pypi-dep-%N = \"*\"\n", 100) + "\n[target.linux-64.dependencies]\n" +
                            names("linux-dep-%N = \"*\"\n", 50) +
                            names("\n[feature.f%N.dependencies]\nfeature-dep-%N = \"*\"\n", 100) +
                            "\n[tasks]\n" + names("task%N = \"python -m bench %N\"\n", 50);
    // The leading spaces are part of the format: an indented line continues the value of the key
    // above it. Without them each requirement would be read as a key of its own.
    const QByteArray setupCfg = "[metadata]\nname = bench\n\n[options]\npython_requires = >=3.10\ninstall_requires =\n" +
                                names("    cfg-dep-%N>=1.0\n", kEntries) + "\n[options.extras_require]\n" +
                                names("cfgextra%N =\n    cfg-extra-%N\n", 100) +
                                "\n[options.entry_points]\nconsole_scripts =\n" +
                                names("    cfgtool%N = bench.cli:main\n", 50);
    // The [note] comments put brackets inside the install_requires list. A reader that ended the
    // list at the first closing bracket, without regard for comments, would stop after py-dep-0
    // and miss the other 299.
    const QByteArray setupPy = "from setuptools import setup\n\nsetup(\n    name=\"bench\",\n    install_requires=[\n" +
                               names("        \"py-dep-%N>=1\",  # [note]\n", kEntries) +
                               "    ],\n    extras_require={\n" + names("        \"pyextra%N\": [\"py-extra-%N\"],\n", 100) +
                               "    },\n    python_requires=\">=3.10\",\n)\n";
    // A # after a space starts a comment, while the one in the last line belongs to the URL and
    // carries the package name. That makes 301 requirements, the last one named only by its egg
    // part.
    const QByteArray requirements = "# pinned\n" + names("req-dep-%N==1.%N  # why %N\n", kEntries) +
                                    "-e git+https://example.org/x.git#egg=editable-dep\n";
    // The first line pulls in the other requirements file, so following it gives 401 requirements,
    // not just the 100 listed here.
    const QByteArray requirementsDev = "-r requirements.txt\n" + names("dev-dep-%N\n", 100);
    const QByteArray pipfile = "[[source]]\nurl = \"https://pypi.org/simple\"\n\n[packages]\n" +
                               names("pipfile-dep-%N = \"*\"\n", kEntries) + "\n[dev-packages]\n" +
                               names("pipfile-dev-%N = \"*\"\n", 100) + "\n[requires]\npython_version = \"3.11\"\n";
    // The deeper indentation makes the 100 pip entries a list nested under the pip item, separate
    // from the conda entries around it. The conda entries carry a channel before the double colon,
    // which is not part of the package name.
    const QByteArray environment = "name: bench\nchannels:\n  - conda-forge\ndependencies:\n  - python=3.11\n" +
                                   names("  - conda-forge::env-dep-%N>=1\n", kEntries) + "  - pip:\n" +
                                   names("      - env-pip-%N\n", 100);
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("pyproject.toml"), pyproject}, {QStringLiteral("pixi.toml"), pixi},
        {QStringLiteral("setup.cfg"), setupCfg},       {QStringLiteral("setup.py"), setupPy},
        {QStringLiteral("requirements.txt"), requirements}, {QStringLiteral("requirements-dev.txt"), requirementsDev},
        {QStringLiteral("Pipfile"), pipfile},          {QStringLiteral("environment.yml"), environment},
        {QStringLiteral(".python-version"), "3.11.9\n"}, {QStringLiteral("uv.lock"), "version = 1\n"}};
    // Stops at the first file that cannot be written, so a partly generated project is reported as
    // a failure and not measured.
    for (const auto& [name, bytes] : files) {
        if (!write(root + u'/' + name, bytes)) {
            return false;
        }
    }
    return true;
}

// Besides what CorvelBenchProject puts under src, this adds 200 tests, 5,000 files in .venv, three
// single files and ten manifests. main passes it to folderToMeasure as the generator, and false
// means the project is incomplete.
bool generate(const QString& root)
{
    if (!CorvelBenchProject::generate(root + QStringLiteral("/src"))) {
        return false;
    }
    for (int t = 0; t < 200; ++t) {
        if (!write(root + QStringLiteral("/tests/test_%1.py").arg(t), "import pytest\n\ndef test_x():\n    pass\n")) {
            return false;
        }
    }
    for (int v = 0; v < kVenvFiles; ++v) {
        // Integer division puts 50 modules in each package folder: v = 0 to 49 go to pkg_0, and v
        // = 4999 goes to pkg_99. The second number is v itself, so file names never repeat.
        const QString path = root + QStringLiteral("/.venv/lib/python3.11/site-packages/pkg_%1/mod_%2.py").arg(v / 50).arg(v);
        if (!write(path, "x = 1\n")) {
            return false;
        }
    }
    // The branch name contains a slash, so taking only the last part of the ref would give bench
    // instead of feature/bench.
    return write(root + QStringLiteral("/.venv/pyvenv.cfg"), "home = /usr/bin\n") &&
           write(root + QStringLiteral("/.git/HEAD"), "ref: refs/heads/feature/bench\n") &&
           write(root + QStringLiteral("/main.py"), "print('bench')\n") && generateManifests(root);
}

// What the project store asks for: the process-wide scanner's full scan.
qint64 scan()
{
    const CorvelProjectStructure structure =
        CorvelProjectStructureScanner::shared()->inspect(QUrl::fromLocalFile(g_folder));
    // Folds the result into one number for the runner. It is 0 for a folder with no declared or
    // group dependencies and no Python files.
    return structure.declaredDependencies.size() + structure.dependencyGroupDependencies.size() +
           structure.pythonFileCount;
}

// `find FOLDER ( -name .venv -o … ) -prune -o -print`, then `cat` of the
// manifests, each read to the end through a pipe.
qint64 runFindAndCat()
{
    CorvelBenchCleanEnvironment environment;
    const QByteArray folder = QFile::encodeName(g_folder);
    // For two names a and b the arguments become find FOLDER ( -name a -o -name b ) -prune -o
    // -print. A match is pruned, which counts as true, so -print is not reached and the folder is
    // neither entered nor listed. The parentheses are separate arguments and need no shell
    // quoting. g_pruned must hold at least one name, because find rejects empty parentheses.
    std::vector<std::string> findArgs{"find", folder.toStdString(), "("};
    for (size_t i = 0; i < g_pruned.size(); ++i) {
        if (i > 0) {
            findArgs.push_back("-o");
        }
        findArgs.push_back("-name");
        findArgs.push_back(g_pruned[i]);
    }
    for (const char* tail : {")", "-prune", "-o", "-print"}) {
        findArgs.push_back(tail);
    }
    // The pointers are taken only once findArgs is complete. Adding a string later could move the
    // others and leave these pointers dangling, since short strings keep their text inside the
    // object.
    std::vector<char*> findArgv;
    for (std::string& arg : findArgs) {
        findArgv.push_back(arg.data());
    }
    const qint64 listed = corvelBenchRunTool(findArgv, environment.variables());
    std::vector<std::string> catArgs{"cat"};
    catArgs.insert(catArgs.end(), g_manifests.begin(), g_manifests.end());
    std::vector<char*> catArgv;
    for (std::string& arg : catArgs) {
        catArgv.push_back(arg.data());
    }
    const qint64 read = corvelBenchRunTool(catArgv, environment.variables());
    // Both results must be positive before they are added, so that one good tool cannot hide a
    // failed one: -1 from find and 5000 from cat gives -1, not 4999.
    return listed > 0 && read > 0 ? listed + read : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Removes its folder when destroyed, so it has to live until main returns, as g_folder may
    // point into it.
    QTemporaryDir scratch;
    const std::optional<QString> folder =
        CorvelBenchProject::folderToMeasure(args, scratch, CorvelBenchProject::files + kVenvFiles, generate);
    if (!folder) {
        return 1;
    }
    g_folder = *folder;
    for (const QString& name : manifestNames()) {
        const QString path = g_folder + u'/' + name;
        // A folder given with --folder may hold only some of the manifests, and cat reports an
        // error for a missing file, so only names that exist as files are passed on.
        if (QFileInfo(path).isFile()) {
            g_manifests.push_back(QFile::encodeName(path).toStdString());
        }
    }
    // Taken from the scanner's own list, not copied here, so a folder name added to the scan's
    // exclusions is pruned by find as well.
    for (const QString& name : CorvelProjectStructure::excludedFolderNames()) {
        g_pruned.push_back(name.toStdString());
    }
    // Warm the caches for both sides, and show what the scan found.
    const CorvelProjectStructure found = CorvelProjectStructureScanner::shared()->inspect(QUrl::fromLocalFile(g_folder));
    if (runFindAndCat() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    // The sizes are cast because the width of Qt's size type depends on the platform, while %lld
    // needs a long long.
    std::printf("scan found: %lld declared dependencies, %lld group dependencies, %d Python files%s, tool %s\n",
                static_cast<long long>(found.declaredDependencies.size()),
                static_cast<long long>(found.dependencyGroupDependencies.size()), found.pythonFileCount,
                found.fileScanLimitReached ? " (limit reached)" : "", qPrintable(found.dependencyToolName));

    // argc and argv still contain --folder and its path, so the runner is told the option's name.
    // The scan comes first and the tools second, which fixes the order of the two times below.
    const auto times = corvelBenchRunSideBySide(argc, argv, "--folder",
                                                {"StructureScan/inspect", scan, "the scan failed"},
                                                {"StructureScan/find+cat", runFindAndCat, "find or cat failed"});
    // Without a pair of times there is nothing to compare, so the summary is left out and the
    // program still ends normally.
    if (!times) {
        return 0;
    }
    const auto [ours, tool] = *times;
    // A ratio above 1 means the scan is slower: 30 ms against 20 ms prints 1.50x.
    std::printf("\nstructure scan: inspect %.2f ms, find+cat %.2f ms, ratio %.2fx (goal: within 2x)\n", ours, tool,
                ours / tool);
    // The last argument is the same limit as the "within 2x" in the text above, so the two have to
    // change together.
    CorvelBench::timeRow("structure scan of 20,000 files", "find + cat", ours, tool, 2);
    return 0;
}
