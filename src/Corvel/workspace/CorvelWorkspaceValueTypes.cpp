#include "CorvelWorkspaceValueTypes.h"

#include "KoJsonable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

tl::unexpected<CorvelError> corrupt()
{
    return tl::unexpected(KoJson::decodingError());
}

std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<double> doubleMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A present optional string member must be a string (null counts as absent).
bool optionalStringMember(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out = std::nullopt;
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

QByteArray quotedJsonString(const QString& text)
{
    // The array wrapper makes QJsonDocument escape a bare string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

std::optional<qint64> corvelJsonInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Exactly representable integers only, as a strict decoder reads an Int.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

QString corvelNavigationPaletteModeRawValue(CorvelNavigationPaletteMode mode)
{
    switch (mode) {
    case CorvelNavigationPaletteMode::file:
        return QStringLiteral("file");
    case CorvelNavigationPaletteMode::symbol:
        return QStringLiteral("symbol");
    case CorvelNavigationPaletteMode::recent:
        return QStringLiteral("recent");
    }
    return {};
}

std::optional<CorvelNavigationPaletteMode> corvelNavigationPaletteModeFromRawValue(const QString& raw)
{
    for (const auto mode : {CorvelNavigationPaletteMode::file, CorvelNavigationPaletteMode::symbol,
                            CorvelNavigationPaletteMode::recent}) {
        if (corvelNavigationPaletteModeRawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

QString CorvelFileNode::name() const
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// ---- CorvelBookmark ---------------------------------------------------------

QString CorvelBookmark::kindRawValue(Kind kind)
{
    return kind == Kind::breakpoint ? QStringLiteral("breakpoint") : QStringLiteral("bookmark");
}

std::optional<CorvelBookmark::Kind> CorvelBookmark::kindFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("bookmark")) {
        return Kind::bookmark;
    }
    if (raw == QLatin1String("breakpoint")) {
        return Kind::breakpoint;
    }
    return std::nullopt;
}

QString CorvelBookmark::id() const
{
    return kindRawValue(kind) + u':' + relativePath + u':' + QString::number(line) + u':' + QString::number(column);
}

QByteArray CorvelBookmark::toJsonBytes() const
{
    QByteArray bytes = QByteArrayLiteral("{\"relativePath\":") + quotedJsonString(relativePath) +
                       QByteArrayLiteral(",\"line\":") + QByteArray::number(line) +
                       QByteArrayLiteral(",\"column\":") + QByteArray::number(column) +
                       QByteArrayLiteral(",\"kind\":") + quotedJsonString(kindRawValue(kind));
    if (condition) {
        bytes += QByteArrayLiteral(",\"condition\":") + quotedJsonString(*condition);
    }
    bytes += '}';
    return bytes;
}

QJsonObject CorvelBookmark::toJson() const
{
    QJsonObject object{{QStringLiteral("relativePath"), relativePath},
                       {QStringLiteral("line"), line},
                       {QStringLiteral("column"), column},
                       {QStringLiteral("kind"), kindRawValue(kind)}};
    if (condition) {
        object.insert(QStringLiteral("condition"), *condition);
    }
    return object;
}

tl::expected<CorvelBookmark, CorvelError> CorvelBookmark::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) {
        return corrupt();
    }
    const QJsonObject object = json.toObject();
    CorvelBookmark bookmark;
    const auto path = stringMember(object, QStringLiteral("relativePath"));
    const auto line = corvelJsonInteger(object.value(QStringLiteral("line")));
    const auto column = corvelJsonInteger(object.value(QStringLiteral("column")));
    if (!path || !line || !column) {
        return corrupt();
    }
    bookmark.relativePath = *path;
    bookmark.line = *line;
    bookmark.column = *column;
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    if (!kind.isUndefined() && !kind.isNull()) {
        const auto decoded = kind.isString() ? kindFromRawValue(kind.toString()) : std::nullopt;
        if (!decoded) {
            return corrupt();
        }
        bookmark.kind = *decoded;
    }
    if (!optionalStringMember(object, QStringLiteral("condition"), bookmark.condition)) {
        return corrupt();
    }
    return bookmark;
}

QByteArray CorvelBookmark::arrayJsonBytes(const QList<CorvelBookmark>& bookmarks)
{
    QByteArray bytes("[");
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (i > 0) {
            bytes += ',';
        }
        bytes += bookmarks.at(i).toJsonBytes();
    }
    bytes += ']';
    return bytes;
}

tl::expected<QList<CorvelBookmark>, CorvelError> CorvelBookmark::arrayFromJson(const QByteArray& bytes)
{
    const auto parsed = KoJson::parse(bytes);
    if (!parsed || !parsed->isArray()) {
        return corrupt();
    }
    QList<CorvelBookmark> bookmarks;
    for (const QJsonValue& entry : parsed->toArray()) {
        auto bookmark = fromJson(entry);
        if (!bookmark) {
            return tl::unexpected(bookmark.error());
        }
        bookmarks.append(std::move(*bookmark));
    }
    return bookmarks;
}

