// Docker and the Google Cloud, AWS and Azure browsers: the entries the
// services surface calls and the work they start through Corvel Helper.
#include "CorvelCloudController.h"

#include "CorvelHelperProtocol.h"
#include "CorvelProjectStore.h"
#include "CorvelStateChange.h"

#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using Client = CorvelExternalHelperClient;

namespace {

// The text shown to the user for a helper failure; the error fields and status lines below take it
// from here.
QString describe(const CorvelExternalHelperError& error)
{
    return error.toCorvelError().localizedDescription();
}

Client& client()
{
    return Client::shared();
}

// The lists a refresh lets go of, freed on a worker: thousands of rows are
// not freed between two frames of the UI thread.
struct ReleasedInventory {
    QList<Client::DockerContainer> containers;
    QList<Client::DockerImage> images;
    QList<Client::DockerNetwork> networks;
    QList<Client::DockerVolume> volumes;
};

// A list equal to the one shown is kept as it is, so the views go on
// holding the same rows and the slice's comparison does not walk them
// again; otherwise the new list replaces it.
template <typename T>
void adopt(QList<T>& shown, QList<T>& incoming, QList<T>& released)
{
    // Either way `released` ends up with the list that is not shown, so neither branch frees rows
    // here.
    if (shown == incoming) {
        released = std::move(incoming);
    } else {
        released = std::exchange(shown, std::move(incoming));
    }
}

void adoptInventory(CorvelWorkspaceCloudState& cloud, Client::DockerSnapshot& snapshot, ReleasedInventory& released)
{
    // The context and version are small and simply overwritten; the four lists go through adopt,
    // so an unchanged list keeps its rows even when another one changed.
    cloud.dockerContext = snapshot.context;
    cloud.dockerServerVersion = snapshot.serverVersion;
    adopt(cloud.dockerContainers, snapshot.containers, released.containers);
    adopt(cloud.dockerImages, snapshot.images, released.images);
    adopt(cloud.dockerNetworks, snapshot.networks, released.networks);
    adopt(cloud.dockerVolumes, snapshot.volumes, released.volumes);
}

void releaseOffThread(ReleasedInventory&& released)
{
    // The task body is empty on purpose: the lists belong to the closure and go away with it once
    // the pool has run it. They must be moved in, since a copy would leave the caller holding a
    // reference to the same rows.
    QThreadPool::globalInstance()->start([released = std::move(released)] {});
}

}  // namespace

CorvelCloudController::CorvelCloudController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

