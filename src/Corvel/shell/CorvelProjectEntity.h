#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "CorvelRecentProjectStore.h"

// A remembered project as the intents and the desktop's search see it,
// rebuilt from the recent projects, the bookmark store and the catalog each
// time it is needed; never stored.
struct CorvelProjectEntity {
    QString id;              // the project instance identifier of its bookmark
    QString name;            // the folder's name
    QDateTime lastOpenedAt;  // from the catalog, else the distant past

    static const QDateTime& distantPast();
    // The recent projects that have an instance identifier, in recent order.
    static QList<CorvelProjectEntity> allEntities();

    bool operator==(const CorvelProjectEntity&) const = default;
};

// The recent project whose instance identifier is `entityID`.
std::optional<CorvelRecentProject> recentProject(const QString& entityID);

// The three questions about project entities. The filtering is pure; the
// entities are built on the main thread.
struct CorvelProjectEntityQuery {
    // In allEntities() order, each once; unknown identifiers give nothing.
    static QList<CorvelProjectEntity> entities(const QStringList& identifiers);
    // Names containing `text`, ignoring letter case and accents; all for "".
    static QList<CorvelProjectEntity> entities(const QString& matching);
    static QList<CorvelProjectEntity> suggestedEntities();

    static QList<CorvelProjectEntity> filtered(const QList<CorvelProjectEntity>& entities, const QString& matching);
    static bool localizedStandardContains(const QString& text, const QString& part);
};

// Keeps the "CorvelProjects" index in step with the recent projects: a JSON
// file of the entities in the application's data folder, emptied then
// written whole per pass. Requests during a pass make one more pass.
class CorvelSpotlightCoordinator : public QObject {
    Q_OBJECT
public:
    static CorvelSpotlightCoordinator& shared();
    explicit CorvelSpotlightCoordinator(QObject* parent = nullptr);

    static inline const QString indexName = QStringLiteral("CorvelProjects");
    // <data folder>/CorvelProjects.json
    static QString indexPath();

    void start();
    void requestRefresh();
    void stop();

    bool isStarted() const { return static_cast<bool>(m_projectsObserver); }
    bool isRefreshing() const { return m_refreshScheduled; }
    int passCount() const { return m_passCount; }
    // Refreshing the shortcuts' project parameters has no desktop
    // counterpart: it is only counted.
    int shortcutParameterUpdates() const { return m_shortcutParameterUpdates; }
    // Runs between a pass's emptying and its writing (tests).
    void setPassHook(std::function<void()> hook) { m_passHook = std::move(hook); }

Q_SIGNALS:
    void passFinished(bool succeeded);

private:
    void refreshLoop();
    bool refreshPass();

    QMetaObject::Connection m_projectsObserver;
    bool m_refreshScheduled = false;
    bool m_refreshRequested = false;
    int m_passCount = 0;
    int m_shortcutParameterUpdates = 0;
    std::function<void()> m_passHook;
};
