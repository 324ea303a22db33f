// The Tests surface against a bare Qt list over the same lines, in one run:
// 20,000 test results are published to the window's workspace model, the
// surface shows them (its list model and row delegate), and the list is
// scrolled from top to bottom in 200 steps, each step drawn; against a bare
// QListView over a QStringListModel of the same 20,000 lines (name, file,
// duration and status joined), set, drawn and scrolled the same way.
// Between turns both lists are emptied (not timed), so each turn shows the
// results anew.
//
//   bench_tests_view [google benchmark options]
//
// The model keeps its settings under private home and XDG folders, removed
// afterwards; the views are drawn on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "CorvelBenchRatio.h"
#include "CorvelBenchSupport.h"
#include "CorvelBenchTool.h"
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTestingController.h"
#include "CorvelTestsSurface.h"
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kResults = 20000;
constexpr int kScrollSteps = 200;
const QSize kViewSize(900, 600);

struct Bench {
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelTestsSurface> surface;
    QList<CorvelTestCaseResult> results;
    QStringList lines;
    std::unique_ptr<QStringListModel> bareModel;
    std::unique_ptr<QListView> bareList;
};

Bench* g_bench = nullptr;

QList<CorvelTestCaseResult> generateResults()
{
    static const char* const statuses[] = {"PASSED", "PASSED", "PASSED", "FAILED", "SKIPPED", "PASSED", "ERROR", "XFAIL"};
    QList<CorvelTestCaseResult> results;
    results.reserve(kResults);
    for (int i = 0; i < kResults; ++i) {
        const QString path = QStringLiteral("tests/unit/test_module_%1.py").arg(i / 50);
        const QString name = QStringLiteral("TestCase%1 \u203A test_behaviour_%2").arg(i % 7).arg(i);
        const QString status = QString::fromLatin1(statuses[i % 8]);
        const bool failed = status == u"FAILED" || status == u"ERROR";
        results.append(CorvelTestCaseResult{path + QStringLiteral("::") + name, name, path, status, 0.001 * (i % 997),
                                            failed ? std::optional<qint64>(10 + i % 40) : std::nullopt});
    }
    return results;
}

// Lays out and draws what is due (a list view lays its items out from a
// timer), then scrolls to the end in even steps, drawing each.
qint64 showAndScroll(QListView* view)
{
    QCoreApplication::sendPostedEvents();
    view->doItemsLayout();
    view->viewport()->repaint();
    QScrollBar* bar = view->verticalScrollBar();
    const int maximum = bar->maximum();
    for (int step = 1; step <= kScrollSteps; ++step) {
        bar->setValue(int(qint64(maximum) * step / kScrollSteps));
        view->viewport()->repaint();
    }
    return maximum > 0 ? view->model()->rowCount() : -1;
}

qint64 surfaceTurn()
{
    Bench& bench = *g_bench;
    // A finished run's report, as the runs publish it.
    bench.model->testing().finishTestRun(std::nullopt, {}, bench.results, {});
    return showAndScroll(bench.surface->list());
}

void surfaceEmpty()
{
    Bench& bench = *g_bench;
    bench.model->testing().finishTestRun(std::nullopt, {}, {}, {});
    QCoreApplication::sendPostedEvents();
}

qint64 bareTurn()
{
    Bench& bench = *g_bench;
    bench.bareModel->setStringList(bench.lines);
    return showAndScroll(bench.bareList.get());
}

void bareEmpty()
{
    g_bench->bareModel->setStringList({});
    QCoreApplication::sendPostedEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, QFile::encodeName(home.path() + u'/' + QString::fromLatin1(name)));
        QDir().mkpath(home.path() + u'/' + QString::fromLatin1(name));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;
    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    bench.results = generateResults();
    for (const CorvelTestCaseResult& result : std::as_const(bench.results)) {
        bench.lines.append(result.name + QStringLiteral("  ") + result.relativePath + QStringLiteral("  ") +
                           CorvelTestsSurface::durationText(result.duration.value_or(0)) + QStringLiteral("  ") +
                           result.status);
    }

    const CorvelInk ink{CorvelThemeManager::shared().palette()};
    bench.model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(project));
    // Corvel Helper stands ready, so the surface lists the results.
    bench.model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
    bench.surface = std::make_unique<CorvelTestsSurface>(*bench.model, ink);
    bench.surface->resize(kViewSize);
    bench.surface->show();
    bench.bareModel = std::make_unique<QStringListModel>();
    bench.bareList = std::make_unique<QListView>();
    bench.bareList->setUniformItemSizes(true);
    bench.bareList->setModel(bench.bareModel.get());
    bench.bareList->resize(kViewSize);
    bench.bareList->show();

    // Drawing reaches the screen only once both windows are exposed.
    if (!CorvelBench::waitExposed(*bench.surface) || !CorvelBench::waitExposed(*bench.bareList)) {
        std::fprintf(stderr, "a window was never exposed\n");
        return 1;
    }

    // Warm-up: both sides once.
    if (surfaceTurn() != kResults || bareTurn() != kResults) {
        std::fprintf(stderr, "a warm-up turn showed no scrollable list\n");
        return 1;
    }
    surfaceEmpty();
    bareEmpty();

    int benchmarkArgc = argc;
    benchmark::Initialize(&benchmarkArgc, argv);
    const auto add = [](const char* name, qint64 (*side)(), const char* failure, void (*between)()) {
        benchmark::RegisterBenchmark(name, [=](benchmark::State& state) { corvelBenchTimeSide(state, side, failure, between); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("TestsView/surface", surfaceTurn, "the Tests surface showed no list", surfaceEmpty);
    add("TestsView/bareListView", bareTurn, "the bare list showed nothing", bareEmpty);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.milliseconds("TestsView/surface");
    const auto theirs = reporter.milliseconds("TestsView/bareListView");
    if (ours && theirs) {
        std::printf("\nshowing and scrolling 20,000 test results: Tests surface %.2f ms, bare QListView %.2f ms, "
                    "ratio %.2fx (goal: within 2x)\n",
                    *ours, *theirs, *ours / *theirs);
        CorvelBench::timeRow("showing and scrolling 20,000 test results", "a bare QListView", *ours, *theirs, 2);
    }
    bench.surface.reset();
    bench.model.reset();
    return 0;
}