// State changes in this class go through here. The listeners hear of a change once per call and
// only when corvelChangeState reports one, so fields that belong together should be set in a
// single call; otherwise views can see a state halfway between.
void CorvelCloudController::update(const std::function<void(CorvelWorkspaceCloudState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

void CorvelCloudController::readStoredLinks()
{
    // The stored project is the source and the state a mirror of it, so this has to run after each
    // write to the store for the views to follow.
    update([this](CorvelWorkspaceCloudState& cloud) { cloud.cloudServiceLinks = m_window.projectStore().project.cloudServiceLinks; });
}

// ---- Docker ---------------------------------------------------------------------------

void CorvelCloudController::connectDocker()
{
    m_window.connectDocker();
}

void CorvelCloudController::selectDockerContainer(const QString& containerID)
{
    // The id is not checked against the list. If the container is gone by the next refresh,
    // refreshDocker moves the selection to the first one.
    update([&](CorvelWorkspaceCloudState& cloud) { cloud.selectedDockerContainerID = containerID; });
}

void CorvelCloudController::reportDockerDesktopMissing()
{
    update([](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerError = u"Docker Desktop is not installed."_s;
        cloud.dockerStatus = u"Docker Desktop is not installed."_s;
    });
}

void CorvelCloudController::reportDockerDesktopStarting()
{
    // Only the status line changes; an error already shown stays until a refresh or a container
    // action clears it.
    update([](CorvelWorkspaceCloudState& cloud) { cloud.dockerStatus = u"Docker Desktop is starting…"_s; });
}

void CorvelCloudController::beginDockerRefresh()
{
    if (!m_window.helperAvailable()) {
        update([](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = u"Corvel Helper is required to connect to Docker."_s;
            // The error was assigned on the line before, so the optional holds a value when it is
            // read.
            cloud.dockerStatus = *cloud.dockerError;
        });
        return;
    }
    // A refresh and a container action exclude each other, since both write the status line and
    // the lists. performDockerContainerAction makes the same test from its side.
    if (m_state.dockerRefreshing || m_state.dockerOperationContainerID) {
        return;
    }
    // The flag goes up before the coroutine starts, so a second call made while the request is
    // pending stops at the test above.
    update([](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerRefreshing = true;
        cloud.dockerError.reset();
        cloud.dockerStatus = u"Connecting to Docker…"_s;
    });
    // The task is not awaited: a QCoro task starts at once, runs to its first suspension and then
    // carries on by itself from the event loop.
    refreshDocker();
}

void CorvelCloudController::publishDockerSnapshot(const Client::DockerSnapshot& snapshot)
{
    // A working copy, because adopting moves the lists out of the snapshot and the parameter is
    // const.
    Client::DockerSnapshot incoming = snapshot;
    ReleasedInventory released;
    update([&](CorvelWorkspaceCloudState& cloud) { adoptInventory(cloud, incoming, released); });
    releaseOffThread(std::move(released));
}

QCoro::Task<> CorvelCloudController::refreshDocker()
{
    // The controller can be destroyed while a request is pending. This pointer lives in the
    // coroutine frame and turns null then, so it has to be tested after each co_await before any
    // member is touched.
    const QPointer<CorvelCloudController> self(this);
    auto snapshot = co_await client().dockerStatus(m_window.projectURL());
    if (!self) {
        co_return;
    }
    if (!snapshot) {
        const QString message = describe(snapshot.error());
        // A failed status leaves nothing to show: the lists, the selection, the context and the
        // version go together with the error, and the flag is lowered in the same change so that a
        // retry is possible.
        update([&](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerContainers.clear();
            cloud.dockerImages.clear();
            cloud.dockerNetworks.clear();
            cloud.dockerVolumes.clear();
            cloud.selectedDockerContainerID.reset();
            cloud.dockerContext.reset();
            cloud.dockerServerVersion.reset();
            cloud.dockerError = message;
            cloud.dockerStatus = message;
            cloud.dockerRefreshing = false;
        });
        co_return;
    }
    // Declared outside the change so that the replaced lists outlive it and can be handed to the
    // worker below.
    ReleasedInventory released;
    update([&](CorvelWorkspaceCloudState& cloud) {
        adoptInventory(cloud, *snapshot, released);
        // The selection survives only if its container is still listed. With "b" selected and the
        // new list a, c, it moves to "a"; with an empty list it becomes none. It also starts at
        // the first container when nothing was selected.
        const auto& selected = cloud.selectedDockerContainerID;
        const bool kept = selected && std::any_of(cloud.dockerContainers.cbegin(), cloud.dockerContainers.cend(),
                                                  [&](const auto& container) { return container.id == *selected; });
        if (!kept) {
            cloud.selectedDockerContainerID = cloud.dockerContainers.isEmpty()
                                                  ? std::nullopt
                                                  : std::optional(cloud.dockerContainers.first().id);
        }
        // Counted after the lists were adopted, so the text matches the rows: three containers and
        // five images read "Docker is connected · 3 containers · 5 images".
        cloud.dockerStatus = u"Docker is connected · %1 containers · %2 images"_s.arg(cloud.dockerContainers.size())
                                 .arg(cloud.dockerImages.size());
        cloud.dockerRefreshing = false;
    });
    releaseOffThread(std::move(released));
}

void CorvelCloudController::performDockerContainerAction(Client::DockerContainerOperation action,
                                                              const Client::DockerContainer& container)
{
    // One action at a time, whichever container it is for, and none during a refresh.
    if (m_state.dockerOperationContainerID || m_state.dockerRefreshing) {
        return;
    }
    update([&](CorvelWorkspaceCloudState& cloud) {
        // The id doubles as the busy flag. While it is set, beginDockerRefresh and further actions
        // return early, so each way out of the coroutine that leaves the controller alive must
        // reset it.
        cloud.dockerOperationContainerID = container.id;
        cloud.dockerError.reset();
        cloud.dockerStatus = u"Docker is trying to "_s + Client::dockerOperationWord(action) + u' ' + container.name + u"…"_s;
    });
    runDockerContainerAction(action, container);
}

// The container is taken by value: the caller's reference may be gone after the first suspension,
// while the id and name are still needed.
QCoro::Task<> CorvelCloudController::runDockerContainerAction(Client::DockerContainerOperation action,
                                                                   Client::DockerContainer container)
{
    const QPointer<CorvelCloudController> self(this);
    // Uses members through `this`, so it may be called only after `self` was tested. It ends the
    // action by releasing the busy id.
    auto fail = [this](const CorvelExternalHelperError& error) {
        const QString message = describe(error);
        update([&](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = message;
            cloud.dockerStatus = message;
            cloud.dockerOperationContainerID.reset();
        });
    };
    const auto done = co_await client().dockerContainerAction(action, container.id, m_window.projectURL());
    if (!self) {
        co_return;
    }
    if (!done) {
        fail(done.error());
        co_return;
    }
    // Shown before the lists are read again. The busy id stays set, so no refresh can slip in
    // between the action and the second request.
    update([&](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerStatus = container.name + u": "_s + Client::dockerOperationWord(action) + u" completed."_s;
    });
    auto snapshot = co_await client().dockerStatus(m_window.projectURL());
    if (!self) {
        co_return;
    }
    // The action itself went through here, but the lists could not be read again; the error
    // replaces the "completed" text and the earlier lists stay.
    if (!snapshot) {
        fail(snapshot.error());
        co_return;
    }
    // The new rows are published before the busy id is released, so the container does not look
    // idle while it still shows its old state. The status line keeps the "completed" text.
    publishDockerSnapshot(*snapshot);
    update([](CorvelWorkspaceCloudState& cloud) { cloud.dockerOperationContainerID.reset(); });
}

// ---- What each provider's flows touch -------------------------------------------------

namespace {

using CloudState = CorvelWorkspaceCloudState;

// A list from the helper, or an empty one and its error under the key.
template <typename T>
void storeList(CloudState& cloud, const Client::Result<QList<T>>& result, QList<T> CloudState::*list,
               QMap<QString, QString> CloudState::*errors, const QString& key)
{
    // A failure empties the list instead of leaving old rows. A success does not remove an earlier
    // error under the key, so the error map has to be cleared before a round of loading;
    // connectCloudAccount, connectAWS and applyCloudScopeSelection do that.
    cloud.*list = result.value_or(QList<T>{});
    if (!result) {
        (cloud.*errors).insert(key, describe(result.error()));
    }
}

// One row of a provider's table: the route to ask, the state member to fill and the key for its
// error. Pointers to members let one loop in loadCloudResources serve different lists.
struct CloudResourceList {
    CorvelHelperRoute route;
    QList<Client::CloudResource> CloudState::*list;
    const char* key;
};

}  // namespace

// Never instantiated: a table of names that the account templates below read at compile time.
// Pointers to members tell them which counter, flag or list of this provider to use, so a name
// used by a template must exist here and in AzureAccount alike. The exception is `listScopes`,
// whose presence switches on an extra step in refreshCloudAccount.
struct CorvelCloudController::GoogleCloudAccount {
    using Status = Client::GCloudStatus;
    // The first counter goes up with each refresh, sign-in, sign-out or selection, and work
    // holding an older number is overtaken. The second remembers which number last raised the
    // refreshing flag.
    static constexpr auto generation = &CorvelCloudController::m_gcloudGeneration;
    static constexpr auto refreshGeneration = &CorvelCloudController::m_gcloudRefreshGeneration;
    static constexpr auto status = &CloudState::gcloudStatus;
    static constexpr auto error = &CloudState::gcloudError;
    static constexpr auto resourceErrors = &CloudState::gcloudResourceErrors;
    static constexpr auto refreshing = &CloudState::gcloudRefreshing;
    static constexpr auto authInProgress = &CloudState::gcloudAuthInProgress;
    static constexpr auto selectionInProgress = &CloudState::gcloudProjectSelectionInProgress;
    static constexpr auto connect = &CorvelCloudController::connectGoogleCloud;
    static constexpr auto listScopes = &CorvelCloudController::listGoogleCloudProjects;
    static constexpr auto loadResources = &CorvelCloudController::loadGoogleCloudResources;
    static QString helperRequired()
    {
        return u"Corvel Helper is required to connect to Google Cloud."_s;
    }
    static auto fetchStatus() { return client().fetchGCloudStatus(); }
    static auto login()
    {
        return client().gcloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::gcloudLogin), std::nullopt,
                                      605.0);
    }
    static auto logout()
    {
        return client().gcloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::gcloudLogout), std::nullopt,
                                      125.0);
    }
    static auto selectScope(const QString& projectID) { return client().selectGCloudProject(projectID); }
    static const std::optional<QString>& activeScope(const Status& status) { return status.activeProject; }
    // An account is enough, even without an active project; listGoogleCloudProjects then stops the
    // refresh after the projects are listed.
    static bool signedIn(const Status& status) { return status.installed && status.activeAccount.has_value(); }
    static void noteSignedOut(CloudState& cloud, const Status& status)
    {
        // A missing command line tool is shown as an error; being merely signed out is not.
        if (!status.installed) {
            cloud.gcloudError = status.message.value_or(u"Google Cloud CLI was not found."_s);
        }
    }
    static void clearLists(CloudState& cloud)
    {
        // The projects go too, unlike in listGoogleCloudProjects, which keeps them so that one can
        // be picked.
        cloud.gcloudProjects.clear();
        cloud.gcloudRunServices.clear();
        cloud.gcloudComputeInstances.clear();
        cloud.gcloudSQLInstances.clear();
    }
};

