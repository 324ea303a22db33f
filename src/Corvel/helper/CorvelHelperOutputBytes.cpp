#include "CorvelHelperOutputBytes.h"

namespace CorvelHelperRecords {

namespace {

constexpr QByteArrayView kStdoutBytesKey = "stdoutBytes";
constexpr QByteArrayView kStderrBytesKey = "stderrBytes";

std::optional<qsizetype> byteCount(const CorvelXPCWire::JsonMember* member)
{
    if (!member || member->isPlainString || member->text || !member->value.isDouble()) {
        return std::nullopt;
    }
    const qint64 count = member->value.toInteger(-1);
    return count >= 0 ? std::optional<qsizetype>(count) : std::nullopt;
}

}  // namespace

QByteArray OutputBytes::start(CorvelXPCWire::JsonObjectWriter head, qsizetype stdoutBytes, qsizetype stderrBytes)
{
    head.addInteger(QString::fromLatin1(kStdoutBytesKey), stdoutBytes);
    head.addInteger(QString::fromLatin1(kStderrBytesKey), stderrBytes);
    QByteArray body = head.write();
    body.reserve(body.size() + 1 + stdoutBytes + stderrBytes);
    body.append('\n');
    return body;
}

QByteArray OutputBytes::write(CorvelXPCWire::JsonObjectWriter head, QByteArrayView stdoutBytes,
                                 QByteArrayView stderrBytes)
{
    return start(std::move(head), stdoutBytes.size(), stderrBytes.size()).append(stdoutBytes).append(stderrBytes);
}

std::optional<OutputBytes> OutputBytes::split(const QByteArray& body)
{
    const qsizetype end = body.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    auto members = CorvelXPCWire::scanFlatObject(QByteArrayView(body).first(end));
    if (!members) {
        return std::nullopt;
    }
    const auto out = byteCount(CorvelXPCWire::findMember(*members, kStdoutBytesKey));
    const auto err = byteCount(CorvelXPCWire::findMember(*members, kStderrBytesKey));
    const qsizetype rest = body.size() - end - 1;
    if (!out || !err || *out > rest || *err != rest - *out) {
        return std::nullopt;
    }
    OutputBytes split;
    for (const CorvelXPCWire::JsonMember& member : *members) {
        if (member.key != kStdoutBytesKey && member.key != kStderrBytesKey) {
            split.members.append(member);
        }
    }
    split.stdoutBytes = QByteArrayView(body).sliced(end + 1, *out);
    split.stderrBytes = QByteArrayView(body).sliced(end + 1 + *out);
    return split;
}

}  // namespace CorvelHelperRecords
