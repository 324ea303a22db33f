/*
 * Turns the command model into the real menus of one window and keeps their titles, enabled states
 * and keys in step with the state. rebuild() and fill() create the actions and record each with
 * its item in m_entries, which refresh(), run() and the key lookup all read. Change signals do not
 * refresh at once: they set a flag and start a timer, and whoever needs current states earlier
 * calls refreshIfScheduled(). Menus may be left empty until the window's first paint, so accessors
 * fill them first. Whatever changes m_entries must also clear m_keysIndexed.
 */
#include "CorvelMenuBar.h"

#include "CorvelApplicationCommands.h"
#include "CorvelCommandModel.h"
#include "CorvelDebugController.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelRunController.h"
#include "CorvelGitController.h"
#include "CorvelSymbols.h"

#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelNotificationCenter.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelTestingController.h"
#include "CorvelWindowKeys.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Holds guarded pointers and owns no bar: a destroyed bar leaves a null entry, which refreshAll()
// drops before it walks the list.
QList<QPointer<CorvelMenuBar>>& openBars()
{
    static QList<QPointer<CorvelMenuBar>> bars;
    return bars;
}

// Icons are cached by symbol name, in the normal and disabled text colours of the palette at the
// first request. An empty name gives an empty icon and is not cached.
QIcon symbolIcon(const QString& symbol)
{
    static QHash<QString, QIcon> icons;
    if (symbol.isEmpty())
        return {};
    const auto found = icons.constFind(symbol);
    if (found != icons.constEnd())
        return *found;
    const QPalette palette = QApplication::palette();
    const QIcon icon = CorvelSymbols::icon(symbol, 13, palette.color(QPalette::Active, QPalette::WindowText),
                                           palette.color(QPalette::Disabled, QPalette::WindowText));
    icons.insert(symbol, icon);
    return icon;
}

// Once per process: the inputs every bar's rules share.
void watchSharedInputs()
{
    // These connections have the application as their context, not a bar, so they outlast the bar
    // that made them and one set serves every window.
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    // Another window taking focus can change the active workspace.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [] { CorvelMenuBar::refreshAll(); });
    // A run of any window's project holds the helper; the run items of all read it.
    QObject::connect(&CorvelExternalHelperClient::shared(), &CorvelExternalHelperClient::activeRunIDChanged, qGuiApp,
                     [] { CorvelMenuBar::refreshAll(); });
    CorvelNotificationCenter::defaultCenter().observe(CorvelRecentProjectStore::didChangeNotification, qGuiApp,
                                                      [](const QVariantMap&) { CorvelCommandModel::shared().invalidate(); });
}

}  // namespace

// `workspace` may be null for a window without a project. Without a window there is no first paint
// to wait for, so the menus are then filled at once whatever `filling` says.
CorvelMenuBar::CorvelMenuBar(QWidget* window, CorvelNativeWorkspaceModel* workspace, CorvelCommandModel& model,
                             QWidget* parent, Filling filling)
    : QMenuBar(parent)
    , m_window(window)
    , m_workspace(workspace)
    , m_model(model)
    , m_filling(window ? filling : Filling::now)
{
    setObjectName(QStringLiteral("corvelMenuBar"));
    // The menus stay in the window on every desktop.
    setNativeMenuBar(false);
    openBars().append(this);
    watchSharedInputs();
    rebuild();
    connect(&m_model, &CorvelCommandModel::itemsChanged, this, &CorvelMenuBar::rebuild);
    connect(&m_model, &CorvelCommandModel::invalidated, this, &CorvelMenuBar::scheduleRefresh);
    if (workspace) {
        // Every slice a rule or title may read; a burst of changes is one refresh.
        for (auto changed : {&CorvelNativeWorkspaceModel::documentsChanged, &CorvelNativeWorkspaceModel::editorChanged,
                             &CorvelNativeWorkspaceModel::helperChanged,
                             &CorvelNativeWorkspaceModel::projectChanged, &CorvelNativeWorkspaceModel::treeChanged,
                             &CorvelNativeWorkspaceModel::diagnosticsChanged, &CorvelNativeWorkspaceModel::layoutChanged})
            connect(workspace, changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->terminals(), &CorvelTerminalController::changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->runs(), &CorvelRunController::changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->testing(), &CorvelTestingController::changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->git(), &CorvelGitController::changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->debugging(), &CorvelDebugController::changed, this, &CorvelMenuBar::scheduleRefresh);
        connect(&workspace->marks(), &CorvelMarksController::changed, this, &CorvelMenuBar::scheduleRefresh);
        // A workspace gone away (torn down, or activated elsewhere) moves
        // the active workspace of every window.
        connect(workspace, &QObject::destroyed, this, [] { CorvelMenuBar::refreshAll(); });
    }
    if (window) {
        // Lets eventFilter() see the window's key events and the actions added to it later.
        window->installEventFilter(this);
        // Any widget of the window may paint first.
        if (!isFilled())
            qApp->installEventFilter(this);
        // Covers the actions the window had before the bar. While the menus are still unfilled
        // this does nothing, and fillMenus() goes over the same actions again.
        for (QAction* other : window->actions())
            releaseOwnedKeys(other);
    }
}

