// The pyright configuration that the analyze task writes for one run, and the
// helper-side warm-up of pyright.
#include "CorvelProjectToolExecutor.h"

#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace {

// A folder's path with links resolved where it exists, without "." and "..".
QString resolvedFolderPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist; such a path is merely cleaned,
    // with its links left as they are.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? path : canonical);
}

// "/" first, then each name: "/data/src" → ["/", "data", "src"].
QStringList pathComponents(const QString& path)
{
    QStringList components;
    // The root counts as a component of its own, so two absolute paths share at least one, and
    // hasOwnPyrightConfiguration can count the root as a level to search.
    if (path.startsWith(QLatin1Char('/'))) {
        components.append(QStringLiteral("/"));
    }
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        components.append(part);
    }
    return components;
}

// The file's text split at every kind of line break, empty lines dropped,
// each line trimmed of other white space.
bool declaresPyrightTable(const QString& text)
{
    // A CR LF pair splits into an extra empty piece, which SkipEmptyParts drops.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    for (QString line : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // The dot in the second test admits subtables such as [tool.pyright.x] but keeps out
        // longer names such as [tool.pyrightx].
        if (line == QLatin1String("[tool.pyright]") || line.startsWith(QLatin1String("[tool.pyright."))) {
            return true;
        }
    }
    return false;
}

// `relative` is the path of `folder` below the project, empty at the top. Only subfolders are
// tested for pyvenv.cfg, so the starting folder itself is not reported.
void collectVirtualEnvironments(const QString& folder, const QString& relative, QStringList& found)
{
    // Hidden entries are not listed, so ".venv" and every dot-folder stay unvisited.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Links are passed over so that one pointing back up the tree cannot make the recursion
        // endless.
        if (entry.isSymLink() || !entry.isDir()) {
            continue;
        }
        const QString name = entry.fileName();
        if (name == QLatin1String("node_modules") || name == QLatin1String("__pycache__")) {
            continue;
        }
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        // An environment is recorded and not entered: excluding its folder covers everything below
        // it, and its package tree need not be walked.
        if (QFileInfo(entry.filePath() + QStringLiteral("/pyvenv.cfg")).isFile()) {
            found.append(path);
            continue;
        }
        collectVirtualEnvironments(entry.filePath(), path, found);
    }
}

// Returned by reference, so an insert lasts for the rest of the process. Keys come from
// pyrightWarmUpKey.
QSet<QString>& warmedUpProjects()
{
    static QSet<QString> keys;  // main thread only
    return keys;
}

QJsonArray stringArray(const QStringList& strings)
{
    QJsonArray array;
    for (const QString& string : strings) {
        array.append(string);
    }
    return array;
}

}  // namespace

// These are relative to the project; analysisConfiguration puts the path to the project in front
// of each one before use.
const QStringList& CorvelProjectToolExecutor::fixedExcludePatterns()
{
    static const QStringList patterns = {
        QStringLiteral("**/.*"),          QStringLiteral("**/node_modules"), QStringLiteral("**/__pycache__"),
        QStringLiteral(".venv"),          QStringLiteral(".corvel-run"),     QStringLiteral(".corvel-packages"),
        QStringLiteral(".pytest_cache"),  QStringLiteral(".git"),
    };
    return patterns;
}

// Drops the leading components both paths share, then climbs once for each one left in `from` and
// descends through the rest of `to`. From /data/tmp/run to /data/src/demo the shared part is "/"
// and "data", which gives "../../src/demo". Equal folders give an empty string.
QString CorvelProjectToolExecutor::relativePath(const QString& fromFolder, const QString& toFolder)
{
    // Both sides are resolved because ".." follows the real tree. If /tmp is a link to
    // /private/tmp, a folder /tmp/x lies three levels below the root, not the two its text shows.
    const QStringList from = pathComponents(resolvedFolderPath(fromFolder));
    const QStringList to = pathComponents(resolvedFolderPath(toFolder));
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from.at(common) == to.at(common)) {
        ++common;
    }
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i) {
        parts.append(QStringLiteral(".."));
    }
    parts.append(to.mid(common));
    return parts.join(QLatin1Char('/'));
}

bool CorvelProjectToolExecutor::hasOwnPyrightConfiguration(const QUrl& projectURL)
{
    QString folder = CorvelFileURL::path(CorvelFileURL::standardized(projectURL));
    // The count bounds the climb: /data/src has three levels, /data/src, /data and "/". The parent
    // of "/" is "/" again, so a loop waiting for the path to run out would not end.
    const qsizetype levels = pathComponents(folder).size();
    for (qsizetype level = 0; level < levels; ++level) {
        // The root already ends in a slash; adding another would give "//pyrightconfig.json".
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (QFileInfo(prefix + QStringLiteral("pyrightconfig.json")).isFile()) {
            return true;
        }
        // When no text can be read, the folder counts as having no table and the climb goes on.
        if (const auto text = CorvelJSONFile::readUTF8(prefix + QStringLiteral("pyproject.toml"));
            text && declaresPyrightTable(*text)) {
            return true;
        }
        folder = QFileInfo(folder).path();
    }
    return false;
}

