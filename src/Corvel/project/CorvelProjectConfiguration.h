#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

// The errors of the project configuration file and the project support directory.
class CorvelProjectConfigurationError {
public:
    enum class Kind { unsupportedSchema, invalidRelativePath, projectFolderMissing };

    static CorvelProjectConfigurationError unsupportedSchema(qint64 version);
    static CorvelProjectConfigurationError invalidRelativePath(const QString& path);
    static CorvelProjectConfigurationError projectFolderMissing();

    Kind kind() const { return m_kind; }
    qint64 schemaVersion() const { return m_schemaVersion; }
    const QString& path() const { return m_path; }
    // The sentence for the user.
    QString message() const;

    bool operator==(const CorvelProjectConfigurationError&) const = default;

    static inline const QString kDomain = QStringLiteral("CorvelProjectSettings");

private:
    explicit CorvelProjectConfigurationError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    qint64 m_schemaVersion = 0;
    QString m_path;
};

CorvelError toCorvelError(const CorvelProjectConfigurationError& error);

// The project's own .corvel/project.json: maintained outside the application
// and only read by it. Decoding is strict: every required key must be present
// with its type; unknown keys are ignored.
struct CorvelProjectConfiguration {
    struct PythonSettings {
        std::optional<QString> requirement;  // the "requires" key, kept as written
        QString environment;               // relative path

        static const CorvelJSONReader::Fields<PythonSettings>& fields();
        static tl::expected<PythonSettings, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

        bool operator==(const PythonSettings&) const = default;
    };
    struct ProjectMetadata {
        QString id;
        QString name;
        PythonSettings python;
        QStringList sourceRoots;
        QStringList testRoots;

        static const CorvelJSONReader::Fields<ProjectMetadata>& fields();
        static tl::expected<ProjectMetadata, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

        bool operator==(const ProjectMetadata&) const = default;
    };
    struct RunConfiguration {
        QString id;
        QString name;
        std::optional<QString> script;  // relative path
        std::optional<QString> module;
        QString workingDirectory;  // relative path
        QStringList arguments;

        static const CorvelJSONReader::Fields<RunConfiguration>& fields();
        static tl::expected<RunConfiguration, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

        bool operator==(const RunConfiguration&) const = default;
    };
    struct ToolSettings {
        bool languageServer = true;

        static const CorvelJSONReader::Fields<ToolSettings>& fields();
        static tl::expected<ToolSettings, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

        bool operator==(const ToolSettings&) const = default;
    };

    qint64 schemaVersion = 1;
    ProjectMetadata project;
    QList<RunConfiguration> runConfigurations;
    ToolSettings tools;

    static const CorvelJSONReader::Fields<CorvelProjectConfiguration>& fields();
    static tl::expected<CorvelProjectConfiguration, CorvelError> decodeJson(const QJsonValue& json)
    {
        return fields().decode(json);
    }

    // Schema version below 2, then every relative path, in the file's order.
    tl::expected<void, CorvelProjectConfigurationError> validate() const;
    // Textual check: not empty, not starting with "/" or "~", no ".." part.
    static tl::expected<void, CorvelProjectConfigurationError> validateRelativePath(const QString& path);
    // The location the path names inside `projectFolder`; it must stay inside.
    static tl::expected<QUrl, CorvelProjectConfigurationError> resolveRelativePath(const QString& path,
                                                                                   const QUrl& projectFolder);
    // <project folder>/.corvel/project.json
    static QUrl fileURL(const QUrl& projectFolder);

    bool operator==(const CorvelProjectConfiguration&) const = default;
};