CorvelCommandContext CorvelMenuBar::context() const
{
    return CorvelCommandContext{m_window, m_workspace};
}

QAction* CorvelMenuBar::action(const QString& id) const
{
    // Before filling, m_byID has no entries, so the lookup must come second. An unknown id gives
    // null.
    ensureFilled();
    return m_byID.value(id);
}

QMenu* CorvelMenuBar::menu(const QString& title) const
{
    ensureFilled();
    for (QAction* top : actions()) {
        if (top->menu() && top->text() == title)
            return top->menu();
    }
    return nullptr;
}

// Includes the keys of disabled actions, and repeats a key that several actions carry.
QList<QKeySequence> CorvelMenuBar::ownedKeys() const
{
    ensureFilled();
    QList<QKeySequence> keys;
    for (const Entry& entry : m_entries) {
        if (entry.action)
            keys += entry.action->shortcuts();
    }
    return keys;
}

void CorvelMenuBar::rebuild()
{
    for (QAction* top : actions()) {
        // Deferred, because a trigger that adds items to the model gets here while an action of
        // one of these menus is still emitting its signal.
        if (top->menu())
            top->menu()->deleteLater();
    }
    clear();
    m_entries.clear();
    m_byID.clear();
    m_unfilled.clear();
    m_keysIndexed = false;
    // Once the first frame is painted, a later rebuild fills the menus directly.
    const bool later = m_filling == Filling::afterFirstFrame && !m_framePainted;
    for (const QString& title : CorvelMenus::barOrder()) {
        QMenu* menu = addMenu(title);
        menu->setObjectName(title);
        // Its items' titles and states are current when it opens.
        connect(menu, &QMenu::aboutToShow, this, &CorvelMenuBar::refreshIfScheduled);
        if (later) {
            // Shown when it will hold an item, as a filled menu is.
            const QList<CorvelCommandItem> items = m_model.itemsIn({title});
            menu->menuAction()->setVisible(std::any_of(items.begin(), items.end(), [](const CorvelCommandItem& item) {
                return item.kind != CorvelCommandItem::Kind::divider;
            }));
            m_unfilled.append(menu);
            // Emitted before the menu measures its rows.
            connect(menu, &QMenu::aboutToShow, this, &CorvelMenuBar::fillMenus);
            continue;
        }
        // A menu holding no items, or just separators, counts as empty and is hidden, which
        // matches the test made above for unfilled menus.
        fill(menu, {title}, {});
        menu->menuAction()->setVisible(!menu->isEmpty());
    }
    refresh();
}

void CorvelMenuBar::fillMenus()
{
    if (isFilled())
        return;
    // The waiting list is emptied before the work starts, so a call that arrives while the menus
    // are being filled finds nothing left to do and cannot fill them twice.
    const QList<QPointer<QMenu>> waiting = std::exchange(m_unfilled, {});
    for (const QPointer<QMenu>& menu : waiting) {
        if (!menu)
            continue;
        disconnect(menu, &QMenu::aboutToShow, this, &CorvelMenuBar::fillMenus);
        fill(menu, {menu->objectName()}, {});
    }
    refresh();
    // Keys the window's other actions carry that the bar now owns.
    if (m_window) {
        for (QAction* other : m_window->actions())
            releaseOwnedKeys(other);
    }
}

void CorvelMenuBar::ensureFilled() const
{
    // Filling late is invisible to callers, so the const accessors may set it off. Afterwards a
    // pending refresh is carried out, so that the actions handed out have current states.
    auto* self = const_cast<CorvelMenuBar*>(this);
    if (!isFilled())
        self->fillMenus();
    self->refreshIfScheduled();
}

