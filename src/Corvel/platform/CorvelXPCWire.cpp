#include "CorvelXPCWire.h"

#include "CorvelStandardPaths.h"
#include "CorvelXPCWireJson.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <QtEndian>

#include <cmath>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace CorvelXPCWire {
namespace {

// A frame's members are few and known: written straight after room for
// the length, in the order of QJsonObject's keys, as QJsonDocument writes
// them. The opening member is always "body".
QByteArray startFrame(const QByteArray& body, qsizetype otherBytes)
{
    QByteArray out(4, '\0');
    out.reserve(4 + otherBytes + (body.size() + 2) / 3 * 4 + 64);
    out.append(R"({"body":")");
    appendBase64(out, body);
    out.append('"');
    return out;
}

void addStringMember(QByteArray& out, const char* key, const QString& value)
{
    out.append(",\"").append(key).append("\":");
    appendJsonString(out, value);
}

QByteArray endFrame(QByteArray out)
{
    out.append('}');
    qToBigEndian<quint32>(static_cast<quint32>(out.size() - 4), out.data());
    return out;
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
    QByteArray out = startFrame(frame.body, frame.id.size() + frame.method.size() + frame.path.size());
    addStringMember(out, "id", frame.id);
    addStringMember(out, "method", frame.method);
    addStringMember(out, "path", frame.path);
    if (frame.acceptsBodyBytes) {
        out.append(R"(,"replyBody":"bytes")");
    }
    return endFrame(std::move(out));
}

namespace {

// `extra` bytes of room are kept after the head, for a body copied after it.
QByteArray replyHead(const QString& id, qint64 status, qsizetype bodySize, qsizetype extra)
{
    QByteArray out(4, '\0');
    out.reserve(4 + id.size() + extra + 64);
    out.append(R"({"bodyBytes":)").append(QByteArray::number(bodySize));
    addStringMember(out, "id", id);
    out.append(R"(,"status":)").append(QByteArray::number(status));
    out.append("}\n");
    qToBigEndian<quint32>(static_cast<quint32>(out.size() - 4 + bodySize), out.data());
    return out;
}

}  // namespace

QByteArray encodeReplyHead(const QString& id, qint64 status, qsizetype bodySize)
{
    return replyHead(id, status, bodySize, 0);
}

QByteArray encodeReply(const CorvelXPCReplyFrame& frame, ReplyBody form)
{
    if (form == ReplyBody::bytes) {
        return replyHead(frame.id, frame.status, frame.body.size(), frame.body.size()).append(frame.body);
    }
    QByteArray out = startFrame(frame.body, frame.id.size());
    addStringMember(out, "id", frame.id);
    out.append(R"(,"status":)").append(QByteArray::number(frame.status));
    return endFrame(std::move(out));
}

namespace {

// The fast reading of a frame: its members as they are, the body decoded
// straight from the payload. Nothing when the frame is in any way unusual;
// the Qt classes then read it, with their errors.
std::optional<QString> plainText(const JsonMembers& members, QByteArrayView key)
{
    const JsonMember* member = findMember(members, key);
    if (!member || !(member->isPlainString || member->text || member->value.isString())) {
        return std::nullopt;
    }
    return member->toValue().toString();
}

std::optional<QByteArray> plainBody(const JsonMembers& members)
{
    const JsonMember* member = findMember(members, "body");
    return member && member->isPlainString ? decodeCanonicalBase64(member->plainString) : std::nullopt;
}

// The optional "replyBody" of a request; any value but "bytes" counts as its absence.
bool acceptsBodyBytes(const QJsonValue& value)
{
    return value == QJsonValue(QStringLiteral("bytes"));
}

std::optional<CorvelXPCRequestFrame> quickRequest(const QByteArray& payload)
{
    const auto members = scanFlatObject(payload);
    if (!members) {
        return std::nullopt;
    }
    auto id = plainText(*members, "id");
    auto method = plainText(*members, "method");
    auto path = plainText(*members, "path");
    auto body = plainBody(*members);
    if (!id || !method || !path || !body) {
        return std::nullopt;
    }
    const JsonMember* replyBody = findMember(*members, "replyBody");
    return CorvelXPCRequestFrame{std::move(*id), std::move(*method), std::move(*path), std::move(*body),
                                 replyBody && acceptsBodyBytes(replyBody->toValue())};
}

// A reply whose body follows its JSON as bytes; nothing for any other
// payload. The body is the payload's own buffer, its JSON cut off in place.
std::optional<tl::expected<CorvelXPCReplyFrame, QString>> bytesReply(QByteArray payload)
{
    const qsizetype end = payload.indexOf('\n');
    if (end < 0 || !payload.startsWith(R"({"bodyBytes":)")) {
        return std::nullopt;
    }
    const auto members = scanFlatObject(QByteArrayView(payload).first(end));
    const JsonMember* length = members ? findMember(*members, "bodyBytes") : nullptr;
    const JsonMember* status = members ? findMember(*members, "status") : nullptr;
    auto id = members ? plainText(*members, "id") : std::nullopt;
    if (!id || !length || length->isPlainString || !length->value.isDouble() || !status || status->isPlainString
        || !status->value.isDouble() || findMember(*members, "body")) {
        return tl::unexpected(QStringLiteral("frame with a body of bytes has no valid JSON before it"));
    }
    if (length->value.toInteger() != payload.size() - end - 1) {
        return tl::unexpected(QStringLiteral("frame body is not of the length its JSON gives"));
    }
    const qint64 code = status->value.toInteger();
    QString text = std::move(*id);
    payload.remove(0, end + 1);
    return CorvelXPCReplyFrame{std::move(text), code, std::move(payload)};
}

std::optional<CorvelXPCReplyFrame> quickReply(const QByteArray& payload)
{
    const auto members = scanFlatObject(payload);
    if (!members) {
        return std::nullopt;
    }
    auto id = plainText(*members, "id");
    const JsonMember* status = findMember(*members, "status");
    auto body = plainBody(*members);
    // The scanner's numbers are integers of at most 15 digits.
    if (!id || !status || status->isPlainString || !status->value.isDouble() || !body) {
        return std::nullopt;
    }
    return CorvelXPCReplyFrame{std::move(*id), status->value.toInteger(), std::move(*body)};
}

}  // namespace

tl::expected<CorvelXPCRequestFrame, QString> decodeRequest(const QByteArray& payload)
{
    if (auto frame = quickRequest(payload)) {
        return std::move(*frame);
    }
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
        return CorvelXPCRequestFrame{*id, *method, *path, *body,
                                     acceptsBodyBytes(object.value(QStringLiteral("replyBody")))};
    });
}