// Holds only what loadCloudResources and refreshAWS need. AWS has its own connect and refresh
// here, so the members for flags, sign-in and scopes are absent and the other account templates
// cannot be used with it.
struct CorvelCloudController::AWSAccount {
    static constexpr auto generation = &CorvelCloudController::m_awsGeneration;
    static constexpr auto resourceErrors = &CloudState::awsResourceErrors;
    static constexpr CloudResourceList resourceLists[] = {
        {CorvelHelperRoute::awsEC2Instances, &CloudState::awsEC2Instances, "ec2"},
        {CorvelHelperRoute::awsAppRunnerServices, &CloudState::awsAppRunnerServices, "appRunner"},
        {CorvelHelperRoute::awsRDSInstances, &CloudState::awsRDSInstances, "rds"}};
    static auto fetchResources(const CorvelCloudController& controller, const QString& path)
    {
        // The profile and region as they are now, for every request.
        const QJsonObject body =
            Client::makeAWSRequestBody(controller.m_state.selectedAWSProfile, controller.m_state.selectedAWSRegion);
        return client().fetchCloudResources(u"POST"_s, path, body, u"AWS"_s);
    }
    static void clearLists(CloudState& cloud)
    {
        cloud.awsEC2Instances.clear();
        cloud.awsAppRunnerServices.clear();
        cloud.awsRDSInstances.clear();
    }
};

