// Starts of `corvel` against bare Qt programs, each pair in turn in the same
// run, several times; the medians are compared.
//
//   - with no project, to the launcher shown and painted, against a bare
//     QApplication showing an empty window of the same size (goal: 3x);
//   - with a file (`corvel <project>/main.py`), to that file shown in the
//     project window's web editor, against a bare window whose QWebEngineView
//     shows the same file (goal: 1.5x).
//
// Each start runs from a private home and runtime folder of its own row (no
// user setting read or written, no running Corvel asked to take it over;
// the first start of each, which makes the application's folders, is not
// measured), once the processes the start before it left (a web engine's,
// a helper's) have ended, without the PYTHON* variables of this shell,
// on the offscreen platform unless QT_QPA_PLATFORM names one. Each program
// prints "shown" once its frame is painted (CORVEL_EXIT_WHEN_SHOWN), and the
// time to that line is what is measured (the exit after it is not). For
// reference it also times the bare window in a process that loads Qt
// WebEngine at start, what a start to the file pays for the web engine
// (corvel loads it as a module, the launcher's start not at all); the
// bare window showing the launcher's texts in the launcher's fonts, what
// bare Qt pays for the text of the launcher's first frame; and the bare
// window's view showing main.py in an Ace editor of the web editor's own
// files, what a page that shows the file as the web editor does pays.
//
//   bench_app_start [--repetitions N] [--corvel PATH]
//
// --corvel times another build's `corvel` (the file row needs one that knows
// CORVEL_EXIT_WHEN_SHOWN=file).
#include "CorvelBenchSupport.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits (up to 10 s) until the processes a start left behind have ended:
// a web engine's or a helper's, still going down after the program they
// served exited, would otherwise take the processor from the next start.
// The bench is their subreaper, so they end as its children.
void waitForLeftProcesses()
{
    const timespec pause{0, 1000000};
    for (int i = 0; i < 10000; ++i) {
        const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
        if (ended < 0)
            return;
        if (ended == 0)
            ::nanosleep(&pause, nullptr);
    }
    std::fprintf(stderr, "bench_app_start: a start left processes running after 10 s\n");
}

// Starts `arguments` with `home`'s variables; the milliseconds until it
// printed "shown", or a negative number when it never did or did not end
// with status 0.
double millisecondsToShown(const QList<QByteArray>& arguments, const QString& home)
{
    QList<QByteArray> variables;
    for (char** variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_"))
            variables.append(entry);
    }
    for (const char* folder : {"config", "data", "cache", "state"})
        variables.append("XDG_" + QByteArray(folder).toUpper() + "_HOME=" + QFile::encodeName(home) + '/' + folder);
    variables.append("HOME=" + QFile::encodeName(home) + "/home");
    // A runtime folder of its own: a Corvel the user has open would otherwise
    // take the start over as a second instance's.
    variables.append("XDG_RUNTIME_DIR=" + QFile::encodeName(home) + "/runtime");
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    QList<QByteArray> held = arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : held)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The platform plugin's notes would mix with the report.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    QElapsedTimer clock;
    clock.start();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    QByteArray out;
    double milliseconds = -1;
    char buffer[4096];
    ssize_t got = 0;
    // A start that never shows is ended after a minute.
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (spawned == 0) {
        const int left = int(60000 - clock.elapsed());
        if (left <= 0 || ::poll(&readable, 1, left) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if ((got = ::read(pipeFds[0], buffer, sizeof buffer)) <= 0)
            break;
        out.append(buffer, got);
        if (milliseconds < 0 && out.contains("shown\n"))
            milliseconds = double(clock.nsecsElapsed()) / 1e6;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    waitForLeftProcesses();
    return milliseconds;
}

struct Start {
    const char* name;
    QList<QByteArray> arguments;
    QString home;
    QByteArray exitWhenShown;
    std::vector<double> milliseconds;
};

bool run(Start& start)
{
    qputenv("CORVEL_EXIT_WHEN_SHOWN", start.exitWhenShown);
    const double milliseconds = millisecondsToShown(start.arguments, start.home);
    if (milliseconds <= 0) {
        std::fprintf(stderr, "bench_app_start: %s did not show its window\n", start.name);
        return false;
    }
    start.milliseconds.push_back(milliseconds);
    return true;
}

// `text` as a string of the page's script (an array of one, read with
// [0]); a "</script>" in it must not end the script.
QByteArray scriptString(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).replace("</", "<\\/");
}

