/*
 * Reads and writes JSON files and converts the dates stored in them. Text is made first and then
 * handed to a write function, which goes through CorvelAtomicFile::replace. The IfChanged forms
 * ask holds() first and skip the write when the file is already as wanted. Dates have two forms,
 * seconds from referenceDate() and ISO text, each with a reader that gives nullopt for input it
 * does not accept.
 */
#include "CorvelJSONFile.h"

#include "CorvelAtomicFile.h"
#include "CorvelFileManager.h"
#include "KoJsonable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace CorvelJSONFile {
namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

}  // namespace

QByteArray prettyText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray compactText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray escapingSlashes(const QByteArray& json)
{
    QByteArray out = json;
    // Apply this once per text: a/b becomes a\/b, but a second pass gives a\\/b, which reads back
    // with a backslash in the string.
    return out.replace("/", "\\/");
}

tl::expected<void, CorvelError> writeAtomically(const QString& path, const QByteArray& bytes)
{
    return CorvelAtomicFile::replace(path, bytes);
}

tl::expected<void, CorvelError> writePrivateAtomically(const QString& path, const QByteArray& bytes)
{
    return CorvelAtomicFile::replace(path, bytes, CorvelAtomicFile::Mode::privateFile);
}

namespace {

// Whether `path` is a regular file that holds `bytes` already (and, for a
// private file, that only its owner may read or write). Compared only when
// the sizes agree, so a different file is not read.
bool holds(const QString& path, const QByteArray& bytes, bool privateFile)
{
    constexpr QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const QFileInfo file(path);
    // A private file with matching size that its group may read fails here, so it is written again
    // and gets its private mode.
    if (!file.isFile() || file.size() != bytes.size() || (privateFile && (file.permissions() & others)))
        return false;
    // A file that cannot be read counts as not holding the bytes, so the caller goes on to write
    // and returns that result.
    const auto held = CorvelFileManager::contentsOfFile(path);
    return held && *held == bytes;
}

}  // namespace

tl::expected<void, CorvelError> writeAtomicallyIfChanged(const QString& path, const QByteArray& bytes)
{
    return holds(path, bytes, false) ? tl::expected<void, CorvelError>{} : writeAtomically(path, bytes);
}

tl::expected<void, CorvelError> writePrivateAtomicallyIfChanged(const QString& path, const QByteArray& bytes)
{
    return holds(path, bytes, true) ? tl::expected<void, CorvelError>{} : writePrivateAtomically(path, bytes);
}

std::optional<QString> readUTF8(const QString& path)
{
    const auto bytes = CorvelFileManager::contentsOfFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    const QString text = KoJson::utf8OrEmpty(*bytes);
    // utf8OrEmpty gives empty text for bytes that are not UTF-8, so empty text from a non-empty
    // file means failure; an empty file reads as empty text.
    if (text.isEmpty() && !bytes->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

double referenceSeconds(const QDateTime& date)
{
    // Dates before the reference are negative: one and a half seconds earlier gives -1.5.
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // In milliseconds this is 1e18, below the qint64 maximum of about 9.2e18. NaN needs the
    // isfinite test, since comparing it with the limit is false.
    constexpr double limit = 1e15;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit) {
        return std::nullopt;
    }
    const QDateTime date = referenceDate().addMSecs(qRound64(seconds * 1000.0));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString iso8601(const QDateTime& date)
{
    // The Z is literal text, so the date must be converted to UTC first. Milliseconds are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> fromISO8601(const QString& text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto field = [&match](int n) { return match.capturedView(n).toInt(); };
    // The fields are UTC's own: read as local time, an hour that the local
    // clock skips (a daylight-saving change) did not exist and failed.
    const QDate day(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    // The pattern checks digits alone: 2025-02-30 or a second of 60 matches it and is refused
    // here.
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(day, time, Qt::UTC);
}

}  // namespace CorvelJSONFile
