// The services surface and the cloud browsers, over a workspace model whose
// cloud state the tests set.
#include "CorvelApplicationLocator.h"
#include "CorvelCloudProviderSurfaces.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelDockerDetailViews.h"
#include "CorvelElidedLabel.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectStore.h"
#include "CorvelServicesSurface.h"
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspace.h"
#include "CorvelWorkspaceViewFactories.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolButton>

using Kind = CorvelServicesSurface::ServiceKind;
using Selection = CorvelServicesSurface::DockerSelection;
using State = CorvelCloudParts::ContentState;
using Client = CorvelExternalHelperClient;

namespace {

// The palette is read from the shared theme manager at each call, so the surfaces under test are
// built with its current colours.
CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// Counts the Docker connections the surface asks for.
class CountingServices final : public CorvelWorkspaceServices {
public:
    // The counter belongs to the test object and is held by reference, so it has to outlive the
    // services. `cleanup` drops the model while the test object still lives.
    explicit CountingServices(int& count) : m_count(count) {}
    // Counting is all that happens: no engine version is ever filled in, so the surface goes on
    // seeing an unconnected Docker.
    void connectDocker() override { ++m_count; }
    // The coroutine ends at once, so a test never waits for an environment to be read.
    QCoro::Task<> refreshProjectEnvironment() override { co_return; }

private:
    int& m_count;
};

// Builds a container from the three values the tests vary; the others are fixed samples. The order
// follows the aggregate's fields, so a field added to the structure must be matched here.
Client::DockerContainer container(const QString& id, const QString& name, const QString& state)
{
    return {id, name, QStringLiteral("web:latest"), QStringLiteral("\"python app.py\""), QStringLiteral("2026-12-01 10:00:00"),
            QStringLiteral("2 hours ago"), QStringLiteral("0.0.0.0:8080->80/tcp"), state,
            state == QStringLiteral("running") ? QStringLiteral("Up 2 hours") : QStringLiteral("Exited (0) 1 hour ago")};
}

// Gives a connected Docker with two containers, two images, a network and a volume. Several tests
// rely on the order and on the two container IDs.
void fillDocker(CorvelNativeWorkspaceModel& model)
{
    updateCloud(model, [](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerContext = QStringLiteral("default");
        // A known engine version is what makes Docker count as connected: `dockerDetails` expects
        // no connection to be started with it.
        cloud.dockerServerVersion = QStringLiteral("27.3.1");
        cloud.dockerStatus = QStringLiteral("Docker is connected · 2 containers · 2 images");
        // The states differ in case, "exited" and "Running". The menus and details must still
        // offer Stop for the second, so the case may not matter to them.
        cloud.dockerContainers = {container(QStringLiteral("0f0e0d0c0b0a"), QStringLiteral("web9"), QStringLiteral("exited")),
                                  container(QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("web10"), QStringLiteral("Running"))};
        // The first image has neither repository nor tag, which makes its title fall back to the
        // ID; the second is titled by name and tag.
        cloud.dockerImages = {{QStringLiteral("sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
                               QStringLiteral("<none>"), QStringLiteral("<none>"), QStringLiteral("<none>"), QStringLiteral("2026-11-30"),
                               QStringLiteral("2 weeks ago"), QStringLiteral("1.02GB"), QStringLiteral("N/A")},
                              {QStringLiteral("sha256:fedcba98765432"), QStringLiteral("python"), QStringLiteral("3.12"), QString(),
                               QStringLiteral("2026-11-29"), QStringLiteral("3 weeks ago"), QStringLiteral("1.01GB"), QStringLiteral("N/A")}};
        cloud.dockerNetworks = {{QStringLiteral("9a8b7c6d5e4f"), QStringLiteral("bridge"), QStringLiteral("bridge"), QStringLiteral("local"),
                                 QString(), QString(), QStringLiteral("false"), QStringLiteral("2026-11-01")}};
        cloud.dockerVolumes = {{QStringLiteral("data"), QStringLiteral("local"), QStringLiteral("local"),
                                QStringLiteral("/var/lib/docker/volumes/data/_data"), QStringLiteral("N/A"), QString()}};
    });
}

// A status that counts as signed in because it has an active account. Tests clear that one field
// to get the signed-out state and keep the rest, the version included.
Client::GCloudStatus gcloudSignedIn()
{
    Client::GCloudStatus status;
    status.ok = status.installed = true;
    status.version = QStringLiteral("455.0.0");
    status.activeAccount = QStringLiteral("dev@example.com");
    status.activeProject = QStringLiteral("my-project-1");
    status.activeConfiguration = QStringLiteral("default");
    return status;
}

// For AWS it is the account ID that tells usable credentials from missing ones; the profile and
// region may be known without it.
Client::AWSStatus awsSignedIn()
{
    Client::AWSStatus status;
    status.ok = status.installed = true;
    status.version = QStringLiteral("aws-cli/2.15.0 Python/3.11.6");
    status.activeProfile = QStringLiteral("default");
    status.region = QStringLiteral("eu-west-1");
    status.accountID = QStringLiteral("123456789012");
    status.profiles = {QStringLiteral("default"), QStringLiteral("staging")};
    return status;
}

// The signed-in user plays the same part here, while the status line shows the subscription's
// name.
Client::AzureStatus azureSignedIn()
{
    Client::AzureStatus status;
    status.ok = status.installed = true;
    status.version = QStringLiteral("2.55.0");
    status.signedInUser = QStringLiteral("dev@example.com");
    status.activeSubscriptionID = QStringLiteral("11111111-2222-3333-4444-555555555555");
    status.activeSubscriptionName = QStringLiteral("Production");
    status.subscriptions = {{QStringLiteral("11111111-2222-3333-4444-555555555555"), QStringLiteral("Production"), QStringLiteral("Enabled"), true}};
    return status;
}

// Fills the three providers and leaves Docker's fields alone, so it can be combined with
// `fillDocker` in either order.
void fillClouds(CorvelNativeWorkspaceModel& model)
{
    updateCloud(model, [](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudStatus = gcloudSignedIn();
        // The first ID is the beginning of the second, so telling the active project from the
        // other takes a comparison of whole IDs.
        cloud.gcloudProjects = {{QStringLiteral("my-project-1"), QStringLiteral("Shop"), QStringLiteral("ACTIVE")},
                                {QStringLiteral("my-project-10"), QStringLiteral("Analytics"), QStringLiteral("DELETE_REQUESTED")}};
        cloud.gcloudRunServices = {{QStringLiteral("api"), QStringLiteral("europe-west1"), QStringLiteral("https://api-abc.a.run.app"), true}};
        cloud.gcloudComputeInstances = {{QStringLiteral("vm-1"), QStringLiteral("europe-west1-b"), QStringLiteral("e2-micro"),
                                         QStringLiteral("running"), std::nullopt, std::nullopt}};
        // One failed resource list stands beside good ones, and the connected content is still
        // expected with it.
        cloud.gcloudResourceErrors = {{QStringLiteral("sql"), QStringLiteral("Cloud SQL Admin API has not been used in project my-project-1.")}};
        cloud.awsStatus = awsSignedIn();
        cloud.awsEC2Instances = {{QStringLiteral("i-0abc"), QStringLiteral("web"), QStringLiteral("t3.micro"), QStringLiteral("running"), true},
                                 {QStringLiteral("i-0def"), QStringLiteral("i-0def"), QStringLiteral("t3.small"), QStringLiteral("stopped"), false}};
        // This service is the one linked in `linkingFromAColumnShowsInTheSidebar`; its name, the
        // account and the region come back in the sidebar's row.
        cloud.awsAppRunnerServices = {{QStringLiteral("arn:aws:apprunner:eu-west-1:1:service/api/abc"), QStringLiteral("api"),
                                       QStringLiteral("https://abc.eu-west-1.awsapprunner.com"), QStringLiteral("RUNNING"), true}};
        cloud.azureStatus = azureSignedIn();
        // The app's address is a bare host without a scheme, unlike the complete URLs that Cloud
        // Run and App Runner give.
        cloud.azureContainerApps = {{QStringLiteral("/subscriptions/s/containerApps/app1"), QStringLiteral("app1"),
                                     QStringLiteral("app1.example.azurecontainerapps.io"), QStringLiteral("Running"), true}};
        cloud.azureSQLServers = {{QStringLiteral("/subscriptions/s/servers/sql1"), QStringLiteral("sql1"),
                                  QStringLiteral("sql1.database.windows.net"), QStringLiteral("Ready"), true}};
    });
}

// Finds the first descendant of that type and name which would show if `root` did, or null.
// Widgets replaced by a rebuild may linger hidden until they are deleted, so a plain findChild
// could return a stale one. The surfaces rebuild their content, so look a widget up again after a
// change instead of keeping the pointer.
template <typename T>
T* findNamed(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root)) {
            return child;
        }
    }
    return nullptr;
}