// An HTML page that shows `file`'s text in an Ace editor of the files at
// `aceFiles` (a folder) in Python mode, as a plain page sets one up.
bool writeAcePage(const QString& page, const QString& aceFiles, const QString& file)
{
    QFile source(file);
    QFile out(page);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = scriptString(QString::fromUtf8(source.readAll()));
    // The folder's URL as an attribute's text and as a script's string: a
    // name with a quote, an ampersand or a space stays the folder's.
    const QString folder = QUrl::fromLocalFile(aceFiles).toString(QUrl::FullyEncoded);
    const QByteArray files = folder.toHtmlEscaped().toUtf8();
    const QByteArray basePath = scriptString(folder);
    const QByteArray html =
        "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
        "<style>html, body { margin: 0; height: 100%; overflow: hidden; } #editor { position: absolute; inset: 0; }</style>\n"
        "<script src=\"" + files + "/ace.js\"></script>\n"
        "<script src=\"" + files + "/mode-python.js\"></script>\n"
        "</head><body><div id=\"editor\"></div>\n<script>\n"
        "ace.config.set('basePath', " + basePath + "[0]);\n"
        "const editor = ace.edit('editor');\n"
        "editor.session.setMode('ace/mode/python');\n"
        "editor.setValue(" + text + "[0], -1);\n"
        "</script></body></html>\n";
    return out.write(html) == html.size();
}

