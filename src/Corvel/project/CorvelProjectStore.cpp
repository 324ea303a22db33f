/*
 * Keeps the open project's settings in memory and carries them to and from a workspace document
 * and, for a store that asks for it, the user defaults. Opening a folder saves the outgoing
 * project, finds the new one's document, loads the best copy there is, lays the folder's
 * configuration file over it and saves again. Setters change the project field and then call
 * save(); the assign functions leave the saving to their caller. The URL of the active workspace
 * document decides where save() writes, so it has to change in step with the project.
 */
#include "CorvelProjectStore.h"

#include "CorvelDamagedFile.h"
#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelProjectConfiguration.h"
#include "CorvelProjectWorkspaceDocument.h"
#include "CorvelUserDefaults.h"
#include "KoJsonable.h"
#include "KoLogger.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

// A static inside a function is made on first use, so callers needn't care about the order in
// which static objects are initialised. An empty value means the default folder.
std::optional<QUrl>& helperSupportOverride()
{
    static std::optional<QUrl> url;
    return url;
}

// Malformed text, empty input and a root that is an array all give the same empty result; callers
// treat each as no usable object.
std::optional<QJsonValue> parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return QJsonValue(document.object());
}

// A run configuration's place in a list, by identifier.
qsizetype indexOfConfiguration(const QList<CorvelRunConfiguration>& list, const QString& id)
{
    // The first match wins, and -1 means none. IDs are compared exactly, including case.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

void replaceOrAppend(QList<CorvelRunConfiguration>& list, const CorvelRunConfiguration& configuration)
{
    const qsizetype index = indexOfConfiguration(list, configuration.id);
    if (index >= 0) {
        // Replacing in place keeps the entry's position. That matters because the first
        // configuration serves as the fallback when the last used one can't be found.
        list[index] = configuration;
    } else {
        list.append(configuration);
    }
}

// Text of spaces alone counts as not given, so callers go on to their fallback; "  /work/app "
// becomes "/work/app".
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace

CorvelProjectStore& CorvelProjectStore::shared()
{
    // The instance is never deleted, so code that runs during static destruction can still reach
    // it. It is created with legacy defaults switched on.
    static CorvelProjectStore* store = new CorvelProjectStore(std::nullopt, true);
    return *store;
}

// Starts from the project last written under the general defaults key, or an empty one. A given
// root is opened afterwards, since setProjectRoot() first saves whatever project is in memory.
CorvelProjectStore::CorvelProjectStore(const std::optional<QUrl>& projectURL, bool persistsLegacyDefaults, QObject* parent)
    : QObject(parent), m_persistsLegacyDefaults(persistsLegacyDefaults)
{
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    if (const auto seed = legacyProject(defaultsKey)) {
        project = *seed;
        // Unless the stored flag says the interpreter mode was chosen explicitly, the stored mode
        // is dropped for embedded. No workspace document is active yet, so this save reaches at
        // most the defaults.
        if (!defaults.boolValue(interpreterModeExplicitDefaultsKey)) {
            project.interpreterMode = CorvelInterpreterMode::embedded;
            save();
        }
    } else {
        project = CorvelProject::empty();
    }
    if (projectURL) {
        setProjectRoot(projectURL);
    }
}

std::optional<CorvelProject> CorvelProjectStore::legacyProject(const QString& key) const
{
    const QVariant stored = CorvelUserDefaults::standard().value(key);
    // The value may come back as a string or as bytes; both become UTF-8 JSON. A missing key
    // yields empty bytes, which parseObject() turns away, so it ends as no project.
    const QByteArray bytes = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    const auto json = parseObject(bytes);
    if (!json) {
        return std::nullopt;
    }
    auto decoded = CorvelProject::decodeJson(*json);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

// Empty means the caller should use its next source: the file is absent, can't be read, can't be
// salvaged, or has a newer schema. Though const, this can change the disk, because a damaged
// document is moved aside and its readable part written back.
std::optional<CorvelProjectWorkspaceDocument> CorvelProjectStore::readWorkspaceDocument(const QUrl& url) const
{
    const QString path = CorvelFileURL::path(url);
    if (!CorvelFileManager::fileExists(path)) {
        return std::nullopt;
    }
    const auto bytes = CorvelFileManager::contentsOfFile(path);
    // A failed read passes its error through and_then, so document.error() holds the reason for a
    // read failure and for a decoding failure alike.
    auto document = bytes.and_then(CorvelProjectWorkspaceDocument::fromFileData);
    if (!document) {
        ALog.generic_log((bytes ? QStringLiteral("[Project] Setting aside the unreadable workspace document %1: %2")
                                : QStringLiteral("[Project] Ignoring unreadable workspace document %1: %2"))
                             .arg(path, document.error().localizedDescription()),
                         kolog_level::warning);
        // Without bytes the read itself failed, which says nothing about the content, so the file
        // stays where it is.
        if (!bytes) {
            return std::nullopt;
        }
        // The document as it was goes aside before anything is written in
        // its place; what still reads of it is written back at once.
        const std::optional<CorvelProjectWorkspaceDocument> kept = CorvelProjectWorkspaceDocument::salvage(*bytes);
        // The salvaged part is written only once the move has succeeded, so this write can't
        // replace the sole copy of the damaged file. The caller gets the salvaged project in
        // either case.
        if (!CorvelDamagedFile::setAside(path)) {
            ALog.generic_log(QStringLiteral("[Project] Could not set the unreadable workspace document %1 aside").arg(path),
                             kolog_level::error);
        } else if (kept) {
            CorvelJSONFile::writeAtomically(path, kept->fileData());
        }
        return kept;
    }
    if (document->schemaVersion > 1) {
        ALog.generic_log(QStringLiteral("[Project] Ignoring workspace document %1 of newer schema version %2")
                             .arg(path, QString::number(document->schemaVersion)),
                         kolog_level::warning);
        return std::nullopt;
    }
    return *document;
}

tl::expected<void, CorvelError> CorvelProjectStore::save()
{
    // The document first: when it cannot be written, nothing else is, so
    // no copy holds settings the document lacks.
    if (m_activeWorkspaceURL) {
        // The 1 is the schema version, and readWorkspaceDocument() turns away anything above it.
        // Raising one without the other would make the store refuse its own files.
        const CorvelProjectWorkspaceDocument document{1, project};
        // Opening a project saves it twice unchanged (its load, its root):
        // neither syncs the disk on the UI thread when the file is as it was.
        auto written =
            CorvelJSONFile::writeAtomicallyIfChanged(CorvelFileURL::path(*m_activeWorkspaceURL), document.fileData());
        if (!written) {
            ALog.generic_log(QStringLiteral("[Project] Could not save the workspace document: %1")
                                 .arg(written.error().localizedDescription()),
                             kolog_level::warning);
            return written;
        }
    }
    if (m_persistsLegacyDefaults) {
        // The same bytes go under two keys: the general one seeds the next store that is
        // constructed, and the one ending in the bookmark ID is what loadProject() falls back to
        // when that project has no usable document.
        const QByteArray compact = CorvelJSONFile::escapingSlashes(CorvelJSONFile::compactText(project.toJson()));
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        defaults.setValue(defaultsKey, compact);
        if (project.rootBookmarkID) {
            defaults.setValue(projectDefaultsKeyPrefix + *project.rootBookmarkID, compact);
        }
    }
    // A store with neither an active document nor legacy defaults writes nothing and still reports
    // success.
    return {};
}

// Opens a folder as the project, or unbinds the current one when none is given. The folder is
// remembered as a bookmark before loading, because loadProject() needs the bookmark ID to find the
// project's document and its stored copy.
void CorvelProjectStore::setProjectRoot(const std::optional<QUrl>& folderURL)
{
    if (!folderURL) {
        // Unbinding must not write the stripped record over the previous
        // project's workspace document: forget where that document is first.
        m_activeWorkspaceURL = std::nullopt;
        // Read before the path is cleared. A task result goes away together with the root it
        // belonged to; a project that had no root keeps its result.
        const bool hadRoot = project.rootPath.has_value();
        project.rootPath = std::nullopt;
        project.rootBookmarkID = std::nullopt;
        project.virtualEnvironmentPath = std::nullopt;
        project.terminalWorkingDirectoryPath = std::nullopt;
        if (hadRoot) {
            project.lastTaskResult = std::nullopt;
        }
        // With the document URL and the bookmark ID both gone, this reaches the general defaults
        // key at most, and the previous project's own copies keep their settings.
        save();
        return;
    }
    const QUrl folder = QelBookmark::folderURL(*folderURL);
    const QString folderPath = CorvelFileURL::path(folder);
    const QString bookmarkID = QelBookmark::shared().rememberFolder(*folderURL);
    loadProject(folder, bookmarkID);
    const std::optional<QString> remembered = project.rootPath;
    project.rootPath = folderPath;
    project.rootBookmarkID = bookmarkID;
    if (remembered != project.rootPath) {
        project.lastTaskResult = std::nullopt;
    }
    // Derived from the folder each time, so a stored path from an earlier location doesn't
    // survive: "/work/app" gives "/work/app/.venv". The path is set whether or not the environment
    // exists.
    project.virtualEnvironmentPath = folderPath + QStringLiteral("/.venv");
    // A directory loaded with the project wins; the folder fills in when there is none.
    if (!project.terminalWorkingDirectoryPath) {
        project.terminalWorkingDirectoryPath = folderPath;
    }
    save();
}

// Replaces the project in memory with the one belonging to the folder. The sources are tried in
// order: the workspace document, the defaults copy for this bookmark, then an empty project.
void CorvelProjectStore::loadProject(const QUrl& folderURL, const QString& bookmarkID)
{
    const QUrl folder = CorvelFileURL::standardized(folderURL);
    // A project seeded from the defaults already has a bookmark ID while no document has been
    // located, so the ID alone doesn't prove the project is loaded. When it is, the document is
    // just read again, and the project in memory stays if that gives nothing.
    if (project.rootBookmarkID == bookmarkID && m_activeWorkspaceURL) {
        if (const auto document = readWorkspaceDocument(*m_activeWorkspaceURL)) {
            project = document->project;
        }
        return;
    }
    // Saves the outgoing project while the document URL still points at its own file. Done after
    // the switch below, it would write the old settings into the new project's document.
    save();

    std::optional<QString> instanceID;
    {
        QelBookmark& bookmarks = QelBookmark::shared();
        // The block limits the lock to the lookup, so it is released before any file is read or
        // written.
        QMutexLocker locker(&bookmarks.lock());
        instanceID = bookmarks.projectInstanceID(bookmarkID);
    }
    // Cleared first, so that without an instance ID or a support directory the store holds no
    // document URL at all, rather than the previous project's.
    m_activeWorkspaceURL = std::nullopt;
    if (instanceID) {
        if (auto directory = CorvelProjectWorkspaceDocument::supportDirectory(*instanceID)) {
            m_activeWorkspaceURL = CorvelFileURL::appending(*directory, CorvelProjectWorkspaceDocument::kFileName);
        }
    }

    std::optional<CorvelProjectWorkspaceDocument> document;
    if (m_activeWorkspaceURL) {
        document = readWorkspaceDocument(*m_activeWorkspaceURL);
    }
    if (document) {
        project = document->project;
    } else if (const auto legacy = legacyProject(projectDefaultsKeyPrefix + bookmarkID)) {
        project = *legacy;
    } else {
        project = CorvelProject::empty();
        const QString python = CorvelFileURL::path(folder) + QStringLiteral("/.venv/bin/python");
        // A project with no stored settings starts in .venv mode only when both the environment's
        // Python and the helper's folder exist; otherwise the mode of the empty project stands.
        if (CorvelFileManager::fileExists(python) &&
            CorvelFileManager::fileExists(CorvelFileURL::path(helperSupportDirectoryURL()))) {
            project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        }
    }
    // The stored record may name an older location, so the root is set from the folder being
    // opened, whichever source the project came from.
    project.rootPath = CorvelFileURL::path(folder);
    project.rootBookmarkID = bookmarkID;
    // Comes after loading so the file's values override the stored ones, and before the save so
    // that they are kept.
    applyProjectConfiguration(folder);
    save();
}

bool CorvelProjectStore::configurationFileExists(const QUrl& folderURL) const
{
    return CorvelFileManager::fileExists(CorvelFileURL::path(CorvelProjectConfiguration::fileURL(folderURL)));
}

namespace {

// What of the configuration file failed, for the user: the file and, when
// the decoder names one, the key.
QString configurationProblemText(const QString& description, const std::optional<CorvelError>& error)
{
    QString detail = description;
    if (error) {
        static const QRegularExpression named(QStringLiteral(R"re(^(typeMismatch|keyNotFound)\("(.*)"\)$)re"));
        const QRegularExpressionMatch match = named.match(error->description());
        // An error described as keyNotFound("name") becomes "the key “name” is missing." With an
        // empty key, or any other form of description, the general text passed in is used.
        if (match.hasMatch() && !match.captured(2).isEmpty()) {
            detail = match.captured(1) == QLatin1String("keyNotFound")
                         ? QStringLiteral("the key “%1” is missing.").arg(match.captured(2))
                         : QStringLiteral("the key “%1” holds a value of another type.").arg(match.captured(2));
        }
    }
    return QStringLiteral(".corvel/project.json was not applied: ") + detail;
}

}  // namespace

// Lays the folder's configuration file over the loaded project. A missing file is normal and
// reports nothing; other failures are logged and kept in m_configurationProblem.
void CorvelProjectStore::applyProjectConfiguration(const QUrl& folderURL)
{
    // Reset before the file check, so a problem from the folder opened earlier doesn't stay on
    // show for one without a configuration file.
    m_configurationProblem.reset();
    if (!configurationFileExists(folderURL)) {
        return;
    }
    std::optional<CorvelError> decodeError;
    // decodeError is captured by reference, so the value assigned just before a call is the one
    // seen. Validation and path failures leave it empty, and their own message is shown as it is.
    const auto fail = [this, &decodeError](const QString& description) {
        ALog.generic_log(QStringLiteral("[Project Configuration] ") + description, kolog_level::error);
        // Shown where the project's status lists its configuration problems.
        m_configurationProblem = configurationProblemText(description, decodeError);
    };
    const auto decoded =
        CorvelFileManager::contentsOfFile(CorvelFileURL::path(CorvelProjectConfiguration::fileURL(folderURL)))
            .and_then([](const QByteArray& bytes) -> tl::expected<CorvelProjectConfiguration, CorvelError> {
                const auto json = parseObject(bytes);
                if (!json) {
                    return tl::unexpected(KoJson::decodingError());
                }
                return CorvelProjectConfiguration::decodeJson(*json);
            });
    if (!decoded) {
        decodeError = decoded.error();
        fail(decoded.error().localizedDescription());
        return;
    }
    if (auto valid = decoded->validate(); !valid) {
        fail(valid.error().message());
        return;
    }
    project.languageServerEnabled = decoded->tools.languageServer;
    for (const CorvelProjectConfiguration::RunConfiguration& entry : decoded->runConfigurations) {
        CorvelRunConfiguration configuration;
        configuration.id = entry.id;
        configuration.name = entry.name;
        // An entry may name a module and no script, in which case both script fields stay empty.
        if (entry.script) {
            const auto script = CorvelProjectConfiguration::resolveRelativePath(*entry.script, folderURL);
            if (!script) {
                fail(script.error().message());
                return;
            }
            configuration.scriptRelativePath = entry.script;
            configuration.scriptPath = CorvelFileURL::path(*script);
        }
        configuration.moduleName = entry.module;
        const auto workingDirectory = CorvelProjectConfiguration::resolveRelativePath(entry.workingDirectory, folderURL);
        if (!workingDirectory) {
            fail(workingDirectory.error().message());
            return;
        }
        configuration.workingDirectoryPath = CorvelFileURL::path(*workingDirectory);
        configuration.arguments = entry.arguments;
        // The entry read from the file brings no environment variables into the configuration
        // built here, so those stored under the same ID are carried over. Without this, opening
        // the project would wipe them, because the whole stored configuration is replaced.
        const qsizetype existing = indexOfConfiguration(project.runConfigurations, entry.id);
        if (existing >= 0) {
            configuration.environmentVariables = project.runConfigurations.at(existing).environmentVariables;
        }
        replaceOrAppend(project.runConfigurations, configuration);
    }
}

// Tries the resolved bookmark, then the saved path, then the application's current project. It
// isn't const: when the bookmark resolves to another place than the saved path, the new path is
// stored and saved.
std::optional<QUrl> CorvelProjectStore::projectRootURL()
{
    if (project.rootBookmarkID) {
        const auto record = QelBookmark::shared().bookmark(*project.rootBookmarkID);
        if (record && record->resolvedUrl) {
            const QUrl url = CorvelFileURL::standardized(*record->resolvedUrl);
            const QString path = CorvelFileURL::path(url);
            // Saving only on a difference matters because many methods here call this just to read
            // the root.
            if (project.rootPath != path) {
                project.rootPath = path;
                save();
            }
            return url;
        }
    }
    if (project.rootPath) {
        return CorvelFileURL::standardized(CorvelFileURL::fileURL(*project.rootPath, true));
    }
    if (QelUrlUtility::currentProjectURL) {
        return CorvelFileURL::standardized(*QelUrlUtility::currentProjectURL);
    }
    return std::nullopt;
}

// Follows the order of projectRootURL() but stops at the bookmark: an ID that can't be resolved
// reports bookmarkMissing, even though projectRootURL() may still return the saved path.
CorvelProjectAccessStatus CorvelProjectStore::projectAccessStatus() const
{
    if (project.rootBookmarkID) {
        const auto record = QelBookmark::shared().bookmark(*project.rootBookmarkID);
        return record && record->resolvedUrl ? CorvelProjectAccessStatus::bookmark
                                              : CorvelProjectAccessStatus::bookmarkMissing;
    }
    if (project.rootPath) {
        return CorvelProjectAccessStatus::savedPath;
    }
    return QelUrlUtility::currentProjectURL ? CorvelProjectAccessStatus::active : CorvelProjectAccessStatus::none;
}

std::optional<QString> CorvelProjectStore::relativePath(const QUrl& fileURL, const std::optional<QUrl>& projectRoot)
{
    if (!projectRoot) {
        return std::nullopt;
    }
    const QString file = CorvelFileURL::path(CorvelFileURL::standardized(fileURL));
    const QString root = CorvelFileURL::path(CorvelFileURL::standardized(*projectRoot));
    // The added slash keeps siblings out: with the root "/work/app", the file "/work/app2/main.py"
    // doesn't match, while "/work/app/src/main.py" does and gives "src/main.py".
    if (file != root && !file.startsWith(root + u'/')) {
        return std::nullopt;
    }
    QString rest = file.mid(root.size());
    while (rest.startsWith(u'/')) {
        rest.remove(0, 1);
    }
    while (rest.endsWith(u'/')) {
        rest.chop(1);
    }
    // The root itself leaves nothing after its prefix, so its own name is returned instead of an
    // empty path.
    return rest.isEmpty() ? CorvelFileURL::lastPathComponent(fileURL) : rest;
}

QUrl CorvelProjectStore::helperSupportDirectoryURL()
{
    // Checked on each call, so an override takes effect at once and clearing it brings the default
    // back. The default itself is worked out once.
    if (helperSupportOverride()) {
        return *helperSupportOverride();
    }
    // The helper's counterpart of our Application Support folder, in the XDG data home.
    static const QUrl url = CorvelFileURL::fileURL(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/CorvelHelper"), true);
    return url;
}

void CorvelProjectStore::setHelperSupportDirectoryURL(const std::optional<QUrl>& url)
{
    helperSupportOverride() = url;
}

// ---- Settings operations ------------------------------------------------

std::optional<QString> CorvelProjectStore::selectedCustomInterpreterPath() const
{
    if (project.interpreterMode != CorvelInterpreterMode::custom) {
        return std::nullopt;
    }
    const auto path = trimmedNonEmpty(project.customInterpreterPath);
    // Relative paths such as "bin/python" count as not selected. Whether the file exists isn't
    // checked here.
    if (!path || !path->startsWith(u'/')) {
        return std::nullopt;
    }
    return path;
}

// An ID that no longer matches a configuration falls back to the first in the list, so the result
// is empty only when the list is.
std::optional<CorvelRunConfiguration> CorvelProjectStore::activeRunConfiguration() const
{
    if (project.lastRunConfigurationID) {
        const qsizetype index = indexOfConfiguration(project.runConfigurations, *project.lastRunConfigurationID);
        if (index >= 0) {
            return project.runConfigurations.at(index);
        }
    }
    if (project.runConfigurations.isEmpty()) {
        return std::nullopt;
    }
    return project.runConfigurations.first();
}

// An unknown ID returns false without changing or saving anything. The search covers the saved
// configurations alone, not a detected one that availableRunConfigurations() adds to its result.
bool CorvelProjectStore::selectRunConfiguration(const QString& id)
{
    if (indexOfConfiguration(project.runConfigurations, id) < 0) {
        return false;
    }
    project.lastRunConfigurationID = id;
    save();
    return true;
}

void CorvelProjectStore::setRunConfigurations(const QList<CorvelRunConfiguration>& configurations, const QString& activeID)
{
    assignRunConfigurations(configurations, activeID);
    save();
}

// Changes memory without saving, so several assignments can share one save. The active ID is kept
// valid: with configurations a and b, asking for c selects a, and an empty list clears it.
void CorvelProjectStore::assignRunConfigurations(const QList<CorvelRunConfiguration>& configurations,
                                                 const QString& activeID)
{
    project.runConfigurations = configurations;
    if (configurations.isEmpty()) {
        project.lastRunConfigurationID = std::nullopt;
    } else if (indexOfConfiguration(configurations, activeID) >= 0) {
        project.lastRunConfigurationID = activeID;
    } else {
        project.lastRunConfigurationID = configurations.first().id;
    }
}

void CorvelProjectStore::saveRunConfiguration(const std::optional<CorvelRunConfiguration>& configuration,
                                              const std::optional<QString>& workingDirectoryPath,
                                              const QStringList& arguments,
                                              const QMap<QString, QString>& environmentVariables)
{
    CorvelRunConfiguration adopted;
    // Without a configuration, the settings go to the entry reserved for the current editor, under
    // its fixed ID, so repeated saves update one entry.
    if (configuration) {
        adopted = *configuration;
    } else {
        adopted.id = currentEditorConfigurationID;
        adopted.name = QStringLiteral("Current Editor");
    }
    // A blank directory means the project root, and no directory at all when there is no root. The
    // directory inside the given configuration is overwritten in each case.
    if (const auto given = trimmedNonEmpty(workingDirectoryPath)) {
        adopted.workingDirectoryPath = given;
    } else if (const auto root = projectRootURL()) {
        adopted.workingDirectoryPath = CorvelFileURL::path(*root);
    } else {
        adopted.workingDirectoryPath = std::nullopt;
    }
    // The separate parameters replace what the configuration carried, even when they are empty.
    adopted.arguments = arguments;
    adopted.environmentVariables = environmentVariables;
    replaceOrAppend(project.runConfigurations, adopted);
    project.lastRunConfigurationID = adopted.id;
    save();
}

// Builds the configuration for the file being edited, stores it under the fixed current-editor ID
// and makes it the active one. Settings from the entry already there are reused when they fit the
// file.
CorvelRunConfiguration CorvelProjectStore::currentEditorRunConfiguration(const std::optional<QUrl>& fileURL,
                                                                        const QString& fileName)
{
    const std::optional<QUrl> root = projectRootURL();
    const std::optional<QUrl> file =
        fileURL ? std::optional<QUrl>(CorvelFileURL::standardized(*fileURL)) : std::nullopt;

    // The project's terminal directory comes first, then the root, then the folder of the file.
    // With none of them the directory stays empty.
    std::optional<QString> defaultDirectory = project.terminalWorkingDirectoryPath;
    if (!defaultDirectory && root) {
        defaultDirectory = CorvelFileURL::path(*root);
    }
    if (!defaultDirectory && file) {
        defaultDirectory = CorvelFileURL::path(CorvelFileURL::deletingLastPathComponent(*file));
    }

    CorvelRunConfiguration made;
    made.id = currentEditorConfigurationID;
    if (file) {
        made.scriptPath = CorvelFileURL::path(*file);
        made.scriptRelativePath = relativePath(*file, root);
    }
    // A file inside the project shows its relative path, one outside it just its file name, and an
    // editor without a file URL the name passed in.
    made.name = made.scriptRelativePath ? *made.scriptRelativePath
                                        : (file ? CorvelFileURL::lastPathComponent(*file) : fileName);
    made.workingDirectoryPath = defaultDirectory;

    const qsizetype index = indexOfConfiguration(project.runConfigurations, currentEditorConfigurationID);
    if (index >= 0) {
        // This refers into the list that is assigned to further down, so everything needed from it
        // has to be copied into the new configuration first.
        const CorvelRunConfiguration& found = project.runConfigurations.at(index);
        // Arguments and environment belong to the file they were made for.
        if (!found.scriptPath || found.scriptPath == made.scriptPath) {
            made.arguments = found.arguments;
            made.environmentVariables = found.environmentVariables;
            // The earlier directory wins over the default worked out above, but only under the
            // same condition as the arguments; for another file the default applies.
            if (found.workingDirectoryPath) {
                made.workingDirectoryPath = found.workingDirectoryPath;
            }
        }
        project.runConfigurations[index] = made;
    } else {
        project.runConfigurations.append(made);
    }
    project.lastRunConfigurationID = currentEditorConfigurationID;
    save();
    return made;
}

QList<CorvelRunConfiguration> CorvelProjectStore::availableRunConfigurations()
{
    const auto root = projectRootURL();
    if (!root) {
        return project.runConfigurations;
    }
    // Scans the project's structure for this call. A caller that already has a structure can pass
    // it to the other overload and spare the scan.
    return availableRunConfigurations(inspectStructure(*root));
}

// Returns the saved configurations plus, at the end, one detected from the entry points if they
// don't cover it. The detected one goes into the returned list alone; the project isn't changed.
QList<CorvelRunConfiguration> CorvelProjectStore::availableRunConfigurations(
    const std::optional<CorvelProjectStructure>& structure)
{
    const auto root = projectRootURL();
    if (!root) {
        return project.runConfigurations;
    }
    const auto detected = detectedEntryPointConfiguration(root, structure);
    if (!detected) {
        return project.runConfigurations;
    }
    for (const CorvelRunConfiguration& configuration : project.runConfigurations) {
        // The same ID or the same script counts as covered. Both script paths must be set,
        // otherwise two module configurations without a script would compare equal.
        if (configuration.id == detected->id ||
            (configuration.scriptPath && detected->scriptPath && configuration.scriptPath == detected->scriptPath)) {
            return project.runConfigurations;
        }
    }
    return project.runConfigurations + QList<CorvelRunConfiguration>{*detected};
}

QStringList CorvelProjectStore::projectTaskArguments(CorvelProjectTask task) const
{
    // A task with nothing stored gives an empty list.
    return project.projectTaskArguments.value(corvelProjectTaskRawValue(task));
}

void CorvelProjectStore::setProjectTaskArguments(const QMap<QString, QStringList>& arguments)
{
    assignProjectTaskArguments(arguments);
    save();
}

// Replaces the whole map, so a task left out of the argument loses its stored arguments. Unknown
// keys and empty lists are dropped: "test" with "-q" and "mypy" with nothing leaves just "test".
void CorvelProjectStore::assignProjectTaskArguments(const QMap<QString, QStringList>& arguments)
{
    static const QSet<QString> kept{QStringLiteral("compile"), QStringLiteral("test"), QStringLiteral("ruff"),
                                    QStringLiteral("mypy"), QStringLiteral("analyze")};
    QMap<QString, QStringList> stored;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (kept.contains(it.key()) && !it.value().isEmpty()) {
            stored.insert(it.key(), it.value());
        }
    }
    project.projectTaskArguments = stored;
}

void CorvelProjectStore::setTerminalWorkingDirectory(const std::optional<QString>& path)
{
    assignTerminalWorkingDirectory(path);
    save();
}

void CorvelProjectStore::assignTerminalWorkingDirectory(const std::optional<QString>& path)
{
    // Blank input goes back to the project root; the directory ends up empty only when there is no
    // root either.
    if (const auto given = trimmedNonEmpty(path)) {
        project.terminalWorkingDirectoryPath = given;
    } else if (const auto root = projectRootURL()) {
        project.terminalWorkingDirectoryPath = CorvelFileURL::path(*root);
    } else {
        project.terminalWorkingDirectoryPath = std::nullopt;
    }
}

void CorvelProjectStore::setCloudServiceLink(const CorvelCloudServiceLink& link)
{
    // Keeps one link for each provider: the older one goes and the new one is added at the end, so
    // an updated link moves to the last place.
    project.cloudServiceLinks.removeIf([&](const CorvelCloudServiceLink& existing) { return existing.provider == link.provider; });
    project.cloudServiceLinks.append(link);
    save();
}

void CorvelProjectStore::removeCloudServiceLink(const QString& id)
{
    project.cloudServiceLinks.removeIf([&](const CorvelCloudServiceLink& existing) { return existing.id() == id; });
    save();
}

void CorvelProjectStore::recordAnalysisDiagnostics(const QList<CorvelProjectDiagnostic>& diagnostics)
{
    // One error, in any letter case, makes the run fail: "Warning" and "ERROR" give false and exit
    // code 1. An empty list passes with 0. The exit code is derived from this result, not taken
    // from a process.
    const bool ok = std::none_of(diagnostics.begin(), diagnostics.end(), [](const CorvelProjectDiagnostic& d) {
        return d.severity.toLower() == QStringLiteral("error");
    });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A record that is already for analyze is updated in place, so fields not set here, such as
    // its arguments, survive. A record of another task is replaced as a whole.
    if (project.lastTaskResult && project.lastTaskResult->task == CorvelProjectTask::analyze) {
        CorvelProjectTaskRecord& record = *project.lastTaskResult;
        record.ok = ok;
        record.exitCode = ok ? 0 : 1;
        record.finishedAt = now;
        record.diagnostics = diagnostics;
        record.stopped = false;
    } else {
        CorvelProjectTaskRecord record;
        record.task = CorvelProjectTask::analyze;
        record.ok = ok;
        record.exitCode = ok ? 0 : 1;
        record.finishedAt = now;
        record.arguments = QStringList{};
        record.diagnostics = diagnostics;
        record.stopped = false;
        project.lastTaskResult = record;
    }
    save();
}

void CorvelProjectStore::setStructureScanner(std::shared_ptr<const CorvelProjectStructureScanner> scanner)
{
    m_scanner = std::move(scanner);
}

CorvelProjectStructure CorvelProjectStore::inspectStructure(const QUrl& projectURL) const
{
    return structureScanner()->inspect(projectURL);
}

std::shared_ptr<const CorvelProjectStructureScanner> CorvelProjectStore::structureScanner() const
{
    // A scanner set on this store wins; setting null brings the shared one back.
    return m_scanner ? m_scanner : CorvelProjectStructureScanner::shared();
}

#include "moc_CorvelProjectStore.cpp"
