#include "CorvelFileWriter.h"

#include "CorvelAtomicFile.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QFile>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace {

// Never destroyed (the files belong to stores that live as long as the
// process); the process waits for its last writes when it exits.
QThreadPool& writer()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        std::atexit([] { writer().waitForDone(); });
        return created;
    }();
    return *pool;
}

struct PendingFile {
    QByteArray bytes;
    int permissions = 0;
};

QMutex g_pendingMutex;
QHash<QString, PendingFile> g_pending;
// The file the writer thread is replacing now, and its bytes.
QString g_writingPath;
QByteArray g_writingBytes;

void writeFile(const QString& path)
{
    PendingFile pending;
    {
        QMutexLocker lock(&g_pendingMutex);
        const auto found = g_pending.find(path);
        if (found == g_pending.end()) {
            return;
        }
        pending = std::move(*found);
        g_pending.erase(found);
        g_writingPath = path;
        g_writingBytes = pending.bytes;
    }
    // A private file is 0600 from its creation; other permissions are set
    // once it is in place.
    const auto permissions = QFileDevice::Permissions(pending.permissions);
    const bool privateFile = permissions == (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto replaced = CorvelAtomicFile::replace(
        path, pending.bytes, privateFile ? CorvelAtomicFile::Mode::privateFile : CorvelAtomicFile::Mode::keepPermissions);
    {
        QMutexLocker lock(&g_pendingMutex);
        g_writingPath.clear();
        g_writingBytes.clear();
    }
    if (!replaced) {
        // Logged on the main thread: a message from this one may arrive while
        // no one owns the log (QtTest crashes on a warning between tests).
        const QString message = replaced.error().description();
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [message] { qWarning("%s", qPrintable(message)); },
                                      Qt::QueuedConnection);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
        return;
    }
    if (pending.permissions != 0 && !privateFile) {
        QFile::setPermissions(path, permissions);
    }
}

}  // namespace

void CorvelFileWriter::enqueue(std::function<void()> write)
{
    writer().start(std::move(write));
}

void CorvelFileWriter::replaceFile(const QString& path, QByteArray bytes, int permissions)
{
    {
        QMutexLocker lock(&g_pendingMutex);
        const bool scheduled = g_pending.contains(path);
        g_pending.insert(path, PendingFile{std::move(bytes), permissions});
        if (scheduled) {
            return;  // the write already queued takes the new bytes
        }
    }
    enqueue([path] { writeFile(path); });
}

void CorvelFileWriter::waitForPendingWrites()
{
    writer().waitForDone();
}

std::optional<QByteArray> CorvelFileWriter::pendingBytes(const QString& path)
{
    QMutexLocker lock(&g_pendingMutex);
    if (const auto found = g_pending.constFind(path); found != g_pending.constEnd()) {
        return found->bytes;
    }
    if (g_writingPath == path) {
        return g_writingBytes;
    }
    return std::nullopt;
}
