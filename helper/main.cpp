// corvel-helper: answers the application's helper requests on a
// Unix-domain socket.
//   corvel-helper [--socket PATH]   serve (default: $XDG_RUNTIME_DIR/corvel/helper.sock)
//   corvel-helper --check [--socket PATH]   exit 0 when a helper answers there
// Started as "Double-click to Install Corvel Helper.app" (inside a release
// package) it installs itself into $XDG_DATA_HOME/CorvelHelper/<version>/ and
// has the running helper restart into that copy, or starts it itself when
// no helper answers.
#include "CorvelHelperInstallation.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperRouter.h"
#include "CorvelHelperServer.h"
#include "CorvelHelperSessionSignals.h"
#include "CorvelHelperTerminalSession.h"
#include "CorvelXPCWire.h"
#include "KoLogger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so that sessions and
// children are ended and the socket removed on the way out.
void quitOnTerminationSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    // A peer that went away must not end the helper; children get the default back.
    ::signal(SIGPIPE, SIG_IGN);
}

// The status of one request to the helper on the socket, or nothing when
// none answers within two seconds.
std::optional<qint64> requestStatus(const QString& socketPath, const QString& method, const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000)) {
        return std::nullopt;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    socket.write(CorvelXPCWire::encodeRequest({id, method, path, {}}));
    CorvelXPCWire::FrameReader reader;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 2000 && socket.waitForReadyRead(static_cast<int>(2000 - elapsed.elapsed()))) {
        reader.append(socket.readAll());
        if (const auto payload = reader.next()) {
            const auto reply = CorvelXPCWire::decodeReply(*payload);
            if (reply && reply->id == id) {
                return reply->status;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool helperAnswers(const QString& socketPath)
{
    return requestStatus(socketPath, QStringLiteral("GET"), QStringLiteral("/v1/status")) == 200;
}

// Replaces this process with `executable` serving `socketPath`.
int executeServing(const QString& executable, const QString& socketPath)
{
    const QByteArray program = QFile::encodeName(executable);
    const QByteArray socketOption = QByteArrayLiteral("--socket");
    const QByteArray socket = QFile::encodeName(socketPath);
    char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(socketOption.constData()),
                               const_cast<char*>(socket.constData()), nullptr};
    ::execv(program.constData(), arguments);
    ALog.generic_log(QStringLiteral("[Helper] Could not start %1: %2").arg(executable, QString::fromLocal8Bit(std::strerror(errno))),
                     kolog_level::error);
    return 1;
}

pid_t g_servingChild = 0;

void forwardTerminationSignal(int signalNumber)
{
    if (g_servingChild > 0) {
        ::kill(g_servingChild, signalNumber);
    }
}

// A restart: `executable` serves `socketPath` as a new process, so whoever
// watches the helper's process identifier sees that it really restarted;
// this one stays as its parent, passes termination signals on, and ends
// with it. Without a fork the program is replaced in place.
int restartServing(const QString& executable, const QString& socketPath)
{
    // Everything the child needs is made before the fork: after it, only
    // execv and _exit are safe in a program that has run threads.
    const QByteArray program = QFile::encodeName(executable);
    const QByteArray socketOption = QByteArrayLiteral("--socket");
    const QByteArray socket = QFile::encodeName(socketPath);
    char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(socketOption.constData()),
                               const_cast<char*>(socket.constData()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        return executeServing(executable, socketPath);
    }
    if (child == 0) {
        ::execv(program.constData(), arguments);
        ::_exit(127);
    }
    g_servingChild = child;
    struct sigaction forward {};
    forward.sa_handler = forwardTerminationSignal;
    sigemptyset(&forward.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signalNumber, &forward, nullptr);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The copy a restart runs: the newest installed one, else this program.
QString restartTarget()
{
    const auto installed = CorvelHelperInstallation::newestInstalled();
    if (installed && CorvelHelperRecords::compareHelperVersions(installed->version, CorvelHelperRouter::version()) >= 0) {
        return installed->executable;
    }
    return QCoreApplication::applicationFilePath();
}

// The release installer: copy this program into the data folder, then hand
// the socket to that copy.
int runInstaller(const QString& socketPath)
{
    const auto installed =
        CorvelHelperInstallation::install(QCoreApplication::applicationFilePath(), CorvelHelperRouter::version());
    if (!installed) {
        ALog.generic_log(QStringLiteral("[Helper] Installation failed: ") + installed.error(), kolog_level::error);
        return 1;
    }
    ALog.generic_log(QStringLiteral("[Helper] Installed ") + *installed, kolog_level::base);
    if (requestStatus(socketPath, QStringLiteral("POST"), QStringLiteral("/v1/helper/restart")) == 202) {
        return 0;
    }
    return executeServing(*installed, socketPath);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The warden of the terminal sessions, started by the helper itself.
    if (CorvelHelperSessionSignals::isWardenCommand(argc, argv)) {
        return CorvelHelperSessionSignals::runWarden(CorvelHelperTerminalSession::kHangupGraceMilliseconds);
    }
    // A reply of a megabyte or more (a large Docker inventory, a long
    // output) passes through a few buffers of its size. Freed, they stay
    // with the helper for the next reply instead of going back to the system
    // and being faulted in again page by page.
    ::mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvel-helper"));
    QCoreApplication::setApplicationVersion(CorvelHelperRouter::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Answers Corvel's helper requests on a Unix-domain socket."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("The socket to listen on."),
                                          QStringLiteral("path"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Exit with 0 when a helper answers on the socket, else 1."));
    parser.addOption(socketOption);
    parser.addOption(checkOption);
    parser.process(app);
    const QString socketPath = parser.isSet(socketOption) ? parser.value(socketOption) : CorvelXPCWire::defaultSocketPath();

    if (parser.isSet(checkOption)) {
        return helperAnswers(socketPath) ? 0 : 1;
    }

    ALog.configure(koapp_env::prd);
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() == QLatin1String(CorvelHelperInstallation::kInstallerName)) {
        return runInstaller(socketPath);
    }
    quitOnTerminationSignals();
    CorvelHelperSessionSignals::enableWarden();
    bool restart = false;
    int result = 0;
    {
        CorvelHelperServer server;
        if (auto listening = server.listen(socketPath); !listening) {
            const bool running = listening.error().kind == CorvelHelperServerError::Kind::alreadyRunning;
            ALog.generic_log(QStringLiteral("[Helper] ") + listening.error().message(),
                             running ? kolog_level::base : kolog_level::error);
            // A helper already answering is what the caller wanted.
            return running ? 0 : 1;
        }
        // The reply goes out before the program ends or is replaced.
        QObject::connect(server.router(), &CorvelHelperRouter::restartRequested, &app, [&restart] {
            restart = true;
            QTimer::singleShot(200, qApp, &QCoreApplication::quit);
        });
        QObject::connect(server.router(), &CorvelHelperRouter::quitRequested, &app,
                         [] { QTimer::singleShot(200, qApp, &QCoreApplication::quit); });
        result = QCoreApplication::exec();
        ALog.generic_log(QStringLiteral("[Helper] Stopping"), kolog_level::base);
    }
    // The server has closed and removed its socket: the new copy takes it.
    return restart ? restartServing(restartTarget(), socketPath) : result;
}
