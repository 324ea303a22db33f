#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelRecentProjectStore.h"

// What the new-project chooser is asked to show.
struct CorvelNewProjectPanel {
    QString title;
    QString message;
    QString prompt;
    QString nameFieldValue;
    // Where it starts; none: the chooser's own default.
    std::optional<QUrl> directory;
};

// The questions creating a project may ask; the launcher window puts
// dialogs behind them, tests their own answers. A missing chooser creates
// nothing, a missing replace question answers Cancel.
struct CorvelNewProjectPrompts {
    // The folder to create; none when the user cancelled.
    std::function<std::optional<QUrl>(const CorvelNewProjectPanel& panel)> chooseFolder;
    // Whether to replace `names` (files already in `folder`).
    std::function<bool(const QUrl& folder, const QStringList& names)> confirmReplace;
    std::function<void(const CorvelError& error)> showFailure;
};

// The state behind the launcher window: the remembered projects with the
// description each one's pyproject.toml gives, the search text and what it
// keeps, and the creation of a new Python project. It opens no window
// itself: the three actions it is given do. Main thread only.
class CorvelProjectLauncherModel : public QObject {
    Q_OBJECT
public:
    using OpenProjectAction = std::function<void(const QUrl& folder)>;
    using RemoveProjectAction = std::function<void(const QString& bookmarkID)>;
    using ChooseProjectAction = std::function<void()>;

    // The largest pyproject.toml read for a description.
    static constexpr qint64 kMaximumPyprojectSize = 1024 * 1024;
    // With an empty search, the list shows at most this many projects.
    static constexpr qsizetype kRecentLimit = 6;

    // Reads the projects of `store` (the process-wide one when none is
    // given) and reloads at once.
    CorvelProjectLauncherModel(OpenProjectAction openProjectAction, RemoveProjectAction removeProjectAction,
                               ChooseProjectAction chooseProject, CorvelRecentProjectStore* store = nullptr,
                               QObject* parent = nullptr);

    const QList<CorvelRecentProject>& projects() const { return m_projects; }
    const QHash<QString, QString>& summaries() const { return m_summaries; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);

    // The remembered projects now, at once; their descriptions are read on
    // a worker and published with `summariesChanged` (the earlier ones stay
    // until then).
    void reload();
    // Whether descriptions of the last reload are still being read.
    bool isReadingSummaries() const { return m_readGeneration != m_generation; }

    std::optional<QString> summary(const CorvelRecentProject& project) const;
    QList<CorvelRecentProject> filteredProjects() const;
    QList<CorvelRecentProject> visibleProjects() const;

    void setNewProjectPrompts(CorvelNewProjectPrompts prompts) { m_prompts = std::move(prompts); }
    // Asks for a name and a place, writes main.py and pyproject.toml there
    // and opens the folder.
    void createNewPythonProject();
    // Where a new project is proposed: the folder the last one was put in
    // while it is still a folder, else the documents folder's "Corvel
    // Projects", else the home folder.
    static QUrl newProjectLocation();
    static inline const QString kNewProjectLocationKey = QStringLiteral("Corvel.NewProjectLocation");

    void openProject(const QUrl& folder) const;
    void removeProject(const QString& bookmarkID) const;
    void chooseProject() const;

    // The description of the [project] table of the folder's pyproject.toml.
    static std::optional<QString> pyprojectDescription(const QUrl& folderURL);
    // The same, from the file's text.
    static std::optional<QString> pyprojectDescription(const QString& text);
    static QString packageName(const QString& folderName);
    // The display name of a project: the last component of its folder.
    static QString displayName(const CorvelRecentProject& project);

    static inline const QString kMainFileName = QStringLiteral("main.py");
    static inline const QString kPyprojectFileName = QStringLiteral("pyproject.toml");
    static QByteArray mainFileContents();
    static QByteArray pyprojectContents(const QString& packageName);

Q_SIGNALS:
    void projectsChanged();
    void summariesChanged();
    void queryChanged();

private:
    CorvelRecentProjectStore& m_store;
    QList<CorvelRecentProject> m_projects;
    QHash<QString, QString> m_summaries;
    QString m_query;
    OpenProjectAction m_openProjectAction;
    RemoveProjectAction m_removeProjectAction;
    ChooseProjectAction m_chooseProject;
    CorvelNewProjectPrompts m_prompts;
    // The reload under way, and the last one whose descriptions arrived.
    quint64 m_generation = 0;
    quint64 m_readGeneration = 0;
};
