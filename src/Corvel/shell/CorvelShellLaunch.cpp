#include "CorvelShellLaunch.h"

#include "CorvelAppIntents.h"
#include "CorvelAppURL.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectStore.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSingleInstance.h"
#include "CorvelUpdaterController.h"
#include "CorvelWidgetCloudState.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace CorvelShellLaunch {
namespace {

std::unique_ptr<CorvelSingleInstance::Claim>& claim()
{
    static std::unique_ptr<CorvelSingleInstance::Claim> held;
    return held;
}

std::unique_ptr<CorvelSingleInstance::Server>& server()
{
    static std::unique_ptr<CorvelSingleInstance::Server> held;
    return held;
}

// An intent may wait for its window and for a run of the current file.
constexpr int kIntentTimeoutMilliseconds = 120000;
// How long `corvel --intent` waits for a Corvel it started to listen.
constexpr int kStartTimeoutMilliseconds = 20000;

// The desktop's token for the window that comes forward (X11 and Wayland).
QString startupToken()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

void writeLine(FILE* stream, const QString& text)
{
    const QByteArray line = (text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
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
    if (!QFileInfo(QDir(workspace.projectURL().toLocalFile()).filePath(QStringLiteral(".venv"))).isDir())
        return;
    CorvelProjectStore& store = workspace.projectStore();
    store.project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    store.save();
    if (CorvelWorkspaceServices* services = workspace.services())
        services->refreshProjectEnvironment();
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

namespace {

int runIntentCommandLine(const QJsonObject& request)
{
    const std::optional<QString> path = CorvelSingleInstance::socketPath();
    if (!path) {
        writeLine(stderr, QStringLiteral("Corvel has no private runtime folder to reach the running Corvel through."));
        return 1;
    }
    CorvelSingleInstance::SendResult sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
    if (sent.status == CorvelSingleInstance::SendResult::Status::noInstance) {
        // Starting Corvel if needed: a plain start of this same program.
        const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        if (!QProcess::startDetached(self, {})) {
            writeLine(stderr, QStringLiteral("Corvel could not be started."));
            return 1;
        }
        const QDeadlineTimer deadline(kStartTimeoutMilliseconds);
        while (sent.status == CorvelSingleInstance::SendResult::Status::noInstance && !deadline.hasExpired()) {
            QThread::msleep(100);
            sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
        }
    }
    if (sent.status != CorvelSingleInstance::SendResult::Status::answered) {
        writeLine(stderr, QStringLiteral("Corvel did not answer."));
        return 1;
    }
    if (sent.reply.contains(QStringLiteral("projects"))) {
        for (const QJsonValue& project : sent.reply.value(QStringLiteral("projects")).toArray())
            writeLine(stdout, project[QStringLiteral("id")].toString() + u'\t' + project[QStringLiteral("name")].toString());
        return 0;
    }
    if (sent.reply.contains(QStringLiteral("dialog"))) {
        writeLine(stdout, sent.reply.value(QStringLiteral("dialog")).toString());
        return 0;
    }
    writeLine(stderr, sent.reply.value(QStringLiteral("error")).toString());
    return 1;
}

}  // namespace

std::optional<QJsonObject> intentRequest(const QStringList& arguments, QString& error)
{
    if (arguments.contains(QStringLiteral("--list-projects")))
        return QJsonObject{{QStringLiteral("listProjects"), true}};
    const qsizetype intentAt = arguments.indexOf(QStringLiteral("--intent"));
    if (intentAt < 0)
        return std::nullopt;
    QJsonObject request;
    static const QList<std::pair<QString, QString>> options{{QStringLiteral("--intent"), QStringLiteral("intent")},
                                                            {QStringLiteral("--project"), QStringLiteral("project")},
                                                            {QStringLiteral("--file-name"), QStringLiteral("fileName")}};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const auto& entry) { return entry.first == arguments.at(i); });
        if (option == options.end() || i + 1 >= arguments.size()) {
            error = QStringLiteral("Usage: corvel --intent \"<title>\" [--project <id or name>] [--file-name <name>]");
            return QJsonObject();
        }
        request.insert(option->second, arguments.at(++i));
    }
    return request;
}

