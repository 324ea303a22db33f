#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "CorvelAssistantProviding.h"

class QNetworkAccessManager;

// The providers' "session": one network access manager on the main thread
// that keeps no cookies, no cache and no credentials, follows no redirect
// (a 3xx is the caller's to report, so a key never reaches another host)
// and times out by its own timers: a request that receives nothing for the
// request time-out, or lasts longer than the resource time-out, ends as
// timed out.
class CorvelAssistantSession {
public:
    struct Configuration {
        std::chrono::milliseconds requestTimeout{60'000};
        std::chrono::milliseconds resourceTimeout{1'800'000};
        QList<QSslCertificate> extraCACertificates;
    };

    // The configuration of the process's endpoints (time-outs, test CAs).
    static Configuration defaultConfiguration();

    explicit CorvelAssistantSession(Configuration configuration = defaultConfiguration());
    ~CorvelAssistantSession();
    CorvelAssistantSession(const CorvelAssistantSession&) = delete;
    CorvelAssistantSession& operator=(const CorvelAssistantSession&) = delete;

    const Configuration& configuration() const { return m_configuration; }

    // Starts `verb` on `request` with the session's settings applied.
    std::unique_ptr<class CorvelAssistantHttpExchange> start(QNetworkRequest request, const QByteArray& verb,
                                                            const QByteArray& body,
                                                            const CorvelAssistantCancellation& cancellation);

private:
    Configuration m_configuration;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// A body's bytes cut into lines as they arrive: LF, CR or CR LF ends a line,
// also when the CR and the LF come in different reads. What the exchange
// below reads its lines with; whole on its own, so it can be fuzzed.
class CorvelAssistantLines {
public:
    void append(QByteArrayView bytes);
    // The next whole line without its end; none until one has ended.
    std::optional<QByteArray> take();
    // The bytes after the last line taken.
    qsizetype pendingSize() const { return m_buffer.size() - m_offset; }
    // The body has ended: the bytes after the last line are its last line
    // (none when there are none).
    std::optional<QByteArray> takeLast();
    // Up to `count` of the bytes after the last line (all of them for -1),
    // as they are.
    QByteArray takeBytes(qsizetype count = -1);

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;   // where the next line begins
    qsizetype m_scanned = 0;  // bytes after it already looked through
    bool m_skipLineFeed = false;
};

// One request in flight, read as a whole body or as lines. Its failures are
// classified once: the caller's cancellation, our time-outs and the
// transport's conditions; a reply without an HTTP status is "not HTTP".
class CorvelAssistantHttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Failure { none, cancelled, transport, lineTooLong, bodyTooLarge };

    CorvelAssistantHttpExchange(QNetworkReply* reply, const CorvelAssistantSession::Configuration& configuration,
                                const CorvelAssistantCancellation& cancellation);
    ~CorvelAssistantHttpExchange() override;

    // Waits for the status and headers; false when the exchange failed first.
    QCoro::Task<bool> waitForResponse();
    // The HTTP status once the response came; nothing for a reply that is not HTTP.
    std::optional<int> statusCode() const;

    // The next line of the body without its terminator (LF, CR or CR LF, also
    // split across reads), or nothing at the end of the body or on failure.
    QCoro::Task<std::optional<QByteArray>> nextLine(qsizetype maximumLineLength);
    // Reads the body to its end, failing past `maximumBytes`.
    QCoro::Task<std::optional<QByteArray>> readAll(qsizetype maximumBytes);
    // Reads at most `count` bytes of the body (fewer when it ends first).
    QCoro::Task<std::optional<QByteArray>> readPrefix(qsizetype count);

    Failure failure() const { return m_failure; }
    const CorvelAssistantTransportError& transportError() const { return m_transportError; }
    // The failure as a provider call reports it (`provider`: the display name).
    CorvelAssistantFailure failureFor(const QString& provider) const;
    // Bytes taken from the network so far.
    qint64 bytesRead() const { return m_bytesRead; }

Q_SIGNALS:
    void progressed();

private:
    void onFinished();
    void abortWith(Failure failure, std::optional<CorvelAssistantTransportError> error = std::nullopt);
    void restartIdleTimer();
    // Moves what the reply holds into the buffer; false when nothing came.
    bool pull();
    bool atEnd() const;
    QCoro::Task<bool> waitForData();
    void classifyFinish();

    QPointer<QNetworkReply> m_reply;
    CorvelAssistantCancellation m_cancellation;
    QTimer m_idle;
    QTimer m_total;
    CorvelAssistantLines m_lines;
    bool m_finished = false;
    bool m_responded = false;
    qint64 m_bytesRead = 0;
    Failure m_failure = Failure::none;
    CorvelAssistantTransportError m_transportError;
    QMetaObject::Connection m_cancelConnection;
};
