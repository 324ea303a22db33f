#pragma once

// Corvel Helper, the real program, on the test process's private socket
// (tests that define CORVEL_HELPER_EXECUTABLE), and the wait for the shared
// client to reach a helper however it was started.
#include "CorvelExternalHelperClient.h"
#include "CorvelTestTime.h"
#include "CorvelXPCWire.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <functional>

namespace CorvelHelperProgramProcess {

// Waits until the helper has answered a status request through the shared
// client; the reason when it does not. The socket's file is there a moment
// before the helper listens on it, a loaded machine can keep a new helper
// from answering for longer than one probe waits, and the client may still
// hold its connection to a helper that ended, where a request fails as the
// connection closes: a model made before the answer could find no helper,
// and ask no more. `running` tells whether the helper still runs.
inline QString waitForSharedClient(const std::function<bool()>& running)
{
    QElapsedTimer clock;
    clock.start();
    while (!QCoro::waitFor(CorvelExternalHelperClient::shared().fetchStatus())) {
        if (!running()) {
            return QStringLiteral("the helper ended before it answered");
        }
        if (clock.elapsed() > CorvelTest::scaled(20000)) {
            return QStringLiteral("the helper did not answer a status request");
        }
        CorvelTest::runEvents(20);  // a refused connection comes back at once
    }
    return {};
}

#ifdef CORVEL_HELPER_EXECUTABLE
// Starts the helper and waits until it has answered a status request
// through the shared client (above); the reason when it fails.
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
    return waitForSharedClient([&helper] { return helper.state() != QProcess::NotRunning; });
}
#endif

inline void stop(QProcess& helper)
{
    helper.terminate();
    if (!helper.waitForFinished(CorvelTest::scaled(10000))) {
        helper.kill();
        helper.waitForFinished(CorvelTest::scaled(5000));
    }
}

}  // namespace CorvelHelperProgramProcess
