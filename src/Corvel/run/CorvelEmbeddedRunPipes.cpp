#include "CorvelEmbeddedRunPipes.h"

#include "CorvelEmbeddedOutputStream.h"
#include "CorvelInputPromptStream.h"
#include "CorvelRunOutputSink.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// The longest stretch of callbacks in one turn of the main event loop.
constexpr qint64 kDeliverySliceMilliseconds = 4;
// How much read but undelivered text (in UTF-16 units) the reader may hold
// before it stops reading, so that a script printing faster than the
// callbacks take it waits in its writes instead of filling memory.
constexpr qsizetype kBacklogLimit = 4 * 1024 * 1024;
// With more undelivered pieces than this (or more frames in one take),
// neighbouring pieces of one stream are handed over together: fewer, larger
// callbacks catch up faster.
constexpr std::size_t kMergeThreshold = 16;
constexpr qsizetype kMergedPieceLimit = 8 * 1024;
// The reader joins frames into pieces of about this many units: a piece is
// one callback, which must stay short on the main thread.
constexpr qsizetype kJoinedPieceLimit = 32 * 1024;
// How often the reader takes the sink's frames while a script prints
// (milliseconds): a take gathers what a fast printer wrote meanwhile.
constexpr int kTakeInterval = 1;

void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A close-on-exec copy of `fd` for the Python side, which closes it itself.
int duplicateForPython(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// Appends the UTF-8 `bytes`, decoded, to `text`.
void appendUtf8(QStringDecoder& decoder, QString& text, QByteArrayView bytes)
{
    const qsizetype size = text.size();
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    text.resize(size + bytes.size());
    QChar* end = decoder.appendToBuffer(text.data() + size, bytes);
    text.truncate(end - text.constData());
}

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

CorvelEmbeddedRunPipes::CorvelEmbeddedRunPipes(OutputHandler output, InputRequestHandler inputRequest,
                                               qsizetype collectLimit)
    : m_output(std::move(output)), m_inputRequest(std::move(inputRequest)), m_collectLimit(collectLimit)
{
}

tl::expected<std::unique_ptr<CorvelEmbeddedRunPipes>, QString> CorvelEmbeddedRunPipes::create(
    OutputHandler output, InputRequestHandler inputRequest, qsizetype collectLimit)
{
    std::unique_ptr<CorvelEmbeddedRunPipes> pipes(
        new CorvelEmbeddedRunPipes(std::move(output), std::move(inputRequest), collectLimit));
    int raw[2] = {-1, -1};
    int input[2] = {-1, -1};
    int wake[2] = {-1, -1};
    if (::pipe2(raw, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const QString error = systemError("pipe");
        for (int* ends : {raw, input, wake}) {
            closeDescriptor(ends[0]);
            closeDescriptor(ends[1]);
        }
        return tl::make_unexpected(error);
    }
    pipes->m_rawRead = raw[0];
    pipes->m_wakeRead = wake[0];
    pipes->m_wakeWrite = wake[1];
    pipes->m_inputWrite = input[1];
    const int pythonRaw = duplicateForPython(raw[1]);
    pipes->m_pythonInput = duplicateForPython(input[0]);
    // Only the Python side's copies stay open, so the reader sees the end of
    // the raw pipe once Python has released it.
    closeDescriptor(raw[1]);
    closeDescriptor(input[0]);
    pipes->m_sink = std::make_shared<CorvelRunOutputSink>(pythonRaw);
    if (pythonRaw < 0 || pipes->m_pythonInput < 0) {
        return tl::make_unexpected(systemError("dup"));
    }
    if (pipes->m_sink->readyDescriptor() < 0) {
        return tl::make_unexpected(systemError("eventfd"));
    }
    setNonBlocking(pipes->m_inputWrite);
    return pipes;
}

CorvelEmbeddedRunPipes::~CorvelEmbeddedRunPipes()
{
    // The reader is released first: a writer may wait for room in the
    // sink's queue.
    releaseReader();
    m_sink->close();
    if (m_reader.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &stop, 1);
        m_reader.join();
    }
    closeDescriptor(m_rawRead);
    closeDescriptor(m_wakeRead);
    closeDescriptor(m_wakeWrite);
    closeDescriptor(m_inputWrite);
    closeDescriptor(m_pythonInput);
}

int CorvelEmbeddedRunPipes::takePythonInputDescriptor()
{
    return std::exchange(m_pythonInput, -1);
}

void CorvelEmbeddedRunPipes::startReading()
{
    m_reader = std::thread([this] { readLoop(); });
}

void CorvelEmbeddedRunPipes::readLoop()
{
    CorvelEmbeddedOutputStream frames;
    CorvelInputPromptStream prompts;
    QStringDecoder rawText(QStringDecoder::Utf8);
    // Each frame decodes on its own, as QString::fromUtf8 would decode it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const int ready = m_sink->readyDescriptor();
    bool framedOpen = true;
    int raw = m_rawRead;
    bool stopping = false;
    // Whether the last look at the sink found frames: the reader then looks
    // again after kTakeInterval instead of asking to be signalled.
    bool tookFrames = false;

    // Turns the frames of what the sink gave into events, neighbouring
    // frames of one stream joined when there are many, and collects their
    // text.
    const auto decodeFrames = [&](QByteArrayView bytes, QList<Event>& events) {
        const qsizetype firstEvent = events.size();
        QString collectedErr;
        const QList<CorvelEmbeddedOutputStream::Frame>& read = frames.consumeFrames(bytes);
        // Many frames at once: a script printing without pause. The
        // neighbouring frames of one stream are then handed over as one
        // piece (up to kJoinedPieceLimit), decoded into one buffer: one
        // callback per piece rather than one per write.
        const bool joining = read.size() >= qsizetype(kMergeThreshold);
        const auto joinable = [&](bool isStderr) -> Event* {
            if (!joining || events.size() == firstEvent) {
                return nullptr;
            }
            Event& last = events.last();
            return last.kind == Event::Kind::output && last.isStderr == isStderr && last.text.size() < kJoinedPieceLimit
                       ? &last
                       : nullptr;
        };
        for (const CorvelEmbeddedOutputStream::Frame& frame : read) {
            if (!frame.isStderr) {
                Event* target = joinable(false);
                if (!target) {
                    events.append({Event::Kind::output, QString(), false});
                    target = &events.last();
                    if (joining) {
                        target->text.reserve(std::min(bytes.size(), kJoinedPieceLimit + frame.payload.size()));
                    }
                }
                appendUtf8(utf8, target->text, frame.payload);
                continue;
            }
            const QString text = QString::fromUtf8(frame.payload);
            collectedErr += text;
            for (const QString& prompt : prompts.consume(text.toUtf8())) {
                events.append({Event::Kind::prompt, prompt.trimmed(), true});
            }
            const QString visible = CorvelInputPromptStream::removingMarkers(text);
            if (visible.isEmpty()) {
                continue;
            }
            if (Event* target = joinable(true)) {
                target->text += visible;
            } else {
                events.append({Event::Kind::output, visible, true});
            }
        }
        collect(events, firstEvent, collectedErr);
    };

    while (framedOpen || raw >= 0) {
        // While a script prints, frames are taken every kTakeInterval, or at
        // once when a write finds the ring full (it signals then); once a
        // look finds none, the reader asks to be signalled by the next write
        // and waits for it.
        const bool askSignal = framedOpen && !tookFrames && !stopping;
        const bool framesWaiting = askSignal && !m_sink->prepareToWait();
        pollfd watched[3] = {{framedOpen && !stopping ? ready : -1, POLLIN, 0}, {raw, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int timeout = !framedOpen ? -1 : framesWaiting ? 0 : tookFrames ? kTakeInterval : -1;
        if (!stopping && ::poll(watched, 3, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!stopping && (watched[2].revents & POLLIN)) {
            // Asked to stop waiting: take what is in the raw pipe now (a
            // child may hold it open), and the sink's frames to their end,
            // which has come (the sink is closed first).
            stopping = true;
            if (raw >= 0) {
                setNonBlocking(raw);
            }
        }

        QList<Event> events;
        if (framedOpen) {
            tookFrames = false;
            framedOpen = !m_sink->take([&](std::string_view bytes) {
                tookFrames = true;
                if (!m_detached) {
                    decodeFrames(QByteArrayView(bytes.data(), qsizetype(bytes.size())), events);
                }
            });
        }
        if (raw >= 0 && (stopping || (watched[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))) {
            const ssize_t count = ::read(raw, buffer.data(), size_t(buffer.size()));
            if (count < 0 && errno == EINTR) {
                // Read again on the next turn.
            } else if (count <= 0) {
                // The end of this pipe (or, when stopping, nothing more in it now).
                raw = -1;
            } else if (!m_detached) {
                const QString text = rawText.decode(QByteArrayView(buffer.constData(), count));
                if (!text.isEmpty()) {
                    const qsizetype firstEvent = events.size();
                    events.append({Event::Kind::output, text, false});
                    collect(events, firstEvent, QString());
                }
            }
        }
        if (!events.isEmpty()) {
            std::unique_lock locker(m_backlogLock);
            for (Event& event : events) {
                m_backlog += eventSize(event);
                m_incoming.push_back(std::move(event));
            }
            wakeMainThread();
            m_backlogShrunk.wait(locker, [this] { return m_backlog < kBacklogLimit || m_readerReleased; });
        }
    }
    std::lock_guard locker(m_backlogLock);
    m_readerFinished = true;
    wakeMainThread();
}

void CorvelEmbeddedRunPipes::collect(const QList<Event>& events, qsizetype firstEvent, const QString& collectedErr)
{
    std::lock_guard locker(m_bufferLock);
    for (qsizetype index = firstEvent; index < events.size(); ++index) {
        const Event& event = events.at(index);
        if (event.kind == Event::Kind::output && !event.isStderr) {
            appendCollected(m_stdout, event.text);
        }
    }
    appendCollected(m_stderr, collectedErr);
}

void CorvelEmbeddedRunPipes::wakeMainThread()
{
    // One wake for everything read until the main thread takes it: a fast
    // writer cannot flood the event loop with one event per read.
    if (!m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A continuation already due takes the new pieces in its
                // slice: one slice per turn of the event loop.
                if (!m_continuationPending) {
                    deliverQueued();
                }
            },
            Qt::QueuedConnection);
    }
}

void CorvelEmbeddedRunPipes::finishDelivery()
{
    if (m_readerDone && m_queue.empty() && !m_drained) {
        m_drained = true;
        Q_EMIT drained();
    }
}

void CorvelEmbeddedRunPipes::appendCollected(Collected& collected, const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    collected.pieces.push_back(text);
    collected.size += text.size();
    while (collected.pieces.size() > 1 && collected.size - collected.pieces.front().size() >= m_collectLimit) {
        collected.size -= collected.pieces.front().size();
        collected.pieces.pop_front();
    }
}

QString CorvelEmbeddedRunPipes::takeCollected(Collected& collected)
{
    // Only the end of what was collected is kept, never half a surrogate pair.
    qsizetype skip = std::max<qsizetype>(0, collected.size - m_collectLimit);
    const bool cut = skip > 0;
    QString text;
    text.reserve(collected.size - skip);
    for (const QString& piece : collected.pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        text.append(QStringView(piece).sliced(skip));
        skip = 0;
    }
    collected = Collected();
    if (cut && !text.isEmpty() && text.front().isLowSurrogate()) {
        text.remove(0, 1);
    }
    return text;
}

void CorvelEmbeddedRunPipes::deliverQueued()
{
    // A script that prints without pause must not hold the main thread: the
    // callbacks run for at most a slice of a frame per turn of the event
    // loop, in order; the rest waits for the next turn.
    {
        std::lock_guard locker(m_backlogLock);
        m_wakePosted = false;
        std::move(m_incoming.begin(), m_incoming.end(), std::back_inserter(m_queue));
        m_incoming.clear();
        m_readerDone = m_readerFinished;
    }
    QElapsedTimer slice;
    slice.start();
    while (!m_queue.empty()) {
        if (m_detached) {
            m_queue.clear();
            releaseReader();
            break;
        }
        if (slice.elapsed() >= kDeliverySliceMilliseconds) {
            if (!m_continuationPending) {
                m_continuationPending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_continuationPending = false;
                        deliverQueued();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        Event event = std::move(m_queue.front());
        m_queue.pop_front();
        qsizetype delivered = eventSize(event);
        while (event.kind == Event::Kind::output && m_queue.size() >= kMergeThreshold
               && m_queue.front().kind == Event::Kind::output && m_queue.front().isStderr == event.isStderr
               && event.text.size() < kMergedPieceLimit) {
            delivered += eventSize(m_queue.front());
            event.text += m_queue.front().text;
            m_queue.pop_front();
        }
        shrinkBacklog(delivered);
        if (event.kind == Event::Kind::prompt) {
            if (m_inputRequest) {
                m_inputRequest(event.text);
            }
        } else if (m_output) {
            m_output(event.text, event.isStderr);
        }
    }
    finishDelivery();
}

qsizetype CorvelEmbeddedRunPipes::eventSize(const Event& event)
{
    return event.text.size() + 1;
}

void CorvelEmbeddedRunPipes::shrinkBacklog(qsizetype size)
{
    std::lock_guard locker(m_backlogLock);
    const bool wasFull = m_backlog >= kBacklogLimit;
    m_backlog -= size;
    if (wasFull && m_backlog < kBacklogLimit) {
        m_backlogShrunk.notify_all();
    }
}

void CorvelEmbeddedRunPipes::releaseReader()
{
    std::lock_guard locker(m_backlogLock);
    m_readerReleased = true;
    m_backlogShrunk.notify_all();
}

void CorvelEmbeddedRunPipes::writeInput(const QString& line)
{
    if (m_inputWrite < 0) {
        return;
    }
    m_pendingInput.append((line + u'\n').toUtf8());
    flushInput();
}

void CorvelEmbeddedRunPipes::flushInput()
{
    while (!m_pendingInput.isEmpty() && m_inputWrite >= 0) {
        const ssize_t written = ::write(m_inputWrite, m_pendingInput.constData(), size_t(m_pendingInput.size()));
        if (written > 0) {
            m_pendingInput.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            // The script is not reading yet: send the rest when it does.
            if (!m_inputNotifier) {
                m_inputNotifier = new QSocketNotifier(m_inputWrite, QSocketNotifier::Write, this);
                connect(m_inputNotifier, &QSocketNotifier::activated, this, [this] { flushInput(); });
            }
            m_inputNotifier->setEnabled(true);
            return;
        }
        // The reading end is gone: nobody will read the rest.
        m_pendingInput.clear();
    }
    if (m_inputNotifier) {
        m_inputNotifier->setEnabled(false);
    }
}

void CorvelEmbeddedRunPipes::closeInput()
{
    if (m_inputNotifier) {
        m_inputNotifier->setEnabled(false);
        m_inputNotifier->deleteLater();
        m_inputNotifier = nullptr;
    }
    m_pendingInput.clear();
    closeDescriptor(m_inputWrite);
}

void CorvelEmbeddedRunPipes::detach()
{
    m_detached = true;
    releaseReader();
    m_sink->detach();
    closeInput();
    std::lock_guard locker(m_bufferLock);
    m_stdout = Collected();
    m_stderr = Collected();
}

void CorvelEmbeddedRunPipes::finishReading(int graceMilliseconds)
{
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // The run's thread has ended, so what is left to read is bounded; the
    // reader takes it without waiting for the callbacks, and a writer still
    // waiting for room in the sink's queue gets it.
    releaseReader();
    m_sink->close();
    QTimer::singleShot(graceMilliseconds, this, [this] {
        if (!m_drained) {
            const char stop = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &stop, 1);
        }
    });
}

QString CorvelEmbeddedRunPipes::takeStandardOutput()
{
    std::lock_guard locker(m_bufferLock);
    return takeCollected(m_stdout);
}

QString CorvelEmbeddedRunPipes::takeStandardError()
{
    std::lock_guard locker(m_bufferLock);
    return takeCollected(m_stderr);
}

#include "moc_CorvelEmbeddedRunPipes.cpp"
