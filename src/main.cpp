#include <QApplication>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "CorvelAppDelegate.h"
#include "CorvelAppIcon.h"
#include "CorvelFontWarmUp.h"
#include "CorvelAppScenes.h"
#include "CorvelApplicationCommands.h"
#include "CorvelDamagedFileAlert.h"
#include "CorvelCommitPanel.h"
#include "CorvelDebugViews.h"
#include "CorvelPackagesSurface.h"
#include "CorvelOllamaSurface.h"
#include "CorvelNativeAssistantView.h"
#include "CorvelClassicAssistantHost.h"
#include "CorvelServicesSurface.h"
#include "CorvelVCSViews.h"
#include "CorvelPreferenceSeams.h"
#include "ZVKPreferenceGUI.h"
#include "ZVKGuide.h"
#include "QXLoader.h"
#include "ZVKPreferenceVersionControlView.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelProcessMemory.h"
#include "CorvelCommandHooksLaunch.h"
#include "CorvelTerminationCoordinator.h"

#include "CorvelProjectLaunch.h"
#include "CorvelCommandLine.h"
#include "CorvelInstanceLaunch.h"
#include "CorvelLaunchSequence.h"
#include "CorvelLaunchTrace.h"
#include "CorvelShellLaunch.h"
#include "CorvelDebugSessionModel.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelHelperSetupSheet.h"
#include "CorvelLearnViews.h"
#include "CorvelWebEngineModule.h"
#include "CorvelWebEditorViews.h"
#include "QelFSAceBackend.h"
#include "CorvelProjectSettingsView.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelPyPIPackageIndex.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelTestingViews.h"
#include "CorvelTevraServices.h"
#include "TevraTesterViews.h"
#include "CorvelWorkspaceRunner.h"
#include "CorvelWorkspaceTestRuns.h"
#include "CorvelWorkspaceGit.h"
#include "CorvelWorkspacePackageEnvironment.h"

