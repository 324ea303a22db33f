// The helper client against the real corvel-helper on a private socket:
//  - "v1/status" round trips per second through CorvelExternalHelperClient,
//    anchored by the same request over a bare blocking socket (frame, write,
//    wait, decode) in the same run;
//  - the throughput of a streamed run's output read (start, long-poll reads,
//    close), anchored by reading the same program's output from a pipe.
//
//   bench_helper [google benchmark options]
#include "CorvelBenchRatio.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelXPCWire.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using Client = CorvelExternalHelperClient;

constexpr qint64 kRunOutputBytes = 6 * 1024 * 1024;  // below the helper's 8 MiB per stream
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kProgram = QStringLiteral(
    "import sys\n"
    "line = 'x' * 1023 + '\\n'\n"
    "for _ in range(%1):\n"
    "    sys.stdout.write(line)\n").arg(kRunOutputBytes / 1024);

QString g_socketPath;
QString g_projectPath;
std::unique_ptr<Client> g_client;

void BM_StatusRoundTrip_Client(benchmark::State& state)
{
    qint64 trips = 0;
    for (auto _ : state) {
        const auto status = QCoro::waitFor(g_client->fetchStatus());
        if (!status) {
            state.SkipWithError("the helper did not answer");
            return;
        }
        ++trips;
    }
    state.counters["round_trips_per_second"] = benchmark::Counter(static_cast<double>(trips), benchmark::Counter::kIsRate);
}

void BM_StatusRoundTrip_BareSocket(benchmark::State& state)
{
    QLocalSocket socket;
    socket.connectToServer(g_socketPath);
    if (!socket.waitForConnected(2000)) {
        state.SkipWithError("cannot connect");
        return;
    }
    CorvelXPCWire::FrameReader reader;
    qint64 trips = 0;
    for (auto _ : state) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        socket.write(CorvelXPCWire::encodeRequest({id, QStringLiteral("GET"), QStringLiteral("/v1/status"), {}}));
        std::optional<QByteArray> payload;
        while (!(payload = reader.next())) {
            if (!socket.waitForReadyRead(2000)) {
                state.SkipWithError("no reply");
                return;
            }
            reader.append(socket.readAll());
        }
        const auto reply = CorvelXPCWire::decodeReply(*payload);
        benchmark::DoNotOptimize(reply);
        ++trips;
    }
    state.counters["round_trips_per_second"] = benchmark::Counter(static_cast<double>(trips), benchmark::Counter::kIsRate);
}

void BM_RunOutputRead_Client(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        qint64 delivered = 0;
        const auto result = QCoro::waitFor(g_client->runPythonStreaming(
            kProgram, QUrl::fromLocalFile(g_projectPath), QStringLiteral("bench.py"), std::nullopt, false, kPython,
            [&](const QString& text) { delivered += text.size(); }, {}));
        if (!result || result->first.size() != kRunOutputBytes) {
            state.SkipWithError(result ? "short output" : qPrintable(result.error().message()));
            return;
        }
        bytes += result->first.size();
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(bytes);
}

void BM_RunOutputRead_Pipe(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProgram(kPython);
        process.setArguments({QStringLiteral("-c"), kProgram});
        process.start();
        QByteArray output;
        while (process.waitForReadyRead(5000) || process.state() == QProcess::Running) {
            output += process.readAllStandardOutput();
            if (process.state() != QProcess::Running) {
                break;
            }
        }
        process.waitForFinished(5000);
        output += process.readAllStandardOutput();
        if (output.size() != kRunOutputBytes) {
            state.SkipWithError("short output");
            return;
        }
        bytes += output.size();
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_StatusRoundTrip_Client)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StatusRoundTrip_BareSocket)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RunOutputRead_Client)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RunOutputRead_Pipe)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

bool waitForHelper()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (QCoro::waitFor(g_client->fetchStatus())) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    QTemporaryDir project;
    if (!runtime.isValid() || !project.isValid()) {
        std::fprintf(stderr, "bench_helper: no temporary folder\n");
        return 1;
    }
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    g_socketPath = runtime.filePath(QStringLiteral("helper.sock"));
    g_projectPath = project.path();

    QProcess helper;
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), g_socketPath});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    if (!helper.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_helper: cannot start corvel-helper\n");
        return 1;
    }
    g_client = std::make_unique<Client>(g_socketPath);
    if (!waitForHelper()) {
        std::fprintf(stderr, "bench_helper: corvel-helper does not answer\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto client = reporter.milliseconds("BM_StatusRoundTrip_Client");
    const auto bare = reporter.milliseconds("BM_StatusRoundTrip_BareSocket");
    const auto runClient = reporter.milliseconds("BM_RunOutputRead_Client");
    const auto runPipe = reporter.milliseconds("BM_RunOutputRead_Pipe");
    if (client && bare) {
        std::printf("\n\"v1/status\" round trips per second: client %.0f, bare socket %.0f; client/bare %.2f\n",
                    1000.0 / *client, 1000.0 / *bare, *bare / *client);
    }
    if (runClient && runPipe) {
        const double mebibytes = static_cast<double>(kRunOutputBytes) / 1048576.0;
        std::printf("run output read: client %.1f MiB/s, pipe %.1f MiB/s; client/pipe %.2f\n",
                    mebibytes * 1000.0 / *runClient, mebibytes * 1000.0 / *runPipe, *runPipe / *runClient);
    }

    g_client.reset();
    helper.terminate();
    if (!helper.waitForFinished(10000)) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    return 0;
}
