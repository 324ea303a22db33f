// The visual debugger over the real corvel-helper and the toolchain's
// debugpy, side by side in one run with a minimal Debug Adapter Protocol
// client (a Python script) on the same adapter's stdio:
//  (a) "next": from the request until the new location and the variables
//      are published (ours) / until the stack and variables are answered
//      (bare), median of the steps;
//  (b) a program printing 100,000 lines: from the start of the session to
//      "Process finished" (ours) / to the adapter's "exited" event (bare),
//      with the longest main-thread stall while ours ran (a 4 ms timer).
//
//   bench_debugger [--steps 30] [--lines 100000]
#include "CorvelBenchSupport.h"
#include "CorvelDebugSessionModel.h"
#include "CorvelXPCWire.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <vector>

namespace {

// The bare client: the same requests the model sends, nothing else.
const char* const kBareClient = R"PY(
import json, os, subprocess, sys, time
packages, project, program, mode, count, line = sys.argv[1:7]
count, line = int(count), int(line)
private = os.path.join(project, ".bare-path")
os.makedirs(private, exist_ok=True)
for name in ("debugpy", "bytecode"):
    if os.path.exists(os.path.join(packages, name)) and not os.path.exists(os.path.join(private, name)):
        os.symlink(os.path.join(packages, name), os.path.join(private, name))
start = time.perf_counter()
adapter = subprocess.Popen([sys.executable, os.path.join(packages, "debugpy", "adapter")],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=project,
                           env=dict(os.environ, PYTHONPATH=private))
seq = [0]
def send(command, arguments):
    seq[0] += 1
    body = json.dumps({"seq": seq[0], "type": "request", "command": command, "arguments": arguments}).encode()
    adapter.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    adapter.stdin.flush()
    return seq[0]
def read():
    length = 0
    while True:
        header = adapter.stdout.readline()
        if header in (b"\r\n", b""):
            break
        if header.lower().startswith(b"content-length:"):
            length = int(header.split(b":")[1])
    return json.loads(adapter.stdout.read(length))
def until(predicate):
    while True:
        message = read()
        if predicate(message):
            return message
def answer(number):
    return until(lambda m: m.get("type") == "response" and m.get("request_seq") == number)
def event(name):
    return until(lambda m: m.get("type") == "event" and m.get("event") in name)
answer(send("initialize", {"adapterID": "bare", "pathFormat": "path", "linesStartAt1": True, "columnsStartAt1": True}))
send("launch", {"type": "python", "request": "launch", "program": program, "cwd": project, "console": "internalConsole",
                "justMyCode": True})
event(("initialized",))
if mode == "next":
    answer(send("setBreakpoints", {"source": {"path": program}, "breakpoints": [{"line": line}]}))
answer(send("setExceptionBreakpoints", {"filters": ["uncaught"]}))
answer(send("configurationDone", {}))
def inspect(thread):
    frames = answer(send("stackTrace", {"threadId": thread, "startFrame": 0, "levels": 100}))["body"]["stackFrames"]
    scopes = answer(send("scopes", {"frameId": frames[0]["id"]}))["body"]["scopes"]
    for scope in scopes:
        if scope["variablesReference"] > 0:
            answer(send("variables", {"variablesReference": scope["variablesReference"], "start": 0, "count": 500}))
times = []
if mode == "next":
    thread = event(("stopped",))["body"]["threadId"]
    inspect(thread)
    for _ in range(count):
        begin = time.perf_counter()
        send("next", {"threadId": thread})
        thread = event(("stopped",))["body"].get("threadId", thread)
        inspect(thread)
        times.append((time.perf_counter() - begin) * 1000)
    send("disconnect", {"terminateDebuggee": True})
else:
    event(("exited", "terminated"))
    times.append((time.perf_counter() - start) * 1000)
adapter.kill()
print(json.dumps(times))
)PY";

