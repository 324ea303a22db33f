// The project window against bare Qt, side by side in one run:
//   (a) one keystroke in the editor of the project window (CorvelWorkspaceWindow
//       as `corvel` opens it) against the same editor (CorvelNativeTextEditor)
//       alone in a bare window, both on a 10,000-line file;
//   (b) one drag step of the window's column splitter (CorvelSplitter in the
//       central layout) against a bare QSplitter holding the same project panel,
//       editor and Run surface, dragged by its handle;
//   (c) opening a generated 2,000-file project to the window's first frame
//       (shown and painted) against a bare QMainWindow with a QTreeView over a
//       QFileSystemModel of the folder and a QPlainTextEdit of the same file.
// Each step is the event and everything it sets off in the same turn of the
// event loop (layout, deferred calls, the paint). The sides take turns within
// each iteration; the medians and their ratio are printed at the end.
//
//   QT_QPA_PLATFORM=offscreen bench_project_window [google benchmark options]
//
// The folders of the user are never touched: the program makes a private
// home, and drops every PYTHON* variable it inherited.
#include "CorvelApplicationLaunch.h"
#include "CorvelBenchRatio.h"
#include "CorvelBenchLaunch.h"
#include "CorvelBenchSupport.h"
#include "CorvelCentralLayout.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectPanel.h"
#include "CorvelRunSurface.h"
#include "CorvelSplitter.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelSurface.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CorvelBench;

constexpr int kKeys = 300;
constexpr int kDragSteps = 300;
constexpr int kOpens = 12;
constexpr int kDragDistance = 30;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Notes when a watched top-level window has painted: the outermost event
// during which any of its widgets got a paint event has returned (the
// paint and the flush to the screen happen in one pass). The time is taken
// there, not when the wait for it returns: the events that follow the frame
// in the same pass of the event loop are not part of it.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_watched && event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->window() == m_watched) {
            m_painted = true;
        }
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && m_painted && !m_framed) {
            m_framedAt = m_clock ? m_clock->nsecsElapsed() : 0;
            m_framed = true;
            if (m_atFrame)
                m_atFrame();
        }
        return result;
    }

    // `atFrame` runs once the first frame is done, to look at what it showed.
    void watch(QWidget* window, const QElapsedTimer* clock = nullptr, std::function<void()> atFrame = {})
    {
        m_watched = window;
        m_clock = clock;
        m_atFrame = std::move(atFrame);
        m_painted = false;
        m_framed = false;
    }
    bool framed() const { return m_framed; }
    // On the clock given to watch(), in nanoseconds.
    qint64 framedAt() const { return m_framedAt; }

private:
    QPointer<QWidget> m_watched;
    const QElapsedTimer* m_clock = nullptr;
    std::function<void()> m_atFrame;
    int m_depth = 0;
    bool m_painted = false;
    bool m_framed = false;
    qint64 m_framedAt = 0;
};

BenchApplication* benchApp()
{
    return static_cast<BenchApplication*>(QCoreApplication::instance());
}

// What a window left running (tree walks, status reads) ends before a side
// is timed.
void quiesce()
{
    settle();
    QThreadPool::globalInstance()->waitForDone(10000);
    settle();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// One key as the window system delivers it, then the rest of that turn of
// the event loop; in microseconds.
double typeKey(QWidget* target)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(target, &release);
    settle();
    return double(timer.nsecsElapsed()) / 1e3;
}

