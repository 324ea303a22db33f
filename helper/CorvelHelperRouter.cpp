/*
 * Holds a table from request path to method name and member-function pointer, which the
 * constructor fills once. handle() looks the path up, checks the method, parses the body and
 * passes both to dispatch(), which calls the service that the pointer's type belongs to. The
 * handler then answers through the responder. Status, restart, uninstall, the MCP switch and the
 * stop request are handled by the router's own methods. The restart and uninstall handlers also
 * emit a signal after their reply, and connectionClosed() passes the end of a connection on by its
 * number.
 */
#include "CorvelHelperRouter.h"

#include "CorvelHelperCloudService.h"
#include "CorvelHelperDebugService.h"
#include "CorvelHelperGitService.h"
#include "CorvelHelperGitHubService.h"
#include "CorvelHelperInstallation.h"
#include "CorvelHelperLanguageService.h"
#include "CorvelHelperMCPSettings.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperOutputBuffer.h"
#include "CorvelHelperPackageService.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelHelperRunService.h"
#include "CorvelHelperTerminalService.h"
#include "KoLogger.h"

#include <QJsonDocument>

#include <unistd.h>

// The services are Qt children of the router and are deleted with it, so the raw pointers in the
// members need no delete.
CorvelHelperRouter::CorvelHelperRouter(QObject* parent)
    : QObject(parent)
    , m_runs(new CorvelHelperRunService(this))
    , m_terminals(new CorvelHelperTerminalService(this))
    , m_debug(new CorvelHelperDebugService(this))
    , m_packages(new CorvelHelperPackageService(this))
    , m_git(new CorvelHelperGitService(this))
    , m_cloud(new CorvelHelperCloudService(this))
    , m_github(new CorvelHelperGitHubService(this))
    , m_language(new CorvelHelperLanguageService(this))
{
    // Started here because elapsed() of a QElapsedTimer means nothing before start(), and
    // technicalStatus() divides it into seconds.
    m_uptime.start();
    add(CorvelHelperRoute::status, &CorvelHelperRouter::answerStatus);
    add(CorvelHelperRoute::helperTechnicalStatus, &CorvelHelperRouter::answerTechnicalStatus);
    add(CorvelHelperRoute::helperRestart, &CorvelHelperRouter::answerRestart);
    add(CorvelHelperRoute::helperUninstall, &CorvelHelperRouter::answerUninstall);
    add(CorvelHelperRoute::mcpEnabled, &CorvelHelperRouter::answerMCPEnabled);

    add(CorvelHelperRoute::pythonRun, &CorvelHelperRunService::runBuffered);
    add(CorvelHelperRoute::pythonRunStart, &CorvelHelperRunService::startStreaming);
    add(CorvelHelperRoute::pythonRunRead, &CorvelHelperRunService::read);
    add(CorvelHelperRoute::pythonRunInput, &CorvelHelperRunService::input);
    add(CorvelHelperRoute::pythonRunClose, &CorvelHelperRunService::close);
    add(CorvelHelperRoute::processStop, &CorvelHelperRunService::stopProcess);
    add(CorvelHelperRoute::projectTask, &CorvelHelperRunService::runProjectTask);
    add(CorvelHelperRoute::projectCoverage, &CorvelHelperRunService::runCoverage);
    add(CorvelHelperRoute::projectLanguageFeature, &CorvelHelperLanguageService::languageFeature);

    add(CorvelHelperRoute::terminalStart, &CorvelHelperTerminalService::start);
    add(CorvelHelperRoute::terminalRead, &CorvelHelperTerminalService::read);
    add(CorvelHelperRoute::terminalWrite, &CorvelHelperTerminalService::write);
    add(CorvelHelperRoute::terminalResize, &CorvelHelperTerminalService::resize);
    add(CorvelHelperRoute::terminalSignal, &CorvelHelperTerminalService::signal);
    add(CorvelHelperRoute::terminalClose, &CorvelHelperTerminalService::close);

    add(CorvelHelperRoute::debugStart, &CorvelHelperDebugService::start);
    add(CorvelHelperRoute::debugWrite, &CorvelHelperDebugService::write);
    add(CorvelHelperRoute::debugRead, &CorvelHelperDebugService::read);
    add(CorvelHelperRoute::debugClose, &CorvelHelperDebugService::close);

    add(CorvelHelperRoute::projectEnvironment, &CorvelHelperPackageService::environment);
    add(CorvelHelperRoute::projectEnsureVirtualEnvironment, &CorvelHelperPackageService::ensureVirtualEnvironment);
    add(CorvelHelperRoute::pipInstall, &CorvelHelperPackageService::installPackage);

    add(CorvelHelperRoute::githubAccounts, &CorvelHelperGitHubService::accounts);
    add(CorvelHelperRoute::githubLogin, &CorvelHelperGitHubService::signIn);
    add(CorvelHelperRoute::githubSwitch, &CorvelHelperGitHubService::switchAccount);
    add(CorvelHelperRoute::githubLogout, &CorvelHelperGitHubService::signOut);
    add(CorvelHelperRoute::gitIdentity, &CorvelHelperGitHubService::setIdentity);
    // Handled by the package service although it stands among the GitHub routes. The order of
    // these calls has no effect, as requests are found by path.
    add(CorvelHelperRoute::projectInstallDependencies, &CorvelHelperPackageService::installDependencies);

    add(CorvelHelperRoute::gitCommand, &CorvelHelperGitService::command);
    // Goes to the router and not to one service, because the request id may belong to a Git
    // command or to a run.
    add(CorvelHelperRoute::pythonStop, &CorvelHelperRouter::stopRequest);
    using Cloud = CorvelHelperCloudService;
    add(CorvelHelperRoute::dockerStatus, &Cloud::dockerStatus);
    add(CorvelHelperRoute::dockerContainer, &Cloud::dockerContainer);
    add(CorvelHelperRoute::gcloudStatus, &Cloud::gcloudStatus);
    add(CorvelHelperRoute::gcloudProjects, &Cloud::gcloudProjects);
    add(CorvelHelperRoute::gcloudRunServices, &Cloud::gcloudRunServices);
    add(CorvelHelperRoute::gcloudComputeInstances, &Cloud::gcloudComputeInstances);
    add(CorvelHelperRoute::gcloudSQLInstances, &Cloud::gcloudSQLInstances);
    add(CorvelHelperRoute::gcloudSelectProject, &Cloud::gcloudSelectProject);
    add(CorvelHelperRoute::gcloudLogin, &Cloud::gcloudLogin);
    add(CorvelHelperRoute::gcloudLogout, &Cloud::gcloudLogout);
    add(CorvelHelperRoute::awsStatus, &Cloud::awsStatus);
    add(CorvelHelperRoute::awsEC2Instances, &Cloud::awsEC2Instances);
    add(CorvelHelperRoute::awsAppRunnerServices, &Cloud::awsAppRunnerServices);
    add(CorvelHelperRoute::awsRDSInstances, &Cloud::awsRDSInstances);
    add(CorvelHelperRoute::azureStatus, &Cloud::azureStatus);
    add(CorvelHelperRoute::azureVMInstances, &Cloud::azureVMInstances);
    add(CorvelHelperRoute::azureContainerApps, &Cloud::azureContainerApps);
    add(CorvelHelperRoute::azureSQLServers, &Cloud::azureSQLServers);
    add(CorvelHelperRoute::azureLogin, &Cloud::azureLogin);
    add(CorvelHelperRoute::azureLogout, &Cloud::azureLogout);
    add(CorvelHelperRoute::azureSelectSubscription, &Cloud::azureSelectSubscription);
}

