// The tester client, two measurements side by side in one run, against the
// loopback tester service of the tests (HTTPS, test authority):
//  (a) submitting a prepared draft with a 250 MiB video (server draft, the
//      streamed PUT, submit) through the shipped client, against curl -T of
//      the same file to the same server (clean environment); goal: at most
//      1.3x, with the client's resident memory growth (goal: under 64 MiB);
//  (b) a second history() of 1,000 tickets in 10 pages, against curl
//      fetching the same 10 pages; goal: at most 2x.
//
//   bench_tevratester [google benchmark options]
#include "CorvelBenchRatio.h"
#include "TevraTesterRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

std::unique_ptr<TevraTesterRig> g_rig;
QString g_video;

// Reads the process's peak resident size from a line such as "VmHWM:  123456 kB": the 6 characters
// of the label are cut off, the rest is trimmed and its first word, 123456, is returned. Without
// such a line the result is 0.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// On Linux, writing 5 here lowers the recorded peak to the present resident size. If the file
// cannot be opened the old peak stands, and later readings are compared with that.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The largest growth over all submissions, not the last one; main holds it against the 64 MiB
// goal.
qint64 g_growthKiB = 0;

// curl in a clean environment, the test's event loop serving meanwhile.
bool curl(const QStringList& arguments, QByteArray* error)
{
    // Only PATH and HOME are passed on, so neither proxy variables nor a user's .curlrc change
    // what is measured.
    QProcess process;
    QProcessEnvironment clean;
    clean.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    clean.insert(QStringLiteral("HOME"), g_rig->folder.path());
    process.setProcessEnvironment(clean);
    // The common options come first and the caller's follow. With -sS curl prints no progress but
    // still prints errors, so standard error holds just the message to report.
    process.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--cacert"),
                                                      QStringLiteral(CORVEL_TEST_TLS_DIR) + QStringLiteral("/ca.pem")} +
                                              arguments);
    // Polls instead of calling waitForFinished(), which would block this thread's event loop and
    // leave curl waiting for an answer.
    while (process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    *error = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_SubmitVideo(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration prepares its own draft, and the timer starts only afterwards, so
        // preparing it is not counted.
        const auto draft = g_rig->run(g_rig->client->prepare(TevraTesterRig::report(), {QUrl::fromLocalFile(g_video)}, std::nullopt));
        if (!draft) {
            state.SkipWithError(draft.error().errorDescription().toStdString().c_str());
            return;
        }
        // The order matters: once the peak is reset, the next reading is the present size, and a
        // later peak minus that reading is the growth. From 120,000 KiB to a peak of 150,000 KiB
        // it is 30,000 KiB. The figure covers the whole process.
        resetPeak();
        const qint64 before = peakResidentKiB();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const auto receipt = g_rig->run(g_rig->client->submit(*draft), 600000);
        // Taken before /proc is read again, so that reading is not timed.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        g_growthKiB = std::max(g_growthKiB, peakResidentKiB() - before);
        if (!receipt) {
            state.SkipWithError(receipt.error().errorDescription().toStdString().c_str());
            return;
        }
    }
}

// Only the transfer: curl's -T sends the file in a single PUT, while the client's time also holds
// creating the draft and submitting it.
void BM_CurlUploadVideo(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QByteArray error;
        const bool ok = curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                              QStringLiteral("Content-Type: video/mp4"), QStringLiteral("-T"), g_video,
                              g_rig->service.uploadURL(QStringLiteral("curl"), QStringLiteral("video"))},
                             &error);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError(error.constData());
            return;
        }
    }
}

void BM_SecondHistory(benchmark::State& state)
{
    // The tickets the video submissions made go; the first listing tracks
    // the rest; the measured ones are the second and later.
    g_rig->service.tickets = g_rig->service.tickets.mid(0, 1000);
    // Not timed, and it has to succeed, or the loop would measure a first listing.
    if (!g_rig->run(g_rig->client->history())) {
        state.SkipWithError("first listing failed");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto listed = g_rig->run(g_rig->client->history());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A listing with any other number of tickets counts as a failure, so a short one cannot
        // pass for a fast one.
        if (!listed || listed->size() != 1000) {
            state.SkipWithError("listing failed");
            return;
        }
    }
}