namespace {

// The folders named on the command line; none: the launcher comes first.
QList<QUrl> projectFoldersToOpen(const QStringList& arguments)
{
    QList<QUrl> folders;
    for (const QString& item : CorvelCommandLine::parse(arguments).items) {
        const QFileInfo info(item);
        if (info.isDir())
            folders.append(QUrl::fromLocalFile(info.canonicalFilePath()));
    }
    return folders;
}

// Whether the launch opens a project window: for a folder or a file named
// on the command line, or for the projects open at the last quit.
bool opensProjectWindow(const QStringList& arguments)
{
    for (const QString& item : CorvelCommandLine::parse(arguments).items) {
        if (QFileInfo::exists(item))
            return true;
    }
    return CorvelAppDelegate::hasProjectsToRestore();
}

// Heap faulted in for the first window while the fonts are read: a
// launcher's backing store alone is 2.4 MB at a ratio of 1 and 9.4 MB at 2.
constexpr std::size_t kFirstWindowHeap = 8 * 1024 * 1024;

// The launch's first windows, made once the launch is ready for them and
// the web editor's page started ahead has its files on their way: until
// then the page's load waits for the main thread at each of its requests.
struct FirstWindows {
    bool launchReady = false;
    bool pageUnderWay = true;
    bool launcherFirst = false;
    bool made = false;
};

FirstWindows& firstWindows()
{
    static FirstWindows held;
    return held;
}

void openFirstWindowsWhenReady()
{
    FirstWindows& first = firstWindows();
    if (!first.launchReady || !first.pageUnderWay || std::exchange(first.made, true))
        return;
    const QList<QUrl> folders = projectFoldersToOpen(QApplication::arguments());
    // The commands every menu bar shows need no font: made while the font
    // worker may still be reading, not after it with the first window's bar.
    CorvelApplicationCommands::installCommandSet();
    // Nor do the symbols of the launcher's first frame.
    if (first.launcherFirst)
        CorvelAppScenes::drawLauncherSymbolsAhead();
    // The first window's blocks (its backing store above all) would fault
    // in their pages as they are first drawn: faulted in while the font
    // worker still reads, they come from the heap ready.
    CorvelProcessMemory::touchHeapAhead(kFirstWindowHeap, [] { return CorvelFontWarmUp::ready(); });
    CorvelFontWarmUp::finish();
    if (!folders.isEmpty())
        CorvelAppDelegate::openProjectsAtLaunch(folders);
    // Without a folder to open, the projects open at the last quit reopen
    // (the launcher waits hidden, made after the first frame); with none,
    // the launcher comes first.
    else
        CorvelAppScenes::presentLauncherScene(CorvelLaunchSequence::afterFirstFrame);
    // The files and links a first start was given (its folders are open now),
    // and the alert for a path where nothing exists.
    CorvelShellLaunch::openLinks(QApplication::arguments());
    CorvelLaunchTrace::step("first windows made");
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its GL driver (under a display without a GPU, swrast_dri.so)
// as the last context goes, while the driver's globals still hold what it
// allocated; LeakSanitizer's check at exit, which can no longer read them,
// would count that as leaked. In a sanitized build the drivers stay loaded.
void keepGLDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QByteArray path(info->dlpi_name);
            if (path.contains("/dri/") && path.endsWith("_dri.so"))
                dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

}  // namespace

// What the preference sections reach in other subsystems: the guide
// window, the removal of usage data, the Source Accounts section.
static void installPreferenceSeams()
{
    CorvelPreferenceSeams& seams = CorvelPreferenceSeams::installed();
    seams.showGuideWindow = [] { ZVKGuide::show_guide_window(); };
    // The assistant panel's "Configure Provider".
    CorvelNativeAssistantView::openAIProviderSettings() = [](CorvelAssistantProviderID provider) {
        openAIProviderSettings(provider.rawValue());
    };
    seams.makeVersionControlView = [](QWidget* parent) -> QWidget* {
        return new ZVKPreferenceVersionControlView(ZVKPreferenceVersionControlView::defaultGitHubCLIURL(), parent);
    };
    seams.removeMyData = []() -> QCoro::Task<bool> {
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> future = promise->future();
        promise->start();
        requestTevraDataErasure([promise](const tl::expected<TevraDataErasureReceipt, QString>& receipt) {
            promise->addResult(receipt.has_value());
            promise->finish();
        });
        co_return co_await future;
    };
}

int main(int argc, char* argv[])
{
    CorvelLaunchTrace::step("corvel-app loaded");
    CorvelProcessMemory::keepFreedBlocksForReuse();
    // One Corvel per user: a later start hands its arguments (or a command
    // line's intent) to the running one and ends here.
    if (const std::optional<int> status = CorvelInstanceLaunch::handOver(argc, argv))
        return *status;
    // The font configuration is read while the launch goes on.
    CorvelFontWarmUp::start();
    // What the web engine needs before the application starts; its views
    // are a module loaded the first time a window needs one.
    CorvelWebEngineModule::prepareApplication();
    QApplication app(argc, argv);
    CorvelFontWarmUp::applicationMade();
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.app"));
    // Every window carries the application icon.
    CorvelAppIcon::install();
    // A stored file that did not decode is named to the user once it is set aside.
    CorvelDamagedFileAlert::install();
    CorvelLaunchTrace::step("application, icon");

    // Before any window: the appearance, the log, the application folders,
    // the current project, the interpreter and the sample file.
    CorvelLaunchSequence::prepareLaunch();
    CorvelLaunchTrace::step("prepared");
    // Every project window's Run goes through the process's runner.
    CorvelWorkspaceRunner::install();
    // The shells of the Terminal, Python Console and Debug surfaces.
    CorvelTerminalSurface::install();
    // Package search's names of the package index (loaded on first search).
    CorvelPyPIPackageIndex::install();
    // Every project window's environment picture and its set-up actions.
    CorvelWorkspacePackageEnvironment::install();
    // Every project window's visual debugger.
    CorvelDebugSessionModel::install();
    // Language answers, analysis, problems, structure and the navigation palette.
    CorvelLanguageIntelligence::install();
    // The bookmarks panel and the debugger's views.
    CorvelDebugViews::install();
    // Test, coverage and profiler runs and the project tasks.
    CorvelWorkspaceTestRuns::install();
    // The Tests, Coverage and Profiler surfaces.
    CorvelTestingViews::install();
    // The Packages surface of the results dock.
    CorvelPackagesSurface::install();
    // Every project window's Git and its Commit tool window.
    CorvelWorkspaceGit::install();
    CorvelCommitPanel::install();
    // The Ollama surface of the right column and the results dock.
    CorvelOllamaSurface::install();
    // The assistant panel of the right column and the workspace's assistant model.
    CorvelNativeAssistantView::install();
    // The classic assistant panel's tool window and its View menu command.
    CorvelClassicAssistantWindow::install();
    // The Services surface of the right column and the results dock.
    CorvelServicesSurface::install();
    // The diff and Local History panes of the editor column.
    CorvelVCSViews::install();
    // Panels shown in windows of their own, for every project window.
    CorvelDetachedPanelManager::install();
    // The helper set-up sheet of every project window.
    CorvelHelperSetupSheet::install();
    // The Learn panel, the guide window and the welcome page.
    CorvelLearnViews::install();
    // The editor engine the user chose (the web editor unless "native"), the previews and the image view.
    CorvelWebEditorViews::install();
    // The project settings sheet's content of every project window.
    CorvelProjectSettingsView::install();
    // The conversations of the Tester Tickets window.
    installTevraTesterView();
    CorvelLaunchTrace::step("subsystems installed");
    // The web editor's page of the project window this launch opens loads
    // while the windows are made.
    firstWindows().launcherFirst = !opensProjectWindow(QApplication::arguments());
    if (!firstWindows().launcherFirst) {
        firstWindows().pageUnderWay = false;
        CorvelWebEditorViews::startWebEditorPageAhead([] {
            CorvelLaunchTrace::step("web editor's page under way");
            firstWindows().pageUnderWay = true;
            openFirstWindowsWhenReady();
        });
        CorvelLaunchTrace::step("web editor's page started");
    }
    // Windows open through the router from here on.
    CorvelAppScenes::installSceneActions();
    CorvelApplicationLaunch::installWindowHooks();
    CorvelShellLaunch::didFinishLaunching();
    // The menus' settings and update items.
    CorvelCommandHooksLaunch::install();
    // Quit (Ctrl+Q) asks about unsaved edits; signals and logout do not.
    CorvelTerminationCoordinator::install();
    CorvelApplicationLaunch::postApplicationActivation();
    CorvelLaunchTrace::step("shell, preferences, menus' hooks");
    // Corvel Helper's update checks: after launch, then daily.
    // Telemetry at launch, and the feedback window where feedback is offered.
    CorvelTevraServices::install();
    installPreferenceSeams();
    CorvelLaunchSequence::hooks().configureServices = configureTevraServices;
    // The tester welcome window at every launch (a second instance hands over before this).
    CorvelLaunchSequence::hooks().showTesterWelcome = [] { CorvelTesterWelcomeWindowController::showShared(); };
    // The web editor's language modes, read after the first frame.
    CorvelLaunchSequence::hooks().loadEditorModes = [] { return QelFSAceBackend::shared().loadModes(); };
    CorvelLaunchSequence::hooks().startHelperUpdateCheck = [] {
        CorvelHelperUpdateCoordinator::shared().startAutomaticChecks();
    };
    // The services that run from launch to quit.
    CorvelLaunchSequence::didFinishLaunching();

    // The web engine's module, once the first window is painted, so that
    // opening a project later does not wait for it.
    CorvelWebEngineModule::loadAfterFirstFrame();
    firstWindows().launchReady = true;
    openFirstWindowsWhenReady();
    const int status = QApplication::exec();
    CorvelTerminationCoordinator::endWorkInFlight();
#if defined(__SANITIZE_ADDRESS__)
    keepGLDriversLoaded();
#endif
    CorvelProjectLaunch::willTerminate();
    return status;
}
