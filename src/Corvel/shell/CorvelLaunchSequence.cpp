#include "CorvelLaunchSequence.h"

#include "CRVTExe.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelLaunchHold.h"
#include "CorvelLaunchTrace.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectLaunch.h"
#include "CorvelThemeManager.h"
#include "CorvelToolchainRuntimeFacts.h"
#include "CorvelUpdaterController.h"
#include "KoLogger.h"
#include "QelUrlUtility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace CorvelLaunchSequence {
namespace {

// The launch steps the first window does not wait for, in launch order.
struct Deferred {
    QList<std::function<void()>> steps;
    bool ran = false;
    bool running = false;
};

Deferred& deferred()
{
    static Deferred held;
    return held;
}

// The launch's work on the event loop that the first frame does not show
// (the tester welcome window, the projects index): at the turn after that
// frame, before what the frame holds back.
struct AtFirstFrame {
    QList<std::function<void()>> steps;
    bool ran = false;
};

AtFirstFrame& atFirstFrame()
{
    static AtFirstFrame held;
    return held;
}

QPointer<QObject>& firstFrameWatcher()
{
    static QPointer<QObject> watcher;
    return watcher;
}

void runFirstFrameSteps()
{
    AtFirstFrame& steps = atFirstFrame();
    steps.ran = true;
    while (!steps.steps.isEmpty())
        steps.steps.takeFirst()();
}

void defer(std::function<void()> step)
{
    Deferred& later = deferred();
    if (later.ran && !later.running) {
        step();
        return;
    }
    later.steps.append(std::move(step));
}

// Starts the deferred steps on the turn of the event loop after the first
// frame any window paints (the frame is on screen by then).
class FirstFrame : public QObject {
public:
    FirstFrame() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_seen) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // And once what the first screen still shows is drawn: a page
            // still loading waits for the main thread at each of its steps.
            QTimer::singleShot(0, this, [this] {
                CorvelLaunchHold::whenReleased([self = QPointer<QObject>(this)] {
                    if (self) {
                        runFirstFrameSteps();
                        runDeferredSteps();
                        self->deleteLater();
                    }
                });
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

void runDeferredAfterFirstFrame()
{
    QPointer<QObject>& watcher = firstFrameWatcher();
    if (!QCoreApplication::instance())
        return;
    // A launch prepared again watches from now (its latest time too).
    delete watcher;
    watcher = new FirstFrame;
    atFirstFrame() = {};
    // A launch whose windows are not painted (hidden, or no display to
    // paint on) still gets the steps.
    QTimer::singleShot(kDeferredStepsLatestMilliseconds, watcher, [] {
        runFirstFrameSteps();
        runDeferredSteps();
    });
}

}  // namespace

void afterFirstFrame(std::function<void()> step)
{
    AtFirstFrame& steps = atFirstFrame();
    if (steps.ran || !firstFrameWatcher()) {
        QTimer::singleShot(0, qApp, std::move(step));
        return;
    }
    steps.steps.append(std::move(step));
}

Hooks::Hooks()
    : startInterpreter(CorvelApplicationLaunch::startEmbeddedInterpreter)
{
}

Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

void prepareLaunch()
{
    CorvelThemeManager::shared();
    CorvelThemeManager::applyDarkAppearance();
    ALog.configure(koapp_env::prd);
    ALog.generic_log(QStringLiteral("App launched"), kolog_level::info);
    // The project model asks the toolchain folder which tools it offers.
    CorvelToolchainRuntimeFacts::install();
    CorvelLaunchTrace::step("theme, log, toolchain facts");
    prepareProcess();
}

bool prepareProcess()
{
    // Logs its own failure ("awakeFromNib ").
    if (!CorvelProjectLaunch::prepare())
        return false;
    CorvelLaunchTrace::step("folders, bookmarks, package folder, project store");
    // The interpreter and the sample file once the first window is on
    // screen, or sooner when a run needs the interpreter.
    deferred() = {};
    defer([] {
        if (hooks().startInterpreter)
            hooks().startInterpreter();
        CorvelLaunchTrace::step("interpreter");
    });
    defer([] {
        CorvelProjectLaunch::installSampleFile();
        CorvelLaunchTrace::step("sample file");
    });
    CRVTExe::shared().setStartOnDemand([] { runDeferredSteps(); });
    runDeferredAfterFirstFrame();
    // The web editor's modes are its own: a table that does not load costs
    // the editor its modes, not the process its interpreter.
    afterFirstFrame([] {
        QelUrlUtility::whenWebEditorFilesAreReady([] {
            if (!hooks().loadEditorModes)
                return;
            if (const tl::expected<void, CorvelError> loaded = hooks().loadEditorModes(); !loaded)
                ALog.generic_log(QStringLiteral("awakeFromNib ") + loaded.error().description(), kolog_level::error);
            CorvelLaunchTrace::step("web editor's modes");
        });
    });
    return true;
}

void runDeferredSteps()
{
    Deferred& later = deferred();
    if (later.running)
        return;
    later.running = true;
    later.ran = true;
    // A step may defer another (it then runs here too, in order).
    while (!later.steps.isEmpty())
        later.steps.takeFirst()();
    later.running = false;
}

void didFinishLaunching()
{
    if (hooks().configureServices)
        hooks().configureServices();
    CorvelLaunchTrace::step("telemetry and tester service");
    if (hooks().showTesterWelcome)
        afterFirstFrame([] {
            if (hooks().showTesterWelcome)
                hooks().showTesterWelcome();
        });
    if (hooks().loadPreferences)
        hooks().loadPreferences();
    CorvelProjectLaunch::didFinishLaunching();
    afterFirstFrame([] { CorvelSpotlightCoordinator::shared().start(); });
    if (hooks().startHelperUpdateCheck)
        hooks().startHelperUpdateCheck();
    CorvelUpdaterController::shared();
    CorvelLaunchTrace::step("recent and starter projects, projects index, helper update check, updater");
    // After the interpreter's start: the copy has it read its packages again.
    defer([] {
        CorvelApplicationLaunch::startBundledPipCopy();
        CorvelLaunchTrace::step("pip copy started");
    });
}

}  // namespace CorvelLaunchSequence
