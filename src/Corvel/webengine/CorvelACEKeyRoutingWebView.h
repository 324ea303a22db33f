#pragma once

#include <QPointer>

#include "CorvelPageEditsWebView.h"

#include <algorithm>

class QKeyEvent;

// The web view that shows the editor page. Its undo action asks the page
// bridge (when one is linked) to run "undo"; nothing is linked for the
// workspace's view, so there it does nothing.
class QelFSAceEditorWKWebView : public CorvelPageEditsWebView {
    Q_OBJECT
public:
    explicit QelFSAceEditorWKWebView(QWidget* parent = nullptr);

    // The page bridge: runs a named editor command in the page.
    QPointer<QObject> editor_wv_delegatex;
    // Presents errors of the view's own actions.
    QPointer<QWidget> editor_controller;

    void web_undo();
    void web_share() {}
};

// The workspace's web editor view: a fixed set of shortcuts goes to the
// window's menu bar before the page sees it, a second set never reaches the
// page, everything else reaches the page unchanged. Keys arrive at the
// view's focus proxy (Chromium's widget), so the routing is an event filter
// there, for ShortcutOverride and KeyPress.
class CorvelACEKeyRoutingWebView : public QelFSAceEditorWKWebView {
    Q_OBJECT
public:
    explicit CorvelACEKeyRoutingWebView(QWidget* parent = nullptr);

    // The Edit menu's standard edits and "delete", asked by name of
    // whatever holds the focus: the page's editor keeps its own undo and
    // selection, so Undo, Redo, Select All and Delete are its commands; the
    // clipboard's go through the browser's editing actions, whose clipboard
    // events the editor answers. False for any other name.
    Q_INVOKABLE bool runStandardEdit(const QString& name);

    enum class Route { menu, blocked, page };
    // The table row the key and its modifiers (Shift, Ctrl, Alt, Meta; the
    // keypad flag and the rest ignored) match.
    static Route route(int key, Qt::KeyboardModifiers modifiers);

    // The routing, on the focus proxy's ShortcutOverride and KeyPress events.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Key presses let through to the page since it loaded. The web engine
    // hands them to the page on another channel than scripts, so a script
    // run right after a key may see the text without it; the page counts
    // the keys it has seen and the two counts tell when it has caught up.
    quint64 keysToPage() const { return m_keysToPage; }
    // Presses the page never saw (they came while it was not listening).
    void forgetKeys(quint64 lost) { m_keysToPage -= std::min(lost, m_keysToPage); }

protected:
    bool event(QEvent* event) override;

private:
    void watchFocusProxy();
    // The enabled action of the window's menu bar with this shortcut, triggered.
    bool triggerMenuAction(const QKeyEvent& key);

    QPointer<QWidget> m_watched;
    int m_menuHandledKey = 0;  // the key whose press the menu already ran
    quint64 m_keysToPage = 0;
};
