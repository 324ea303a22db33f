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
    m_uptime.start();
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    add(get, QStringLiteral("v1/status"), &CorvelHelperRouter::answerStatus);
    add(get, QStringLiteral("v1/helper/technical-status"), &CorvelHelperRouter::answerTechnicalStatus);
    add(post, QStringLiteral("v1/helper/restart"), &CorvelHelperRouter::answerRestart);
    add(post, QStringLiteral("v1/helper/uninstall"), &CorvelHelperRouter::answerUninstall);
    add(post, QStringLiteral("v1/mcp/enabled"), &CorvelHelperRouter::answerMCPEnabled);

    add(post, QStringLiteral("v1/python/run"), &CorvelHelperRunService::runBuffered);
    add(post, QStringLiteral("v1/python/run/start"), &CorvelHelperRunService::startStreaming);
    add(post, QStringLiteral("v1/python/run/read"), &CorvelHelperRunService::read);
    add(post, QStringLiteral("v1/python/run/input"), &CorvelHelperRunService::input);
    add(post, QStringLiteral("v1/python/run/close"), &CorvelHelperRunService::close);
    add(post, QStringLiteral("v1/process/stop"), &CorvelHelperRunService::stopProcess);
    add(post, QStringLiteral("v1/project/task"), &CorvelHelperRunService::runProjectTask);
    add(post, QStringLiteral("v1/project/coverage"), &CorvelHelperRunService::runCoverage);
    add(post, QStringLiteral("v1/project/language-feature"), &CorvelHelperLanguageService::languageFeature);

    add(post, QStringLiteral("v1/terminal/start"), &CorvelHelperTerminalService::start);
    add(post, QStringLiteral("v1/terminal/read"), &CorvelHelperTerminalService::read);
    add(post, QStringLiteral("v1/terminal/write"), &CorvelHelperTerminalService::write);
    add(post, QStringLiteral("v1/terminal/resize"), &CorvelHelperTerminalService::resize);
    add(post, QStringLiteral("v1/terminal/signal"), &CorvelHelperTerminalService::signal);
    add(post, QStringLiteral("v1/terminal/close"), &CorvelHelperTerminalService::close);

    add(post, QStringLiteral("v1/debug/start"), &CorvelHelperDebugService::start);
    add(post, QStringLiteral("v1/debug/write"), &CorvelHelperDebugService::write);
    add(post, QStringLiteral("v1/debug/read"), &CorvelHelperDebugService::read);
    add(post, QStringLiteral("v1/debug/close"), &CorvelHelperDebugService::close);

    add(post, QStringLiteral("v1/project/environment"), &CorvelHelperPackageService::environment);
    add(post, QStringLiteral("v1/project/ensure-venv"), &CorvelHelperPackageService::ensureVirtualEnvironment);
    add(post, QStringLiteral("v1/pip/install"), &CorvelHelperPackageService::installPackage);

    add(get, QStringLiteral("v1/github/accounts"), &CorvelHelperGitHubService::accounts);
    add(post, QStringLiteral("v1/github/login"), &CorvelHelperGitHubService::signIn);
    add(post, QStringLiteral("v1/github/switch"), &CorvelHelperGitHubService::switchAccount);
    add(post, QStringLiteral("v1/github/logout"), &CorvelHelperGitHubService::signOut);
    add(post, QStringLiteral("v1/git/identity"), &CorvelHelperGitHubService::setIdentity);
    add(post, QStringLiteral("v1/project/install-dependencies"), &CorvelHelperPackageService::installDependencies);

    add(post, QStringLiteral("v1/git/command"), &CorvelHelperGitService::command);
    add(post, QStringLiteral("v1/python/stop"), &CorvelHelperRouter::stopRequest);
    using Cloud = CorvelHelperCloudService;
    add(post, QStringLiteral("v1/docker/status"), &Cloud::dockerStatus);
    add(post, QStringLiteral("v1/docker/container"), &Cloud::dockerContainer);
    add(post, QStringLiteral("v1/gcloud/status"), &Cloud::gcloudStatus);
    add(get, QStringLiteral("v1/gcloud/projects"), &Cloud::gcloudProjects);
    add(get, QStringLiteral("v1/gcloud/cloud-run/services"), &Cloud::gcloudRunServices);
    add(get, QStringLiteral("v1/gcloud/compute/instances"), &Cloud::gcloudComputeInstances);
    add(get, QStringLiteral("v1/gcloud/sql/instances"), &Cloud::gcloudSQLInstances);
    add(post, QStringLiteral("v1/gcloud/project/select"), &Cloud::gcloudSelectProject);
    add(post, QStringLiteral("v1/gcloud/login"), &Cloud::gcloudLogin);
    add(post, QStringLiteral("v1/gcloud/logout"), &Cloud::gcloudLogout);
    add(post, QStringLiteral("v1/aws/status"), &Cloud::awsStatus);
    add(post, QStringLiteral("v1/aws/ec2/instances"), &Cloud::awsEC2Instances);
    add(post, QStringLiteral("v1/aws/apprunner/services"), &Cloud::awsAppRunnerServices);
    add(post, QStringLiteral("v1/aws/rds/instances"), &Cloud::awsRDSInstances);
    add(post, QStringLiteral("v1/azure/status"), &Cloud::azureStatus);
    add(get, QStringLiteral("v1/azure/vm/instances"), &Cloud::azureVMInstances);
    add(get, QStringLiteral("v1/azure/container-apps"), &Cloud::azureContainerApps);
    add(get, QStringLiteral("v1/azure/sql/servers"), &Cloud::azureSQLServers);
    add(post, QStringLiteral("v1/azure/login"), &Cloud::azureLogin);
    add(post, QStringLiteral("v1/azure/logout"), &Cloud::azureLogout);
    add(post, QStringLiteral("v1/azure/subscription/select"), &Cloud::azureSelectSubscription);
}

