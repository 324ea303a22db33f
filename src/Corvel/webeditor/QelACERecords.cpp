#include "QelACERecords.h"

#include "CorvelDataHelpers.h"
#include "CorvelRegularFile.h"
#include "CorvelXPCWireJson.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace QelACE {

namespace {

const QStringList& rawValues()
{
    static const QStringList values{QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("php"),
                                    QStringLiteral("css"),  QStringLiteral("scss"), QStringLiteral("sass"),
                                    QStringLiteral("less"), QStringLiteral("js"),   QStringLiteral("txt")};
    return values;
}

}  // namespace

QString editorFileTypeRawValue(EditorFileType type)
{
    return rawValues().at(int(type));
}

std::optional<EditorFileType> editorFileTypeFromRawValue(const QString& raw)
{
    const qsizetype index = rawValues().indexOf(raw);
    if (index < 0) {
        return std::nullopt;
    }
    return EditorFileType(index);
}

QString toBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString toBase64(const QString& text)
{
    return toBase64(text.toUtf8());
}

QString pageCall(const QString& function, const QList<QByteArray>& jsonArguments)
{
    // Written in place into one buffer: a document's call runs to
    // megabytes, and every join or concatenation would copy it again.
    qsizetype size = function.size() + 7;
    for (const QByteArray& argument : jsonArguments) {
        size += (argument.size() + 2) / 3 * 4 + 3;
    }
    QByteArray call;
    call.reserve(size);
    call.append("main.").append(function.toLatin1()).append('(');
    for (qsizetype i = 0; i < jsonArguments.size(); ++i) {
        if (i > 0) {
            call.append(',');
        }
        call.append('\'');
        CorvelXPCWire::appendBase64(call, jsonArguments.at(i));
        call.append('\'');
    }
    call.append(')');
    return QString::fromLatin1(call);
}

QString pageCall(const QString& function, const QByteArray& json)
{
    return pageCall(function, QList<QByteArray>() << json);
}

QString pageCall(const QString& function, const QByteArray& first, const QByteArray& second)
{
    return pageCall(function, QList<QByteArray>() << first << second);
}

std::optional<QString> documentText(const QByteArray& bytes)
{
    if (const auto encoding = stringEncoding(bytes)) {
        return encoding->decode(bytes);
    }
    return CorvelRegularFile::utf8Text(bytes);
}

std::optional<qint64> pageInteger(const QVariant& value)
{
    bool isNumber = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        isNumber = true;
        break;
    default:
        break;
    }
    if (!isNumber) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    if (!std::isfinite(number) || number > kLimit || number < -kLimit) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::trunc(number));
}

}  // namespace QelACE

QelACEContentModel::QelACEContentModel()
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

QelACEContentModel QelACEContentModel::forFile(const QUrl& url, const QString& contents)
{
    QelACEContentModel model;
    model.id = QelACE::toBase64(url.toString(QUrl::FullyEncoded));
    model.path = url.toLocalFile();
    model.contents = contents;
    model.file_type = QelACE::editorFileTypeFromRawValue(QFileInfo(url.path()).suffix()).value_or(QelACE::EditorFileType::txt);
    return model;
}

QJsonObject QelACEContentModel::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("contents"), contents},
                       {QStringLiteral("file_type"), QelACE::editorFileTypeRawValue(file_type)}};
}

QByteArray QelACEContentModel::toJsonData() const
{
    // Written by hand: the contents are a whole document, and going through
    // QJsonObject copies and re-encodes them several times. Same keys and
    // order as toJson() gives.
    QByteArray json;
    json.reserve(contents.size() + path.size() + id.size() + 64);
    json.append("{\"contents\":");
    CorvelXPCWire::appendJsonUtf8(json, contents.toUtf8());
    json.append(",\"file_type\":");
    CorvelXPCWire::appendJsonString(json, QelACE::editorFileTypeRawValue(file_type));
    json.append(",\"id\":");
    CorvelXPCWire::appendJsonString(json, id);
    json.append(",\"path\":");
    CorvelXPCWire::appendJsonUtf8(json, path.toUtf8());
    json.append('}');
    return json;
}