// Follows the same shape as GoogleCloudAccount but has no `listScopes`, so the refresh goes
// straight from the status to the resources.
struct CorvelCloudController::AzureAccount {
    using Status = Client::AzureStatus;
    static constexpr auto generation = &CorvelCloudController::m_azureGeneration;
    static constexpr auto refreshGeneration = &CorvelCloudController::m_azureRefreshGeneration;
    static constexpr auto status = &CloudState::azureStatus;
    static constexpr auto error = &CloudState::azureError;
    static constexpr auto resourceErrors = &CloudState::azureResourceErrors;
    static constexpr auto refreshing = &CloudState::azureRefreshing;
    static constexpr auto authInProgress = &CloudState::azureAuthInProgress;
    static constexpr auto selectionInProgress = &CloudState::azureSubscriptionSelectionInProgress;
    static constexpr auto connect = &CorvelCloudController::connectAzure;
    static constexpr auto loadResources = &CorvelCloudController::loadCloudResources<AzureAccount>;
    static constexpr CloudResourceList resourceLists[] = {
        {CorvelHelperRoute::azureVMInstances, &CloudState::azureVMInstances, "vm"},
        {CorvelHelperRoute::azureContainerApps, &CloudState::azureContainerApps, "containerApps"},
        {CorvelHelperRoute::azureSQLServers, &CloudState::azureSQLServers, "sql"}};
    static QString helperRequired() { return u"Corvel Helper is required to connect to Azure."_s; }
    static auto fetchStatus() { return client().fetchAzureStatus(); }
    static auto login()
    {
        return client().cloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::azureLogin), std::nullopt,
                                     u"Azure"_s, 605.0);
    }
    static auto logout()
    {
        return client().cloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::azureLogout), std::nullopt,
                                     u"Azure"_s, 65.0);
    }
    static auto selectScope(const QString& subscriptionID) { return client().selectAzureSubscription(subscriptionID); }
    // The controller is passed only because loadCloudResources calls both providers the same way;
    // these requests take nothing from its state.
    static auto fetchResources(const CorvelCloudController&, const QString& path)
    {
        return client().fetchCloudResources(u"GET"_s, path, std::nullopt, u"Azure"_s);
    }
    static const std::optional<QString>& activeScope(const Status& status) { return status.activeSubscriptionID; }
    // Being signed in includes an active subscription, so there is no state here like Google's
    // account without a project.
    static bool signedIn(const Status& status) { return status.installed && status.activeSubscriptionID.has_value(); }
    // Empty because the shared refresh calls it for both providers; a signed-out Azure account
    // adds no error text.
    static void noteSignedOut(CloudState&, const Status&) {}
    static void clearLists(CloudState& cloud)
    {
        cloud.azureVMInstances.clear();
        cloud.azureContainerApps.clear();
        cloud.azureSQLServers.clear();
    }
};

