// What the menu bars cost a keystroke, side by side in one run: a key typed
// into the editor of a project window on a 10,000-line Python file, with two
// project windows open and their menu bars, against the same two windows
// without menu bars. Each step is the key and everything it sets off in the
// same turn of the event loop (the bars' re-evaluation included). The sides
// take turns within each iteration; the medians and their ratio are printed
// at the end.
//
//   QT_QPA_PLATFORM=offscreen bench_menus [google benchmark options]
//
// The folders of the user are never touched: the program makes a private
// home.
#include "CorvelApplicationLaunch.h"
#include "CorvelBenchRatio.h"
#include "CorvelBenchLaunch.h"
#include "CorvelBenchSupport.h"
#include "CorvelMenuBar.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CorvelBench;

constexpr int kKeys = 400;

QString g_root;
std::map<std::string, std::vector<double>> g_samples;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString projectPath(const QString& name)
{
    return g_root + QStringLiteral("/projects/") + name;
}

void quiesce()
{
    settle();
    QThreadPool::globalInstance()->waitForDone(10000);
    settle();
}

// The window as `corvel` opens it, its editor showing main.py.
CorvelWorkspaceWindow* openWindow(const QString& path)
{
    CorvelWorkspaceWindow* window = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(path));
    if (!window)
        fail("the project window did not open");
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    const QUrl mainFile = QUrl::fromLocalFile(path + QStringLiteral("/main.py"));
    if (!waitFor([&] { return window->editor()->coordinator()->loadedURL() == mainFile; }, 60000))
        fail("the project window did not show main.py");
    return window;
}

// One key as the window system delivers it (the window's shortcuts are
// tried first), then the rest of that turn of the event loop; in
// microseconds.
double typeKey(QPlainTextEdit* target)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(target, Qt::Key_X);
    settle();
    return double(timer.nsecsElapsed()) / 1e3;
}

void BM_Keystroke(benchmark::State& state)
{
    CorvelWorkspaceWindow* barred = openWindow(projectPath(QStringLiteral("with-1")));
    CorvelWorkspaceWindow* barredOther = openWindow(projectPath(QStringLiteral("with-2")));
    CorvelWorkspaceWindow* bare = openWindow(projectPath(QStringLiteral("without-1")));
    CorvelWorkspaceWindow* bareOther = openWindow(projectPath(QStringLiteral("without-2")));
    for (CorvelWorkspaceWindow* window : {bare, bareOther})
        delete CorvelMenuBarHost::menuBar(window);
    if (!CorvelMenuBarHost::menuBar(barred) || CorvelMenuBarHost::menuBar(bare))
        fail("the windows' menu bars are not as the sides need");
    // The whole command set is in the bar, down to the Help menu.
    if (!CorvelMenuBarHost::menuBar(barred)->action(QStringLiteral("help.corvelHelp")))
        fail("the menu bar lacks the Navigate to Help menus");
    quiesce();

    QPlainTextEdit* withBars = barred->editor()->textView();
    QPlainTextEdit* withoutBars = bare->editor()->textView();
    placeCaret(withBars, 25);
    placeCaret(withoutBars, 25);
    for (int i = 0; i < 20; ++i) {
        typeKey(withBars);
        typeKey(withoutBars);
    }
    quiesce();
    bool barsFirst = true;
    for (auto _ : state) {
        const auto [barsTime, bareTime] =
            timeInTurn(barsFirst, [&] { return typeKey(withBars); }, [&] { return typeKey(withoutBars); });
        g_samples["with bars"].push_back(barsTime);
        g_samples["without bars"].push_back(bareTime);
        state.SetIterationTime(barsTime / 1e6);
    }
    // Typed into, so closing would ask about the edits: the windows go as
    // their owner deletes them.
    for (CorvelWorkspaceWindow* window : {barred, barredOther, bare, bareOther})
        delete window;
    quiesce();
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        fail("cannot create a temporary folder");
    g_root = sandbox.path();
    CorvelBench::usePrivateHome(g_root, {});
    // Both sides see a user's session, not this shell's PYTHON* variables.
    CorvelBench::dropPythonVariables();
    const QByteArray tenThousand = generatePython(10000);
    for (const char* name : {"with-1", "with-2", "without-1", "without-2"}) {
        if (!writeFile(projectPath(QLatin1String(name)) + QStringLiteral("/main.py"), tenThousand))
            fail("cannot write the projects");
    }

    QApplication app(argc, argv);
    // As `corvel` starts; projects open through the scene router.
    launchAsCorvel();

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Keystroke/10,000 lines, two windows: with menu bars | without", BM_Keystroke)
        ->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kKeys);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& bars = g_samples["with bars"];
    const auto& none = g_samples["without bars"];
    if (bars.empty() || none.empty())
        return 1;
    const double barsMedian = median(bars) / 1e3;
    const double noneMedian = median(none) / 1e3;
    const double ratio = barsMedian / noneMedian;
    std::printf("\nkeystroke, 10,000-line file, two project windows\n    with menu bars %.3f ms, without %.3f ms "
                "(medians of %zu each), ratio %.3fx (goal: at most 1.05x, %s)\n",
                barsMedian, noneMedian, bars.size(), ratio, ratio <= 1.05 ? "met" : "missed");
    CorvelBench::timeRow("keystroke with two windows' menu bars", "the same windows without menu bars", barsMedian,
                         noneMedian, 1.05);
    return 0;
}