void CorvelHelperRouter::add(const QString& method, const QString& path, Handler handler)
{
    m_routes.insert(path, Route{method, handler});
}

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
    responder.send(202, CorvelHelperRecords::HelperRestartResponse{true, QStringLiteral("Corvel Helper is restarting.")}
                            .toJson());
    Q_EMIT restartRequested();
}

void CorvelHelperRouter::answerUninstall(const QJsonObject&, const CorvelHelperResponder& responder)
{
    if (const auto removed = CorvelHelperInstallation::uninstall(); !removed) {
        responder.send(500, CorvelHelperResponder::failureBody(removed.error()));
        return;
    }
    responder.send(202, CorvelHelperRecords::HelperUninstallResponse{
                            true, QStringLiteral("Corvel Helper was removed and is stopping.")}
                            .toJson());
    Q_EMIT quitRequested();
}

void CorvelHelperRouter::answerMCPEnabled(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const std::optional<CorvelHelperRecords::MCPEnabledPayload> payload =
        CorvelHelperRecords::MCPEnabledPayload::fromJson(body);
    if (!payload) {
        responder.sendBadRequest(QStringLiteral("\"enabled\" must be true or false."));
        return;
    }
    if (!CorvelHelperMCPSettings::isInstalled()) {
        responder.sendFailure(QStringLiteral("This Corvel Helper has no MCP executable beside it (%1).")
                                  .arg(CorvelHelperMCPSettings::executablePath()));
        return;
    }
    if (!CorvelHelperMCPSettings::setEnabled(payload->enabled)) {
        responder.sendFailure(QStringLiteral("Corvel Helper could not store the MCP setting."));
        return;
    }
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
    if (m_git->stop(body.value(QStringLiteral("requestID")).toString())) {
        responder.send(200, CorvelHelperRecords::StopResponse{true, true, QStringLiteral("The Git command is stopping.")}
                                .toJson());
        return;
    }
    m_runs->stopProcess(body, responder);
}

QString CorvelHelperRouter::version()
{
    return QStringLiteral(CORVEL_HELPER_VERSION);
}

QJsonObject CorvelHelperRouter::status() const
{
    // Every peer that gets this far runs as this helper's user.
    CorvelHelperRecords::HelperStatus status;
    status.ok = true;
    status.version = version();
    status.authenticated = true;
    const bool installed = CorvelHelperMCPSettings::isInstalled();
    status.mcpAvailable = installed;
    status.mcpInstalled = installed;
    status.mcpEnabled = installed && CorvelHelperMCPSettings::isEnabled();
    status.mcpExecutablePath = CorvelHelperMCPSettings::executablePath();
    return status.toJson();
}

QJsonObject CorvelHelperRouter::technicalStatus() const
{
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
    if (request.method != route->method) {
        responder.send(405, CorvelHelperResponder::failureBody(
                                QStringLiteral("%1 takes %2, not %3.").arg(path, route->method, request.method)));
        return;
    }
    QJsonObject body;
    if (route->method == QLatin1String("POST") && !request.body.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            responder.sendBadRequest(QStringLiteral("The request body is not a JSON object."));
            return;
        }
        body = document.object();
    }
    dispatch(route->handler, body, responder);
}

void CorvelHelperRouter::connectionClosed(quint64 connectionId)
{
    m_runs->connectionClosed(connectionId);
    m_terminals->connectionClosed(connectionId);
    m_debug->connectionClosed(connectionId);
    m_git->connectionClosed(connectionId);
}

#include "moc_CorvelHelperRouter.cpp"
