#include "CorvelProjectLauncherModel.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelRegularFile.h"
#include "CorvelStandardPaths.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Trimmed of tabs and the Unicode space separators, not of line breaks.
QString trimmedOfSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

QList<QStringView> lines(const QString& text)
{
    QList<QStringView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i).unicode())) {
            out.append(QStringView(text).mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(QStringView(text).mid(start));
    return out;
}

bool matches(const QString& text, const QString& query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

using Summaries = QHash<QString, QString>;

// Read on a worker: one pyproject.toml per project, each only when it is a
// regular file of at most 1 MiB, so a FIFO or a huge file costs nothing.
Summaries readSummaries(const QList<CorvelRecentProject>& projects)
{
    Summaries out;
    for (const CorvelRecentProject& project : projects) {
        if (const auto description = CorvelProjectLauncherModel::pyprojectDescription(project.url))
            out.insert(project.bookmarkID, *description);
        else
            out.remove(project.bookmarkID);
    }
    return out;
}

CorvelError writeError(const QString& path, const QString& reason)
{
    const CorvelError error = CorvelError::fileError(CorvelError::FileWriteUnknown, path);
    return CorvelError(error.domain(), error.code(),
                       reason.isEmpty() ? error.localizedDescription()
                                        : error.localizedDescription() + QStringLiteral(" (") + reason + u')',
                       error.description());
}

// Replaces the file in one step: a failed write leaves the old one whole.
tl::expected<void, CorvelError> writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return tl::unexpected(writeError(path, file.errorString()));
    return {};
}

}  // namespace

CorvelProjectLauncherModel::CorvelProjectLauncherModel(OpenProjectAction openProjectAction,
                                                       RemoveProjectAction removeProjectAction,
                                                       ChooseProjectAction chooseProject,
                                                       CorvelRecentProjectStore* store, QObject* parent)
    : QObject(parent),
      m_store(store ? *store : CorvelRecentProjectStore::shared()),
      m_openProjectAction(std::move(openProjectAction)),
      m_removeProjectAction(std::move(removeProjectAction)),
      m_chooseProject(std::move(chooseProject))
{
    reload();
}

void CorvelProjectLauncherModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
}

void CorvelProjectLauncherModel::reload()
{
    m_projects = m_store.recentProjects();
    Q_EMIT projectsChanged();

    const quint64 generation = ++m_generation;
    auto* watcher = new QFutureWatcher<Summaries>(this);
    connect(watcher, &QFutureWatcher<Summaries>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A later reload's descriptions win, whichever finishes first.
        if (generation != m_generation)
            return;
        m_readGeneration = generation;
        m_summaries = watcher->result();
        Q_EMIT summariesChanged();
    });
    watcher->setFuture(QtConcurrent::run(readSummaries, m_projects));
}

std::optional<QString> CorvelProjectLauncherModel::summary(const CorvelRecentProject& project) const
{
    const auto it = m_summaries.constFind(project.bookmarkID);
    if (it == m_summaries.constEnd())
        return std::nullopt;
    return *it;
}

QList<CorvelRecentProject> CorvelProjectLauncherModel::filteredProjects() const
{
    const QString query = m_query.trimmed();
    if (query.isEmpty())
        return m_projects;
    QList<CorvelRecentProject> out;
    for (const CorvelRecentProject& project : m_projects) {
        const auto description = summary(project);
        if (matches(displayName(project), query) || matches(CorvelFileURL::path(project.url), query) ||
            (description && matches(*description, query)))
            out.append(project);
    }
    return out;
}

QList<CorvelRecentProject> CorvelProjectLauncherModel::visibleProjects() const
{
    if (!m_query.trimmed().isEmpty())
        return filteredProjects();
    return m_projects.size() > kRecentLimit ? m_projects.first(kRecentLimit) : m_projects;
}

void CorvelProjectLauncherModel::openProject(const QUrl& folder) const
{
    if (m_openProjectAction)
        m_openProjectAction(folder);
}

void CorvelProjectLauncherModel::removeProject(const QString& bookmarkID) const
{
    if (m_removeProjectAction)
        m_removeProjectAction(bookmarkID);
}

void CorvelProjectLauncherModel::chooseProject() const
{
    if (m_chooseProject)
        m_chooseProject();
}