// A mouse event at a point of the screen, as the window system delivers it
// to `target` (which may have moved since the press).
void sendMouse(QWidget* target, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A press in the middle of a splitter's band; each step then moves the
// pointer `kDragDistance` points away from the press or back to it, so
// every step changes the size.
class Drag {
public:
    Drag(QWidget* band, Qt::Orientation orientation) : m_band(band), m_orientation(orientation)
    {
        m_origin = band->mapToGlobal(QPointF(band->rect().center()));
        sendMouse(band, QEvent::MouseButtonPress, m_origin, Qt::LeftButton);
    }
    ~Drag()
    {
        if (m_band) {
            sendMouse(m_band, QEvent::MouseButtonRelease, m_origin, Qt::NoButton);
        }
    }

    // One step, in microseconds.
    double step()
    {
        m_away = !m_away;
        const qreal offset = m_away ? kDragDistance : 0;
        const QPointF to = m_origin + (m_orientation == Qt::Horizontal ? QPointF(offset, 0) : QPointF(0, offset));
        QElapsedTimer timer;
        timer.start();
        sendMouse(m_band, QEvent::MouseMove, to, Qt::LeftButton);
        settle();
        return double(timer.nsecsElapsed()) / 1e3;
    }

private:
    QPointer<QWidget> m_band;
    Qt::Orientation m_orientation;
    QPointF m_origin;
    bool m_away = false;
};

// ---- What the benchmarks share --------------------------------------------

QString g_root;
std::map<std::string, std::vector<double>> g_samples;

QString projectPath(const char* name)
{
    return g_root + QStringLiteral("/projects/") + QLatin1String(name);
}

CorvelInk themeInk()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// The window as `corvel` opens it, its editor showing main.py.
CorvelWorkspaceWindow* openWindow(const QString& path)
{
    CorvelWorkspaceWindow* window = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(path));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    const QUrl mainFile = QUrl::fromLocalFile(path + QStringLiteral("/main.py"));
    if (!waitFor([&] { return window->editor()->coordinator()->loadedURL() == mainFile; }, 60000)) {
        fail("the project window did not show main.py");
    }
    return window;
}

// A workspace model of its own, with the editor as the window builds it.
struct BareWorkspace {
    explicit BareWorkspace(const QString& path) : model(QUrl::fromLocalFile(path))
    {
        waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);
        model.editorBridge().setActiveEngine(CorvelEditorEngine::native);
    }
    CorvelNativeWorkspaceModel model;
};

CorvelNativeTextEditor* makeEditor(CorvelNativeWorkspaceModel& model)
{
    auto* editor = new CorvelNativeTextEditor(&model);
    editor->setDark(true);
    editor->setPalette(CorvelThemeManager::shared().palette());
    return editor;
}

void waitForEditor(CorvelNativeTextEditor* editor, const QString& path)
{
    const QUrl mainFile = QUrl::fromLocalFile(path + QStringLiteral("/main.py"));
    if (!waitFor([&] { return editor->coordinator()->loadedURL() == mainFile; }, 60000)) {
        fail("the bare editor did not show main.py");
    }
}

// ---- (a) A keystroke ---------------------------------------------------------

void BM_Keystroke(benchmark::State& state)
{
    CorvelWorkspaceWindow* window = openWindow(projectPath("keys-window"));
    quiesce();
    BareWorkspace bare(projectPath("keys-bare"));
    CorvelNativeTextEditor* editor = makeEditor(bare.model);
    editor->resize(window->editor()->size());
    editor->show();
    waitForEditor(editor, projectPath("keys-bare"));
    quiesce();

    QPlainTextEdit* ours = window->editor()->textView();
    QPlainTextEdit* alone = editor->textView();
    placeCaret(ours, 25);
    placeCaret(alone, 25);
    for (int i = 0; i < 20; ++i) {
        typeKey(ours);
        typeKey(alone);
    }
    quiesce();
    bool oursFirst = true;
    for (auto _ : state) {
        const auto [windowTime, aloneTime] =
            timeInTurn(oursFirst, [&] { return typeKey(ours); }, [&] { return typeKey(alone); });
        g_samples["keys window"].push_back(windowTime);
        g_samples["keys alone"].push_back(aloneTime);
        state.SetIterationTime(windowTime / 1e6);
    }
    delete editor;
    // Typed into, so closing would ask about the edits: the window goes
    // as its owner deletes it.
    delete window;
    quiesce();
}

// ---- (b) A splitter drag step ------------------------------------------------

