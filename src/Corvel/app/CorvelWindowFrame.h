#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QUrl;
class QWidget;

// A window's frame kept in the user defaults: the project windows, one per
// project folder, and the launcher come back where the user left them. The
// frame is read back when the window is made (one that no longer fits the
// available screen is brought within it) and written a moment after each
// move or resize, and when the window hides or closes. Main thread only.
class CorvelWindowFrame : public QObject {
    Q_OBJECT
public:
    // The keys: "Corvel.WindowFrame.Project." followed by the standardized
    // project folder's path, and "Corvel.WindowFrame.Launcher".
    static QString projectKey(const QUrl& projectURL);
    static QString launcherKey();

    // Restores `window`'s frame from `key` when one is kept (true), and
    // keeps it from now on; the keeper lives as the window's child.
    static bool keep(QWidget* window, const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CorvelWindowFrame(QWidget* window, const QString& key);
    static void fitIntoScreen(QWidget* window);
    void save();

    QWidget* m_window;
    QString m_key;
    QTimer m_pending;
    bool m_shown = false;
};