// Walks the model recursively. For {"View"} it meets the submenu "Tool Windows" and calls itself
// with {"View", "Tool Windows"}. `enclosing` grows by one submenu at each level, outermost first,
// and is stored with each entry so that isEnabled() can apply the rules around it.
void CorvelMenuBar::fill(QMenu* menu, const QStringList& path, const QList<CorvelCommandItem>& enclosing)
{
    for (const CorvelCommandItem& item : m_model.itemsIn(path)) {
        switch (item.kind) {
        case CorvelCommandItem::Kind::divider:
            menu->addSeparator();
            break;
        case CorvelCommandItem::Kind::action:
            makeAction(menu, item, enclosing);
            break;
        case CorvelCommandItem::Kind::submenu: {
            auto* submenu = new QMenu(item.title, menu);
            submenu->setObjectName(item.title);
            submenu->setIcon(symbolIcon(item.symbol));
            menu->addMenu(submenu);
            // The submenu's own action becomes an entry too, which is how refresh() updates its
            // title and greys the whole submenu.
            Entry entry{submenu->menuAction(), item, enclosing};
            m_entries.append(entry);
            m_keysIndexed = false;
            if (!item.id.isEmpty())
                m_byID.insert(item.id, submenu->menuAction());
            const QList<CorvelCommandItem> inside = enclosing + QList<CorvelCommandItem>{item};
            if (item.children) {
                // Listed once now, so that its actions and keys exist before the submenu is first
                // opened, and again at each opening. The lambda keeps copies of the item and its
                // surroundings, because the model's list can change in the meantime.
                fillDynamic(submenu, item, inside);
                connect(submenu, &QMenu::aboutToShow, this, [this, submenu, item, inside] { fillDynamic(submenu, item, inside); });
            } else {
                fill(submenu, path + QStringList{item.title}, inside);
            }
            break;
        }
        }
    }
}

void CorvelMenuBar::fillDynamic(QMenu* menu, const CorvelCommandItem& submenu, const QList<CorvelCommandItem>& enclosing)
{
    // The entries of the earlier listing go with their actions.
    for (QAction* old : menu->actions()) {
        // Must come before clear(), which deletes the actions: the id is still read from the old
        // action here, and the entries would otherwise outlive what they refer to.
        m_entries.removeIf([old](const Entry& entry) { return entry.action == old; });
        m_byID.remove(old->objectName());
    }
    m_keysIndexed = false;
    menu->clear();
    QList<CorvelCommandItem> children = submenu.children(context());
    // These items do not pass through the model's add(), so the find key rule has to be applied to
    // them here.
    CorvelCommandModel::updateFindShortcuts(children);
    for (const CorvelCommandItem& child : children) {
        if (child.kind == CorvelCommandItem::Kind::divider)
            menu->addSeparator();
        else
            makeAction(menu, child, enclosing);
    }
    refresh();
}

QAction* CorvelMenuBar::makeAction(QMenu* menu, const CorvelCommandItem& item, const QList<CorvelCommandItem>& enclosing)
{
    auto* action = new QAction(item.title, menu);
    action->setObjectName(item.id);
    action->setIcon(symbolIcon(item.symbol));
    action->setShortcuts(item.shortcuts);
    // The bar's keys reach their action wherever the focus is in the window
    // (the text view included); the text widgets keep their editing keys.
    action->setShortcutContext(Qt::WindowShortcut);
    // Holding a key down runs the command once, not repeatedly.
    action->setAutoRepeat(false);
    menu->addAction(action);
    m_entries.append(Entry{action, item, enclosing});
    m_keysIndexed = false;
    if (!item.id.isEmpty())
        m_byID.insert(item.id, action);
    // Finds the entry by its action at the moment of triggering. A captured reference or position
    // would go stale as soon as m_entries grows or a dynamic submenu is listed again.
    connect(action, &QAction::triggered, this, [this, action] {
        for (const Entry& entry : std::as_const(m_entries)) {
            if (entry.action == action) {
                run(entry);
                return;
            }
        }
    });
    return action;
}

// An item is enabled when its own rule and those of all the submenus around it hold; the first
// that fails decides.
bool CorvelMenuBar::isEnabled(const Entry& entry, const CorvelCommandContext& context) const
{
    for (const CorvelCommandItem& around : entry.enclosing) {
        if (!around.isEnabledIn(context))
            return false;
    }
    return entry.item.isEnabledIn(context);
}