void BM_SplitterDrag(benchmark::State& state)
{
    CorvelWorkspaceWindow* window = openWindow(projectPath("drag-window"));
    CorvelCentralLayout* central = window->view()->centralLayout();

    // The same widgets in a bare QSplitter of the central layout's size.
    BareWorkspace bare(projectPath("drag-bare"));
    QMainWindow plain;
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->setOpaqueResize(true);
    columns->setChildrenCollapsible(false);
    columns->addWidget(new CorvelProjectPanel(bare.model, themeInk()));
    auto* rows = new QSplitter(Qt::Vertical);
    rows->setOpaqueResize(true);
    CorvelNativeTextEditor* editor = makeEditor(bare.model);
    rows->addWidget(editor);
    if (central->resultsDock()->isVisible()) {
        rows->addWidget(new CorvelRunSurface(&bare.model, themeInk()));
        rows->setSizes({central->editorColumn()->height(), central->resultsDock()->height()});
    }
    columns->addWidget(rows);
    columns->setSizes({int(central->liveLeftColumnWidth()), central->editorColumn()->width()});
    plain.setCentralWidget(columns);
    plain.resize(central->size());
    plain.show();
    waitForEditor(editor, projectPath("drag-bare"));
    quiesce();

    {
        Drag oursDrag(central->columnSplitter(), Qt::Horizontal);
        Drag bareDrag(columns->handle(1), Qt::Horizontal);
        for (int i = 0; i < 10; ++i) {
            oursDrag.step();
            bareDrag.step();
        }
        qreal before = central->liveLeftColumnWidth();
        int bareBefore = columns->sizes().constFirst();
        bool oursFirst = true;
        for (auto _ : state) {
            const auto [windowTime, bareTime] =
                timeInTurn(oursFirst, [&] { return oursDrag.step(); }, [&] { return bareDrag.step(); });
            if (central->liveLeftColumnWidth() == before || columns->sizes().constFirst() == bareBefore) {
                fail("a drag step did not move a splitter");
            }
            before = central->liveLeftColumnWidth();
            bareBefore = columns->sizes().constFirst();
            g_samples["drag window"].push_back(windowTime);
            g_samples["drag bare"].push_back(bareTime);
            state.SetIterationTime(windowTime / 1e6);
        }
    }
    plain.close();
    delete window;
    quiesce();
}

// ---- (c) Opening a project ---------------------------------------------------

// From nothing to the first painted frame, in milliseconds; `atFrame`
// checks what that frame showed.
template <typename Open>
double firstFrame(Open open, std::function<void(QWidget*)> atFrame = {})
{
    QElapsedTimer timer;
    timer.start();
    QWidget* window = open();
    benchApp()->watch(window, &timer, [window, atFrame] {
        if (atFrame)
            atFrame(window);
    });
    if (!waitFor([] { return benchApp()->framed(); }, 60000)) {
        fail("a window was never painted");
    }
    const double elapsed = double(benchApp()->framedAt()) / 1e6;
    benchApp()->watch(nullptr);
    return elapsed;
}

// Closes a window that deletes itself on closing, once what it started has
// ended, and waits until it is gone.
void closeAndWait(QWidget* window)
{
    quiesce();
    const QPointer<QWidget> closing(window);
    closing->close();
    if (!waitFor([&] { return closing.isNull(); }, 10000)) {
        fail("a window did not close");
    }
    quiesce();
}

void BM_OpenProject(benchmark::State& state)
{
    const QString path = projectPath("two-thousand");
    const QString mainFile = path + QStringLiteral("/main.py");
    bool oursFirst = true;
    const auto openOurs = [&] {
        QPointer<CorvelWorkspaceWindow> window;
        const double time = firstFrame(
            [&] {
                window = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(path));
                return window.data();
            },
            [&](QWidget*) {
                // As the bare window's first frame, it shows main.py.
                if (window->editor()->coordinator()->loadedURL() != QUrl::fromLocalFile(mainFile))
                    fail("the project window's first frame did not show main.py");
            });
        closeAndWait(window.data());
        return time;
    };
    const auto openBare = [&] {
        QPointer<QMainWindow> window;
        const double time = firstFrame([&] {
            window = new QMainWindow;
            window->setAttribute(Qt::WA_DeleteOnClose);
            auto* files = new QFileSystemModel(window);
            files->setRootPath(path);
            auto* tree = new QTreeView;
            tree->setModel(files);
            tree->setRootIndex(files->index(path));
            auto* text = new QPlainTextEdit;
            QFile file(mainFile);
            if (file.open(QIODevice::ReadOnly)) {
                text->setPlainText(QString::fromUtf8(file.readAll()));
            }
            auto* splitter = new QSplitter(Qt::Horizontal);
            splitter->addWidget(tree);
            splitter->addWidget(text);
            splitter->setSizes({216, 984});
            window->setCentralWidget(splitter);
            window->resize(1200, 800);
            window->show();
            return window.data();
        });
        closeAndWait(window.data());
        return time;
    };
    // Warm-up: the first window of each kind loads fonts, styles and icons.
    openOurs();
    openBare();
    for (auto _ : state) {
        const auto [windowTime, bareTime] = timeInTurn(oursFirst, openOurs, openBare);
        g_samples["open window"].push_back(windowTime);
        g_samples["open bare"].push_back(bareTime);
        state.SetIterationTime(windowTime / 1e3);
    }
}

