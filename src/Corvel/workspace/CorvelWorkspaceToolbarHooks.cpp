/*
 * Holds the process-wide toolbar hooks and shows an item in the desktop's file manager. reveal()
 * tries the installed hook, then a D-Bus call, then opening the parent folder. The D-Bus reply
 * arrives after reveal() has returned, so its failure is handled in the watcher's callback.
 */
#include "CorvelWorkspaceToolbarHooks.h"

#include "CorvelWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

CorvelWorkspaceToolbarHooks& CorvelWorkspaceToolbarHooks::installed()
{
    static CorvelWorkspaceToolbarHooks hooks;
    return hooks;
}

namespace CorvelFileManagerReveal {

constexpr int kReplyTimeoutMilliseconds = 5000;

namespace {

// Opening the item itself would run or edit it: only its folder.
void openParentFolder(const QString& path)
{
    CorvelWorkspace::openURL(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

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
        // A space in the path is sent as %20; the empty string is the startup id of ShowItems.
        call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
        // Not waited for: a file manager started on demand may take a while.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMilliseconds));
        // The path is captured by value because reveal() has returned by then; the watcher has no
        // parent and frees itself below.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* call) {
            // No reply within 5000 ms also ends up here as an error.
            if (call->isError()) {
                openParentFolder(path);
            }
            call->deleteLater();
        });
        return;
    }
    openParentFolder(path);
}

}  // namespace CorvelFileManagerReveal
