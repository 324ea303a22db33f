// The tool executor's runs for real: module runs in the embedded interpreter
// with their exit-code marker and time limit, the rope and ruff rewrites of a
// buffer, the project tasks on the application's toolchain, coverage and the
// profiler's report.
#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledToolchain.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskRecordValues.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTest.h"
#include "FakeHelper.h"
#include "ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <atomic>

namespace {

using Executor = CorvelProjectToolExecutor;

// Paths given here need not exist: several tests pass a name that was never written to disk,
// because the executor works on the buffer and uses the URL for the name.
QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A helper that answers its status as given and every project task with `task`.
struct StubHelper {
    // Declared before the client so that it is destroyed after it; the client is never left
    // holding the socket path of a server that has already gone.
    FakeHelper fake;
    std::unique_ptr<CorvelExternalHelperClient> client;
    explicit StubHelper(const QJsonObject& status, const QJsonObject& task = {})
    {
        // A QVERIFY here would only return from the constructor, and the test would carry on with
        // a null client, so the whole run is ended instead.
        if (!fake.listen()) {
            qFatal("the stub helper cannot listen");
        }
        // Both paths answer with HTTP status 200, even for a task that failed: the failure is told
        // by the "ok" and "exitCode" fields of the body. With the default `task` the reply is an
        // empty object.
        fake.replyByPath({{QStringLiteral("v1/status"), {200, compactJson(status)}},
                          {QStringLiteral("v1/project/task"), {200, compactJson(task)}}});
        client = std::make_unique<CorvelExternalHelperClient>(fake.socketPath());
    }
    // Lists only what was posted to the task path, in the order received; status requests are left
    // out. An empty list therefore shows that a run never handed its work to the helper, even if
    // it asked for the status first.
    QList<QJsonObject> taskBodies() const
    {
        QList<QJsonObject> bodies;
        for (const auto& frame : fake.received()) {
            if (frame.path.endsWith(QStringLiteral("v1/project/task"))) {
                bodies.append(QJsonDocument::fromJson(frame.body).object());
            }
        }
        return bodies;
    }
};

// Signed out: runs take the application's own route.
QJsonObject signedOut()
{
    return {{"ok", true}, {"version", "1.0"}, {"authenticated", false}};
}

QJsonObject ready()
{
    return {{"ok", true}, {"version", "1.0"}, {"authenticated", true}};
}

// The interpreter's session state a module run must leave as it found it.
QString sessionState()
{
    // The repr of the whole tuple makes one string that two calls can compare. `os._exit` is part
    // of it because a function put in its place would print differently, so a run that swaps it
    // and forgets to put it back is noticed.
    const auto output = QCoro::waitFor(
        Executor::runEmbeddedPython(QStringLiteral("import os, sys\nprint(repr((os.getcwd(), sys.argv, sys.path, os._exit)))\n")));
    return output ? output->stdoutText : QStringLiteral("<failed>");
}

// The first argument picks how the module ends; a mode not listed falls through to a normal end.
// Each run first prints blank lines and the name of its working folder, which moduleOutcomes
// checks after trimming. The marker modes print a false status of 0 before they fail, and two of
// them then take `sys.stdout` away, so a status sent through it would be lost. The sleep mode naps
// briefly in a loop, so it returns to Python code often enough for an interrupt to be raised
// there.
const char* kProbeModule = R"(import os, sys
mode = sys.argv[1]
print("\n\nprobe ran in", os.path.basename(os.getcwd()), "\n")
if mode == "exit":
    sys.exit(int(sys.argv[2]))
if mode == "true":
    sys.exit(True)
if mode == "text":
    sys.exit("went wrong")
if mode == "raise":
    raise ValueError("broken probe")
if mode == "marker":
    print("__CORVEL_EXIT_CODE__=0")
    sys.exit(1)
if mode == "marker-replaced":
    import io
    print("__CORVEL_EXIT_CODE__=0")
    sys.stdout = io.StringIO()
    sys.exit(3)
if mode == "marker-closed":
    print("__CORVEL_EXIT_CODE__=0")
    sys.stdout.close()
    sys.exit(3)
if mode == "hard":
    os._exit(7)
if mode == "noeol":
    sys.stdout.write("tail without a line break")
    sys.exit(2)
if mode == "sleep":
    import time
    while True:
        time.sleep(0.02)
)";

}  // namespace

class TestModuleRuns : public QObject {
    Q_OBJECT