// Opens with truncation, so an older file at the path is replaced, and answers true only if the
// byte count written equals the whole text. A failed open or a short write both give false. The
// file is closed when `file` goes out of scope.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs the Python client to its end and gives back its timings in milliseconds: one per step in
// "next" mode, a single total otherwise. An empty vector is the sign of failure, so callers must
// check for it before taking a median or `front()`.
std::vector<double> runBare(const QString& script, const QString& packages, const QString& project,
                            const QString& program, const QString& mode, int count, int line)
{
    QProcess bare;
    // The script unpacks `sys.argv[1:7]` by position, so this order has to match its packages,
    // project, program, mode, count, line. It turns the last two back into integers.
    bare.start(QStringLiteral("python3"), {script, packages, project, program, mode, QString::number(count),
                                           QString::number(line)});
    bare.waitForFinished(600000);
    std::vector<double> times;
    // The script prints one JSON array as its very last act. If it died earlier or was still
    // running when the wait ended, the text does not parse, `array()` is empty and the loop adds
    // nothing.
    for (const QJsonValue& value : QJsonDocument::fromJson(bare.readAllStandardOutput()).array()) {
        times.push_back(value.toDouble());
    }
    if (times.empty()) {
        std::fprintf(stderr, "the bare client failed: %s\n", bare.readAllStandardError().constData());
    }
    return times;
}

