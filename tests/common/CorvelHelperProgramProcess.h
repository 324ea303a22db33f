#pragma once

// Corvel Helper, the real program, on the test process's private socket
// (tests that define CORVEL_HELPER_EXECUTABLE).
#include "CorvelTestTime.h"
#include "CorvelXPCWire.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace CorvelHelperProgramProcess {

// Starts the helper and waits for its socket; the reason when it fails.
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
