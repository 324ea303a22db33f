#include "QelFSAceBackend.h"

#include "CorvelRegularFile.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QelFSAceBackend& QelFSAceBackend::shared()
{
    static QelFSAceBackend backend;
    return backend;
}

tl::expected<void, CorvelError> QelFSAceBackend::loadModes()
{
    const auto file = corvelACEFolderFile(QString::fromUtf8("ace_mode.json"));
    if (!file) {
        return {};
    }
    auto bytes = CorvelRegularFile::contents(file->toLocalFile(), 16 * 1024 * 1024);
    if (!bytes) {
        return tl::unexpected(bytes.error().error);
    }
    return loadModes(*bytes);
}

tl::expected<void, CorvelError> QelFSAceBackend::loadModes(const QByteArray& json)
{
    const auto invalid = [] {
        return tl::unexpected(CorvelError(QString::fromUtf8("NSCocoaErrorDomain"), 4864,
                                          QString::fromUtf8("The data couldn’t be read because it isn’t in the correct format.")));
    };
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) {
        return invalid();
    }
    QList<QelFSAceMode> decoded;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        for (const char* key : {"name", "caption", "mode", "extensions"}) {
            if (!object.value(QLatin1String(key)).isString()) {
                return invalid();
            }
        }
        decoded.append({object.value(QString::fromUtf8("name")).toString(), object.value(QString::fromUtf8("caption")).toString(),
                        object.value(QString::fromUtf8("mode")).toString(), object.value(QString::fromUtf8("extensions")).toString()});
    }
    modes = decoded;
    for (const QelFSAceMode& mode : std::as_const(modes)) {
        for (const QString& piece : mode.extensions.split(u'|')) {
            supported_extension.insert(piece);
            if (piece.startsWith(u'^')) {
                supported_extension.insert(QString(piece).remove(u'^'));
            }
        }
    }
    return {};
}

std::optional<QUrl> corvelACEFolderFile(const QString& name)
{
    QelUrlUtility::waitForWebEditorFiles();
    if (!QelUrlUtility::aceURL) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(QDir(QelUrlUtility::aceURL->toLocalFile()).filePath(name));
}
