#include "CorvelWindowFrame.h"

#include "CorvelFileURL.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>

QString CorvelWindowFrame::projectKey(const QUrl& projectURL)
{
    // One key per folder, with or without its trailing slash.
    return QStringLiteral("Corvel.WindowFrame.Project.") +
           QDir::cleanPath(CorvelFileURL::standardized(projectURL).toLocalFile());
}

QString CorvelWindowFrame::launcherKey()
{
    return QStringLiteral("Corvel.WindowFrame.Launcher");
}

bool CorvelWindowFrame::keep(QWidget* window, const QString& key)
{
    const QByteArray saved = CorvelUserDefaults::standard().value(key).toByteArray();
    const bool restored = !saved.isEmpty() && window->restoreGeometry(saved);
    if (restored) {
        fitIntoScreen(window);
    }
    new CorvelWindowFrame(window, key);
    return restored;
}

void CorvelWindowFrame::fitIntoScreen(QWidget* window)
{
    // A frame kept on a larger or another screen: the screen it is mostly
    // on, else the primary one, holds the whole window.
    const QRect frame = window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(window->minimumSize()));
    fitted.moveLeft(std::clamp(fitted.left(), available.left(), std::max(available.left(), available.right() + 1 - fitted.width())));
    fitted.moveTop(std::clamp(fitted.top(), available.top(), std::max(available.top(), available.bottom() + 1 - fitted.height())));
    if (fitted != frame) {
        window->setGeometry(fitted);
    }
}

CorvelWindowFrame::CorvelWindowFrame(QWidget* window, const QString& key)
    : QObject(window), m_window(window), m_key(key)
{
    // A drag moves the window many times: one write once it rests.
    m_pending.setSingleShot(true);
    m_pending.setInterval(400);
    connect(&m_pending, &QTimer::timeout, this, &CorvelWindowFrame::save);
    window->installEventFilter(this);
}

bool CorvelWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_shown = true;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible()) {
                m_pending.start();
            }
            break;
        case QEvent::Hide:
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CorvelWindowFrame::save()
{
    m_pending.stop();
    // Not shown yet, the frame is nobody's choice; a minimized window's is
    // not where it shows again.
    if (!m_shown || m_window->isMinimized()) {
        return;
    }
    CorvelUserDefaults::standard().setValue(m_key, m_window->saveGeometry());
}

#include "moc_CorvelWindowFrame.cpp"
