#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <tl/expected.hpp>

class CorvelRunOutputSink;
class QSocketNotifier;

// The output and input of one piped run and the reader of its output.
//
// sys.stdout and sys.stderr write frames into the run's output sink, which
// the reader takes them from inside the process. Two pipes: a raw
// output pipe (what subprocesses and C extensions write to fileno()), shown
// as standard output, and the standard-input pipe. Python gets duplicated,
// close-on-exec descriptors of its ends (through the output sink and
// `takePythonInputDescriptor()`); the application keeps the other ends.
//
// A reader thread takes the sink's frames and reads the raw pipe to their
// end, decodes frames and prompt markers, collects the text under a lock
// and hands every piece of output and every prompt to the main thread in
// order. The object lives on the main thread; its callbacks run there.
class CorvelEmbeddedRunPipes : public QObject {
    Q_OBJECT

public:
    using OutputHandler = std::function<void(const QString& text, std::optional<bool> isError)>;
    using InputRequestHandler = std::function<void(const QString& prompt)>;

    // `collectLimit`: the most characters each collected text keeps (its
    // end); a run that prints for hours cannot exhaust memory.
    static tl::expected<std::unique_ptr<CorvelEmbeddedRunPipes>, QString> create(
        OutputHandler output, InputRequestHandler inputRequest, qsizetype collectLimit);
    ~CorvelEmbeddedRunPipes() override;

    // The Python side's end of the output.
    std::shared_ptr<CorvelRunOutputSink> sink() const { return m_sink; }
    // The Python side's end of the input pipe; the caller owns it. -1 after the first call.
    int takePythonInputDescriptor();

    void startReading();

    // Sends one typed line (a line feed is added). Lines the pipe cannot take
    // yet are kept and sent when it can.
    void writeInput(const QString& line);
    // Ends the run's input: a read waiting in input() returns at once.
    void closeInput();

    // Force stop: no more callbacks or collected text; the sink discards
    // what the run still writes (its raw pipe now leads to /dev/null, and no
    // writer waits for the reader) and its input is closed.
    void detach();
    bool isDetached() const { return m_detached; }

    // After the run's thread has ended: closes the sink (which releases the
    // Python side's raw descriptor) and reads what is left up to the end. A
    // child process that keeps the raw pipe open cannot hold the run: after
    // `graceMilliseconds` only what is already in it is read.
    // `drained()` follows the last callback.
    void finishReading(int graceMilliseconds = 250);
    bool isDrained() const { return m_drained; }

    // The collected texts (standard error with its prompt markers); each call
    // empties them.
    QString takeStandardOutput();
    QString takeStandardError();

Q_SIGNALS:
    void drained();

private:
    struct Event {
        enum class Kind { output, prompt };
        Kind kind = Kind::output;
        QString text;
        bool isStderr = false;
    };
    CorvelEmbeddedRunPipes(OutputHandler output, InputRequestHandler inputRequest, qsizetype collectLimit);
    void readLoop();
    // Reader thread: collects the text of `events` from `firstEvent` on, and
    // `collectedErr` (standard error as written, prompt markers included).
    void collect(const QList<Event>& events, qsizetype firstEvent, const QString& collectedErr);
    // Reader thread, with the backlog lock held.
    void wakeMainThread();
    void deliverQueued();
    void finishDelivery();
    void flushInput();
    // A collected text: its pieces as read (shared with the events, not
    // copied), whole pieces dropped from the front once the rest holds the
    // limit; joined and cut to the limit when taken.
    struct Collected {
        std::deque<QString> pieces;
        qsizetype size = 0;
    };
    void appendCollected(Collected& collected, const QString& text);
    QString takeCollected(Collected& collected);
    static qsizetype eventSize(const Event& event);
    void shrinkBacklog(qsizetype size);
    // Lets the reader read on whatever the backlog: the run has ended, was
    // stopped or is being torn down, so what is left to read is bounded.
    void releaseReader();

    OutputHandler m_output;
    InputRequestHandler m_inputRequest;
    const qsizetype m_collectLimit;

    std::shared_ptr<CorvelRunOutputSink> m_sink;
    int m_rawRead = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_inputWrite = -1;
    int m_pythonInput = -1;

    QByteArray m_pendingInput;
    QSocketNotifier* m_inputNotifier = nullptr;

    std::thread m_reader;
    std::atomic<bool> m_detached{false};
    bool m_drained = false;
    bool m_readerDone = false;
    // Events read but not yet handed to the callbacks (main thread).
    std::deque<Event> m_queue;
    bool m_continuationPending = false;
    bool m_finishing = false;

    // Shared by the reader and the main thread: what was read and not yet
    // taken, its size, and the reader's end.
    std::mutex m_backlogLock;
    std::condition_variable m_backlogShrunk;
    std::deque<Event> m_incoming;
    qsizetype m_backlog = 0;
    bool m_readerReleased = false;
    bool m_readerFinished = false;
    bool m_wakePosted = false;

    std::mutex m_bufferLock;
    Collected m_stdout;
    Collected m_stderr;
};