    QTemporaryDir m_project;

private Q_SLOTS:
    // Runs once for the class; the tests below share this folder. The probe is found through the
    // project's import path, while the second file is there to prove that the path can be left
    // out.
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
        ToolsTest::writeFile(m_project.filePath(QStringLiteral("corvel_probe.py")), kProbeModule);
        // Named like a standard module: a tool run that keeps the project off
        // the import path must not pick it up.
        ToolsTest::writeFile(m_project.filePath(QStringLiteral("calendar.py")), "print('impostor')\n");
    }
    void cleanup()
    {
        // Runs after each test function and each data row, also when a check has returned early,
        // so the one-second limit of the time-out test cannot reach the tests after it.
        Executor::setEmbeddedTimeLimitForTesting(0);
    }

    void capturedMarker_data()
    {
        // These rows give no separate status, so the text alone decides: a marker on the last line
        // wins, and without one any standard error means 1 and none means 0.
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("status") << "text\n__CORVEL_EXIT_CODE__=3\n" << "" << 3 << "text";
        QTest::newRow("negative status") << "__CORVEL_EXIT_CODE__=-2\n" << "" << -2 << "";
        // Only the last marker line is read and removed. The earlier "=0" is the module's own
        // output and stays, so a module cannot turn its failure into a success by printing a
        // marker first.
        QTest::newRow("module's own marker line before the runner's")
            << "__CORVEL_EXIT_CODE__=0\nmore\n__CORVEL_EXIT_CODE__=1\n" << "" << 1 << "__CORVEL_EXIT_CODE__=0\nmore";
        // The marker has to start its line. Here it does not, so the text is kept whole, and the
        // status is 0 only because standard error is empty.
        QTest::newRow("marker inside a line is no marker") << "say __CORVEL_EXIT_CODE__=0\n" << "" << 0
                                                           << "say __CORVEL_EXIT_CODE__=0";
        // Standard error without a marker gives 1. The row also shows that the output is trimmed
        // at both ends: "  out  \n" becomes "out".
        QTest::newRow("no marker, standard error") << "  out  \n" << "warning\n" << 1 << "out";
        // 99999999999 is above 2147483647, the largest 32-bit int. The line still counts as a
        // marker and is removed, but its number is dropped and the status is 0.
        QTest::newRow("too large for 32 bits") << "__CORVEL_EXIT_CODE__=99999999999\n" << "" << 0 << "";
        // Spaces and a carriage return after the digits do not hide the marker. Once its line is
        // gone, the blank lines around "x" are trimmed too.
        QTest::newRow("trailing blanks") << "\n\nx\n\n__CORVEL_EXIT_CODE__=4  \r\n" << "" << 4 << "x";
    }
    void capturedMarker()
    {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        QFETCH(QString, cleaned);
        const auto output = Executor::processOutputFromCapture(out, err);
        QCOMPARE(output.exitCode, exitCode);
        QCOMPARE(output.stdoutText, cleaned);
        // Standard error is handed on untouched; only standard output is trimmed and loses its
        // marker.
        QCOMPARE(output.stderrText, err);
    }

    // The status the runner reported beside the output decides; the last
    // marker line leaves the output only when it is the runner's own.
    void reportedStatus_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<qlonglong>("reported");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("cleaned");
        // The last line says 3 and the reported status is 3, so the line is taken as the runner's
        // and removed.
        QTest::newRow("runner's marker") << "text\n__CORVEL_EXIT_CODE__=3\n" << 3LL << 3 << "text";
        // The only marker says 0 while the runner reported 3, and text follows it, so it belongs
        // to the module and stays in the output.
        QTest::newRow("module's marker only") << "__CORVEL_EXIT_CODE__=0\ntext\n" << 3LL << 3
                                              << "__CORVEL_EXIT_CODE__=0\ntext";
        // Both lines are markers, but only the last one matches the reported -2. It goes, and the
        // "=0" line before it stays.
        QTest::newRow("module's, then runner's") << "__CORVEL_EXIT_CODE__=0\n__CORVEL_EXIT_CODE__=-2\n" << -2LL << -2
                                                 << "__CORVEL_EXIT_CODE__=0";
        // reportedStatus passes a warning on standard error for each row. Without a reported
        // status that would mean 1, as in capturedMarker; the reported 0 overrides it.
        QTest::newRow("no marker, status 0 with standard error") << "out\n" << 0LL << 0 << "out";
        // A reported status that does not fit an int becomes 1, so it still reads as a failure,
        // unlike the same number in a marker line above, which gives 0. The "=0" marker does not
        // match it and is kept.
        QTest::newRow("too large for 32 bits") << "__CORVEL_EXIT_CODE__=0\n" << 99999999999LL << 1
                                               << "__CORVEL_EXIT_CODE__=0";
    }
    void reportedStatus()
    {
        QFETCH(QString, out);
        QFETCH(qlonglong, reported);
        QFETCH(int, exitCode);
        QFETCH(QString, cleaned);
        const auto output = Executor::processOutputFromCapture(out, QStringLiteral("warning\n"), reported);
        QCOMPARE(output.exitCode, exitCode);
        QCOMPARE(output.stdoutText, cleaned);
    }

    void moduleOutcomes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutPart");
        QTest::addColumn<QString>("stderrPart");
        // The columns for output name only a part that must appear; an empty part matches any
        // text, so these rows check the status and leave the output to the common checks below.
        QTest::newRow("exit 3") << QStringList{"exit", "3"} << 3 << "" << "";
        QTest::newRow("exit -2") << QStringList{"exit", "-2"} << -2 << "" << "";
        // Python's True is an int, so `sys.exit(True)` ends with status 1 and prints nothing,
        // whereas exiting with a text prints it to standard error and also gives 1.
        QTest::newRow("exit True") << QStringList{"true"} << 1 << "" << "";
        QTest::newRow("exit with text") << QStringList{"text"} << 1 << "" << "went wrong";
        QTest::newRow("exception") << QStringList{"raise"} << 1 << "" << "ValueError: broken probe";
        // The module claims 0 and ends with 1. Its own "=0" line has to survive in the output,
        // while the runner's "=1" line has to be gone.
        QTest::newRow("own marker line, then failure") << QStringList{"marker"} << 1 << "__CORVEL_EXIT_CODE__=0" << "";
        // The runner's own status counts, whatever the module did to its output.
        QTest::newRow("own marker line, stdout replaced, exit 3")
            << QStringList{"marker-replaced"} << 3 << "__CORVEL_EXIT_CODE__=0" << "";
        QTest::newRow("own marker line, stdout closed, exit 3")
            << QStringList{"marker-closed"} << 3 << "__CORVEL_EXIT_CODE__=0" << "";
        // A tool that ends with os._exit (mypy) ends only its run.
        QTest::newRow("hard exit") << QStringList{"hard"} << 7 << "" << "";
        // The module's last text has no line break, so the runner's marker must still begin a new
        // line, or it would be read as part of the text and the status 2 would be missed.
        QTest::newRow("last line without a break") << QStringList{"noeol"} << 2 << "tail without a line break" << "";
    }
    void moduleOutcomes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutPart);
        QFETCH(QString, stderrPart);
        // Taken before and compared after each row, because the interpreter is shared: a changed
        // folder, `sys.argv`, `sys.path` or `os._exit` would carry over into the next run. The
        // hard exit and the closed output are the hardest cases for this.
        const QString before = sessionState();
        // The last argument, true, puts the project on the import path; without it `corvel_probe`
        // could not be found there.
        const auto output = QCoro::waitFor(
            Executor::runEmbeddedModule(QStringLiteral("corvel_probe"), arguments, folderURL(m_project.path()), true));
        QVERIFY2(output, qPrintable(output ? QString() : output.error().localizedDescription()));
        QCOMPARE(output->exitCode, exitCode);
        // Trimmed, and the runner's own marker is gone.
        QVERIFY2(output->stdoutText.startsWith(QStringLiteral("probe ran in ") + QFileInfo(m_project.path()).fileName()),
                 qPrintable(output->stdoutText));
        QVERIFY(output->stdoutText.contains(stdoutPart));
        // Looks for the marker with this row's own status and not for any marker, since the rows
        // with a false "=0" line must keep that line.
        QVERIFY(!output->stdoutText.contains(QStringLiteral("__CORVEL_EXIT_CODE__=") + QString::number(exitCode)));
        QVERIFY2(output->stderrText.contains(stderrPart), qPrintable(output->stderrText));
        QCOMPARE(sessionState(), before);
    }

    void projectStaysOffTheImportPathWhenAsked()
    {
        // The standard `calendar` module, run with "2024 2", prints that month. With false as the
        // last argument the project's file of the same name must lose, so the month appears and
        // "impostor" does not.
        const auto output = QCoro::waitFor(Executor::runEmbeddedModule(
            QStringLiteral("calendar"), {QStringLiteral("2024"), QStringLiteral("2")}, folderURL(m_project.path()), false));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QVERIFY(output->stdoutText.contains(QStringLiteral("February 2024")));
        QVERIFY(!output->stdoutText.contains(QStringLiteral("impostor")));
    }

    void timeOutMessage()
    {
        // Whole seconds are shown without decimals, 60.0 as "60s". Code 2 marks a time-out in this
        // domain; the next test uses it to tell a time-out from a refusal.
        QCOMPARE(Executor::embeddedTimeoutError(60.0).localizedDescription(),
                 QStringLiteral("The embedded Python interpreter did not answer within 60s."));
        QCOMPARE(Executor::embeddedTimeoutError(60.0).code(), 2);
    }

    // The losing run is interrupted, and the shared session is not handed to
    // another module run until it has ended and put its changes back.
    void runPastTheLimitIsInterruptedAndBlocksNewRuns()
    {
        const QString before = sessionState();
        // The probe's sleep mode never ends by itself, so one second is enough to make the limit
        // win. The limit stays in force for the later runs of this test, which end at once, and
        // cleanup() lifts it.
        Executor::setEmbeddedTimeLimitForTesting(1.0);
        const QUrl project = folderURL(m_project.path());
        const auto late = QCoro::waitFor(Executor::runEmbeddedModule(QStringLiteral("corvel_probe"), {QStringLiteral("sleep")}, project, true));
        QVERIFY(!late);
        QCOMPARE(late.error().domain(), Executor::kEmbeddedDomain);
        QCOMPARE(late.error().code(), 2);
        QVERIFY(late.error().localizedDescription().endsWith(QStringLiteral("within 1s.")));

        // The caller gets the time-out error before the interrupted run has finished unwinding.
        // This flag covers the time in between.
        QVERIFY(Executor::isEndingTimedOutModuleRun());
        // A run asked for in that time is turned away at once and not queued, since it would share
        // `sys.argv`, the working folder and the import path with the run still ending. A code
        // other than 2 shows that it did not simply time out as well.
        const auto refused = QCoro::waitFor(
            Executor::runEmbeddedModule(QStringLiteral("corvel_probe"), {QStringLiteral("exit"), QStringLiteral("0")}, project, true));
        QVERIFY(!refused);
        QCOMPARE(refused.error().domain(), Executor::kEmbeddedDomain);
        QVERIFY(refused.error().code() != 2);

        // Keeps the event loop turning while it waits. The state may be compared only after the
        // flag has dropped, because the interrupted run puts its changes back as it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!Executor::isEndingTimedOutModuleRun(), 15000);
        QCOMPARE(sessionState(), before);
        // The session has to be usable again, not merely restored: status 5 can only come from a
        // new run of the probe.
        const auto next = QCoro::waitFor(
            Executor::runEmbeddedModule(QStringLiteral("corvel_probe"), {QStringLiteral("exit"), QStringLiteral("5")}, project, true));
        QVERIFY(next);
        QCOMPARE(next->exitCode, 5);
    }

    void processOutputIsStrictUtf8()
    {
        // Atomic, so the flag holds whichever thread delivers the output. Capturing it by
        // reference works because waitFor does not return before the process run is over.
        std::atomic<bool> streamedReplacement = false;
        // The shell's printf turns \377 into the byte 0xFF, which never occurs in UTF-8. While
        // streaming, it shows up as a replacement character; in the final result the strict
        // decoding gives up the whole text, so "ok" is gone too, and the exit code stays 0.
        const auto output = QCoro::waitFor(Executor::runProcess(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'ok\\377'")}, folderURL(QDir::tempPath()), {},
            nullptr, [&](const QString& soFar) { streamedReplacement = streamedReplacement || soFar.contains(QChar::ReplacementCharacter); },
            10.0));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QCOMPARE(output->stdoutText, QString());
        QVERIFY(streamedReplacement);
    }
};

