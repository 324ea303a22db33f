#pragma once

// Files a test makes to show that code never reads them: a FIFO, a huge
// sparse file, and the process's own count of bytes read.
#include "CorvelTestTime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO made for a test, whose writer shows up only after `releaseAfter`
// (scaled, as the time checks against `answerWithinMs` are):
// code that blocks reading it is then let go (it reads an end of file), so
// a test of code that must never read a FIFO fails on its time check
// instead of hanging the run.
class TestFifo {
public:
    // What a test allows the code under test; well below the release.
    static constexpr qint64 answerWithinMs = 10000;

    explicit TestFifo(const QString& path, std::chrono::seconds releaseAfter = std::chrono::seconds(30))
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        const auto deadline = std::chrono::steady_clock::now() + CorvelTest::scaled(std::chrono::milliseconds(releaseAfter));
        m_writer = std::thread([this, deadline] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, deadline, [this] { return m_stop; })) {
                return;
            }
            // Opening for writing succeeds only while a reader waits; closing
            // at once gives that reader its end of file.
            while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; })) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
    }
    ~TestFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_writer.join();
    }
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

    bool made() const { return m_made; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_writer;
};

// Turns `path` into a file of `size` bytes that starts with `head` and goes
// on with a hole: huge on paper, cheap on disk.
inline bool makeSparseFile(const QString& path, qint64 size, const QByteArray& head = {})
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size() && file.flush() &&
           ::ftruncate(file.handle(), size) == 0;
}

// What this process has read through read calls so far, all threads
// together; -1 when the system does not say.
inline qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

// A size far past the large-file size, to grow a file to.
inline constexpr qint64 kHugeFileSize = 200LL * 1024 * 1024;

// Puts at `path` (a file there is removed first) either a FIFO, kept alive
// in `fifo`, or a huge sparse file that starts with `head`.
inline bool makeUnreadable(const QString& path, bool asFifo, std::optional<TestFifo>& fifo, const QByteArray& head)
{
    QFile::remove(path);
    if (asFifo) {
        fifo.emplace(path);
        return fifo->made();
    }
    return makeSparseFile(path, kHugeFileSize, head);
}

// Started before an operation: how long it has taken since and how much
// the process has read meanwhile.
class ReadWatch {
public:
    ReadWatch() : m_before(bytesReadByProcess()) { m_timer.start(); }
    qint64 elapsedMs() const { return m_timer.elapsed(); }
    // -1 when the system does not say.
    qint64 bytesRead() const { return m_before < 0 ? -1 : bytesReadByProcess() - m_before; }

private:
    QElapsedTimer m_timer;
    qint64 m_before;
};
