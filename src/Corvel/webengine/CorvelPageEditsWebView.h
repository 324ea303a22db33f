#pragma once

#include <QWebEngineView>

// A web view that takes the Edit menu's standard edits, asked by name of
// whatever holds the focus (the commands link nothing of the web engine):
// the browser's own editing actions, so a page shown read-only, a preview
// or a guide chapter, still copies and selects all from the menu bar.
class CorvelPageEditsWebView : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    // "undo", "redo", "cut", "copy", "paste" and "selectAll"; false for
    // any other name. A view of its own kind answers first with the same
    // name and signature.
    Q_INVOKABLE bool runStandardEdit(const QString& name);
};
