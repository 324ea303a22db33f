#pragma once

// Helpers of the shell tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include "CorvelSingleInstance.h"

#include <memory>

// Makes a folder (with its parents) and answers its canonical path.
inline QString makeFolder(const QString& path)
{
    QDir().mkpath(path);
    return QFileInfo(path).canonicalFilePath();
}

// Writes a file (with its folders) for a test.
inline bool writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An in-process stand-in for a running Corvel on the real socket: it
// acknowledges and keeps every request a later start hands it.
struct RecordingInstance {
    QList<QJsonObject> requests;
    std::unique_ptr<CorvelSingleInstance::Server> server;

    bool listen()
    {
        server = std::make_unique<CorvelSingleInstance::Server>([this](const QJsonObject& request, const auto& reply) {
            requests.append(request);
            reply(QJsonObject{{QStringLiteral("ok"), true}});
        });
        return server->listen(*CorvelSingleInstance::socketPath());
    }
};

// The paths and links of a hand-over request.
inline QStringList handedArguments(const QJsonObject& request)
{
    QStringList out;
    for (const QJsonValue& item : request.value(QStringLiteral("arguments")).toArray())
        out.append(item.toString());
    return out;
}
