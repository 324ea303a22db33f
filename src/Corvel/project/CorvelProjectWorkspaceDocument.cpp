/*
 * Reads and writes the workspace file of a project and finds the directory it belongs in. Bytes
 * normally go through fromFileData(), which decodes completely or fails; salvage() is a separate,
 * lenient path that keeps what it can of the project. Writing takes the same field table in the
 * other direction.
 */
#include "CorvelProjectWorkspaceDocument.h"

#include "CorvelDamagedFile.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "KoJsonable.h"
#include "QelUrlUtility.h"

#include <QJsonDocument>

using CorvelJsonFields::required;

const CorvelJSONReader::Fields<CorvelProjectWorkspaceDocument>& CorvelProjectWorkspaceDocument::fields()
{
    static const CorvelJSONReader::Fields<CorvelProjectWorkspaceDocument> table{
        required("schemaVersion", &CorvelProjectWorkspaceDocument::schemaVersion),
        required("project", &CorvelProjectWorkspaceDocument::project)};
    return table;
}

tl::expected<CorvelProjectWorkspaceDocument, CorvelError> CorvelProjectWorkspaceDocument::fromFileData(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: a top-level array, for instance, gives the same error as text that
    // does not parse.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return tl::unexpected(KoJson::decodingError());
    }
    return decodeJson(document.object());
}

std::optional<CorvelProjectWorkspaceDocument> CorvelProjectWorkspaceDocument::salvage(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = CorvelDamagedFile::salvageObject(bytes);
    // The project object is the minimum worth keeping; without it there is nothing to fill a
    // document with.
    if (!object || !object->value(QLatin1String("project")).isObject()) {
        return std::nullopt;
    }
    std::optional<CorvelProject> project = CorvelProject::fields().salvage(object->value(QLatin1String("project")));
    if (!project) {
        return std::nullopt;
    }
    // The version is set to 1 whatever the damaged file says, so a missing or unreadable
    // schemaVersion does not prevent a salvage.
    return CorvelProjectWorkspaceDocument{1, *project};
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
    // Calling this can change the disk: asking for the directory also creates it, and a failure to
    // do so is returned to the caller.
    if (auto created = QelUrlUtility::createDirectory(directory); !created) {
        return tl::unexpected(created.error());
    }
    return directory;
}
