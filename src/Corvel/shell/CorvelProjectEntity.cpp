/*
 * Joins the recent projects with the bookmark store's instance identifiers and the catalog's
 * opening times, answers queries over the result and mirrors it into a JSON index. A query
 * rebuilds the list through allEntities() before filtering, so its answer follows the stores as
 * they are at that moment. For the index, start() observes the recent projects, requestRefresh()
 * folds requests into one queued timer, and refreshLoop() repeats refreshPass() until no request
 * came in during the last one.
 */
#include "CorvelProjectEntity.h"

#include "CorvelAtomicFile.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectCatalogStore.h"
#include "CorvelStandardPaths.h"
#include "CorvelUnifiedLog.h"
#include "QelBookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

std::optional<QString> instanceID(const QString& bookmarkID)
{
    QelBookmark& store = QelBookmark::shared();
    const QMutexLocker locker(&store.lock());
    return store.projectInstanceID(bookmarkID);
}

QString folderName(const QUrl& url)
{
    // cleanPath() drops a trailing slash, after which fileName() would be empty: "/work/demo/"
    // gives "demo". The root folder still gives an empty name.
    return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

// Letters without their accents, case-folded: "Ünïcode" and "unicode" meet.
QString searchForm(const QString& text)
{
    // Decomposition splits "Ü" into "U" and a combining mark, which the loop drops; without it the
    // accented letter would stay one character and be kept.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

bool writeIndex(const QJsonArray& entries)
{
    return CorvelAtomicFile::replace(CorvelSpotlightCoordinator::indexPath(),
                                     QJsonDocument(entries).toJson(QJsonDocument::Compact))
        .has_value();
}

}  // namespace

const QDateTime& CorvelProjectEntity::distantPast()
{
    // A valid date, so it sorts before real opening times and is written to the index as text,
    // where an invalid QDateTime would give an empty string.
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

QList<CorvelProjectEntity> CorvelProjectEntity::allEntities()
{
    QHash<QString, QDateTime> lastOpened;
    // The first record for a bookmark wins; later ones with the same bookmarkID are ignored.
    for (const CorvelProjectCatalogRecord& record : CorvelProjectCatalogStore::shared().bookmarkedProjects())
        if (!lastOpened.contains(record.bookmarkID))
            lastOpened.insert(record.bookmarkID, record.lastOpenedAt);
    QList<CorvelProjectEntity> entities;
    for (const CorvelRecentProject& recent : CorvelRecentProjectStore::shared().recentProjects()) {
        const std::optional<QString> id = instanceID(recent.bookmarkID);
        if (!id)
            continue;
        entities.append({*id, folderName(recent.url), lastOpened.value(recent.bookmarkID, distantPast())});
    }
    return entities;
}

std::optional<CorvelRecentProject> recentProject(const QString& entityID)
{
    // A missing identifier is an empty optional, which equals no string, so even an empty entityID
    // cannot match such a project.
    for (const CorvelRecentProject& recent : CorvelRecentProjectStore::shared().recentProjects())
        if (instanceID(recent.bookmarkID) == entityID)
            return recent;
    return std::nullopt;
}

QList<CorvelProjectEntity> CorvelProjectEntityQuery::entities(const QStringList& identifiers)
{
    const QSet<QString> wanted(identifiers.begin(), identifiers.end());
    QList<CorvelProjectEntity> out;
    // Walking the entities, not the identifiers, keeps their order: asking for b, a when a comes
    // first in the recent projects gives a, b.
    for (const CorvelProjectEntity& entity : CorvelProjectEntity::allEntities())
        if (wanted.contains(entity.id))
            out.append(entity);
    return out;
}

QList<CorvelProjectEntity> CorvelProjectEntityQuery::entities(const QString& matching)
{
    return filtered(CorvelProjectEntity::allEntities(), matching);
}

QList<CorvelProjectEntity> CorvelProjectEntityQuery::suggestedEntities()
{
    return CorvelProjectEntity::allEntities();
}

QList<CorvelProjectEntity> CorvelProjectEntityQuery::filtered(const QList<CorvelProjectEntity>& entities,
                                                             const QString& matching)
{
    if (matching.isEmpty())
        return entities;
    QList<CorvelProjectEntity> out;
    for (const CorvelProjectEntity& entity : entities)
        if (localizedStandardContains(entity.name, matching))
            out.append(entity);
    return out;
}

bool CorvelProjectEntityQuery::localizedStandardContains(const QString& text, const QString& part)
{
    return searchForm(text).contains(searchForm(part));
}

CorvelSpotlightCoordinator& CorvelSpotlightCoordinator::shared()
{
    // Never deleted, so this QObject is not torn down after the application object at exit.
    static auto* coordinator = new CorvelSpotlightCoordinator;
    return *coordinator;
}

CorvelSpotlightCoordinator::CorvelSpotlightCoordinator(QObject* parent) : QObject(parent) {}

QString CorvelSpotlightCoordinator::indexPath()
{
    return CorvelStandardPaths::applicationSupportDirectory() + u'/' + indexName + QStringLiteral(".json");
}

void CorvelSpotlightCoordinator::start()
{
    if (m_projectsObserver)
        return;
    const QPointer<CorvelSpotlightCoordinator> self(this);
    m_projectsObserver = CorvelNotificationCenter::defaultCenter().observe(
        CorvelRecentProjectStore::didChangeNotification, this, [self](const QVariantMap&) {
            if (self)
                self->requestRefresh();
        });
    requestRefresh();
}

void CorvelSpotlightCoordinator::requestRefresh()
{
    // Set before the early return, so a request made during a pass is not lost. Three requests in
    // one turn of the event loop queue one timer and so one pass, while the counter rises by 3.
    m_refreshRequested = true;
    ++m_shortcutParameterUpdates;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, &CorvelSpotlightCoordinator::refreshLoop);
}

void CorvelSpotlightCoordinator::stop()
{
    // Prevents further repeats only: a pass already queued still runs once, as refreshLoop() tests
    // the flag after its first pass.
    m_refreshRequested = false;
    if (m_projectsObserver) {
        QObject::disconnect(m_projectsObserver);
        m_projectsObserver = {};
    }
}

void CorvelSpotlightCoordinator::refreshLoop()
{
    do {
        // Cleared before the pass, so a request from the hook or from a directly connected slot of
        // passFinished sets it again and the loop goes round once more.
        m_refreshRequested = false;
        const bool succeeded = refreshPass();
        CorvelUnifiedLog::shared().write(succeeded ? CorvelLogType::Default : CorvelLogType::Error,
                                         succeeded ? QStringLiteral("[spotlight] refresh_succeeded")
                                                   : QStringLiteral("[spotlight] refresh_failed"));
        Q_EMIT passFinished(succeeded);
    } while (m_refreshRequested);
    m_refreshScheduled = false;
}

bool CorvelSpotlightCoordinator::refreshPass()
{
    ++m_passCount;
    const QList<CorvelProjectEntity> entities = CorvelProjectEntity::allEntities();
    if (!writeIndex({}))
        return false;
    if (m_passHook)
        m_passHook();
    // The emptying above has already left the right index for no projects.
    if (entities.isEmpty())
        return true;
    QJsonArray entries;
    for (const CorvelProjectEntity& entity : entities)
        entries.append(QJsonObject{{QStringLiteral("id"), entity.id},
                                   {QStringLiteral("title"), entity.name},
                                   {QStringLiteral("contentDescription"), QStringLiteral("Python project")},
                                   {QStringLiteral("lastOpenedAt"), entity.lastOpenedAt.toString(Qt::ISODate)}});
    return writeIndex(entries);
}
#include "moc_CorvelProjectEntity.cpp"
