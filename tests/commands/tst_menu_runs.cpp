// "Run Current File" and "Stop" act on the project whose window was
// activated last while another project window is key, with this process's
// interpreter running the file.
#include "CorvelRunController.h"
#include "CorvelTest.h"
#include "MenusTestSupport.h"
#include "RunViewTestSupport.h"

// The key project and the active one are separate models, so a command that acted on the focused
// window would start the run in the wrong one and fail the checks.
class TestMenuRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runAndStopTheActiveProject()
    {
        WorkspaceFixture keyFixture;
        keyFixture.write(QStringLiteral("notes.txt"), "hello\n");
        auto key = keyFixture.makeModel();
        WorkspaceFixture::openLoaded(*key, keyFixture.url(QStringLiteral("notes.txt")), QStringLiteral("hello\n"));

        RunFixture fixture;
        // The flush sends the line out at once: the loop never ends, so text left in a buffer
        // would not appear before the wait below times out.
        const QByteArray script = "import time\nprint('started', flush=True)\nwhile True:\n    time.sleep(0.01)\n";
        fixture.write(QStringLiteral("main.py"), script);
        auto active = fixture.makeModel();
        WorkspaceFixture::openLoaded(*active, fixture.url(QStringLiteral("main.py")), QString::fromUtf8(script));
        CorvelWorkspaceRegistry::shared().activate(active.get());
        const CorvelCommandContext context = MenusTest::focusedOn(key.get());
        const CorvelCommandItem& run = MenusTest::item(QStringLiteral("run.runCurrentFile"));
        const CorvelCommandItem& stop = MenusTest::item(QStringLiteral("run.stop"));

        QVERIFY(run.isEnabledIn(context));
        QVERIFY(!stop.isEnabledIn(context));
        run.trigger(context);
        // Waiting for the script's own output, not just the running flag, shows that the
        // interpreter has reached the loop before Stop is sent.
        QTRY_VERIFY_WITH_TIMEOUT(active->runs().state().output.contains(QStringLiteral("started")), 30000);
        QVERIFY(active->runs().state().isRunning);
        QVERIFY(!key->runs().state().isRunning);
        QVERIFY(!run.isEnabledIn(context));
        QVERIFY(stop.isEnabledIn(context));

        // The script never ends by itself.
        stop.trigger(context);
        QVERIFY(RunFixture::runToEnd(*active, 30000));
        // The stop notice has to be the last text, so script output arriving after it fails the
        // test.
        QVERIFY(active->runs().state().output.endsWith(QStringLiteral("Process stopped.\n")));
        QVERIFY(!CRVTExe::shared().isExecuting());
        QVERIFY(run.isEnabledIn(context));
        // The registry is shared, so the model is taken out while `active` still owns it.
        CorvelWorkspaceRegistry::shared().remove(active.get());
    }
};

CORVEL_TEST_CLASS(TestMenuRuns)
#include "tst_menu_runs.moc"
