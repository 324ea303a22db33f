// Building the project tree of a generated 20,000-file project, measured
// side by side with `find` on the same folder in one run.
//
//   bench_project_tree [--folder PATH] [google benchmark options]
//
// Without --folder, a project of 20,000 files (Python packages with modules,
// tests and data files in 40 packages of 10 sub-packages) is generated in a
// private temporary folder and removed afterwards. Both sides read the
// folders from the dentry cache: one warm-up pass of each runs before timing.
#include "CorvelBenchRatio.h"
#include "CorvelBenchProject.h"
#include "CorvelBenchTool.h"
#include "CorvelProjectTreeBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>


namespace {

QString g_folder;

qint64 countNodes(const CorvelFileNode& node)
{
    qint64 count = 1;
    if (node.children) {
        for (const CorvelFileNode& child : *node.children) {
            count += countNodes(child);
        }
    }
    return count;
}

// What the workspace does to show the navigator: walk the folder into a
// sorted tree of nodes.
qint64 buildTree()
{
    return countNodes(CorvelProjectTreeBuilder::build(g_folder));
}

// `find FOLDER`, its listing read to the end through a pipe.
qint64 runFind()
{
    const QByteArray folder = QFile::encodeName(g_folder);
    char find[] = "find";
    return corvelBenchRunTool({find, const_cast<char*>(folder.constData())});
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QTemporaryDir scratch;
    const std::optional<QString> folder = CorvelBenchProject::folderToMeasure(
        args, scratch, CorvelBenchProject::files, [](const QString& root) { return CorvelBenchProject::generate(root); });
    if (!folder) {
        return 1;
    }
    g_folder = *folder;
    // Warm the dentry cache for both sides.
    const qint64 nodes = buildTree();
    if (nodes <= 1 || runFind() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    const auto times = corvelBenchRunSideBySide(argc, argv, "--folder",
                                                {"ProjectTree/build", buildTree, "the project tree could not be built"},
                                                {"ProjectTree/find", runFind, "find failed"});
    if (!times) {
        return 0;
    }
    const auto [ours, find] = *times;
    std::printf("\nproject tree (%lld nodes): build %.2f ms, find %.2f ms, ratio %.2fx (goal: within 2x)\n",
                static_cast<long long>(nodes), ours, find, ours / find);
    CorvelBench::timeRow("project tree of 20,000 files", "find", ours, find, 2);
    return 0;
}