// Path and method name both come from CorvelHelperProtocol. QHash::insert replaces an existing
// entry, so adding a second handler for the same path silently drops the first. handle() strips
// one leading slash before its lookup, so the keys are expected without one.
void CorvelHelperRouter::add(CorvelHelperRoute route, Handler handler)
{
    m_routes.insert(CorvelHelperProtocol::path(route), Route{CorvelHelperProtocol::method(route), handler});
}

// The alternative held by the variant tells which service to call the pointer on. std::get_if
// returns a pointer to the stored member pointer, hence the two stars in "->**". A new service
// needs its type in Handler and a branch here: without the branch the code still compiles, but the
// request falls through and gets no reply.
void CorvelHelperRouter::dispatch(const Handler& handler, const QJsonObject& body, const CorvelHelperResponder& responder)
{
    if (const auto* own = std::get_if<Method<CorvelHelperRouter>>(&handler)) {
        (this->**own)(body, responder);
    } else if (const auto* run = std::get_if<Method<CorvelHelperRunService>>(&handler)) {
        (m_runs->**run)(body, responder);
    } else if (const auto* terminal = std::get_if<Method<CorvelHelperTerminalService>>(&handler)) {
        (m_terminals->**terminal)(body, responder);
    } else if (const auto* package = std::get_if<Method<CorvelHelperPackageService>>(&handler)) {
        (m_packages->**package)(body, responder);
    } else if (const auto* debug = std::get_if<Method<CorvelHelperDebugService>>(&handler)) {
        (m_debug->**debug)(body, responder);
    } else if (const auto* git = std::get_if<Method<CorvelHelperGitService>>(&handler)) {
        (m_git->**git)(body, responder);
    } else if (const auto* cloud = std::get_if<Method<CorvelHelperCloudService>>(&handler)) {
        (m_cloud->**cloud)(body, responder);
    } else if (const auto* github = std::get_if<Method<CorvelHelperGitHubService>>(&handler)) {
        (m_github->**github)(body, responder);
    } else if (const auto* language = std::get_if<Method<CorvelHelperLanguageService>>(&handler)) {
        (m_language->**language)(body, responder);
    }
}