// Starts from the resolved folder, the same one relativePath measures to, so the paths found can
// be appended to its result.
QStringList CorvelProjectToolExecutor::virtualEnvironmentFolders(const QUrl& projectURL)
{
    QStringList found;
    collectVirtualEnvironments(resolvedFolderPath(CorvelFileURL::path(projectURL)), QString(), found);
    return found;
}

QJsonObject CorvelProjectToolExecutor::analysisConfiguration(const QString& configurationFolder, const QUrl& projectURL)
{
    const QString projectPath = CorvelFileURL::path(projectURL);
    QStringList extraPaths;
    // The project comes first, then the bundled packages, then the toolchain's. An absent path or
    // one that is not a folder is left out, and the order of the others is kept.
    for (const std::optional<QString>& path :
         {std::optional<QString>(projectPath), std::optional<QString>(CorvelBundle::resourceDirectory() + QStringLiteral("/site-packages")),
          CorvelBundledToolchain::pythonPackagesPath()}) {
        if (path && QFileInfo(*path).isDir()) {
            extraPaths.append(*path);
        }
    }

    const QString relative = relativePath(configurationFolder, projectPath);
    QStringList exclude;
    for (const QString& pattern : fixedExcludePatterns() + virtualEnvironmentFolders(projectURL)) {
        exclude.append(relative + QLatin1Char('/') + pattern);
    }
    return QJsonObject{
        {QStringLiteral("include"), QJsonArray{relative}},
        {QStringLiteral("exclude"), stringArray(exclude)},
        {QStringLiteral("executionEnvironments"), QJsonArray{QJsonObject{{QStringLiteral("root"), relative}}}},
        {QStringLiteral("extraPaths"), stringArray(extraPaths)},
    };
}

// Has three outcomes: a URL that the caller later hands to removeAnalysisConfiguration, an empty
// optional when no generated file is wanted, or an error. Both empty cases are settled before a
// folder is made, so they leave nothing to clean up.
tl::expected<std::optional<QUrl>, CorvelError> CorvelProjectToolExecutor::writeAnalysisConfiguration(
    const QUrl& projectURL, const QStringList& arguments)
{
    if (hasOwnPyrightConfiguration(projectURL)) {
        return std::optional<QUrl>();
    }
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-p") || argument == QLatin1String("--project") ||
            argument.startsWith(QLatin1String("--project="))) {
            return std::optional<QUrl>();
        }
    }
    // The folder has to exist before analysisConfiguration is called, since relativePath can
    // resolve links only in a path that exists.
    const auto folder = makeTemporaryWorkFolder(QStringLiteral("pyright-analysis"));
    if (!folder) {
        return tl::make_unexpected(folder.error());
    }
    const QString folderPath = CorvelFileURL::path(*folder);
    const QString file = folderPath + QStringLiteral("/pyrightconfig.json");
    const auto written =
        CorvelJSONFile::writeAtomically(file, CorvelJSONFile::compactText(analysisConfiguration(folderPath, projectURL)));
    // On failure the caller gets no URL to clean up with, so the folder is removed here.
    if (!written) {
        removeItemQuietly(*folder);
        return tl::make_unexpected(written.error());
    }
    return std::optional<QUrl>(CorvelFileURL::fileURL(file));
}

// Takes the URL of the file but deletes the folder around it with all its contents, so pass only
// what writeAnalysisConfiguration returned. An empty optional does nothing.
void CorvelProjectToolExecutor::removeAnalysisConfiguration(const std::optional<QUrl>& configurationURL)
{
    if (configurationURL) {
        removeItemQuietly(CorvelFileURL::deletingLastPathComponent(*configurationURL));
    }
}

// The control character keeps the two parts apart, so "/a" with "b" differs from "/ab" with no
// interpreter. No interpreter and an empty path give the same key.
QString CorvelProjectToolExecutor::pyrightWarmUpKey(const QUrl& projectURL,
                                                    const std::optional<QString>& customInterpreterPath)
{
    return CorvelFileURL::path(CorvelFileURL::standardized(projectURL)) + QChar(0x0001) +
           customInterpreterPath.value_or(QString());
}

QCoro::Task<void> CorvelProjectToolExecutor::preparePyrightThroughHelper(QUrl projectURL,
                                                                        std::optional<QString> customInterpreterPath,
                                                                        CorvelExternalHelperClient* client)
{
    const QString key = pyrightWarmUpKey(projectURL, customInterpreterPath);
    // The key is inserted after the await, so calls that overlap before the first success each
    // send the request.
    if (warmedUpProjects().contains(key)) {
        co_return;
    }
    QPointer<CorvelExternalHelperClient> helper(client ? client : &CorvelExternalHelperClient::shared());
    const QString task = QStringLiteral("analyze");
    QStringList arguments;
    arguments.append(QStringLiteral("--version"));
    auto result = co_await helper->runProjectTask(task, projectURL, arguments, false, customInterpreterPath);
    if (result) {
        warmedUpProjects().insert(key);
    }
}
