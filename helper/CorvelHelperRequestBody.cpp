#include "CorvelHelperRequestBody.h"

#include "CorvelPackageRequirement.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

#include <pwd.h>
#include <unistd.h>

CorvelHelperRequestBody::CorvelHelperRequestBody(QJsonObject object)
    : m_object(std::move(object))
{
}

void CorvelHelperRequestBody::fail(const QString& key, const QString& expected)
{
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("The request key \"%1\" is missing or is not %2.").arg(key, expected);
    }
}

QString CorvelHelperRequestBody::string(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("text"));
        return {};
    }
    return value.toString();
}

std::optional<QString> CorvelHelperRequestBody::optionalString(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, QStringLiteral("text"));
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<qint64> CorvelHelperRequestBody::optionalInteger(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9e15) {
        fail(key, QStringLiteral("an integer"));
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

qint64 CorvelHelperRequestBody::integer(const QString& key)
{
    if (!m_object.contains(key)) {
        fail(key, QStringLiteral("an integer"));
        return 0;
    }
    return optionalInteger(key).value_or(0);
}

bool CorvelHelperRequestBody::boolean(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isBool()) {
        fail(key, QStringLiteral("true or false"));
        return false;
    }
    return value.toBool();
}

QStringList CorvelHelperRequestBody::stringList(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    QStringList list;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString()) {
                fail(key, QStringLiteral("a list of texts"));
                return {};
            }
            list.append(item.toString());
        }
        return list;
    }
    fail(key, QStringLiteral("a list of texts"));
    return {};
}

QMap<QString, QString> CorvelHelperRequestBody::stringMap(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isObject()) {
        fail(key, QStringLiteral("an object of texts"));
        return {};
    }
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            fail(key, QStringLiteral("an object of texts"));
            return {};
        }
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QByteArray CorvelHelperRequestBody::base64(const QString& key)
{
    const QString text = string(key);
    if (!isValid()) {
        return {};
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(key, QStringLiteral("Base64 text"));
        return {};
    }
    return *decoded;
}

std::optional<QString> CorvelHelperRequestBody::absolutePath(const QString& path)
{
    if (path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

std::optional<QString> CorvelHelperRequestBody::folderProblem(const QString& path, const QString& what)
{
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
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real == QLatin1String("/")) {
        return QStringLiteral("The project folder %1 is the root of the file system, which is no project folder.").arg(path);
    }
    QStringList homes{QDir::homePath()};
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        homes.append(QFile::decodeName(entry->pw_dir));
    }
    for (const QString& home : std::as_const(homes)) {
        if (!home.isEmpty() && QFileInfo(home).canonicalFilePath() == real) {
            return QStringLiteral("The project folder %1 is the home folder itself, which is no project folder.").arg(path);
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelHelperRequestBody::terminalSizeProblem(qint64 columns, qint64 rows)
{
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
    return text;
}

bool CorvelHelperRequestBody::isModuleName(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*")));
    return pattern.match(text).hasMatch();
}
