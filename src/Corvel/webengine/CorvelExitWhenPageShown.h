#pragma once

// Ends the application once a web view has put on screen what it was given:
// after arm(), the page's second animation frame (the first that follows
// the content's layout) prints "shown" on standard output and ends the
// application. How the start benchmark learns that a file is shown in the
// web editor (CORVEL_EXIT_WHEN_SHOWN=file). Qt WebEngine only, so that the
// benchmark's bare page tells the same moment the same way.
#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

class CorvelExitWhenPageShown : public QObject {
public:
    explicit CorvelExitWhenPageShown(QWebEngineView* view)
        : QObject(view)
        , m_view(view)
    {
        connect(view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
            if (m_armed && title == QLatin1String(kShownTitle)) {
                m_armed = false;
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }
        });
    }

    // What the view shows now, or is about to be given, is the content to
    // wait for.
    void arm()
    {
        m_armed = true;
        m_view->page()->runJavaScript(
            QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => { document.title = '%1'; }));")
                .arg(QLatin1String(kShownTitle)));
    }

    // The content did not come: its frames end nothing.
    void disarm() { m_armed = false; }

private:
    static constexpr const char* kShownTitle = "corvel-exit-when-shown";
    QWebEngineView* m_view;
    bool m_armed = false;
};