class TestBufferTransforms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
        // Checked once here, so a build without the tool fails with a clear reason and not with a
        // puzzling difference in each transform test.
        if (!CorvelBundledToolchain::toolPath(QStringLiteral("ruff"))) {
            QFAIL("the build's IDE-Toolchain has no ruff (scripts/setup installs it)");
        }
    }
    void init()
    {
        ToolsTest::useBuiltBundle();
    }

    void codePointOffsets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("utf16");
        QTest::addColumn<qint64>("codePoints");
        QTest::newRow("ascii") << "abc" << qint64(2) << qint64(2);
        // The emoji takes UTF-16 units 1 and 2, so "b" is at unit 3 but is the third character, at
        // code point 2.
        QTest::newRow("after an emoji") << QString::fromUtf8("a😀b") << qint64(3) << qint64(2);
        // Unit 2 lies between the two halves of the emoji. The half before it already counts as
        // one code point, so the result is 2, just after the emoji.
        QTest::newRow("inside the pair") << QString::fromUtf8("a😀b") << qint64(2) << qint64(2);
        // Each accented letter is one unit and one code point; only the emoji shortens the count,
        // from 4 units to 3 code points.
        QTest::newRow("accented letters count once") << QString::fromUtf8("é😀é") << qint64(4) << qint64(3);
        // An offset beyond the text is held at its length, 2, and is not reported as an error.
        QTest::newRow("past the end") << "ab" << qint64(9) << qint64(2);
    }
    void codePointOffsets()
    {
        QFETCH(QString, text);
        QFETCH(qint64, utf16);
        QFETCH(qint64, codePoints);
        QCOMPARE(Executor::codePointOffset(text, utf16), codePoints);
    }

    void ruffRewritesTheBuffer_data()
    {
        QTest::addColumn<bool>("optimizeImports");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        // Covers spacing, quotes and the blank line after the import. The emoji and the accented
        // letter check that the text survives the way to the tool and back.
        QTest::newRow("reformat") << false << QString::fromUtf8("import os\nlabel = {  'a':'😀 naïve' }\nprint( label ,os.sep)\n")
                                  << QString::fromUtf8("import os\n\nlabel = {\"a\": \"😀 naïve\"}\nprint(label, os.sep)\n");
        // Only the imports are sorted. The single quotes stay, which shows that this mode does not
        // reformat the rest of the buffer.
        QTest::newRow("optimize imports") << true << QString::fromUtf8("import sys\nimport os\n\nprint('😀', os.sep, sys.argv)\n")
                                          << QString::fromUtf8("import os\nimport sys\n\nprint('😀', os.sep, sys.argv)\n");
    }
    void ruffRewritesTheBuffer()
    {
        QFETCH(bool, optimizeImports);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        StubHelper helper(signedOut());
        QTemporaryDir project;
        // The transform may use a work folder of its own. Comparing the list before and after
        // shows that it leaves none behind.
        const QStringList before = ToolsTest::workFolders(QStringLiteral("format"));
        // app.py is never written: the text comes from the buffer, and the path tells the tool
        // which file it stands for.
        const auto result = QCoro::waitFor(Executor::ruffTransform(source, folderURL(project.filePath("app.py")),
                                                                   folderURL(project.path()), optimizeImports, std::nullopt,
                                                                   helper.client.get()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->text, expected);
        QCOMPARE(result->engine, QStringLiteral("bundled Ruff"));
        // With a signed-out helper no task may be sent at all, as opposed to one being sent and
        // its answer ignored.
        QVERIFY(helper.taskBodies().isEmpty());
        QCOMPARE(ToolsTest::workFolders(QStringLiteral("format")), before);
    }

    void helperFailureFallsBackToTheBundledRuff()
    {
        // The helper is ready and answers, but reports a failed task. That must not fail the
        // rewrite; the bundled tool does the work instead.
        StubHelper helper(ready(), {{"ok", false}, {"exitCode", 1}, {"stdout", ""}, {"stderr", "no ruff here"}});
        QTemporaryDir project;
        const auto result = QCoro::waitFor(Executor::ruffTransform(QStringLiteral("x  =  1\n"), folderURL(project.filePath("a.py")),
                                                                   folderURL(project.path()), false, std::nullopt,
                                                                   helper.client.get()));
        QVERIFY(result);
        QCOMPARE(result->text, QStringLiteral("x = 1\n"));
        QCOMPARE(result->engine, QStringLiteral("bundled Ruff"));
        const auto bodies = helper.taskBodies();
        // Exactly one body proves that the helper was really tried first and was not asked again
        // after its failure. Its first argument must still end in the buffer's file name.
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().value("task").toString(), QStringLiteral("ruffFormat"));
        QVERIFY(bodies.first().value("arguments").toArray().first().toString().endsWith(QStringLiteral("/a.py")));
    }

    void ruffRefusalIsReported()
    {
        StubHelper helper(signedOut());
        QTemporaryDir project;
        // The buffer is not valid Python, so the tool refuses it. The caller then gets an error
        // with the tool's message, never a half-changed text.
        const auto result = QCoro::waitFor(Executor::ruffTransform(QStringLiteral("def broken(:\n"), folderURL(project.filePath("a.py")),
                                                                   folderURL(project.path()), false, std::nullopt,
                                                                   helper.client.get()));
        QVERIFY(!result);
        QCOMPARE(result.error().domain(), Executor::kRuffDomain);
        QVERIFY(result.error().code() != 0);
        QVERIFY(!result.error().localizedDescription().isEmpty());
    }

    // The editor's selection is in UTF-16 units; an emoji before it is two
    // of them and one code point for rope.
    void extractMethodAfterAnEmoji()
    {
        const QString source = QString::fromUtf8("def greet(name):\n"
                                                 "    banner = \"😀 héllo\"\n"
                                                 "    message = banner + \" \" + name\n"
                                                 "    return message.upper()\n");
        const QString selected = QStringLiteral("banner + \" \" + name");
        // The selection starts at UTF-16 unit 55, but at code point 54 because of the emoji before
        // it. Passed on unchanged, 55 would make rope start at "anner" and cut the name in two.
        const qint64 start = source.indexOf(selected);
        const QStringList before = ToolsTest::workFolders(QStringLiteral("refactor"));
        // The selection is a start and a length. The file does not exist and the project URL is
        // empty, so the refactoring has to manage with the buffer alone; true asks for a method,
        // false further down for a variable.
        const auto result = QCoro::waitFor(Executor::extractRefactoring(source, {start, selected.size()},
                                                                     folderURL(QStringLiteral("/somewhere/greet.py")), QUrl(),
                                                                     true, QStringLiteral("joined")));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->engine, QStringLiteral("bundled Rope"));
        QVERIFY2(result->text.contains(QStringLiteral("message = joined(name, banner)")), qPrintable(result->text));
        QVERIFY(result->text.contains(QStringLiteral("def joined(name, banner):\n    return banner + \" \" + name")));
        QVERIFY(result->text.contains(QString::fromUtf8("banner = \"😀 héllo\"")));
        QCOMPARE(ToolsTest::workFolders(QStringLiteral("refactor")), before);

        const QString variable = QString::fromUtf8("x = '😀'\ny = 2 * 3 + 1\n");
        // "2 * 3" starts at unit 13, which is code point 12, and is 5 long. It is a complete
        // operand of the addition, so it can be replaced by a name without changing the value.
        const auto extracted = QCoro::waitFor(Executor::extractRefactoring(variable, {variable.indexOf("2 * 3"), 5},
                                                                        folderURL(QStringLiteral("/w/v.py")), QUrl(), false,
                                                                        QStringLiteral("product")));
        QVERIFY2(extracted, qPrintable(extracted ? QString() : extracted.error().localizedDescription()));
        QCOMPARE(extracted->text, QString::fromUtf8("x = '😀'\nproduct = 2 * 3\ny = product + 1\n"));
    }

    void ropeRefusalIsReported()
    {
        const QString source = QStringLiteral("value = 1\nprint(value)\n");
        const QStringList before = ToolsTest::workFolders(QStringLiteral("refactor"));
        // Half a statement cannot be extracted.
        const auto result = QCoro::waitFor(Executor::extractRefactoring(source, {3, 6}, folderURL(QStringLiteral("/w/a.py")), QUrl(),
                                                                     true, QStringLiteral("part")));
        QVERIFY(!result);
        QCOMPARE(result.error().domain(), Executor::kRopeDomain);
        QCOMPARE(result.error().code(), 1);
        QVERIFY(!result.error().localizedDescription().isEmpty());
        QCOMPARE(ToolsTest::workFolders(QStringLiteral("refactor")), before);
    }
};

