/*
 * Replaces a file by writing a sibling temporary and renaming it into place. A caller runs open(),
 * any number of write() calls, then commit(), which runs sync() itself when that was not done
 * before. Failures go through fail(), which keeps the first errno and calls cancel() to close and
 * unlink the temporary. m_fd and m_temporary record what still needs cleaning up, so each is reset
 * as soon as its resource is gone.
 */
#include "CorvelAtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_atomicFileFaultMutex;
CorvelAtomicFile::WriteFault g_atomicFileFault;

// The fault function runs with the mutex held, so it must not call setWriteFaultForTesting()
// itself: the lock is not recursive and the thread would wait for itself.
int injectedWriteFault(const QString& path, qint64 offset)
{
    QMutexLocker lock(&g_atomicFileFaultMutex);
    return g_atomicFileFault ? g_atomicFileFault(path, offset) : 0;
}

// The file a chain of links ends at (bounded, as the system bounds it).
QString linkTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

}  // namespace

CorvelAtomicFile::CorvelAtomicFile(QString path, Mode mode) : m_path(std::move(path)), m_mode(mode) {}

CorvelAtomicFile::~CorvelAtomicFile()
{
    if (!m_committed) {
        cancel();
    }
}

// Returns false so callers can write `return fail(...)`. A zero error is stored as EIO, because a
// non-zero m_error is what marks the file as failed.
bool CorvelAtomicFile::fail(int error)
{
    if (m_error == 0) {
        m_error = error != 0 ? error : EIO;
    }
    cancel();
    return false;
}

bool CorvelAtomicFile::open()
{
    // A repeated call on an open file succeeds without a second temporary; after a failure it
    // stays false and nothing is retried.
    if (m_fd >= 0 || m_error != 0) {
        return m_fd >= 0;
    }
    m_target = linkTarget(m_path);
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return fail(EISDIR);
    }
    // A file the user may not write is not replaced behind its back.
    if (exists && ::access(target.constData(), W_OK) != 0) {
        return fail(errno);
    }
    // The umask applies to a new file's mode, as it would to the file itself.
    const mode_t created = m_mode == Mode::privateFile ? 0600 : 0666;
    // O_EXCL refuses a name that is already taken, and only that error is worth another random
    // name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        m_temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
        if (m_fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        // No file was created here, so the name is forgotten first; otherwise cancel() could
        // unlink a file that belongs to someone else.
        m_temporary.clear();
        return fail(errno);
    }
    // The umask has already trimmed the mode given to open(): replacing a 0664 file under umask
    // 022 starts at 0644, and this restores 0664. The mask 07777 drops the file type bits.
    if (exists && m_mode == Mode::keepPermissions && ::fchmod(m_fd, existing.st_mode & 07777) != 0) {
        return fail(errno);
    }
    return true;
}

bool CorvelAtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0 || m_synced) {
        return fail(m_error != 0 ? m_error : EBADF);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        if (const int fault = injectedWriteFault(m_path, m_written)) {
            return fail(fault);
        }
        // The system may take fewer bytes than asked. With 10 bytes and a first call that takes 6,
        // the next round passes the remaining 4.
        const ssize_t n = ::write(m_fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        done += n;
        m_written += n;
    }
    return true;
}

bool CorvelAtomicFile::sync()
{
    if (m_synced) {
        return true;
    }
    if (m_fd < 0) {
        return fail(m_error != 0 ? m_error : EBADF);
    }
    // A file system that allocates late (or a network one) reports a full
    // disk only here.
    if (::fsync(m_fd) != 0) {
        return fail(errno);
    }
    // The descriptor is given up before close(), so a failing close does not make cancel() close
    // the same number again, which another thread may have been handed by then.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        return fail(errno);
    }
    m_synced = true;
    return true;
}

bool CorvelAtomicFile::commit()
{
    if (!sync()) {
        return false;
    }
    // The temporary's name is the target's plus a suffix, so both are in one directory and the
    // rename swaps the entry in a single step.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        return fail(errno);
    }
    m_temporary.clear();
    m_committed = true;
    return true;
}

void CorvelAtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    m_synced = false;
}

CorvelError CorvelAtomicFile::error() const
{
    return CorvelError::fileWriteError(m_error, m_path);
}

QString CorvelAtomicFile::errorString() const
{
    return qt_error_string(m_error);
}

tl::expected<void, CorvelError> CorvelAtomicFile::replace(const QString& path, QByteArrayView bytes, Mode mode)
{
    CorvelAtomicFile file(path, mode);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        return tl::unexpected(file.error());
    }
    return {};
}

void CorvelAtomicFile::setWriteFaultForTesting(WriteFault fault)
{
    QMutexLocker lock(&g_atomicFileFaultMutex);
    g_atomicFileFault = std::move(fault);
}
