#pragma once

// Corvel Helper, the real program, on the test process's private socket
// (tests that define CORVEL_HELPER_EXECUTABLE).
#include "CorvelExternalHelperClient.h"
#include "CorvelTestTime.h"
#include "CorvelXPCWire.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace CorvelHelperProgramProcess {

// Starts the helper and waits until it has answered a status request
// through the shared client; the reason when it fails. The socket's file
// is there a moment before the helper listens on it, and a loaded machine
// can keep a new helper from answering for longer than one probe waits: a
// model made after a wait for the file alone could find no helper, and ask
// no more.
// The helper gets `environment` when one is given, else the test's own.
inline QString start(QProcess& helper, const QProcessEnvironment& environment = QProcessEnvironment())
{
    if (!environment.isEmpty()) {
        helper.setProcessEnvironment(environment);
    }
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), CorvelXPCWire::defaultSocketPath()});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    if (!helper.waitForStarted(CorvelTest::scaled(10000))) {
        return helper.errorString();
    }
    if (!CorvelTest::waitFor([] { return QFile::exists(CorvelXPCWire::defaultSocketPath()); }, 10000)) {
        return QStringLiteral("the helper's socket did not appear");
    }
    QElapsedTimer clock;
    clock.start();
    while (!QCoro::waitFor(CorvelExternalHelperClient::shared().fetchStatus())) {
        if (helper.state() == QProcess::NotRunning) {
            return QStringLiteral("the helper ended before it answered");
        }
        if (clock.elapsed() > CorvelTest::scaled(20000)) {
            return QStringLiteral("the helper did not answer a status request");
        }
        CorvelTest::runEvents(20);  // a refused connection comes back at once
    }
    return {};
}

inline void stop(QProcess& helper)
{
    helper.terminate();
    if (!helper.waitForFinished(CorvelTest::scaled(10000))) {
        helper.kill();
        helper.waitForFinished(CorvelTest::scaled(5000));
    }
}

}  // namespace CorvelHelperProgramProcess