void CorvelHelperRouter::answerStatus(const QJsonObject&, const CorvelHelperResponder& responder)
{
    responder.send(200, status());
}

void CorvelHelperRouter::answerTechnicalStatus(const QJsonObject&, const CorvelHelperResponder& responder)
{
    responder.send(200, technicalStatus());
}

void CorvelHelperRouter::answerRestart(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // The reply goes out before the signal, since a directly connected slot runs inside Q_EMIT and
    // may begin the restart at once. 202 says that the request was accepted, not that the restart
    // is done.
    responder.send(202, CorvelHelperRecords::HelperRestartResponse{true, QStringLiteral("Corvel Helper is restarting.")}
                            .toJson());
    Q_EMIT restartRequested();
}

void CorvelHelperRouter::answerUninstall(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // The copies are removed before anything is answered, so a failure can still be reported with
    // 500. In that case quitRequested() is not emitted and the helper keeps running.
    if (const auto removed = CorvelHelperInstallation::uninstall(); !removed) {
        responder.send(500, CorvelHelperResponder::failureBody(removed.error()));
        return;
    }
    responder.send(202, CorvelHelperRecords::HelperUninstallResponse{
                            true, QStringLiteral("Corvel Helper was removed and is stopping.")}
                            .toJson());
    Q_EMIT quitRequested();
}

// A body that doesn't decode is the caller's mistake and gets 400. The two failures after it
// concern the state of this installation and get 200 with ok false, so their sentences reach the
// user.
void CorvelHelperRouter::answerMCPEnabled(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const std::optional<CorvelHelperRecords::MCPEnabledPayload> payload =
        CorvelHelperRecords::MCPEnabledPayload::fromJson(body);
    if (!payload) {
        responder.sendBadRequest(QStringLiteral("\"enabled\" must be true or false."));
        return;
    }
    // Checked before the setting is stored, so a helper without the executable leaves the stored
    // setting as it was.
    if (!CorvelHelperMCPSettings::isInstalled()) {
        responder.sendFailure(QStringLiteral("This Corvel Helper has no MCP executable beside it (%1).")
                                  .arg(CorvelHelperMCPSettings::executablePath()));
        return;
    }
    if (!CorvelHelperMCPSettings::setEnabled(payload->enabled)) {
        responder.sendFailure(QStringLiteral("Corvel Helper could not store the MCP setting."));
        return;
    }
    // Reached only after the setting was stored: "enabled" repeats the requested value, and
    // "installed" is true because of the check above.
    CorvelHelperRecords::MCPControlResponse reply;
    reply.ok = true;
    reply.installed = true;
    reply.enabled = payload->enabled;
    reply.executablePath = CorvelHelperMCPSettings::executablePath();
    reply.message = payload->enabled ? QStringLiteral("Corvel MCP is enabled: coding agents can start it.")
                                     : QStringLiteral("Corvel MCP is disabled: coding agents cannot start new sessions.");
    responder.send(200, reply.toJson());
}

void CorvelHelperRouter::stopRequest(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    // Git is asked first, and its success ends the request, so just one reply is sent. A missing
    // "requestID", or one that isn't text, reads as an empty string here. When Git stops nothing,
    // stopProcess() reads the body again by its own table and answers 400 if the key is missing.
    if (m_git->stop(body.value(QStringLiteral("requestID")).toString())) {
        responder.send(200, CorvelHelperRecords::StopResponse{true, true, QStringLiteral("The Git command is stopping.")}
                                .toJson());
        return;
    }
    m_runs->stopProcess(body, responder);
}