// ---- Google Cloud and Azure accounts --------------------------------------------------

template <typename Account>
void CorvelCloudController::connectCloudAccount()
{
    if (!m_window.helperAvailable()) {
        update([](CloudState& cloud) { cloud.*Account::error = Account::helperRequired(); });
        return;
    }
    // A raised flag blocks only while its refresh is still the newest work. Say refresh 4 is
    // pending and a sign-in takes 5: when the sign-in connects, the flag is still up but 4 differs
    // from 5, so a new refresh starts as 6. Without this test the sign-in would end with no
    // refresh of its own.
    const bool refreshing = m_state.*Account::refreshing && this->*Account::refreshGeneration == this->*Account::generation;
    if (refreshing || m_state.*Account::authInProgress || m_state.*Account::selectionInProgress) {
        return;
    }
    // Errors of the last round are dropped now because storeList only adds to them.
    update([](CloudState& cloud) {
        cloud.*Account::refreshing = true;
        (cloud.*Account::error).reset();
        (cloud.*Account::resourceErrors).clear();
    });
    // Ownership of the flag passes to the new number before the coroutine starts, since the
    // coroutine compares against it. In the example above, refresh 4 then finds 6 here and leaves
    // the flag alone.
    this->*Account::refreshGeneration = ++(this->*Account::generation);
    refreshCloudAccount<Account>(this->*Account::generation);
}

// Runs in steps: status, then the scopes where the provider has them, then the resources. After
// each wait it checks whether newer work has taken over, and if so it publishes nothing more.
// Except when the controller is gone, the paths out lower the refreshing flag if this run still
// holds it.
template <typename Account>
QCoro::Task<> CorvelCloudController::refreshCloudAccount(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    // The null test must come first, as the second half reads a member.
    auto stale = [&] { return !self || generation != this->*Account::generation; };
    // Only the refresh that holds the flag lowers it.
    auto end = [&] {
        if (self && generation == this->*Account::refreshGeneration) {
            update([](CloudState& cloud) { cloud.*Account::refreshing = false; });
        }
    };
    const auto status = co_await Account::fetchStatus();
    // Overtaken is not the same as replaced: a sign-out raises the count without starting a
    // refresh, so this run still holds the flag and has to lower it.
    if (stale()) {
        end();
        co_return;
    }
    // Without a status nothing can be said about the account, so the earlier status and rows are
    // removed along with the error being set.
    if (!status) {
        const QString message = describe(status.error());
        update([&](CloudState& cloud) {
            (cloud.*Account::status).reset();
            Account::clearLists(cloud);
            cloud.*Account::error = message;
            cloud.*Account::refreshing = false;
        });
        co_return;
    }
    const bool signedIn = Account::signedIn(*status);
    // The status is stored in both cases; signed out, the rows vanish and the flag drops in the
    // same change, so the views never show old resources beside a signed-out account.
    update([&](CloudState& cloud) {
        cloud.*Account::status = *status;
        if (!signedIn) {
            Account::clearLists(cloud);
            Account::noteSignedOut(cloud, *status);
            cloud.*Account::refreshing = false;
        }
    });
    if (!signedIn) {
        co_return;
    }
    // Decided at compile time by whether the account type has the member; for Azure the whole
    // block drops out.
    if constexpr (requires { Account::listScopes; }) {
        // The scopes to pick from come first. Stopped there: with no active
        // scope the step has lowered the flag; overtaken, `end` may.
        const bool listed = co_await (this->*Account::listScopes)(generation, Account::activeScope(*status).has_value());
        if (!listed) {
            if (stale()) {
                end();
            }
            co_return;
        }
    }
    // The loader returns quietly when overtaken and leaves the refreshing flag to its caller, so
    // `end` follows in either case.
    co_await (this->*Account::loadResources)(generation);
    end();
}

// Shared start of sign-in and sign-out; `body` is the coroutine to run. Both use one flag, so they
// cannot overlap. Raising the count as the body starts makes a pending refresh or selection stale,
// which keeps its late answer from overwriting the result of the sign-in or sign-out.
template <typename Account>
void CorvelCloudController::beginCloudAuthentication(QCoro::Task<> (CorvelCloudController::*body)(int))
{
    if (!m_window.helperAvailable() || m_state.*Account::authInProgress) {
        return;
    }
    update([](CloudState& cloud) {
        cloud.*Account::authInProgress = true;
        (cloud.*Account::error).reset();
    });
    (this->*body)(++(this->*Account::generation));
}

