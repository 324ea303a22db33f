#include "CorvelShellLaunch.h"

#include "CorvelAppIntents.h"
#include "CorvelAppearanceObserver.h"
#include "CorvelAppURL.h"
#include "CorvelCommandLine.h"
#include "CorvelInstanceLaunch.h"
#include "CorvelLaunchSequence.h"
#include "CorvelLaunchTrace.h"
#include "CorvelAppDelegate.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectOpening.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSettingsWindow.h"
#include "CorvelSingleInstance.h"
#include "CorvelTestingController.h"
#include "CorvelWidgetCloudState.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceWrapper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace CorvelShellLaunch {
namespace {

std::unique_ptr<CorvelSingleInstance::Server>& server()
{
    static std::unique_ptr<CorvelSingleInstance::Server> held;
    return held;
}

QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

void raiseWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isWindow())
            continue;
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

bool confirm(const QString& question, const QString& detail, const QString& confirmTitle)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(question);
    box.setInformativeText(detail);
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = box.addButton(confirmTitle, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(accept);
}

bool isRemembered(const QUrl& folder)
{
    const QString wanted = resolvedPath(folder.toLocalFile());
    for (const CorvelRecentProject& recent : CorvelRecentProjectStore::shared().recentProjects())
        if (resolvedPath(recent.url.toLocalFile()) == wanted)
            return true;
    return false;
}

void useProjectVirtualEnvironment(CorvelNativeWorkspaceModel& workspace)
{
    workspace.projectSetup().useProjectVirtualEnvironment();
}

// Runs an intent of another process and answers it when it is done.
QCoro::Task<> answerIntent(QJsonObject request, CorvelSingleInstance::Server::Reply reply)
{
    auto answering = CorvelAppIntents::answer(std::move(request));
    const QJsonObject answer = co_await answering;
    reply(answer);
}

}  // namespace

void answerRequest(const QJsonObject& request, const CorvelSingleInstance::Server::Reply& reply)
{
    if (request.contains(QStringLiteral("intent")) || request.contains(QStringLiteral("listProjects"))) {
        answerIntent(request, reply);
        return;
    }
    QStringList items;
    for (const QJsonValue& item : request.value(QStringLiteral("arguments")).toArray())
        items.append(item.toString());
    const QString token = request.value(QStringLiteral("startupId")).toString();
    // Acknowledged first: the other process ends while this one opens.
    reply(QJsonObject{{QStringLiteral("ok"), true}});
    QTimer::singleShot(0, qApp, [items, token] {
        if (!token.isEmpty()) {
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
            qputenv("DESKTOP_STARTUP_ID", token.toUtf8());
        }
        openURLs(items);
    });
}

void openURLs(const QStringList& items)
{
    raiseWindows();
    const QList<QUrl> urls = CorvelProjectOpening::urlsOfArguments(items);
    // Nothing to open is the reopen request.
    if (urls.isEmpty()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        CorvelAppDelegate::applicationShouldHandleReopen(
            std::any_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); }));
        return;
    }
    CorvelProjectOpening::openURLs(urls);
}

void openLinks(const QStringList& arguments)
{
    QStringList items =
        CorvelInstanceLaunch::handedOverArguments(CorvelCommandLine::parse(arguments).items, QDir::currentPath());
    items.removeIf([](const QString& item) { return QFileInfo(item).isDir(); });
    const QList<QUrl> urls = CorvelProjectOpening::urlsOfArguments(items);
    if (!urls.isEmpty())
        CorvelProjectOpening::openURLs(urls);
}

void didFinishLaunching()
{
    CorvelAppURLHandler::Hooks& urlHooks = CorvelAppURLHandler::shared().hooks();
    urlHooks.openProject = CorvelAppDelegate::openProject;
    urlHooks.confirm = confirm;
    urlHooks.isRemembered = isRemembered;
    urlHooks.useProjectVirtualEnvironment = useProjectVirtualEnvironment;
    urlHooks.activate = raiseWindows;
    urlHooks.showPreferenceWindow = CorvelSettingsWindow::show;

    CorvelAppIntents::Hooks& intentHooks = CorvelAppIntents::hooks();
    intentHooks.openProject = CorvelAppDelegate::openProject;
    intentHooks.activate = raiseWindows;
    intentHooks.runTests = [](CorvelNativeWorkspaceModel& workspace, const QStringList& arguments) {
        CorvelWorkspaceTests* tests = workspace.testing().runs();
        if (tests)
            tests->runTests(arguments, {});
        return tests != nullptr;
    };
    // The window's project tools run its tasks, the analysis among them, as
    // Run › Project Actions and the status strip do.
    intentHooks.runProjectTask = [](CorvelNativeWorkspaceModel& workspace, CorvelProjectTask task) {
        const bool runs = task == CorvelProjectTask::analyze ? workspace.analysis() != nullptr
                                                              : workspace.testing().runs() != nullptr;
        if (runs)
            workspace.runProjectTask(task);
        return runs;
    };

    // Every project opened, whatever opened it, is the widget's.
    CorvelAppDelegate::hooks().publishProjectName = CorvelWidgetCloudState::publish;
    // The toolbar's settings button shows the settings window.
    CorvelWorkspaceToolbarHooks::installed().showPreferences = [] { CorvelSettingsWindow::show(); };
    // The stored preferences, once, now that launch is done; every project
    // window's auto save reads the live record.
    ZVKPreferenceWrapper::shared().load_pref();
    CorvelWorkspaceSubsystems::installed().autoSave = [] { return ZVKPreferenceWrapper::shared().settings().autoSave; };
    // AI Providers keeps its keys with the assistant's and asks its providers.
    installAssistantAIProviderServices();
    // A change of the desktop's light or dark choice saves the preferences
    // again. Followed from the turn after the first frame: the theme read
    // the choice at launch, and the bus connection (Qt's bus thread and the
    // bus's greeting, up to 2 ms of a start) is no part of that frame.
    CorvelLaunchSequence::afterFirstFrame([] { CorvelAppearanceObserver::start(); });

    // The hand-over server listens from the turn after the first frame too:
    // its socket is made in a folder of its own and renamed into place,
    // which a busy disk makes take milliseconds. A start meanwhile waits on
    // the start lock this process holds until then, and hands over.
    CorvelLaunchSequence::afterFirstFrame([] {
        CorvelSingleInstance::Claim* claim = CorvelInstanceLaunch::startClaim();
        if (!claim || claim->role() != CorvelSingleInstance::Claim::Role::primary)
            return;
        server() = claim->listen(answerRequest);
        CorvelLaunchTrace::step(server() ? "hand-over server listening" : "hand-over server failed to listen");
    });
}

}  // namespace CorvelShellLaunch
