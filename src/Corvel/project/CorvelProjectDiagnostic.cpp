#include "CorvelProjectDiagnostic.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

QJsonObject CorvelProjectDiagnostic::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("filePath"), filePath}};
    corvelInsertIfPresent(object, QStringLiteral("relativePath"), relativePath);
    object.insert(QStringLiteral("line"), line);
    object.insert(QStringLiteral("column"), column);
    object.insert(QStringLiteral("severity"), severity);
    object.insert(QStringLiteral("message"), message);
    corvelInsertIfPresent(object, QStringLiteral("rule"), rule);
    return object;
}

tl::expected<CorvelProjectDiagnostic, CorvelError> CorvelProjectDiagnostic::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelProjectDiagnostic diagnostic;
    diagnostic.id = reader.string(QStringLiteral("id"));
    diagnostic.filePath = reader.string(QStringLiteral("filePath"));
    diagnostic.relativePath = reader.optionalString(QStringLiteral("relativePath"));
    diagnostic.line = reader.integer(QStringLiteral("line"));
    diagnostic.column = reader.integer(QStringLiteral("column"));
    diagnostic.severity = reader.string(QStringLiteral("severity"));
    diagnostic.message = reader.string(QStringLiteral("message"));
    diagnostic.rule = reader.optionalString(QStringLiteral("rule"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return diagnostic;
}
