// Refreshing a Docker inventory of 2,000 containers and 500 images (a
// stand-in docker printing Docker's own JSON lines) through the real
// corvel-helper, the helper client, the workspace model and the Services
// surface until its tree lists every row, against the same six docker
// commands run directly one after the other from a clean environment.
// Prints the ratio and the longest stall of the UI thread while refreshing.
//
//   bench_services [google benchmark options]
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelCloudController.h"
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelServicesSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "CorvelXPCWire.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Puts one Docker inventory in front of two contenders and times them against each other. main
// builds a private home folder, writes canned listings and a small docker script into it, starts
// the helper with that script as its docker, and then builds the model and the surface.
// surfaceTurn and dockerTurn take no arguments, so both reach this setup through g_bench, which
// must be set before either runs. Each must succeed once as a warm-up before the timed comparison
// starts.
constexpr int kContainers = 2000;
constexpr int kImages = 500;
constexpr int kNetworks = 20;
constexpr int kVolumes = 20;

// Member order matters: members are destroyed in reverse, so the surface goes before the model it
// was built on, even when main returns early.
struct Bench {
    QString bin;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelServicesSurface> surface;
    // A running maximum in milliseconds over the turns since main last set it to 0, not a value
    // for one turn.
    qint64 longestStallMs = 0;
};
Bench* g_bench = nullptr;

