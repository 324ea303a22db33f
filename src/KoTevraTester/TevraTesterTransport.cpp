/*
 * Sends HTTP requests through one lazily made QNetworkAccessManager and turns each outcome into a
 * status with a body or a typed failure. The three public calls differ just in the arguments they
 * hand to perform(), which builds the request, picks the source of its body, collects the answer
 * under a byte limit and then sorts the errors. perform() is a coroutine that sleeps until the
 * reply finishes, while the handlers on the reply fill its local variables. The replies are
 * children of the manager, which is how abortAll() finds those still running.
 */
#include "TevraTesterTransport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

// Takes no cookie and gives none back.
class TevraTesterNoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

QtNetworkTevraTesterTransport::QtNetworkTevraTesterTransport() = default;

QtNetworkTevraTesterTransport::~QtNetworkTevraTesterTransport()
{
    // The manager belongs to the worker thread, which ends with the client.
    delete m_manager;
}

void QtNetworkTevraTesterTransport::abortAll()
{
    // Reads the member rather than calling manager(), so shutting down before the first request
    // creates nothing.
    if (!m_manager)
        return;
    // An abort finishes the reply at once, which resumes its request.
    const QList<QNetworkReply*> replies = m_manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply> reply : replies) {
        // A finished reply stays a child of the manager until its deferred deletion runs, so it
        // can still be in this list.
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

QNetworkAccessManager* QtNetworkTevraTesterTransport::manager()
{
    // The first request creates the manager, which ties it to the thread that request runs on.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager;
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setCookieJar(new TevraTesterNoCookieJar(m_manager));
        // No stored credential answers a challenge: the 401 is the answer.
        m_manager->setAutoDeleteReplies(false);
    }
    return m_manager;
}

QCoro::Task<TevraTesterTransportResult> QtNetworkTevraTesterTransport::data(TevraTesterRequest request,
                                                                            qint64 maximumBodyBytes)
{
    // An empty path means no upload, and a null sink keeps the answer in memory.
    return perform(std::move(request), QString(), nullptr, maximumBodyBytes);
}

QCoro::Task<TevraTesterTransportResult> QtNetworkTevraTesterTransport::download(TevraTesterRequest request,
                                                                                QIODevice* sink,
                                                                                qint64 maximumBodyBytes)
{
    return perform(std::move(request), QString(), sink, maximumBodyBytes);
}

QCoro::Task<TevraTesterTransportResult> QtNetworkTevraTesterTransport::upload(TevraTesterRequest request,
                                                                              QString filePath)
{
    // The answer to an upload may hold at most 1048576 bytes.
    return perform(std::move(request), std::move(filePath), nullptr, 1 << 20);
}

QCoro::Task<TevraTesterTransportResult> QtNetworkTevraTesterTransport::perform(TevraTesterRequest request,
                                                                               QString uploadPath, QIODevice* sink,
                                                                               qint64 maximumBodyBytes)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setSslConfiguration(tlsConfiguration ? *tlsConfiguration : QSslConfiguration::defaultConfiguration());
    // The shorter wait wins: a request asking for 90000 ms against an idle limit of 60000 gets
    // 60000.
    networkRequest.setTransferTimeout(std::min(request.timeoutMs, idleTimeoutMs));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    // An upload path takes precedence over request.body, which is then ignored.
    if (!uploadPath.isEmpty()) {
        auto* file = new QFile(uploadPath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            co_return tl::unexpected(TevraTesterTransportFailure{TevraTesterTransportFailure::Kind::failed,
                                                                 QStringLiteral("The file cannot be read")});
        }
        reply = manager()->sendCustomRequest(networkRequest, request.method, file);
        // Qt reads the file while sending and does not take ownership, so the file must live as
        // long as the reply.
        file->setParent(reply);
    } else if (request.body) {
        reply = manager()->sendCustomRequest(networkRequest, request.method, *request.body);
    } else {
        // Every verb goes as a custom one: Qt then sends no request again on
        // its own (it repeats idempotent ones on a closed connection) and
        // gives a body-less POST no Content-Type.
        reply = manager()->sendCustomRequest(networkRequest, request.method);
    }
    // The answer may come inside one of the reply's own signals (an abort
    // finishes it at once): the reply goes later, and tells nobody first.
    const auto release = [](QNetworkReply* r) {
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        r->deleteLater();
    };
    // Releases the reply on every way out of the coroutine. Disconnecting matters because the
    // readyRead handler refers to the locals below, which end with the coroutine.
    std::unique_ptr<QNetworkReply, decltype(release)> owner(reply, release);

    QByteArray body;
    bool tooLarge = false;
    bool sinkFailed = false;
    qint64 received = 0;
    QObject::connect(reply, &QIODevice::readyRead, reply, [&, reply] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (tooLarge || sinkFailed)
            return;
        // A body of exactly the limit passes. With a limit of 1000, chunks of 600 and 400 are
        // kept, and one more byte sets tooLarge and drops its chunk.
        if (received > maximumBodyBytes) {
            tooLarge = true;
            // Queued, so that the abort does not finish the reply and resume the coroutine from
            // inside this handler.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        if (sink) {
            // A short write counts as a failure too; what the sink took earlier stays in it.
            if (sink->write(chunk) != chunk.size()) {
                sinkFailed = true;
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        } else {
            body += chunk;
        }
    });
    // The whole request, upload included, has its own bound.
    QTimer::singleShot(resourceTimeoutMs, reply, [reply] { reply->abort(); });

    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // Picks up bytes that no readyRead handler has read, under the same limit and sink rules.
    if (!tooLarge && !sinkFailed && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > maximumBodyBytes)
            tooLarge = true;
        else if (sink)
            sinkFailed = sink->write(rest) != rest.size();
        else
            body += rest;
    }

    using Kind = TevraTesterTransportFailure::Kind;
    // Both flags come before the network error, because the abort they cause would otherwise be
    // reported as a cancelled request.
    if (tooLarge)
        co_return tl::unexpected(TevraTesterTransportFailure{Kind::tooLarge, QStringLiteral("The answer is too large")});
    if (sinkFailed)
        co_return tl::unexpected(TevraTesterTransportFailure{Kind::failed, QStringLiteral("The answer cannot be stored")});
    // Errors below 200 are the connection's (refused, closed, time-out, TLS,
    // proxy); from 200 on they only describe an HTTP status we return.
    const QNetworkReply::NetworkError error = reply->error();
    // A refused connection (1) or an abort (5) fails here, while a 404 (error 203) goes on and is
    // returned as a normal response.
    if (error != QNetworkReply::NoError && int(error) < 200)
        co_return tl::unexpected(TevraTesterTransportFailure{Kind::failed, reply->errorString()});
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return tl::unexpected(TevraTesterTransportFailure{Kind::notHTTP, QStringLiteral("Not an HTTP answer")});
    co_return TevraTesterResponse{status.toInt(), body};
}
