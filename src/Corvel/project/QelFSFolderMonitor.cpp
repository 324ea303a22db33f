/*
 * Watches one folder through a `QFileSystemWatcher` and passes changes to a weakly held delegate.
 * A descriptor and a watcher are taken together by `startMonitoring` and released together by
 * `stopMonitoring`, which the destructor also calls.
 */
#include "QelFSFolderMonitor.h"

#include "CorvelFileURL.h"

#include <QFile>
#include <QFileSystemWatcher>

#include <fcntl.h>
#include <unistd.h>

QelFSFolderMonitor::QelFSFolderMonitor(const QUrl& url) : m_url(url) {}

QelFSFolderMonitor::~QelFSFolderMonitor()
{
    stopMonitoring();
}

bool QelFSFolderMonitor::startMonitoring()
{
    if (m_source || m_descriptor != -1) {
        return false;
    }
    const QString path = CorvelFileURL::path(m_url);
    // A descriptor that only names the folder, as an event-only open does.
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_descriptor == -1) {
        return false;
    }
    m_source = new QFileSystemWatcher(this);
    if (!m_source->addPath(path)) {
        // Closes the descriptor opened above; otherwise the next start would take the monitor for
        // a running one.
        stopMonitoring();
        return false;
    }
    connect(m_source, &QFileSystemWatcher::directoryChanged, this, &QelFSFolderMonitor::folderChanged);
    return true;
}

void QelFSFolderMonitor::stopMonitoring()
{
    if (m_source) {
        m_source->disconnect(this);
        delete m_source;
        m_source = nullptr;
    }
    if (m_descriptor != -1) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

void QelFSFolderMonitor::folderChanged()
{
    const QUrl changed = m_url;
    // The delegate may delete this monitor or be gone itself by the next turn, so both are checked
    // at delivery.
    QPointer<QelFSFolderMonitor> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, changed] {
            if (!self) {
                return;
            }
            if (auto delegate = self->folder_delegatex.lock()) {
                delegate->folder_did_change(changed);
            }
        },
        Qt::QueuedConnection);
}

#include "moc_QelFSFolderMonitor.cpp"
