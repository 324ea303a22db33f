// The status controller against the real corvel-helper (a scripted peer only
// where the helper must answer ok but signed out, or hold a reply): its
// refreshes, the environment actions, the refusals and the host's actions.
#include "CorvelTestWheel.h"
#include "CorvelTest.h"

#include "CorvelProjectStatusViewController.h"
#include "CorvelProjectStore.h"
#include "CorvelUserDefaults.h"
#include "FakeHelper.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QFrame>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

// A host that records what the controller asks of the window; runs and
// tasks last until the test ends them.
class TestHost : public QObject, public CorvelProjectStatusHost {
    Q_OBJECT
public:
    // A nullopt folder gives a host without a project, which several tests below use to reach the
    // paths that must do without one.
    explicit TestHost(const std::optional<QUrl>& folder) : store(folder, false) {}

    CorvelProjectStore store;
    // The overrides below only count; nothing here reacts, so a test that wants the effect of a
    // status change has to ask the controller for a refresh itself.
    int runs = 0, stops = 0, folderRequests = 0, statusChanges = 0, settings = 0;
    QList<CorvelProjectTask> tasks;
    // Keeps the capability of each set-up request in call order. A nullopt entry means the sheet
    // was asked for without a capability.
    QList<std::optional<QString>> helperSetups;
    // The answer stopProjectTask gives. With the default false, the controller hears that its stop
    // was not confirmed.
    bool confirmTaskStop = false;
    // Read only after finish arrives, so a test may set it before or during a run. Left empty, the
    // run ends well.
    std::optional<CorvelError> runFailure;

    CorvelProjectStore& projectStore() override { return store; }
    QCoro::Task<Outcome> performActiveRunConfiguration() override
    {
        // Counted before the first suspension. A QCoro task starts running when it is called, so a
        // test can compare runs straight after asking for the run.
        ++runs;
        // The run stays open from here until finish is emitted. The signal is not remembered: one
        // emitted before this point does not end the run, so tests start the run first and emit
        // afterwards.
        auto finishing = qCoro(this, &TestHost::finish);
        co_await finishing;
        if (runFailure) {
            co_return tl::unexpected(*runFailure);
        }
        co_return Outcome{};
    }
    void stopActiveRunConfiguration() override { ++stops; }
    QCoro::Task<Outcome> performProjectTask(CorvelProjectTask task) override
    {
        // Recorded before the wait for the same reason as in the run above: the list is already
        // right while the task is still going on.
        tasks.append(task);
        auto finishing = qCoro(this, &TestHost::finish);
        co_await finishing;
        co_return Outcome{};
    }
    // Ends without waiting for finish. The task itself stays open in performProjectTask, so a stop
    // request and the end of the task are two separate events for the controller.
    QCoro::Task<bool> stopProjectTask() override { co_return confirmTaskStop; }
    QCoro::Task<Outcome> openProjectDiagnostic(CorvelProjectDiagnostic) override { co_return Outcome{}; }
    void openProjectFolder() override { ++folderRequests; }
    void projectStatusDidChange() override { ++statusChanges; }
    void openProjectSettings() override { ++settings; }
    // The first argument is dropped; the tests compare nothing but the capability.
    void presentHelperSetup(std::optional<QString>, std::optional<QString> capability) override
    {
        helperSetups.append(capability);
    }

Q_SIGNALS:
    // One signal ends runs and tasks alike: an emission resumes whatever is waiting at that
    // moment, so a test keeps only one of them open at a time.
    void finish();
};

// Makes a project folder with a main.py and a requirements.txt and returns its path. Empty
// requirements still leave a requirements.txt, so a test that needs none must remove it. The tests
// share one root directory, hence a different name in each call.
QString writeProject(const QString& root, const QString& name, const QByteArray& requirements)
{
    const QString folder = root + u'/' + name;
    QDir().mkpath(folder);
    QFile file(folder + u"/requirements.txt"_s);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(requirements);
    }
    QFile main(folder + u"/main.py"_s);
    if (main.open(QIODevice::WriteOnly)) {
        main.write("print('hi')\n");
    }
    return folder;
}

}  // namespace

