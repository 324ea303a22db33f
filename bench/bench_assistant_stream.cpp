// 100,000 streamed events read through the assistant's providers, measured
// side by side with curl and jq reading the same loopback stream:
//   Ollama:    the chat provider's NDJSON reply, counting onToken, against
//              curl -sN URL | jq -rj '.message.content'
//   Anthropic: the cloud provider's server-sent events, counting onToken,
//              against curl -sN URL | sed -n 's/^data: //p' | jq -rj '.delta.text // empty'
//
//   bench_assistant_stream [google benchmark options]
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelCloudAssistantProvider.h"
#include "CorvelOllamaAssistantProvider.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Both bodies hold this many text events, and a provider run counts as good only if it reports
// exactly as many tokens.
constexpr int kEvents = 100'000;

// Event 137 carries the content "tok37 ", since the number is taken modulo 100. The newline is a
// separate ordinary literal because a raw one would keep the backslash. The closing line has empty
// content, so it must not be counted as a token.
QByteArray ollamaBody()
{
    QByteArray body;
    for (int i = 0; i < kEvents; ++i) {
        body += R"({"model":"m","message":{"role":"assistant","content":"tok)" + QByteArray::number(i % 100) +
                R"( "},"done":false})" "\n";
    }
    body += R"({"model":"m","message":{"role":"assistant","content":""},"done":true})" "\n";
    return body;
}

// Each event is an event line, a data line and the blank line that ends it. The last one has no
// delta text and adds nothing to the count.
QByteArray anthropicBody()
{
    QByteArray body;
    for (int i = 0; i < kEvents; ++i) {
        body += "event: content_block_delta\n"
                R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"tok)" +
                QByteArray::number(i % 100) + R"( "}})" "\n\n";
    }
    body += "event: message_stop\n" R"(data: {"type":"message_stop"})" "\n\n";
    return body;
}

// A loopback server on a thread of its own: every request gets the whole
// stream for its path, then the connection closes.
class StreamServer : public QObject {
public:
    // Both bodies are built with the object, before it moves to the server thread, so no request
    // waits for them.
    QByteArray ollama = ollamaBody();
    QByteArray anthropic = anthropicBody();

    // The thread must already be running: the lambda is queued to its event loop, and the caller
    // waits below until it has run.
    void start(QThread& thread)
    {
        moveToThread(&thread);
        QMetaObject::invokeMethod(this, [this] {
            // Created on the server thread because a QTcpServer must be used on the thread it
            // lives on, and a child must share its parent's thread.
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                    serve(socket);
                }
            });
            m_server->listen(QHostAddress::LocalHost);
            // Published only after listening has begun. Zero means not ready, so once the waiting
            // thread sees a port it can connect.
            m_port.storeRelease(m_server->serverPort());
        });
        while (m_port.loadAcquire() == 0) {
            QThread::msleep(1);
        }
    }
    quint16 port() const { return quint16(m_port.loadAcquire()); }

private:
    // The buffer is shared with the readyRead handler and lives as long as that connection, so
    // each socket gathers its own request.
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            // A request may arrive in several reads; nothing is decided until the blank line after
            // the headers is there.
            if (end < 0 || request->isNull()) {
                return;
            }
            // 15 is the length of "content-length:", so "Content-Length: 42" yields 42. The header
            // is matched in any case, and curl's GET, which has none, yields 0.
            const qsizetype length = [&] {
                const qsizetype at = request->toLower().indexOf("content-length:");
                return at < 0 ? 0 : request->mid(at + 15, request->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }();
            // With the headers ending at 100 and 130 bytes read, 26 body bytes are in; a length of
            // 42 means waiting for more.
            if (request->size() - end - 4 < length) {
                return;
            }
            // Any request that does not mention this path gets the Anthropic stream.
            const bool isOllama = request->contains("/api/chat");
            *request = QByteArray();
            // No length is announced, so closing the connection marks the end of the body.
            // disconnectFromHost closes only after the queued bytes are written.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n");
            socket->write(isOllama ? ollama : anthropic);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer* m_server = nullptr;
    QAtomicInt m_port = 0;
};

// The benchmark sides take no arguments, so they reach the server and environment through these
// pointers, which main sets before the first run.
StreamServer* g_server = nullptr;
CorvelBenchCleanEnvironment* g_environment = nullptr;

QString base()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(g_server->port());
}