template <typename Account>
QCoro::Task<> CorvelCloudController::performCloudLogin(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    const auto done = co_await Account::login();
    if (!self) {
        co_return;
    }
    // Newer work may have begun meanwhile, since picking a scope is not blocked by a sign-in. The
    // flag is lowered regardless, as this run is the one that raised it, but an outdated failure
    // is not shown.
    const bool current = generation == this->*Account::generation;
    update([&](CloudState& cloud) {
        cloud.*Account::authInProgress = false;
        if (!done && current) {
            cloud.*Account::error = describe(done.error());
        }
    });
    // This must follow the change above: connecting returns early while the authentication flag is
    // up.
    if (done && current) {
        (this->*Account::connect)();
    }
}

template <typename Account>
QCoro::Task<> CorvelCloudController::performCloudLogout(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    // Every ending goes through here: the result is published only if nothing newer has started,
    // while the flag is lowered regardless. Both happen in one change.
    auto finish = [&](const std::function<void(CloudState&)>& publish) {
        const bool current = generation == this->*Account::generation;
        update([&](CloudState& cloud) {
            if (current) {
                publish(cloud);
            }
            cloud.*Account::authInProgress = false;
        });
    };
    const auto done = co_await Account::logout();
    if (!self) {
        co_return;
    }
    if (!done) {
        finish([&](CloudState& cloud) { cloud.*Account::error = describe(done.error()); });
        co_return;
    }
    // The status is asked for again instead of being assumed, so what is shown is what the helper
    // reports after the sign-out.
    const auto status = co_await Account::fetchStatus();
    if (!self) {
        co_return;
    }
    if (!status) {
        finish([&](CloudState& cloud) { cloud.*Account::error = describe(status.error()); });
        co_return;
    }
    // The old account's rows leave together with its status.
    finish([&](CloudState& cloud) {
        cloud.*Account::status = *status;
        Account::clearLists(cloud);
    });
}

template <typename Account>
void CorvelCloudController::selectCloudScope(const QString& scopeID)
{
    if (m_state.*Account::selectionInProgress) {
        return;
    }
    const auto& status = m_state.*Account::status;
    // Picking the scope that is already active costs no request. With no active scope the optional
    // is empty and compares unequal, so the selection goes ahead.
    if (status && Account::activeScope(*status) == scopeID) {
        return;
    }
    update([](CloudState& cloud) {
        cloud.*Account::selectionInProgress = true;
        (cloud.*Account::error).reset();
    });
    // Taking a new number stops a pending refresh from publishing resources of the previous scope.
    applyCloudScopeSelection<Account>(scopeID, ++(this->*Account::generation));
}

// The id is taken by value because the frame outlives the caller's reference. The steps are
// select, read the status again, then load the resources of the new scope.
template <typename Account>
QCoro::Task<> CorvelCloudController::applyCloudScopeSelection(QString scopeID, int generation)
{
    const QPointer<CorvelCloudController> self(this);
    auto stale = [&] { return !self || generation != this->*Account::generation; };
    // Lowers the selection flag on any outcome as long as the controller exists. No second counter
    // is needed as for refreshes: selectCloudScope refuses to start while the flag is up, so only
    // one run can hold it.
    auto end = [&](const std::optional<QString>& error) {
        if (!self) {
            return;
        }
        const bool current = generation == this->*Account::generation;
        update([&](CloudState& cloud) {
            if (error && current) {
                cloud.*Account::error = *error;
            }
            cloud.*Account::selectionInProgress = false;
        });
    };
    const auto selected = co_await Account::selectScope(scopeID);
    if (stale() || !selected) {
        // This branch also covers a selection that succeeded but was overtaken, in which case
        // there is no error to pass on.
        end(selected ? std::nullopt : std::optional(describe(selected.error())));
        co_return;
    }
    // The active scope shown comes from this answer, not from the id that was requested.
    const auto status = co_await Account::fetchStatus();
    if (stale() || !status) {
        end(status ? std::nullopt : std::optional(describe(status.error())));
        co_return;
    }
    // Errors belong to the previous scope and would otherwise remain beside lists that now load.
    // The old rows stay until each list is replaced in turn.
    update([&](CloudState& cloud) {
        cloud.*Account::status = *status;
        (cloud.*Account::resourceErrors).clear();
    });
    co_await (this->*Account::loadResources)(generation);
    end(std::nullopt);
}

