#pragma once

#include "CorvelTestTime.h"

#include <QTcpServer>
#include <QtTest>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelAssistantProviding.h"
#include "LoopbackHttpServer.h"

// What the provider tests share: a session with short time-outs when asked,
// a loopback port nothing listens on, and the text of a failure.
namespace ProviderTestSupport {

inline std::shared_ptr<CorvelAssistantSession> session(int requestTimeoutMs = CorvelTest::scaled(60'000))
{
    CorvelAssistantSession::Configuration configuration;
    configuration.requestTimeout = std::chrono::milliseconds(requestTimeoutMs);
    configuration.extraCACertificates = LoopbackHttpServer::caCertificates();
    return std::make_shared<CorvelAssistantSession>(configuration);
}

// An address on loopback where nothing listens.
inline QUrl closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

template <typename T>
QString failureText(const CorvelAssistantResult<T>& result)
{
    if (result) {
        return QStringLiteral("<success>");
    }
    if (result.error().isCancellation()) {
        return QStringLiteral("<cancelled>");
    }
    return result.error().localizedDescription();
}

}  // namespace ProviderTestSupport
