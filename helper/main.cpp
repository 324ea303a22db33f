// corvel-helper: answers the application's helper requests on a
// Unix-domain socket.
//   corvel-helper [--socket PATH]   serve (default: $XDG_RUNTIME_DIR/corvel/helper.sock)
//   corvel-helper --check [--socket PATH]   exit 0 when a helper answers there
#include "CorvelHelperRouter.h"
#include "CorvelHelperServer.h"
#include "CorvelXPCWire.h"
#include "KoLogger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>

#include <fcntl.h>
#include <signal.h>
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

// Whether a helper answers "v1/status" on the socket within two seconds.
bool helperAnswers(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000)) {
        return false;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    socket.write(CorvelXPCWire::encodeRequest({id, QStringLiteral("GET"), QStringLiteral("/v1/status"), {}}));
    CorvelXPCWire::FrameReader reader;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 2000 && socket.waitForReadyRead(static_cast<int>(2000 - elapsed.elapsed()))) {
        reader.append(socket.readAll());
        if (const auto payload = reader.next()) {
            const auto reply = CorvelXPCWire::decodeReply(*payload);
            return reply && reply->id == id && reply->status == 200;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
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
    quitOnTerminationSignals();
    CorvelHelperServer server;
    if (auto listening = server.listen(socketPath); !listening) {
        const bool running = listening.error().kind == CorvelHelperServerError::Kind::alreadyRunning;
        ALog.generic_log(QStringLiteral("[Helper] ") + listening.error().message(),
                         running ? kolog_level::base : kolog_level::error);
        // A helper already answering is what the caller wanted.
        return running ? 0 : 1;
    }
    const int result = QCoreApplication::exec();
    ALog.generic_log(QStringLiteral("[Helper] Stopping"), kolog_level::base);
    return result;
}