std::optional<QelACEContentModel> QelACEContentModel::fromJson(const QJsonObject& json)
{
    for (const char* key : {"id", "path", "contents", "file_type"}) {
        if (!json.value(QLatin1String(key)).isString()) {
            return std::nullopt;
        }
    }
    const auto type = QelACE::editorFileTypeFromRawValue(json.value(QStringLiteral("file_type")).toString());
    if (!type) {
        return std::nullopt;
    }
    QelACEContentModel model;
    model.id = json.value(QStringLiteral("id")).toString();
    model.path = json.value(QStringLiteral("path")).toString();
    model.contents = json.value(QStringLiteral("contents")).toString();
    model.file_type = *type;
    return model;
}

std::optional<QelACEEditorStatus> decodeEditorStatus(const QVariant& value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const auto integer = [&](const char* key) { return QelACE::pageInteger(object.value(QLatin1String(key)).toVariant()); };
    const auto line = integer("line");
    const auto column = integer("column");
    const auto tabSize = integer("tabSize");
    const QJsonValue lineEnding = object.value(QStringLiteral("lineEnding"));
    const QJsonValue usesSpaces = object.value(QStringLiteral("usesSpaces"));
    if (!line || !column || !tabSize || !lineEnding.isString() || !usesSpaces.isBool()) {
        return std::nullopt;
    }
    // A caret is in the file: no line or column before its start.
    if (*line < 0 || *column < 0) {
        return std::nullopt;
    }
    // A 64-bit integer field takes whole numbers only.
    for (const char* key : {"line", "column", "tabSize"}) {
        const double number = object.value(QLatin1String(key)).toDouble();
        if (number != std::trunc(number)) {
            return std::nullopt;
        }
    }
    QelACEEditorStatus status;
    status.line = *line;
    status.column = *column;
    status.lineEnding = lineEnding.toString();
    status.usesSpaces = usesSpaces.toBool();
    status.tabSize = *tabSize;
    return status;
}

QJsonObject QelACEProjectLanguageIntelligencePayload::toJson() const
{
    return QJsonObject{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("interpreterPath"), interpreterPath},
                       {QStringLiteral("pyrightReady"), pyrightReady},
                       {QStringLiteral("completionWords"), QJsonArray::fromStringList(completionWords)}};
}

QJsonObject QelACEProjectDiagnosticsPayload::toJson() const
{
    QJsonArray list;
    for (const QJsonObject& diagnostic : diagnostics) {
        list.append(diagnostic);
    }
    return QJsonObject{{QStringLiteral("diagnostics"), list}};
}

QJsonObject QelACELanguageCompletion::toJson() const
{
    QJsonObject json{{QStringLiteral("label"), label}};
    if (detail) {
        json.insert(QStringLiteral("detail"), *detail);
    }
    if (kind) {
        json.insert(QStringLiteral("kind"), double(*kind));
    }
    if (insertText) {
        json.insert(QStringLiteral("insertText"), *insertText);
    }
    return json;
}

QJsonObject QelACEProjectLanguageCompletionsPayload::toJson() const
{
    QJsonArray list;
    for (const QelACELanguageCompletion& completion : completions) {
        list.append(completion.toJson());
    }
    return QJsonObject{{QStringLiteral("requestID"), requestID}, {QStringLiteral("completions"), list}};
}

QJsonObject QelPreviewContentBucket::toJson() const
{
    QJsonObject json;
    const auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value) {
            json.insert(QLatin1String(key), *value);
        }
    };
    put("file_mime", file_mime);
    put("content", content);
    put("file_ext", file_ext);
    put("file_uti", file_uti);
    return json;
}

std::optional<QelPreviewContentBucket> QelPreviewContentBucket::fromJson(const QJsonObject& json)
{
    QelPreviewContentBucket bucket;
    bool ok = true;
    const auto take = [&](const char* key, std::optional<QString>& field) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString()) {
            field = value.toString();
        } else if (!value.isUndefined() && !value.isNull()) {
            ok = false;
        }
    };
    take("file_mime", bucket.file_mime);
    take("content", bucket.content);
    take("file_ext", bucket.file_ext);
    take("file_uti", bucket.file_uti);
    if (!ok) {
        return std::nullopt;
    }
    return bucket;
}