// ---- The projects --------------------------------------------------------------

bool generateProjects()
{
    const QByteArray tenThousand = generatePython(10000);
    for (const char* name : {"keys-window", "keys-bare", "drag-window", "drag-bare"}) {
        const QString path = projectPath(name);
        if (!writeFile(path + QStringLiteral("/main.py"), tenThousand) ||
            !writeFile(path + QStringLiteral("/tools/helper.py"), "def helper():\n    return 1\n") ||
            !writeFile(path + QStringLiteral("/README.md"), "# Bench\n")) {
            return false;
        }
    }
    // 2,000 files: main.py, a README and 40 packages of 49 modules and an
    // __init__.py each, with a few data files beside them.
    const QString path = projectPath("two-thousand");
    if (!writeFile(path + QStringLiteral("/main.py"), generatePython(200)) ||
        !writeFile(path + QStringLiteral("/README.md"), "# Two thousand files\n")) {
        return false;
    }
    int files = 2;
    for (int package = 0; files < 2000; ++package) {
        const QString folder = path + QStringLiteral("/package_%1").arg(package, 2, 10, QLatin1Char('0'));
        if (!writeFile(folder + QStringLiteral("/__init__.py"), "")) {
            return false;
        }
        ++files;
        for (int module = 0; module < 49 && files < 2000; ++module, ++files) {
            const QString name = module % 7 == 6 ? QStringLiteral("/data_%1.json") : QStringLiteral("/module_%1.py");
            if (!writeFile(folder + name.arg(module, 2, 10, QLatin1Char('0')), generatePython(40))) {
                return false;
            }
        }
    }
    return true;
}

void printRatio(const char* title, const char* oursKey, const char* bareKey, const char* unit, double scale,
                double goal)
{
    const auto& ours = g_samples[oursKey];
    const auto& bare = g_samples[bareKey];
    if (ours.empty() || bare.empty()) {
        return;
    }
    const double oursMedian = median(ours) * scale;
    const double bareMedian = median(bare) * scale;
    const double ratio = oursMedian / bareMedian;
    std::printf("%s\n    project window %.3f %s, bare %.3f %s (medians of %zu each), ratio %.2fx (goal: at most %.2fx, %s)\n",
                title, oursMedian, unit, bareMedian, unit, ours.size(), ratio, goal, ratio <= goal ? "met" : "missed");
    CorvelBench::timeRow(std::string("project window ") + title, "bare Qt", oursMedian, bareMedian, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    CorvelBench::dropPythonVariables();
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        fail("cannot create a temporary folder");
    }
    g_root = sandbox.path();
    CorvelBench::usePrivateHome(g_root, {});
    if (!generateProjects()) {
        fail("cannot write the projects");
    }

    BenchApplication app(argc, argv);
    // As `corvel` starts.
    launchAsCorvel();
    CorvelApplicationLaunch::postApplicationActivation();

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Keystroke/10,000 lines: project window | editor alone", BM_Keystroke)
        ->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kKeys);
    benchmark::RegisterBenchmark("SplitterDrag/column: CorvelSplitter in the window | QSplitter", BM_SplitterDrag)
        ->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kDragSteps);
    benchmark::RegisterBenchmark("Open/2,000 files: project window | QMainWindow + QTreeView", BM_OpenProject)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kOpens);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    printRatio("(a) keystroke, 10,000-line file", "keys window", "keys alone", "ms", 1e-3, 1.15);
    printRatio("(b) column splitter drag step", "drag window", "drag bare", "ms", 1e-3, 2.0);
    printRatio("(c) 2,000-file project to its first frame", "open window", "open bare", "ms", 1.0, 2.0);
    return 0;
}