// A missing label gives a text instead of a null pointer, so a retried comparison can go on
// polling and a failure prints something readable.
QString statusLineOf(QWidget* root)
{
    auto* line = findNamed<CorvelElidedLabel>(root, QStringLiteral("statusLine"));
    return line ? line->text() : QStringLiteral("<none>");
}

// A message box is a window of its own, so it is looked for among the application's top-level
// widgets. One that is closed but not yet deleted is skipped, which lets tests wait for the box to
// go away.
QMessageBox* openConfirmation()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Titles are compared whole, and null is returned when no button matches.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

// Every test gets a new workspace and model. Most change the cloud state directly and then wait
// for the widgets to follow, since the surfaces update through events.
class TestCloudViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again for each data row, so neither the count nor the
    // model carries over.
    void init()
    {
        m_dockerConnections = 0;
        m_workspace = std::make_unique<WorkspaceFixture>();
        // The factory has to be in place before the model is made below, for that model to get the
        // counting services.
        CorvelWorkspaceSubsystems::installed().services = [this](CorvelNativeWorkspaceModel&) {
            return std::make_unique<CountingServices>(m_dockerConnections);
        };
        m_model = m_workspace->makeModel();
    }
    // QtTest calls this after a failed test too. That matters for the handlers, which may hold
    // references to a test function's local variables.
    void cleanup()
    {
        CorvelApplicationLocator::setForTesting({}, {});
        CorvelWorkspace::setOpenURLHandlerForTesting({});
        // The model goes before the fixture that made it.
        m_model.reset();
        m_workspace.reset();
    }

    // Each text is put to all three rules, so a row also shows which rules must refuse it.
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dockerMissing");
        QTest::addColumn<bool>("webAddress");
        QTest::addColumn<bool>("hostAddress");
        QTest::newRow("helper's missing text") << QStringLiteral("Docker CLI was not found. Install Docker Desktop, then click Check Again.")
                                               << true << false << false;
        // This is the text the surface itself stores when a launch finds no application, so the
        // rule has to recognise it along with the helper's own message.
        QTest::newRow("launch failure") << QStringLiteral("Docker Desktop is not installed.") << true << false << false;
        QTest::newRow("any case, in a longer text") << QStringLiteral("Please INSTALL Docker Desktop first") << true << false << false;
        // A missing command alone is not taken to mean that Docker Desktop is missing; the message
        // has to speak of installing it.
        QTest::newRow("command not found only") << QStringLiteral("docker: command not found") << false << false << false;
        QTest::newRow("https") << QStringLiteral("https://abc.awsapprunner.com") << false << true << false;
        QTest::newRow("http with a path") << QStringLiteral("http://a.example/x") << false << true << false;
        // The scheme is compared whole: starting with "http" is not enough.
        QTest::newRow("httpx scheme") << QStringLiteral("httpx://evil.example") << false << false << false;
        // The host is what follows the @ sign, and "good.example" is merely a user name. Addresses
        // with a user part are refused, because they read as if they led elsewhere.
        QTest::newRow("user part") << QStringLiteral("https://good.example@evil.example") << false << false << false;
        QTest::newRow("no host") << QStringLiteral("https://") << false << false << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << false << false;
        // A host without a scheme is no web address, but it passes the host rule, which in turn
        // refuses paths and user parts.
        QTest::newRow("bare host") << QStringLiteral("app1.example.azurecontainerapps.io") << false << false << true;
        QTest::newRow("host with a path") << QStringLiteral("evil.example/x") << false << false << false;
        QTest::newRow("host with a user") << QStringLiteral("a@evil.example") << false << false << false;
    }
    void rules()
    {
        QFETCH(QString, text);
        // QTEST compares with the named column of the current row, so the expected values need no
        // fetching.
        QTEST(CorvelServicesSurface::isDockerMissingMessage(text), "dockerMissing");
        QTEST(CorvelCloudLinks::webAddress(text).has_value(), "webAddress");
        QTEST(CorvelCloudLinks::hostAddress(text).has_value(), "hostAddress");
    }

    // The static link builders are called directly, without a widget. They turn what a provider
    // reported into a link to be stored with the project.
    void linksFromProviderText()
    {
        Client::CloudResource service{QStringLiteral("arn:1"), QStringLiteral("api"), QStringLiteral("httpx://evil"),
                                      QStringLiteral("RUNNING"), true};
        // An address that fails the web rule leaves the URL empty, but the link is still made and
        // takes its scope from the account ID and its region from the status.
        CorvelCloudServiceLink link = CorvelAWSServicesSurface::appRunnerLink(service, awsSignedIn());
        QVERIFY(!link.url);
        QCOMPARE(link.scopeID, std::optional(QStringLiteral("123456789012")));
        QCOMPARE(link.region, std::optional(QStringLiteral("eu-west-1")));
        service.detail = QStringLiteral("https://abc.awsapprunner.com");
        // Without a status the address is still kept, since it comes from the resource and not
        // from the account.
        QCOMPARE(CorvelAWSServicesSurface::appRunnerLink(service, std::nullopt).url, std::optional(service.detail));

        Client::CloudResource app{QStringLiteral("/apps/a"), QStringLiteral("a"), QStringLiteral("x.io/@evil"), QStringLiteral("Running"), true};
        // The slash and the @ make this something other than a bare host, so no address is built
        // from it.
        QVERIFY(!CorvelAzureServicesSurface::containerAppLink(app, azureSignedIn()).url);
        app.detail = QStringLiteral("a.example.io");
        link = CorvelAzureServicesSurface::containerAppLink(app, azureSignedIn());
        // The scheme is added here: Azure reports "a.example.io" and the link holds the https
        // address.
        QCOMPARE(link.url, std::optional(QStringLiteral("https://a.example.io")));
        QCOMPARE(link.scopeID, azureSignedIn().activeSubscriptionID);
        // An empty host must give no URL at all, and not the bare scheme.
        app.detail.clear();
        QVERIFY(!CorvelAzureServicesSurface::containerAppLink(app, azureSignedIn()).url);

        const Client::GCloudRunService run{QStringLiteral("api"), QStringLiteral("europe-west1"), QStringLiteral("https://api.run.app"), true};
        link = CorvelGCloudServicesSurface::cloudRunLink(run, std::nullopt);
        // The region is part of the ID, so services of the same name in two regions stay apart.
        QCOMPARE(link.resourceID, QStringLiteral("europe-west1:api"));
        QVERIFY(!link.scopeID);
        // The detail joins scope and region and leaves out what is missing, so no separator is
        // left hanging. With both gone, further down, the text is empty.
        QCOMPARE(CorvelServicesSurface::linkDetail(link), QStringLiteral("europe-west1"));
        link.scopeID = QStringLiteral("my-project");
        QCOMPARE(CorvelServicesSurface::linkDetail(link), QStringLiteral("my-project · europe-west1"));
        QCOMPARE(CorvelServicesSurface::linkTitle(link), QStringLiteral("Cloud Run → api"));
        link.scopeID.reset();
        link.region.reset();
        QCOMPARE(CorvelServicesSurface::linkDetail(link), QString());
    }

    // `provider` is 0 for Google Cloud, 1 for AWS and 2 for Azure. The state is stored as an int
    // because the column's type is int; the test casts its result in the same way.
    void providerStates_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("footer");
        // setup: 0 nothing, 1 refreshing, 2 error, 3 not installed, 4 signed out, 5 connected
        const QString gRead = QStringLiteral("Read-only GCP resources");
        // With no status, no error and no refresh running, the surface shows its failure card,
        // whose status line says that nothing has been checked.
        QTest::newRow("gcloud unchecked") << 0 << 0 << int(State::failed) << QStringLiteral("Google Cloud has not been checked yet.") << gRead;
        // A refresh changes the card but not the status line, which goes on saying that nothing is
        // known yet.
        QTest::newRow("gcloud connecting") << 0 << 1 << int(State::connecting) << QStringLiteral("Google Cloud has not been checked yet.") << gRead;
        QTest::newRow("gcloud failed") << 0 << 2 << int(State::failed) << QStringLiteral("Corvel Helper returned an invalid response") << gRead;
        // No version is known without a CLI, so the footer falls back to the read-only caption.
        // From the signed-out row on it shows the version.
        QTest::newRow("gcloud not installed") << 0 << 3 << int(State::cliRequired) << QStringLiteral("Google Cloud CLI is not installed.") << gRead;
        QTest::newRow("gcloud signed out") << 0 << 4 << int(State::signedOut) << QStringLiteral("Sign in to inspect GCP resources.")
                                           << QStringLiteral("gcloud 455.0.0");
        QTest::newRow("gcloud connected") << 0 << 5 << int(State::connected) << QStringLiteral("Connected · my-project-1")
                                          << QStringLiteral("gcloud 455.0.0");
        const QString aRead = QStringLiteral("Read-only AWS resources");
        QTest::newRow("aws unchecked") << 1 << 0 << int(State::failed) << QStringLiteral("AWS has not been checked yet.") << aRead;
        QTest::newRow("aws not installed") << 1 << 3 << int(State::cliRequired) << QStringLiteral("AWS CLI is not installed.") << aRead;
        // Missing credentials give the same state as signed out, under other words and, in the
        // test below, another widget name.
        QTest::newRow("aws no credentials") << 1 << 4 << int(State::signedOut) << QStringLiteral("Configure AWS credentials.")
                                            << QStringLiteral("aws-cli/2.15.0 Python/3.11.6");
        QTest::newRow("aws connected") << 1 << 5 << int(State::connected) << QStringLiteral("default · eu-west-1")
                                       << QStringLiteral("aws-cli/2.15.0 Python/3.11.6");
        const QString zRead = QStringLiteral("Read-only Azure resources");
        QTest::newRow("azure connecting") << 2 << 1 << int(State::connecting) << QStringLiteral("Azure has not been checked yet.") << zRead;
        QTest::newRow("azure not installed") << 2 << 3 << int(State::cliRequired) << QStringLiteral("Azure CLI is not installed.") << zRead;
        QTest::newRow("azure signed out") << 2 << 4 << int(State::signedOut) << QStringLiteral("Sign in to inspect Azure resources.")
                                          << QStringLiteral("Azure CLI 2.55.0");
        QTest::newRow("azure connected") << 2 << 5 << int(State::connected) << QStringLiteral("Production") << QStringLiteral("Azure CLI 2.55.0");
    }
    void providerStates()
    {
        QFETCH(int, provider);
        QFETCH(int, setup);
        // The setup is applied to all three providers alike, and `provider` then merely picks the
        // surface to build. What happens to the other two must not disturb it.
        updateCloud(*m_model, [&](CorvelWorkspaceCloudState& cloud) {
            auto g = gcloudSignedIn();
            auto a = awsSignedIn();
            auto z = azureSignedIn();
            if (setup == 3) {
                // An empty status with `ok` set stands for a check that worked and found no CLI,
                // so the version is gone as well.
                g = {};
                g.ok = true;
                a = {};
                a.ok = true;
                z = {};
                z.ok = true;
            } else if (setup == 4) {
                // Only the identity is taken away. The version stays, which is why the signed-out
                // rows expect it in the footer.
                g.activeAccount.reset();
                a.accountID.reset();
                z.signedInUser.reset();
            }
            // Setups 0 to 2 have no status at all; what tells them apart is the refresh flag and
            // the error text.
            const bool withStatus = setup >= 3;
            cloud.gcloudStatus = withStatus ? std::optional(g) : std::nullopt;
            cloud.awsStatus = withStatus ? std::optional(a) : std::nullopt;
            cloud.azureStatus = withStatus ? std::optional(z) : std::nullopt;
            cloud.gcloudRefreshing = cloud.awsRefreshing = cloud.azureRefreshing = setup == 1;
            if (setup == 2) {
                cloud.gcloudError = cloud.awsError = cloud.azureError = QStringLiteral("Corvel Helper returned an invalid response");
            }
        });
        std::unique_ptr<QWidget> surface;
        int state = 0;
        // A reference into the model, not a copy, so it shows what the update above has just
        // written.
        const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
        if (provider == 0) {
            surface = std::make_unique<CorvelGCloudServicesSurface>(*m_model, ink());
            // The state is worked out from the cloud data alone. The checks that follow make sure
            // that the widget tree agrees with it.
            state = int(CorvelGCloudServicesSurface::contentState(cloud));
        } else if (provider == 1) {
            surface = std::make_unique<CorvelAWSServicesSurface>(*m_model, ink());
            state = int(CorvelAWSServicesSurface::contentState(cloud));
        } else {
            surface = std::make_unique<CorvelAzureServicesSurface>(*m_model, ink());
            state = int(CorvelAzureServicesSurface::contentState(cloud));
        }
        QTEST(state, "state");
        surface->resize(760, 520);
        surface->show();
        QFETCH(QString, statusLine);
        // The status line is waited for first; once it is right, the other widgets are read
        // without waiting.
        QTRY_COMPARE(statusLineOf(surface.get()), statusLine);
        // Indexed by the state's numeric value, so the order has to follow the enumerators. The
        // empty entry is the place of signed out, which is handled apart because its widget name
        // depends on the provider.
        const char* names[] = {"connectingState", "failedState", "cliRequiredState", "", "connectedContent"};
        const QString content = state == int(State::signedOut)
                                    ? (provider == 1 ? QStringLiteral("credentialsState") : QStringLiteral("signedOutState"))
                                    : QString::fromLatin1(names[state]);
        QVERIFY2(findNamed<QWidget>(surface.get(), content), qPrintable(content));
        auto* footer = findNamed<CorvelElidedLabel>(surface.get(), QStringLiteral("footerCaption"));
        QVERIFY(footer);
        QTEST(footer->text(), "footer");
        // The spinner and a disabled refresh while a refresh runs.
        auto* refresh = findNamed<QAbstractButton>(surface.get(), QStringLiteral("refreshButton"));
        // Refreshing is possible in every state but one, namely while a refresh is already
        // running.
        QCOMPARE(refresh->isEnabled(), setup != 1);
        QCOMPARE(findNamed<QWidget>(surface.get(), QStringLiteral("headerSpinner")) != nullptr, setup == 1);
        // "Sign Out" only while signed in (AWS has none).
        QCOMPARE(findNamed<QPushButton>(surface.get(), QStringLiteral("signOutButton")) != nullptr, setup == 5 && provider != 1);
    }

    // Both providers that offer signing out are tried with either answer.
    void signOutAsksFirst_data()
    {
        QTest::addColumn<bool>("azure");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("google cloud, cancel") << false << false;
        QTest::newRow("google cloud, sign out") << false << true;
        QTest::newRow("azure, cancel") << true << false;
        QTest::newRow("azure, sign out") << true << true;
    }
    void signOutAsksFirst()
    {
        QFETCH(bool, azure);
        QFETCH(bool, confirm);
        fillClouds(*m_model);
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        std::unique_ptr<QWidget> surface;
        if (azure) {
            surface = std::make_unique<CorvelAzureServicesSurface>(*m_model, ink());
        } else {
            surface = std::make_unique<CorvelGCloudServicesSurface>(*m_model, ink());
        }
        surface->resize(760, 520);
        surface->show();
        // The button appears with the connected content, so it is waited for and then looked up
        // once more for the click.
        QTRY_VERIFY(findNamed<QPushButton>(surface.get(), QStringLiteral("signOutButton")));
        findNamed<QPushButton>(surface.get(), QStringLiteral("signOutButton"))->click();
        // click() has to return while the box is open, or this line would never be reached: the
        // confirmation may not block in a nested event loop.
        QTRY_VERIFY(openConfirmation());
        QMessageBox* box = openConfirmation();
        QCOMPARE(box->text(), azure ? QStringLiteral("This clears the local Azure CLI session. Cloud resources are not changed.")
                                    : QStringLiteral("This revokes the active gcloud account on this computer. Cloud resources are not changed."));
        // Return and Escape both lead to Cancel, so dismissing the box by keyboard cannot sign
        // anyone out.
        QCOMPARE(box->defaultButton(), buttonTitled(box, QStringLiteral("Cancel")));
        QCOMPARE(box->escapeButton(), buttonTitled(box, QStringLiteral("Cancel")));
        buttonTitled(box, confirm ? QStringLiteral("Sign Out") : QStringLiteral("Cancel"))->click();
        // Read directly after the click, without waiting: the flag has to be set as part of
        // confirming. After Cancel it must still be off.
        const bool started = azure ? m_model->cloud().state().azureAuthInProgress : m_model->cloud().state().gcloudAuthInProgress;
        QCOMPARE(started, confirm);
        // The box closes for either answer, and the next row must not find this one.
        QTRY_VERIFY(!openConfirmation());
    }

    void projectPicker()
    {
        const QList<Client::GCloudProject> projects{{QStringLiteral("my-project-1"), QStringLiteral("Shop"), QStringLiteral("ACTIVE")},
                                                    {QStringLiteral("data-lake-2"), QStringLiteral("Analytics"), QStringLiteral("ACTIVE")}};
        using Picker = CorvelGCloudProjectPicker;
        // Spaces are trimmed from the search, so blank text lists every project.
        QCOMPARE(Picker::filteredProjects(projects, QStringLiteral("   ")).size(), 2);
        QCOMPARE(Picker::filteredProjects(projects, QStringLiteral("SHOP")).first().projectID, QStringLiteral("my-project-1"));
        QCOMPARE(Picker::filteredProjects(projects, QStringLiteral("lake")).first().projectID, QStringLiteral("data-lake-2"));
        // Both projects are ACTIVE, yet nothing matches: the search covers names and IDs, not the
        // state.
        QVERIFY(Picker::filteredProjects(projects, QStringLiteral("active")).isEmpty());

        fillClouds(*m_model);
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        CorvelGCloudServicesSurface surface(*m_model, ink());
        surface.resize(760, 520);
        surface.show();
        QTRY_VERIFY(findNamed<QToolButton>(&surface, QStringLiteral("projectButton")));
        auto* project = findNamed<QToolButton>(&surface, QStringLiteral("projectButton"));
        QCOMPARE(project->text(), QStringLiteral("my-project-1"));
        project->click();
        // The picker is opened without blocking the click, so the test can work with it while the
        // surface lives on.
        QTRY_VERIFY(surface.projectPicker() && surface.projectPicker()->isVisible());
        QDialog* picker = surface.projectPicker();
        QList<QPushButton*> rows = picker->findChildren<QPushButton*>(QStringLiteral("projectRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->property("active").toBool(), true);
        QCOMPARE(rows.at(1)->findChild<QLabel*>() != nullptr, true);
        // The active project: the sheet closes, nothing is switched.
        rows.at(0)->click();
        // Choosing the project that is already active counts as done, and no switch may be started
        // for it.
        QVERIFY(!m_model->cloud().state().gcloudProjectSelectionInProgress);
        QTRY_VERIFY(!surface.projectPicker());
        // The button is looked up again, as the surface may have replaced it in the meantime.
        project = findNamed<QToolButton>(&surface, QStringLiteral("projectButton"));
        project->click();
        QTRY_VERIFY(surface.projectPicker());
        // The surface hands out its picker as a QDialog, so the cast is needed to get at the
        // search field. The text matches neither project and brings up the note in place of rows.
        static_cast<CorvelGCloudProjectPicker*>(surface.projectPicker())->searchField()->setText(QStringLiteral("nothing like it"));
        QTRY_VERIFY(surface.projectPicker()->findChild<QLabel*>(QStringLiteral("noMatches")));
        static_cast<CorvelGCloudProjectPicker*>(surface.projectPicker())->searchField()->setText(QStringLiteral("analytics"));
        // One row is left, matched by the name "Analytics" in another case; it is not the active
        // project.
        QTRY_COMPARE(surface.projectPicker()->findChildren<QPushButton*>(QStringLiteral("projectRow")).size(), 1);
        surface.projectPicker()->findChild<QPushButton*>(QStringLiteral("projectRow"))->click();
        // The other project does start a switch, and the flag is set at the click itself.
        QVERIFY(m_model->cloud().state().gcloudProjectSelectionInProgress);
        // An empty list disables the button.
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) {
            // The flag is cleared together with the list, so that a switch in progress cannot be
            // what disables the button.
            cloud.gcloudProjects.clear();
            cloud.gcloudProjectSelectionInProgress = false;
        });
        // While the header is being rebuilt there may be no button for a moment, so the pointer is
        // tested before it is used.
        QTRY_VERIFY(findNamed<QToolButton>(&surface, QStringLiteral("projectButton")) &&
                    !findNamed<QToolButton>(&surface, QStringLiteral("projectButton"))->isEnabled());
    }

    // Follows one link all the way round: made from the provider's menu, shown in the sidebar,
    // used to open its provider, and removed again.
    void linkingFromAColumnShowsInTheSidebar()
    {
        fillClouds(*m_model);
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
        services.resize(1000, 560);
        services.show();
        services.setSelectedService(Kind::aws);
        // The search stays inside the detail pane, so nothing in the sidebar can be taken for the
        // menu button.
        QTRY_VERIFY(findNamed<QToolButton>(services.detailPane(), QStringLiteral("linkedServiceMenu")));
        auto* menu = findNamed<QToolButton>(services.detailPane(), QStringLiteral("linkedServiceMenu"));
        QCOMPARE(menu->property("symbol").toString(), QStringLiteral("ellipsis"));
        QCOMPARE(menu->toolTip(), QStringLiteral("Service actions"));
        menu->menu()->popup(QPoint());  // fills the rows
        QTRY_VERIFY(!menu->menu()->actions().isEmpty());
        // While the service is unlinked, the first entry offers to link it.
        QAction* link = menu->menu()->actions().first();
        QCOMPARE(link->text(), QStringLiteral("Link to This Project"));
        link->trigger();
        menu->menu()->close();
        QTRY_COMPARE(m_model->cloud().state().cloudServiceLinks.size(), 1);
        // The link has to be in the project as well as in the cloud state, or it would be lost
        // with the model.
        QCOMPARE(m_model->projectStore().project.cloudServiceLinks, m_model->cloud().state().cloudServiceLinks);
        // The button's symbol tells linked from unlinked. It is found anew at each try, since the
        // pane may be rebuilt around it.
        QTRY_VERIFY(findNamed<QToolButton>(services.detailPane(), QStringLiteral("linkedServiceMenu")) &&
                    findNamed<QToolButton>(services.detailPane(), QStringLiteral("linkedServiceMenu"))->property("symbol") ==
                        QStringLiteral("link.circle.fill"));
        // The sidebar's THIS PROJECT section, whose row opens AWS.
        const auto& rows = services.sidebar()->rows();
        // Rows of different kinds share one list, so the link is found by its kind and not by a
        // fixed position.
        const auto found = std::find_if(rows.cbegin(), rows.cend(), [](const auto& row) {
            return row.kind == CorvelServicesSidebar::Row::Kind::link;
        });
        QVERIFY(found != rows.cend());
        QCOMPARE(found->title, QStringLiteral("App Runner → api"));
        // Account and region, joined as `linkDetail` does it.
        QCOMPARE(found->subtitle, QStringLiteral("123456789012 · eu-west-1"));
        // Docker is selected first; with AWS still showing, activating the row would prove
        // nothing.
        services.setSelectedService(Kind::docker);
        const int index = int(found - rows.cbegin());
        services.sidebar()->activate(index, services.sidebar()->rowRect(index).center() - QPoint(60, 0));
        QCOMPARE(services.selectedService(), Kind::aws);
        const QList<CorvelMenuRow> unlink = services.sidebar()->menuRows(index);
        QCOMPARE(unlink.size(), 1);
        QCOMPARE(unlink.first().title, QStringLiteral("Unlink from This Project"));
        // The row's action is called directly, without opening a menu, and must clear the link
        // from the model and the project at once.
        unlink.first().action();
        QVERIFY(m_model->cloud().state().cloudServiceLinks.isEmpty());
        QVERIFY(m_model->projectStore().project.cloudServiceLinks.isEmpty());
        // Once its last link is gone, the section's heading has to go too.
        QVERIFY(std::none_of(services.sidebar()->rows().cbegin(), services.sidebar()->rows().cend(),
                             [](const auto& row) { return row.kind == CorvelServicesSidebar::Row::Kind::section && row.title == "THIS PROJECT"; }));
    }

    // Menus are read as data here, so the surface never needs to be shown.
    void dockerMenusWhileBusy()
    {
        fillDocker(*m_model);
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
        // Turns a menu into its titles, leaving out separators and marking disabled rows with
        // "(off)". One list comparison then covers which rows there are, their order and whether
        // they can be chosen.
        auto enabled = [](const QList<CorvelMenuRow>& rows) {
            QStringList titles;
            for (const CorvelMenuRow& row : rows) {
                if (row.kind == CorvelMenuRow::Kind::action) {
                    titles.append(row.title + (row.enabled ? QString() : QStringLiteral(" (off)")));
                }
            }
            return titles;
        };
        const Selection exited{Selection::Kind::container, QStringLiteral("0f0e0d0c0b0a")};
        const Selection running{Selection::Kind::container, QStringLiteral("a1b2c3d4e5f6")};
        // A stopped container can be started and nothing else; a running one, below, can be
        // stopped or restarted.
        QCOMPARE(enabled(services.dockerResourceMenu(exited)),
                 (QStringList{"Start Container", "Show Details", "Copy Container ID", "Refresh Docker"}));
        QCOMPARE(enabled(services.dockerResourceMenu(running)),
                 (QStringList{"Stop Container", "Restart Container", "Show Details", "Copy Container ID", "Refresh Docker"}));
        // The operation runs on the first container, yet the second one's actions are disabled
        // too, as is the refresh. Looking at details and copying change nothing in Docker and stay
        // available.
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) { cloud.dockerOperationContainerID = QStringLiteral("0f0e0d0c0b0a"); });
        QCOMPARE(enabled(services.dockerResourceMenu(running)),
                 (QStringList{"Stop Container (off)", "Restart Container (off)", "Show Details", "Copy Container ID", "Refresh Docker (off)"}));
        // A click still selects another container.
        services.showContainerDetails(QStringLiteral("a1b2c3d4e5f6"));
        QCOMPARE(services.dockerSelection(), running);
        // The selection is also written to the shared model, where other views can read it.
        QCOMPARE(m_model->cloud().state().selectedDockerContainerID, std::optional(QStringLiteral("a1b2c3d4e5f6")));
        const Selection image{Selection::Kind::image, m_model->cloud().state().dockerImages.first().id()};
        const QList<CorvelMenuRow> imageRows = services.dockerResourceMenu(image);
        const auto copy = std::find_if(imageRows.cbegin(), imageRows.cend(), [](const auto& row) { return row.title == "Copy Image ID"; });
        copy->action();
        // The copied text is the whole ID with its "sha256:" prefix, not the twelve digits shown
        // as the title.
        QCOMPARE(CorvelPasteboard::string(), m_model->cloud().state().dockerImages.first().imageID);
        // The group offers Expand, so it starts collapsed, and its refresh is off for the same
        // running operation.
        QCOMPARE(enabled(services.dockerGroupMenu(CorvelServicesSurface::DockerGroup::networks)),
                 (QStringList{"Expand", "Refresh Docker (off)"}));
    }

    // Walks the detail pane from the overview to one container and back, then checks the texts of
    // the detail views through their static functions.
    void dockerDetails()
    {
        fillDocker(*m_model);
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
        services.resize(980, 560);
        services.show();
        QTRY_VERIFY(findNamed<QWidget>(services.detailPane(), QStringLiteral("dockerOverview")));
        QCOMPARE(m_dockerConnections, 0);  // the version is known: nothing to connect
        auto* engine = findNamed<QLabel>(services.detailPane(), QStringLiteral("dockerEngine"));
        QVERIFY(engine);
        QCOMPARE(engine->text(), QStringLiteral("Engine 27.3.1"));

        services.showContainerDetails(QStringLiteral("a1b2c3d4e5f6"));
        QTRY_VERIFY(findNamed<CorvelDockerContainerDetails>(services.detailPane(), QStringLiteral("containerDetails")));
        auto* details = findNamed<CorvelDockerContainerDetails>(services.detailPane(), QStringLiteral("containerDetails"));
        // The state "Running" offers Stop and not Start, whatever its case.
        QVERIFY(findNamed<QPushButton>(details, QStringLiteral("stopButton")));
        QVERIFY(!findNamed<QPushButton>(details, QStringLiteral("startButton")));
        // Gone after a refresh: the overview, and back when it is listed again.
        const auto listed = m_model->cloud().state().dockerContainers;
        // The last container is the selected one.
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) { cloud.dockerContainers.removeLast(); });
        QTRY_VERIFY(findNamed<QWidget>(services.detailPane(), QStringLiteral("dockerOverview")));
        // The details come back without a new selection, so the surface remembers which container
        // was chosen while it is not listed. `listed` is a copy and not affected by the removal.
        updateCloud(*m_model, [&](CorvelWorkspaceCloudState& cloud) { cloud.dockerContainers = listed; });
        QTRY_VERIFY(findNamed<CorvelDockerContainerDetails>(services.detailPane(), QStringLiteral("containerDetails")));

        // Image titles and empty values.
        const auto& images = m_model->cloud().state().dockerImages;
        // Without a repository and tag the title is the first twelve digits after the "sha256:"
        // prefix.
        QCOMPARE(CorvelDockerImageDetails::title(images.at(0)), QStringLiteral("0123456789ab"));
        QCOMPARE(CorvelDockerImageDetails::title(images.at(1)), QStringLiteral("python:3.12"));
        // An empty value is shown as a dash, so that a row does not look unfinished.
        QCOMPARE(CorvelDockerResourceDetails::shownValue(QString()), QStringLiteral("—"));
        QVERIFY(CorvelDockerResourceDetails::isMonospaced(QStringLiteral("Network ID")));
        QVERIFY(!CorvelDockerResourceDetails::isMonospaced(QStringLiteral("IPv4")));
        // The volume made by `fillDocker` has an empty last field, and its last row reads "None".
        QCOMPARE(CorvelDockerVolumeDetails::rows(m_model->cloud().state().dockerVolumes.first()).last().second, QStringLiteral("None"));
        // Docker reports states in lower case; the row shows them with a capital.
        QCOMPARE(CorvelDockerContainerDetails::rows(container(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("exited"))).at(2).second,
                 QStringLiteral("Exited"));
    }

    // Names, commands and messages come from outside. A QLabel guesses the format by default and
    // would render such text as rich text, so these labels have to be set to plain.
    void outsideTextIsPlain()
    {
        fillDocker(*m_model);
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerContainers.first().name = QStringLiteral("<b>bold</b>");
            cloud.dockerContainers.first().command = QStringLiteral("<img src=x>");
        });
        CorvelDockerContainerDetails details(m_model->cloud().state().dockerContainers.first(), *m_model, ink());
        auto* title = details.findChild<QLabel*>(QStringLiteral("title"));
        // The tags must still be in the text: they are shown as written, neither stripped nor
        // escaped.
        QCOMPARE(title->text(), QStringLiteral("<b>bold</b>"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(details.findChild<QLabel*>(QStringLiteral("command"))->textFormat(), Qt::PlainText);
        // The card has no parent here, so the test deletes it itself at the end.
        QWidget* failed = CorvelCloudParts::cloudConnectionFailedCard(QStringLiteral("<i>nope</i>"), [] {});
        QCOMPARE(failed->findChild<QLabel*>(QStringLiteral("cardMessage"))->textFormat(), Qt::PlainText);
        delete failed;
    }

    // Covers a Docker that cannot be reached: the failure card, the launch with its waiting time,
    // and then a computer where there is nothing to launch.
    void dockerFailureAndLaunch()
    {
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        // No engine version is set along with the error, so the surface will still try to connect
        // by itself.
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = QStringLiteral("Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?");
            cloud.dockerStatus = *cloud.dockerError;
        });
        QList<CorvelApplicationLocator::Application> opened;
        // Both halves of the locator are replaced, the lookup and the launch. The launch merely
        // records what it was given and reports success, so no application is started.
        CorvelApplicationLocator::setForTesting(
            [](const QString& identifier) -> std::optional<CorvelApplicationLocator::Application> {
                // Any other identifier finds nothing, so a launch shows that the surface asked for
                // this one.
                if (identifier != QStringLiteral("com.docker.docker")) {
                    return std::nullopt;
                }
                return CorvelApplicationLocator::Application{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("true")}};
            },
            [&](const CorvelApplicationLocator::Application& application) {
                opened.append(application);
                return true;
            });
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::vertical);
        services.resize(420, 700);
        services.show();
        QTRY_VERIFY(findNamed<QWidget>(services.detailPane(), QStringLiteral("dockerConnectionFailed")));
        // The error speaks of the daemon and not of a missing installation, so there is no
        // download link.
        QVERIFY(!findNamed<QPushButton>(services.detailPane(), QStringLiteral("getDockerDesktopLink")));
        // Shown with the helper and no engine version: one connection.
        QTRY_COMPARE(m_dockerConnections, 1);
        // Counted from here, the connection after the waiting time can be told from the one made
        // on showing.
        const int before = m_dockerConnections;
        findNamed<QPushButton>(services.detailPane(), QStringLiteral("launchDockerButton"))->click();
        QCOMPARE(opened.size(), 1);
        // The launch is entered in the same call: the flag, the status text and the disabled menu
        // row are all checked without waiting.
        QVERIFY(services.dockerLaunching());
        QCOMPARE(m_model->cloud().state().dockerStatus, QStringLiteral("Docker Desktop is starting…"));
        QVERIFY(!services.dockerRootMenu().first().enabled);
        services.openDockerDesktop();  // a second launch in the grace period
        QCOMPARE(opened.size(), 1);
        // The button in the pane follows later through events, so it is polled, with a test for
        // null in case it is being rebuilt.
        QTRY_VERIFY(findNamed<QPushButton>(services.detailPane(), QStringLiteral("launchDockerButton")) &&
                    !findNamed<QPushButton>(services.detailPane(), QStringLiteral("launchDockerButton"))->isEnabled());
        // Five seconds later: reconnected, and both controls enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(!services.dockerLaunching(), 9000);
        QCOMPARE(m_dockerConnections, before + 1);
        QVERIFY(services.dockerRootMenu().first().enabled);

        // Nothing to open: the model says so, and the download link shows.
        CorvelApplicationLocator::setForTesting([](const QString&) { return std::nullopt; },
                                                [&](const CorvelApplicationLocator::Application&) { return true; });
        // The lookup by identifier now finds nothing, and this setting names a path under the
        // fixture's root, so the next attempt has no application left to open.
        CorvelUserDefaults::standard().setValue(QStringLiteral("Corvel.DockerDesktopPath"),
                                                m_workspace->root() + QStringLiteral("/no-docker-desktop"));
        services.openDockerDesktop();
        // This text is one that `isDockerMissingMessage` accepts, and so the download link appears
        // below.
        QCOMPARE(m_model->cloud().state().dockerError, std::optional(QStringLiteral("Docker Desktop is not installed.")));
        QCOMPARE(m_model->cloud().state().dockerStatus, QStringLiteral("Docker Desktop is not installed."));
        // A failed launch starts no waiting time, and the button stays enabled for another try.
        QVERIFY(!services.dockerLaunching());
        QTRY_VERIFY(findNamed<QPushButton>(services.detailPane(), QStringLiteral("getDockerDesktopLink")));
        QVERIFY(findNamed<QPushButton>(services.detailPane(), QStringLiteral("launchDockerButton"))->isEnabled());
    }

    // In the right column, at the window's default size (about 205 points
    // wide) or dragged to its widest, the failure cards show their titles,
    // messages and buttons whole: the title takes more lines, the buttons
    // more rows; and where the column is shorter than the card it scrolls.
    void failureCardsFitTheColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("default width") << 205;
        QTest::newRow("widest") << 420;
    }

    // The Docker card is tested inside the surface and a retry card by itself in a window of the
    // same width, as both have to work in the narrow column.
    void failureCardsFitTheColumn()
    {
        QFETCH(int, width);
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = QStringLiteral("Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?");
            cloud.dockerStatus = *cloud.dockerError;
        });
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::vertical);
        services.resize(width, 760);
        services.show();
        QTRY_VERIFY(findNamed<QWidget>(services.detailPane(), QStringLiteral("dockerConnectionFailed")));
        QWidget* failed = findNamed<QWidget>(services.detailPane(), QStringLiteral("dockerConnectionFailed"));
        // The window is made shorter than before while the card is up. The card has to keep its
        // full height, leaving the column to scroll, instead of being squeezed.
        services.resize(width, 420);
        QTRY_COMPARE(services.height(), 420);
        // Layout requests are posted, so they are delivered before any geometry is read.
        QCoreApplication::sendPostedEvents();
        QVERIFY(failed->height() >= failed->minimumSizeHint().height());
        // With wrapped text the height needed depends on the width, so the layout is asked for the
        // height at the width the card really has.
        QVERIFY(failed->height() >= failed->layout()->totalHeightForWidth(failed->width()));
        services.resize(width, 760);
        QTRY_COMPARE(services.height(), 760);
        QWidget retry;
        auto* column = new QVBoxLayout(&retry);
        // The longest of these texts and a second button next to the retry are what press against
        // 205 points.
        column->addWidget(CorvelCloudParts::cloudToolCard(
            QStringLiteral("exclamationmark.icloud"), Qt::red, QStringLiteral("Google Cloud connection failed"),
            QStringLiteral("Install the official gcloud CLI, then click Check Again."), true,
            CorvelCloudParts::cloudRetryActions([] {}, QStringLiteral("https://example.com/cli"), QStringLiteral("Install the CLI")),
            22));
        retry.resize(width, 500);
        retry.show();
        for (QWidget* pane : {services.detailPane(), static_cast<QWidget*>(&retry)}) {
            QTRY_VERIFY(pane->isVisible());
            QCoreApplication::sendPostedEvents();
            // As narrow as the column, not wider: the column cuts off what
            // runs past it.
            QCOMPARE(pane->window()->width(), width);
            const QRect bounds = pane->rect();
            for (QWidget* part : pane->findChildren<QWidget*>()) {
                auto* label = qobject_cast<QLabel*>(part);
                auto* button = qobject_cast<QPushButton*>(part);
                // Only visible labels and buttons with something to show are measured; containers
                // and empty labels are passed over.
                if ((!label && !button) || !part->isVisibleTo(pane) || (label && label->text().isEmpty())) {
                    continue;
                }
                const QString name = label ? label->text() : button->text();
                // Parts are nested at different depths, so each place is mapped to the pane before
                // it is compared with the pane's bounds.
                const QRect place(part->mapTo(pane, QPoint(0, 0)), part->size());
                QVERIFY2(bounds.contains(place), qPrintable(name + QStringLiteral(" runs past the column")));
                // Cut text shows differently by kind. A button or a single-line label must be as
                // wide as its hint, while a wrapping label may be narrow but needs the height that
                // its lines take at that width.
                if (button) {
                    QVERIFY2(part->width() >= button->sizeHint().width(), qPrintable(name + QStringLiteral(" is cut")));
                } else if (label->wordWrap()) {
                    QVERIFY2(part->height() >= label->heightForWidth(part->width()), qPrintable(name + QStringLiteral(" is cut")));
                } else {
                    QVERIFY2(part->width() >= label->sizeHint().width(), qPrintable(name + QStringLiteral(" is cut")));
                }
            }
        }
    }

    // Selecting a service connects it when nothing is known about it yet, and leaves it alone
    // otherwise.
    void automaticConnection()
    {
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) { cloud.gcloudStatus = gcloudSignedIn(); });
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
        services.show();
        // Docker is the service selected at the start, so showing the surface is enough for its
        // first connection.
        QTRY_COMPARE(m_dockerConnections, 1);
        services.setSelectedService(Kind::gcp);  // a status is known: nothing starts
        // Timers that are already due are run first; otherwise a refresh that was wrongly started
        // might not have begun when the flag is read.
        QVERIFY(CorvelTest::passTimersDueWithin(0));
        QVERIFY(!m_model->cloud().state().gcloudRefreshing);
        services.setSelectedService(Kind::aws);  // none known: AWS connects
        QTRY_VERIFY(m_model->cloud().state().awsRefreshing);
        services.setSelectedService(Kind::docker);
        // The counting services never supply a version, so Docker is still unknown on return and
        // is asked for a second time.
        QTRY_COMPARE(m_dockerConnections, 2);
        // Waits for the AWS refresh to end, so that it is not still running when the model is
        // taken down.
        QTRY_VERIFY(!m_model->cloud().state().awsRefreshing);
    }

    // The footer's mark shows whether the helper is available, through quick changes of mind (a mark taken
    // out waits for its deletion), and stays the same widget when only the helper's version moves.
    void helperMarkFollowsTheHelper()
    {
        // A fresh model has no helper available, which is the state of the first mark.
        CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
        services.show();
        auto* footer = services.findChild<QWidget*>(QStringLiteral("servicesHelperFooter"));
        QVERIFY(footer);
        const auto shown = [footer] {
            QWidget* found = nullptr;
            // isHidden asks whether a mark was hidden itself, whether or not its window shows, so
            // replaced marks that still await deletion are left out.
            for (QWidget* mark : footer->findChildren<QWidget*>(QStringLiteral("helperMark")))
                if (!mark->isHidden())
                    found = found ? nullptr : mark;  // exactly one showing
            return found;
        };
        QTRY_VERIFY(shown());  // a new mark shows once events run
        QCOMPARE(shown()->property("available").toBool(), false);
        const auto setAvailable = [this](bool available) {
            m_model->updateHelper([available](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = available; });
        };
        // The three changes come without events in between, so marks from earlier changes may
        // still exist when the last one is made. The mark that remains has to show the latest
        // value.
        setAvailable(true);
        setAvailable(false);
        setAvailable(true);
        QTRY_VERIFY(shown());  // a new mark shows once events run
        QCOMPARE(shown()->property("available").toBool(), true);
        QWidget* const mark = shown();
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperVersion = QStringLiteral("2.1"); });
        // The pointers are compared without waiting: a new version must not replace the mark,
        // which would make it flicker for nothing.
        QCOMPARE(shown(), mark);
        setAvailable(false);
        QTRY_VERIFY(shown());  // a new mark shows once events run
        QCOMPARE(shown()->property("available").toBool(), false);
    }

    // After `install` the workspace's factories build this surface for both of its places, and the
    // layout tells them apart: vertical in the right column, horizontal among the results.
    void fillsTheWindowsServicesSlots()
    {
        CorvelServicesSurface::install();
        const auto& factories = CorvelWorkspaceViewFactories::installed();
        // The widgets are made without a parent, so the unique pointers own them. The cast below
        // gives null if a factory returned another type.
        std::unique_ptr<QWidget> column(factories.rightColumn(*m_model, CorvelRightColumnSurface::services));
        auto* inColumn = qobject_cast<CorvelServicesSurface*>(column.get());
        QVERIFY(inColumn);
        QCOMPARE(inColumn->layout(), CorvelToolSurfaceLayout::vertical);
        std::unique_ptr<QWidget> dock(factories.resultsSurface(*m_model, CorvelResultsSurface::services));
        auto* inDock = qobject_cast<CorvelServicesSurface*>(dock.get());
        QVERIFY(inDock);
        QCOMPARE(inDock->layout(), CorvelToolSurfaceLayout::horizontal);
    }

    void statusDots_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("dockerGreen");
        QTest::addColumn<bool>("gcpGreen");
        QTest::newRow("nothing known") << 0 << false << false;
        QTest::newRow("connected") << 1 << true << true;
        QTest::newRow("refreshing") << 2 << false << false;
        // The account is missing from Google Cloud alone, so Docker's dot stays green: each dot
        // follows its own service.
        QTest::newRow("no account") << 3 << true << false;
    }
    void statusDots()
    {
        QFETCH(int, setup);
        // Setup 0 leaves the model empty; the others start from connected services and take
        // something away.
        if (setup > 0) {
            fillDocker(*m_model);
            fillClouds(*m_model);
        }
        updateCloud(*m_model, [&](CorvelWorkspaceCloudState& cloud) {
            // The data is still there during a refresh, but the dot is not green until the refresh
            // is over.
            cloud.dockerRefreshing = cloud.gcloudRefreshing = setup == 2;
            if (setup == 3) {
                // Safe to reach through the optional, since setup 3 has gone through `fillClouds`
                // above.
                cloud.gcloudStatus->activeAccount.reset();
            }
        });
        // The rule reads the model alone, so no surface is built.
        QTEST(CorvelServicesSurface::isStatusGreen(Kind::docker, *m_model), "dockerGreen");
        QTEST(CorvelServicesSurface::isStatusGreen(Kind::gcp, *m_model), "gcpGreen");
    }

    // Each provider chosen in the surface shows its browser, then, signed out, how to sign in.
    void providerBrowsersInTheSurface()
    {
        fillDocker(*m_model);
        fillClouds(*m_model);
        m_model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        // Signed in comes first because signing out is done on the same model and never undone.
        for (const bool signedIn : {true, false}) {
            if (!signedIn) {
                updateCloud(*m_model, [](CorvelWorkspaceCloudState& cloud) {
                    cloud.gcloudStatus->activeAccount.reset();
                    cloud.awsStatus->accountID.reset();
                    cloud.azureStatus->signedInUser.reset();
                });
            }
            for (const Kind kind : {Kind::gcp, Kind::aws, Kind::azure}) {
                // A new surface is made for each provider, so none can pass on content left from
                // the one before.
                CorvelServicesSurface services(*m_model, ink(), CorvelToolSurfaceLayout::horizontal);
                services.resize(1000, 560);
                services.show();
                services.setSelectedService(kind);
                // AWS asks for credentials instead of a sign-in, and its state has a widget name
                // of its own.
                const QString content = signedIn            ? QStringLiteral("connectedContent")
                                        : kind == Kind::aws ? QStringLiteral("credentialsState")
                                                            : QStringLiteral("signedOutState");
                QTRY_VERIFY2(findNamed<QWidget>(services.detailPane(), content), qPrintable(content));
            }
        }
    }

private:
    // The counting services hold a reference to this number.
    int m_dockerConnections = 0;
    // Members are destroyed in reverse order, so the model below goes before the fixture here too,
    // the same order as in `cleanup`.
    std::unique_ptr<WorkspaceFixture> m_workspace;
    std::unique_ptr<CorvelNativeWorkspaceModel> m_model;
};

CORVEL_TEST_CLASS(TestCloudViews)
#include "tst_cloud.moc"
