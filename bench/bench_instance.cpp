// A second `corvel <folder>` handing its folder to the running instance,
// start to exit, against a bare QCoreApplication program that connects to
// the same local socket, sends the same kind of request and waits for the
// reply. The instance is this process: a listener on its own thread that
// acknowledges each request, as the running Corvel does before it opens
// anything.
//
//   bench_instance [google benchmark options]
#include "CorvelBenchTool.h"

#include "CorvelSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

QByteArray g_corvel = CORVEL_EXECUTABLE;
QByteArray g_client = CORVEL_BARE_CLIENT;
QByteArray g_socket;
QByteArray g_folder;

qint64 runSecondCorvel()
{
    const qint64 read = corvelBenchRunTool({g_corvel.data(), g_folder.data()});
    return read < 0 ? -1 : read + 1;
}

qint64 runBareClient()
{
    const qint64 read = corvelBenchRunTool({g_client.data(), g_socket.data(), g_folder.data()});
    return read < 0 ? -1 : read + 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // A private runtime folder, so that the second corvel finds this
    // process's listener and no Corvel the user runs.
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("CORVEL_LOG_STDERR", "0");
    QCoreApplication app(argc, argv);
    g_folder = QFile::encodeName(root.filePath(QStringLiteral("demo")));
    QDir().mkpath(QString::fromLocal8Bit(g_folder));

    const std::optional<QString> path = CorvelSingleInstance::socketPath();
    if (!path)
        return 1;
    g_socket = QFile::encodeName(*path);
    QThread listenerThread;
    listenerThread.start();
    QObject anchor;
    anchor.moveToThread(&listenerThread);
    CorvelSingleInstance::Server* server = nullptr;
    bool listening = false;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            server = new CorvelSingleInstance::Server(
                [](const QJsonObject&, const CorvelSingleInstance::Server::Reply& reply) {
                    reply(QJsonObject{{QStringLiteral("ok"), true}});
                });
            listening = server->listen(*path);
        },
        Qt::BlockingQueuedConnection);
    if (!listening || runSecondCorvel() <= 0 || runBareClient() <= 0) {
        std::fprintf(stderr, "bench_instance: a warm-up hand-over failed\n");
        return 1;
    }

    const auto times = corvelBenchRunSideBySide(
        argc, argv, "--none", {"Instance/corvel <folder> hand-over", runSecondCorvel, "corvel did not hand over"},
        {"Instance/bare QCoreApplication client", runBareClient, "the bare client failed"});
    QThread* mainThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            delete server;
            anchor.moveToThread(mainThread);
        },
        Qt::BlockingQueuedConnection);
    listenerThread.quit();
    listenerThread.wait();
    if (!times)
        return 0;
    const auto [ours, bare] = *times;
    std::printf("\nsecond corvel <folder>: hand-over %.2f ms, bare QCoreApplication socket client %.2f ms, ratio %.2fx "
                "(goal: within 1.5x)\n",
                ours, bare, ours / bare);
    CorvelBench::timeRow("second corvel <folder> handed over", "a bare QCoreApplication socket client", ours, bare, 1.5);
    return 0;
}