bool CorvelBookmark::lessThan(const CorvelBookmark& a, const CorvelBookmark& b)
{
    if (a.relativePath != b.relativePath) {
        const QString left = a.relativePath.normalized(QString::NormalizationForm_C);
        const QString right = b.relativePath.normalized(QString::NormalizationForm_C);
        if (left != right) {
            // Code points, not UTF-16 units: astral characters sort after U+FFFF.
            const QList<uint> l = left.toUcs4();
            const QList<uint> r = right.toUcs4();
            return std::lexicographical_compare(l.begin(), l.end(), r.begin(), r.end());
        }
    }
    if (a.line != b.line) {
        return a.line < b.line;
    }
    if (a.column != b.column) {
        return a.column < b.column;
    }
    return a.kind == Kind::bookmark && b.kind == Kind::breakpoint;
}

// ---- CorvelNavigationLocation -----------------------------------------------

QJsonObject CorvelNavigationLocation::toJson() const
{
    return QJsonObject{{QStringLiteral("relativePath"), relativePath},
                       {QStringLiteral("line"), line},
                       {QStringLiteral("column"), column}};
}

tl::expected<CorvelNavigationLocation, CorvelError> CorvelNavigationLocation::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) {
        return corrupt();
    }
    const QJsonObject object = json.toObject();
    const auto path = stringMember(object, QStringLiteral("relativePath"));
    const auto line = corvelJsonInteger(object.value(QStringLiteral("line")));
    const auto column = corvelJsonInteger(object.value(QStringLiteral("column")));
    if (!path || !line || !column) {
        return corrupt();
    }
    return CorvelNavigationLocation{*path, *line, *column};
}

// ---- CorvelProfilerEntry ----------------------------------------------------

QString CorvelProfilerEntry::id() const
{
    return file + u':' + QString::number(line) + u':' + function;
}

tl::expected<CorvelProfilerEntry, CorvelError> CorvelProfilerEntry::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) {
        return corrupt();
    }
    const QJsonObject object = json.toObject();
    const auto file = stringMember(object, QStringLiteral("file"));
    const auto line = corvelJsonInteger(object.value(QStringLiteral("line")));
    const auto function = stringMember(object, QStringLiteral("function"));
    const auto calls = corvelJsonInteger(object.value(QStringLiteral("calls")));
    const auto primitiveCalls = corvelJsonInteger(object.value(QStringLiteral("primitiveCalls")));
    const auto totalTime = doubleMember(object, QStringLiteral("totalTime"));
    const auto cumulativeTime = doubleMember(object, QStringLiteral("cumulativeTime"));
    if (!file || !line || !function || !calls || !primitiveCalls || !totalTime || !cumulativeTime) {
        return corrupt();
    }
    return CorvelProfilerEntry{*file, *line, *function, *calls, *primitiveCalls, *totalTime, *cumulativeTime};
}

// ---- CorvelConsoleVariable --------------------------------------------------

QString CorvelConsoleVariable::id() const
{
    return scope.value_or(QStringLiteral("global")) + u':' + name;
}

bool CorvelConsoleVariable::isTypeOrModule() const
{
    if (category) {
        return *category == QLatin1String("class") || *category == QLatin1String("module");
    }
    return type == QLatin1String("type") || type == QLatin1String("module");
}

tl::expected<CorvelConsoleVariable, CorvelError> CorvelConsoleVariable::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) {
        return corrupt();
    }
    const QJsonObject object = json.toObject();
    CorvelConsoleVariable variable;
    const auto name = stringMember(object, QStringLiteral("name"));
    const auto type = stringMember(object, QStringLiteral("type"));
    const auto value = stringMember(object, QStringLiteral("value"));
    if (!name || !type || !value || !optionalStringMember(object, QStringLiteral("scope"), variable.scope) ||
        !optionalStringMember(object, QStringLiteral("category"), variable.category)) {
        return corrupt();
    }
    variable.name = *name;
    variable.type = *type;
    variable.value = *value;
    return variable;
}

// ---- CorvelFindReplaceError -------------------------------------------------

QString CorvelFindReplaceError::message() const
{
    switch (m_kind) {
    case Kind::unreadableFile:
        return QStringLiteral("Could not read ") + m_fileName + QStringLiteral(" as UTF-8 text.");
    case Kind::changedOnDisk:
        return m_fileName + QStringLiteral(" changed while Replace was preparing. Search again before replacing it.");
    case Kind::unsavedChanges:
        return QStringLiteral("Save or discard the unsaved changes in ") + m_fileName +
               QStringLiteral(" before replacing project matches.");
    case Kind::invalidQuery:
        return QStringLiteral("Enter text to find before replacing.");
    case Kind::invalidTarget:
        return QStringLiteral("The replacement target is outside this project.");
    }
    return {};
}

CorvelError CorvelFindReplaceError::toCorvelError() const
{
    return CorvelError(domain, static_cast<qint64>(m_kind), message());
}