QStringList handedOverArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList items;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QStringLiteral("corvel:"), Qt::CaseInsensitive)) {
            items.append(argument);
        } else if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            items.append(QUrl(argument).toLocalFile());
        } else if (!argument.isEmpty() && !argument.startsWith(u'-')) {
            items.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
        }
    }
    return items;
}

std::optional<int> handOver(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    if (const std::optional<QJsonObject> request = intentRequest(arguments, error)) {
        if (!error.isEmpty()) {
            writeLine(stderr, error);
            return 1;
        }
        return runIntentCommandLine(*request);
    }
    QJsonArray items;
    for (const QString& item : handedOverArguments(arguments, QDir::currentPath()))
        items.append(item);
    claim() = std::make_unique<CorvelSingleInstance::Claim>(
        QJsonObject{{QStringLiteral("arguments"), items}, {QStringLiteral("startupId"), startupToken()}});
    switch (claim()->role()) {
    case CorvelSingleInstance::Claim::Role::handedOver:
        return 0;
    case CorvelSingleInstance::Claim::Role::failed:
        writeLine(stderr, QStringLiteral("Corvel is running but did not answer."));
        return 1;
    case CorvelSingleInstance::Claim::Role::primary:
    case CorvelSingleInstance::Claim::Role::standalone:
        return std::nullopt;
    }
    return std::nullopt;
}

void openProject(const QUrl& folder)
{
    const QString wanted = resolvedPath(folder.toLocalFile());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<CorvelWorkspaceWindow*>(widget);
        if (window && resolvedPath(window->model().projectURL().toLocalFile()) == wanted) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return;
        }
    }
    CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(wanted));
    CorvelWidgetCloudState::publish(QFileInfo(wanted).fileName());
}

void openURLs(const QStringList& items)
{
    raiseWindows();
    for (const QString& item : items) {
        if (item.startsWith(QStringLiteral("corvel:"), Qt::CaseInsensitive)) {
            const QUrl url(item);
            if (url.scheme() == QStringLiteral("corvel"))
                CorvelAppURLHandler::shared().handleAppURL(url);
            continue;
        }
        corvelAppDelegateTrace(QStringLiteral("Opening ") + item);
        if (QFileInfo(item).isDir())
            openProject(QUrl::fromLocalFile(item));
        else
            corvelAppDelegateTrace(QStringLiteral("No folder at ") + item);
    }
}

void openLinks(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1))
        if (QUrl(argument).scheme() == QStringLiteral("corvel"))
            CorvelAppURLHandler::shared().handleAppURL(QUrl(argument));
}

void didFinishLaunching()
{
    CorvelAppURLHandler::Hooks& urlHooks = CorvelAppURLHandler::shared().hooks();
    urlHooks.openProject = openProject;
    urlHooks.confirm = confirm;
    urlHooks.isRemembered = isRemembered;
    urlHooks.useProjectVirtualEnvironment = useProjectVirtualEnvironment;
    urlHooks.activate = raiseWindows;

    CorvelAppIntents::Hooks& intentHooks = CorvelAppIntents::hooks();
    intentHooks.openProject = openProject;
    intentHooks.activate = raiseWindows;
    intentHooks.runTests = [](CorvelNativeWorkspaceModel& workspace, const QStringList& arguments) {
        CorvelWorkspaceTests* tests = workspace.tests();
        if (tests)
            tests->runTests(arguments, {});
        return tests != nullptr;
    };

    // The toolbars open projects the same way, so the widget hears of them.
    CorvelWorkspaceToolbarHooks& toolbarHooks = CorvelWorkspaceToolbarHooks::installed();
    toolbarHooks.openProject = openProject;

    CorvelSpotlightCoordinator::shared().start();
    CorvelUpdaterController::shared();

    if (claim() && claim()->role() == CorvelSingleInstance::Claim::Role::primary)
        server() = claim()->listen(answerRequest);
}

}  // namespace CorvelShellLaunch
