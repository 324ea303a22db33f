/*
 * Sends a provider's HTTP request and gives its body to coroutines as lines, as a whole or as a
 * prefix. A session starts the request and returns an exchange, which drives the reply and two
 * timers. Reply signals, time-outs and cancellation all lead to `progressed`, the one signal
 * suspended readers wait on; once woken, they test the state again. Bytes leave the reply only
 * when a reader asks for them, and lines are cut from a buffer behind it. The first failure
 * recorded stays, and `failureFor` turns it into what the provider reports.
 */
#include "CorvelAssistantHttp.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include "CorvelAssistantEndpoints.h"
#include "KoNextSignal.h"

namespace {

// A slow reader slows the network: the reply holds at most this much.
constexpr qint64 kReadBufferSize = 256 * 1024;

// Errors that only restate an HTTP status the reply carries (400 is a
// "protocol" error to Qt); connection and proxy errors lie below 200.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // Qt numbers content errors from 201, protocol errors from 301 and server errors from 401. A
    // 404 arrives as 203 and counts; a refused connection is 1 and does not.
    return int(error) >= 201;
}

}  // namespace

CorvelAssistantSession::Configuration CorvelAssistantSession::defaultConfiguration()
{
    const CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
    return {endpoints.requestTimeout, endpoints.resourceTimeout, endpoints.extraCACertificates};
}

CorvelAssistantSession::CorvelAssistantSession(Configuration configuration)
    : m_configuration(std::move(configuration)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CorvelAssistantSession::~CorvelAssistantSession() = default;

std::unique_ptr<CorvelAssistantHttpExchange> CorvelAssistantSession::start(
    QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
    const CorvelAssistantCancellation& cancellation)
{
    // These settings overwrite whatever the caller's request carries, so the session's rules hold
    // for each request it starts.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero switches Qt's own transfer time-out off. The exchange's timers decide instead, and they
    // record the reason before they abort.
    request.setTransferTimeout(0);
    if (!m_configuration.extraCACertificates.isEmpty()) {
        // Starting from the default configuration adds the extra authorities to the usual ones
        // instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_configuration.extraCACertificates);
        request.setSslConfiguration(ssl);
    }
    // Qt makes the reply a child of the manager, so it goes when the session does. The exchange
    // holds it in a QPointer for that reason.
    QNetworkReply* reply = m_manager->sendCustomRequest(request, verb, body);
    return std::make_unique<CorvelAssistantHttpExchange>(reply, m_configuration, cancellation);
}

CorvelAssistantHttpExchange::CorvelAssistantHttpExchange(QNetworkReply* reply,
                                                         const CorvelAssistantSession::Configuration& configuration,
                                                         const CorvelAssistantCancellation& cancellation)
    : m_reply(reply), m_cancellation(cancellation)
{
    m_reply->setReadBufferSize(kReadBufferSize);
    m_idle.setSingleShot(true);
    m_idle.setInterval(configuration.requestTimeout);
    m_total.setSingleShot(true);
    m_total.setInterval(configuration.resourceTimeout);
    // Both timers end the exchange alike. The idle one starts again with arriving or consumed
    // bytes; the total one is started once and limits even a steady stream.
    const auto timedOut = [this] {
        abortWith(Failure::transport, CorvelAssistantTransportError{CorvelAssistantTransportError::Kind::timedOut,
                                                                    QStringLiteral("The request timed out.")});
    };
    connect(&m_idle, &QTimer::timeout, this, timedOut);
    connect(&m_total, &QTimer::timeout, this, timedOut);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        restartIdleTimer();
        Q_EMIT progressed();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        restartIdleTimer();
        if (m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            m_responded = true;
        }
        Q_EMIT progressed();
    });
    connect(m_reply, &QNetworkReply::finished, this, &CorvelAssistantHttpExchange::onFinished);
    m_cancelConnection = connect(cancellation.notifier(), &CorvelAssistantCancellationNotifier::cancelled, this,
                                 [this] { abortWith(Failure::cancelled); });
    // The application quitting ends the request as Stop does, so that its
    // caller runs to its end before the process does rather than waiting
    // on a reply that can no longer come.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { abortWith(Failure::cancelled); });
    }
    m_idle.start();
    m_total.start();
    // A signal sent before the connection was made is not repeated, so an earlier cancellation has
    // to be looked up. This comes after the timers start, so that abortWith also stops them.
    if (cancellation.isCancelled()) {
        abortWith(Failure::cancelled);
    }
}