void BM_CurlHistoryPages(benchmark::State& state)
{
    // The client's own tester id, fetched before the loop along with the building of the
    // arguments.
    const QString id = tevraUUIDText(*g_rig->run(g_rig->client->testerID()));
    QStringList arguments;
    // One curl process fetches all ten pages, with an -o for each address because curl pairs them
    // one to one. The first page has no cursor; page 3 asks for cursor=page300, and ten pages of
    // 100 make the 1,000 tickets.
    for (int page = 0; page < 10; ++page) {
        QString url = g_rig->service.root() + QStringLiteral("v1/tester/tickets?limit=100");
        if (page > 0)
            url += QStringLiteral("&cursor=page%1").arg(page * 100);
        arguments << QStringLiteral("-o") << QStringLiteral("/dev/null") << url;
    }
    // Given once, since curl sends these headers with every address of the same command.
    arguments << QStringLiteral("-H") << QStringLiteral("x-api-key: tester-key-0123456789") << QStringLiteral("-H")
              << QStringLiteral("x-tevra-tester-id: ") + id;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QByteArray error;
        const bool ok = curl(arguments, &error);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError(error.constData());
            return;
        }
    }
}

}  // namespace

// These run in the order written here, and main looks the results up by the function names. The
// iteration counts are fixed, which keeps the number of 250 MiB transfers small.
BENCHMARK(BM_SubmitVideo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlUploadVideo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondHistory)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlHistoryPages)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

namespace CorvelTest {
// The folder is made at the first call, every later call returns the same path, and it is removed
// when the process ends.
QString sandboxRoot()
{
    static QTemporaryDir root;
    return root.path();
}
}  // namespace CorvelTest

int main(int argc, char** argv)
{
    // Declared before the application and the rig's set-up, and the variables are set ahead of
    // both, so paths taken from them point into this folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    g_rig = std::make_unique<TevraTesterRig>();
    if (!g_rig->configure()) {
        std::fprintf(stderr, "the client did not configure\n");
        return 1;
    }
    // Kept as a local path because curl's -T wants one; BM_SubmitVideo turns it back into a URL.
    // The size, 262,144,000 bytes, still fits an int.
    g_video = g_rig->file(QStringLiteral("recording.mp4"), 250 * 1024 * 1024, false, 'v').toLocalFile();
    // The number is padded to 12 digits to complete the UUID form: ticket 42 ends in 000000000042,
    // so no two ids are the same.
    for (int i = 0; i < 1000; ++i)
        g_rig->service.tickets.append(TevraTesterFakeService::ticketJson(
            QStringLiteral("1f0e8a52-5d43-4c2b-9a55-%1").arg(i, 12, 10, QLatin1Char('0')), QStringLiteral("Ticket %1").arg(i)));
    benchmark::Initialize(&argc, argv);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto submit = reporter.milliseconds("BM_SubmitVideo");
    const auto upload = reporter.milliseconds("BM_CurlUploadVideo");
    const auto history = reporter.milliseconds("BM_SecondHistory");
    const auto pages = reporter.milliseconds("BM_CurlHistoryPages");
    if (submit && upload)
        std::printf("submit 250 MiB video / curl -T: %.2fx (%.0f ms vs %.0f ms; goal <= 1.3x), memory growth %.1f MiB (goal < 64 MiB)\n",
                    *submit / *upload, *submit, *upload, double(g_growthKiB) / 1024.0);
    // Uses row() instead of timeRow() because the goal has two parts that must both hold. With
    // curl at 1,000 ms, a submission of 1,250 ms passes if the growth stays below 65,536 KiB; a
    // growth of exactly that much misses.
    if (submit && upload)
        CorvelBench::row("submit a draft with a 250 MiB video", "curl -T", CorvelBench::milliseconds(*submit),
                         CorvelBench::milliseconds(*upload), *submit / *upload, "<= 1.3x, memory growth < 64 MiB",
                         *submit <= 1.3 * *upload && g_growthKiB < 64 * 1024);
    if (history && pages)
        std::printf("second history() of 1,000 tickets / curl of the 10 pages: %.2fx (%.1f ms vs %.1f ms; goal <= 2x)\n",
                    *history / *pages, *history, *pages);
    if (history && pages)
        CorvelBench::timeRow("second listing of 1,000 tickets", "curl of the 10 pages", *history, *pages, 2);
    // Ends the rig while the application object still exists; left to the global's own
    // destruction, it would go after main has returned.
    g_rig.reset();
    return 0;
}
