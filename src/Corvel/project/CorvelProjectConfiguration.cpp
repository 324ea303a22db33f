/*
 * Reads, checks and resolves the settings kept in a project's .corvel/project.json. The field
 * tables cover only the JSON shape; validate() then judges the schema version and the paths as
 * text. resolveRelativePath() repeats the text check for its one path and also compares locations
 * on disk, which validate() does not do. Failures carry a kind plus the offending version or path,
 * and toCorvelError() converts them to the general error type.
 */
#include "CorvelProjectConfiguration.h"

#include <QFileInfo>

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

// Reads only the detail that the factory for this kind has set; the missing-folder kind has none.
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
    // The enumerator's numeric value becomes the error code, so reordering the kinds changes the
    // codes callers see.
    return CorvelError(CorvelProjectConfigurationError::kDomain, static_cast<qint64>(error.kind()), error.message());
}

using CorvelJsonFields::optional;
using CorvelJsonFields::required;
using Configuration = CorvelProjectConfiguration;

// .corvel/project.json: every key required but "requires", "script" and "module".
const CorvelJSONReader::Fields<Configuration::PythonSettings>& Configuration::PythonSettings::fields()
{
    // The key "requires" maps to a member of another name because requires is a keyword in C++20.
    static const CorvelJSONReader::Fields<PythonSettings> table{
        optional("requires", &PythonSettings::requirement),
        required("environment", &PythonSettings::environment)};
    return table;
}

const CorvelJSONReader::Fields<Configuration::ProjectMetadata>& Configuration::ProjectMetadata::fields()
{
    static const CorvelJSONReader::Fields<ProjectMetadata> table{
        required("id", &ProjectMetadata::id),
        required("name", &ProjectMetadata::name),
        required("python", &ProjectMetadata::python),
        required("sourceRoots", &ProjectMetadata::sourceRoots),
        required("testRoots", &ProjectMetadata::testRoots)};
    return table;
}

const CorvelJSONReader::Fields<Configuration::ToolSettings>& Configuration::ToolSettings::fields()
{
    static const CorvelJSONReader::Fields<ToolSettings> table{
        required("languageServer", &ToolSettings::languageServer)};
    return table;
}

const CorvelJSONReader::Fields<Configuration::RunConfiguration>& Configuration::RunConfiguration::fields()
{
    static const CorvelJSONReader::Fields<RunConfiguration> table{
        required("id", &RunConfiguration::id),
        required("name", &RunConfiguration::name),
        optional("script", &RunConfiguration::script),
        optional("module", &RunConfiguration::module),
        required("workingDirectory", &RunConfiguration::workingDirectory),
        required("arguments", &RunConfiguration::arguments)};
    return table;
}

const CorvelJSONReader::Fields<Configuration>& Configuration::fields()
{
    // A schemaVersion of 5 fits this table as well as 1 does; validate() is what turns it down.
    static const CorvelJSONReader::Fields<Configuration> table{
        required("schemaVersion", &Configuration::schemaVersion),
        required("project", &Configuration::project),
        required("runConfigurations", &Configuration::runConfigurations),
        required("tools", &Configuration::tools)};
    return table;
}

// Works on the text alone. ".." is refused only as a whole component: "a..b" passes, while
// "src/../lib" fails even though it would stay inside the project. "." passes and stands for the
// project folder.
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
    // Gathers the paths in a fixed order, and the first bad one is the one reported. A run's
    // module is not a path and is left out.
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
    // Returned early because the root does not begin with itself plus a slash and would fail the
    // prefix test below.
    if (path == QStringLiteral(".")) {
        return root;
    }
    const QUrl resolved = CorvelFileURL::standardized(CorvelFileURL::appending(root, path));
    // The added slash keeps siblings out: with root /w/app, /w/app2/x does not match /w/app/.
    if (!CorvelFileURL::path(resolved).startsWith(CorvelFileURL::path(root) + u'/')) {
        return tl::unexpected(CorvelProjectConfigurationError::invalidRelativePath(path));
    }
    // Judged again by real path: "src/passwd" with src a link to /etc is
    // outside, though it reads as inside.
    const QString realRoot = QFileInfo(CorvelFileURL::path(root)).canonicalFilePath();
    QString existing = CorvelFileURL::path(resolved);
    QString rest;
    // canonicalFilePath() is empty for a path that does not exist, so climb to the nearest
    // existing ancestor and keep the removed tail. For /w/app/out/new/a.txt with only /w/app/out
    // present, existing ends as /w/app/out and rest as /new/a.txt. If out links to /tmp, real
    // becomes /tmp/new/a.txt and is refused.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString real = QFileInfo(existing).canonicalFilePath() + rest;
    // realRoot is empty when the project folder does not exist; then there is nothing to compare
    // with and the textual test above decides alone.
    if (!realRoot.isEmpty() && real != realRoot && !real.startsWith(realRoot + u'/')) {
        return tl::unexpected(CorvelProjectConfigurationError::invalidRelativePath(path));
    }
    // The caller gets the path as written under the root, with links left unresolved.
    return resolved;
}

QUrl CorvelProjectConfiguration::fileURL(const QUrl& projectFolder)
{
    return CorvelFileURL::appending(CorvelFileURL::appending(projectFolder, QStringLiteral(".corvel"), true),
                                    QStringLiteral("project.json"));
}
