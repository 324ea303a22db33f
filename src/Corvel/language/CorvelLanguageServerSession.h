#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "CorvelBundledLanguageServerClient.h"
#include "CorvelError.h"

class QProcess;

// One warm language server: the toolchain's node running "lsp-request.js
// --serve" (with the JIT) in the project folder, in a process group of its
// own that dies with the application. Questions go to it one JSON line each
// and come back by their number; each is bounded by the request time limit,
// past which the server is taken to be stuck and ended. Main thread.
class CorvelLanguageServerSession : public QObject {
    Q_OBJECT
public:
    using Outcome = CorvelBundledLanguageServerClient::Outcome;
    using Result = tl::expected<Outcome, CorvelError>;

    // What the server was started with; another configuration needs another server.
    struct Configuration {
        QString node;
        QString script;
        QString projectPath;
        QString serverPath;
        QStringList extraPaths;
        // The interpreter whose packages the server resolves, when the project names one.
        std::optional<QString> pythonPath;
        // The project's own pyright settings files as they were (names, sizes, times).
        QString projectSettings;

        bool operator==(const Configuration&) const = default;
        // What differs from `other`, for the log ("the interpreter", …).
        QString differenceFrom(const Configuration& other) const;
    };

    explicit CorvelLanguageServerSession(Configuration configuration, QObject* parent = nullptr);
    // Ends the server (see shutDown); open questions fail as cancelled.
    ~CorvelLanguageServerSession() override;

    const Configuration& configuration() const { return m_configuration; }
    // Started (or starting) and not yet ended.
    bool isRunning() const { return !m_ended; }
    // The node process, 0 before it has started.
    qint64 processId() const { return m_processID; }

    // One request (its JSON object); the answer as the one-question script
    // would print it, or the error of the time limit, of Stop, or of a server
    // that ended first (then the standard error it left, as an outcome).
    QCoro::Task<Result> ask(QByteArray request, double timeLimitSeconds,
                            std::shared_ptr<CorvelProcessCancellation> cancellation = {});

    // Closes its input and ends its process group: SIGTERM, SIGKILL 2 s later.
    void shutDown();

    struct Answer;

Q_SIGNALS:
    void ended();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Pending;

    void start();
    void readAnswers();
    void readErrors();
    void processEnded(const QString& how);
    void complete(qint64 id, Result result);
    void timedOut(qint64 id, double seconds);
    void cancelled(qint64 id);

    Configuration m_configuration;
    QProcess* m_process = nullptr;
    qint64 m_processID = 0;
    bool m_ended = false;
    qint64 m_nextID = 0;
    std::map<qint64, std::unique_ptr<Pending>> m_pending;
    QByteArray m_output;
    qsizetype m_scanned = 0;
    QByteArray m_errors;
};

// The warm servers of the open projects, one each, started by the first
// question about a project and restarted when it ended or its configuration
// (the toolchain, the extra paths, the interpreter, the project's pyright
// settings) changed. A project window holds its project's server; the last
// hold let go ends it. Main thread.
class CorvelLanguageServers : public QObject {
    Q_OBJECT
public:
    using Result = CorvelLanguageServerSession::Result;

    static CorvelLanguageServers& shared();

    // The interpreter a project's server resolves packages with, as the
    // project's settings say it now; none for the application's own.
    using InterpreterSource = std::function<std::optional<QString>()>;

    // Held by a project window for its life; `interpreter` is asked before
    // every question of that project.
    std::shared_ptr<void> hold(const QString& projectPath, InterpreterSource interpreter);

    // One question about the project at `projectPath` (as the request names it).
    QCoro::Task<Result> ask(CorvelBundledLanguageServerClient::Request request, QString node, QString script,
                            std::shared_ptr<CorvelProcessCancellation> cancellation);

    // The project's server while it runs (tests, the log).
    CorvelLanguageServerSession* session(const QString& projectPath) const;
    // Ends every server (at quit, and between tests).
    void shutDownAll();

    // The project's pyright settings files as they are now.
    static QString projectSettings(const QString& projectPath);

private:
    struct Holds {
        int count = 0;
        InterpreterSource interpreter;
    };

    explicit CorvelLanguageServers(QObject* parent = nullptr);
    void release(const QString& key);
    CorvelLanguageServerSession* sessionFor(const CorvelLanguageServerSession::Configuration& wanted);

    QHash<QString, QPointer<CorvelLanguageServerSession>> m_sessions;
    QHash<QString, Holds> m_holds;
};
