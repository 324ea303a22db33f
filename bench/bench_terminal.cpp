// `cat` of a generated 50 MB text file in the project window's Terminal,
// side by side in one run with the same `cat` read from a bare pty:
//  - ours: the real corvel-helper's pty session, the read loop (whose
//    cursor counts every byte it read), the workspace model's bounded
//    output, the transcript and the offscreen interactive terminal view,
//    timed from typing the command until the file's last line shows;
//  - bare: forkpty, exec cat, read the master until the child is gone.
// Each round runs both; the ratio comes from the medians, and the longest
// main-thread stall is how late a 4 ms timer fired while ours ran.
//
//   bench_terminal [--rounds 3] [--megabytes 50]
#include "CorvelBenchSupport.h"
#include "CorvelInteractiveTerminalView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelProcessMemory.h"
#include "CorvelTerminalTextView.h"
#include "CorvelWorkspaceTerminalSessions.h"
#include "CorvelXPCWire.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kLastLine = QStringLiteral("the-last-line-of-the-generated-file");
const QString kPrompt = QStringLiteral("ready> ");

// A text file of about `bytes` bytes in numbered 100-byte lines.
bool writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray filler(88, 'x');
    QByteArray block;
    for (qint64 line = 0, written = 0; written < bytes; ++line) {
        block += QByteArray::number(line).rightJustified(10, '0') + ' ' + filler + '\n';
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    file.write(block);
    file.write(kLastLine.toUtf8() + '\n');
    return true;
}

// The bytes a bare pty gives for `cat path`, and the time taken.
qint64 barePty(const QString& path, double& milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    int master = -1;
    winsize size{30, 120, 0, 0};
    const QByteArray file = QFile::encodeName(path);
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execl("/bin/cat", "cat", file.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    qint64 total = 0;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count > 0) {
            total += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once cat is gone
        }
    }
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return total;
}

}  // namespace

