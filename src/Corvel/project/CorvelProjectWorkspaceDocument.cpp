#include "CorvelProjectWorkspaceDocument.h"

#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelJSONReader.h"
#include "KoJsonable.h"
#include "QelUrlUtility.h"

#include <QJsonDocument>

QJsonObject CorvelProjectWorkspaceDocument::toJson() const
{
    return QJsonObject{{QStringLiteral("schemaVersion"), schemaVersion}, {QStringLiteral("project"), project.toJson()}};
}

tl::expected<CorvelProjectWorkspaceDocument, CorvelError> CorvelProjectWorkspaceDocument::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelProjectWorkspaceDocument document;
    document.schemaVersion = reader.integer(QStringLiteral("schemaVersion"));
    document.project = reader.record<CorvelProject>(QStringLiteral("project"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return document;
}

tl::expected<CorvelProjectWorkspaceDocument, CorvelError> CorvelProjectWorkspaceDocument::fromFileData(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return tl::unexpected(KoJson::decodingError());
    }
    return decodeJson(document.object());
}

QByteArray CorvelProjectWorkspaceDocument::fileData() const
{
    return CorvelJSONFile::escapingSlashes(CorvelJSONFile::prettyText(toJson()));
}

tl::expected<QUrl, CorvelError> CorvelProjectWorkspaceDocument::supportDirectory(const QString& name)
{
    if (!QelUrlUtility::projectsURL) {
        return tl::unexpected(toCorvelError(CorvelProjectConfigurationError::projectFolderMissing()));
    }
    const QUrl directory = CorvelFileURL::appending(*QelUrlUtility::projectsURL, name, true);
    if (auto created = QelUrlUtility::createDirectory(directory); !created) {
        return tl::unexpected(created.error());
    }
    return directory;
}
