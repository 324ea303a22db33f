#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <utility>

class QIODevice;
class QNetworkAccessManager;

struct TevraTesterRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // The longest wait without data.
    int timeoutMs = 60000;
};

struct TevraTesterResponse {
    int status = 0;
    QByteArray body;
};

struct TevraTesterTransportFailure {
    enum class Kind {
        failed,    // no connection, time-out, TLS, an unreadable upload file
        notHTTP,   // an answer without an HTTP status
        tooLarge,  // the body passed the caller's bound; the request was aborted
    };
    Kind kind = Kind::failed;
    QString detail;
};

using TevraTesterTransportResult = tl::expected<TevraTesterResponse, TevraTesterTransportFailure>;

// Performs one request and gives back the status and the body, whatever the
// status; redirects are answers, never followed. Awaited on the client's
// worker thread, which the answer resumes.
class TevraTesterTransport {
public:
    virtual ~TevraTesterTransport() = default;
    // The body is kept in memory, at most `maximumBodyBytes`.
    virtual QCoro::Task<TevraTesterTransportResult> data(TevraTesterRequest request, qint64 maximumBodyBytes) = 0;
    // The body goes to `sink` as it arrives (the returned body stays empty).
    virtual QCoro::Task<TevraTesterTransportResult> download(TevraTesterRequest request, QIODevice* sink,
                                                             qint64 maximumBodyBytes) = 0;
    // The request body is the file, streamed from disk.
    virtual QCoro::Task<TevraTesterTransportResult> upload(TevraTesterRequest request, QString filePath) = 0;
    // Ends every request in flight, each answering as failed: called on the
    // worker thread as the client goes, so no caller waits for ever.
    virtual void abortAll() {}
};

// The default transport: a QNetworkAccessManager made on the worker thread
// that keeps no cookies, no credentials and no cache and follows no redirect;
// TLS always verified. A request fails after `idleTimeoutMs` without data,
// and after `resourceTimeoutMs` in all.
class QtNetworkTevraTesterTransport : public TevraTesterTransport {
public:
    QtNetworkTevraTesterTransport();
    ~QtNetworkTevraTesterTransport() override;

    // Tests add their certificate authority here. None: the system's, read
    // at each request (reading it loads the TLS libraries, which the launch
    // that makes the client does not need).
    std::optional<QSslConfiguration> tlsConfiguration;
    int idleTimeoutMs = 60000;
    int resourceTimeoutMs = 1800000;

    QCoro::Task<TevraTesterTransportResult> data(TevraTesterRequest request, qint64 maximumBodyBytes) override;
    QCoro::Task<TevraTesterTransportResult> download(TevraTesterRequest request, QIODevice* sink,
                                                     qint64 maximumBodyBytes) override;
    QCoro::Task<TevraTesterTransportResult> upload(TevraTesterRequest request, QString filePath) override;
    void abortAll() override;

private:
    QCoro::Task<TevraTesterTransportResult> perform(TevraTesterRequest request, QString uploadPath, QIODevice* sink,
                                                    qint64 maximumBodyBytes);
    QNetworkAccessManager* manager();

    QNetworkAccessManager* m_manager = nullptr;
};
