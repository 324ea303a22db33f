#pragma once

// An in-process stand-in for corvel-helper: a QLocalServer speaking the
// helper frames, answering each request through a handler or holding it
// for the test to answer (or never answer) later.

#include "CorvelXPCWire.h"

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <functional>
#include <optional>

struct FakeReply {
    qint64 status = 200;
    QByteArray body;
};

class FakeHelper : public QObject {
    Q_OBJECT
public:
    // Gives the reply, or nothing to hold the request.
    using Handler = std::function<std::optional<FakeReply>(const CorvelXPCRequestFrame&)>;

    explicit FakeHelper(QObject* parent = nullptr);
    ~FakeHelper() override;

    bool listen();
    // Listens at `path` instead (the shared client's default socket).
    bool listen(const QString& path);
    QString socketPath() const { return m_path; }
    QString errorString() const { return m_server.errorString(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every path with the same reply.
    void replyToEverything(qint64 status, const QByteArray& body);
    // Answers the paths in `replies` (path without the leading slash) and 404 otherwise.
    void replyByPath(const QHash<QString, FakeReply>& replies);

    const QList<CorvelXPCRequestFrame>& received() const { return m_received; }
    QStringList receivedPaths() const;
    // Forgets the requests so far, so that a case counts only its own.
    void forgetReceived() { m_received.clear(); }
    int connectionCount() const { return m_connectionCount; }
    int heldCount() const { return m_held.size(); }

    // Answers a held request (in arrival order).
    void answerHeld(int index, qint64 status, const QByteArray& body);
    // Sends bytes as they are on every open connection.
    void sendRaw(const QByteArray& bytes);
    // Closes every open connection (the helper quits); held requests are forgotten.
    void dropConnections();

    // Waits (spinning the event loop) until `count` requests have arrived.
    bool waitForRequests(int count, int milliseconds = 5000);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    struct Held {
        QPointer<QLocalSocket> socket;
        CorvelXPCRequestFrame frame;
    };

    QLocalServer m_server;
    QString m_path;
    Handler m_handler;
    QList<CorvelXPCRequestFrame> m_received;
    QList<Held> m_held;
    QHash<QLocalSocket*, CorvelXPCWire::FrameReader> m_readers;
    int m_connectionCount = 0;
};

// A JSON object's compact text.
QByteArray jsonText(const QJsonObject& object);
