// The window's side of the project settings sheet over a real
// project folder and store, with Corvel Helper stood in for on the shared
// client's socket (or absent).
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "HelperStandIn.h"
#include "WorkspaceTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

using Status = CorvelProjectSettingsHelperStatus;

// Builds a run configuration from its id alone: "a" gives the name "A" and the script "a.py". The
// other fields keep their defaults, so two results differ only through their ids.
CorvelRunConfiguration configuration(const QString& id)
{
    CorvelRunConfiguration made;
    made.id = id;
    made.name = id.toUpper();
    made.scriptRelativePath = id + u".py"_s;
    return made;
}

// A scanner that notes the thread of each scan and names its result by the
// scan's number; a gated scan waits until the test opens the gate.
class RecordingScanner final : public CorvelProjectStructureScanner {
public:
    // Ignores the folder it is given and reads no files. The result depends only on how many scans
    // entered before, so a test can tell from the name "scan 2" which scan produced a structure.
    CorvelProjectStructure inspect(const QUrl&) const override
    {
        int number = 0;
        bool gated = false;
        {
            // The lock covers only the bookkeeping and is released before the wait on the gate.
            // Held during the wait, it would block the next scan, and threads() as well, until the
            // gate opened.
            QMutexLocker locker(&m_mutex);
            m_threads.append(QThread::currentThread());
            // The number is the list's size after the append, so the first scan is 1, and no two
            // scans share a number because both steps run under one lock.
            number = static_cast<int>(m_threads.size());
            gated = m_gateNext;
            // The gate request serves one scan: whichever scan takes it clears it, and the scans
            // after it run straight through.
            m_gateNext = false;
        }
        // Released only after the gate request has been consumed. Once waitEntered() returns for a
        // gated scan, a scan started next can no longer take the gate in its place.
        m_entered.release();
        if (gated) {
            // Waits with no time limit, so a test that gates a scan has to call openGate() before
            // it awaits that scan's result.
            m_gate.acquire();
        }
        CorvelProjectStructure structure;
        structure.dependencyToolName = u"scan %1"_s.arg(number);
        return structure;
    }
    // Returns a copy taken under the lock, since a worker may append at the same moment. The
    // pointers serve only for comparing identity and are not dereferenced.
    QList<QThread*> threads() const
    {
        QMutexLocker locker(&m_mutex);
        return m_threads;
    }
    // Has to be called before the scan it is meant for starts, because a scan reads the request
    // once, on entry.
    void gateNext()
    {
        QMutexLocker locker(&m_mutex);
        m_gateNext = true;
    }
    // Blocks the calling thread without running its event loop, for at most ten seconds, and
    // returns false on timeout. Each scan adds one permit and each successful call uses one up.
    bool waitEntered() { return m_entered.tryAcquire(1, 10000); }
    // The semaphore keeps the permit, so opening the gate before the scan reaches it works too:
    // the scan then passes without waiting.
    void openGate() { m_gate.release(); }

private:
    // The members are mutable because inspect() is const yet has to record each call. This mutex
    // guards the thread list and the gate request; the two semaphores do their own
    // synchronisation.
    mutable QMutex m_mutex;
    mutable QList<QThread*> m_threads;
    mutable bool m_gateNext = false;
    mutable QSemaphore m_entered;
    mutable QSemaphore m_gate;
};

}  // namespace

class TestWorkspaceProjectSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A second opening switches the section and drops the snapshot the
    // first one read, so the sheet reads fresh values.
    void openingTwiceReadsAgain()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run);
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
        QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::run);
        // Opening the sheet does not read anything by itself; the snapshot arrives only with the
        // refresh awaited next.
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot);
        model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::tasks);
        QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::tasks);
        // The section changes here as well. That reopening on the same section also drops the
        // snapshot is covered by the row "open a sheet that shows a snapshot" further down.
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
    }

    // Without a helper, or with one not signed in, the refresh still
    // publishes a snapshot (without environment, none read); installing
    // the tools is refused and changes nothing.
    void helperNotReady_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QJsonObject>("status");
        QTest::newRow("no helper") << false << QJsonObject();
        QTest::newRow("signed out")
            << true << QJsonObject{{"ok", true}, {"version", "0.6.0"}, {"authenticated", false}};
        // A reply without the authenticated field has to count as not signed in.
        QTest::newRow("sign-in unknown") << true << QJsonObject{{"ok", true}, {"version", "0.6.0"}};
        // Being signed in does not make up for ok being false.
        QTest::newRow("not ok") << true << QJsonObject{{"ok", false}, {"version", "0.6.0"}, {"authenticated", true}};
    }
    void helperNotReady()
    {
        QFETCH(bool, running);
        QFETCH(QJsonObject, status);
        WorkspaceFixture fixture;
        // Optional, so that the "no helper" row leaves the socket without anyone answering, and
        // declared before the model so that it outlives it.
        std::optional<HelperStandIn> helper;
        if (running) {
            helper.emplace();
            helper->status = status;
        }
        const auto model = fixture.makeModel();
        // Starts from the opposite of both expected values. The checks after the refresh can then
        // pass only if the refresh itself wrote them.
        model->updateHelper([](CorvelWorkspaceHelperState& state) {
            state.helperAvailable = true;
            state.helperStatusChecked = false;
        });
        model->projectSetup().presentProjectSettings();

        const Status refreshed = QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        QVERIFY(!refreshed.available);
        QVERIFY(!model->helper().helperAvailable);
        QVERIFY(model->helper().helperStatusChecked);
        // An unavailable helper does not make the refresh fail: both the sheet's snapshot and the
        // project's own are still filled from the folder.
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot);
        QVERIFY(model->project().projectNeedSnapshot);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot->helperAvailable);
        // A helper that answers but is not ready must not be asked for the environment at all.
        if (helper) {
            QVERIFY(helper->bodies(u"v1/project/environment"_s).isEmpty());
        }

        const QString statusBefore = model->packageManager().state().environmentStatus;
        // Clears the snapshot the refresh has just published, so that finding none after the
        // refused install shows that the install published nothing.
        updateProjectSettings(*model, [](CorvelProjectSettingsState& sheet) { sheet.projectSettingsSnapshot.reset(); });
        const auto installed =
            QCoro::waitFor(model->projectSetup().installProjectEditorTools(CorvelInterpreterMode::embedded, {}));
        QVERIFY(!installed);
        QCOMPARE(installed.error().domain(), u"CorvelProjectSettings"_s);
        // Code 2 means the helper is not ready; a missing project folder gives code 1 in the same
        // domain.
        QCOMPARE(installed.error().code(), 2);
        QCOMPARE(installed.error().localizedDescription(), u"Start Corvel Helper before installing project editor tools."_s);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        QCOMPARE(model->packageManager().state().environmentStatus, statusBefore);
        if (helper) {
            // The refusal has to come before any request that would create a .venv or install a
            // package.
            QVERIFY(helper->bodies(u"v1/project/ensure-venv"_s).isEmpty());
            QVERIFY(helper->bodies(u"v1/pip/install"_s).isEmpty());
        }
    }

    // A ready helper: the environment is read (never made) with the
    // project's usable custom interpreter; a failed read is dropped.
    void refreshReadsTheEnvironment()
    {
        WorkspaceFixture fixture;
        HelperStandIn helper;
        const auto model = fixture.makeModel();
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::custom;
        // Written straight into the store with spaces around it, so the trimming seen in the
        // request below happens on the way to the helper.
        model->projectStore().project.customInterpreterPath = u"  /opt/py/bin/python3 "_s;
        const Status refreshed = QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        QVERIFY(refreshed.available);
        QCOMPARE(refreshed.version, std::optional<QString>(u"0.6.0"_s));
        QVERIFY(model->helper().helperAvailable);
        const QList<QJsonObject> reads = helper.bodies(u"v1/project/environment"_s);
        // The number of reads is left open; only the last one, which has to carry the trimmed
        // path, is compared.
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.last().value("customInterpreterPath").toString(), u"/opt/py/bin/python3"_s);
        QVERIFY(helper.bodies(u"v1/project/ensure-venv"_s).isEmpty());
        // The returned status and the published snapshot must tell the same story, so a caller may
        // use either.
        QCOMPARE(refreshed, Status::from(*model->projectSetup().state().projectSettingsSnapshot));

        // Only the environment request fails from here on. The helper's own status still answers,
        // which is why the second refresh still reports it as available.
        helper.environmentStatusCode = 404;
        // Without this reset the snapshot from the first refresh would satisfy the check below.
        updateProjectSettings(*model, [](CorvelProjectSettingsState& sheet) { sheet.projectSettingsSnapshot.reset(); });
        const Status withoutEnvironment = QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        QVERIFY(withoutEnvironment.available);
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot);
        QVERIFY(model->project().projectNeedSnapshot);
    }

    // The interpreter choice the tools go to, and the status line and
    // packages the returned environment gives.
    void installEditorTools_data()
    {
        QTest::addColumn<CorvelInterpreterMode>("mode");
        QTest::addColumn<QString>("typedPath");
        QTest::addColumn<QJsonObject>("environment");
        QTest::addColumn<QString>("sentPath");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("installs");
        const QJsonObject ready = readyEnvironment();
        // A path is typed, but embedded mode ignores it: the path sent is empty. The three tools
        // are already among the packages, so nothing is installed.
        QTest::newRow("embedded: the project's own .venv")
            << CorvelInterpreterMode::embedded << u"/opt/py/bin/python3"_s << ready << QString()
            << u"Python 3.11.2 \u00b7 /p/.venv"_s << QStringList{"pyright", "pytest", "coverage", "requests"}
            << QStringList();
        // Spaces, tabs and newlines trim to nothing, so custom mode falls back to the project's
        // .venv just as the embedded row does.
        QTest::newRow("custom, blank path: none")
            << CorvelInterpreterMode::custom << u"  \t\n "_s << ready << QString() << u"Python 3.11.2 \u00b7 /p/.venv"_s
            << QStringList{"pyright", "pytest", "coverage", "requests"} << QStringList();
        // A JSON object is a value, so editing this copy leaves the ready environment intact for
        // the rows that follow.
        QJsonObject bare = ready;
        bare.remove("pythonVersion");
        bare.remove("virtualEnvironment");
        // Here basedpyright takes the place of pyright, and the empty list of installs expects it
        // to be accepted as such.
        bare["installedPackages"] = QJsonArray{"basedpyright", "pytest", "coverage"};
        // With neither version nor folder reported, the line falls back to "Python" and ".venv"
        // instead of leaving gaps.
        QTest::newRow("custom, trimmed; no version or folder")
            << CorvelInterpreterMode::custom << u" /opt/py/bin/python3\n"_s << bare << u"/opt/py/bin/python3"_s
            << u"Python \u00b7 .venv"_s << QStringList{"basedpyright", "pytest", "coverage"} << QStringList();
        QJsonObject missing = ready;
        missing["venvExists"] = false;
        missing.remove("installedPackages");
        QTest::newRow("no .venv, no packages")
            << CorvelInterpreterMode::helperVirtualEnvironment << QString() << missing << QString()
            << u"Project .venv not created"_s << QStringList() << QStringList{"pyright", "pytest", "coverage"};
    }
    void installEditorTools()
    {
        QFETCH(CorvelInterpreterMode, mode);
        QFETCH(QString, typedPath);
        QFETCH(QJsonObject, environment);
        QFETCH(QString, sentPath);
        QFETCH(QString, statusLine);
        QFETCH(QStringList, packages);
        QFETCH(QStringList, installs);
        WorkspaceFixture fixture;
        HelperStandIn helper;
        helper.environment = environment;
        const auto model = fixture.makeModel();
        // Marks the helper as unavailable and unchecked, so the install succeeds only if it asks
        // for the status itself rather than trusting the stored one.
        model->updateHelper([](CorvelWorkspaceHelperState& state) {
            state.helperAvailable = false;
            state.helperStatusChecked = false;
        });

        const auto scanner = std::make_shared<RecordingScanner>();
        model->projectStore().setStructureScanner(scanner);

        const auto installed = QCoro::waitFor(model->projectSetup().installProjectEditorTools(mode, typedPath));
        // The conditional keeps error() from being called on a result that holds a value.
        QVERIFY2(installed, qPrintable(installed ? QString() : installed.error().localizedDescription()));
        // The folder is read again after the install, on a worker.
        QCOMPARE(scanner->threads().size(), 1);
        QVERIFY(scanner->threads().first() != QThread::currentThread());
        // Only a custom interpreter with a path is passed on; otherwise the
        // helper makes the project's .venv first.
        QCOMPARE(helper.bodies(u"v1/project/ensure-venv"_s).size(), sentPath.isEmpty() ? 1 : 0);
        // Collects the names in the order of the requests, so the comparison below fixes the order
        // too: pyright, pytest, coverage when all three are missing.
        QStringList installedNames;
        for (const QJsonObject& body : helper.bodies(u"v1/pip/install"_s)) {
            installedNames.append(body.value("package").toString());
            // A field that is absent and one that is empty both read as an empty string here, so
            // either form is accepted when no path is to be sent.
            QCOMPARE(body.value("customInterpreterPath").toString(), sentPath);
        }
        QCOMPARE(installedNames, installs);
        const QList<QJsonObject> reads = helper.bodies(u"v1/project/environment"_s);
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.last().value("customInterpreterPath").toString(), sentPath);

        QVERIFY(model->helper().helperAvailable);
        QVERIFY(model->helper().helperStatusChecked);
        QCOMPARE(model->packageManager().state().environmentStatus, statusLine);
        QCOMPARE(model->packageManager().state().installedPackages, packages);
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot);
        QVERIFY(model->project().projectNeedSnapshot);
        // The caller's result has to match the snapshot the install published, as it does for a
        // refresh.
        QCOMPARE(*installed, Status::from(*model->projectSetup().state().projectSettingsSnapshot));
        QCOMPARE(installed->virtualEnvironmentExists, environment.value("venvExists").toBool());
    }

    // A store without a project folder refuses before asking the helper.
    void installWithoutFolder()
    {
        WorkspaceFixture fixture;
        HelperStandIn helper;
        const auto model = fixture.makeModel();
        model->projectStore().setProjectRoot(std::nullopt);
        const auto installed =
            QCoro::waitFor(model->projectSetup().installProjectEditorTools(CorvelInterpreterMode::helperVirtualEnvironment, QString()));
        QVERIFY(!installed);
        QCOMPARE(installed.error().domain(), u"CorvelProjectSettings"_s);
        QCOMPARE(installed.error().code(), 1);
        QCOMPARE(installed.error().localizedDescription(), u"No project folder is selected."_s);
        QVERIFY(helper.bodies(u"v1/project/ensure-venv"_s).isEmpty());
        QVERIFY(helper.bodies(u"v1/pip/install"_s).isEmpty());
    }

    // A failed install reaches the caller as the helper gave it; the
    // model's fields stay as they were.
    void installFailureChangesNothing()
    {
        WorkspaceFixture fixture;
        HelperStandIn helper;
        // With no packages reported, the tools have to be installed, so the failing reply set next
        // is reached.
        helper.environment.remove("installedPackages");
        helper.install = {{"ok", false}, {"exitCode", 1}, {"stdout", ""}, {"stderr", "No network"}};
        const auto model = fixture.makeModel();
        model->projectSetup().presentProjectSettings();
        // A copy taken before the install, which lets the later comparison cover the whole package
        // state and not just single fields.
        const CorvelWorkspacePackagesState packages = model->packageManager().state();
        const auto installed =
            QCoro::waitFor(model->projectSetup().installProjectEditorTools(CorvelInterpreterMode::embedded, QString()));
        QVERIFY(!installed);
        // The text from stderr becomes the error's message, with no wrapping by the controller.
        QCOMPARE(installed.error(), CorvelExternalHelperError::installFailed(u"No network"_s).toCorvelError());
        QVERIFY(model->packageManager().state() == packages);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        // Three tools are missing but only one request is made: the first failure stops the rest.
        QCOMPARE(helper.bodies(u"v1/pip/install"_s).size(), 1);
    }

    // The refresh reads the folder on a worker, never on the window's
    // thread, and publishes what that scan found.
    void refreshScansOffTheWindowThread()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const auto scanner = std::make_shared<RecordingScanner>();
        model->projectStore().setStructureScanner(scanner);
        model->projectSetup().presentProjectSettings();
        QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        const QList<QThread*> threads = scanner->threads();
        // One refresh costs exactly one scan of the folder.
        QCOMPARE(threads.size(), 1);
        QVERIFY(threads.first() != QThread::currentThread());
        const auto& snapshot = model->projectSetup().state().projectSettingsSnapshot;
        // Both optionals are tested before the next line reads through them.
        QVERIFY(snapshot && snapshot->structure);
        QCOMPARE(snapshot->structure->dependencyToolName, u"scan 1"_s);
        QVERIFY(model->project().projectNeedSnapshot);
    }

    // A scan that ends after a later one started is its caller's alone:
    // the model keeps, and later snapshots show, the later scan's result.
    void supersededScanIsDropped()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const auto scanner = std::make_shared<RecordingScanner>();
        model->projectStore().setStructureScanner(scanner);
        // Set before the first scan starts; otherwise that scan could run past the gate and the
        // order of endings would be lost.
        scanner->gateNext();
        auto first = model->projectSetup().scanProjectStructure();
        // This wait blocks the window's thread without running events, so the scan has to reach
        // its worker as soon as scanProjectStructure() is called. It also makes sure the first
        // scan is number 1.
        QVERIFY(scanner->waitEntered());
        auto second = model->projectSetup().scanProjectStructure();
        // The second scan starts last and finishes first, while the first still waits at the gate.
        // Its result is therefore the current one.
        const auto later = QCoro::waitFor(std::move(second));
        QVERIFY(later.current);
        QCOMPARE(later.structure->dependencyToolName, u"scan 2"_s);
        scanner->openGate();
        const auto earlier = QCoro::waitFor(std::move(first));
        // The late scan still hands its structure to its own caller and merely marks it as not
        // current.
        QVERIFY(!earlier.current);
        QCOMPARE(earlier.structure->dependencyToolName, u"scan 1"_s);
        // No structure is passed in, so the snapshot shows the one the controller kept: "scan 2",
        // although "scan 1" was delivered after it.
        const CorvelProjectSnapshot snapshot = model->projectSetup().makeProjectSnapshot(std::nullopt, std::nullopt);
        QVERIFY(snapshot.structure);
        QCOMPARE(snapshot.structure->dependencyToolName, u"scan 2"_s);
        QCOMPARE(scanner->threads().size(), 2);
        for (QThread* thread : scanner->threads()) {
            QVERIFY(thread != QThread::currentThread());
        }
    }

    // The sheet's state is announced only when an action really changed it.
    void settingsSheetSignalsOnlyRealChanges_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("showsSnapshot");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("signals");
        QTest::newRow("open a closed sheet") << false << false << u"present"_s << true;
        QTest::newRow("open the open sheet again") << true << false << u"present"_s << false;
        // The section differs from the default one, which is enough for a signal even though the
        // sheet is already open.
        QTest::newRow("open the open sheet on another section") << true << false << u"present run"_s << true;
        // Same section, sheet already open: the dropped snapshot is the only change, and it has to
        // be announced.
        QTest::newRow("open a sheet that shows a snapshot") << true << true << u"present"_s << true;
        QTest::newRow("close the open sheet") << true << true << u"close"_s << true;
        QTest::newRow("close a closed sheet") << false << false << u"close"_s << false;
        // A closed sheet does not take a snapshot, so a refresh that ends after closing leaves its
        // state alone.
        QTest::newRow("offer a snapshot to a closed sheet") << false << false << u"offer"_s << false;
        QTest::newRow("offer a snapshot to the open sheet") << true << false << u"offer"_s << true;
        // Snapshots are compared by value; an equal one changes nothing and stays silent.
        QTest::newRow("offer the snapshot the sheet shows") << true << true << u"offer"_s << false;
    }
    void settingsSheetSignalsOnlyRealChanges()
    {
        QFETCH(bool, open);
        QFETCH(bool, showsSnapshot);
        QFETCH(QString, action);
        QFETCH(bool, signals);
        CorvelProjectSnapshot snapshot;
        snapshot.projectName = u"demo"_s;
        CorvelProjectSetupController setup({});
        if (open) {
            setup.presentProjectSettings();
        }
        if (showsSnapshot) {
            setup.offerSettingsSnapshot(snapshot);
            QVERIFY(setup.state().projectSettingsSnapshot);
        }
        // The spy is attached after the preparation, so the signals from opening the sheet and
        // offering the first snapshot are not counted.
        QSignalSpy changed(&setup, &CorvelProjectSetupController::changed);
        if (action == u"present"_s) {
            setup.presentProjectSettings();
        } else if (action == u"present run"_s) {
            setup.presentProjectSettings(CorvelProjectSettingsSection::run);
        } else if (action == u"close"_s) {
            setup.closeProjectSettings();
        } else {
            setup.offerSettingsSnapshot(snapshot);
        }
        // One action gives at most one signal, even when it changes several fields: opening on
        // another section sends one, not one per field.
        QCOMPARE(changed.count(), signals ? 1 : 0);
        // An open sheet stays open unless the action is "close". A closed one opens only for the
        // two "present" actions, so an offer never opens it.
        QCOMPARE(setup.state().projectSettingsPresented, open ? action != u"close"_s : action.startsWith(u"present"_s));
    }

    // The structure a tree walk found replaces the kept one only when no
    // walk or scan started after it, or when nothing has been found yet: a
    // walk that ends late never undoes a later scan's result.
    void walkedStructureYieldsToLaterScans_data()
    {
        QTest::addColumn<bool>("structureBefore");
        QTest::addColumn<bool>("laterScanStarts");
        QTest::addColumn<bool>("laterScanEndsFirst");
        QTest::addColumn<QString>("kept");
        // The walk holds the newest number when it ends, so it replaces "before".
        QTest::newRow("walk alone") << true << false << false << u"walk"_s;
        QTest::newRow("later scan ended first") << true << true << true << u"later"_s;
        // Starting a later scan is enough to make the walk stale, even though that scan has found
        // nothing yet; "before" stays until it ends.
        QTest::newRow("later scan still running") << true << true << false << u"before"_s;
        // The walk is just as stale here, but nothing is kept yet, and an outdated structure is
        // preferred to none.
        QTest::newRow("superseded walk beats none") << false << true << false << u"walk"_s;
    }
    void walkedStructureYieldsToLaterScans()
    {
        QFETCH(bool, structureBefore);
        QFETCH(bool, laterScanStarts);
        QFETCH(bool, laterScanEndsFirst);
        QFETCH(QString, kept);
        const auto named = [](const QString& name) {
            CorvelProjectStructure structure;
            structure.dependencyToolName = name;
            return structure;
        };
        CorvelProjectSetupController setup({});
        if (structureBefore) {
            // Takes its own number and adopts at once, with no scan in between, so "before" is
            // kept under the normal rule.
            setup.adoptWalkedStructure(setup.beginStructureScan(), named(u"before"_s));
        }
        // The number is taken when the walk starts, not when it ends. Comparing it with the newest
        // number later reveals whether another scan began meanwhile.
        const quint64 walk = setup.beginStructureScan();
        if (laterScanStarts) {
            const quint64 later = setup.beginStructureScan();
            if (laterScanEndsFirst) {
                setup.adoptWalkedStructure(later, named(u"later"_s));
            }
        }
        // The walk ends last in each row, so what is kept afterwards shows whether it was allowed
        // to replace the earlier result.
        setup.adoptWalkedStructure(walk, named(u"walk"_s));
        QVERIFY(setup.projectStructure());
        QCOMPARE(setup.projectStructure()->dependencyToolName, kept);
    }

    // Applying writes every setting into the project store in its rules,
    // closes the sheet, drops its snapshot and takes the helper's status
    // again, also when nothing changed.
    void applyStoresClosesAndRefreshes()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->projectSetup().presentProjectSettings();
        QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());

        CorvelProjectSettingsResult result;
        result.interpreterMode = CorvelInterpreterMode::custom;
        // A path of white space only has to be stored as no path, although the mode stays custom.
        result.customInterpreterPath = u" \n  "_s;
        result.terminalWorkingDirectoryPath = QString();
        result.languageServerEnabled = false;
        result.runConfigurations = {configuration(u"a"_s), configuration(u"b"_s)};
        result.activeRunConfigurationID = u"b"_s;
        // The entry for ruff has no arguments and is left out of the store; only the one for test
        // is expected back.
        result.projectTaskArguments = {{"test", {"-k", "slow and not flaky"}}, {"ruff", {}}};
        // The views that show the stored project hear of the save at once.
        QSignalSpy projectPublished(model.get(), &CorvelNativeWorkspaceModel::projectChanged);
        model->projectSetup().applyProjectSettings(result);
        // Checked right after the call, with no event loop in between: the signal is sent during
        // the apply, and once for all settings together.
        QCOMPARE(projectPublished.count(), 1);

        // A reference to the live project, not a copy, so it also shows the stored values when the
        // second result is built from it below.
        const CorvelProject& project = model->projectStore().project;
        QCOMPARE(project.interpreterMode, CorvelInterpreterMode::custom);
        QCOMPARE(project.customInterpreterPath, std::optional<QString>());
        // Applying also records in the user defaults that the interpreter mode was set explicitly.
        QVERIFY(CorvelUserDefaults::standard().boolValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey));
        // With no terminal folder given, the store falls back to the project's own folder.
        QCOMPARE(project.terminalWorkingDirectoryPath, std::optional<QString>(fixture.projectPath()));
        QVERIFY(!project.languageServerEnabled);
        QCOMPARE(project.runConfigurations, result.runConfigurations);
        QCOMPARE(project.lastRunConfigurationID, std::optional<QString>(u"b"_s));
        QCOMPARE(project.projectTaskArguments, (QMap<QString, QStringList>{{"test", {"-k", "slow and not flaky"}}}));
        QCOMPARE(model->runs().state().toolbarRunConfigurations.size(), 2);
        // The store kept them: a new store of the folder reads them back.
        CorvelProjectStore reread(fixture.projectURL());
        QCOMPARE(reread.project.runConfigurations, result.runConfigurations);
        QCOMPARE(reread.project.customInterpreterPath, std::optional<QString>());

        QVERIFY(!model->projectSetup().state().projectSettingsPresented);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        // Read before events run again: the apply clears the flag at once, and the new status
        // comes in later.
        QVERIFY(!model->helper().helperStatusChecked);
        // Runs the event loop until the status has been taken. No helper is running in this test,
        // and the flag is still set, since it means asked and not available.
        QTRY_VERIFY_WITH_TIMEOUT(model->helper().helperStatusChecked, 10000);

        // Nothing changed: the sheet still closes and the status is taken again.
        model->projectSetup().presentProjectSettings();
        QCoro::waitFor(model->projectSetup().refreshProjectSnapshots());
        // Repeats the stored values field by field. The custom path is left unset, which matches
        // the blank one that was stored as none.
        CorvelProjectSettingsResult same;
        same.interpreterMode = project.interpreterMode;
        same.languageServerEnabled = project.languageServerEnabled;
        same.terminalWorkingDirectoryPath = *project.terminalWorkingDirectoryPath;
        same.runConfigurations = project.runConfigurations;
        same.activeRunConfigurationID = u"b"_s;
        same.projectTaskArguments = project.projectTaskArguments;
        model->projectSetup().applyProjectSettings(same);
        QVERIFY(!model->projectSetup().state().projectSettingsPresented);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        // The cleared flag shows that a new status request follows even though no setting
        // differed.
        QVERIFY(!model->helper().helperStatusChecked);
        QTRY_VERIFY_WITH_TIMEOUT(model->helper().helperStatusChecked, 10000);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceProjectSettings)
#include "tst_workspace_project_settings.moc"
