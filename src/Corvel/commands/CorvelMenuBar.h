#pragma once

#include "CorvelCommandItem.h"

#include <QHash>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

class CorvelCommandModel;
class QMenu;

// One window's menu bar, made from the command model: the menus in bar
// order (an empty one hidden), each holding its items by group, its
// dividers and its fixed and dynamic submenus, symbols as icons and keys on
// the actions. Titles and enabled states (and with them the keys) follow
// the model's `invalidated`, the window's workspace, the focused window and
// the active workspace; an item inside a disabled submenu is disabled too.
// Every action re-checks its rule when it runs. Keys the bar owns are taken
// off the window's other actions, so no key is ambiguous. Main thread only.
//
// A bar made `afterFirstFrame` shows its titles at once and fills its menus
// once its window's first frame is painted: before that, as soon as a menu
// opens, a key reaches the window or a caller asks for an action, a menu
// or the keys.
class CorvelMenuBar : public QMenuBar {
    Q_OBJECT
public:
    enum class Filling { now, afterFirstFrame };

    CorvelMenuBar(QWidget* window, CorvelNativeWorkspaceModel* workspace, CorvelCommandModel& model,
                  QWidget* parent = nullptr, Filling filling = Filling::now);

    CorvelCommandContext context() const;
    // The action of an item of the model, by id; nullptr when it has none.
    QAction* action(const QString& id) const;
    // The top-level menu of that title.
    QMenu* menu(const QString& title) const;
    // Every key an action of the bar carries.
    QList<QKeySequence> ownedKeys() const;

    // Every menu holds its items.
    bool isFilled() const { return m_unfilled.isEmpty(); }
    // Fills the menus that wait for it.
    void fillMenus();

    // Re-evaluates every title and enabled state now.
    void refresh();
    // The same, once: before a menu shows, before a key is matched to the
    // bar's keys, when a caller asks for an action, a menu or the keys, and
    // otherwise `kIdleRefreshMilliseconds` after the first change, so a burst
    // of changes (every keystroke changes the editor) costs one refresh.
    void scheduleRefresh();
    // The refresh a change scheduled, now; nothing when none waits.
    Q_INVOKABLE void refreshIfScheduled();
    // The first enabled action, in menu order, that `keys` trigger; nullptr
    // when none carries them or none of those is enabled. Before a key is
    // matched to the bar's keys, a waiting refresh is done for the actions
    // carrying it alone: the rest of the bar is not looked at.
    Q_INVOKABLE QAction* enabledActionFor(const QKeySequence& keys);
    static constexpr int kIdleRefreshMilliseconds = 100;

    // Made by every open bar; refreshes them all.
    static void refreshAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    struct Entry {
        QPointer<QAction> action;
        CorvelCommandItem item;
        // The submenus around it, outermost first: their rules hold too.
        QList<CorvelCommandItem> enclosing;
    };

    void rebuild();
    void ensureFilled() const;
    void fill(QMenu* menu, const QStringList& path, const QList<CorvelCommandItem>& enclosing);
    void fillDynamic(QMenu* menu, const CorvelCommandItem& submenu, const QList<CorvelCommandItem>& enclosing);
    QAction* makeAction(QMenu* menu, const CorvelCommandItem& item, const QList<CorvelCommandItem>& enclosing);
    bool isEnabled(const Entry& entry, const CorvelCommandContext& context) const;
    void run(const Entry& entry);
    void releaseOwnedKeys(QAction* other) const;
    // The bar's actions carrying `keys`, in menu order.
    QList<QPointer<QAction>> actionsCarrying(const QKeySequence& keys);
    // The refresh a change scheduled, for `carrying` alone: their enabled
    // states now, the rest of the bar left waiting.
    void refreshCarryingIfScheduled(const QList<QPointer<QAction>>& carrying);

    QPointer<QWidget> m_window;
    QPointer<CorvelNativeWorkspaceModel> m_workspace;
    CorvelCommandModel& m_model;
    QList<Entry> m_entries;
    QHash<QString, QAction*> m_byID;
    // Each key's actions and each action's entry, made again after the entries change.
    QHash<QKeySequence, QList<QPointer<QAction>>> m_actionsByKeys;
    QHash<const QAction*, QList<QKeySequence>> m_keysOfAction;
    QHash<const QAction*, qsizetype> m_entryOfAction;
    bool m_keysIndexed = false;
    bool m_refreshScheduled = false;
    QTimer* m_refreshTimer = nullptr;
    Filling m_filling = Filling::now;
    bool m_framePainted = false;
    // Top-level menus not filled yet, with their paths.
    QList<QPointer<QMenu>> m_unfilled;
};

namespace CorvelMenuBarHost {

// Gives `window` its menu bar over the shared command model (a main
// window's own menu bar, otherwise the top of its layout); `workspace` is
// the window's project, none for the launcher and settings windows.
CorvelMenuBar* attach(QWidget* window, CorvelNativeWorkspaceModel* workspace,
                      CorvelMenuBar::Filling filling = CorvelMenuBar::Filling::now);
// The window's bar, when it has one.
CorvelMenuBar* menuBar(QWidget* window);

}  // namespace CorvelMenuBarHost