// One real helper and one client serve the whole class, because starting the helper is slow next
// to a test. Tests with a scripted or absent helper build their own client, and hosts and
// controllers are local to each test.
class TestStatusController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other slots. If a check fails here the test functions are
    // skipped, so they may rely on m_client and m_helper being set.
    void initTestCase()
    {
        QVERIFY(m_wheels.isValid() && m_projects.isValid());
        // The wheels have to be in place before pip looks for them. corvel-declared is the package
        // the requirements of refreshWithHelper and createAndInstallForReal name.
        for (const QString& name : {u"pytest"_s, u"coverage"_s, u"pyright"_s, u"corvel-declared"_s}) {
            QVERIFY(makeTestWheel(m_wheels.path(), name));
        }
        // The variables go in before start(), since a process gets its environment when it is
        // launched and pip inherits it from the helper.
        m_helper = std::make_unique<HelperProgram>(u"status"_s);
        // pip, started by the helper, sees the test's wheels and nothing else.
        m_helper->setEnvironmentVariable(u"PIP_NO_INDEX"_s, u"1"_s);
        // With the index switched off, this directory is where pip finds packages. A name without
        // a wheel here cannot be installed.
        m_helper->setEnvironmentVariable(u"PIP_FIND_LINKS"_s, m_wheels.path());
        // pip reads no configuration file at all when this names the null device, so the index or
        // link settings of the machine running the test cannot add a source.
        m_helper->setEnvironmentVariable(u"PIP_CONFIG_FILE"_s, u"/dev/null"_s);
        m_helper->setEnvironmentVariable(u"PIP_DISABLE_PIP_VERSION_CHECK"_s, u"1"_s);
        // When the start fails, the helper's own log becomes the failure message.
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<CorvelExternalHelperClient>(m_helper->socketPath());
    }
    // The client goes first, while the helper it talks to is still there. Both resets do nothing
    // if initTestCase stopped before making them.
    void cleanupTestCase()
    {
        m_client.reset();
        m_helper.reset();
    }

    // Loading until the first refresh; then one published snapshot with the
    // helper's environment, and one call of snapshotDidChange per refresh.
    void refreshWithHelper()
    {
        const QString folder = writeProject(m_projects.path(), u"plain"_s, "corvel-declared\n");
        TestHost host(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController controller(&host, *m_client);
        QCOMPARE(controller.height(), 34);
        // The snapshot is still an empty optional here, and the strip has to show a text for that
        // state too.
        QCOMPARE(controller.stripView()->infoSection()->labels(controller.snapshot()).health.value, u"Health: Loading"_s);
        int told = 0;
        controller.snapshotDidChange = [&](const CorvelProjectSnapshot&) { ++told; };
        // Two ways of hearing about a refresh are compared: told counts the callback, this spy
        // counts the signal. Two refreshes must leave both at 2.
        QSignalSpy published(&controller, &CorvelProjectStatusViewController::published);
        controller.start();
        // The wait runs the event loop, which the request to the helper needs in order to
        // progress; a blocking sleep would never see the snapshot.
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 30000);
        QCOMPARE(told, 1);
        QVERIFY(controller.snapshot()->helperAvailable);
        QCOMPARE(controller.snapshot()->projectPath, std::optional<QString>(folder));
        controller.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(told, 2, 30000);
        QCOMPARE(published.size(), 2);
    }

    // Without a helper: a snapshot all the same; without a folder no
    // environment request; signed out (ok, no "authenticated") neither.
    void noEnvironmentRequest()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The status reply lacks "authenticated". The environment path is scripted as well, so a
        // request sent there by mistake would be answered and show up in receivedPaths.
        fake.replyByPath({{u"v1/status"_s, {200, R"({"ok":true,"version":"0.6.0"})"}},
                          {u"v1/project/environment"_s, {200, "{}"}}});
        CorvelExternalHelperClient client(fake.socketPath());
        const QString folder = writeProject(m_projects.path(), u"signedout"_s, "");
        TestHost host(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController controller(&host, client);
        controller.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 15000);
        QVERIFY(!controller.snapshot()->helperAvailable);
        // Checked after the snapshot has come, when the requests behind it are over. An
        // environment request would make the count 2.
        QCOMPARE(fake.receivedPaths().size(), 1);
        QVERIFY(fake.receivedPaths().first().endsWith(u"v1/status"_s));

        // Here the real helper is used, so the missing folder is the one thing that differs from
        // refreshWithHelper.
        TestHost noFolder(std::nullopt);
        CorvelProjectStatusViewController second(&noFolder, *m_client);
        second.start();
        QTRY_VERIFY_WITH_TIMEOUT(second.snapshot().has_value(), 15000);
        QVERIFY(!second.snapshot()->projectPath);

        // Nothing listens on this path, so the connection fails. The controller must still leave
        // its loading state with a snapshot.
        CorvelExternalHelperClient nobody(m_projects.path() + u"/no-helper.sock"_s);
        TestHost offline(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController third(&offline, nobody);
        third.start();
        QTRY_VERIFY_WITH_TIMEOUT(third.snapshot().has_value(), 15000);
        QVERIFY(!third.snapshot()->helperAvailable);
        // Without the helper, packages may count as inspected only in the embedded mode; for
        // another interpreter the snapshot must not claim it.
        QVERIFY(!third.snapshot()->packagesInspected || third.snapshot()->interpreterMode == CorvelInterpreterMode::embedded);
    }

    // A refresh begun before a newer snapshot was published (the settings
    // sheet's, or a later refresh's) publishes nothing when it ends.
    void overtakenRefreshIsDropped()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // An empty reply keeps the request open: it counts for waitForRequests and is answered
        // later through answerHeld.
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::optional<FakeReply>(); });  // hold
        CorvelExternalHelperClient client(fake.socketPath());
        TestHost host(std::nullopt);
        CorvelProjectStatusViewController controller(&host, client);
        int told = 0;
        controller.snapshotDidChange = [&](const CorvelProjectSnapshot&) { ++told; };
        controller.refresh();
        // The refresh must be under way, its request already at the peer, before the newer
        // snapshot is published. Otherwise the two would not overlap and the test would prove
        // nothing.
        QVERIFY(fake.waitForRequests(1));
        CorvelProjectSnapshot newer;
        newer.projectName = u"from the sheet"_s;
        controller.publishSettingsSnapshot(newer);
        // Attached after the settings snapshot was published, so that publication is not counted
        // and an empty spy speaks for the late refresh alone.
        QSignalSpy published(&controller, &CorvelProjectStatusViewController::published);
        QSignalSpy finished(&controller, &CorvelProjectStatusViewController::refreshFinished);
        fake.answerHeld(0, 200, R"({"ok":true,"authenticated":true})");
        // refreshFinished comes even for a refresh whose result is dropped. Waiting for it
        // matters: without it the empty spy could simply mean that the refresh had not ended yet.
        QVERIFY(finished.wait(CorvelTest::scaled(15000)));
        QVERIFY(published.isEmpty());
        QCOMPARE(controller.snapshot()->projectName, u"from the sheet"_s);
        // The callback was set before both events, so 0 shows that neither the settings snapshot
        // nor the dropped refresh calls it.
        QCOMPARE(told, 0);
    }

    // The line under the strip has the pixels a plain frame line of the
    // same palette draws: the text colour along its one row.
    void lineUnderTheStrip()
    {
        TestHost host(std::nullopt);
        CorvelExternalHelperClient nobody(m_projects.path() + u"/no-helper.sock"_s);
        CorvelProjectStatusViewController controller(&host, nobody);
        controller.resize(640, controller.height());
        QPalette colours = controller.palette();
        // A coloured and half transparent text colour makes the comparison strict: the line must
        // use this colour and also blend it with the background as a frame does.
        colours.setColor(QPalette::WindowText, QColor(200, 40, 90, 150));
        controller.setPalette(colours);
        const QImage drawn = controller.grab().toImage();

        QFrame reference;
        reference.setFrameShape(QFrame::HLine);
        reference.setFrameShadow(QFrame::Plain);
        reference.setPalette(colours);
        reference.resize(640, 1);
        QImage expected(reference.size(), QImage::Format_ARGB32_Premultiplied);
        // The line colour is translucent, so its pixels depend on what lies beneath. The reference
        // needs the same window colour as the controller or the blended values would differ.
        expected.fill(controller.palette().color(QPalette::Window));
        // Only children are drawn in addition to the frame, not the window background, which
        // leaves the fill from the line above under the line.
        reference.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage under(drawn.width(), 1, QImage::Format_ARGB32_Premultiplied);
        under.fill(controller.palette().color(QPalette::Window));
        // The line occupies the last row of the controller.
        const int row = drawn.height() - 1;
        for (int x = 0; x < drawn.width(); ++x) {
            QCOMPARE(drawn.pixelColor(x, row), expected.pixelColor(x, 0));
        }
        // Guards the loop above. If the reference frame drew nothing, both sides could be bare
        // background and still compare equal.
        QVERIFY(expected.pixelColor(10, 0) != under.pixelColor(10, 0));
    }

    // Refusals: the alert's texts, as errors of "CorvelProjectTask" code 2.
    void refusals()
    {
        TestHost host(std::nullopt);
        CorvelExternalHelperClient nobody(m_projects.path() + u"/no-helper.sock"_s);
        CorvelProjectStatusViewController controller(&host, nobody);
        QSignalSpy alerts(&controller, &CorvelProjectStatusViewController::environmentErrorShown);
        // Reads the newest alert anew on each call, as every refusal adds one. It needs at least
        // one alert, because last() may not be called on an empty list.
        const auto last = [&] { return alerts.last().at(0).value<CorvelError>(); };
        // start() is not called on this controller, so it has no snapshot and the refusal is about
        // loading.
        controller.runSelectedRunConfiguration();
        QCOMPARE(last().localizedDescription(), u"Project status is still loading."_s);
        QCOMPARE(last().domain(), u"CorvelProjectTask"_s);
        QCOMPARE(last().code(), 2);
        controller.runProjectTask(CorvelProjectTask::test);
        QCOMPARE(last().localizedDescription(), u"Project status is still loading."_s);
        // Installing looks at the folder before the missing snapshot, so its text differs from the
        // two refusals above.
        controller.installProjectDependencies();
        QCOMPARE(last().localizedDescription(), u"No project folder is selected."_s);

        const QString folder = writeProject(m_projects.path(), u"refusals"_s, "");
        // writeProject left an empty requirements.txt; without this removal the folder would have
        // something to install from.
        QFile::remove(folder + u"/requirements.txt"_s);
        TestHost withFolder(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController second(&withFolder, *m_client);
        QSignalSpy secondAlerts(&second, &CorvelProjectStatusViewController::environmentErrorShown);
        second.start();
        QTRY_VERIFY_WITH_TIMEOUT(second.snapshot().has_value(), 30000);
        // A copy of the real snapshot is changed and published again step by step. Each step
        // repairs the condition refused last, so the next refusal in the order comes to light: no
        // install target, then the embedded mode, then an interpreter that is not ready.
        CorvelProjectSnapshot s = *second.snapshot();
        // Must be true, or the install would open the helper set-up instead of refusing, as
        // helperSetupSheet shows.
        s.helperAvailable = true;
        s.canInstallProjectDependencies = false;
        s.dependencyInstallDisplayName.reset();
        second.publishSettingsSnapshot(s);
        second.installProjectDependencies();
        QCOMPARE(secondAlerts.last().at(0).value<CorvelError>().localizedDescription(),
                 u"Add pyproject.toml, setup.py, setup.cfg, or requirements.txt before installing project dependencies."_s);
        s.dependencyInstallDisplayName = u"requirements.txt"_s;
        s.interpreterMode = CorvelInterpreterMode::embedded;
        second.publishSettingsSnapshot(s);
        second.installProjectDependencies();
        QCOMPARE(secondAlerts.last().at(0).value<CorvelError>().localizedDescription(),
                 u"Select Project .venv or Custom interpreter before installing project dependencies."_s);
        // Target and mode now pass, but canInstallProjectDependencies is still false from above,
        // which leaves the last refusal.
        s.interpreterMode = CorvelInterpreterMode::custom;
        second.publishSettingsSnapshot(s);
        second.installProjectDependencies();
        QCOMPARE(secondAlerts.last().at(0).value<CorvelError>().localizedDescription(),
                 u"The selected project interpreter is not ready to install dependencies."_s);
        // A task the snapshot does not allow: its help as the refusal.
        s.projectToolStatus.toolsInspected = true;
        s.projectToolStatus.pytestAvailable = false;
        s.interpreterMode = CorvelInterpreterMode::embedded;
        second.publishSettingsSnapshot(s);
        second.runProjectTask(CorvelProjectTask::test);
        // The refusal happens in the controller; the host never hears of the task.
        QVERIFY(withFolder.tasks.isEmpty());
        QCOMPARE(secondAlerts.last().at(0).value<CorvelError>().localizedDescription(),
                 CorvelProjectSnapshotStatus::projectTaskHelp(s, CorvelProjectTask::test, {}));
    }

    // Without the helper the environment actions open the one set-up sheet
    // with their capability; "Get Helper" with none.
    void helperSetupSheet()
    {
        const QString folder = writeProject(m_projects.path(), u"nohelper"_s, "x\n");
        TestHost host(QUrl::fromLocalFile(folder));
        CorvelExternalHelperClient nobody(m_projects.path() + u"/no-helper.sock"_s);
        CorvelProjectStatusViewController controller(&host, nobody);
        controller.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 15000);
        controller.createVirtualEnvironment();
        controller.installProjectDependencies();
        controller.openHelperDownload();
        // The order follows the three calls above, and the last entry is nullopt because the
        // download is not tied to a capability.
        QCOMPARE(host.helperSetups, (QList<std::optional<QString>>{u"Project environments"_s,
                                                                   u"Project dependency installation"_s, std::nullopt}));
    }

    // Run and Stop through the host: Stop reaches only this window's run, the
    // flags stay until the run ends, and the end refreshes through the host.
    void runAndStopThroughTheHost()
    {
        const QString folder = writeProject(m_projects.path(), u"run"_s, "");
        TestHost host(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController controller(&host, *m_client);
        controller.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 30000);
        CorvelProjectSnapshot s = *controller.snapshot();
        CorvelRunConfiguration main;
        main.name = u"main"_s;
        // Points at the main.py that writeProject made. A script that does not exist would block
        // the run before the host is asked.
        main.scriptPath = folder + u"/main.py"_s;
        s.selectedRunConfiguration = main;
        // Embedded mode without a warning keeps interpreter problems from blocking the run,
        // whatever the real snapshot said.
        s.interpreterMode = CorvelInterpreterMode::embedded;
        s.interpreterWarning.reset();
        controller.publishSettingsSnapshot(s);
        controller.runSelectedRunConfiguration();
        QCOMPARE(host.runs, 1);
        QVERIFY(controller.flags().isRunningRunConfiguration);
        controller.runSelectedRunConfiguration();  // already running: nothing
        QCOMPARE(host.runs, 1);
        controller.stopRunConfiguration();
        // The second stop falls into the time when the first is still pending and must not reach
        // the host again.
        controller.stopRunConfiguration();
        QCOMPARE(host.stops, 1);
        QVERIFY(controller.flags().isStoppingRunConfiguration);
        // While the stop is pending the strip goes on showing the stop button, since the run has
        // not ended.
        QVERIFY(controller.stripView()->actionSection()->shownContent().stopRunConfiguration);
        Q_EMIT host.finish();
        // The end travels back through the awaiting coroutines, so the flags are polled instead of
        // compared at once.
        QTRY_VERIFY(!controller.flags().isRunningRunConfiguration);
        QVERIFY(!controller.flags().isStoppingRunConfiguration);
        QCOMPARE(host.statusChanges, 1);

        // A task: runs through the host, a stop the host cannot confirm is
        // taken back, the end clears the task.
        s.projectToolStatus.toolsInspected = true;
        controller.publishSettingsSnapshot(s);
        controller.runProjectTask(CorvelProjectTask::ruff);
        QCOMPARE(host.tasks, QList<CorvelProjectTask>{CorvelProjectTask::ruff});
        QCOMPARE(controller.flags().runningProjectTask, std::optional(CorvelProjectTask::ruff));
        controller.stopProjectTask();
        // confirmTaskStop is false, so the stopping flag is withdrawn while the task itself goes
        // on until finish is emitted below.
        QTRY_VERIFY(!controller.flags().isStoppingProjectTask);
        Q_EMIT host.finish();
        QTRY_VERIFY(!controller.flags().runningProjectTask);
        // Counts on from the run above: one change for the ended run, one for the ended task.
        QCOMPARE(host.statusChanges, 2);

        // A failed run reaches the alert.
        host.runFailure = CorvelError(u"CorvelRun"_s, 7, u"The run failed."_s);
        // Created only now, so its size counts the alerts of the failing run alone.
        QSignalSpy alerts(&controller, &CorvelProjectStatusViewController::environmentErrorShown);
        controller.runSelectedRunConfiguration();
        Q_EMIT host.finish();
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.last().at(0).value<CorvelError>().localizedDescription(), u"The run failed."_s);

        controller.openProjectFolder();
        controller.openProjectSettings();
        controller.openProjectSettings();
        QCOMPARE(host.folderRequests, 1);
        QCOMPARE(host.settings, 2);  // the host raises its one sheet
    }

    // Create .venv for real, once even when asked twice, then Install
    // Dependencies for real from the test's wheels.
    void createAndInstallForReal()
    {
        const QString folder = writeProject(m_projects.path(), u"real"_s, "corvel-declared\n");
        TestHost host(QUrl::fromLocalFile(folder));
        // Set before the controller starts, so that the first refresh already reads the .venv mode
        // from the store.
        host.store.project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        CorvelProjectStatusViewController controller(&host, *m_client);
        QSignalSpy alerts(&controller, &CorvelProjectStatusViewController::environmentErrorShown);
        controller.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 30000);
        QVERIFY(controller.snapshot()->helperAvailable);
        controller.createVirtualEnvironment();
        // The flag is set by the time the call returns, which is what lets the second call below
        // be ignored.
        QVERIFY(controller.flags().isCreatingVirtualEnvironment);
        controller.createVirtualEnvironment();  // while creating: nothing more
        QTRY_VERIFY_WITH_TIMEOUT(!controller.flags().isCreatingVirtualEnvironment, 240000);
        // The message is put together only if there is an alert, because last() may not be called
        // on an empty list.
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.isEmpty() ? QString() : alerts.last().at(0).value<CorvelError>().localizedDescription()));
        // Looks at the disk instead of a snapshot, so the environment is known to exist
        // independently of what the controller reports.
        QVERIFY(QFileInfo(folder + u"/.venv/bin/python"_s).exists());
        QCOMPARE(host.statusChanges, 1);

        // TestHost only counts status changes and does not refresh, so the test asks for the
        // snapshot that sees the new .venv.
        controller.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot()->virtualEnvironmentExists, 30000);
        QVERIFY(controller.snapshot()->canInstallProjectDependencies);
        controller.installProjectDependencies();
        QVERIFY(controller.flags().isInstallingProjectDependencies);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.flags().isInstallingProjectDependencies, 240000);
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.isEmpty() ? QString() : alerts.last().at(0).value<CorvelError>().localizedDescription()));
        controller.refresh();
        // dependencyStatus is optional and is tested before it is read. The wait ends when
        // corvel-declared is no longer missing, which takes a real install from the wheel made in
        // initTestCase.
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot()->dependencyStatus &&
                                     controller.snapshot()->dependencyStatus->missingDependencies.isEmpty(),
                                 30000);
    }

    // A second Create .venv while one runs sends no second request.
    void createOnce()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            // Signed in, so the controller regards the helper as available and sends the creation
            // instead of opening the set-up sheet.
            if (frame.path.endsWith(u"v1/status"_s)) {
                return FakeReply{200, R"({"ok":true,"authenticated":true})"};
            }
            // Even a failed environment request must lead to a snapshot. It is answered at once,
            // so that the creation is the only request left held.
            if (frame.path.endsWith(u"v1/project/environment"_s)) {
                return FakeReply{500, "{}"};
            }
            return std::nullopt;  // the creation is held
        });
        CorvelExternalHelperClient client(fake.socketPath());
        const QString folder = writeProject(m_projects.path(), u"once"_s, "");
        TestHost host(QUrl::fromLocalFile(folder));
        CorvelProjectStatusViewController controller(&host, client);
        controller.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.snapshot().has_value(), 15000);
        controller.createVirtualEnvironment();
        controller.createVirtualEnvironment();
        QTRY_COMPARE(fake.heldCount(), 1);
        // A full refresh round trip later there is still one creation.
        QSignalSpy finished(&controller, &CorvelProjectStatusViewController::refreshFinished);
        // The refresh talks to the same peer after both calls, which gives a second creation, had
        // one been sent, the time to arrive and be counted.
        controller.refresh();
        QVERIFY(finished.wait(CorvelTest::scaled(15000)));
        QCOMPARE(fake.heldCount(), 1);
        // The held creation is never answered, so the controller still regards it as running when
        // the test ends.
        QVERIFY(controller.flags().isCreatingVirtualEnvironment);
    }

private:
    // Members are destroyed in reverse order, so the directories, declared first, are removed
    // after the client and the helper that use them.
    QTemporaryDir m_wheels;
    QTemporaryDir m_projects;
    std::unique_ptr<HelperProgram> m_helper;
    std::unique_ptr<CorvelExternalHelperClient> m_client;
};

// The .moc include below belongs to this file because TestHost and TestStatusController declare
// Q_OBJECT here and not in a header.
CORVEL_TEST_CLASS(TestStatusController)

#include "tst_status_controller.moc"
