#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// The application's JSON files: pretty-printed with sorted keys (Qt keeps an
// object's keys sorted), replaced in one step, dates as each format wants them.
namespace CorvelJSONFile {

QByteArray prettyText(const QJsonObject& object);
QByteArray compactText(const QJsonObject& object);
// The platform writer's form of "/" inside strings: "\/". Outside strings JSON
// has no "/", so every one in the text belongs to a string.
QByteArray escapingSlashes(const QByteArray& json);

// Replaces the file in one step (CorvelAtomicFile: a temporary file renamed
// over it once every write succeeded; the old file is kept on any failure).
tl::expected<void, CorvelError> writeAtomically(const QString& path, const QByteArray& bytes);
// The same for a private file: the temporary file is created with mode 0600,
// so the content is never readable by others, not even for a moment.
tl::expected<void, CorvelError> writePrivateAtomically(const QString& path, const QByteArray& bytes);

// writeAtomically, unless the path is a regular file that holds `bytes`
// already: a file rewritten unchanged costs a sync to disk and nothing else.
tl::expected<void, CorvelError> writeAtomicallyIfChanged(const QString& path, const QByteArray& bytes);
// The same for a private file, which must also be private already.
tl::expected<void, CorvelError> writePrivateAtomicallyIfChanged(const QString& path, const QByteArray& bytes);

// A file's text, read as strict UTF-8; none when it cannot be read or is not UTF-8.
std::optional<QString> readUTF8(const QString& path);

// Dates as seconds since 1 January 2001, 00:00:00 UTC (the platform's reference date).
double referenceSeconds(const QDateTime& date);
// None for a number that names no date (not finite, or beyond some 30
// million years either way, where the milliseconds would overflow).
std::optional<QDateTime> fromReferenceSeconds(double seconds);
// ISO 8601 in UTC to the whole second, ending in "Z" (2025-03-01T09:30:00Z).
QString iso8601(const QDateTime& date);
// Reads exactly that form; nothing for any other text.
std::optional<QDateTime> fromISO8601(const QString& text);

}  // namespace CorvelJSONFile