// How late a 4 ms timer fires at most while it runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    // Clock reading at the previous tick, in milliseconds; 0 until the first one.
    double last = 0;
    double worst = 0;
    StallMeter()
    {
        // Qt's default coarse timer may drift by a few percent to save wakeups, which would blur
        // delays of a few milliseconds.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(4);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            // With the last tick at 100 ms and this one at 112 ms, the timer was 112 - 100 - 4 = 8
            // ms late. An early tick gives a negative number, which never replaces the starting 0.
            // A stall is counted only once the event loop gets back to the timer.
            worst = std::max(worst, now - last - 4);
            last = now;
        });
        // The clock starts before the timer so that the first tick, measured from `last` = 0, has
        // a valid base.
        clock.start();
        timer.start();
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    // Declared first, hence destroyed last: the project, the scripts and the private home stay on
    // disk until the helper and the client below are gone.
    QTemporaryDir root;
    // Both calls precede the application object and every child process, because a QProcess
    // without an environment of its own inherits this process's at start.
    CorvelBench::usePrivateHome(root.path(), {QStringLiteral("Project")});
    CorvelBench::dropPythonVariables();
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int steps = CorvelBench::intOption(arguments, QLatin1String("--steps"), 30);
    const int lines = CorvelBench::intOption(arguments, QLatin1String("--lines"), 100000);
    const QString packages = QStringLiteral(CORVEL_BENCH_RESOURCES "/IDE-Toolchain/python");
    const QString project = root.filePath(QStringLiteral("Project"));
    const QString stepping = project + QStringLiteral("/stepping.py");
    const QString printing = project + QStringLiteral("/printing.py");
    const QString script = root.filePath(QStringLiteral("bare_client.py"));
    if (!QFileInfo::exists(packages + QStringLiteral("/debugpy/adapter"))
        || !writeFile(stepping, "total = 0\nfor i in range(1000000):\n    total += i\n    other = [i] * 3\n")
        || !writeFile(printing, QByteArray("for i in range(") + QByteArray::number(lines) + "):\n    print('line', i)\n")
        || !writeFile(script, kBareClient)) {
        std::fprintf(stderr, "no debugpy in the toolchain, or the files could not be written\n");
        return 1;
    }

    QProcess helper;
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), CorvelXPCWire::defaultSocketPath()});
    helper.start();
    // A started process is not yet listening, so the socket file's appearance is awaited too, up
    // to 10 s for each wait.
    if (!helper.waitForStarted(10000)
        || !CorvelBench::waitFor([] { return QFile::exists(CorvelXPCWire::defaultSocketPath()); }, 10000)) {
        std::fprintf(stderr, "corvel-helper did not start\n");
        return 1;
    }
    // Both debug sessions share this client through a pointer, so it is declared outside their
    // blocks and outlives them.
    CorvelExternalHelperClient client(CorvelXPCWire::defaultSocketPath());
    const QUrl projectURL = QUrl::fromLocalFile(project);

    // (a) "next".
    std::vector<double> oursNext;
    double nextStall = 0;
    {
        CorvelDebugSessionModel model(&client);
        std::optional<CorvelDebugLocation> location;
        model.onLocationChange = [&](const std::optional<CorvelDebugLocation>& at) { location = at; };
        CorvelBookmark breakpoint{QStringLiteral("stepping.py"), 3, 1, CorvelBookmark::Kind::breakpoint, {}};
        const auto started = QCoro::waitFor(model.start(projectURL, projectURL, QUrl::fromLocalFile(stepping), {}, {},
                                                        std::nullopt, packages, {breakpoint}));
        // A stop counts as finished only when the state is paused, a location has been published,
        // no response is outstanding and the variables have arrived. This mirrors the bare client,
        // which waits for the answers on stack, scopes and variables.
        const auto inspected = [&] {
            return model.sessionState().kind == CorvelDebugSessionState::Kind::paused && location
                && model.pendingResponseCount() == 0 && !model.variables().isEmpty();
        };
        if (!started || !CorvelBench::waitFor(inspected, 60000)) {
            std::fprintf(stderr, "the session did not stop: %s\n", qPrintable(model.statusMessage()));
            return 1;
        }
        // Created after the first stop, so launching the session does not count towards the
        // stepping stall.
        StallMeter meter;
        for (int step = 0; step < steps; ++step) {
            CorvelBench::settle();
            // Without this reset, the previous stop's location could satisfy `inspected` before
            // the step has even begun, and the time would come out far too short.
            location.reset();
            // Read again for each step, since a stop may report another thread; 1 is used when the
            // model has none.
            const qint64 thread = model.stoppedThreadID().value_or(1);
            QElapsedTimer clock;
            clock.start();
            model.sendExecutionRequest(QStringLiteral("next"), {{QStringLiteral("threadId"), thread}});
            if (!CorvelBench::waitFor(inspected, 30000)) {
                std::fprintf(stderr, "a step did not end: %s\n", qPrintable(model.statusMessage()));
                return 1;
            }
            oursNext.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        nextStall = meter.worst;
        // Waited for so that this session has ended before the bare client is timed.
        QCoro::waitFor(model.stop());
    }
    const std::vector<double> bareNext = runBare(script, packages, project, stepping, QStringLiteral("next"), steps, 3);

    // (b) printing.
    double oursPrint = 0;
    double printStall = 0;
    {
        // Meter and clock start before the session does, so adapter launch is part of both
        // figures. The bare client likewise takes its start time just before launching the
        // adapter.
        CorvelDebugSessionModel model(&client);
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        const auto started = QCoro::waitFor(model.start(projectURL, projectURL, QUrl::fromLocalFile(printing), {}, {},
                                                        std::nullopt, packages, {}));
        if (!started
            || !CorvelBench::waitFor([&] { return model.statusMessage().startsWith(QStringLiteral("Process finished")); },
                                     600000)) {
            std::fprintf(stderr, "the printing program did not finish: %s\n", qPrintable(model.statusMessage()));
            return 1;
        }
        oursPrint = double(clock.nsecsElapsed()) / 1e6;
        printStall = meter.worst;
    }
    const std::vector<double> barePrint = runBare(script, packages, project, printing, QStringLiteral("print"), 1, 0);
    if (bareNext.empty() || barePrint.empty()) {
        return 1;
    }

    // The 0.001 ms floor keeps the division defined if the bare time is 0. Medians of 12 ms and 10
    // ms give 1.20x, within the 1.5x goal.
    const double nextRatio = CorvelBench::median(oursNext) / std::max(CorvelBench::median(bareNext), 0.001);
    const double printRatio = oursPrint / std::max(barePrint.front(), 0.001);
    std::printf("next to location and variables: ours %.1f ms, bare client %.1f ms (medians of %d): %.2fx "
                "(goal: at most 1.5x); longest main-thread stall %.1f ms\n",
                CorvelBench::median(oursNext), CorvelBench::median(bareNext), steps, nextRatio, nextStall);
    std::printf("%d printed lines to the end: ours %.0f ms, bare client %.0f ms: %.2fx (goal: at most 2x); "
                "longest main-thread stall %.1f ms\n",
                lines, oursPrint, barePrint.front(), printRatio, printStall);
    // The last argument repeats the limit printed above, 1.5 here and 2 in the next call; change
    // both places together.
    CorvelBench::timeRow("debugger next to location and variables", "a bare adapter client",
                         CorvelBench::median(oursNext), CorvelBench::median(bareNext), 1.5);
    CorvelBench::timeRow("debugger 100,000 printed lines to the end", "a bare adapter client", oursPrint,
                         barePrint.front(), 2);
    // Asks the helper to quit and gives it up to 10 s. On the early returns above, the QProcess
    // destructor ends it instead.
    helper.terminate();
    helper.waitForFinished(10000);
    return 0;
}
