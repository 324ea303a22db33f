#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

class CorvelHelperConnection;

// Where the reply of one request goes: the request's id on the connection it
// came from. A reply to a connection that has closed meanwhile is dropped,
// so a long poll or a long run may answer whenever it ends.
class CorvelHelperResponder {
public:
    CorvelHelperResponder() = default;
    CorvelHelperResponder(CorvelHelperConnection* connection, QString requestId);

    void send(qint64 status, const QJsonObject& body) const;
    // A body already written as JSON text.
    void sendJsonText(qint64 status, const QByteArray& body) const;
    // {"ok": true}
    void sendOk() const;
    // 200 with {"ok": false, "stderr": message}: a failure the user reads.
    void sendFailure(const QString& message) const;
    // 400 with the same body: a request of the wrong shape.
    void sendBadRequest(const QString& message) const;

    static QJsonObject failureBody(const QString& message);
    // The RunResponse / InstallResponse of work that never started:
    // ok false, exitCode -1, empty stdout, the message as stderr.
    static QJsonObject notStartedBody(const QString& message);
    bool isOpen() const;
    // The connection's number; stays valid after it closed.
    quint64 connectionId() const { return m_connectionId; }

private:
    QPointer<CorvelHelperConnection> m_connection;
    QString m_requestId;
    quint64 m_connectionId = 0;
};
