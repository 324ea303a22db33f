#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "CorvelProject.h"
#include "CorvelProjectConfiguration.h"

// The per-project workspace.json in the project's support directory:
// {schemaVersion, project}, both required when reading.
struct CorvelProjectWorkspaceDocument {
    qint64 schemaVersion = 1;
    CorvelProject project;

    static const CorvelJSONReader::Fields<CorvelProjectWorkspaceDocument>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProjectWorkspaceDocument, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
    // The file's bytes read back: a JSON object decoded as above.
    static tl::expected<CorvelProjectWorkspaceDocument, CorvelError> fromFileData(const QByteArray& bytes);
    // What still reads of bytes that do not decode (cut short, a value of
    // another type): the project's fields that read, under schema version 1.
    // Nothing when not even the project object can be found.
    static std::optional<CorvelProjectWorkspaceDocument> salvage(const QByteArray& bytes);
    // The file's bytes: pretty-printed, sorted keys, "/" escaped as the platform's writer does.
    QByteArray fileData() const;

    // <Projects folder>/<name>/, created when missing. Fails with
    // `projectFolderMissing` while the Projects folder is not known.
    static tl::expected<QUrl, CorvelError> supportDirectory(const QString& name);

    static inline const QString kFileName = QStringLiteral("workspace.json");

    bool operator==(const CorvelProjectWorkspaceDocument&) const = default;
};
