#pragma once

// A folder on a full disk, for tests of what a write does when the space
// runs out. Where the test may mount (it runs as root, as CI does), the
// folder becomes a small tmpfs that fill() takes to the brim, so the real
// system call fails with ENOSPC. Elsewhere the atomic writer's own fault
// seam stands in: after fill(), every write of a file under the folder fails
// with ENOSPC. `how()` says which one runs, for the test's log.
#include "CorvelAtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtDebug>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class CorvelTestFullDisk {
public:
    // `folder` must exist and be empty; it is the mount point.
    explicit CorvelTestFullDisk(const QString& folder) : m_folder(QDir::cleanPath(folder))
    {
        const QByteArray path = QFile::encodeName(m_folder);
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0) {
            m_mounted = true;
            m_how = QStringLiteral("a 256 KiB tmpfs filled to the brim");
        } else {
            m_how = QStringLiteral("the atomic writer's fault seam (mounting a tmpfs failed: %1)")
                        .arg(qt_error_string(errno));
        }
        qInfo("full disk: %s", qPrintable(m_how));
    }
    ~CorvelTestFullDisk()
    {
        CorvelAtomicFile::setWriteFaultForTesting({});
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        }
    }
    CorvelTestFullDisk(const CorvelTestFullDisk&) = delete;
    CorvelTestFullDisk& operator=(const CorvelTestFullDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    const QString& how() const { return m_how; }

    // Takes all the space left; false when the disk would not fill.
    bool fill()
    {
        if (!m_mounted) {
            const QString under = m_folder + u'/';
            CorvelAtomicFile::setWriteFaultForTesting(
                [under](const QString& path, qint64) { return QDir::cleanPath(path).startsWith(under) ? ENOSPC : 0; });
            return true;
        }
        const int fd = ::open(QFile::encodeName(m_folder + QStringLiteral("/.filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(64 * 1024, 'f');
        // Big blocks, then single bytes until the last page is taken too.
        for (const qsizetype size : {block.size(), qsizetype(1)}) {
            while (::write(fd, block.constData(), size_t(size)) > 0) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QString m_folder;
    QString m_how;
    bool m_mounted = false;
};
