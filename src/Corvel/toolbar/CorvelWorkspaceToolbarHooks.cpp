/*
 * Keeps the one shared set of toolbar hooks and shows a path in the desktop's file manager. A
 * reveal tries the installed hook first, then the session bus, and as a last resort opens the
 * folder that holds the item.
 */
#include "CorvelWorkspaceToolbarHooks.h"

#include "CorvelWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

CorvelWorkspaceToolbarHooks& CorvelWorkspaceToolbarHooks::installed()
{
    static CorvelWorkspaceToolbarHooks hooks;
    return hooks;
}

namespace CorvelFileManagerReveal {

void reveal(const QString& path)
{
    if (const auto& hook = CorvelWorkspaceToolbarHooks::installed().revealInFileManager) {
        hook(path);
        return;
    }
    const QUrl item = QUrl::fromLocalFile(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
        // Blocks the calling thread for up to 3000 ms; an error reply or a time-out falls through
        // to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return;
        }
    }
    // Opening the item itself would run or edit it: only its folder.
    CorvelWorkspace::openURL(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace CorvelFileManagerReveal