void CorvelProjectLauncherModel::createNewPythonProject()
{
    if (!m_prompts.chooseFolder)
        return;
    const CorvelNewProjectPanel panel{tr("New Python Project"), tr("Choose a name and location for the Python project."),
                                      tr("Create"), tr("My Python Project"), newProjectLocation()};
    const std::optional<QUrl> chosen = m_prompts.chooseFolder(panel);
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = CorvelFileURL::path(*chosen);
    CorvelUserDefaults::standard().setValue(kNewProjectLocationKey, QFileInfo(folder).absolutePath());
    const QString mainPath = folder + u'/' + kMainFileName;
    const QString pyprojectPath = folder + u'/' + kPyprojectFileName;

    // A chooser may hand back a folder that exists without asking: its files
    // are only replaced when the user says so.
    QStringList taken;
    for (const QString& name : {kMainFileName, kPyprojectFileName})
        if (CorvelFileManager::fileExists(folder + u'/' + name))
            taken.append(name);
    if (!taken.isEmpty() && !(m_prompts.confirmReplace && m_prompts.confirmReplace(*chosen, taken)))
        return;

    const auto fail = [this](const CorvelError& error) {
        if (m_prompts.showFailure)
            m_prompts.showFailure(error);
    };
    if (!QDir().mkpath(folder)) {
        fail(CorvelError::fileError(CorvelError::FileWriteUnknown, folder));
        return;
    }
    if (auto written = writeAtomically(mainPath, mainFileContents()); !written) {
        fail(written.error());
        return;
    }
    if (auto written = writeAtomically(pyprojectPath, pyprojectContents(packageName(CorvelFileURL::lastPathComponent(*chosen))));
        !written) {
        fail(written.error());
        return;
    }
    openProject(*chosen);
}

QUrl CorvelProjectLauncherModel::newProjectLocation()
{
    QStringList candidates;
    if (const std::optional<QString> last = CorvelUserDefaults::standard().string(kNewProjectLocationKey))
        candidates.append(*last);
    if (const QString documents = CorvelStandardPaths::documentsDirectory(); !documents.isEmpty())
        candidates.append(documents + QStringLiteral("/Corvel Projects"));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isAbsolute() && QFileInfo(candidate).isDir())
            return CorvelFileURL::fileURL(candidate, true);
    }
    return CorvelFileURL::fileURL(QDir::homePath(), true);
}

std::optional<QString> CorvelProjectLauncherModel::pyprojectDescription(const QUrl& folderURL)
{
    const auto bytes = CorvelRegularFile::contents(CorvelFileURL::path(folderURL) + u'/' + kPyprojectFileName,
                                                   kMaximumPyprojectSize);
    if (!bytes)
        return std::nullopt;
    const auto text = CorvelRegularFile::utf8Text(*bytes);
    if (!text)
        return std::nullopt;
    return pyprojectDescription(*text);
}

std::optional<QString> CorvelProjectLauncherModel::pyprojectDescription(const QString& text)
{
    // A line scanner, not a TOML parser: one-line double-quoted values only.
    bool inProjectTable = false;
    for (const QStringView line : lines(text)) {
        const QString trimmed = trimmedOfSpaces(line);
        if (trimmed.startsWith(u'[')) {
            inProjectTable = trimmed == QStringLiteral("[project]");
            continue;
        }
        if (!inProjectTable)
            continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0 || trimmedOfSpaces(QStringView(trimmed).left(equals)) != QStringLiteral("description"))
            continue;
        const QString value = trimmedOfSpaces(QStringView(trimmed).mid(equals + 1));
        if (value.size() < 3 || !value.startsWith(u'"') || !value.endsWith(u'"'))
            continue;
        // A triple-quoted string (its opening line alone ends with a quote
        // too) is not a one-line value: its quotes would be shown.
        if (value.startsWith(QStringLiteral("\"\"\"")))
            continue;
        return value.mid(1, value.size() - 2);
    }
    return std::nullopt;
}

QString CorvelProjectLauncherModel::packageName(const QString& folderName)
{
    QString name;
    for (const char32_t c : folderName.toUcs4()) {
        const bool kept = QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_';
        if (kept)
            name.append(QString::fromUcs4(&c, 1));
        else
            name.append(u'-');
    }
    name = name.toLower();
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name.at(start) == u'-' || name.at(start) == u'_'))
        ++start;
    while (end > start && (name.at(end - 1) == u'-' || name.at(end - 1) == u'_'))
        --end;
    return name.mid(start, end - start);
}

QString CorvelProjectLauncherModel::displayName(const CorvelRecentProject& project)
{
    return CorvelFileURL::lastPathComponent(project.url);
}

QByteArray CorvelProjectLauncherModel::mainFileContents()
{
    return QByteArrayLiteral("\"\"\"Your first Corvel project.\"\"\"\n"
                             "\n"
                             "def main() -> None:\n"
                             "    print(\"Hello from Corvel!\")\n"
                             "\n"
                             "\n"
                             "if __name__ == \"__main__\":\n"
                             "    main()");
}

QByteArray CorvelProjectLauncherModel::pyprojectContents(const QString& packageName)
{
    return QByteArrayLiteral("[project]\nname = \"") + packageName.toUtf8() +
           QByteArrayLiteral("\"\nversion = \"0.1.0\"\nrequires-python = \">=3.11\"\ndependencies = []");
}

#include "moc_CorvelProjectLauncherModel.cpp"
