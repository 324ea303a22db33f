#include "CorvelHelperRouter.h"

#include "CorvelHelperOutputBuffer.h"
#include "CorvelHelperPackageService.h"
#include "CorvelHelperRunService.h"
#include "CorvelHelperTerminalService.h"
#include "KoLogger.h"

#include <QJsonDocument>

#include <unistd.h>

CorvelHelperRouter::CorvelHelperRouter(QObject* parent)
    : QObject(parent)
    , m_runs(new CorvelHelperRunService(this))
    , m_terminals(new CorvelHelperTerminalService(this))
    , m_packages(new CorvelHelperPackageService(this))
{
    m_uptime.start();
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    add(get, QStringLiteral("v1/status"), [this](const QJsonObject&, const CorvelHelperResponder& r) { r.send(200, status()); });
    add(get, QStringLiteral("v1/helper/technical-status"),
        [this](const QJsonObject&, const CorvelHelperResponder& r) { r.send(200, technicalStatus()); });

    auto runs = [this](void (CorvelHelperRunService::*method)(const QJsonObject&, const CorvelHelperResponder&)) -> Handler {
        return [this, method](const QJsonObject& body, const CorvelHelperResponder& r) { (m_runs->*method)(body, r); };
    };
    add(post, QStringLiteral("v1/python/run"), runs(&CorvelHelperRunService::runBuffered));
    add(post, QStringLiteral("v1/python/run/start"), runs(&CorvelHelperRunService::startStreaming));
    add(post, QStringLiteral("v1/python/run/read"), runs(&CorvelHelperRunService::read));
    add(post, QStringLiteral("v1/python/run/input"), runs(&CorvelHelperRunService::input));
    add(post, QStringLiteral("v1/python/run/close"), runs(&CorvelHelperRunService::close));
    add(post, QStringLiteral("v1/process/stop"), runs(&CorvelHelperRunService::stopProcess));
    add(post, QStringLiteral("v1/project/task"), runs(&CorvelHelperRunService::runProjectTask));
    add(post, QStringLiteral("v1/project/coverage"), runs(&CorvelHelperRunService::runCoverage));

    auto terminals = [this](void (CorvelHelperTerminalService::*method)(const QJsonObject&, const CorvelHelperResponder&)) -> Handler {
        return [this, method](const QJsonObject& body, const CorvelHelperResponder& r) { (m_terminals->*method)(body, r); };
    };
    add(post, QStringLiteral("v1/terminal/start"), terminals(&CorvelHelperTerminalService::start));
    add(post, QStringLiteral("v1/terminal/read"), terminals(&CorvelHelperTerminalService::read));
    add(post, QStringLiteral("v1/terminal/write"), terminals(&CorvelHelperTerminalService::write));
    add(post, QStringLiteral("v1/terminal/resize"), terminals(&CorvelHelperTerminalService::resize));
    add(post, QStringLiteral("v1/terminal/signal"), terminals(&CorvelHelperTerminalService::signal));
    add(post, QStringLiteral("v1/terminal/close"), terminals(&CorvelHelperTerminalService::close));

    auto packages = [this](void (CorvelHelperPackageService::*method)(const QJsonObject&, const CorvelHelperResponder&)) -> Handler {
        return [this, method](const QJsonObject& body, const CorvelHelperResponder& r) { (m_packages->*method)(body, r); };
    };
    add(post, QStringLiteral("v1/project/environment"), packages(&CorvelHelperPackageService::environment));
    add(post, QStringLiteral("v1/project/ensure-venv"), packages(&CorvelHelperPackageService::ensureVirtualEnvironment));
    add(post, QStringLiteral("v1/pip/install"), packages(&CorvelHelperPackageService::installPackage));
    add(post, QStringLiteral("v1/project/install-dependencies"), packages(&CorvelHelperPackageService::installDependencies));
}

void CorvelHelperRouter::add(const QString& method, const QString& path, Handler handler)
{
    m_routes.insert(path, Route{method, std::move(handler)});
}

QString CorvelHelperRouter::version()
{
    return QStringLiteral(CORVEL_HELPER_VERSION);
}

QJsonObject CorvelHelperRouter::status() const
{
    // Every peer that gets this far runs as this helper's user.
    return {{QStringLiteral("ok"), true}, {QStringLiteral("version"), version()}, {QStringLiteral("authenticated"), true}};
}

QJsonObject CorvelHelperRouter::technicalStatus() const
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("version"), version()},
            {QStringLiteral("serviceIdentifier"), QStringLiteral("com.corvel.macOS.helper")},
            {QStringLiteral("transport"), QStringLiteral("unix-socket")},
            {QStringLiteral("processIdentifier"), static_cast<qint64>(::getpid())},
            {QStringLiteral("uptimeSeconds"), m_uptime.elapsed() / 1000},
            {QStringLiteral("activeProcessCount"), m_runs->activeProcessCount() + m_packages->activeProcessCount()},
            {QStringLiteral("queuedCancellationCount"), 0},
            {QStringLiteral("terminalSessionCount"), m_terminals->sessionCount()},
            {QStringLiteral("terminalSessionLimit"), CorvelHelperTerminalService::kSessionLimit},
            {QStringLiteral("gitCommandChannel"), QStringLiteral("none")},
            {QStringLiteral("outputLimitBytes"), static_cast<qint64>(CorvelHelperOutputBuffer::kLimitBytes)}};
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
    route->handler(body, responder);
}

void CorvelHelperRouter::connectionClosed(quint64 connectionId)
{
    m_runs->connectionClosed(connectionId);
}
