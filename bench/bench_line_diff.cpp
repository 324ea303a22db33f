// The working-tree diff's reading and line diff, measured side by side with
// `git diff --no-index` on the same pair of files in one run:
//   (a) two 50,000-line files with 1 % of the lines changed at scattered places;
//   (b) two unrelated 50,000-line files, where the search passes its memory
//       budget and the cheaper script is taken; the peak memory is printed.
//
//   bench_line_diff [google benchmark options]
#include "CorvelBenchTool.h"
#include "CorvelGitController.h"
#include "CorvelGitWorkingTreeDiff.h"
#include "CorvelNativeWorkspaceModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Holds paths, not text, so each run of either side reads both files again and reading is part of
// both times.
struct Pair {
    QString original;
    QString working;
};
Pair g_similar;
Pair g_unrelated;
// Borrowed from a local of main, which sets it before the first gitDiff; gitDiff dereferences it
// without a check.
CorvelBenchCleanEnvironment* g_environment = nullptr;

bool writeLines(const QString& path, const QByteArray& prefix, int count, const std::function<bool(int)>& changed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += (changed(i) ? QByteArray("    changed_value = compute(") : prefix) + QByteArray::number(i) +
                QByteArray(", items[index], options=None)\n");
    }
    // write() returns the number of bytes taken, or -1 on error, so a short write counts as
    // failure too.
    return file.write(text) == text.size();
}

// What the workspace does for the diff pane: read both sides as the pane
// reads files, then build the rows.
qint64 diffPair(const Pair& pair)
{
    const auto original = CorvelGitController::readComparedText(pair.original);
    const auto working = CorvelGitController::readComparedText(pair.working);
    if (!original || !working) {
        return -1;
    }
    const CorvelGitWorkingTreeDiff diff(QUrl::fromLocalFile(pair.working), "b.py", "a.py", *original, *working);
    // The result is built from the finished diff, and main takes zero or less as a failed run.
    return diff.rows.size() + diff.removedLines + diff.addedLines;
}

qint64 gitDiff(const Pair& pair)
{
    // The encoded names need their own variables: the argument list holds bare pointers into them
    // until the tool has run.
    const QByteArray a = QFile::encodeName(pair.original);
    const QByteArray b = QFile::encodeName(pair.working);
    char git[] = "git";
    char diff[] = "diff";
    char noIndex[] = "--no-index";
    char noColor[] = "--no-color";
    // Exit status 1: the files differ.
    return corvelBenchRunTool({git, diff, noIndex, noColor, const_cast<char*>(a.constData()), const_cast<char*>(b.constData())},
                              g_environment->variables(), nullptr, 1);
}

long peakKilobytes()
{
    // ru_maxrss is a high-water mark that never falls, in kilobytes on Linux. RUSAGE_SELF leaves
    // out child processes, so git's own memory is not counted.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Deletes the folder and the four files when main returns, on the early error returns as well.
    QTemporaryDir scratch;
    CorvelBenchCleanEnvironment environment;
    g_environment = &environment;
    constexpr int lines = 50000;
    g_similar = {scratch.filePath("similar-a.py"), scratch.filePath("similar-b.py")};
    g_unrelated = {scratch.filePath("unrelated-a.py"), scratch.filePath("unrelated-b.py")};
    // 1 %: every hundredth line, starting at a varying offset.
    QRandomGenerator random(7);
    QSet<int> changed;
    // The set drops repeated draws, so the loop runs until 500 distinct lines (50,000 / 100) are
    // picked; the fixed seed picks the same ones in each run.
    while (changed.size() < lines / 100) {
        changed.insert(int(random.bounded(lines)));
    }
    if (!writeLines(g_similar.original, "    value = compute(", lines, [](int) { return false; }) ||
        !writeLines(g_similar.working, "    value = compute(", lines, [&](int i) { return changed.contains(i); }) ||
        !writeLines(g_unrelated.original, "    left = measure(", lines, [](int) { return false; }) ||
        !writeLines(g_unrelated.working, "    right = assess(", lines, [](int) { return false; })) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }

    // Read after the files are written, so the buffers used to build them are already part of this
    // peak.
    const long before = peakKilobytes();
    // Runs each side once before timing, which also brings the files into the page cache.
    if (diffPair(g_unrelated) <= 0 || gitDiff(g_unrelated) <= 0 || diffPair(g_similar) <= 0 || gitDiff(g_similar) <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    const long after = peakKilobytes();

    benchmark::Initialize(&argc, argv);
    const CorvelBenchSide sides[] = {
        {"LineDiff/similar/corvel", [] { return diffPair(g_similar); }, "the diff could not be built"},
        {"LineDiff/similar/git", [] { return gitDiff(g_similar); }, "git diff failed"},
        {"LineDiff/unrelated/corvel", [] { return diffPair(g_unrelated); }, "the diff could not be built"},
        {"LineDiff/unrelated/git", [] { return gitDiff(g_unrelated); }, "git diff failed"},
    };
    for (const CorvelBenchSide& side : sides) {
        // The lambda keeps its own copy of side because it runs later, inside
        // RunSpecifiedBenchmarks. Real time is needed since git works in another process, whose
        // CPU time would not show in this one's.
        benchmark::RegisterBenchmark(side.name, [side](benchmark::State& state) {
            corvelBenchTimeSide(state, side.run, side.failure);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto print = [&](const char* what, const char* ours, const char* tool, const char* goal, double most) {
        const auto a = reporter.milliseconds(ours);
        const auto b = reporter.milliseconds(tool);
        // A side that did not run, for example one left out by --benchmark_filter, has no time,
        // and its pair is then skipped.
        if (a && b) {
            std::printf("%s: corvel %.2f ms, git diff --no-index %.2f ms, ratio %.2fx (%s)\n", what, *a, *b, *a / *b, goal);
            if (most > 0) {
                CorvelBench::timeRow(std::string("line diff ") + what, "git diff --no-index", *a, *b, most);
            }
        }
    };
    std::printf("\n");
    print("(a) 50,000 lines, 1 % changed", "LineDiff/similar/corvel", "LineDiff/similar/git", "goal: within 3x", 3);
    // A limit of 0 prints the ratio but adds no goal row.
    print("(b) 50,000 unrelated lines", "LineDiff/unrelated/corvel", "LineDiff/unrelated/git", "within the budget", 0);
    std::printf("peak memory: %.1f MB before the diffs, %.1f MB after both pairs (search budget %lld points)\n",
                before / 1024.0, after / 1024.0, static_cast<long long>(CorvelGitWorkingTreeDiff::defaultSearchBudget));
    return 0;
}
