#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CorvelError.h"

class CorvelBoundedChildProcess;
class QThreadPool;

// Why a bounded run gave no output.
class CorvelBoundedProcessError {
public:
    enum class Kind {
        timedOut,      // the child outlived the time limit and was ended
        cancelled,     // Stop came before the child was started
        launchFailed,  // the child could not be started (`underlying`)
        inputFailed,   // standard input could not be written (`underlying`)
    };

    static CorvelBoundedProcessError timedOut(QString executable, double seconds);
    static CorvelBoundedProcessError cancelled();
    static CorvelBoundedProcessError launchFailed(CorvelError error);
    static CorvelBoundedProcessError inputFailed(CorvelError error);

    Kind kind() const { return m_kind; }
    // For `timedOut`: the executable's file name and the limit that was given.
    const QString& executable() const { return m_executable; }
    double seconds() const { return m_seconds; }
    const std::optional<CorvelError>& underlying() const { return m_underlying; }

    // "node did not finish within 30 seconds."; the underlying error's sentence.
    QString message() const;
    CorvelError toCorvelError() const;

    bool operator==(const CorvelBoundedProcessError&) const = default;

    static inline const QString kDomain = QStringLiteral("CorvelBoundedProcessError");

private:
    Kind m_kind = Kind::timedOut;
    QString m_executable;
    double m_seconds = 0;
    std::optional<CorvelError> m_underlying;
};

inline CorvelError toCorvelError(const CorvelBoundedProcessError& error)
{
    return error.toCorvelError();
}

// The Stop handle of one bounded run, shared between the runner's thread and
// the main thread. Stop asks the child's whole process group to terminate;
// the runner kills the group when it has not ended 2 seconds later. Once
// cancelled it stays cancelled: a later run given it does not start.
class CorvelProcessCancellation {
public:
    // Runner side, right after the launch: Stop that came earlier ends the child now.
    void attach(const std::shared_ptr<CorvelBoundedChildProcess>& process);
    // Runner side, when the run is over.
    void detach(const std::shared_ptr<CorvelBoundedChildProcess>& process);
    // The Stop command (any thread; never blocks on the child).
    void cancel();
    bool isCancelled() const;
    // Also told of Stop, once, on the thread that stops (at once when Stop
    // came already): a request of a process that outlives it.
    void whenCancelled(std::function<void()> callback);

private:
    mutable QMutex m_lock;
    std::shared_ptr<CorvelBoundedChildProcess> m_process;
    std::vector<std::function<void()>> m_callbacks;
    bool m_cancelled = false;
};

// Every child process the application starts itself runs through `run`: one
// executable from an argument vector (no shell), in its own process group,
// with the scrubbed environment of the application plus the given entries.
// `run` blocks its thread until the child has ended or the time limit has
// passed, and gives control back at most about 4 seconds after the limit:
// on time-out the group is asked to terminate, then killed.
//
// The limit counts from the launch; standard input is written by a thread
// of its own within it. When the child has exited but a descendant still
// holds the output pipes, the runner waits 2 seconds for the end of the
// output, then kills the child's process group and keeps what was read.
namespace CorvelBoundedProcessRunner {

struct Output {
    // The exit status; for a child ended by a signal, minus the signal's number
    // (never 0 for a killed child).
    qint32 exitCode = 0;
    QByteArray stdoutData;
    QByteArray stderrData;

    bool operator==(const Output&) const = default;
};

struct Launch {
    QUrl executableURL;
    QStringList arguments;  // after the program name
    QUrl currentDirectoryURL;
    // Written to the child's standard input, which is then closed; none: the
    // child gets no input pipe (its standard input is /dev/null).
    std::optional<QByteArray> standardInput;
    // Laid over the application's scrubbed environment.
    QMap<QString, QString> environment;
    std::shared_ptr<CorvelProcessCancellation> cancellation;
    // Called on the reader thread with all standard output so far, after each chunk.
    std::function<void(const QByteArray&)> onStandardOutput;
    double timeout = 30.0;  // seconds
};

tl::expected<Output, CorvelBoundedProcessError> run(const Launch& launch);

// A new thread pool for callers of `run`: each run blocks its thread for as
// long as its child runs, so every kind of caller keeps a pool of its own
// rather than starve the application's global one.
QThreadPool* newThreadPool();

// How long Stop waits before it kills, and how long an exited child's
// descendants may hold the output pipes.
inline constexpr int kStopGraceMilliseconds = 2000;
inline constexpr int kDrainMilliseconds = 2000;

}  // namespace CorvelBoundedProcessRunner