void CorvelMenuBar::run(const Entry& entry)
{
    const CorvelCommandContext now = context();
    // The rule again: the state may have moved since the bar was refreshed.
    if (!isEnabled(entry, now) || !entry.item.trigger)
        return;
    const CorvelCommandItem item = entry.item;  // the entry may go while it runs
    item.trigger(now);
    // A command usually changes what rules read, so every bar on this model schedules a refresh.
    m_model.invalidate();
}

void CorvelMenuBar::refresh()
{
    // Cleared before the rules are evaluated, so a change reported during the loop schedules a new
    // refresh and is not lost. Stopping the timer spares a second pass for changes this one
    // already covers.
    m_refreshScheduled = false;
    if (m_refreshTimer)
        m_refreshTimer->stop();
    const CorvelCommandContext now = context();
    for (const Entry& entry : std::as_const(m_entries)) {
        if (!entry.action)
            continue;
        entry.action->setText(entry.item.titleIn(now));
        entry.action->setEnabled(isEnabled(entry, now));
    }
}

void CorvelMenuBar::scheduleRefresh()
{
    // Later calls of a burst return here without restarting the timer, so the delay counts from
    // the first change and steady changes cannot postpone the refresh for ever.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setSingleShot(true);
        m_refreshTimer->setInterval(kIdleRefreshMilliseconds);
        connect(m_refreshTimer, &QTimer::timeout, this, &CorvelMenuBar::refreshIfScheduled);
    }
    m_refreshTimer->start();
}

void CorvelMenuBar::refreshIfScheduled()
{
    if (m_refreshScheduled)
        refresh();
}

// Returns the actions that carry `keys`, in menu order, from an index built on demand. The index
// also records which keys each action had, so that eventFilter() can tell a change of keys from
// other changes, and where each action's entry stands in m_entries.
QList<QPointer<QAction>> CorvelMenuBar::actionsCarrying(const QKeySequence& keys)
{
    if (!m_keysIndexed) {
        m_actionsByKeys.clear();
        m_keysOfAction.clear();
        m_entryOfAction.clear();
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            // Positions are stored, so any insertion or removal in m_entries invalidates the
            // index.
            if (m_entries[i].action)
                m_entryOfAction.insert(m_entries[i].action, i);
        }
        // In menu order, as the menus list them: the first enabled one is the
        // key's. Each menu walked tells the bar of its changes from now on.
        const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* action : actions) {
                if (QMenu* menu = action->menu()) {
                    // Installing the same filter again when the index is remade does not add a
                    // second one.
                    menu->installEventFilter(this);
                    walk(menu->actions());
                } else {
                    const QList<QKeySequence> keys = action->shortcuts();
                    m_keysOfAction.insert(action, keys);
                    for (const QKeySequence& carried : keys)
                        m_actionsByKeys[carried].append(action);
                }
            }
        };
        walk(actions());
        m_keysIndexed = true;
    }
    return m_actionsByKeys.value(keys);
}

// Brings just the given actions up to date, so that a key press does not evaluate every rule. The
// flag and the timer are left alone: titles and all other actions still get their full refresh.
void CorvelMenuBar::refreshCarryingIfScheduled(const QList<QPointer<QAction>>& carrying)
{
    if (!m_refreshScheduled)
        return;
    const CorvelCommandContext now = context();
    for (const QPointer<QAction>& action : carrying) {
        // An action may have been deleted since it was indexed; it is then treated as having no
        // entry.
        const auto entry = action ? m_entryOfAction.constFind(action.get()) : m_entryOfAction.constEnd();
        if (entry != m_entryOfAction.constEnd())
            action->setEnabled(isEnabled(m_entries[*entry], now));
    }
}

// Several items may carry the same keys: with the first one disabled, the next enabled one in menu
// order is returned. Null means that no enabled item takes them.
QAction* CorvelMenuBar::enabledActionFor(const QKeySequence& keys)
{
    fillMenus();
    const QList<QPointer<QAction>> carrying = actionsCarrying(keys);
    refreshCarryingIfScheduled(carrying);
    for (const QPointer<QAction>& action : carrying) {
        if (action && action->isEnabled())
            return action;
    }
    return nullptr;
}

void CorvelMenuBar::refreshAll()
{
    openBars().removeIf([](const QPointer<CorvelMenuBar>& bar) { return bar.isNull(); });
    for (const QPointer<CorvelMenuBar>& bar : std::as_const(openBars()))
        bar->scheduleRefresh();
}

void CorvelMenuBar::actionEvent(QActionEvent* event)
{
    QMenuBar::actionEvent(event);
    // A top-level menu changing its text or visibility leaves the index valid; one joining or
    // leaving the bar changes what has to be walked.
    if (event->type() != QEvent::ActionChanged)
        m_keysIndexed = false;
}