// The AWS and Azure lists, one request after another: each list whatever
// became of the one before.
template <typename Account>
QCoro::Task<> CorvelCloudController::loadCloudResources(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    // A named entry, not structured bindings: clang 14 cannot capture those in a lambda.
    for (const CloudResourceList& entry : Account::resourceLists) {
        // For example, if the "ec2" request fails, that list becomes empty, its message goes under
        // "ec2", and the "appRunner" request is still made.
        const auto resources = co_await Account::fetchResources(*this, CorvelHelperProtocol::path(entry.route));
        // Leaves without touching the state; lowering the flag is up to the coroutine that awaits
        // this one.
        if (!self || generation != this->*Account::generation) {
            co_return;
        }
        // Each list is published as soon as it arrives, so the views fill step by step.
        update([&](CloudState& cloud) {
            storeList(cloud, resources, entry.list, Account::resourceErrors, QString::fromLatin1(entry.key));
        });
    }
}

// ---- Google Cloud ---------------------------------------------------------------------

void CorvelCloudController::connectGoogleCloud()
{
    connectCloudAccount<GoogleCloudAccount>();
}

// The projects to pick from; false when the refresh stops here (overtaken,
// or no active project whose resources to list).
QCoro::Task<bool> CorvelCloudController::listGoogleCloudProjects(int generation, bool activeProject)
{
    const QPointer<CorvelCloudController> self(this);
    const auto projects = co_await client().fetchGCloudProjects();
    if (!self || generation != m_gcloudGeneration) {
        co_return false;
    }
    // A failed project list is recorded but does not end the refresh: with an active project its
    // resources are still loaded.
    update([&](CloudState& cloud) {
        storeList(cloud, projects, &CloudState::gcloudProjects, &CloudState::gcloudResourceErrors, u"projects"_s);
    });
    // Resource rows make no sense without a project, but the projects just listed stay so that one
    // can be picked. The flag is lowered here because the caller does so only for an overtaken
    // refresh.
    if (!activeProject) {
        update([](CloudState& cloud) {
            cloud.gcloudRunServices.clear();
            cloud.gcloudComputeInstances.clear();
            cloud.gcloudSQLInstances.clear();
            cloud.gcloudRefreshing = false;
        });
        co_return false;
    }
    co_return true;
}

QCoro::Task<> CorvelCloudController::loadGoogleCloudResources(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    // Tested after each request and before its result is stored, so rows of a project that has
    // since been changed are not shown.
    auto stale = [&] { return !self || generation != m_gcloudGeneration; };
    constexpr auto errors = &CloudState::gcloudResourceErrors;
    // Each list whatever became of the one before.
    const auto services = co_await client().fetchGCloudRunServices();
    if (stale()) {
        co_return;
    }
    update([&](CloudState& cloud) { storeList(cloud, services, &CloudState::gcloudRunServices, errors, u"cloudRun"_s); });
    const auto instances = co_await client().fetchGCloudComputeInstances();
    if (stale()) {
        co_return;
    }
    update(
        [&](CloudState& cloud) { storeList(cloud, instances, &CloudState::gcloudComputeInstances, errors, u"compute"_s); });
    const auto databases = co_await client().fetchGCloudSQLInstances();
    if (stale()) {
        co_return;
    }
    update([&](CloudState& cloud) { storeList(cloud, databases, &CloudState::gcloudSQLInstances, errors, u"sql"_s); });
}

void CorvelCloudController::signInGoogleCloud()
{
    // A successful sign-in goes on to connectGoogleCloud by way of the account type, so the lists
    // load without another call.
    beginCloudAuthentication<GoogleCloudAccount>(&CorvelCloudController::performCloudLogin<GoogleCloudAccount>);
}

void CorvelCloudController::signOutGoogleCloud()
{
    beginCloudAuthentication<GoogleCloudAccount>(&CorvelCloudController::performCloudLogout<GoogleCloudAccount>);
}

void CorvelCloudController::selectGoogleCloudProject(const QString& projectID)
{
    if (!m_window.helperAvailable()) {
        return;
    }
    selectCloudScope<GoogleCloudAccount>(projectID);
}

// ---- AWS ------------------------------------------------------------------------------

