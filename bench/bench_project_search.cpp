// Find in files over a generated 20,000-file project, side by side in one
// run with ripgrep (the goal: within 1.2x of `rg`), and `rg -j1` and
// `grep -rn -F` for reference, for a plain, a case-insensitive and a
// whole-word query.
//
//   bench_project_search [--folder PATH]
//
// Without --folder, Python-like files of 2 to 12 KB in nested folders, with
// a .git and a .venv folder to skip, are generated in a private temporary
// folder and removed afterwards. The query matches fewer than 300 times, so
// every file is read. The cache is warmed by one pass of each side; each
// figure is the median of five runs.
#include "CorvelBenchProject.h"
#include "CorvelBenchTool.h"
#include "CorvelProjectSearchEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kMarkedFiles = 120;  // one match each: far below 300
const char* const kQuery = "rare_marker_token";
const QStringList kSkippedFolders = {".git",        ".venv",         "venv", "__pycache__", "node_modules",
                                     ".build",      ".mypy_cache",   ".pytest_cache"};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// A module of about `size` bytes of definitions; `marked` adds one line with
// the query.
QByteArray module(QRandomGenerator& random, int size, bool marked)
{
    QByteArray text = "import os\nimport sys\n\n";
    int n = 0;
    while (text.size() < size) {
        const int value = int(random.bounded(100000));
        text += "def function_" + QByteArray::number(n) + "(value, other=None):\n";
        text += "    \"\"\"Return the value shifted by " + QByteArray::number(value) + ".\"\"\"\n";
        text += "    result = value + " + QByteArray::number(value) + "  # shift\n";
        text += "    return result if other is None else other(result)\n\n";
        if (marked && n == 3) {
            text += "    marker = \"" + QByteArray(kQuery) + "\"\n";
        }
        ++n;
    }
    return text;
}

bool generate(const QString& root)
{
    QRandomGenerator random(22);
    for (int i = 0; i < kFiles; ++i) {
        // 20 packages of 10 sub-packages of 10 folders of 10 files.
        const QString folder = QStringLiteral("%1/pkg_%2/sub_%3/mod_%4")
                                   .arg(root)
                                   .arg(i / 1000)
                                   .arg(i / 100 % 10)
                                   .arg(i / 10 % 10);
        if (i % 10 == 0 && !QDir().mkpath(folder)) {
            return false;
        }
        const int size = 2048 + int(random.bounded(10 * 1024));
        const bool marked = i % (kFiles / kMarkedFiles) == 0;
        if (!writeFile(QStringLiteral("%1/file_%2.py").arg(folder).arg(i), module(random, size, marked))) {
            return false;
        }
    }
    // Heavy folders both sides skip, each with files that would match.
    for (const QString& skipped : {QStringLiteral(".git/objects"), QStringLiteral(".venv/lib/site")}) {
        if (!QDir().mkpath(root + u'/' + skipped)) {
            return false;
        }
        for (int i = 0; i < 500; ++i) {
            if (!writeFile(QStringLiteral("%1/%2/f%3.py").arg(root, skipped).arg(i), module(random, 4096, true))) {
                return false;
            }
        }
    }
    return true;
}

QString g_folder;

struct Mode {
    const char* name;
    QString query;
    bool caseSensitive;
    bool wholeWord;
    std::vector<std::string> flags;  // for rg and grep
};

qint64 runOurs(const Mode& mode)
{
    const CorvelFindReport report =
        CorvelProjectSearchEngine::searchProject(mode.query, QUrl::fromLocalFile(g_folder), mode.caseSensitive, mode.wholeWord);
    return report.matchCount > 0 && !report.truncated ? report.matchCount : -1;
}

qint64 runTool(std::vector<std::string> args, int highestSuccess = 0)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // As a user's shell starts them: no variable of this shell reaches rg or grep.
    static CorvelBenchCleanEnvironment environment;
    return corvelBenchRunTool(argv, environment.variables(), nullptr, highestSuccess);
}

std::vector<std::string> ripgrep(const Mode& mode, bool oneThread)
{
    std::vector<std::string> args = {"rg", "-n", "-F", "--no-ignore", "--max-filesize", "1M"};
    if (oneThread) {
        args.push_back("-j1");
    }
    for (const QString& name : kSkippedFolders) {
        args.push_back("-g");
        args.push_back("!" + name.toStdString());
    }
    args.insert(args.end(), {"-g", "!.corvel*", "-g", "!*.egg-info"});
    args.insert(args.end(), mode.flags.begin(), mode.flags.end());
    args.push_back(mode.query.toStdString());
    args.push_back(g_folder.toStdString());
    return args;
}

std::vector<std::string> grep(const Mode& mode)
{
    std::vector<std::string> args = {"grep", "-rn", "-F"};
    for (const QString& name : kSkippedFolders) {
        args.push_back("--exclude-dir=" + name.toStdString());
    }
    args.insert(args.end(), {"--exclude-dir=.corvel*", "--exclude-dir=*.egg-info"});
    args.insert(args.end(), mode.flags.begin(), mode.flags.end());
    args.push_back(mode.query.toStdString());
    args.push_back(g_folder.toStdString());
    return args;
}

// Median of five timed runs, in milliseconds; negative when a run failed.
double medianMs(const std::function<qint64()>& side)
{
    if (side() <= 0) {  // warm-up
        return -1;
    }
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (side() <= 0) {
            return -1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir scratch;
    const std::optional<QString> folder = CorvelBenchProject::folderToMeasure(args, scratch, kFiles, generate);
    if (!folder) {
        return 1;
    }
    g_folder = *folder;

    const Mode modes[] = {
        {"plain", QString::fromLatin1(kQuery), true, false, {}},
        {"-i", QString::fromLatin1(kQuery).toUpper(), false, false, {"-i"}},
        {"-w", QString::fromLatin1(kQuery), true, true, {"-w"}},
    };
    std::printf("%-6s %12s %12s %12s %12s %10s\n", "query", "searchProject", "rg", "rg -j1", "grep -rn", "ours/rg");
    for (const Mode& mode : modes) {
        const double ours = medianMs([&mode] { return runOurs(mode); });
        const double rg = medianMs([&mode] { return runTool(ripgrep(mode, false)); });
        const double rg1 = medianMs([&mode] { return runTool(ripgrep(mode, true)); });
        const double gr = medianMs([&mode] { return runTool(grep(mode)); });
        std::printf("%-6s %10.1f ms %9.1f ms %9.1f ms %9.1f ms %9.2fx\n", mode.name, ours, rg, rg1, gr,
                    ours > 0 && rg > 0 ? ours / rg : -1.0);
        CorvelBench::timeRow(std::string("project search over 20,000 files, ") + mode.name, "rg", ours, rg, 1.2);
    }
    std::printf("(medians of five, warm cache; goal: searchProject within 1.2x of rg)\n");
    return 0;
}