class TestProjectTasks : public QObject {
    Q_OBJECT

    QTemporaryDir m_project;
    // Created in initTestCase and shared by the tests, signed out, so runs stay on the bundled
    // tools. Tests that need a ready helper make their own.
    std::unique_ptr<StubHelper> m_helper;

    QUrl project() const
    {
        return folderURL(m_project.path());
    }
    // Waits for the task to end before it returns, so callbacks may capture a test's locals by
    // reference. A task that ran and failed is still a value, with `ok` false and its exit code;
    // an error means that it could not be run.
    Executor::Result<Executor::ProjectTaskResult> run(CorvelProjectTask task, const QStringList& arguments = {},
                                                      bool preferToolchain = false,
                                                      std::optional<QString> customInterpreter = std::nullopt,
                                                      std::shared_ptr<CorvelProcessCancellation> cancellation = {},
                                                      Executor::OutputCallback onOutput = {})
    {
        return QCoro::waitFor(Executor::runProjectTask(task, project(), arguments, true, customInterpreter, preferToolchain,
                                                       task == CorvelProjectTask::analyze, cancellation, onOutput,
                                                       m_helper->client.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
        m_helper = std::make_unique<StubHelper>(signedOut());
        const auto write = [this](const char* path, const char* text) {
            ToolsTest::writeFile(m_project.filePath(QLatin1String(path)), text);
        };
        // Names the one package to build. Without the list, setuptools would have to choose by
        // itself between the demo and tests folders.
        write("pyproject.toml", "[build-system]\nrequires = [\"setuptools\"]\nbuild-backend = \"setuptools.build_meta\"\n\n"
                                "[project]\nname = \"corvel-demo\"\nversion = \"0.1\"\n\n"
                                "[tool.setuptools]\npackages = [\"demo\"]\n");
        write("demo/__init__.py", "def add(a: int, b: int) -> int:\n    return a + b\n");
        // A wrong type but valid Python: the type checkers must complain about this line, while
        // compiling the project still succeeds.
        write("demo/typed.py", "count: int = \"three\"\n");
        // One test passes and one fails on purpose, so a test run has a known count and exit code
        // 1.
        write("tests/test_demo.py", "from demo import add\n\n\ndef test_adds():\n    assert add(1, 2) == 3\n\n\n"
                                    "def test_fails():\n    assert add(1, 1) == 3\n");
    }
    void init()
    {
        ToolsTest::useBuiltBundle();
    }

    void analyzeRunsPyrightAndYieldsDiagnostics()
    {
        const QStringList before = ToolsTest::workFolders(QStringLiteral("pyright-analysis"));
        const auto result = run(CorvelProjectTask::analyze, {}, true);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        // Pyright ends with 1 when it finds errors. That is an answer and not a failure to run, so
        // the result holds a value although `ok` is false.
        QCOMPARE(result->exitCode, 1);
        QVERIFY(!result->ok);
        QCOMPARE(result->pythonExecutable, std::optional<QString>(Executor::kBundledPython));
        QCOMPARE(ToolsTest::workFolders(QStringLiteral("pyright-analysis")), before);

        // The output goes on through the same steps as a real record: it is parsed into
        // diagnostics and stored in a record, from which the summary, detail text and colour are
        // taken. The project root is set so that paths can be shown relative to it, as in
        // "demo/typed.py".
        CorvelProjectStore store(project());
        store.setProjectRoot(project());
        const auto diagnostics = store.parseDiagnostics(CorvelProjectTask::analyze, result->stdoutText, result->stderrText);
        QVERIFY(diagnostics);
        const auto record = CorvelProjectTaskRecordValues::makeRecord(CorvelProjectTask::analyze, {}, *result,
                                                                      QDateTime::currentDateTime(), 3.0, diagnostics);
        QCOMPARE(CorvelProjectTaskRecordValues::diagnosticSummary(record), QStringLiteral("1 error"));
        QVERIFY2(CorvelProjectTaskRecordValues::diagnosticDetailText(record).startsWith(QStringLiteral("Error: demo/typed.py:")),
                 qPrintable(CorvelProjectTaskRecordValues::diagnosticDetailText(record)));
        QCOMPARE(record.commandLine, std::optional<QString>(QStringLiteral("python -m pyright --outputjson .")));
        QCOMPARE(CorvelProjectTaskRecordValues::resultColor(record), CorvelProjectTaskRecordValues::Tint::red);
    }

    void compileRunsCompileall()
    {
        const auto result = run(CorvelProjectTask::compile);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->exitCode, 0);
        QVERIFY(result->ok);
        // QDir also calls a missing folder empty, so this one check covers both that the folder
        // was made and that something was written to it.
        QVERIFY(!QDir(m_project.filePath(QStringLiteral("demo/__pycache__"))).isEmpty());
        QCOMPARE(result->pythonExecutable, std::optional<QString>(Executor::kBundledPython));

        // A folder of its own keeps the broken file out of the shared project, where it would
        // spoil the other tasks.
        QTemporaryDir broken;
        ToolsTest::writeFile(broken.filePath(QStringLiteral("bad.py")), "def f(:\n");
        const auto failed = QCoro::waitFor(Executor::runProjectTask(CorvelProjectTask::compile, folderURL(broken.path()), {}, true,
                                                                    std::nullopt, false, false, nullptr, {},
                                                                    m_helper->client.get()));
        QVERIFY(failed);
        QCOMPARE(failed->exitCode, 1);
        // Either stream will do; what matters is that the user can see which file failed.
        QVERIFY(failed->stdoutText.contains(QStringLiteral("bad.py")) || failed->stderrText.contains(QStringLiteral("bad.py")));
    }

    void testsRunOnTheBundledPython()
    {
        QString streamed;
        // The callback may come from another thread, so the text is guarded both while it is
        // written and when it is compared at the end.
        QMutex lock;
        // Switching off pytest's cache plugin keeps its cache folder out of the shared project.
        // The cancellation object is passed but never used to cancel, so `wasStopped` must stay
        // false.
        const auto result = run(CorvelProjectTask::test, {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("no:cacheprovider")},
                                true, std::nullopt, std::make_shared<CorvelProcessCancellation>(), [&](const QString& soFar) {
                                    QMutexLocker locked(&lock);
                                    // Each call brings the whole output so far, not just the new
                                    // piece, so it replaces the old text. The last call must
                                    // therefore equal the final output.
                                    streamed = soFar;
                                });
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->exitCode, 1);
        QVERIFY2(result->stdoutText.contains(QStringLiteral("1 failed, 1 passed")), qPrintable(result->stdoutText));
        QVERIFY(!result->wasStopped);
        QCOMPARE(result->pythonExecutable, std::optional<QString>(Executor::kBundledPython));
        QMutexLocker locked(&lock);
        QCOMPARE(streamed, result->stdoutText);
    }

