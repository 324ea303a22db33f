#pragma once

#include "CorvelHelperProtocol.h"
#include "CorvelHelperResponder.h"
#include "CorvelXPCWire.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <variant>

class CorvelHelperPackageService;
class CorvelHelperRunService;
class CorvelHelperTerminalService;
class CorvelHelperDebugService;
class CorvelHelperGitService;
class CorvelHelperCloudService;
class CorvelHelperGitHubService;
class CorvelHelperLanguageService;

// The table of request paths. Every request reaches it from a peer that
// passed the same-user check; a path it does not know answers 404, as a
// helper too old for the request would.
class CorvelHelperRouter : public QObject {
    Q_OBJECT
public:
    explicit CorvelHelperRouter(QObject* parent = nullptr);

    void handle(const CorvelXPCRequestFrame& request, const CorvelHelperResponder& responder);
    void connectionClosed(quint64 connectionId);

    // The version this helper reports.
    static QString version();
    QJsonObject status() const;
    QJsonObject technicalStatus() const;

Q_SIGNALS:
    // "v1/helper/restart" was answered: the program re-executes the newest
    // installed copy on its socket.
    void restartRequested();
    // "v1/helper/uninstall" removed the installed copies: the program ends.
    void quitRequested();

private:
    // A route names the service method itself: the table holds plain
    // member-function pointers, called in handle(), and no closures.
    template <typename Service>
    using Method = void (Service::*)(const QJsonObject&, const CorvelHelperResponder&);
    using Handler = std::variant<Method<CorvelHelperRouter>, Method<CorvelHelperRunService>,
                                 Method<CorvelHelperTerminalService>, Method<CorvelHelperPackageService>,
                                 Method<CorvelHelperDebugService>, Method<CorvelHelperGitService>,
                                 Method<CorvelHelperCloudService>, Method<CorvelHelperGitHubService>,
                                 Method<CorvelHelperLanguageService>>;
    struct Route {
        QString method;
        Handler handler;
    };
    void add(CorvelHelperRoute route, Handler handler);
    void dispatch(const Handler& handler, const QJsonObject& body, const CorvelHelperResponder& responder);
    void answerStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void answerTechnicalStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void answerRestart(const QJsonObject& body, const CorvelHelperResponder& responder);
    void answerUninstall(const QJsonObject& body, const CorvelHelperResponder& responder);
    // "v1/mcp/enabled": switches the MCP executable on or off.
    void answerMCPEnabled(const QJsonObject& body, const CorvelHelperResponder& responder);
    // "v1/python/stop": a Git request's children by its request id, else
    // the run started with that id.
    void stopRequest(const QJsonObject& body, const CorvelHelperResponder& responder);

    QHash<QString, Route> m_routes;
    CorvelHelperRunService* m_runs;
    CorvelHelperTerminalService* m_terminals;
    CorvelHelperDebugService* m_debug;
    CorvelHelperPackageService* m_packages;
    CorvelHelperGitService* m_git;
    CorvelHelperCloudService* m_cloud;
    CorvelHelperGitHubService* m_github;
    CorvelHelperLanguageService* m_language;
    QElapsedTimer m_uptime;
};
