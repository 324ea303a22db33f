#pragma once

// Corvel Helper stood in for on the shared client's socket: a FakeHelper
// at the default socket path answering the status, the environment reads
// and the installs as a test sets them.
#include "CorvelTestTime.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperXPCTransport.h"
#include "CorvelXPCWire.h"
#include "FakeHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A made .venv with the editor tools in it.
inline QJsonObject readyEnvironment()
{
    return {{"ok", true},
            {"projectPath", "/p"},
            {"pythonExecutable", "/p/.venv/bin/python"},
            {"virtualEnvironment", "/p/.venv"},
            {"venvExists", true},
            {"pythonVersion", "Python 3.11.2"},
            {"installedPackages", QJsonArray{"pyright", "pytest", "coverage", "requests"}}};
}

// The shared client learns that its peer went only from the event loop:
// waits for that, so that the next helper's first request does not go out
// on the dead connection and fail as if no helper ran.
inline bool waitForSharedClientToDropItsHelper()
{
    return CorvelTest::waitFor(
        [] { return !CorvelExternalHelperClient::shared().transport().hasActiveConnection(); }, 10000);
}

// Corvel Helper as the shared client reaches it, answering its status, the
// environment reads and the installs as set here.
struct HelperStandIn {
    // `holdStatus`: the status requests wait unanswered.
    explicit HelperStandIn(bool holdStatus = false)
    {
        // The helper makes its folder, private, before it listens.
        const QString socket = CorvelXPCWire::defaultSocketPath();
        const QString folder = QFileInfo(socket).path();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!fake.listen(socket)) {
            qFatal("the helper stand-in cannot listen at %s: %s", qPrintable(fake.socketPath()),
                   qPrintable(fake.errorString()));
        }
        fake.setHandler([this, holdStatus](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            const QString path = frame.path.mid(1);
            if (path == "v1/status") {
                if (holdStatus) {
                    return std::nullopt;
                }
                return FakeReply{200, jsonText(status)};
            }
            if (path == "v1/project/environment" && holdEnvironmentReads) {
                return std::nullopt;
            }
            if (path == "v1/project/environment" || path == "v1/project/ensure-venv") {
                return FakeReply{environmentStatusCode, jsonText(environment)};
            }
            if (path == "v1/pip/install" || path == "v1/project/install-dependencies") {
                return FakeReply{200, jsonText(install)};
            }
            return FakeReply{404, {}};
        });
    }

    ~HelperStandIn()
    {
        fake.dropConnections();
        if (!waitForSharedClientToDropItsHelper()) {
            qWarning("the shared client kept its connection to the helper stand-in");
        }
    }
    HelperStandIn(const HelperStandIn&) = delete;
    HelperStandIn& operator=(const HelperStandIn&) = delete;

    QList<QJsonObject> bodies(const QString& path) const
    {
        QList<QJsonObject> found;
        for (const CorvelXPCRequestFrame& frame : fake.received()) {
            if (frame.path == u'/' + path) {
                found.append(QJsonDocument::fromJson(frame.body).object());
            }
        }
        return found;
    }

    FakeHelper fake;
    QJsonObject status{{"ok", true}, {"version", "0.6.0"}, {"authenticated", true}};
    qint64 environmentStatusCode = 200;
    // The environment reads (not the creations) wait unanswered.
    bool holdEnvironmentReads = false;
    QJsonObject environment = readyEnvironment();
    QJsonObject install{{"ok", true}, {"exitCode", 0}, {"stdout", ""}, {"stderr", ""}};
};