void CorvelCloudController::connectAWS()
{
    if (!m_window.helperAvailable()) {
        update([](CloudState& cloud) {
            cloud.awsError = u"Corvel Helper is required to connect to AWS."_s;
        });
        return;
    }
    // The flag alone is enough here: the count is raised only below, after this test, so no newer
    // AWS work can start while a refresh is pending.
    if (m_state.awsRefreshing) {
        return;
    }
    update([](CloudState& cloud) {
        cloud.awsRefreshing = true;
        cloud.awsError.reset();
        cloud.awsResourceErrors.clear();
    });
    refreshAWS(++m_awsGeneration);
}

void CorvelCloudController::selectAWSProfile(const QString& profile)
{
    // A profile picked during a refresh is ignored, because that refresh will itself write the
    // profile and region from its answer.
    if (m_state.selectedAWSProfile == profile || m_state.awsRefreshing) {
        return;
    }
    update([&](CloudState& cloud) {
        cloud.selectedAWSProfile = profile;
        // The status describes the previous profile, so it is removed at once; the resource rows
        // stay until the refresh replaces or clears them.
        cloud.awsStatus.reset();
    });
    connectAWS();
}

QCoro::Task<> CorvelCloudController::refreshAWS(int generation)
{
    const QPointer<CorvelCloudController> self(this);
    auto stale = [&] { return !self || generation != m_awsGeneration; };
    // Needs no count comparison as in refreshCloudAccount, since no second AWS refresh can hold
    // the flag at the same time.
    auto end = [&] {
        if (self) {
            update([](CloudState& cloud) { cloud.awsRefreshing = false; });
        }
    };
    const auto status = co_await client().fetchAWSStatus(m_state.selectedAWSProfile, m_state.selectedAWSRegion);
    if (stale()) {
        end();
        co_return;
    }
    if (!status) {
        const QString message = describe(status.error());
        update([&](CloudState& cloud) {
            cloud.awsStatus.reset();
            AWSAccount::clearLists(cloud);
            cloud.awsError = message;
            cloud.awsRefreshing = false;
        });
        co_return;
    }
    // An installed tool without an account id counts as not connected.
    const bool connected = status->installed && status->accountID.has_value();
    update([&](CloudState& cloud) {
        cloud.awsStatus = *status;
        // The profile and region the helper reports replace the chosen ones. This has to happen
        // before the resources load, because AWSAccount::fetchResources reads both from the state
        // for each request.
        cloud.selectedAWSProfile = status->activeProfile;
        cloud.selectedAWSRegion = status->region;
        if (!connected) {
            AWSAccount::clearLists(cloud);
            cloud.awsRefreshing = false;
        }
    });
    if (!connected) {
        co_return;
    }
    // The flag stays up until the last list has been handled, which keeps the profile from
    // changing between two requests.
    co_await loadCloudResources<AWSAccount>(generation);
    end();
}

// ---- Azure ----------------------------------------------------------------------------

void CorvelCloudController::connectAzure()
{
    connectCloudAccount<AzureAccount>();
}

void CorvelCloudController::signInAzure()
{
    beginCloudAuthentication<AzureAccount>(&CorvelCloudController::performCloudLogin<AzureAccount>);
}

void CorvelCloudController::signOutAzure()
{
    beginCloudAuthentication<AzureAccount>(&CorvelCloudController::performCloudLogout<AzureAccount>);
}

void CorvelCloudController::selectAzureSubscription(const QString& subscriptionID)
{
    selectCloudScope<AzureAccount>(subscriptionID);
}

// ---- Links ----------------------------------------------------------------------------

bool CorvelCloudController::isCloudServiceLinked(const CorvelCloudServiceLink& link) const
{
    // Links are matched by id alone, so a saved link whose other details differ still counts as
    // linked. The id is worked out once, ahead of the search.
    const QString id = link.id();
    return std::any_of(m_state.cloudServiceLinks.cbegin(), m_state.cloudServiceLinks.cend(),
                       [&](const CorvelCloudServiceLink& saved) { return saved.id() == id; });
}

void CorvelCloudController::linkCloudService(const CorvelCloudServiceLink& link)
{
    // Write first, then read back: the state takes what the store now holds instead of being
    // edited separately.
    m_window.projectStore().setCloudServiceLink(link);
    readStoredLinks();
}

void CorvelCloudController::unlinkCloudService(const CorvelCloudServiceLink& link)
{
    // Removal goes by the same id that isCloudServiceLinked compares, so a link built afresh from
    // a listed resource can remove the saved one.
    m_window.projectStore().removeCloudServiceLink(link.id());
    readStoredLinks();
}

#include "moc_CorvelCloudController.cpp"
