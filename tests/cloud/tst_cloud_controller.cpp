// The cloud controller's Docker and cloud operations, through the real
// corvel-helper running stand-in docker, gcloud, aws and az programs.
#include "CorvelControllerTestAccess.h"
#include "CorvelFakeCloudTools.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "HelperStandIn.h"
#include "WorkspaceTestSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using A = CorvelFakeCloudTools::Answer;
namespace O = CorvelFakeCloudOutputs;
using Operation = CorvelExternalHelperClient::DockerContainerOperation;

namespace {

// The real helper with the stand-ins as its whole PATH, and a model whose
// services seam is the application's own.
struct CloudFixture {
    // The order matters. The helper gets its environment before it starts, since a running process
    // keeps the one it was started with. It must run before makeModel(), because the model's view
    // of the helper is checked right after that call. Clearing the log comes last, so that runs
    // caused by starting up are not counted by a test.
    CloudFixture()
        : tools(bin.path())
    {
        installSignedInCloudTools(tools);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin.path());
        environment.insert(QStringLiteral("CORVEL_HELPER_CLOUD_TIME_LIMIT_MS"), QString::number(CorvelTest::scaled(8000)));
        helper.setProcessEnvironment(environment);
        const QString failure = CorvelHelperProgramProcess::start(helper);
        if (!failure.isEmpty()) {
            // A failed QVERIFY here would leave the constructor but not the test, which would go
            // on without a helper. qFatal ends the whole program with the reason instead.
            qFatal("the helper did not start: %s", qPrintable(failure));
        }
        // The factory goes into the shared subsystems object, which outlives this fixture. It
        // captures nothing, so it can be called later without reaching into a fixture that is
        // gone. It is set before makeModel() so that this model can be given its services.
        CorvelWorkspaceSubsystems::installed().services = [](CorvelNativeWorkspaceModel& model) {
            return std::make_unique<CorvelWorkspacePackageServices>(model);
        };
        model = workspace.makeModel();
        if (!model->helper().helperAvailable) {
            qWarning("the helper is not available to the model");
        }
        // Tests compare exact counts, such as one "docker [version]" after two calls to
        // connectDocker(), so whatever ran while the model was being made has to be dropped here.
        tools.clearLog();
    }
    // Members are destroyed only after this body, so without the explicit reset the model would
    // still be alive while its helper stops. The wait at the end keeps a connection to this helper
    // from being carried into the next fixture, which starts a helper of its own.
    ~CloudFixture()
    {
        model.reset();
        CorvelHelperProgramProcess::stop(helper);
        if (!waitForSharedClientToDropItsHelper()) {
            qWarning("the shared client kept its connection to the stopped helper");
        }
    }
    // Each run is logged as the program name followed by its arguments in brackets, as in "docker
    // [restart] [a1b2c3d4e5f6]". Matching on the start lets a caller choose how much to pin down:
    // "gcloud [sql]" counts every sql command, a longer prefix only those with the same arguments.
    // The closing bracket stops a word from matching a longer one.
    int count(const QString& prefix) const
    {
        int found = 0;
        for (const QString& run : tools.runs()) {
            found += run.startsWith(prefix) ? 1 : 0;
        }
        return found;
    }

    // Declaration order is part of the fixture: tools is built from bin.path(), so bin has to come
    // first. In the reverse order of destruction the directory then goes last, after everything
    // that uses the programs in it.
    QTemporaryDir bin;
    CorvelFakeCloudTools tools;
    QProcess helper;
    WorkspaceFixture workspace;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
};

}  // namespace