CorvelAssistantHttpExchange::~CorvelAssistantHttpExchange()
{
    disconnect(m_cancelConnection);
    if (m_reply) {
        // Disconnected before the abort, whose `finished` signal would otherwise run onFinished in
        // an object being destroyed. The reply itself goes through deleteLater because it may be
        // the sender of the signal now being handled.
        m_reply->disconnect(this);
        if (!m_reply->isFinished()) {
            m_reply->abort();
        }
        m_reply->deleteLater();
    }
}

void CorvelAssistantHttpExchange::restartIdleTimer()
{
    // Readers go on pulling buffered bytes after the reply has finished; a restart then would
    // leave a timer running for a request that is over.
    if (!m_finished) {
        m_idle.start();
    }
}

void CorvelAssistantHttpExchange::abortWith(Failure failure, std::optional<CorvelAssistantTransportError> error)
{
    if (m_finished || m_failure != Failure::none) {
        return;
    }
    // Set first: the abort finishes the reply with "operation cancelled",
    // which must read as what really ended it.
    m_failure = failure;
    if (error) {
        m_transportError = *error;
    }
    if (m_reply && !m_reply->isFinished()) {
        m_reply->abort();
    }
    // onFinished has done this already if the abort emitted `finished`. The repeat covers a reply
    // that is gone or had finished before, where no such signal comes.
    m_finished = true;
    m_idle.stop();
    m_total.stop();
    Q_EMIT progressed();
}

void CorvelAssistantHttpExchange::onFinished()
{
    m_idle.stop();
    m_total.stop();
    if (m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        m_responded = true;
    }
    // The failure must be known before `progressed` goes out: a reader that sees m_finished
    // without a failure takes it for the regular end of the body.
    classifyFinish();
    m_finished = true;
    Q_EMIT progressed();
}

void CorvelAssistantHttpExchange::classifyFinish()
{
    // A reason set by abortWith stands; the reply's own error would only say that the operation
    // was cancelled.
    if (m_failure != Failure::none || !m_reply) {
        return;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool hasStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // An error status is still an answer whose body the caller can read, so a 404 is no failure
    // here. A connection lost in the middle of a 200 body has a status too, but its error is 2,
    // below 201, and it goes on to the switch.
    if (error == QNetworkReply::NoError || (hasStatus && isStatusError(error))) {
        return;
    }
    using Kind = CorvelAssistantTransportError::Kind;
    // Conditions not named below, such as a failed TLS handshake, stay `other`.
    Kind kind = Kind::other;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        kind = Kind::cannotConnect;
        break;
    case QNetworkReply::HostNotFoundError:
        kind = Kind::cannotFindHost;
        break;
    case QNetworkReply::RemoteHostClosedError:
        kind = Kind::connectionLost;
        break;
    case QNetworkReply::TimeoutError:
        kind = Kind::timedOut;
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        kind = Kind::notConnected;
        break;
    default:
        // A protocol failure before any status: the peer does not speak HTTP.
        if (!hasStatus && int(error) >= 301 && int(error) <= 399) {
            kind = Kind::notHTTP;
        }
        break;
    }
    m_failure = Failure::transport;
    m_transportError = {kind, m_reply->errorString()};
}

