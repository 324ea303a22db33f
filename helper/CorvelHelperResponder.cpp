/*
 * Sends the reply of one request as compact JSON, with its status, under the request's id on the
 * connection it came from. The connection is held through a QPointer, so after its destruction the
 * send functions do nothing and isOpen() is false.
 */
#include "CorvelHelperResponder.h"

#include "CorvelHelperConnection.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperRunRecords.h"

#include <QJsonDocument>

// The connection's number is copied now because it can't be asked for once the QPointer has turned
// null. Without a connection it is 0.
CorvelHelperResponder::CorvelHelperResponder(CorvelHelperConnection* connection, QString requestId)
    : m_connection(connection)
    , m_requestId(std::move(requestId))
    , m_connectionId(connection ? connection->id() : 0)
{
}

void CorvelHelperResponder::send(qint64 status, const QJsonObject& body) const
{
    if (m_connection) {
        m_connection->sendReply(m_requestId, status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
}

void CorvelHelperResponder::sendJsonText(qint64 status, const QByteArray& body) const
{
    if (m_connection) {
        m_connection->sendReply(m_requestId, status, body);
    }
}

bool CorvelHelperResponder::isOpen() const
{
    return m_connection && m_connection->isOpen();
}

void CorvelHelperResponder::sendOk() const
{
    send(200, {{QStringLiteral("ok"), true}});
}

void CorvelHelperResponder::sendFailure(const QString& message) const
{
    send(200, failureBody(message));
}

void CorvelHelperResponder::sendBadRequest(const QString& message) const
{
    send(400, failureBody(message));
}

// Static, so that the router can send the same body with other statuses, such as 404, 405 and 500.
QJsonObject CorvelHelperResponder::failureBody(const QString& message)
{
    return CorvelHelperRecords::HelperErrorResponse{false, message}.toJson();
}

QJsonObject CorvelHelperResponder::notStartedBody(const QString& message)
{
    CorvelHelperRecords::RunResponse reply;
    reply.exitCode = -1;
    reply.stderrText = message;
    return reply.toJson();
}
