/*
 * Builds the requests to the package index and turns their failures into errors, with one
 * lock-guarded certificate list behind the TLS configurations it hands out.
 */
#include "CorvelPackageIndexNetwork.h"

#include "CorvelExternalHelperError.h"

#include <QMutex>
#include <QNetworkReply>

namespace CorvelPackageIndexNetwork {

namespace {

// Read from the main thread and the index's own thread.
QMutex& certificatesLock()
{
    static QMutex lock;
    return lock;
}

// Call with certificatesLock() held: the result is a reference to the shared list itself.
QList<QSslCertificate>& addedCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

}  // namespace

QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QMutexLocker locker(&certificatesLock());
    if (!addedCertificates().isEmpty()) {
        configuration.addCaCertificates(addedCertificates());
    }
    return configuration;
}

void setAdditionalCACertificates(const QList<QSslCertificate>& certificates)
{
    const QMutexLocker locker(&certificatesLock());
    addedCertificates() = certificates;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    // The request keeps its own copy of the configuration, so certificates set later reach only
    // requests made after that.
    request.setSslConfiguration(tlsConfiguration());
    return request;
}

CorvelError replyError(const QNetworkReply& reply)
{
    // The transfer time-out aborts the reply, which then reads as cancelled.
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError) {
        // A reply the caller aborted itself lands here too, so a caller with its own reason to
        // abort must test for that first.
        return CorvelExternalHelperError::timedOutError();
    }
    return CorvelError(QStringLiteral("QNetworkReply"), reply.error(), reply.errorString());
}

}  // namespace CorvelPackageIndexNetwork