bool CorvelAssistantHttpExchange::pull()
{
    if (!m_reply || m_failure != Failure::none) {
        return false;
    }
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0) {
        return false;
    }
    // Reading makes room in the reply's limited buffer, which lets Qt take more from the network.
    const QByteArray chunk = m_reply->read(available);
    m_bytesRead += chunk.size();
    m_lines.append(chunk);
    // Bytes waiting behind a slow reader were received in time.
    restartIdleTimer();
    return !chunk.isEmpty();
}

QCoro::Task<bool> CorvelAssistantHttpExchange::waitForData()
{
    for (;;) {
        // Pulling comes before the test for the end: a finished reply can still hold unread bytes,
        // and the other order would cut off the tail of the body.
        if (pull()) {
            co_return true;
        }
        if (m_finished || m_failure != Failure::none || !m_reply) {
            co_return false;
        }
        // The exchange can be destroyed while the coroutine is suspended. After waking, no member
        // may be touched until this pointer shows that the object still exists.
        QPointer<CorvelAssistantHttpExchange> self(this);
        co_await nextSignal(this, &CorvelAssistantHttpExchange::progressed);
        if (!self) {
            co_return false;
        }
    }
}

QCoro::Task<bool> CorvelAssistantHttpExchange::waitForResponse()
{
    while (!m_responded && !m_finished) {
        QPointer<CorvelAssistantHttpExchange> self(this);
        co_await nextSignal(this, &CorvelAssistantHttpExchange::progressed);
        if (!self) {
            co_return false;
        }
    }
    if (m_failure != Failure::none) {
        co_return false;
    }
    // Reached without a status only when the reply ended with no classified error. Protocol errors
    // before a status were already marked as not HTTP by classifyFinish.
    if (!statusCode()) {
        m_failure = Failure::transport;
        m_transportError = {CorvelAssistantTransportError::Kind::notHTTP,
                            QStringLiteral("The server did not answer with an HTTP response.")};
        co_return false;
    }
    co_return true;
}