QString CorvelHelperRouter::version()
{
    // QStringLiteral needs a literal, so the build must define CORVEL_HELPER_VERSION as a quoted
    // string.
    return QStringLiteral(CORVEL_HELPER_VERSION);
}

QJsonObject CorvelHelperRouter::status() const
{
    // Every peer that gets this far runs as this helper's user.
    CorvelHelperRecords::HelperStatus status;
    status.ok = true;
    status.version = version();
    status.authenticated = true;
    // Asked once, so that the two fields below can't disagree within one status.
    const bool installed = CorvelHelperMCPSettings::isInstalled();
    status.mcpAvailable = installed;
    status.mcpInstalled = installed;
    // A setting stored as enabled is still reported as false while the executable is absent.
    status.mcpEnabled = installed && CorvelHelperMCPSettings::isEnabled();
    status.mcpExecutablePath = CorvelHelperMCPSettings::executablePath();
    return status.toJson();
}

QJsonObject CorvelHelperRouter::technicalStatus() const
{
    // The process count adds up runs, packages, Git and cloud work; terminal sessions are reported
    // in a field of their own. Uptime is cut to whole seconds, so 59999 ms gives 59. C++ requires
    // designated initialisers in the order of the record's declaration, which a new field has to
    // follow.
    return CorvelHelperRecords::HelperTechnicalStatus{
        .ok = true,
        .version = version(),
        .serviceIdentifier = QStringLiteral("com.corvel.macOS.helper"),
        .transport = QStringLiteral("unix-socket"),
        .processIdentifier = static_cast<qint32>(::getpid()),
        .uptimeSeconds = m_uptime.elapsed() / 1000,
        .activeProcessCount = m_runs->activeProcessCount() + m_packages->activeProcessCount()
                              + m_git->activeProcessCount() + m_cloud->activeProcessCount(),
        .queuedCancellationCount = 0,
        .terminalSessionCount = m_terminals->sessionCount(),
        .terminalSessionLimit = CorvelHelperTerminalService::kSessionLimit,
        .gitCommandChannel = QStringLiteral("none"),
        .outputLimitBytes = static_cast<qint64>(CorvelHelperOutputBuffer::kLimitBytes)}
        .toJson();
}

// The checks run from path to method to body, and each failure answers once and returns: 404, 405,
// then 400. A wrong method on an unknown path is therefore a 404.
void CorvelHelperRouter::handle(const CorvelXPCRequestFrame& request, const CorvelHelperResponder& responder)
{
    // The client sends its URL's path, which begins with a slash.
    const QString path = request.path.startsWith(u'/') ? request.path.mid(1) : request.path;
    ALog.generic_log(QStringLiteral("[Helper] %1 %2").arg(request.method, path), kolog_level::debug);
    const auto route = m_routes.constFind(path);
    if (route == m_routes.constEnd()) {
        responder.send(404, CorvelHelperResponder::failureBody(QStringLiteral("No such request: %1").arg(path)));
        return;
    }
    // The comparison is case-sensitive: "post" on a route that takes "POST" gets 405.
    if (request.method != route->method) {
        responder.send(405, CorvelHelperResponder::failureBody(
                                QStringLiteral("%1 takes %2, not %3.").arg(path, route->method, request.method)));
        return;
    }
    // Stays an empty object for a POST without a body, so the handler reports its own first
    // missing key instead of a JSON error. A body sent with another method is ignored.
    QJsonObject body;
    if (route->method == QLatin1String("POST") && !request.body.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        // Valid JSON whose top level is an array is refused too, because the handlers take a
        // QJsonObject.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            responder.sendBadRequest(QStringLiteral("The request body is not a JSON object."));
            return;
        }
        body = document.object();
    }
    dispatch(route->handler, body, responder);
}

// Services get the number and not the connection, since work in progress remembers its client by
// that number and the connection itself may be gone.
void CorvelHelperRouter::connectionClosed(quint64 connectionId)
{
    m_runs->connectionClosed(connectionId);
    m_terminals->connectionClosed(connectionId);
    m_debug->connectionClosed(connectionId);
    m_git->connectionClosed(connectionId);
}

#include "moc_CorvelHelperRouter.cpp"