int main(int argc, char* argv[])
{
    // As the application's main does first: megabyte-sized buffers come from
    // the heap, and freed ones are kept for the next reply.
    CorvelProcessMemory::keepFreedBlocksForReuse();
    QTemporaryDir root;
    CorvelBench::usePrivateHome(root.path(), {QStringLiteral("Project")});
    // Both sides see a user's session, not this shell's PYTHON* variables.
    CorvelBench::dropPythonVariables();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int rounds = CorvelBench::intOption(arguments, QLatin1String("--rounds"), 3);
    const int megabytes = CorvelBench::intOption(arguments, QLatin1String("--megabytes"), 50);
    CorvelBench::useAppFolders(root.path());
    const QString path = root.filePath(QStringLiteral("Project/big.txt"));
    QFile profile(root.filePath(QStringLiteral("home/.bash_profile")));
    if (!writeFile(path, qint64(megabytes) * 1000 * 1000) || !profile.open(QIODevice::WriteOnly) ||
        profile.write("PS1='ready> '\nunset PROMPT_COMMAND\nHISTFILE=/dev/null\n") < 0) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    profile.close();

    QProcess helper;
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), CorvelXPCWire::defaultSocketPath()});
    helper.start();
    if (!helper.waitForStarted(10000) ||
        !CorvelBench::waitFor([] { return QFile::exists(CorvelXPCWire::defaultSocketPath()); }, 10000)) {
        std::fprintf(stderr, "corvel-helper did not start\n");
        return 1;
    }
    CorvelWorkspaceSubsystems::installed().terminals = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceTerminalSessions>(model);
    };
    CorvelNativeWorkspaceModel model(QUrl::fromLocalFile(root.filePath(QStringLiteral("Project"))));
    CorvelBench::waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 10000);
    CorvelInteractiveTerminalView view(model, CorvelResultsSurface::terminal, CorvelInk{});
    view.resize(900, 400);
    view.show();
    const auto shown = [&] { return view.textView()->toPlainText(); };
    model.terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
    if (!CorvelBench::waitFor([&] { return shown().endsWith(kPrompt); }, 20000)) {
        std::fprintf(stderr, "the shell did not start: %s\n", qPrintable(shown()));
        return 1;
    }
    auto& sessions = *static_cast<CorvelWorkspaceTerminalSessions*>(model.terminals().sessions());
    const qint64 fileBytes = QFileInfo(path).size();
    const QString sessionID = model.terminals().state().state(CorvelResultsSurface::terminal).session->id;

    std::vector<double> ours;
    std::vector<double> bare;
    double worstStall = 0;
    qint64 oursBytes = 0;
    qint64 bareBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        double bareMilliseconds = 0;
        bareBytes = barePty(path, bareMilliseconds);
        bare.push_back(bareMilliseconds);

        model.terminals().clearTerminalOutput(CorvelResultsSurface::terminal);
        CorvelBench::settle();
        const qint64 cursorBefore = sessions.terminalCursor(sessionID, CorvelResultsSurface::terminal).value_or(0);
        QElapsedTimer stallClock;
        double last = 0;
        double worst = 0;
        QTimer meter;
        meter.setTimerType(Qt::PreciseTimer);
        meter.setInterval(4);
        QObject::connect(&meter, &QTimer::timeout, [&] {
            const double now = double(stallClock.nsecsElapsed()) / 1e6;
            worst = std::max(worst, now - last - 4);
            last = now;
        });
        QElapsedTimer clock;
        clock.start();
        stallClock.start();
        meter.start();
        model.terminals().sendTerminalInput(QByteArrayLiteral("cat ") + QFile::encodeName(path) + '\r', CorvelResultsSurface::terminal);
        const bool done = CorvelBench::waitFor(
            [&] {
                // The whole file read first: the view may still show the
                // last round's end, its refresh after the clear still to
                // come; and a number is cheap to ask at every turn of the
                // loop, where even the last two lines' text took a tenth of
                // the main thread while the file streamed. Then those two
                // lines only: the whole text cost more than the view.
                if (sessions.terminalCursor(sessionID, CorvelResultsSurface::terminal).value_or(0) - cursorBefore <
                    fileBytes) {
                    return false;
                }
                const QTextBlock prompt = view.textView()->document()->lastBlock();
                return prompt.text() == kPrompt && prompt.previous().text() == kLastLine;
            },
            600000);
        const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
        meter.stop();
        if (!done) {
            std::fprintf(stderr, "the last line did not show\n");
            return 1;
        }
        oursBytes = sessions.terminalCursor(sessionID, CorvelResultsSurface::terminal).value_or(0) - cursorBefore;
        ours.push_back(milliseconds);
        worstStall = std::max(worstStall, worst);
        std::printf("round %d: ours %.0f ms (%lld bytes read), bare pty %.0f ms (%lld bytes), longest stall %.1f ms\n",
                    round + 1, milliseconds, static_cast<long long>(oursBytes), bareMilliseconds,
                    static_cast<long long>(bareBytes), worst);
    }
    const double ratio = CorvelBench::median(ours) / std::max(CorvelBench::median(bare), 1.0);
    std::printf("cat of %d MB: ours %.0f ms, bare pty %.0f ms (medians of %d): %.2fx (goal: at most 2x); "
                "longest main-thread stall %.1f ms\n",
                megabytes, CorvelBench::median(ours), CorvelBench::median(bare), rounds, ratio, worstStall);
    char stall[64];
    std::snprintf(stall, sizeof stall, ", stall %.1f ms", worstStall);
    CorvelBench::row("terminal cat of 50 MB", "a bare pty read", CorvelBench::milliseconds(CorvelBench::median(ours)) + stall,
                     CorvelBench::milliseconds(CorvelBench::median(bare)), ratio, "<= 2x, stall < 16 ms",
                     ratio <= 2 && worstStall < 16);
    model.tearDown();
    helper.terminate();
    helper.waitForFinished(10000);
    return 0;
}
