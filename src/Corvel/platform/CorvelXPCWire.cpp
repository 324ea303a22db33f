#include "CorvelXPCWire.h"

#include "CorvelStandardPaths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>

#include <sys/socket.h>
#include <unistd.h>

namespace CorvelXPCWire {
namespace {

QByteArray framed(const QJsonObject& object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    return out + payload;
}

tl::expected<QJsonObject, QString> parseObject(const QByteArray& payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError) {
        return tl::unexpected(QStringLiteral("frame is not JSON: ") + error.errorString());
    }
    if (!document.isObject()) {
        return tl::unexpected(QStringLiteral("frame is not a JSON object"));
    }
    return document.object();
}

tl::expected<QString, QString> stringField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return tl::unexpected(QStringLiteral("frame field \"%1\" is missing or not text").arg(key));
    }
    return value.toString();
}

tl::expected<QByteArray, QString> bodyField(const QJsonObject& object)
{
    return stringField(object, QStringLiteral("body")).and_then([](const QString& text) -> tl::expected<QByteArray, QString> {
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return tl::unexpected(QStringLiteral("frame body is not Base64"));
        }
        return *decoded;
    });
}

}  // namespace

QString defaultSocketPath()
{
    // Only the path: the helper checks the folder before it listens there
    // (its own, mode 0700; a missing one it makes so).
    return CorvelStandardPaths::runtimeDirectoryPath() + QStringLiteral("/helper.sock");
}

QByteArray encodeRequest(const CorvelXPCRequestFrame& frame)
{
    return framed({{QStringLiteral("id"), frame.id},
                   {QStringLiteral("method"), frame.method},
                   {QStringLiteral("path"), frame.path},
                   {QStringLiteral("body"), QString::fromLatin1(frame.body.toBase64())}});
}

QByteArray encodeReply(const CorvelXPCReplyFrame& frame)
{
    return framed({{QStringLiteral("id"), frame.id},
                   {QStringLiteral("status"), frame.status},
                   {QStringLiteral("body"), QString::fromLatin1(frame.body.toBase64())}});
}

tl::expected<CorvelXPCRequestFrame, QString> decodeRequest(const QByteArray& payload)
{
    return parseObject(payload).and_then([](const QJsonObject& object) -> tl::expected<CorvelXPCRequestFrame, QString> {
        CorvelXPCRequestFrame frame;
        auto id = stringField(object, QStringLiteral("id"));
        auto method = stringField(object, QStringLiteral("method"));
        auto path = stringField(object, QStringLiteral("path"));
        auto body = bodyField(object);
        for (const auto* failed : {&id, &method, &path}) {
            if (!*failed) {
                return tl::unexpected(failed->error());
            }
        }
        if (!body) {
            return tl::unexpected(body.error());
        }
        return CorvelXPCRequestFrame{*id, *method, *path, *body};
    });
}

tl::expected<CorvelXPCReplyFrame, QString> decodeReply(const QByteArray& payload)
{
    return parseObject(payload).and_then([](const QJsonObject& object) -> tl::expected<CorvelXPCReplyFrame, QString> {
        auto id = stringField(object, QStringLiteral("id"));
        if (!id) {
            return tl::unexpected(id.error());
        }
        const QJsonValue status = object.value(QStringLiteral("status"));
        const double number = status.toDouble();
        if (!status.isDouble() || number != static_cast<double>(static_cast<qint64>(number))
            || std::abs(number) > 1e15) {
            return tl::unexpected(QStringLiteral("frame field \"status\" is missing or not an integer"));
        }
        auto body = bodyField(object);
        if (!body) {
            return tl::unexpected(body.error());
        }
        return CorvelXPCReplyFrame{*id, static_cast<qint64>(number), *body};
    });
}

std::optional<QByteArray> FrameReader::next()
{
    if (m_failed) {
        return std::nullopt;
    }
    const qsizetype available = m_buffer.size() - m_offset;
    if (available < 4) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length > kMaxFrameBytes) {
        m_failed = true;
        m_error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(length).arg(kMaxFrameBytes);
        m_buffer.clear();
        m_offset = 0;
        return std::nullopt;
    }
    if (available - 4 < static_cast<qsizetype>(length)) {
        return std::nullopt;
    }
    QByteArray payload = m_buffer.mid(m_offset + 4, length);
    m_offset += 4 + static_cast<qsizetype>(length);
    // Drop consumed bytes once they outweigh what is left, so the buffer stays small.
    if (m_offset > 65536 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return payload;
}

std::optional<PeerCredentials> peerCredentials(int socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

bool peerIsSameUser(int socketDescriptor)
{
    const auto credentials = peerCredentials(socketDescriptor);
    return credentials && credentials->uid == ::geteuid();
}

QString peerExecutable(pid_t pid)
{
    if (pid <= 0) {
        return {};
    }
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

}  // namespace CorvelXPCWire