// Opening a file does not create its folder, so the folder must exist before the call.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// The stand-in docker: Docker's own line formats, read from files.
void makeDocker(const QString& bin)
{
    QByteArray containers, images, networks, volumes;
    for (int i = 0; i < kContainers; ++i) {
        // The index makes each row distinct and varies its state: i = 4 gives ID 000000000004,
        // service-4, port 8004 and running (4 % 3 is 1), while i = 3 gives exited. The last row, i
        // = 1999, has port 9999. The trailing newline matters, since the format is one JSON object
        // per line.
        containers += QStringLiteral(R"({"Command":"\"python app.py\"","CreatedAt":"2026-12-01 10:00:00 +0000 UTC","ID":"%1","Image":"web:%2","Labels":"com.example=1","LocalVolumes":"0","Mounts":"","Names":"service-%2","Networks":"bridge","Ports":"0.0.0.0:%3->80/tcp","RunningFor":"2 hours ago","Size":"0B","State":"%4","Status":"Up 2 hours"})")
                          .arg(QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0')))
                          .arg(i)
                          .arg(8000 + i)
                          .arg(i % 3 ? QStringLiteral("running") : QStringLiteral("exited"))
                          .toUtf8() +
                      '\n';
    }
    for (int i = 0; i < kImages; ++i) {
        // The inner arg pads the index to 64 hexadecimal digits, so i = 10 ends in 00a. It is
        // formatted on its own first because the outer string has no width for %1.
        images += QStringLiteral(R"({"Containers":"N/A","CreatedAt":"2026-11-30 08:00:00 +0000 UTC","CreatedSince":"2 weeks ago","Digest":"<none>","ID":"sha256:%1","Repository":"registry.example/app-%2","SharedSize":"N/A","Size":"%2MB","Tag":"1.%2","UniqueSize":"N/A","VirtualSize":"1GB"})")
                      .arg(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')))
                      .arg(i)
                      .toUtf8() +
                  '\n';
    }
    for (int i = 0; i < kNetworks; ++i) {
        networks += QStringLiteral(R"({"CreatedAt":"2026-11-01","Driver":"bridge","ID":"%1","IPv4":"true","IPv6":"false","Internal":"false","Labels":"","Name":"net-%2","Scope":"local"})")
                        .arg(QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0')))
                        .arg(i)
                        .toUtf8() +
                    '\n';
        volumes += QStringLiteral(R"({"Availability":"N/A","Driver":"local","Group":"N/A","Labels":"","Links":"N/A","Mountpoint":"/var/lib/docker/volumes/v%1/_data","Name":"volume-%1","Scope":"local","Size":"N/A","Status":"N/A"})")
                       .arg(i)
                       .toUtf8() +
                   '\n';
    }
    write(bin + QStringLiteral("/ps.txt"), containers);
    write(bin + QStringLiteral("/images.txt"), images);
    write(bin + QStringLiteral("/networks.txt"), networks);
    write(bin + QStringLiteral("/volumes.txt"), volumes);
    // Only the first argument selects the reply, so flags such as --format have no effect. cat is
    // named by its full path because the helper's PATH holds nothing but this folder. One arg call
    // fills all four %1 places.
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "case \"$1\" in\n"
                               "  version) echo 27.3.1;;\n"
                               "  context) echo default;;\n"
                               "  ps) exec /bin/cat '%1/ps.txt';;\n"
                               "  images) exec /bin/cat '%1/images.txt';;\n"
                               "  network) exec /bin/cat '%1/networks.txt';;\n"
                               "  volume) exec /bin/cat '%1/volumes.txt';;\n"
                               "esac\n")
                               .arg(bin);
    write(bin + QStringLiteral("/docker"), script.toUtf8());
    // A newly written file has no execute permission, and without it neither side could start the
    // script.
    QFile::setPermissions(bin + QStringLiteral("/docker"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int expectedRows()
{
    // Docker, four groups, the two open groups' resources, CLOUD and its three services.
    return 1 + 4 + kContainers + kImages + 1 + 3;
}

// One refresh from the Refresh item to the tree listing every row, drawn.
// The UI thread sleeps between events as the application's does (a busy
// loop here would take a core from the helper); its longest stall is the
// longest gap between the ticks of a 1 ms timer.
qint64 surfaceTurn()
{
    Bench& bench = *g_bench;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer tick;
    tick.start();
    // Declared after tick, which the lambda captures by reference, so the timer is destroyed first
    // on every return path.
    QTimer meter;
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, [&] { bench.longestStallMs = std::max(bench.longestStallMs, tick.restart()); });
    meter.start();
    bench.model->cloud().connectDocker();
    // Both conditions are needed. Once a turn has filled the tree, the row count may already be
    // right when the next one starts, and then only dockerRefreshing keeps the loop waiting. This
    // relies on connectDocker raising that flag before it returns.
    while (bench.model->cloud().state().dockerRefreshing || bench.surface->sidebar()->rows().size() != expectedRows()) {
        // WaitForMoreEvents blocks until something arrives. The 1 ms meter guarantees that
        // something does, so the 60 second limit below is still checked when the helper sends
        // nothing.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() > 60000) {
            return -1;
        }
    }
    meter.stop();
    // Counts the gap since the last tick, which no later tick will record now that the meter is
    // stopped.
    bench.longestStallMs = std::max(bench.longestStallMs, tick.elapsed());
    QElapsedTimer turn;
    turn.start();
    // repaint draws at once, outside the event loop, so the meter could not see it. It gets its
    // own clock and counts as one more possible stall.
    bench.surface->sidebar()->repaint();
    QCoreApplication::sendPostedEvents();
    bench.longestStallMs = std::max(bench.longestStallMs, turn.elapsed());
    // The tree can have the right number of rows while the state does not, so the container count
    // is checked too. Success returns 2000, and -1 marks a failed turn.
    return bench.model->cloud().state().dockerContainers.size() == kContainers ? bench.model->cloud().state().dockerContainers.size() : -1;
}

// The same six commands, run directly.
qint64 dockerTurn()
{
    // Static, so it is built once, during the warm-up call, and adds nothing to the timed turns.
    static CorvelBenchCleanEnvironment environment;
    // The full path is needed because the script's folder is put on the helper's PATH only, not on
    // this process's.
    const QByteArray docker = (g_bench->bin + QStringLiteral("/docker")).toUtf8();
    const std::vector<std::vector<QByteArray>> commands{{"version", "--format", "{{.Server.Version}}"},
                                                        {"context", "show"},
                                                        {"ps", "-a", "--format", "{{json .}}"},
                                                        {"images", "--format", "{{json .}}"},
                                                        {"network", "ls", "--format", "{{json .}}"},
                                                        {"volume", "ls", "--format", "{{json .}}"}};
    qint64 total = 0;
    for (const auto& arguments : commands) {
        // argv needs writable char pointers, so each command is copied. The copies must outlive
        // the call below, and data() detaches them from the shared constants.
        std::vector<QByteArray> owned{docker};
        owned.insert(owned.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (QByteArray& argument : owned) {
            argv.push_back(argument.data());
        }
        const qint64 read = corvelBenchRunTool(argv, environment.variables());
        if (read < 0) {
            return -1;
        }
        total += read;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    // These must be set before QApplication and before the helper's environment is put together
    // below, which reads two of them back. Owner-only permissions are what the XDG rules demand of
    // a runtime folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.path() + u'/' + QString::fromLatin1(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
    // Qt reads this when the application object is constructed. The default lets the bench run
    // without a display, and a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Declared after app, so any widget still held here is destroyed before the application
    // object, as Qt requires.
    Bench bench;
    g_bench = &bench;
    bench.bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bench.bin);
    makeDocker(bench.bin);
    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);

    // The helper as a user's session starts it: PATH and HOME (and its
    // runtime folder), the stand-in docker its only docker.
    QProcess helper;
    // Starts empty instead of copying this process's environment, so the helper sees just the
    // three variables inserted here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bench.bin);
    environment.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    helper.setProcessEnvironment(environment);
    helper.setProgram(QStringLiteral(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), CorvelXPCWire::defaultSocketPath()});
    helper.start();
    QElapsedTimer waited;
    waited.start();
    // start() does not wait for the helper to be ready, so the socket file serves as the signal.
    // The wait gives up after 10 seconds.
    while (!QFile::exists(CorvelXPCWire::defaultSocketPath()) && waited.elapsed() < 10000) {
        QThread::msleep(20);
    }

    // Installed before the model and the surface exist, so neither can be built without it.
    CorvelWorkspaceSubsystems::installed().services = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspacePackageServices>(model);
    };
    bench.model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(project));
    // Set by hand because main started the helper itself.
    bench.model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
    bench.surface = std::make_unique<CorvelServicesSurface>(*bench.model, CorvelInk{CorvelThemeManager::shared().palette()},
                                                           CorvelToolSurfaceLayout::horizontal);
    bench.surface->resize(1100, 700);
    // A hidden widget ignores repaint, so without this the drawing step in surfaceTurn would
    // measure nothing.
    bench.surface->show();
    // The surface's own first connection, then a warm-up of each side.
    while (waited.elapsed() < 20000 && !bench.model->cloud().state().dockerServerVersion) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (surfaceTurn() <= 0 || dockerTurn() <= 0) {
        std::fprintf(stderr, "a warm-up turn failed: %s\n", qPrintable(bench.model->cloud().state().dockerStatus));
        return 1;
    }
    // Drops the stalls of the first connection and the warm-up, so the figure covers the measured
    // turns alone.
    bench.longestStallMs = 0;

    const auto times = corvelBenchRunSideBySide(argc, argv, "", {"Services/refreshThroughHelperAndSurface", surfaceTurn,
                                                                 "the surface did not list the inventory"},
                                                {"Services/dockerCommandsDirectly", dockerTurn, "docker failed"});
    if (times) {
        std::printf("\nrefreshing %d containers and %d images: helper, client, model and surface %.1f ms, docker commands "
                    "directly %.1f ms, ratio %.2fx (goal: within 1.5x); longest UI stall %lld ms\n",
                    kContainers, kImages, times->first, times->second, times->first / times->second,
                    static_cast<long long>(bench.longestStallMs));
        char stall[64];
        // The longest possible text is 8 characters, a 20 character number, 3 more and the
        // terminator, 32 in all, so 64 is enough.
        std::snprintf(stall, sizeof stall, ", stall %lld ms", static_cast<long long>(bench.longestStallMs));
        // The goal is written twice, as text and as the condition in the last argument, so change
        // both together. Against 100 ms for docker, 150 ms passes, and a stall of 15 ms passes
        // where 16 does not.
        CorvelBench::row("Docker refresh, 2,000 containers and 500 images", "the docker commands",
                         CorvelBench::milliseconds(times->first) + stall, CorvelBench::milliseconds(times->second),
                         times->first / times->second, "<= 1.5x, stall < 16 ms",
                         times->first <= 1.5 * times->second && bench.longestStallMs < 16);
    }
    // The surface was built on the model, so it goes first. Both go while the helper is still
    // running.
    bench.surface.reset();
    bench.model.reset();
    helper.terminate();
    // If the helper has not ended after 5 seconds, the QProcess destructor kills it.
    helper.waitForFinished(5000);
    return 0;
}
