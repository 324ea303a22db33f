#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

#include "CorvelXPCWireJson.h"

namespace CorvelHelperRecords {

// A reply whose command output follows its JSON as bytes, for a request
// that asks so ("output": "bytes"; a streamed run's "v1/python/run/read",
// "v1/docker/status"): the reply's members without "stdout" and "stderr"
// but with their lengths "stdoutBytes" and "stderrBytes", a line feed (the
// JSON never holds a raw one), then stdout's bytes and stderr's as the
// program wrote them. A helper that does not know the request's member
// answers with both inside the JSON instead.
struct OutputBytes {
    // The body of such a reply: `head`'s members and the two lengths.
    static QByteArray write(CorvelXPCWire::JsonObjectWriter head, QByteArrayView stdoutBytes, QByteArrayView stderrBytes);
    // The same up to the line feed, with room for the bytes the caller
    // appends after it: stdout's, then stderr's.
    static QByteArray start(CorvelXPCWire::JsonObjectWriter head, qsizetype stdoutBytes, qsizetype stderrBytes);
    // The parts of such a body, views of it; nothing for any other body
    // (one of JSON text alone, lengths that do not add up).
    static std::optional<OutputBytes> split(const QByteArray& body);
    // Views of a temporary would dangle as soon as the call ends.
    static std::optional<OutputBytes> split(QByteArray&&) = delete;

    CorvelXPCWire::JsonMembers members;  // the lengths left out
    QByteArrayView stdoutBytes;
    QByteArrayView stderrBytes;
};

}  // namespace CorvelHelperRecords
