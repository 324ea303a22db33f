#include "CorvelProjectConfiguration.h"

#include "CorvelFileURL.h"
#include "CorvelJSONReader.h"

CorvelProjectConfigurationError CorvelProjectConfigurationError::unsupportedSchema(qint64 version)
{
    CorvelProjectConfigurationError error(Kind::unsupportedSchema);
    error.m_schemaVersion = version;
    return error;
}

CorvelProjectConfigurationError CorvelProjectConfigurationError::invalidRelativePath(const QString& path)
{
    CorvelProjectConfigurationError error(Kind::invalidRelativePath);
    error.m_path = path;
    return error;
}

CorvelProjectConfigurationError CorvelProjectConfigurationError::projectFolderMissing()
{
    return CorvelProjectConfigurationError(Kind::projectFolderMissing);
}

QString CorvelProjectConfigurationError::message() const
{
    switch (m_kind) {
    case Kind::unsupportedSchema:
        return QStringLiteral("This project uses Corvel project schema version %1, which this version of Corvel does not support.")
            .arg(m_schemaVersion);
    case Kind::invalidRelativePath:
        return QStringLiteral("The project configuration contains an invalid relative path: ") + m_path;
    case Kind::projectFolderMissing:
        return QStringLiteral("Open a project folder before creating its configuration.");
    }
    return {};
}

CorvelError toCorvelError(const CorvelProjectConfigurationError& error)
{
    return CorvelError(CorvelProjectConfigurationError::kDomain, static_cast<qint64>(error.kind()), error.message());
}

namespace {

template <typename T>
T take(CorvelJSONReader& reader, const QString& key, T (*decode)(CorvelJSONReader&))
{
    CorvelJSONReader nested(reader.object(key));
    if (reader.failed()) {
        return T{};
    }
    T value = decode(nested);
    if (nested.error()) {
        reader.fail(*nested.error());
    }
    return value;
}

CorvelProjectConfiguration::PythonSettings readPython(CorvelJSONReader& reader)
{
    CorvelProjectConfiguration::PythonSettings python;
    python.requirement = reader.optionalString(QStringLiteral("requires"));
    python.environment = reader.string(QStringLiteral("environment"));
    return python;
}

CorvelProjectConfiguration::ProjectMetadata readProject(CorvelJSONReader& reader)
{
    CorvelProjectConfiguration::ProjectMetadata project;
    project.id = reader.string(QStringLiteral("id"));
    project.name = reader.string(QStringLiteral("name"));
    project.python = take(reader, QStringLiteral("python"), readPython);
    project.sourceRoots = reader.stringList(QStringLiteral("sourceRoots"));
    project.testRoots = reader.stringList(QStringLiteral("testRoots"));
    return project;
}

CorvelProjectConfiguration::ToolSettings readTools(CorvelJSONReader& reader)
{
    CorvelProjectConfiguration::ToolSettings tools;
    tools.languageServer = reader.boolean(QStringLiteral("languageServer"));
    return tools;
}

CorvelProjectConfiguration::RunConfiguration readRun(CorvelJSONReader& reader)
{
    CorvelProjectConfiguration::RunConfiguration run;
    run.id = reader.string(QStringLiteral("id"));
    run.name = reader.string(QStringLiteral("name"));
    run.script = reader.optionalString(QStringLiteral("script"));
    run.module = reader.optionalString(QStringLiteral("module"));
    run.workingDirectory = reader.string(QStringLiteral("workingDirectory"));
    run.arguments = reader.stringList(QStringLiteral("arguments"));
    return run;
}

}  // namespace

tl::expected<CorvelProjectConfiguration, CorvelError> CorvelProjectConfiguration::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelProjectConfiguration configuration;
    configuration.schemaVersion = reader.integer(QStringLiteral("schemaVersion"));
    configuration.project = take(reader, QStringLiteral("project"), readProject);
    for (const QJsonValue& item : reader.array(QStringLiteral("runConfigurations"))) {
        CorvelJSONReader nested(item);
        const RunConfiguration run = readRun(nested);
        if (nested.error()) {
            reader.fail(*nested.error());
            break;
        }
        configuration.runConfigurations.append(run);
    }
    configuration.tools = take(reader, QStringLiteral("tools"), readTools);
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return configuration;
}

tl::expected<void, CorvelProjectConfigurationError> CorvelProjectConfiguration::validateRelativePath(const QString& path)
{
    const bool invalid = path.isEmpty() || path.startsWith(u'/') || path.startsWith(u'~') ||
                         path.split(u'/', Qt::KeepEmptyParts).contains(QStringLiteral(".."));
    if (invalid) {
        return tl::unexpected(CorvelProjectConfigurationError::invalidRelativePath(path));
    }
    return {};
}

tl::expected<void, CorvelProjectConfigurationError> CorvelProjectConfiguration::validate() const
{
    if (schemaVersion >= 2) {
        return tl::unexpected(CorvelProjectConfigurationError::unsupportedSchema(schemaVersion));
    }
    QStringList paths = project.sourceRoots + project.testRoots;
    paths.append(project.python.environment);
    for (const RunConfiguration& run : runConfigurations) {
        if (run.script) {
            paths.append(*run.script);
        }
        paths.append(run.workingDirectory);
    }
    for (const QString& path : paths) {
        if (auto valid = validateRelativePath(path); !valid) {
            return valid;
        }
    }
    return {};
}

tl::expected<QUrl, CorvelProjectConfigurationError> CorvelProjectConfiguration::resolveRelativePath(
    const QString& path, const QUrl& projectFolder)
{
    if (auto valid = validateRelativePath(path); !valid) {
        return tl::unexpected(valid.error());
    }
    const QUrl root = CorvelFileURL::standardized(projectFolder);
    if (path == QStringLiteral(".")) {
        return root;
    }
    const QUrl resolved = CorvelFileURL::standardized(CorvelFileURL::appending(root, path));
    if (!CorvelFileURL::path(resolved).startsWith(CorvelFileURL::path(root) + u'/')) {
        return tl::unexpected(CorvelProjectConfigurationError::invalidRelativePath(path));
    }
    return resolved;
}

QUrl CorvelProjectConfiguration::fileURL(const QUrl& projectFolder)
{
    return CorvelFileURL::appending(CorvelFileURL::appending(projectFolder, QStringLiteral(".corvel"), true),
                                    QStringLiteral("project.json"));
}
