// What launching prepares before any window: the application folders gate
// what needs them; the web editor's mode table gates nothing else.
#include "CorvelTest.h"
#include "CorvelAppProcess.h"

#include "ShellTestSupport.h"

#include "CRVTExe.h"
#include "CorvelLaunchHold.h"
#include "CorvelLaunchSequence.h"
#include "CorvelLogCapture.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectLaunch.h"
#include "QelUrlUtility.h"

#include <QProcess>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace {

// Where a launch trace ("[launch] %9.1f ms  (+%7.1f)  step" lines) names
// `step`; -1 when it does not.
qsizetype stepIndex(const QByteArray& trace, const QByteArray& step)
{
    return trace.indexOf("  " + step + '\n');
}

// The milliseconds since the start at which the trace reached `step`; -1
// when it did not.
double stepTime(const QByteArray& trace, const QByteArray& step)
{
    const qsizetype name = stepIndex(trace, step);
    if (name < 0) {
        return -1;
    }
    const qsizetype lineStart = trace.lastIndexOf('\n', name) + 1;
    const qsizetype open = trace.indexOf("] ", lineStart);
    const qsizetype unit = trace.indexOf(" ms", lineStart);
    if (open < 0 || unit < 0 || unit > name) {
        return -1;
    }
    return trace.mid(open + 1, unit - open - 1).trimmed().toDouble();
}

// Whether a deferred step of the traced launch came after `before`, or at
// the launch's latest time for the deferred steps, which a slow machine's
// first frame or first file can miss.
bool deferredAfter(const QByteArray& trace, const QByteArray& step, const QByteArray& before)
{
    const qsizetype at = stepIndex(trace, step);
    const qsizetype earlier = stepIndex(trace, before);
    return at >= 0 && earlier >= 0 &&
           (at > earlier || stepTime(trace, step) >= CorvelLaunchSequence::kDeferredStepsLatestMilliseconds);
}

bool anyStartsWith(const QStringList& messages, const QString& prefix)
{
    return std::any_of(messages.begin(), messages.end(), [&prefix](const QString& m) { return m.startsWith(prefix); });
}

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Stands in for the interpreter start and the mode table.
struct LaunchRecorder {
    int interpreterStarts = 0;
    int modeLoads = 0;

    explicit LaunchRecorder(std::optional<CorvelError> modesFailure)
    {
        CorvelLaunchSequence::Hooks& hooks = CorvelLaunchSequence::hooks();
        hooks.startInterpreter = [this] { ++interpreterStarts; };
        hooks.loadEditorModes = [this, modesFailure]() -> tl::expected<void, CorvelError> {
            ++modeLoads;
            if (modesFailure)
                return tl::make_unexpected(*modesFailure);
            return {};
        };
    }
    ~LaunchRecorder() { CorvelLaunchSequence::hooks() = CorvelLaunchSequence::Hooks(); }
};

// Counts the paint events of every widget.
struct PaintCounter : QObject {
    int count = 0;
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++count;
        return false;
    }
};

QString sampleFile()
{
    return QelUrlUtility::sampleFileURL().value_or(QUrl()).toLocalFile();
}

}  // namespace

class TestLaunchSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A mode table that fails to load is logged; the interpreter still
    // starts and the sample file is still installed.
    void theModeTableGatesNothingElse_data()
    {
        QTest::addColumn<bool>("modesFail");
        QTest::newRow("the modes load") << false;
        QTest::newRow("the modes fail to load") << true;
    }

    void theModeTableGatesNothingElse()
    {
        QFETCH(bool, modesFail);
        const CorvelError failure(QStringLiteral("QelFSAceBackend"), 3, QStringLiteral("The mode table is unreadable"));
        LaunchRecorder recorder(modesFail ? std::optional<CorvelError>(failure) : std::nullopt);
        const QString sample = sampleFile();
        QVERIFY(!sample.isEmpty());
        QFile::remove(sample);
        CorvelLogCapture log;

        QVERIFY(CorvelLaunchSequence::prepareProcess());
        CorvelLaunchSequence::runDeferredSteps();
        QWidget window;
        window.resize(200, 100);
        window.show();

        QTRY_COMPARE(recorder.modeLoads, 1);
        QCOMPARE(recorder.interpreterStarts, 1);
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.contains(QStringLiteral("awakeFromNib ") + failure.description()), modesFail);
        QVERIFY2(modesFail || !anyStartsWith(errors, QStringLiteral("awakeFromNib ")), qPrintable(errors.join(u'\n')));
        const QByteArray templateBytes = readTestFile(QelUrlUtility::newDocumentTemplateURL().value_or(QUrl()).toLocalFile());
        QVERIFY(!templateBytes.isEmpty());
        QCOMPARE(readTestFile(sample), templateBytes);
    }

    // Without the application folders, nothing that stands on them runs:
    // no mode table, no interpreter, no sample file; the error is logged.
    void withoutTheFoldersNothingElseRuns()
    {
        QTemporaryDir data;
        // A file where the application's folder belongs.
        QVERIFY(writeTestFile(data.filePath(QStringLiteral("corvel/")) + QelUrlUtility::appFolderName, "not a folder"));
        const ScopedEnvironment dataHome("XDG_DATA_HOME", data.path());
        LaunchRecorder recorder(std::nullopt);
        const QString sample = sampleFile();
        QFile::remove(sample);
        CorvelLogCapture log;

        QVERIFY(!CorvelLaunchSequence::prepareProcess());
        CorvelLaunchSequence::runDeferredSteps();

        QCOMPARE(recorder.modeLoads, 0);
        QCOMPARE(recorder.interpreterStarts, 0);
        QVERIFY(!QFileInfo::exists(sample));
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("awakeFromNib ")), qPrintable(errors.first()));
    }

    // The interpreter, the sample file and the web editor's mode table wait
    // for the first painted frame (the first window needs none of them),
    // even once the web editor's files are there, then run once; what
    // launching defers after the interpreter (the pip copy) runs after it.
    void theInterpreterStartsAfterTheFirstFrame()
    {
        QStringList order;
        LaunchRecorder recorder(std::nullopt);
        CorvelLaunchSequence::hooks().startInterpreter = [&order] { order.append(QStringLiteral("interpreter")); };
        const QString sample = sampleFile();
        QFile::remove(sample);

        QVERIFY(CorvelLaunchSequence::prepareProcess());
        QelUrlUtility::waitForWebEditorFiles();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        QVERIFY(!QFileInfo::exists(sample));
        QCOMPARE(recorder.modeLoads, 0);

        QWidget window;
        window.resize(200, 100);
        window.show();
        // Well before the latest time the steps run without a frame.
        QTRY_COMPARE_WITH_TIMEOUT(order, QStringList{QStringLiteral("interpreter")},
                                  CorvelLaunchSequence::kDeferredStepsLatestMilliseconds / 2);
        QVERIFY(QFileInfo::exists(sample));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.modeLoads, 1, CorvelLaunchSequence::kDeferredStepsLatestMilliseconds / 2);
        CorvelLaunchSequence::runDeferredSteps();
        QCoreApplication::processEvents();
        QCOMPARE(order.size(), 1);
        QCOMPARE(recorder.modeLoads, 1);
    }

    // What the first screen holds the steps for (the web editor's first
    // file) keeps them back past the first frame; the last release lets
    // them run, once.
    void heldStepsWaitForTheLastRelease()
    {
        QStringList order;
        LaunchRecorder recorder(std::nullopt);
        CorvelLaunchSequence::hooks().startInterpreter = [&order] { order.append(QStringLiteral("interpreter")); };
        CorvelLaunchHold::hold();
        CorvelLaunchHold::hold();
        QVERIFY(CorvelLaunchSequence::prepareProcess());

        PaintCounter paints;
        QWidget window;
        window.resize(200, 100);
        window.show();
        QTRY_VERIFY(paints.count > 0);
        // The turn after the frame has come and gone.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        CorvelLaunchHold::release();
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        CorvelLaunchHold::release();
        QCOMPARE(order, QStringList{QStringLiteral("interpreter")});
        CorvelLaunchSequence::runDeferredSteps();
        QCOMPARE(order.size(), 1);
    }

    // The tester welcome window and the projects index wait for the first
    // frame and for what that frame holds back (a page still loading needs
    // the main thread), then come before the deferred steps; without a
    // frame they come at the latest time, before the deferred steps.
    void theWelcomeWindowAndTheIndexWaitForTheFirstFrame_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::newRow("a frame painted") << true;
        QTest::newRow("no frame") << false;
    }
    void theWelcomeWindowAndTheIndexWaitForTheFirstFrame()
    {
        QFETCH(bool, painted);
        QStringList order;
        LaunchRecorder recorder(std::nullopt);
        CorvelLaunchSequence::hooks().startInterpreter = [&order] { order.append(QStringLiteral("interpreter")); };
        CorvelLaunchSequence::hooks().showTesterWelcome = [&order] { order.append(QStringLiteral("welcome")); };
        CorvelSpotlightCoordinator& index = CorvelSpotlightCoordinator::shared();
        index.stop();
        const int passes = index.passCount();
        CorvelLaunchHold::hold();
        QVERIFY(CorvelLaunchSequence::prepareProcess());
        CorvelLaunchSequence::didFinishLaunching();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        QCOMPARE(index.passCount(), passes);

        QWidget window;
        if (painted) {
            PaintCounter paints;
            window.resize(200, 100);
            window.show();
            QTRY_VERIFY(paints.count > 0);
            // The turn after the frame has come and gone.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(order.isEmpty());
            QCOMPARE(index.passCount(), passes);
            CorvelLaunchHold::release();
            QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{QStringLiteral("welcome"), QStringLiteral("interpreter")}),
                                      CorvelLaunchSequence::kDeferredStepsLatestMilliseconds / 2);
            QTRY_VERIFY(index.passCount() > passes);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{QStringLiteral("welcome"), QStringLiteral("interpreter")}),
                                      CorvelLaunchSequence::kDeferredStepsLatestMilliseconds * 2);
            QTRY_VERIFY(index.passCount() > passes);
            CorvelLaunchHold::release();
        }
        index.stop();
    }

    // A run asked for before the first frame starts the interpreter itself
    // rather than failing for want of a session.
    void aRunBeforeTheFirstFrameStartsTheInterpreter()
    {
        LaunchRecorder recorder(std::nullopt);
        QVERIFY(CorvelLaunchSequence::prepareProcess());
        QCOMPARE(recorder.interpreterStarts, 0);
        CorvelReplRequest request;
        request.code = QStringLiteral("pass");
        request.piped = false;
        (void)QCoro::waitFor(CRVTExe::shared().repl_execute(request));
        QCOMPARE(recorder.interpreterStarts, 1);
        CorvelLaunchSequence::runDeferredSteps();
        QCOMPARE(recorder.interpreterStarts, 1);
    }

    // The sample file is copied once; a copy that fails is logged at the
    // debug level only.
    void theSampleFileIsInstalledOnce()
    {
        const QString sample = sampleFile();
        QVERIFY(writeTestFile(sample, "# the user's own\n"));
        CorvelProjectLaunch::installSampleFile();
        QCOMPARE(readTestFile(sample), QByteArray("# the user's own\n"));

        QTemporaryDir dir;
        // A home without its Documents folder: the copy has nowhere to go.
        const ScopedEnvironment home("HOME", dir.filePath(QStringLiteral("missing")));
        QVERIFY(!QelUrlUtility::sampleFileURL().value_or(QUrl()).toLocalFile().startsWith(QFileInfo(sample).absolutePath()));
        CorvelLogCapture log;
        CorvelProjectLaunch::installSampleFile();
        QVERIFY2(anyStartsWith(log.messages(kolog_level::debug), QStringLiteral("save_sample ")),
                 qPrintable(log.messages(kolog_level::debug).join(u'\n')));
        QVERIFY(log.messages(kolog_level::error).isEmpty());
    }
};

