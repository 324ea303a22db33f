#include "KoJsonable.h"

#include "CorvelFileManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

CorvelError toCorvelError(kojsonable_error error)
{
    return CorvelError(QStringLiteral("KoUtilities.kojsonable_error"), static_cast<qint64>(error), {},
                       error == kojsonable_error::url_missing ? QStringLiteral("url_missing")
                                                              : QStringLiteral("json_serialize"));
}

namespace KoJson {
namespace {

bool allFinite(const QJsonValue& value)
{
    if (value.isDouble()) {
        return std::isfinite(value.toDouble());
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return allFinite(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return allFinite(v); });
    }
    return true;
}

}  // namespace

CorvelError encodingError()
{
    return CorvelError(CorvelError::kFileDomain, 4866,
                       QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
}

CorvelError decodingError()
{
    return CorvelError(CorvelError::kFileDomain, 4864,
                       QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

tl::expected<QByteArray, CorvelError> text(const QJsonValue& value, bool pretty)
{
    if (!allFinite(value)) {
        return tl::unexpected(encodingError());
    }
    const auto format = pretty ? QJsonDocument::Indented : QJsonDocument::Compact;
    if (value.isObject()) {
        QByteArray out = QJsonDocument(value.toObject()).toJson(format);
        return pretty ? out.trimmed() : out;
    }
    if (value.isArray()) {
        QByteArray out = QJsonDocument(value.toArray()).toJson(format);
        return pretty ? out.trimmed() : out;
    }
    // A bare scalar: written inside an array, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

tl::expected<QJsonValue, CorvelError> parse(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // A bare scalar parses when wrapped in an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        return wrapped.array().first();
    }
    return tl::unexpected(CorvelError(CorvelError::kFileDomain, CorvelError::FileReadCorruptFile,
                                      QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")));
}

QString utf8OrEmpty(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(bytes);
    return utf8.hasError() ? QString() : result;
}

tl::expected<void, CorvelError> writeFile(const QUrl& url, const QByteArray& bytes)
{
    const QString path = url.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, path));
    }
    return {};
}

tl::expected<QByteArray, CorvelError> readFile(const std::optional<QUrl>& url)
{
    if (!url || !CorvelFileManager::fileExists(url->toLocalFile())) {
        return tl::unexpected(toCorvelError(kojsonable_error::url_missing));
    }
    return CorvelFileManager::contentsOfFile(url->toLocalFile());
}

}  // namespace KoJson
