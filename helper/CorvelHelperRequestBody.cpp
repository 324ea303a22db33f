/*
 * Checks the values of a request and words what is wrong with them. The Rules::read() overloads
 * turn a JSON value into a typed one, and fail() keeps the message for a value that does not fit.
 * The functions after them judge what a well-typed value means, and their results have two
 * opposite senses. Those whose names end in Problem return a sentence when the value is refused
 * and nothing when it is fine, while absolutePath() and packageRequirement() return the accepted
 * value and nothing on refusal.
 */
#include "CorvelHelperRequestBody.h"

#include "CorvelPackageRequirement.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

#include <pwd.h>
#include <unistd.h>

void CorvelHelperRequestBody::Rules::fail(QLatin1StringView key, const QString& expected)
{
    // The first problem wins; later ones don't overwrite it. `expected` has to complete the
    // sentence, as in: The request key "data" is missing or is not Base64 text.
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("The request key \"%1\" is missing or is not %2.").arg(key, expected);
    }
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, QString& out)
{
    return check<QString>(CorvelJsonFields::read(value, out), key);
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, bool& out)
{
    return check<bool>(CorvelJsonFields::read(value, out), key);
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, qint64& out)
{
    const double number = value.toDouble();
    const bool whole = value.isDouble() && std::trunc(number) == number && std::abs(number) <= 9e15;
    if (whole) {
        out = static_cast<qint64>(number);
    }
    return check<qint64>(whole, key);
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, std::optional<qint64>& out)
{
    // Null is a valid way to say "no value" and clears what `out` held. An undefined value is not
    // null and is refused by the number overload below.
    if (value.isNull()) {
        out.reset();
        return true;
    }
    qint64 number = 0;
    if (!read(key, value, number)) {
        return false;
    }
    out = number;
    return true;
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, QStringList& out)
{
    return check<QStringList>(
        CorvelJsonFields::readList(value, out, [](const QJsonValue& item, QString& text) { return CorvelJsonFields::read(item, text); }),
        key);
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, QMap<QString, QString>& out)
{
    return check<QMap<QString, QString>>(
        CorvelJsonFields::readMap(value, out, [](const QJsonValue& item, QString& text) { return CorvelJsonFields::read(item, text); }),
        key);
}

bool CorvelHelperRequestBody::Rules::read(QLatin1StringView key, const QJsonValue& value, QByteArray& out)
{
    QString text;
    if (!read(key, value, text)) {
        return false;
    }
    // Without the abort option the decoder would skip invalid characters and return wrong bytes as
    // if they were good. Empty text is valid and gives empty bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(key, QStringLiteral("Base64 text"));
        return false;
    }
    out = std::move(*decoded);
    return true;
}

QJsonValue CorvelHelperRequestBody::Rules::write(const QStringList& value)
{
    return QJsonArray::fromStringList(value);
}

QJsonValue CorvelHelperRequestBody::Rules::write(const QMap<QString, QString>& value)
{
    return CorvelJsonFields::writeMap(value, [](const QString& text) { return QJsonValue(text); });
}

std::optional<QString> CorvelHelperRequestBody::givenText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> CorvelHelperRequestBody::absolutePath(const QString& path)
{
    // A QString can hold a NUL, but a system call reads the path only up to it, so the path
    // checked and the path opened would differ. cleanPath() then works on the text alone, without
    // resolving links: /srv/a/../b becomes /srv/b.
    if (path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

std::optional<QString> CorvelHelperRequestBody::folderProblem(const QString& path, const QString& what)
{
    // Comes before the disk check, because a relative path would be looked up from the helper's
    // own working directory.
    if (!absolutePath(path)) {
        return QStringLiteral("The %1 \"%2\" is not an absolute path.").arg(what, path);
    }
    if (!QFileInfo(path).isDir()) {
        return QStringLiteral("The %1 %2 does not exist or is not a folder.").arg(what, path);
    }
    return std::nullopt;
}

std::optional<QString> CorvelHelperRequestBody::projectFolderProblem(const QString& path)
{
    if (auto problem = folderProblem(path, QStringLiteral("project folder"))) {
        return problem;
    }
    // Resolves links and "..", so a link that leads to / or to the home folder is recognised as
    // well. folderProblem() has already made sure that the folder exists, so the result is not
    // expected to be empty.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real == QLatin1String("/")) {
        return QStringLiteral("The project folder %1 is the root of the file system, which is no project folder.").arg(path);
    }
    QStringList homes{QDir::homePath()};
    // HOME can be set to something else than the account's home folder, so the one from the user
    // database is compared too. The lookup may find no entry; then only the first is used.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        homes.append(QFile::decodeName(entry->pw_dir));
    }
    for (const QString& home : std::as_const(homes)) {
        // A home that does not exist has an empty canonical path and matches nothing. Only the
        // home folder itself is refused: /home/user/app passes.
        if (!home.isEmpty() && QFileInfo(home).canonicalFilePath() == real) {
            return QStringLiteral("The project folder %1 is the home folder itself, which is no project folder.").arg(path);
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelHelperRequestBody::terminalSizeProblem(qint64 columns, qint64 rows)
{
    // Both ends of the range are allowed: 1 and kMaxTerminalCells pass, 0 does not.
    if (columns < 1 || rows < 1 || columns > kMaxTerminalCells || rows > kMaxTerminalCells) {
        return QStringLiteral("The terminal size of %1 columns and %2 rows is out of range (1 to %3 each).")
            .arg(columns)
            .arg(rows)
            .arg(kMaxTerminalCells);
    }
    return std::nullopt;
}

bool CorvelHelperRequestBody::isFileName(const QString& text)
{
    // These two contain no slash but name folders. With them and the slash ruled out, the name
    // joined to a folder stays an entry directly in that folder; ".env" and "a..b" are still
    // accepted.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) {
        return false;
    }
    return !text.contains(u'/') && !text.contains(QChar(0));
}

std::optional<QString> CorvelHelperRequestBody::packageRequirement(const QString& text)
{
    if (!CorvelPackageRequirement::isValid(text)) {
        return std::nullopt;
    }
    // The text goes back exactly as it came, neither trimmed nor rewritten, so what was checked is
    // what the caller uses.
    return text;
}

bool CorvelHelperRequestBody::isModuleName(const QString& text)
{
    // The anchoring makes the whole text match; otherwise "a-b" would pass because of its "a".
    // "pkg.mod_1" passes, while "pkg..mod", "1a" and anything starting with "-" or "." do not.
    // Letters are ASCII only, and Python keywords are not excluded.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*")));
    return pattern.match(text).hasMatch();
}