CORVEL_TEST_CLASS(TestLaunchSequence)

// The real corvel ended as soon as its launcher is on screen, while the
// packages a beginner imports first are still loading on their own thread:
// it must still end cleanly, every time.
class TestEarlyQuit : public QObject {
    Q_OBJECT

    // `program` started in `home`, traced, with the web engine's flags of
    // this run, `extra` variables and `arguments`.
    static bool startTraced(QProcess& process, const QString& program, const QTemporaryDir& home,
                            QList<QPair<QString, QString>> extra = {}, const QStringList& arguments = {})
    {
        extra.append({QStringLiteral("CORVEL_LAUNCH_TRACE"), QStringLiteral("1")});
        extra.append({QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")});
        return CorvelAppProcess::start(process, program, home, false, extra, arguments);
    }

    // The real corvel-app, traced, given a new project's main.py in `home`.
    static bool startWithAFile(QProcess& corvel, const QTemporaryDir& home,
                               const QList<QPair<QString, QString>>& extra = {})
    {
        const QString file = home.filePath(QStringLiteral("project/main.py"));
        QFile python(file);
        if (!QDir().mkpath(QFileInfo(file).path()) || !python.open(QIODevice::WriteOnly) ||
            python.write("print('hello')\n") < 0)
            return false;
        python.close();
        return startTraced(corvel, QStringLiteral("corvel-app"), home, extra, {file});
    }

private Q_SLOTS:
    void aStartEndedAtItsFirstFrameExitsCleanly()
    {
        for (int start = 0; start < 8; ++start) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QProcess corvel;
            QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app"), home, true));
            QTRY_COMPARE_WITH_TIMEOUT(corvel.state(), QProcess::NotRunning, 60000);
            QVERIFY2(corvel.readAllStandardOutput().contains("shown"), qPrintable(corvel.readAllStandardError()));
            QCOMPARE(corvel.exitStatus(), QProcess::NormalExit);
            QCOMPARE(corvel.exitCode(), 0);
        }
    }

    // The real corvel, traced: its launcher paints before the interpreter
    // starts and before the web editor's modes are read (unless the latest
    // time for them came first), the pip copy comes after the interpreter,
    // and all still happen (pip lands in the user site-packages, the web
    // editor files in the application folder).
    void theDeferredStepsStillRunAfterTheFirstFrame()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess corvel;
        QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app"), home, false,
                                        {{QStringLiteral("CORVEL_LAUNCH_TRACE"), QStringLiteral("1")}}));
        QByteArray trace;
        const auto stepAt = [&trace](const QByteArray& step) { return stepIndex(trace, step); };
        QTRY_VERIFY_WITH_TIMEOUT((trace += corvel.readAllStandardError(),
                                  stepAt("pip copy started") >= 0 && stepAt("web editor's modes") >= 0 &&
                                      stepAt("launcher painting its first frame") >= 0),
                                 60000);
        const QString app = home.filePath(QStringLiteral(".local/share/corvel/RuvuziRedo"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(app + QStringLiteral("/site-packages/pip/__init__.py")).isFile(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(app + QStringLiteral("/ace/index.html")).isFile(), 60000);
        corvel.terminate();
        QVERIFY(corvel.waitForFinished(30000));
        QVERIFY2(deferredAfter(trace, "interpreter", "launcher painting its first frame"), trace.constData());
        QVERIFY2(stepAt("pip copy started") > stepAt("interpreter"), trace.constData());
        QVERIFY2(deferredAfter(trace, "web editor's modes", "launcher painting its first frame"), trace.constData());
    }

    // The real corvel given a file: its windows are made once the web
    // editor's page started ahead has its files on their way, and the
    // interpreter waits until the web editor has drawn that file and the
    // view has put it on screen (or until the latest time for the deferred
    // steps, which a loaded machine's page can miss), then starts as before.
    void theInterpreterWaitsForTheFirstFileDrawn()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess corvel;
        QVERIFY(startWithAFile(corvel, home));
        QByteArray trace;
        const auto stepAt = [&trace](const QByteArray& step) { return stepIndex(trace, step); };
        QTRY_VERIFY_WITH_TIMEOUT((trace += corvel.readAllStandardError(), stepAt("pip copy started") >= 0 &&
                                                                               stepAt("web editor's first file on screen") >= 0),
                                 60000);
        corvel.terminate();
        QVERIFY(corvel.waitForFinished(30000));
        // The windows are made once the page started ahead has its files on
        // their way, before the page has loaded.
        const qsizetype started = stepAt("web editor's page started");
        QVERIFY2(started >= 0, trace.constData());
        const qsizetype underWay = stepAt("web editor's page under way");
        QVERIFY2(underWay > started, trace.constData());
        const qsizetype windows = stepAt("first windows made");
        QVERIFY2(windows > underWay, trace.constData());
        const qsizetype drawn = stepAt("web editor's first file drawn");
        QVERIFY2(drawn > windows, trace.constData());
        // And until the view has painted the frame with it. When the view
        // painted that frame before the page's word came, a few frames, not
        // until the page next changes (its caret's blink, most of a second).
        QVERIFY2(stepAt("web editor's first file on screen") > drawn, trace.constData());
        QVERIFY2(stepTime(trace, "web editor's first file on screen") - stepTime(trace, "web editor's first file drawn") <
                     CorvelTest::scaled(400),
                 trace.constData());
        QVERIFY2(deferredAfter(trace, "interpreter", "web editor's first file on screen"), trace.constData());
    }

    // The real corvel given a file, ended as the start benchmark ends it
    // (CORVEL_EXIT_WHEN_SHOWN=file): it ends on its own, cleanly, once the
    // frames after the file's session call have come, which is after the
    // call has gone out and the page has taken the file.
    void aStartToAFileEndedWhenTheFileIsShownExitsCleanly()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess corvel;
        QVERIFY(startWithAFile(corvel, home, {{QStringLiteral("CORVEL_EXIT_WHEN_SHOWN"), QStringLiteral("file")}}));
        QTRY_COMPARE_WITH_TIMEOUT(corvel.state(), QProcess::NotRunning, 60000);
        const QByteArray trace = corvel.readAllStandardError();
        QVERIFY2(corvel.readAllStandardOutput().contains("shown"), trace.constData());
        QCOMPARE(corvel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(corvel.exitCode(), 0);
        QVERIFY2(stepIndex(trace, "web editor session started") >= 0, trace.constData());
    }

    // The real corvel started again after a start that opened a project:
    // the project reopens, and the launcher, which waits hidden meanwhile,
    // is made after the reopened window's first frame and never shown.
    void aReopeningStartMakesItsHiddenLauncherAfterTheFirstFrame()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess first;
        QVERIFY(startWithAFile(first, home, {{QStringLiteral("CORVEL_EXIT_WHEN_SHOWN"), QStringLiteral("file")}}));
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 60000);
        QCOMPARE(first.exitCode(), 0);
        QProcess corvel;
        QVERIFY(startTraced(corvel, QStringLiteral("corvel-app"), home));
        QByteArray trace;
        const auto stepAt = [&trace](const QByteArray& step) { return stepIndex(trace, step); };
        QTRY_VERIFY_WITH_TIMEOUT((trace += corvel.readAllStandardError(),
                                  stepAt("launcher: menu bar") >= 0 && stepAt("project window shown") >= 0),
                                 60000);
        corvel.terminate();
        QVERIFY(corvel.waitForFinished(30000));
        QVERIFY2(deferredAfter(trace, "launcher: view", "project window shown"), trace.constData());
        QVERIFY2(stepAt("launcher shown") < 0, trace.constData());
    }

    // The real corvel started to its launcher, and a second corvel given a
    // folder while the first loads: the first listens for hand-overs only
    // once its first frame is painted, and the second, which meanwhile finds
    // the start lock held, waits, hands its folder over and ends; the first
    // opens it.
    void aStartWhileTheFirstLoadsHandsOver()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = makeFolder(home.filePath(QStringLiteral("second")));
        QProcess first;
        QVERIFY(startTraced(first, QStringLiteral("corvel"), home));
        QByteArray trace;
        const auto stepAt = [&trace](const QByteArray& step) { return stepIndex(trace, step); };
        QTRY_VERIFY_WITH_TIMEOUT((trace += first.readAllStandardError(), stepAt("corvel-app loaded") >= 0), 60000);
        QProcess second;
        QVERIFY(CorvelAppProcess::start(second, QStringLiteral("corvel"), home, false, {}, {folder}));
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 60000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT((trace += first.readAllStandardError(), stepAt("project window shown") >= 0), 60000);
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        const qsizetype painted = stepAt("launcher's first frame painted");
        QVERIFY2(painted >= 0, trace.constData());
        QVERIFY2(stepAt("hand-over server listening") > painted, trace.constData());
        QVERIFY2(stepAt("project window shown") > stepAt("hand-over server listening"), trace.constData());
    }

    // A defaults file cut short: the real corvel keeps the values before the
    // cut, sets the file as it was aside, and, as the analytics switch was
    // lost with the rest, sends nothing until the user chooses again.
    void aDamagedDefaultsFileIsSetAsideAtLaunch()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(QStringLiteral(".config/corvel"));
        QVERIFY(QDir().mkpath(config));
        QByteArray whole = R"({
    "Corvel.Test.KeptList": ["/home/u/a", "/home/u/b"],
    "Corvel.TesterTicketsTipDismissed": true,
    "tevralite.analytics-enabled.v1": false
})";
        const QByteArray cut = whole.left(whole.indexOf("\"tevralite"));
        QFile file(config + QStringLiteral("/defaults.json"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(cut) == cut.size());
        file.close();
        QProcess corvel;
        QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app"), home, true));
        QTRY_COMPARE_WITH_TIMEOUT(corvel.state(), QProcess::NotRunning, 60000);
        QCOMPARE(corvel.exitCode(), 0);

        const QStringList copies = QDir(config).entryList({QStringLiteral("defaults.corrupt-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(config + u'/' + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), cut);
        QFile rewritten(config + QStringLiteral("/defaults.json"));
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        const QJsonObject kept = QJsonDocument::fromJson(rewritten.readAll()).object();
        QCOMPARE(kept.value(QStringLiteral("Corvel.Test.KeptList")).toArray().size(), 2);
        QCOMPARE(kept.value(QStringLiteral("Corvel.TesterTicketsTipDismissed")).toBool(), true);
        QCOMPARE(kept.value(QStringLiteral("tevralite.analytics-enabled.v1")), QJsonValue(false));
    }
};

CORVEL_TEST_CLASS(TestEarlyQuit)
#include "tst_launch_sequence.moc"
