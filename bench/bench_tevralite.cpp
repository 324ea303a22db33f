// The telemetry library, two measurements side by side in one run:
//  (a) a 15 MiB feedback report sent by the composer model the feedback
//      window uses, through the facade, to a loopback HTTPS service, against
//      curl --data-binary of the same body to the same service (clean
//      environment), with the longest stall of the UI thread meanwhile;
//      goal: at most 1.5x;
//  (b) track() of one event with 99 events pending (the queue file rewritten
//      atomically), against a bare QSaveFile write of the same file; goal: at
//      most 2x, with the 99th percentile of each.
//
//   bench_tevralite [google benchmark options]
#include "CorvelBenchRatio.h"
#include "TevraFeedbackComposer.h"
#include "TevraFakeService.h"

#include "CorvelUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Drops the callback it is given, so no retry handed to this scheduler runs and none can land
// inside a timed section.
struct NoSleepScheduler : TevraRetryScheduler {
    void schedule(double, std::function<void()>) override {}
};

std::unique_ptr<TevraFakeService> g_service;
std::unique_ptr<KoTevraLite> g_facade;
// BM_FeedbackReport fills it after its last iteration and BM_CurlSameBody posts it again, so the
// composer benchmark has to run first.
QByteArray g_lastBody;
QString g_root;
// Keyed by "stall", "track" and "save", all in milliseconds. Nothing clears the lists, so
// repetitions of a benchmark add to the same samples.
std::map<std::string, std::vector<double>> g_samples;

// Starts from the library's defaults and replaces the transport, scheduler, key-value store and
// metadata; the other collaborators stay as they come.
KoTevraLite::Collaborators collaborators()
{
    auto c = KoTevraLite::defaultCollaborators(std::make_shared<DisabledTevraKeychain>());
    c.transport = std::make_shared<QtNetworkTevraTransport>(TevraFakeService::clientConfiguration());
    c.scheduler = std::make_shared<NoSleepScheduler>();
    c.keyValueStore = std::make_shared<UserDefaultsTevraStore>(CorvelUserDefaults::standard());
    c.metadataProvider = [] {
        TevraAppMetadata m;
        // BM_BareSaveFile passes the same id to tevraLibraryFile to find the queue file, so the
        // two strings must change together.
        m.bundleID = QStringLiteral("com.corvel.macOS");
        m.platform = QStringLiteral("macos");
        m.sdkVersion = KoTevraLite::sdkVersion;
        return TevraResult<TevraAppMetadata>(m);
    };
    return c;
}

// Takes the values by copy, so sorting leaves the caller's samples in their order. The index is p
// times the count, cut to a whole number and capped at the last element: 300 samples at 0.99 give
// index 297, the third largest; 5 samples at 1.0 give 5, capped to 4, the maximum.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// An empty list gives 0 instead of a division by zero.
double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