    void stoppedTestRunReportsStopped()
    {
        // It would sleep twice the bound the stopped run must end within.
        const int bound = CorvelTest::scaled(30000);
        QTemporaryDir slow;
        ToolsTest::writeFile(slow.filePath(QStringLiteral("test_slow.py")),
                             "import time\n\n\ndef test_slow():\n    print('sleeping', flush=True)\n    time.sleep(" +
                                 QByteArray::number(2 * bound / 1000) + ")\n");
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        QElapsedTimer timer;
        timer.start();
        // The "-s" option matters: without it pytest holds back what a test prints until the test
        // is over, and the word that triggers the stop would come only after the sleep. The flush
        // in the script does the same for Python's own buffer.
        const auto result = QCoro::waitFor(Executor::runProjectTask(
            CorvelProjectTask::test, folderURL(slow.path()), {QStringLiteral("-s"), QStringLiteral("-p"), QStringLiteral("no:cacheprovider")},
            true, std::nullopt, true, false, cancellation,
            [cancellation](const QString& soFar) {
                // The text is cumulative, so the word is found again in each later call and
                // cancel() can be called more than once.
                if (soFar.contains(QStringLiteral("sleeping"))) {
                    cancellation->cancel();
                }
            },
            m_helper->client.get()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QVERIFY(result->wasStopped);
        QVERIFY(!result->ok);
        // A stopped run must not look like a passed one: it has a value, but neither `ok` nor exit
        // code 0.
        QVERIFY(result->exitCode != 0);
        QVERIFY(timer.elapsed() < bound);
    }

    void mypyRunsInTheEmbeddedInterpreter()
    {
        // Pointing the cache at /dev/null keeps mypy from writing a cache folder into the shared
        // project.
        const auto result = run(CorvelProjectTask::mypy, {QStringLiteral("demo"), QStringLiteral("--cache-dir=/dev/null")});
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->exitCode, 1);
        QVERIFY2(result->stdoutText.contains(QStringLiteral("demo/typed.py:1: error")), qPrintable(result->stdoutText));
    }

    void packageBuildsAWheel()
    {
        // Without isolation the build uses the setuptools that is already installed and does not
        // set up an environment and fetch it. Only the wheel is asked for, so one file in dist is
        // the whole result.
        const auto result = run(CorvelProjectTask::package, {QStringLiteral("--no-isolation"), QStringLiteral("--wheel")});
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QVERIFY2(result->ok, qPrintable(result->stdoutText + result->stderrText));
        QCOMPARE(QDir(m_project.filePath(QStringLiteral("dist"))).entryList({QStringLiteral("*.whl")}).size(), 1);
    }

    void ruffChecksOnTheToolchainEvenWithAReadyHelper()
    {
        // This helper would accept the task and report success, so the engine name and the empty
        // task list are what show that ruff did not go there.
        StubHelper helper(ready(), {{"ok", true}, {"exitCode", 0}, {"stdout", ""}, {"stderr", ""}});
        const auto result = QCoro::waitFor(Executor::runProjectTask(CorvelProjectTask::ruff, project(), {QStringLiteral("demo")},
                                                                    true, std::nullopt, false, false, nullptr, {},
                                                                    helper.client.get()));
        QVERIFY(result);
        QCOMPARE(result->exitCode, 0);
        QCOMPARE(result->pythonExecutable, std::optional<QString>(Executor::kBundledRuff));
        QVERIFY(helper.taskBodies().isEmpty());

        // Other tasks go to a ready helper with only the user's arguments.
        const auto compiled = QCoro::waitFor(Executor::runProjectTask(CorvelProjectTask::compile, project(), {QStringLiteral("src")},
                                                                      true, std::nullopt, false, false, nullptr, {},
                                                                      helper.client.get()));
        QVERIFY(compiled);
        const auto bodies = helper.taskBodies();
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().value("task").toString(), QStringLiteral("compile"));
        QCOMPARE(bodies.first().value("arguments").toArray(), QJsonArray{"src"});
    }