void report(const char* work, const Start& ours, const Start& anchor, double goal)
{
    const double oursMs = CorvelBench::median(ours.milliseconds);
    const double anchorMs = CorvelBench::median(anchor.milliseconds);
    const double ratio = oursMs / anchorMs;
    std::printf("%s: %s %.1f ms, %s %.1f ms (medians of %zu), ratio %.2fx, goal <= %.1fx: %s\n", work, ours.name,
                oursMs, anchor.name, anchorMs, ours.milliseconds.size(), ratio, goal, ratio <= goal ? "met" : "missed");
    CorvelBench::timeRow(work, anchor.name, oursMs, anchorMs, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int repetitions = std::max(1, CorvelBench::intOption(arguments, QLatin1String("--repetitions"), 7));
    const qsizetype corvelOption = arguments.indexOf(QStringLiteral("--corvel"));
    const QByteArray corvel = corvelOption >= 0 && corvelOption + 1 < arguments.size()
                                  ? QFile::encodeName(arguments.at(corvelOption + 1))
                                  : QByteArray(CORVEL_EXECUTABLE);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // What a start leaves running ends as this program's child (see
    // waitForLeftProcesses).
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    CorvelBench::dropPythonVariables();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine's sandbox does not start for root; both sides run alike.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QString launcherHome = root.filePath(QStringLiteral("launcher"));
    const QString fileHome = root.filePath(QStringLiteral("file"));
    const QString project = root.filePath(QStringLiteral("project"));
    for (const QString& folder : {launcherHome + "/home", fileHome + "/home", project}) {
        if (!QDir().mkpath(folder))
            return 1;
    }
    for (const QString& home : {launcherHome, fileHome}) {
        const QString runtime = home + QStringLiteral("/runtime");
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return 1;
    }
    const QString file = project + QStringLiteral("/main.py");
    QFile python(file);
    if (!python.open(QIODevice::WriteOnly) || python.write(CorvelBench::generatePython(400)) < 0)
        return 1;
    python.close();
    // The floor of the start to the file: the bare window's view showing
    // main.py in an editor of the web editor's own Ace files (its Python
    // mode read with the page), set up as a plain page does it.
    const QString aceFiles =
        QDir::cleanPath(QFileInfo(QFile::decodeName(corvel)).absolutePath() + QStringLiteral("/../share/corvel/ace/src"));
    const QString acePage = root.filePath(QStringLiteral("ace-page.html"));
    const bool aceReference = QFileInfo::exists(aceFiles + QStringLiteral("/ace.js")) &&
                              writeAcePage(acePage, aceFiles, file);

    Start corvelLauncher{"corvel's launcher", {corvel}, launcherHome, "1", {}};
    Start bareWindow{"bare QApplication window", {CORVEL_BARE_PROGRAM}, launcherHome, "1", {}};
    Start bareTexts{"bare window showing the launcher's texts in its fonts", {CORVEL_BARE_PROGRAM, "--launcher-texts"},
                    launcherHome, "1", {}};
    Start corvelFile{"corvel's project window with main.py in the web editor",
                     {corvel, QFile::encodeName(file)}, fileHome, "file", {}};
    Start barePage{"bare window with a QWebEngineView showing main.py",
                   {CORVEL_BARE_PAGE_PROGRAM, QFile::encodeName(file)}, fileHome, "1", {}};
    Start webEngineWindow{"bare window in a process that loads Qt WebEngine", {CORVEL_BARE_PAGE_PROGRAM}, launcherHome,
                          "1", {}};
    Start aceEditorPage{"bare window with a QWebEngineView showing main.py in an Ace editor",
                        {CORVEL_BARE_PAGE_PROGRAM, QFile::encodeName(acePage)}, fileHome, "1", {}};
    std::vector<Start*> references{&webEngineWindow, &bareTexts};
    if (aceReference)
        references.push_back(&aceEditorPage);
    // The first starts make the application's folders and the project's
    // state: not measured.
    struct Row {
        const char* work;
        Start* ours;
        Start* anchor;
        double goal;
        bool timed = false;
    };
    Row rows[] = {{"start to the launcher shown and painted", &corvelLauncher, &bareWindow, 3.0},
                  {"start to a project window with a file shown in the default editor", &corvelFile, &barePage, 1.5}};
    // A row whose start does not show in its first run is not timed.
    for (Row& row : rows) {
        row.timed = run(*row.ours) && run(*row.anchor);
        row.ours->milliseconds.clear();
        row.anchor->milliseconds.clear();
    }
    for (Start* reference : references) {
        if (!run(*reference))
            return 1;
        reference->milliseconds.clear();
    }
    // In turn, the side that goes first alternating.
    for (int i = 0; i < repetitions; ++i) {
        for (const Row& row : rows) {
            if (!row.timed)
                continue;
            Start& first = i % 2 == 0 ? *row.ours : *row.anchor;
            Start& second = i % 2 == 0 ? *row.anchor : *row.ours;
            if (!run(first) || !run(second))
                return 1;
        }
        for (Start* reference : references) {
            if (!run(*reference))
                return 1;
        }
    }

    for (const Row& row : rows) {
        if (row.timed)
            report(row.work, *row.ours, *row.anchor, row.goal);
        else
            std::printf("%s: not timed (%s did not show)\n", row.work, row.ours->name);
    }
    std::printf("for reference: %s %.1f ms (median)\n", webEngineWindow.name,
                CorvelBench::median(webEngineWindow.milliseconds));
    if (rows[0].timed) {
        const double texts = CorvelBench::median(bareTexts.milliseconds);
        std::printf("for reference: %s %.1f ms (median), %.2fx the bare window; corvel's launcher is %.2fx that\n",
                    bareTexts.name, texts, texts / CorvelBench::median(bareWindow.milliseconds),
                    CorvelBench::median(corvelLauncher.milliseconds) / texts);
    }
    if (rows[1].timed && aceReference) {
        const double page = CorvelBench::median(aceEditorPage.milliseconds);
        std::printf("for reference: %s %.1f ms (median), %.2fx the bare page; corvel's start to the file is %.2fx that\n",
                    aceEditorPage.name, page, page / CorvelBench::median(barePage.milliseconds),
                    CorvelBench::median(corvelFile.milliseconds) / page);
    }
    return 0;
}