void BM_FeedbackReport(benchmark::State& state)
{
    // Built once ahead of the loop, so filling 15 MiB is not part of any iteration's time. The
    // bytes depend on the part: part 0 begins 0, 7, 14 and part 1 begins 1, 8, 15.
    QList<TevraFeedbackAttachment> attachments;
    for (int i = 0; i < 3; ++i) {
        QByteArray data(5 * 1024 * 1024, '\0');
        for (qsizetype j = 0; j < data.size(); ++j)
            data[j] = char((j * 7 + i) & 0xFF);
        attachments.append(*TevraFeedbackAttachment::make(QStringLiteral("part%1.png").arg(i), QStringLiteral("image/png"), data));
    }
    for (auto _ : state) {
        // A new model for each iteration, since the last one has already reached its final state;
        // building it comes before the timer starts.
        TevraFeedbackComposerModel model(*g_facade, QStringLiteral("The report of a long day."), attachments);
        // The UI thread's longest gap between 1 ms ticks while the send runs.
        QElapsedTimer tick;
        tick.start();
        qint64 worst = 0;
        QTimer meter;
        meter.setInterval(1);
        // restart() returns the whole milliseconds since the previous tick and starts the next
        // gap. A thread held up for 40 ms shows as one gap of about 40, while an idle loop stays
        // near 1.
        QObject::connect(&meter, &QTimer::timeout, [&] {
            worst = std::max(worst, tick.restart());
        });
        meter.start();
        QElapsedTimer timer;
        timer.start();
        model.send();
        // send() leaves the model in the sending state, and this thread has to keep its event loop
        // turning for the meter to tick meanwhile.
        while (model.state().kind == TevraFeedbackComposerModel::StateKind::sending)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        meter.stop();
        g_samples["stall"].push_back(double(worst));
        // Any end state but sent ends the benchmark with the model's message, before g_lastBody is
        // taken.
        if (model.state().kind != TevraFeedbackComposerModel::StateKind::sent) {
            state.SkipWithError(model.state().message.toStdString().c_str());
            return;
        }
    }
    // The body as the service received it, so curl sends the same bytes.
    g_lastBody = g_service->requests("/f").last().body;
}

void BM_CurlSameBody(benchmark::State& state)
{
    // curl's @ form reads the body from a file. It is written and closed before the loop, so the
    // bytes are on hand when curl opens it and the writing is not timed.
    const QString body = g_root + QStringLiteral("/body.json");
    QFile file(body);
    file.open(QIODevice::WriteOnly);
    file.write(g_lastBody);
    file.close();
    for (auto _ : state) {
        QProcess curl;
        // Replaces the inherited environment as a whole: proxy variables do not reach curl, and
        // with HOME in the temporary folder neither does a user's .curlrc.
        QProcessEnvironment clean;
        clean.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        clean.insert(QStringLiteral("HOME"), g_root);
        curl.setProcessEnvironment(clean);
        // Started before the process is, so launching curl and waiting for its exit count towards
        // its time.
        QElapsedTimer timer;
        timer.start();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("--cacert"),
                    QStringLiteral(CORVEL_TEST_TLS_DIR) + QStringLiteral("/ca.pem"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"), QStringLiteral("x-api-key: bench"),
                    QStringLiteral("--data-binary"), QLatin1Char('@') + body, g_service->root() + QStringLiteral("/f")});
        curl.waitForFinished(120000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (curl.exitCode() != 0) {
            state.SkipWithError(curl.readAllStandardError().constData());
            return;
        }
    }
}

void BM_TrackWith99Pending(benchmark::State& state)
{
    auto queue = g_facade->eventQueue();
    // Tops the queue up to 99 instead of adding 99, so events already pending are counted in. This
    // works because the service answers event requests with 503 and they stay queued.
    while (queue->pendingEvents().size() < 99)
        (void)g_facade->track(TevraEventName::appLaunch(), {});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto tracked = g_facade->track(TevraEventName::appLaunch(), {{QStringLiteral("n"), TevraPropertyValue(1.0)}});
        // One reading serves both uses: seconds for the benchmark library, milliseconds for the
        // percentile.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        g_samples["track"].push_back(seconds * 1000);
        if (!tracked) {
            state.SkipWithError("track failed");
            return;
        }
    }
}