bool CorvelMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // An action joining or leaving a menu, or taking other keys: the keys'
    // index is made again when next asked (an enabled state or title
    // changing, as every refresh does, leaves it).
    if (m_keysIndexed && watched != m_window && qobject_cast<QMenu*>(watched)) {
        if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) {
            m_keysIndexed = false;
        } else if (event->type() == QEvent::ActionChanged) {
            const QAction* changed = static_cast<QActionEvent*>(event)->action();
            // Compares with the keys recorded when the index was built, so a new title or enabled
            // state does not discard it.
            if (changed && m_keysOfAction.value(changed) != changed->shortcuts())
                m_keysIndexed = false;
        }
    }
    // An action given to the window later loses the keys the bar already owns.
    if (watched == m_window && event->type() == QEvent::ActionAdded)
        releaseOwnedKeys(static_cast<QActionEvent*>(event)->action());
    // A key goes to the focus widget and up to the window before the
    // shortcuts are matched: the menus' keys are there in time.
    if (watched == m_window && event->type() == QEvent::ShortcutOverride) {
        // The key's own actions are enough for this key; one carried in
        // another form (Qt also matches a shifted key by its unshifted
        // symbol) waits for the whole refresh, as every key did.
        fillMenus();
        const QList<QPointer<QAction>> carrying =
            actionsCarrying(CorvelWindowKeys::keysOf(*static_cast<QKeyEvent*>(event)));
        // No action under exactly these keys does not mean the key is free, so all states are
        // brought up to date before Qt matches it.
        if (carrying.isEmpty())
            refreshIfScheduled();
        else
            refreshCarryingIfScheduled(carrying);
    }
    // While waiting for the first frame the filter sits on the application and sees every object's
    // events, hence the tests for a widget belonging to this window.
    if (m_filling == Filling::afterFirstFrame && !m_framePainted && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window) {
        // Set first, so a second paint event does not schedule another fill, and a rebuild from
        // here on fills at once.
        m_framePainted = true;
        qApp->removeEventFilter(this);
        // Once this frame is finished.
        QTimer::singleShot(0, this, &CorvelMenuBar::fillMenus);
    }
    // Nothing above consumes an event; the base class decides.
    return QMenuBar::eventFilter(watched, event);
}

// Qt calls a shortcut ambiguous when two enabled actions in reach carry it, and then triggers
// neither. The bar therefore takes its keys away from the window's other actions. If the bar owns
// Ctrl+D, an action with Ctrl+D and F5 keeps F5.
void CorvelMenuBar::releaseOwnedKeys(QAction* other) const
{
    // A bar not filled owns no key yet; filling releases them.
    if (!other || other->shortcuts().isEmpty() || !isFilled())
        return;
    // The bar's own actions must keep their keys, even if one of them is also added to the window.
    for (const Entry& entry : m_entries) {
        if (entry.action == other)
            return;
    }
    const QList<QKeySequence> owned = ownedKeys();
    QList<QKeySequence> kept = other->shortcuts();
    // The shortcuts are written back just when something was removed, which avoids needless change
    // events.
    if (kept.removeIf([&](const QKeySequence& keys) { return owned.contains(keys); }) > 0)
        other->setShortcuts(kept);
}

namespace CorvelMenuBarHost {

CorvelMenuBar* attach(QWidget* window, CorvelNativeWorkspaceModel* workspace, CorvelMenuBar::Filling filling)
{
    if (!window)
        return nullptr;
    // A window gets one bar. A second call returns the first bar, and its `workspace` and
    // `filling` arguments have no effect.
    if (CorvelMenuBar* existing = menuBar(window))
        return existing;
    // Must come before the bar is made, whose constructor builds the menus from the model.
    CorvelApplicationCommands::installCommandSet();
    auto* bar = new CorvelMenuBar(window, workspace, CorvelCommandModel::shared(), window, filling);
    // A main window has its own place for a menu bar; any other window takes it through its
    // layout.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    return bar;
}

CorvelMenuBar* menuBar(QWidget* window)
{
    // Found by the object name the constructor sets. Searching direct children alone keeps a bar
    // deeper in the window from being mistaken for this window's.
    return window ? window->findChild<CorvelMenuBar*>(QStringLiteral("corvelMenuBar"), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace CorvelMenuBarHost

#include "moc_CorvelMenuBar.cpp"