tl::expected<CorvelXPCReplyFrame, QString> decodeReply(QByteArray&& payload)
{
    if (payload.startsWith(R"({"bodyBytes":)")) {
        if (auto frame = bytesReply(std::move(payload))) {
            return std::move(*frame);
        }
        return tl::unexpected(QStringLiteral("frame with a body of bytes has no line feed after its JSON"));
    }
    return decodeReply(std::as_const(payload));
}

tl::expected<CorvelXPCReplyFrame, QString> decodeReply(const QByteArray& payload)
{
    if (auto frame = bytesReply(payload)) {
        return std::move(*frame);
    }
    if (auto frame = quickReply(payload)) {
        return std::move(*frame);
    }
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

void FrameReader::reserveForFrame(qsizetype incoming)
{
    if (m_buffer.size() - m_offset < 4) {
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    const qsizetype needed = m_offset + 4 + static_cast<qsizetype>(length);
    if (length <= kMaxFrameBytes && needed > m_buffer.size() + incoming && needed > m_buffer.capacity()) {
        m_buffer.reserve(needed);
    }
}

QString newUpperCaseUuid()
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *out++ = u'-';
        }
        const auto byte = static_cast<uchar>(bytes.at(i));
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 15];
    }
    return text;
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
    if (m_offset == 0 && available - 4 == static_cast<qsizetype>(length)) {
        // The buffer holds this frame alone, as a large reply usually does:
        // it becomes the payload without a copy.
        QByteArray payload = std::exchange(m_buffer, QByteArray());
        payload.remove(0, 4);
        return payload;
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