void BM_BareSaveFile(benchmark::State& state)
{
    // The queue file as BM_TrackWith99Pending left it, which is why this benchmark is registered
    // after that one. Its bytes are read ahead of the loop, and the writes go to a separate copy,
    // leaving the facade's own file alone.
    const QString path = *tevraLibraryFile(QStringLiteral("com.corvel.macOS"), QStringLiteral("events-v1.json"));
    QFile original(path);
    original.open(QIODevice::ReadOnly);
    const QByteArray bytes = original.readAll();
    const QString copy = g_root + QStringLiteral("/bare-events-v1.json");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // QSaveFile writes to a temporary file and puts it in place of the target on commit(), so
        // the time has to run from here until after the commit.
        QSaveFile file(copy);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.commit();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        g_samples["save"].push_back(seconds * 1000);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    g_root = root.path();
    // Set before the application and the facade exist, so that paths derived from these variables
    // fall inside the temporary folder.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        // The XDG rules want the runtime folder open to its owner alone, and Qt warns about one
        // with wider permissions.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_service = std::make_unique<TevraFakeService>();
    g_service->setDefault([](const TevraFakeService::Request& r) {
        if (r.path == "/f") {
            // The marker is 14 bytes long and has no space after the colon, so it matches compact
            // JSON only. Found at offset 100, it gives the 36 characters from 114 on, the length
            // of a hyphenated UUID; not found, the id is empty.
            const QByteArray marker = "\"request_id\":\"";
            const qsizetype at = r.body.indexOf(marker);
            const QByteArray id = at < 0 ? QByteArray() : r.body.mid(at + marker.size(), 36);
            return TevraFakeService::Reply{200, "{\"status\":\"ok\",\"feedback\":{\"feedback_id\":\"" + id + "\"}}", {}};
        }
        return TevraFakeService::Reply{503, "{}", {}};  // events stay pending
    });
    g_facade = std::make_unique<KoTevraLite>(collaborators());
    TevraConfiguration configuration;
    configuration.endpoint = QUrl(g_service->root());
    // The same key that BM_CurlSameBody sends in its x-api-key header.
    configuration.apiKey = QStringLiteral("bench");
    configuration.keychainService = QStringLiteral("bench");
    if (!g_facade->configure(configuration)) {
        std::fprintf(stderr, "configuration failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    // The benchmarks run in the order they are registered, and the second and fourth use what the
    // one before them left. Manual time means that only the values given to SetIterationTime are
    // reported.
    benchmark::RegisterBenchmark("Feedback/15 MiB report, composer", BM_FeedbackReport)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark("Feedback/15 MiB report, curl", BM_CurlSameBody)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark("Queue/track with 99 pending", BM_TrackWith99Pending)
        ->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
    benchmark::RegisterBenchmark("Queue/bare QSaveFile", BM_BareSaveFile)
        ->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // These names must match the registered ones letter for letter.
    const auto composer = reporter.milliseconds("Feedback/15 MiB report, composer");
    const auto curl = reporter.milliseconds("Feedback/15 MiB report, curl");
    if (composer && curl)
        std::printf("\n15 MiB report: composer %.1f ms, curl %.1f ms, ratio %.2fx (goal: at most 1.5x); longest UI stall "
                    "%.0f ms\n",
                    *composer, *curl, *composer / *curl, percentile(g_samples["stall"], 1.0));
    if (composer && curl)
        CorvelBench::timeRow("15 MiB feedback report sent", "curl --data-binary", *composer, *curl, 1.5);
    // Needs both sides, since the ratio divides by the mean of the bare saves, which is 0 for an
    // empty list. The figures come from g_samples because the percentile needs the single values.
    if (!g_samples["track"].empty() && !g_samples["save"].empty())
        std::printf("track() with 99 pending: mean %.3f ms, p99 %.3f ms; bare QSaveFile: mean %.3f ms, p99 %.3f ms; "
                    "ratio %.2fx (goal: at most 2x)\n",
                    mean(g_samples["track"]), percentile(g_samples["track"], 0.99), mean(g_samples["save"]),
                    percentile(g_samples["save"], 0.99), mean(g_samples["track"]) / mean(g_samples["save"]));
    if (!g_samples["track"].empty() && !g_samples["save"].empty())
        CorvelBench::timeRow("track() with 99 events pending", "a bare QSaveFile", mean(g_samples["track"]),
                             mean(g_samples["save"]), 2);
    // The facade goes before the service it talks to, and both go while the application object
    // still exists; as globals they would otherwise outlive it.
    g_facade.reset();
    g_service.reset();
    return 0;
}
