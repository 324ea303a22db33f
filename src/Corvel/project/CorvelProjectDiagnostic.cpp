/*
 * Turns analysis findings into JSON and back, and into the texts the views show. One field table
 * serves decoding and the QJsonObject form, while the ordered text form is put together by hand so
 * that its keys keep their order. A finding holds its severity as plain text; that text becomes an
 * enum value either by exact match or, for display, by a lenient one with a fallback.
 */
#include "CorvelProjectDiagnostic.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

const CorvelJSONReader::Fields<CorvelProjectDiagnostic>& CorvelProjectDiagnostic::fields()
{
    // Built on the first call and shared by all later ones. A required key must be present to
    // decode; relativePath and rule may be missing.
    static const CorvelJSONReader::Fields<CorvelProjectDiagnostic> table{
        required("id", &CorvelProjectDiagnostic::id),
        required("filePath", &CorvelProjectDiagnostic::filePath),
        optional("relativePath", &CorvelProjectDiagnostic::relativePath),
        required("line", &CorvelProjectDiagnostic::line),
        required("column", &CorvelProjectDiagnostic::column),
        required("severity", &CorvelProjectDiagnostic::severity),
        required("message", &CorvelProjectDiagnostic::message),
        optional("rule", &CorvelProjectDiagnostic::rule)};
    return table;
}

std::optional<CorvelProjectDiagnosticSeverity> corvelProjectDiagnosticSeverityFromRaw(const QString& raw)
{
    // Searches through the reverse mapping, so the texts are spelled in one place. The match is
    // exact: "warning" is found, "Warning" gives nullopt.
    for (auto severity : {CorvelProjectDiagnosticSeverity::error, CorvelProjectDiagnosticSeverity::warning,
                          CorvelProjectDiagnosticSeverity::information}) {
        if (corvelProjectDiagnosticSeverityRawValue(severity) == raw) {
            return severity;
        }
    }
    return std::nullopt;
}

QString corvelProjectDiagnosticSeverityRawValue(CorvelProjectDiagnosticSeverity severity)
{
    switch (severity) {
    case CorvelProjectDiagnosticSeverity::error:
        return QStringLiteral("error");
    case CorvelProjectDiagnosticSeverity::warning:
        return QStringLiteral("warning");
    case CorvelProjectDiagnosticSeverity::information:
        return QStringLiteral("information");
    }
    return {};
}

namespace {

QByteArray jsonString(const QString& text)
{
    // A one-element array escapes the text as JSON does; its brackets go.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Only the brackets are cut, the quotes stay: a"b becomes ["a\"b"] and then "a\"b", so callers
    // add no quotes themselves.
    return array.mid(1, array.size() - 2);
}

}  // namespace

QByteArray CorvelProjectDiagnostic::toOrderedJson() const
{
    // Keys here repeat those of fields() by hand, so a field added there must be added here too,
    // at its place in the order.
    QByteArray out = "{\"id\":" + jsonString(id) + ",\"filePath\":" + jsonString(filePath);
    if (relativePath) {
        out += ",\"relativePath\":" + jsonString(*relativePath);
    }
    out += ",\"line\":" + QByteArray::number(line) + ",\"column\":" + QByteArray::number(column);
    out += ",\"severity\":" + jsonString(severity) + ",\"message\":" + jsonString(message);
    if (rule) {
        out += ",\"rule\":" + jsonString(*rule);
    }
    return out + '}';
}

QByteArray CorvelProjectDiagnostic::toOrderedJson(const QList<CorvelProjectDiagnostic>& diagnostics)
{
    // Joining puts commas only between items, so an empty list gives [].
    QByteArrayList items;
    for (const CorvelProjectDiagnostic& diagnostic : diagnostics) {
        items.append(diagnostic.toOrderedJson());
    }
    return '[' + items.join(',') + ']';
}

QString CorvelProjectDiagnostic::locationText() const
{
    const QString place = relativePath ? *relativePath : QFileInfo(filePath).fileName();
    return place + u':' + QString::number(line) + u':' + QString::number(column);
}

QString CorvelProjectDiagnostic::displayMessage() const
{
    if (rule && !rule->isEmpty()) {
        return message + QStringLiteral(" (") + *rule + u')';
    }
    return message;
}

CorvelProjectDiagnosticSeverity CorvelProjectDiagnostic::displaySeverity() const
{
    // Lowercased first, so "ERROR" counts as an error here although the exact lookup above rejects
    // it.
    const QString lower = severity.toLower();
    if (lower == QStringLiteral("error")) {
        return CorvelProjectDiagnosticSeverity::error;
    }
    if (lower == QStringLiteral("warning")) {
        return CorvelProjectDiagnosticSeverity::warning;
    }
    return CorvelProjectDiagnosticSeverity::information;
}