std::optional<int> CorvelAssistantHttpExchange::statusCode() const
{
    if (!m_reply) {
        return std::nullopt;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

void CorvelAssistantLines::append(QByteArrayView bytes)
{
    // Used bytes are dropped only once they fill at least half the buffer, so no more bytes are
    // moved than are removed: with 100 bytes and an offset of 60, 40 move. m_scanned counts from
    // m_offset and stays right.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> CorvelAssistantLines::take()
{
    // A CR ends its line at once, without waiting to see whether an LF follows. The flag outlasts
    // an empty buffer, so "a" CR in one read and LF "b" LF in the next give "a" and "b", with no
    // empty line between them.
    if (m_skipLineFeed && m_offset < m_buffer.size()) {
        if (m_buffer.at(m_offset) == '\n') {
            ++m_offset;
        }
        m_skipLineFeed = false;
        m_scanned = 0;
    }
    const char* data = m_buffer.constData();
    // Skips what earlier calls searched in vain. After "abc" without an end m_scanned is 3, and
    // when "d" LF arrives the search begins at the "d", so a long line coming in small pieces is
    // not searched from its start each time.
    for (qsizetype i = m_offset + m_scanned; i < m_buffer.size(); ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            QByteArray line(data + m_offset, i - m_offset);
            m_offset = i + 1;
            m_scanned = 0;
            m_skipLineFeed = c == '\r';
            return line;
        }
    }
    // Scanning resumes here once more bytes came.
    m_scanned = m_buffer.size() - m_offset;
    return std::nullopt;
}

std::optional<QByteArray> CorvelAssistantLines::takeLast()
{
    // Trying take() first also drops the LF of a closing CR LF, so a body that ends with one
    // yields no extra line.
    if (std::optional<QByteArray> line = take()) {
        return line;
    }
    if (m_offset >= m_buffer.size()) {
        return std::nullopt;
    }
    return takeBytes();
}

QByteArray CorvelAssistantLines::takeBytes(qsizetype count)
{
    // A count beyond the buffered bytes is cut down to them. m_scanned is reset below because it
    // was measured from the old offset.
    const qsizetype taken = count < 0 ? pendingSize() : std::min(count, pendingSize());
    QByteArray bytes = m_buffer.mid(m_offset, taken);
    m_offset += taken;
    m_scanned = 0;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> CorvelAssistantHttpExchange::nextLine(qsizetype maximumLineLength)
{
    for (;;) {
        if (std::optional<QByteArray> line = m_lines.take()) {
            co_return line;
        }
        // take() has just found no line end, so the pending bytes are one unfinished line. With a
        // limit of 10, 10 bytes wait for more and 11 give up.
        if (m_lines.pendingSize() > maximumLineLength) {
            abortWith(Failure::lineTooLong);
            co_return std::nullopt;
        }
        const bool more = co_await waitForData();
        if (!more) {
            // After a failure the unfinished rest is withheld, so a truncated line is not mistaken
            // for a whole one. At a regular end it is the last line, and the following call
            // returns nothing.
            if (m_failure != Failure::none) {
                co_return std::nullopt;
            }
            co_return m_lines.takeLast();
        }
    }
}

QCoro::Task<std::optional<QByteArray>> CorvelAssistantHttpExchange::readAll(qsizetype maximumBytes)
{
    for (;;) {
        // Tested before each wait, so the limit holds while the body arrives and not just at its
        // end. A body of exactly `maximumBytes` passes.
        if (m_lines.pendingSize() > maximumBytes) {
            abortWith(Failure::bodyTooLarge);
            co_return std::nullopt;
        }
        const bool more = co_await waitForData();
        if (!more) {
            break;
        }
    }
    if (m_failure != Failure::none) {
        co_return std::nullopt;
    }
    // An empty body gives an empty array; nothing at all is returned for a failure.
    co_return m_lines.takeBytes();
}

QCoro::Task<std::optional<QByteArray>> CorvelAssistantHttpExchange::readPrefix(qsizetype count)
{
    for (;;) {
        const qsizetype have = m_lines.pendingSize();
        if (have >= count) {
            break;
        }
        // Take no more than the prefix from the network.
        if (m_reply && m_failure == Failure::none && m_reply->bytesAvailable() > 0) {
            // Reads from the reply directly because pull() would take all it holds. With a count
            // of 100, 40 bytes buffered and 500 waiting, this takes 60.
            const QByteArray chunk = m_reply->read(count - have);
            m_bytesRead += chunk.size();
            m_lines.append(chunk);
            continue;
        }
        if (m_finished || m_failure != Failure::none || !m_reply) {
            break;
        }
        QPointer<CorvelAssistantHttpExchange> self(this);
        co_await nextSignal(this, &CorvelAssistantHttpExchange::progressed);
        if (!self) {
            co_return std::nullopt;
        }
    }
    if (m_failure != Failure::none) {
        co_return std::nullopt;
    }
    co_return m_lines.takeBytes(count);
}

CorvelAssistantFailure CorvelAssistantHttpExchange::failureFor(const QString& provider) const
{
    switch (m_failure) {
    case Failure::cancelled:
        return CorvelAssistantFailure::cancelled();
    case Failure::lineTooLong:
    case Failure::bodyTooLarge:
        return CorvelAssistantProviderError::invalidResponse(provider);
    case Failure::transport:
        // Tested before the connectivity question: a peer that answered with something else than
        // HTTP was reached, so its answer is invalid and the provider is not called unavailable.
        if (m_transportError.kind == CorvelAssistantTransportError::Kind::notHTTP) {
            return CorvelAssistantProviderError::invalidResponse(provider);
        }
        if (m_transportError.isConnectivityError()) {
            return CorvelAssistantProviderError::unavailable(provider);
        }
        return m_transportError;
    case Failure::none:
        break;
    }
    // With no failure recorded the caller still gets an error, an invalid response.
    return CorvelAssistantProviderError::invalidResponse(provider);
}

#include "moc_CorvelAssistantHttp.cpp"
