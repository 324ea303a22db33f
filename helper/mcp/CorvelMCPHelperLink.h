#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

// One request to the running Corvel Helper over its socket, answered in
// full before the next: the frames of CorvelXPCWire, and the peer must run
// as this user (SO_PEERCRED), as the application's transport requires.
class CorvelMCPHelperLink {
public:
    struct Reply {
        qint64 status = 0;
        QJsonObject body;
    };

    explicit CorvelMCPHelperLink(QString socketPath);

    // The reply, or a sentence saying why there is none.
    tl::expected<Reply, QString> send(const QString& method, const QString& path, const QJsonObject& body,
                                      int timeoutMs) const;

private:
    QString m_socketPath;
};
