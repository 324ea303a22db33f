/*
 * Sorts the keys typed in the editor view between the window's menu bar and the page, and turns
 * Edit menu requests into commands of the page's editor. Key events reach eventFilter() on the
 * focus proxy, and route() looks them up in two tables. One press can come twice, as a
 * ShortcutOverride and then as a KeyPress, and m_menuHandledKey links the two so that a menu
 * action runs once. The count of presses let through starts again with each page load.
 */
#include "CorvelACEKeyRoutingWebView.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelWindowKeys.h"

#include <QAction>
#include <QChildEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWebEnginePage>

#include <QCoro/QCoroTask>

namespace {

// Other flags are masked out: Ctrl+Alt+1 on the numeric keypad also carries the keypad flag and
// still matches its row in kBlocked.
constexpr Qt::KeyboardModifiers kCompared = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

struct Shortcut {
    int key;
    Qt::KeyboardModifiers modifiers;
};

// Command is Ctrl here and Option is Alt; Control takes the keys of
// docs/menu-keys.md (Debug Current File is Ctrl+Shift+F9, the view modes
// Ctrl+Alt+1 to 3).
const Shortcut kMenuRouted[] = {
    {Qt::Key_D, Qt::ControlModifier},
    {Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_L, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_F2, Qt::NoModifier},
    {Qt::Key_F2, Qt::ShiftModifier},
};

const Shortcut kBlocked[] = {
    {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_2, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_3, Qt::ControlModifier | Qt::AltModifier},
};

bool matches(const Shortcut& row, int key, Qt::KeyboardModifiers modifiers)
{
    // An exact match of the four modifiers, not a subset: Ctrl+Shift+D does not match the Ctrl+D
    // row.
    return row.key == key && row.modifiers == (modifiers & kCompared);
}

}  // namespace

QelFSAceEditorWKWebView::QelFSAceEditorWKWebView(QWidget* parent) : CorvelPageEditsWebView(parent) {}

void QelFSAceEditorWKWebView::web_undo()
{
    if (!editor_controller || !editor_wv_delegatex) {
        return;
    }
    // Called by name, so the view needs no knowledge of the bridge's class. The result only tells
    // whether the method was found and called, not whether the page carried out the undo.
    bool ok = QMetaObject::invokeMethod(editor_wv_delegatex, "run_commandx", Qt::DirectConnection,
                                        Q_ARG(QString, QStringLiteral("undo")));
    if (!ok && editor_controller) {
        QMessageBox::warning(editor_controller, tr("Undo"), tr("The editor could not undo."));
    }
}

CorvelACEKeyRoutingWebView::CorvelACEKeyRoutingWebView(QWidget* parent) : QelFSAceEditorWKWebView(parent)
{
    watchFocusProxy();
    // A new page counts its keys from nought.
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_keysToPage = 0; });
}

bool CorvelACEKeyRoutingWebView::runStandardEdit(const QString& name)
{
    static const QHash<QString, QString> commands{{QStringLiteral("undo"), QStringLiteral("undo")},
                                                  {QStringLiteral("redo"), QStringLiteral("redo")},
                                                  {QStringLiteral("selectAll"), QStringLiteral("selectall")},
                                                  {QStringLiteral("delete"), QStringLiteral("deleteSelection")}};
    // The script is sent without waiting: true means the name was recognised, not that the edit
    // has happened.
    if (const auto command = commands.constFind(name); command != commands.cend()) {
        page()->runJavaScript(CorvelACEBridgeModel::commandScript(*command));
        return true;
    }
    return CorvelPageEditsWebView::runStandardEdit(name);
}

CorvelACEKeyRoutingWebView::Route CorvelACEKeyRoutingWebView::route(int key, Qt::KeyboardModifiers modifiers)
{
    for (const Shortcut& row : kMenuRouted) {
        if (matches(row, key, modifiers)) {
            return Route::menu;
        }
    }
    for (const Shortcut& row : kBlocked) {
        if (matches(row, key, modifiers)) {
            return Route::blocked;
        }
    }
    return Route::page;
}

bool CorvelACEKeyRoutingWebView::event(QEvent* event)
{
    // Chromium's widget arrives as a child once the page renders.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded) {
        // The proxy may be set late or replaced, so it is looked up again on these events; an
        // unchanged proxy costs only a comparison.
        watchFocusProxy();
    }
    return QelFSAceEditorWKWebView::event(event);
}

void CorvelACEKeyRoutingWebView::watchFocusProxy()
{
    QWidget* proxy = focusProxy();
    if (!proxy || proxy == m_watched) {
        return;
    }
    if (m_watched) {
        m_watched->removeEventFilter(this);
    }
    m_watched = proxy;
    proxy->installEventFilter(this);
}

bool CorvelACEKeyRoutingWebView::triggerMenuAction(const QKeyEvent& key)
{
    QAction* action = CorvelWindowKeys::menuAction(this, key);
    if (!action) {
        return false;
    }
    action->trigger();
    return true;
}

bool CorvelACEKeyRoutingWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) {
        return QelFSAceEditorWKWebView::eventFilter(watched, event);
    }
    // Both event types that pass the check above are QKeyEvent objects, which the cast relies on.
    auto* key = static_cast<QKeyEvent*>(event);
    Route routed = route(key->key(), key->modifiers());
    // The page takes what the web engine counts as editing (Ctrl+E is the
    // end of the line on X11): every other key the menus bind is theirs.
    if (routed == Route::page && CorvelWindowKeys::windowTakes(this, *key)) {
        routed = Route::menu;
    }
    switch (routed) {
    case Route::menu:
        // For Ctrl+D the override runs the action and stores Key_D; the KeyPress that follows
        // finds the same key, clears it and is dropped.
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed here so the window's own shortcut handling does not run it a second time.
            if (triggerMenuAction(*key)) {
                event->accept();
                m_menuHandledKey = key->key();
                return true;
            }
            // No action ran, so an older key must not linger here and swallow the coming KeyPress.
            m_menuHandledKey = 0;
            return false;
        }
        if (m_menuHandledKey == key->key()) {
            m_menuHandledKey = 0;
            return true;
        }
        return triggerMenuAction(*key);
    case Route::blocked:
        // Accepting the override keeps the window's shortcuts from taking the key, and returning
        // true keeps both events from the page.
        event->accept();
        return true;
    case Route::page:
        // Overrides are not counted: typing "ab" adds 2, not 4.
        if (event->type() == QEvent::KeyPress) {
            ++m_keysToPage;
        }
        break;
    }
    return QelFSAceEditorWKWebView::eventFilter(watched, event);
}

#include "moc_CorvelACEKeyRoutingWebView.cpp"
