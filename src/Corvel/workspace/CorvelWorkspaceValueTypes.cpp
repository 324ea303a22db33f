/*
 * Converts the workspace's small value types to and from raw strings and JSON, and derives their
 * ids, order and messages. Each JSON type describes its keys once in a fields() table, and the
 * table of CorvelBookmark also fixes the key order toJsonBytes() writes. Lists are decoded whole
 * or not at all: arrayFromJson() reports a CorvelError, decodeBlock() just gives no value.
 */
#include "CorvelWorkspaceValueTypes.h"

#include "KoJsonable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>


namespace {

tl::unexpected<CorvelError> corrupt()
{
    return tl::unexpected(KoJson::decodingError());
}

// A value's compact JSON text.
QByteArray jsonText(const QJsonValue& value)
{
    // The array wrapper makes QJsonDocument write a bare value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the two brackets: ["run"] has 7 bytes, and the 5 from index 1 are "run" with its
    // quotes.
    return array.mid(1, array.size() - 2);
}

using CorvelJsonFields::defaulted;
using CorvelJsonFields::optional;
using CorvelJsonFields::required;

}  // namespace

std::optional<qint64> corvelJsonInteger(const QJsonValue& value)
{
    qint64 number = 0;
    if (!CorvelJSONReader::Rules::readValue(value, number)) {
        return std::nullopt;
    }
    return number;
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
    // Looks the name up through the forward mapping, so the two cannot disagree; a new mode must
    // join this list or its name is not recognised. Case counts: "File" gives none.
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
    // For "src/app.py" the slash is at 3 and the name starts at 4, "app.py"; a path ending in a
    // slash gives an empty name.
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

const CorvelJSONReader::Fields<CorvelBookmark>& CorvelBookmark::fields()
{
    // A bookmark stored without a kind reads as a plain bookmark. The order of the entries is the
    // key order toJsonBytes() writes, so moving one changes the output.
    static const CorvelJSONReader::Fields<CorvelBookmark> table{
        required("relativePath", &CorvelBookmark::relativePath),
        required("line", &CorvelBookmark::line),
        required("column", &CorvelBookmark::column),
        defaulted("kind", &CorvelBookmark::kind, Kind::bookmark).via(kindRawValue, kindFromRawValue),
        optional("condition", &CorvelBookmark::condition)};
    return table;
}

QByteArray CorvelBookmark::toJsonBytes() const
{
    // The keys in the table's order.
    const QJsonObject object = toJson();
    QByteArray bytes;
    // QJsonObject keeps its keys sorted by name and would put column first; walking the table puts
    // relativePath first. Keys toJson() left out are skipped.
    for (const auto& key : fields().keys()) {
        if (object.contains(key.name)) {
            bytes += (bytes.isEmpty() ? '{' : ',') + jsonText(QString(key.name)) + ':' + jsonText(object.value(key.name));
        }
    }
    return bytes + '}';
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
    // Broken JSON and JSON that is not an array give the same general error, while a bad entry
    // below passes on its own error and discards the entries read before it.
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

// Strict order by path, line, column and then kind, a bookmark before a breakpoint; two equal
// bookmarks are less in neither direction. The condition takes no part.
bool CorvelBookmark::lessThan(const CorvelBookmark& a, const CorvelBookmark& b)
{
    if (a.relativePath != b.relativePath) {
        // Composed and decomposed spellings of the same path (é as one code point or as e plus an
        // accent) normalise alike and fall through to the line comparison.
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

const CorvelJSONReader::Fields<CorvelNavigationLocation>& CorvelNavigationLocation::fields()
{
    static const CorvelJSONReader::Fields<CorvelNavigationLocation> table{
        required("relativePath", &CorvelNavigationLocation::relativePath),
        required("line", &CorvelNavigationLocation::line),
        required("column", &CorvelNavigationLocation::column)};
    return table;
}

// ---- CorvelConsoleVariable --------------------------------------------------

QString CorvelConsoleVariable::id() const
{
    // A variable without a scope shares the id of one whose scope is "global": x gives "global:x"
    // both ways.
    return scope.value_or(QStringLiteral("global")) + u':' + name;
}

bool CorvelConsoleVariable::isTypeOrModule() const
{
    return category == QLatin1String("class") || category == QLatin1String("module") || type == QLatin1String("type") ||
           type == QLatin1String("module");
}

bool CorvelConsoleVariable::isFunction() const
{
    return category == QLatin1String("function") || type == QLatin1String("function") ||
           type == QLatin1String("builtin_function_or_method") || type == QLatin1String("method");
}

std::optional<QList<CorvelConsoleVariable>> CorvelConsoleVariable::decodeBlock(const QString& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Invalid text gives none, while "[]" gives an empty list, so a caller can tell a bad block
    // from one with no variables.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<CorvelConsoleVariable> variables;
    const QJsonArray rows = document.array();
    variables.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        auto variable = fromJson(row);
        // One bad row drops the whole block, so no partial list is returned.
        if (!variable) {
            return std::nullopt;
        }
        variables.append(std::move(*variable));
    }
    return variables;
}

const CorvelJSONReader::Fields<CorvelConsoleVariable>& CorvelConsoleVariable::fields()
{
    static const CorvelJSONReader::Fields<CorvelConsoleVariable> table{
        required("name", &CorvelConsoleVariable::name),
        required("type", &CorvelConsoleVariable::type),
        required("value", &CorvelConsoleVariable::value),
        optional("scope", &CorvelConsoleVariable::scope),
        optional("category", &CorvelConsoleVariable::category)};
    return table;
}

// ---- CorvelFindReplaceError -------------------------------------------------

QString CorvelFindReplaceError::message() const
{
    // The last two cases name no file, so their messages ignore m_fileName.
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
    // The kind's enum value is the error code, so renumbering the kinds changes the codes callers
    // see.
    return CorvelError(domain, static_cast<qint64>(m_kind), message());
}
