#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QFileSystemWatcher;

// Told when a watched folder changed; always called on the main thread.
class QelFSFolderMonitorProtocol {
public:
    virtual ~QelFSFolderMonitorProtocol() = default;
    virtual void folder_did_change(const QUrl& url) = 0;
};

// Watches one folder: entries created, removed or renamed, attributes, the
// folder itself deleted or moved. The watch runs in the file-system watcher
// of the monitor's (main) thread; the delegate hears of a change on the next
// turn of the main loop.
class QelFSFolderMonitor : public QObject {
    Q_OBJECT
public:
    explicit QelFSFolderMonitor(const QUrl& url);
    ~QelFSFolderMonitor() override;

    // False when already monitoring or when the folder cannot be opened.
    bool startMonitoring();
    void stopMonitoring();

    std::weak_ptr<QelFSFolderMonitorProtocol> folder_delegatex;

    int monitoredFolderFileDescriptor() const { return m_descriptor; }
    const QUrl& url() const { return m_url; }

private:
    void folderChanged();

    int m_descriptor = -1;
    QFileSystemWatcher* m_source = nullptr;
    QUrl m_url;
};