// waitFor runs the event loop until the reply is complete, so the handler's reference to the local
// counter stays valid. A failed reply or a wrong count gives -1, which callers treat as failure.
qint64 ollamaProvider()
{
    auto provider = std::make_shared<CorvelOllamaAssistantProvider>(QUrl(base()));
    qint64 tokens = 0;
    const auto result = QCoro::waitFor(provider->streamReply({{CorvelAssistantMessage::Role::user, "Hi", {}}}, "m",
                                                             [&tokens](const QString&) { ++tokens; }));
    return result && tokens == kEvents ? tokens : -1;
}

QCoro::Task<CorvelCloudAssistantProvider::APIKeyResult> benchKey()
{
    co_return std::optional<QString>(QStringLiteral("bench-key"));
}

qint64 anthropicProvider()
{
    auto provider = std::make_shared<CorvelCloudAssistantProvider>(CorvelAssistantProviderID::anthropic, nullptr,
                                                                   [] { return benchKey(); }, QUrl(base()));
    qint64 tokens = 0;
    const auto result = QCoro::waitFor(provider->streamReply({{CorvelAssistantMessage::Role::user, "Hi", {}}}, "m",
                                                             [&tokens](const QString&) { ++tokens; }));
    return result && tokens == kEvents ? tokens : -1;
}

// The arguments are passed as writable char pointers, hence the local arrays and the copy of the
// command.
qint64 shell(const QByteArray& command)
{
    char sh[] = "sh";
    char c[] = "-c";
    QByteArray line = command;
    return corvelBenchRunTool({sh, c, line.data()}, g_environment->variables());
}

qint64 curlOllama()
{
    return shell("curl -sN " + base().toLatin1() + "/api/chat | jq -rj '.message.content'");
}

// sed keeps only the data lines and strips their prefix; `// empty` makes jq print nothing for
// message_stop, which has no delta.
qint64 curlAnthropic()
{
    return shell("curl -sN " + base().toLatin1() +
                 "/v1/messages | sed -n 's/^data: //p' | jq -rj '.delta.text // empty'");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QThread serverThread;
    serverThread.start();
    StreamServer server;
    server.start(serverThread);
    g_server = &server;
    CorvelBenchCleanEnvironment environment;
    g_environment = &environment;
    // Runs each side once before timing, so a missing tool or a wrong token count stops the
    // program here.
    if (ollamaProvider() <= 0 || anthropicProvider() <= 0 || curlOllama() <= 0 || curlAnthropic() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    const std::vector<CorvelBenchSide> sides{
        {"AssistantStream/ollama_provider", ollamaProvider, "the Ollama provider failed"},
        {"AssistantStream/ollama_curl_jq", curlOllama, "curl | jq failed"},
        {"AssistantStream/anthropic_provider", anthropicProvider, "the Anthropic provider failed"},
        {"AssistantStream/anthropic_curl_sed_jq", curlAnthropic, "curl | sed | jq failed"}};
    for (const CorvelBenchSide& side : sides) {
        // The side is captured by value because the benchmark runs after this loop has ended. Real
        // time is used since much of the work happens in child processes and on the server thread,
        // outside this thread's CPU time.
        benchmark::RegisterBenchmark(side.name, [side](benchmark::State& state) {
            corvelBenchTimeSide(state, side.run, side.failure);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must match those registered above; a comparison is printed only if both of its
    // sides have a time.
    const auto time = [&](const char* name) { return reporter.milliseconds(name); };
    const auto ours = time("AssistantStream/ollama_provider");
    const auto tool = time("AssistantStream/ollama_curl_jq");
    const auto ours2 = time("AssistantStream/anthropic_provider");
    const auto tool2 = time("AssistantStream/anthropic_curl_sed_jq");
    if (ours && tool) {
        std::printf("\nOllama NDJSON, %d events: provider %.1f ms, curl | jq %.1f ms, ratio %.2fx (goal: at most 1x)\n",
                    kEvents, *ours, *tool, *ours / *tool);
        CorvelBench::timeRow("100,000 Ollama events through the provider", "curl | jq", *ours, *tool, 1);
    }
    if (ours2 && tool2) {
        std::printf("Anthropic events, %d events: provider %.1f ms, curl | sed | jq %.1f ms, ratio %.2fx (goal: at most 1x)\n",
                    kEvents, *ours2, *tool2, *ours2 / *tool2);
        CorvelBench::timeRow("100,000 Anthropic events through the reader", "curl | sed | jq", *ours2, *tool2, 1);
    }
    // An object can be moved only from the thread it lives on, so the server thread hands it back
    // while its event loop still runs. The server is then destroyed on the main thread, after the
    // other thread has stopped.
    QMetaObject::invokeMethod(&server, [&server] { server.moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