// Qt Test runs the private slots as tests and feeds each the rows of its "_data" slot, if it has
// one. Most tests here start an operation, check at once that its in-progress flag is set, let
// QTRY_ macros run the event loop until the flag clears, and then compare the published state with
// the log of tool runs. A refused operation is checked without waiting, since it never sets its
// flag.
class TestCloudController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The services surface rebuilds on every `changed`: what each sequence
    // of the entries that need no helper leaves, and that `changed` fires
    // once per real change only.
    void changesOnlyWhenTheStateChanges_data()
    {
        // A step is a word the test turns into one controller call. "changes" is the number of
        // changed signals expected over the whole sequence, and "seamCalls" is how often the
        // connect callback ran. Rows that repeat a step show that the second call, which sets what
        // is already there, publishes nothing.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("dockerStatus");
        QTest::addColumn<int>("seamCalls");
        const QString unchecked = u"Docker has not been checked yet."_s;
        const QString missing = u"Docker Desktop is not installed."_s;
        const QString noHelper = u"Corvel Helper is required to connect to Docker."_s;
        QTest::newRow("nothing") << QStringList{} << 0 << unchecked << 0;
        QTest::newRow("container selected twice") << QStringList{u"select a"_s, u"select a"_s} << 1 << unchecked << 0;
        QTest::newRow("two containers") << QStringList{u"select a"_s, u"select b"_s} << 2 << unchecked << 0;
        QTest::newRow("Docker Desktop missing twice") << QStringList{u"missing"_s, u"missing"_s} << 1 << missing << 0;
        QTest::newRow("starting, then missing") << QStringList{u"starting"_s, u"missing"_s} << 2 << missing << 0;
        QTest::newRow("Docker without the helper, twice")
            << QStringList{u"refresh"_s, u"refresh"_s} << 1 << noHelper << 0;
        // Each round calls all three providers. The first round gives each its own error, which
        // makes three changes; the second finds the same errors in place, so the total stays at 3
        // and not 6. Docker's status is not touched.
        QTest::newRow("clouds without the helper, twice")
            << QStringList{u"clouds"_s, u"clouds"_s} << 3 << unchecked << 0;
        // Connect goes through the window's services seam, which decides.
        QTest::newRow("connect") << QStringList{u"connect"_s, u"connect"_s} << 0 << unchecked << 2;
    }

    void changesOnlyWhenTheStateChanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, changes);
        QFETCH(QString, dockerStatus);
        QFETCH(int, seamCalls);
        int connects = 0;
        // A controller built by hand, with no model around it: an empty URL, a null pointer, a
        // callback that answers false and one that counts. With these no step waits for a helper,
        // so everything has happened by the end of the loop and the signals can be counted without
        // running the event loop.
        CorvelCloudController controller({[] { return QUrl(); }, nullptr, [] { return false; }, [&] { ++connects; }});
        QSignalSpy changed(&controller, &CorvelCloudController::changed);
        for (const QString& step : steps) {
            if (step.startsWith(u"select "_s)) {
                // "select " is 7 characters long, so "select a" passes "a" as the container ID.
                controller.selectDockerContainer(step.mid(7));
            } else if (step == u"missing"_s) {
                controller.reportDockerDesktopMissing();
            } else if (step == u"starting"_s) {
                controller.reportDockerDesktopStarting();
            } else if (step == u"refresh"_s) {
                // beginDockerRefresh() enters the controller directly and reports the absent
                // helper itself, while connectDocker() in the last branch only calls the counting
                // callback. Hence "refresh" changes the status and "connect" leaves it unchecked.
                controller.beginDockerRefresh();
            } else if (step == u"clouds"_s) {
                controller.connectGoogleCloud();
                controller.connectAWS();
                controller.connectAzure();
            } else {
                // Every word not matched above lands here, so a new kind of step needs its own
                // branch or it will be counted as a connect.
                controller.connectDocker();
            }
        }
        QCOMPARE(changed.count(), changes);
        QCOMPARE(controller.state().dockerStatus, dockerStatus);
        QCOMPARE(connects, seamCalls);
        // The table has no column for these errors, so they are checked for the one row that calls
        // the providers. The refreshing flags must be off as well: a refused connect may not leave
        // a provider looking busy.
        if (steps.contains(u"clouds"_s)) {
            QCOMPARE(controller.state().gcloudError, std::optional(u"Corvel Helper is required to connect to Google Cloud."_s));
            QCOMPARE(controller.state().awsError, std::optional(u"Corvel Helper is required to connect to AWS."_s));
            QCOMPARE(controller.state().azureError, std::optional(u"Corvel Helper is required to connect to Azure."_s));
            QVERIFY(!controller.state().gcloudRefreshing && !controller.state().awsRefreshing &&
                    !controller.state().azureRefreshing);
        }
    }

    void dockerRefreshThroughTheServicesSeam()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        QVERIFY(model.helper().helperAvailable);
        model.cloud().connectDocker();
        // The flag and the text are set before connectDocker() returns, so they can be checked
        // before any answer has come in.
        QVERIFY(model.cloud().state().dockerRefreshing);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Connecting to Docker…"));
        model.cloud().connectDocker();  // refused while the first runs
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().dockerRefreshing, 20000);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Docker is connected · 2 containers · 2 images"));
        QCOMPARE(model.cloud().state().dockerContext, std::optional(QStringLiteral("default")));
        // Nothing was selected beforehand, so the refresh chose a container itself: web9, the
        // first in the sorted list, although docker prints web10 first.
        QCOMPARE(model.cloud().state().selectedDockerContainerID, std::optional(QStringLiteral("0f0e0d0c0b0a")));
        // connectDocker() was called twice but the tool ran once, which shows that the second call
        // was dropped and not queued until the first had finished.
        QCOMPARE(fixture.count(QStringLiteral("docker [version]")), 1);

        // A container action: busy text, nothing else starts, then done.
        const auto web10 = model.cloud().state().dockerContainers.at(1);
        // Index 1 is web10 because the list is sorted by name with numbers compared by value. The
        // container was copied out of the state, so it stays valid when a later refresh replaces
        // the list.
        model.cloud().performDockerContainerAction(Operation::restart, web10);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Docker is trying to restart web10…"));
        // Both calls come while the restart is running. The status text must still speak of the
        // restart, and the count of "docker [stop]" below must stay 0.
        model.cloud().connectDocker();
        model.cloud().performDockerContainerAction(Operation::stop, web10);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Docker is trying to restart web10…"));
        // The ID of the container being worked on doubles as the busy flag for actions: it is set
        // while one runs and empty again when it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().dockerOperationContainerID, 20000);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("web10: restart completed."));
        QCOMPARE(fixture.count(QStringLiteral("docker [restart] [a1b2c3d4e5f6]")), 1);
        QCOMPARE(fixture.count(QStringLiteral("docker [stop]")), 0);

        // A failed refresh forgets everything Docker showed.
        fixture.tools.remove(QStringLiteral("docker"));
        model.cloud().connectDocker();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().dockerRefreshing, 20000);
        const QString missing = QStringLiteral("Docker CLI was not found. Install Docker Desktop, then click Check Again.");
        // The same sentence goes to the error and to the status line, while the lists and the
        // server version from the earlier, successful refresh are emptied.
        QCOMPARE(model.cloud().state().dockerError, std::optional(missing));
        QCOMPARE(model.cloud().state().dockerStatus, missing);
        QVERIFY(model.cloud().state().dockerContainers.isEmpty());
        QVERIFY(!model.cloud().state().dockerServerVersion);

        // The helper process is still running here; only the model's own flag is turned off. That
        // flag alone is enough to refuse the refresh, and it does so at once, without any run of a
        // tool.
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        model.cloud().connectDocker();
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Corvel Helper is required to connect to Docker."));
        QVERIFY(!model.cloud().state().dockerRefreshing);
    }

    // A second refresh lists what Docker lists then: added, removed and
    // changed containers and images; an unchanged inventory keeps the very
    // rows the views hold, and the selected container stays while it exists.
    void aSecondDockerRefreshListsWhatDockerNowLists_data()
    {
        QTest::addColumn<QByteArray>("containers");
        QTest::addColumn<QByteArray>("images");
        // The rows are flattened, three strings to a container, so the test divides the length by
        // 3 to get the number of containers.
        QTest::addColumn<QStringList>("rows");  // name, state, status of each container
        QTest::addColumn<QStringList>("imageReferences");
        QTest::addColumn<QString>("selected");
        // This is about the container rows alone, so a change to the images leaves it true.
        QTest::addColumn<bool>("rowsKept");
        // The listing is one JSON object on each line, so the closing newline is needed for this
        // container to be put in front of the others.
        const QByteArray web8 =
            "{\"Command\":\"\\\"sh\\\"\",\"CreatedAt\":\"t\",\"ID\":\"aaaaaaaaaaaa\",\"Image\":\"web:2\",\"Names\":\"web8\",\"Ports\":\"\","
            "\"RunningFor\":\"now\",\"State\":\"running\",\"Status\":\"Up 1 second\"}"
            "\n";
        // docker prints web10 first, so cutting after the first newline leaves web9. The images
        // are cut in the same way below: python:3.12 is printed first and python:3.9 remains.
        const QByteArray web9Only = O::dockerContainers().mid(O::dockerContainers().indexOf("\n") + 1);
        QByteArray web9Stopped = O::dockerContainers();
        // Only the state and status of web9 change, while its ID stays, so it must remain selected
        // though its row is new. Should the text searched for no longer occur in the listing,
        // replace() does nothing and the row fails, because it expects "running".
        web9Stopped.replace(R"("State":"exited","Status":"Exited (0) 1 hour ago")", R"("State":"running","Status":"Up 5 seconds")");
        const QByteArray python39Only = O::dockerImages().mid(O::dockerImages().indexOf("\n") + 1);
        // The expected order is not the printed one. Numbers inside names count by value, so web9
        // comes before web10 and python:3.9 before python:3.12; a plain text comparison would turn
        // both pairs round.
        const QStringList both{u"web9"_s, u"exited"_s, u"Exited (0) 1 hour ago"_s, u"web10"_s, u"running"_s, u"Up 2 hours"_s};
        const QStringList bothImages{u"python:3.9"_s, u"python:3.12"_s};
        QTest::newRow("unchanged") << O::dockerContainers() << O::dockerImages() << both << bothImages << u"0f0e0d0c0b0a"_s << true;
        // web8 now sorts first, yet web9 stays selected: the selection follows the container's ID
        // and not its position.
        QTest::newRow("container added")
            << (web8 + O::dockerContainers()) << O::dockerImages()
            << QStringList{u"web8"_s, u"running"_s, u"Up 1 second"_s} + both << bothImages << u"0f0e0d0c0b0a"_s << false;
        // The selected web9 is gone, so the selection moves to the first container that is left,
        // web10.
        QTest::newRow("selected container removed")
            << O::dockerContainers().left(O::dockerContainers().indexOf("\n") + 1) << O::dockerImages()
            << QStringList{u"web10"_s, u"running"_s, u"Up 2 hours"_s} << bothImages << u"a1b2c3d4e5f6"_s << false;
        QTest::newRow("other container removed")
            << web9Only << O::dockerImages() << both.first(3) << bothImages << u"0f0e0d0c0b0a"_s << false;
        QTest::newRow("container changed")
            << web9Stopped << O::dockerImages()
            << QStringList{u"web9"_s, u"running"_s, u"Up 5 seconds"_s, u"web10"_s, u"running"_s, u"Up 2 hours"_s} << bothImages
            << u"0f0e0d0c0b0a"_s << false;
        QTest::newRow("image removed")
            << O::dockerContainers() << python39Only << both << QStringList{u"python:3.9"_s} << u"0f0e0d0c0b0a"_s << true;
        // Empty output is a valid answer and not an error: no rows, no selection, and a status
        // that reads "0 containers · 0 images".
        QTest::newRow("everything gone") << QByteArray() << QByteArray() << QStringList() << QStringList() << QString() << false;
    }
    void aSecondDockerRefreshListsWhatDockerNowLists()
    {
        QFETCH(QByteArray, containers);
        QFETCH(QByteArray, images);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, imageReferences);
        QFETCH(QString, selected);
        QFETCH(bool, rowsKept);
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        model.cloud().connectDocker();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().dockerRefreshing, CorvelTest::scaled(20000));
        QCOMPARE(model.cloud().state().dockerContainers.size(), 2);
        // This copy shares its storage with the state's list. Holding it keeps that storage alive
        // through the second refresh, so a newly built list cannot end up at the same address, and
        // comparing the two addresses later shows reliably whether the rows were kept.
        const auto before = model.cloud().state().dockerContainers;

        // Just the containers and images differ between the rows of the table. The other answers
        // are what a refresh asks for besides, and they are given so that it can succeed.
        fixture.tools.set(QStringLiteral("docker"),
                          {A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                           A{QStringLiteral("ps -a"), containers}, A{QStringLiteral("images"), images},
                           A{QStringLiteral("network ls"), O::dockerNetworks()}, A{QStringLiteral("volume ls"), O::dockerVolumes()}});
        // Created after the first refresh, so it sees the signals of the second alone. Even an
        // unchanged inventory must give some, since the refresh itself is shown while it runs.
        QSignalSpy changed(&model.cloud(), &CorvelCloudController::changed);
        model.cloud().connectDocker();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().dockerRefreshing, CorvelTest::scaled(20000));
        QCOMPARE(model.cloud().state().dockerError, std::nullopt);
        QStringList listed;
        for (const auto& container : model.cloud().state().dockerContainers) {
            listed << container.name << container.state << container.status;
        }
        QCOMPARE(listed, rows);
        QStringList references;
        for (const auto& image : model.cloud().state().dockerImages) {
            references << image.displayReference();
        }
        QCOMPARE(references, imageReferences);
        // An absent selection becomes an empty string here, which is how the "everything gone" row
        // writes it.
        QCOMPARE(model.cloud().state().selectedDockerContainerID.value_or(QString()), selected);
        QCOMPARE(model.cloud().state().dockerStatus, QStringLiteral("Docker is connected · %1 containers · %2 images")
                                                 .arg(rows.size() / 3)
                                                 .arg(imageReferences.size()));
        // constData() does not detach the shared list, so the comparison itself cannot cause the
        // copy it is looking for. Equal addresses mean that the very same rows were kept, not
        // merely equal ones.
        QCOMPARE(model.cloud().state().dockerContainers.constData() == before.constData(), rowsKept);
        QVERIFY(changed.count() > 0);
    }

    void googleCloudRefresh_data()
    {
        QTest::addColumn<QList<A>>("answers");
        QTest::addColumn<bool>("removeTool");
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("runServices");
        QTest::addColumn<int>("sqlInstances");
        QTest::addColumn<QStringList>("errorKeys");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("resourceRuns");
        const A version{QStringLiteral("version"), O::gcloudVersion()};
        // The two arguments stand for being signed in and for having an active project. The rows
        // below use all three combinations that matter: true and true, true and false, and false
        // and false.
        const A signedIn{QStringLiteral("config configurations list"), O::gcloudConfigurations(true, true)};
        const A projects{QStringLiteral("projects list"), O::gcloudProjects()};
        const A run{QStringLiteral("run services list"), O::gcloudRunServices()};
        const A compute{QStringLiteral("compute instances list"), O::gcloudComputeInstances()};
        const A sql{QStringLiteral("sql instances list"), O::gcloudSQLInstances()};
        QTest::newRow("signed in with a project") << QList<A>{} << false << 2 << 1 << 1 << QStringList{} << QString() << 3;
        // Projects belong to the account, so both are listed, but without an active one the other
        // three lists are not asked for: 0 runs and no error.
        QTest::newRow("no active project")
            << QList<A>{version, A{QStringLiteral("config configurations list"), O::gcloudConfigurations(true, false)}, projects}
            << false << 2 << 0 << 0 << QStringList{} << QString() << 0;
        QTest::newRow("signed out")
            << QList<A>{version, A{QStringLiteral("config configurations list"), O::gcloudConfigurations(false, false)}} << false
            << 0 << 0 << 0 << QStringList{} << QString() << 0;
        // With no tool there is nothing to fail list by list, so the message goes to the
        // provider's error and the keys stay empty.
        QTest::newRow("not installed") << QList<A>{} << true << 0 << 0 << 0 << QStringList{}
                                       << QStringLiteral("Google Cloud CLI was not found.") << 0;
        // The lists need the active project from the status, not the project list, so they load
        // although that one failed. The failure shows up under its key and not as the provider's
        // error.
        QTest::newRow("projects fail, lists still load")
            << QList<A>{version, signedIn, A{QStringLiteral("projects list"), {}, "ERROR: permission denied\n", 1}, run, compute, sql}
            << false << 0 << 1 << 1 << QStringList{QStringLiteral("projects")} << QString() << 3;
        QTest::newRow("Cloud Run fails alone")
            << QList<A>{version, signedIn, projects, A{QStringLiteral("run services list"), {}, "ERROR: API not enabled\n", 1}, compute, sql}
            << false << 2 << 0 << 1 << QStringList{QStringLiteral("cloudRun")} << QString() << 3;
        // The command itself succeeds here, but its output cannot be parsed. That counts as a
        // failure of this list alone, and since the command did run, the number of runs is still
        // 3.
        QTest::newRow("malformed list")
            << QList<A>{version, signedIn, projects, run, compute, A{QStringLiteral("sql instances list"), "{not json"}} << false
            << 2 << 1 << 0 << QStringList{QStringLiteral("sql")} << QString() << 3;
    }
    void googleCloudRefresh()
    {
        QFETCH(QList<A>, answers);
        QFETCH(bool, removeTool);
        CloudFixture fixture;
        if (!answers.isEmpty()) {
            fixture.tools.set(QStringLiteral("gcloud"), answers);
        }
        if (removeTool) {
            fixture.tools.remove(QStringLiteral("gcloud"));
        }
        CorvelNativeWorkspaceModel& model = *fixture.model;
        model.cloud().connectGoogleCloud();
        QVERIFY(model.cloud().state().gcloudRefreshing);
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().gcloudRefreshing, 20000);
        const CorvelWorkspaceCloudState& cloud = model.cloud().state();
        // QTEST fetches the named column and compares it with the value. Both must have the same
        // type, which is why the sizes are cast to int like the columns.
        QTEST(int(cloud.gcloudProjects.size()), "projects");
        QTEST(int(cloud.gcloudRunServices.size()), "runServices");
        QTEST(int(cloud.gcloudSQLInstances.size()), "sqlInstances");
        QTEST(QStringList(cloud.gcloudResourceErrors.keys()), "errorKeys");
        QFETCH(QString, error);
        QCOMPARE(cloud.gcloudError.value_or(QString()), error);
        // The three prefixes cannot match the same run, so the sum counts each run once.
        const int resourceRuns = fixture.count(QStringLiteral("gcloud [run]")) + fixture.count(QStringLiteral("gcloud [compute]")) +
                                 fixture.count(QStringLiteral("gcloud [sql]"));
        QTEST(resourceRuns, "resourceRuns");
        // Only this row goes through every step, so the order is checked here. Field 0 of a logged
        // run is the program name; fields 1 and 2 are its first two arguments, which turns the
        // Cloud Run listing into "[run] [services]".
        if (QTest::currentDataTag() == QLatin1String("signed in with a project")) {
            // One after the other: status, projects, then the three lists.
            QStringList order;
            for (const QString& run : fixture.tools.runs()) {
                order.append(run.section(u' ', 1, 2));
            }
            QCOMPARE(order, (QStringList{"[version] [--format=json]", "[config] [configurations]", "[projects] [list]",
                                         "[run] [services]", "[compute] [instances]", "[sql] [instances]"}));
        }
    }

    void helperAvailableOnlyOnceAuthenticated_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<bool>("available");
        // Both values must be present and true. An answer that leaves out "authenticated" counts
        // as one that says false.
        QTest::newRow("ok and authenticated") << QJsonObject{{"ok", true}, {"version", "0.5.1"}, {"authenticated", true}} << true;
        QTest::newRow("authenticated missing") << QJsonObject{{"ok", true}, {"version", "0.5.1"}} << false;
        QTest::newRow("not authenticated") << QJsonObject{{"ok", true}, {"authenticated", false}} << false;
        QTest::newRow("not ok") << QJsonObject{{"ok", false}, {"authenticated", true}} << false;
    }
    void helperAvailableOnlyOnceAuthenticated()
    {
        QFETCH(QJsonObject, status);
        WorkspaceFixture workspace;
        HelperStandIn helper;
        helper.status = status;
        auto model = workspace.makeModel();
        // waitFor() runs the event loop until the coroutine has finished, so the state can be
        // compared directly afterwards.
        QCoro::waitFor(model->refreshHelperStatus());
        QTEST(model->helper().helperAvailable, "available");
        // This holds in all four rows: a helper that answered but may not be used has still been
        // checked, which keeps "not available" apart from "not asked yet".
        QVERIFY(model->helper().helperStatusChecked);
    }

    void googleCloudProjectSwitch()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        model.cloud().connectGoogleCloud();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().gcloudRefreshing, 20000);
        // From here on the log covers the switch alone; the refresh before it ran the same list
        // commands.
        fixture.tools.clearLog();
        model.cloud().selectGoogleCloudProject(QStringLiteral("my-project-1"));  // already active
        QVERIFY(!model.cloud().state().gcloudProjectSelectionInProgress);
        // All the tools succeed in this test, so an old error is planted by hand. Without it the
        // later check for an empty map would pass even if the switch never cleared anything.
        updateCloud(model, [](CorvelWorkspaceCloudState& cloud) { cloud.gcloudResourceErrors.insert(QStringLiteral("sql"), QStringLiteral("old")); });
        // "my-project-10" begins with "my-project-1", the active one, so it would be taken for
        // already active if IDs were compared by their beginning.
        model.cloud().selectGoogleCloudProject(QStringLiteral("my-project-10"));
        QVERIFY(model.cloud().state().gcloudProjectSelectionInProgress);
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().gcloudProjectSelectionInProgress, 20000);
        QVERIFY(model.cloud().state().gcloudResourceErrors.isEmpty());
        // The switch sets the project once and loads the lists that depend on it again. The
        // account's projects are not asked for a second time.
        QCOMPARE(fixture.count(QStringLiteral("gcloud [config] [set] [project] [my-project-10]")), 1);
        QCOMPARE(fixture.count(QStringLiteral("gcloud [projects]")), 0);
        QCOMPARE(fixture.count(QStringLiteral("gcloud [sql]")), 1);
    }

    void aRefreshOvertakenByAProjectSwitchPublishesNothing()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        // The refresh's Cloud Run list takes its time…
        fixture.tools.set(QStringLiteral("gcloud"),
                          {A{QStringLiteral("version"), O::gcloudVersion()},
                           A{QStringLiteral("config configurations list"), O::gcloudConfigurations(true, true)},
                           A{QStringLiteral("projects list"), O::gcloudProjects()},
                           A{QStringLiteral("run services list"), O::gcloudRunServices(), {}, 0, 3},
                           A{QStringLiteral("compute instances list"), "[]"}, A{QStringLiteral("sql instances list"), "[]"}});
        model.cloud().connectGoogleCloud();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().gcloudProjects.isEmpty(), 20000);
        // The switch must come while the slow list is under way. The projects are published before
        // that list is asked for, so waiting for them alone could let the switch in too early, and
        // there would be no late answer to test against.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.count(QStringLiteral("gcloud [run]")) == 1, 20000);
        // …while the user switches to a project without services.
        QByteArray switched = O::gcloudConfigurations(true, true);
        switched.replace("\"my-project-1\"", "\"my-project-10\"");
        fixture.tools.set(QStringLiteral("gcloud"),
                          {A{QStringLiteral("version"), O::gcloudVersion()}, A{QStringLiteral("config configurations list"), switched},
                           A{QStringLiteral("config set project"), {}},
                           A{QStringLiteral("run services list"), "[]"}, A{QStringLiteral("compute instances list"), "[]"},
                           A{QStringLiteral("sql instances list"), "[]"}});
        model.cloud().selectGoogleCloudProject(QStringLiteral("my-project-10"));
        // Both flags are awaited, because the switch and the refresh it overtook each have their
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().gcloudProjectSelectionInProgress && !model.cloud().state().gcloudRefreshing, 30000);
        QCOMPARE(model.cloud().state().gcloudStatus->activeProject, std::optional(QStringLiteral("my-project-10")));
        // The old project's service never lands under the new one, when its
        // slow list ends.
        QVERIFY(waitForHelperAnswers(30000));
        // This check means something only after the wait above. Before the slow list has ended,
        // the services would be empty even if its answer were going to be published.
        QVERIFY(model.cloud().state().gcloudRunServices.isEmpty());
    }

    void awsRefresh()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        model.cloud().connectAWS();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().awsRefreshing, 20000);
        // Neither was chosen by hand: the first refresh selects the profile and the region, and
        // the lists below are then asked for with both.
        QCOMPARE(model.cloud().state().selectedAWSProfile, std::optional(QStringLiteral("default")));
        QCOMPARE(model.cloud().state().selectedAWSRegion, std::optional(QStringLiteral("eu-west-1")));
        QCOMPARE(model.cloud().state().awsEC2Instances.size(), 2);
        // The region the status reported goes with every list.
        for (const QString& list : {QStringLiteral("aws [ec2]"), QStringLiteral("aws [apprunner]"), QStringLiteral("aws [rds]")}) {
            QCOMPARE(fixture.count(list), 1);
        }
        // The loop has already shown that there was one ec2 run; this longer prefix shows that it
        // was given the profile and region selected above.
        QCOMPARE(fixture.count(QStringLiteral("aws [ec2] [describe-instances] [--output] [json] [--no-cli-pager] [--profile] "
                                              "[default] [--region] [eu-west-1]")),
                 1);

        // The same profile again: nothing; another: status dropped, refreshed with it.
        fixture.tools.clearLog();
        model.cloud().selectAWSProfile(QStringLiteral("default"));
        QVERIFY(!model.cloud().state().awsRefreshing);
        // The new profile has no credentials: the identity command fails, while the version and
        // the list of profiles still answer.
        fixture.tools.set(QStringLiteral("aws"),
                          {A{QStringLiteral("--version"), "aws-cli/2.15.0\n"}, A{QStringLiteral("configure list-profiles"), "default\nstaging\n"},
                           A{QStringLiteral("sts get-caller-identity"), {}, "Unable to locate credentials.\n", 253}});
        model.cloud().selectAWSProfile(QStringLiteral("staging"));
        // The status is dropped before the call returns, so the old profile's account is never
        // shown under the new name while the refresh runs.
        QVERIFY(!model.cloud().state().awsStatus);
        QVERIFY(model.cloud().state().awsRefreshing);
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().awsRefreshing, 20000);
        // Having no credentials is a result and not an error: there is a status, without an
        // account, and no message. The instances of the old profile are gone and no list is asked
        // for. The identity command still carries eu-west-1, the region selected before.
        QVERIFY(model.cloud().state().awsStatus && !model.cloud().state().awsStatus->accountID);
        QVERIFY(!model.cloud().state().awsError);
        QVERIFY(model.cloud().state().awsEC2Instances.isEmpty());
        QCOMPARE(fixture.count(QStringLiteral("aws [ec2]")), 0);
        QVERIFY(fixture.tools.runs().contains(QStringLiteral(
            "aws [sts] [get-caller-identity] [--output] [json] [--no-cli-pager] [--profile] [staging] [--region] [eu-west-1]")));
    }

    void awsListFailsAlone()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        // One list out of three fails, between two that succeed, so both neighbours can be checked
        // for damage.
        fixture.tools.set(QStringLiteral("aws"),
                          {A{QStringLiteral("--version"), "aws-cli/2.15.0\n"}, A{QStringLiteral("configure list-profiles"), "default\n"},
                           A{QStringLiteral("configure get region"), "eu-west-1\n"}, A{QStringLiteral("sts get-caller-identity"), O::awsIdentity()},
                           A{QStringLiteral("ec2 describe-instances"), O::awsEC2()},
                           A{QStringLiteral("apprunner list-services"), {}, "An error occurred (AccessDeniedException)\n", 254},
                           A{QStringLiteral("rds describe-db-instances"), O::awsRDS()}});
        model.cloud().connectAWS();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().awsRefreshing, 20000);
        // The message is the tool's own error output without its final newline, stored under the
        // key of the list that failed.
        QCOMPARE(model.cloud().state().awsResourceErrors,
                 (QMap<QString, QString>{{QStringLiteral("appRunner"), QStringLiteral("An error occurred (AccessDeniedException)")}}));
        QCOMPARE(model.cloud().state().awsEC2Instances.size(), 2);
        QCOMPARE(model.cloud().state().awsRDSInstances.size(), 1);
        QVERIFY(model.cloud().state().awsAppRunnerServices.isEmpty());
    }

    void azureOperations()
    {
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        model.cloud().connectAzure();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().azureRefreshing, 20000);
        QCOMPARE(model.cloud().state().azureContainerApps.size(), 1);
        fixture.tools.clearLog();
        model.cloud().selectAzureSubscription(QStringLiteral("11111111-2222-3333-4444-555555555555"));  // active
        QVERIFY(!model.cloud().state().azureSubscriptionSelectionInProgress);
        model.cloud().selectAzureSubscription(QStringLiteral("66666666-7777-8888-9999-000000000000"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().azureSubscriptionSelectionInProgress, 20000);
        // The first call named the active subscription and did nothing, so there is one "account
        // set" and one reload of the virtual machines, both from the second call.
        QCOMPARE(fixture.count(QStringLiteral("az [account] [set] [--subscription] [66666666-7777-8888-9999-000000000000]")), 1);
        QCOMPARE(fixture.count(QStringLiteral("az [vm]")), 1);

        // A failed sign-in keeps what was shown.
        fixture.tools.set(QStringLiteral("az"), {A{QStringLiteral("login"), {}, "ERROR: browser closed\n", 1}});
        // A copy taken before the sign-in, to be compared with the state once it has failed.
        const auto before = model.cloud().state().azureStatus;
        model.cloud().signInAzure();
        QVERIFY(model.cloud().state().azureAuthInProgress);
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().azureAuthInProgress, 20000);
        QCOMPARE(model.cloud().state().azureError, std::optional(QStringLiteral("ERROR: browser closed")));
        QCOMPARE(model.cloud().state().azureStatus, before);

        // Installed without a subscription: no list is asked for.
        fixture.tools.set(QStringLiteral("az"), {A{QStringLiteral("version"), O::azureVersion()}, A{QStringLiteral("account list"), "[]"}});
        fixture.tools.clearLog();
        model.cloud().connectAzure();
        QTRY_VERIFY_WITH_TIMEOUT(!model.cloud().state().azureRefreshing, 20000);
        // The machine listed earlier must go, although no new list replaces it. The missing error
        // shows as well that a successful refresh clears the message left by the failed sign-in.
        QVERIFY(model.cloud().state().azureVMInstances.isEmpty());
        QVERIFY(!model.cloud().state().azureError);
        QCOMPARE(fixture.count(QStringLiteral("az [vm]")), 0);
    }

    // A sign-in that ends while the refresh it overtook still waits for
    // its tool starts the next refresh at once.
    void aSignInFinishingBeforeAnOvertakenRefreshRefreshesAgain_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("Google Cloud") << QStringLiteral("gcloud");
        QTest::newRow("Azure") << QStringLiteral("az");
    }
    void aSignInFinishingBeforeAnOvertakenRefreshRefreshesAgain()
    {
        QFETCH(QString, tool);
        const bool google = tool == QLatin1String("gcloud");
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        // The version answer is held back, so the first refresh is stuck at its very first step
        // and has published no lists when the sign-in begins.
        fixture.tools.set(tool, {A{QStringLiteral("version"), google ? O::gcloudVersion() : O::azureVersion(), {}, 0, 4}});
        google ? model.cloud().connectGoogleCloud() : model.cloud().connectAzure();
        const QString versionRun = tool + QStringLiteral(" [version]");
        QTRY_COMPARE_WITH_TIMEOUT(fixture.count(versionRun), 1, 20000);
        installSignedInCloudTools(fixture.tools);
        auto signingIn = [&] { return google ? model.cloud().state().gcloudAuthInProgress : model.cloud().state().azureAuthInProgress; };
        auto refreshing = [&] { return google ? model.cloud().state().gcloudRefreshing : model.cloud().state().azureRefreshing; };
        // Seen as each change is published: the new refresh may end before a poll looks.
        std::optional<bool> refreshingAsSignInEnded;
        // This has to be connected right before the sign-in starts. A change published while no
        // sign-in is under way would be taken for its end.
        const QMetaObject::Connection watch =
            QObject::connect(&model.cloud(), &CorvelCloudController::changed, &model.cloud(), [&] {
                // Only the first change after the sign-in is recorded. Later ones, such as the end
                // of the new refresh, would otherwise overwrite true with false.
                if (!refreshingAsSignInEnded && !signingIn()) {
                    refreshingAsSignInEnded = refreshing();
                }
            });
        // The watch reads locals that go before the fixture does.
        const auto unwatch = qScopeGuard([&] { QObject::disconnect(watch); });
        google ? model.cloud().signInGoogleCloud() : model.cloud().signInAzure();
        QVERIFY(signingIn());
        QTRY_VERIFY_WITH_TIMEOUT(refreshingAsSignInEnded.has_value(), 20000);
        QCOMPARE(refreshingAsSignInEnded, std::optional(true));
        // The flag seen above could still be that of the overtaken refresh. A second version run
        // proves that a new one was started.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.count(versionRun), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!refreshing(), 20000);
        if (google) {
            // These lists can only come from the second refresh, since the first was held up
            // before it could ask for them.
            QCOMPARE(model.cloud().state().gcloudProjects.size(), 2);
            QCOMPARE(model.cloud().state().gcloudRunServices.size(), 1);
        } else {
            QCOMPARE(model.cloud().state().azureContainerApps.size(), 1);
        }
    }

    // Signing out forgets every list of the account (Google Cloud's projects
    // too); a failed sign-out keeps them and shows why.
    void signOut_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("fails");
        QTest::newRow("Google Cloud") << QStringLiteral("gcloud") << false;
        QTest::newRow("Google Cloud, refused") << QStringLiteral("gcloud") << true;
        QTest::newRow("Azure") << QStringLiteral("az") << false;
        QTest::newRow("Azure, refused") << QStringLiteral("az") << true;
    }
    void signOut()
    {
        QFETCH(QString, tool);
        QFETCH(bool, fails);
        const bool google = tool == QLatin1String("gcloud");
        CloudFixture fixture;
        CorvelNativeWorkspaceModel& model = *fixture.model;
        // Reads the sizes afresh at each call and returns them as one value, so that a single
        // comparison covers every list of the provider.
        auto listed = [&] {
            const CorvelWorkspaceCloudState& cloud = model.cloud().state();
            return google ? QList<qsizetype>{cloud.gcloudProjects.size(), cloud.gcloudRunServices.size(),
                                             cloud.gcloudComputeInstances.size(), cloud.gcloudSQLInstances.size()}
                          : QList<qsizetype>{cloud.azureVMInstances.size(), cloud.azureContainerApps.size(),
                                             cloud.azureSQLServers.size()};
        };
        auto signingOut = [&] { return google ? model.cloud().state().gcloudAuthInProgress : model.cloud().state().azureAuthInProgress; };
        google ? model.cloud().connectGoogleCloud() : model.cloud().connectAzure();
        QTRY_VERIFY_WITH_TIMEOUT(!(google ? model.cloud().state().gcloudRefreshing : model.cloud().state().azureRefreshing), 20000);
        const QList<qsizetype> before = listed();
        // The lists must hold something first. If they were empty, neither "forgotten" nor "kept"
        // could be told from doing nothing.
        QCOMPARE(before, (google ? QList<qsizetype>{2, 1, 1, 1} : QList<qsizetype>{1, 1, 1}));

        const A refusal{google ? QStringLiteral("auth revoke") : QStringLiteral("logout"), {}, "ERROR: not signed in\n", 1};
        if (google) {
            // The status answers say signed out even in the refused rows. The final check for a
            // known account therefore passes only if a refused sign-out leaves the earlier status
            // as it was.
            fixture.tools.set(tool, {A{QStringLiteral("version"), O::gcloudVersion()},
                                     A{QStringLiteral("config configurations list"), O::gcloudConfigurations(false, false)},
                                     fails ? refusal : A{QStringLiteral("auth revoke"), {}}});
        } else {
            fixture.tools.set(tool, {A{QStringLiteral("version"), O::azureVersion()}, A{QStringLiteral("account list"), "[]"},
                                     fails ? refusal : A{QStringLiteral("logout"), {}}});
        }
        google ? model.cloud().signOutGoogleCloud() : model.cloud().signOutAzure();
        QVERIFY(signingOut());
        QTRY_VERIFY_WITH_TIMEOUT(!signingOut(), 20000);
        const CorvelWorkspaceCloudState& cloud = model.cloud().state();
        const std::optional<QString> error = google ? cloud.gcloudError : cloud.azureError;
        // Signed out means a status without an account or user, not a missing status, so the
        // status is read in both cases.
        const bool signedIn = google ? cloud.gcloudStatus->activeAccount.has_value() : cloud.azureStatus->signedInUser.has_value();
        if (fails) {
            QCOMPARE(error, std::optional(QStringLiteral("ERROR: not signed in")));
            QCOMPARE(listed(), before);
            QVERIFY(signedIn);
        } else {
            QCOMPARE(error, std::nullopt);
            // The parentheses matter: QList(4, 0) is four zeros, while braces would make a list of
            // the two numbers 4 and 0.
            QCOMPARE(listed(), (google ? QList<qsizetype>(4, 0) : QList<qsizetype>(3, 0)));
            QVERIFY(!signedIn);
        }
    }

    void withoutTheHelper_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("error");
        // The number picks the branch in the test: 0 for Google Cloud, 1 for AWS, 2 for Azure.
        QTest::newRow("Google Cloud") << 0 << QStringLiteral("Corvel Helper is required to connect to Google Cloud.");
        QTest::newRow("AWS") << 1 << QStringLiteral("Corvel Helper is required to connect to AWS.");
        QTest::newRow("Azure") << 2 << QStringLiteral("Corvel Helper is required to connect to Azure.");
    }
    void withoutTheHelper()
    {
        QFETCH(int, provider);
        QFETCH(QString, error);
        // Just the workspace, with no helper started, so the model begins with helperAvailable
        // false.
        WorkspaceFixture workspace;
        auto model = workspace.makeModel();
        QVERIFY(!model->helper().helperAvailable);
        // Nothing is awaited in these branches: each call is refused before it returns. The
        // sign-in or sign-out that follows the connect must leave the same message and may not set
        // the flag for authentication.
        if (provider == 0) {
            model->cloud().connectGoogleCloud();
            model->cloud().signInGoogleCloud();
            QCOMPARE(model->cloud().state().gcloudError, std::optional(error));
            QVERIFY(!model->cloud().state().gcloudAuthInProgress && !model->cloud().state().gcloudRefreshing);
        } else if (provider == 1) {
            model->cloud().connectAWS();
            QCOMPARE(model->cloud().state().awsError, std::optional(error));
            QVERIFY(!model->cloud().state().awsRefreshing);
        } else {
            model->cloud().connectAzure();
            model->cloud().signOutAzure();
            QCOMPARE(model->cloud().state().azureError, std::optional(error));
            QVERIFY(!model->cloud().state().azureAuthInProgress && !model->cloud().state().azureRefreshing);
        }
    }

    void linksAreOnePerProviderAndSaved()
    {
        WorkspaceFixture workspace;
        auto model = workspace.makeModel();
        auto appRunner = [](const QString& id) {
            CorvelCloudServiceLink link;
            link.provider = CorvelCloudServiceLink::Provider::amazonWebServices;
            link.service = CorvelCloudServiceLink::Service::appRunner;
            link.resourceID = id;
            link.displayName = id;
            return link;
        };
        // Provider and service keep their defaults here. The count of 2 below shows that this link
        // is filed under another provider than the App Runner ones.
        CorvelCloudServiceLink run;
        run.resourceID = QStringLiteral("europe-west1:api");
        run.displayName = QStringLiteral("api");
        model->cloud().linkCloudService(run);
        model->cloud().linkCloudService(appRunner(QStringLiteral("first")));
        model->cloud().linkCloudService(appRunner(QStringLiteral("second")));
        QVERIFY(!model->cloud().isCloudServiceLinked(appRunner(QStringLiteral("first"))));
        QVERIFY(model->cloud().isCloudServiceLinked(appRunner(QStringLiteral("second"))));
        // Three links were made and two remain: "second" took the place of "first" because both
        // belong to AWS, and the link of the other provider was left alone.
        QCOMPARE(model->cloud().state().cloudServiceLinks.size(), 2);
        model->cloud().unlinkCloudService(run);
        QCOMPARE(model->cloud().state().cloudServiceLinks, QList<CorvelCloudServiceLink>{appRunner(QStringLiteral("second"))});
        // A window opened later reads them from the project's settings.
        model.reset();
        // The same workspace but a new model, made after the first was destroyed, so the link can
        // only have come from what the first one saved.
        auto reopened = workspace.makeModel();
        QCOMPARE(reopened->cloud().state().cloudServiceLinks, QList<CorvelCloudServiceLink>{appRunner(QStringLiteral("second"))});
    }
};

// The include that follows brings in moc's output. It is needed because a class with Q_OBJECT is
// defined in this source file, and it must come after the class.
CORVEL_TEST_CLASS(TestCloudController)
#include "tst_cloud_controller.moc"
