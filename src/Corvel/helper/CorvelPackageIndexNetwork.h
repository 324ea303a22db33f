#pragma once

// The requests Corvel makes itself to the package index (JSON metadata and
// the simple page), shared by the helper client and the package-name index.

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "CorvelError.h"

class QNetworkReply;

namespace CorvelPackageIndexNetwork {

// Qt has no default time-out: a stalled server would keep a request open forever.
constexpr int kTransferTimeoutMilliseconds = 60000;

// The system's authorities plus the additional ones (tests serve the index
// with their own authority). Process-wide; setting replaces the earlier ones.
QSslConfiguration tlsConfiguration();
void setAdditionalCACertificates(const QList<QSslCertificate>& certificates);

// A GET of `url` with the transfer time-out and the TLS configuration above.
QNetworkRequest makeRequest(const QUrl& url);

// A failed reply's error: the URL loading time-out for a transfer that
// stalled, otherwise the network layer's own sentence.
CorvelError replyError(const QNetworkReply& reply);

}  // namespace CorvelPackageIndexNetwork