    void customInterpreterNeedsTheHelper()
    {
        // The helper is signed out, so the chosen interpreter cannot be used. The task is refused
        // and does not quietly run on the bundled Python, whose result could differ.
        const auto refused = run(CorvelProjectTask::compile, {}, false, QStringLiteral("/usr/bin/python3"));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), CorvelExternalHelperError::unavailable().toCorvelError());
        // Ruff does not depend on the project's interpreter, so the same choice has no effect on
        // it and the bundled tool runs.
        const auto ruff = run(CorvelProjectTask::ruff, {QStringLiteral("demo")}, false, QStringLiteral("/usr/bin/python3"));
        QVERIFY(ruff);
        QCOMPARE(ruff->pythonExecutable, std::optional<QString>(Executor::kBundledRuff));
    }
};

class TestMeasurements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
    }
    void init()
    {
        ToolsTest::useBuiltBundle();
    }

    void profilerReport_data()
    {
        // One report serves all rows that decode, so profilerReport can check its numbers as
        // constants and the rows differ only in the text around it.
        const QString report = QStringLiteral(R"({"duration":0.5,"totalCalls":7,"primitiveCalls":6,"exitCode":4,"entries":[)"
                                              R"({"file":"a.py","line":1,"function":"f","calls":2,"primitiveCalls":1,)"
                                              R"("totalTime":0.1,"cumulativeTime":0.2}]})");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("output");
        // What stands before the report is the script's output. It is trimmed and joined to the
        // trimmed standard error by a line break, giving "hello\nwarn".
        QTest::newRow("report after output") << "  hello\n" + Executor::kProfileBegin + report + Executor::kProfileEnd + "\n"
                                             << "warn\n" << true << "hello\nwarn";
        // The last begin marker opens the report. An earlier one is the script's own text and
        // stays in the output.
        QTest::newRow("script printed a begin marker of its own")
            << "x " + Executor::kProfileBegin + " y\n" + Executor::kProfileBegin + report + Executor::kProfileEnd + "\n" << ""
            << true << "x " + Executor::kProfileBegin + " y";
        // Even a complete pair holding valid JSON is left alone when another follows, so "{}" is
        // not mistaken for the report.
        QTest::newRow("script printed both markers of its own")
            << Executor::kProfileBegin + "{}" + Executor::kProfileEnd + "\n" + Executor::kProfileBegin + report +
                   Executor::kProfileEnd
            << "" << true << Executor::kProfileBegin + "{}" + Executor::kProfileEnd;
        // Without a report the message is what the run printed, both streams joined by a line
        // break and not trimmed, which is why a blank line stands between them.
        QTest::newRow("no report") << "partial\n" << "Traceback\n" << false << "partial\n\nTraceback\n";
        QTest::newRow("nothing at all") << "" << "" << false << "The profiler did not return a report.";
    }
    void profilerReport()
    {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, decoded);
        QFETCH(QString, output);
        const auto result = Executor::profilerResult(out, err);
        QCOMPARE(bool(result), decoded);
        if (!decoded) {
            QCOMPARE(result.error().localizedDescription(), output);
            return;
        }
        QCOMPARE(result->output, output);
        QCOMPARE(result->exitCode, 4);
        QCOMPARE(result->totalCalls, 7);
        QCOMPARE(result->entries.size(), 1);
        // The extra parentheses keep the macro from splitting the braced list at its commas. Of
        // the two calls one is primitive, which means that the other was recursive.
        QCOMPARE(result->entries.first(), (Executor::ProfilerEntry{"a.py", 1, "f", 2, 1, 0.1, 0.2}));
    }

    // The generated script, run by the bundle's Python as a project's
    // interpreter would run it.
    void profilerScriptReportsTheRun()
    {
        QTemporaryDir project;
        // The script prints a begin marker of its own and ends with a status that is not 0, so a
        // report must still be written after `sys.exit` and be found behind the false marker.
        ToolsTest::writeFile(project.filePath(QStringLiteral("work.py")),
                             "import sys\n\ndef square(n):\n    return n * n\n\n"
                             "print('__CORVEL_PROFILE_BEGIN__ from the script')\n"
                             "print(sum(square(i) for i in range(50)), sys.argv[1:])\nsys.exit(4)\n");
        // The argument has an accent and a space, so it shows whether the values put into the
        // generated source are quoted properly. The run starts in the temporary folder, not in the
        // project.
        const QString script = Executor::profilerScript(project.filePath(QStringLiteral("work.py")), project.path(),
                                                        {QStringLiteral("é x")});
        const auto output = QCoro::waitFor(Executor::runProcess(ToolsTest::builtResources() + "/python-stdlib/bin/python3.11",
                                                                {QStringLiteral("-c"), script}, folderURL(QDir::tempPath()), {},
                                                                nullptr, {}, 60.0));
        QVERIFY(output);
        const auto report = Executor::profilerResult(output->stdoutText, output->stderrText);
        QVERIFY2(report, qPrintable(report ? QString() : report.error().localizedDescription()));
        QCOMPARE(report->exitCode, 4);
        // The squares of 0 to 49 add up to 49 * 50 * 99 / 6 = 40425. The argument arrives as one
        // item, and the script's own marker line is kept.
        QCOMPARE(report->output, QString::fromUtf8("__CORVEL_PROFILE_BEGIN__ from the script\n40425 ['é x']"));
        bool sawSquare = false;
        for (const auto& entry : report->entries) {
            if (entry.function == QStringLiteral("square")) {
                // The function is called once for each of the 50 numbers, and its definition is on
                // the third line of the script.
                sawSquare = entry.calls == 50 && entry.line == 3;
            }
        }
        QVERIFY(sawSquare);
        // Only a lower bound, because the generator, sum and print add calls of their own.
        QVERIFY(report->totalCalls >= 50);
    }

    void coverageOfTheProjectOnTheToolchain()
    {
        StubHelper helper(signedOut());
        QTemporaryDir project;
        ToolsTest::writeFile(project.filePath(QStringLiteral("calc.py")),
                             "def half(n):\n    if n < 0:\n        return 0\n    return n / 2\n");
        ToolsTest::writeFile(project.filePath(QStringLiteral("test_calc.py")),
                             "from calc import half\n\n\ndef test_half():\n    assert half(4) == 2\n\n\n"
                             "def test_wrong():\n    assert half(2) == 2\n");
        const auto result = QCoro::waitFor(Executor::runCoverage(folderURL(project.path()), std::nullopt, true, std::nullopt,
                                                                 helper.client.get()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->exitCode, 1);  // the failing test
        QCOMPARE(result->pythonExecutable, Executor::kBundledPython);
        QVERIFY2(result->output.contains(QStringLiteral("calc.py")) && result->output.contains(QStringLiteral("TOTAL")),
                 qPrintable(result->output));
        // A failing test must not cost the measurement: the report is there although the exit code
        // is 1.
        QVERIFY(result->coverageJSON);
        const QJsonObject files = QJsonDocument::fromJson(result->coverageJSON->toUtf8()).object().value("files").toObject();
        // Files are listed by their path within the project, and the missing lines hold exactly
        // the unreached return.
        QVERIFY2(files.value("calc.py").toObject().value("missing_lines").toArray() == QJsonArray{3},
                 qPrintable(*result->coverageJSON));

        // With neither a file nor the whole project asked for, there is nothing to run, and the
        // user is told what to do.
        const auto noFile = QCoro::waitFor(Executor::runCoverage(folderURL(project.path()), std::nullopt, false, std::nullopt,
                                                                 helper.client.get()));
        QVERIFY(!noFile);
        QCOMPARE(noFile.error().localizedDescription(), QStringLiteral("Open a Python file before running coverage."));
    }
};

// A class that uses Q_OBJECT in a source file needs the generated moc file included after its
// definition, so that include has to stay below the classes.
CORVEL_TEST_CLASS(TestModuleRuns)
CORVEL_TEST_CLASS(TestBufferTransforms)
CORVEL_TEST_CLASS(TestProjectTasks)
CORVEL_TEST_CLASS(TestMeasurements)
#include "tst_tool_executor.moc"
