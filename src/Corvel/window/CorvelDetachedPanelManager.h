#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelWorkspacePanelID.h"
#include "CorvelWorkspaceSubsystems.h"

class CorvelNativeWorkspaceModel;

enum class CorvelPanelDisplayMode { docked, detached };

// The rows of a panel's options menu: "Collapse All" (when the panel can),
// "Dock in Workspace" or "Open in Window", "Minimize", and "Remove from
// Toolbar" when the panel may be removed.
namespace CorvelPanelOptionsMenu {
QList<CorvelMenuRow> rows(CorvelPanelDisplayMode displayMode, std::function<void()> move,
                          std::function<void()> minimize, std::function<void()> remove,
                          std::optional<std::function<void()>> collapseAll, bool canRemove);
}

// A panel shown in a window of its own: the panel's view on the canvas,
// 7 points in from every edge. Deleted once closed.
class CorvelDetachedPanelWindow : public QWidget {
    Q_OBJECT
public:
    // Follows the selected theme from then on.
    CorvelDetachedPanelWindow(CorvelWorkspacePanelID panel, QWidget* content, const CorvelInk& ink);
    CorvelWorkspacePanelID panel() const { return m_panel; }
    // The window's canvas and its card or results panel in `ink`.
    void setInk(const CorvelInk& ink);
    // The user defaults key of the window's frame, shared by all projects.
    static QString frameKey(CorvelWorkspacePanelID panel);

Q_SIGNALS:
    void closing(CorvelDetachedPanelWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CorvelWorkspacePanelID m_panel;
    QWidget* m_content = nullptr;
};

// The owner of the panel windows of every project window in the process:
// at most one window per workspace and panel. The project window owns its
// model, so the manager holds the model only weakly, and closes every
// window of a workspace when that workspace's window goes (tearDown).
class CorvelDetachedPanelManager : public QObject, public CorvelDetachedPanelHost {
    Q_OBJECT
public:
    // Makes a panel's view for a detached window (display mode detached,
    // `close` closing the window); none leaves the window empty.
    using ContentFactory = std::function<QWidget*(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel,
                                                  std::function<void()> close)>;

    static std::shared_ptr<CorvelDetachedPanelManager> shared();
    // Makes the shared manager the detached-panel host of every workspace model.
    static void install();

    // Adds a maker of panel windows' content; a window gets the first
    // content any of them makes, asked in the order they were added.
    void addContentFactory(ContentFactory factory) { m_contentFactories.append(std::move(factory)); }

    // Shows the panel of that model in its own window, made when needed,
    // and brings it to the front.
    CorvelDetachedPanelWindow* show(CorvelWorkspacePanelID panel, CorvelNativeWorkspaceModel& model);
    // Closes that panel's window without telling the model; nothing when
    // there is none.
    void close(CorvelWorkspacePanelID panel, const QUuid& workspaceID);
    void closePanelWindow(const QUuid& workspaceID, CorvelWorkspacePanelID panel) override;
    // Closes every window of the workspace, telling its model nothing (its
    // project window is closing).
    void tearDown(const QUuid& workspaceID);
    // The user closed a detached window: the model forgets the panel. A
    // window the manager no longer holds does nothing.
    void windowWillClose(CorvelDetachedPanelWindow* window);

    CorvelDetachedPanelWindow* window(const QUuid& workspaceID, CorvelWorkspacePanelID panel) const;
    qsizetype windowCount() const { return m_entries.size(); }

private:
    struct Key {
        QUuid workspaceID;
        CorvelWorkspacePanelID panel;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.workspaceID, key.panel.rawValue()); }
    struct Entry {
        QPointer<CorvelDetachedPanelWindow> window;
        QPointer<CorvelNativeWorkspaceModel> model;
    };

    QHash<Key, Entry> m_entries;
    QList<ContentFactory> m_contentFactories;
};
