// The main of every test executable.
#include "CorvelTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <pthread.h>

namespace CorvelTest {

std::vector<Registration>& registry()
{
    static std::vector<Registration> all;
    return all;
}

namespace {
QString g_sandbox;
}

QByteArray childFailures(const QByteArray& output)
{
    QByteArray failures;
    bool inFailure = false;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("FAIL!"))
            inFailure = true;
        else if (line.startsWith("PASS ") || line.startsWith("SKIP ") || line.startsWith("QWARN ") || line.startsWith("QDEBUG "))
            inFailure = false;
        if (inFailure)
            failures += line + '\n';
    }
    return failures.isEmpty() ? output.right(1500) : failures;
}

QString sandboxRoot()
{
    return g_sandbox;
}

}  // namespace CorvelTest

namespace {

void setIfUnset(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name)) {
        qputenv(name, value);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // A private home before anything reads a path: no test touches the real one.
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        qFatal("cannot create the test sandbox");
    }
    CorvelTest::g_sandbox = sandbox.path();
    const QString root = sandbox.path();
    for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp", "home/Documents"}) {
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    // Work folders too: tests that count what a run leaves in the temporary
    // folder must not see other processes' folders.
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(root + QStringLiteral("/home/Documents")));
    setIfUnset("QT_QPA_PLATFORM", "offscreen");
    setIfUnset("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    setIfUnset("CORVEL_LOG_STDERR", "0");

    // As in the application, whose interpreter start ignores it: a write to a
    // helper or child that has gone must fail with EPIPE, not end the test
    // (or stop it for a stack trace). Blocked as well as ignored: for the
    // length of each class QTest puts its crash handler in place of any
    // SIGPIPE disposition, and a blocked signal is never delivered. Set
    // before any thread starts, so every thread has it blocked.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(u'-')) {
        only = args.takeAt(1);
    }

    int failures = 0;
    bool ran = false;
    for (const CorvelTest::Registration& registration : CorvelTest::registry()) {
        if (!only.isEmpty() && registration.name != only) {
            continue;
        }
        ran = true;
        std::unique_ptr<QObject> test(registration.make());
        // Again for each class: a class that ran the embedded interpreter may
        // leave the default disposition behind.
        std::signal(SIGPIPE, SIG_IGN);
        failures += QTest::qExec(test.get(), args);
        test.reset();
        // Work a test left queued (a dropped helper connection resumes its
        // waiting callers from the event loop, deferred deletions) finishes
        // here rather than never, which would leave those callers' frames
        // behind as leaks.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    if (!ran) {
        qWarning("no test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
