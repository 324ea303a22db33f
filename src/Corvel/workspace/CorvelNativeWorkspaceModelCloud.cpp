// Docker and the Google Cloud, AWS and Azure browsers: the entries the
// services surface calls and the work they start through Corvel Helper.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelProjectStore.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;
using Client = CorvelExternalHelperClient;

namespace {

// Runs the Docker, Google Cloud, AWS and Azure work: plain methods check the guards, raise a busy
// flag in m_cloud and start a coroutine that writes the helper's answers back through updateCloud.
// A QCoro task runs from the moment it is called and carries on when the returned task is dropped,
// so flags and generation numbers must be set first. The coroutines hold a QPointer to the model
// and test it after an await, before touching members. Cloud provider work is numbered and
// outdated results are discarded, while Docker relies on two busy flags. Service links are copied
// from the project store.
QString describe(const CorvelExternalHelperError& error)
{
    return error.toCorvelError().localizedDescription();
}

Client& client()
{
    return Client::shared();
}

}  // namespace

// ---- Docker ---------------------------------------------------------------------------

void CorvelNativeWorkspaceModel::beginDockerRefresh()
{
    // The text goes into both the error and the status line. No flag is raised on this path, so
    // the refresh can be asked for again as soon as the helper is there.
    if (!m_helper.helperAvailable) {
        updateCloud([](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = u"Corvel Helper is required to connect to Docker outside the App Sandbox."_s;
            cloud.dockerStatus = *cloud.dockerError;
        });
        return;
    }
    // A refresh and a container action exclude each other because both end by replacing the lists.
    // Docker work carries no generation number, so two overlapping runs could finish in either
    // order and leave the older snapshot on show.
    if (m_cloud.dockerRefreshing || m_cloud.dockerOperationContainerID) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerRefreshing = true;
        cloud.dockerError.reset();
        cloud.dockerStatus = u"Connecting to Docker…"_s;
    });
    refreshDocker();
}

// Replaces the snapshot fields only. The status line is left alone, so the "completed" text that
// runDockerContainerAction wrote just before is still there once the lists have been read again.
void CorvelNativeWorkspaceModel::publishDockerSnapshot(const Client::DockerSnapshot& snapshot)
{
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerContext = snapshot.context;
        cloud.dockerServerVersion = snapshot.serverVersion;
        cloud.dockerContainers = snapshot.containers;
        cloud.dockerImages = snapshot.images;
        cloud.dockerNetworks = snapshot.networks;
        cloud.dockerVolumes = snapshot.volumes;
    });
}

// Expects dockerRefreshing to be up already. Success and failure both lower it, and the one exit
// that doesn't is the one where the model is gone.
QCoro::Task<> CorvelNativeWorkspaceModel::refreshDocker()
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto snapshot = co_await client().dockerStatus(m_projectURL);
    if (!self) {
        co_return;
    }
    // A failed read empties the whole Docker view, selection included, so containers from an
    // earlier read are not left looking current. The flag falls in the same update that shows the
    // message.
    if (!snapshot) {
        const QString message = describe(snapshot.error());
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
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
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerContext = snapshot->context;
        cloud.dockerServerVersion = snapshot->serverVersion;
        cloud.dockerContainers = snapshot->containers;
        cloud.dockerImages = snapshot->images;
        cloud.dockerNetworks = snapshot->networks;
        cloud.dockerVolumes = snapshot->volumes;
        // The selection survives only if its id is in the new list, so this has to follow the
        // assignment of dockerContainers. With "b" selected, a list of a, b, c keeps "b", a list
        // of a, c moves the selection to "a", and an empty list leaves nothing selected.
        const auto& selected = cloud.selectedDockerContainerID;
        const bool kept = selected && std::any_of(cloud.dockerContainers.cbegin(), cloud.dockerContainers.cend(),
                                                  [&](const auto& container) { return container.id == *selected; });
        if (!kept) {
            cloud.selectedDockerContainerID = cloud.dockerContainers.isEmpty()
                                                  ? std::nullopt
                                                  : std::optional(cloud.dockerContainers.first().id);
        }
        cloud.dockerStatus = u"Docker is connected · %1 containers · %2 images"_s.arg(cloud.dockerContainers.size())
                                 .arg(cloud.dockerImages.size());
        cloud.dockerRefreshing = false;
    });
}

void CorvelNativeWorkspaceModel::performDockerContainerAction(Client::DockerContainerOperation action,
                                                              const Client::DockerContainer& container)
{
    // The limit is one action for all containers together, not one for each: while "a" is being
    // worked on, a call for "b" returns without effect.
    if (m_cloud.dockerOperationContainerID || m_cloud.dockerRefreshing) {
        return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        // The id names the busy container and is also the lock tested above.
        cloud.dockerOperationContainerID = container.id;
        cloud.dockerError.reset();
        cloud.dockerStatus = u"Docker is trying to "_s + Client::dockerOperationWord(action) + u' ' + container.name + u"…"_s;
    });
    runDockerContainerAction(action, container);
}

// The container is taken by value because its name is read after the first await, when the
// caller's reference may no longer be valid. The action's answer is used only for success or
// failure; the new lists come from a second request.
QCoro::Task<> CorvelNativeWorkspaceModel::runDockerContainerAction(Client::DockerContainerOperation action,
                                                                   Client::DockerContainer container)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // Captures the raw this, so it may be called only after self has been tested. It also releases
    // the lock: an error exit that skipped it would leave later refreshes and actions refused.
    auto fail = [this](const CorvelExternalHelperError& error) {
        const QString message = describe(error);
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            cloud.dockerError = message;
            cloud.dockerStatus = message;
            cloud.dockerOperationContainerID.reset();
        });
    };
    const auto done = co_await client().dockerContainerAction(action, container.id, m_projectURL);
    if (!self) {
        co_return;
    }
    if (!done) {
        fail(done.error());
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.dockerStatus = container.name + u": "_s + Client::dockerOperationWord(action) + u" completed."_s;
    });
    const auto snapshot = co_await client().dockerStatus(m_projectURL);
    if (!self) {
        co_return;
    }
    // The action itself has succeeded by now, yet a failed read replaces its "completed" text with
    // the error and keeps the lists from before the action.
    if (!snapshot) {
        fail(snapshot.error());
        co_return;
    }
    publishDockerSnapshot(*snapshot);
    // The lock goes last, after the new lists are in, so no other Docker work can start from the
    // lists as they were before the action.
    updateCloud([](CorvelWorkspaceCloudState& cloud) { cloud.dockerOperationContainerID.reset(); });
}

// ---- Google Cloud ---------------------------------------------------------------------

void CorvelNativeWorkspaceModel::connectGoogleCloud()
{
    if (!m_helper.helperAvailable) {
        updateCloud([](CorvelWorkspaceCloudState& cloud) {
            cloud.gcloudError = u"Corvel Helper is required to connect to Google Cloud outside the App Sandbox."_s;
        });
        return;
    }
    // The flag alone does not block. Say refresh 4 is waiting when a sign-in takes number 5: once
    // the sign-in is done the flag may still be up, but 4 no longer equals 5, so refresh 6 may
    // start without waiting for refresh 4.
    const bool refreshing = m_cloud.gcloudRefreshing && m_gcloudRefreshGeneration == m_gcloudGeneration;
    if (refreshing || m_cloud.gcloudAuthInProgress || m_cloud.gcloudProjectSelectionInProgress) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudRefreshing = true;
        cloud.gcloudError.reset();
        cloud.gcloudResourceErrors.clear();
    });
    // The new number is also recorded as the refresh's own. Sign-in, sign-out and project
    // selection raise only m_gcloudGeneration, and the gap between the two numbers is what marks a
    // refresh as overtaken.
    m_gcloudRefreshGeneration = ++m_gcloudGeneration;
    refreshGoogleCloud(m_gcloudGeneration);
}

QCoro::Task<> CorvelNativeWorkspaceModel::refreshGoogleCloud(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // The order matters: self is tested first, so the generation of a destroyed model is not read.
    // self lives in the coroutine frame and therefore outlasts the model.
    auto stale = [&] { return !self || generation != m_gcloudGeneration; };
    // Only the refresh that holds the flag lowers it.
    auto end = [&] {
        // If refresh 4 was overtaken by a project selection numbered 5, the recorded number is
        // still 4 and the flag is lowered here. If refresh 6 has started since, the recorded
        // number is 6 and refresh 4 leaves the flag to it.
        if (self && generation == m_gcloudRefreshGeneration) {
            updateCloud([](CorvelWorkspaceCloudState& cloud) { cloud.gcloudRefreshing = false; });
        }
    };
    const auto status = co_await client().fetchGCloudStatus();
    if (stale()) {
        end();
        co_return;
    }
    if (!status) {
        // A run that is not stale still owns the flag, because connectGoogleCloud moves both
        // numbers together. It can therefore lower the flag directly, in the same update that
        // empties the view.
        const QString message = describe(status.error());
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            cloud.gcloudStatus.reset();
            cloud.gcloudProjects.clear();
            cloud.gcloudRunServices.clear();
            cloud.gcloudComputeInstances.clear();
            cloud.gcloudSQLInstances.clear();
            cloud.gcloudError = message;
            cloud.gcloudRefreshing = false;
        });
        co_return;
    }
    // Signed in means both an installed CLI and an active account. With the CLI but no account,
    // the lists are emptied and gcloudError stays unset, so gcloudStatus alone tells the state;
    // only a missing CLI sets the error.
    const bool signedIn = status->installed && status->activeAccount.has_value();
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudStatus = *status;
        if (!signedIn) {
            cloud.gcloudProjects.clear();
            cloud.gcloudRunServices.clear();
            cloud.gcloudComputeInstances.clear();
            cloud.gcloudSQLInstances.clear();
            if (!status->installed) {
                cloud.gcloudError = status->message.value_or(u"Google Cloud CLI was not found."_s);
            }
            cloud.gcloudRefreshing = false;
        }
    });
    if (!signedIn) {
        co_return;
    }
    const auto projects = co_await client().fetchGCloudProjects();
    if (stale()) {
        end();
        co_return;
    }
    // A failed project list does not end the refresh. Its error is filed under "projects", and the
    // resources are still loaded if the status named an active project.
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        if (projects) {
            cloud.gcloudProjects = *projects;
        } else {
            cloud.gcloudProjects.clear();
            cloud.gcloudResourceErrors.insert(u"projects"_s, describe(projects.error()));
        }
    });
    // The resource requests take no project argument, so without an active project there is
    // nothing to ask for, and lists left from an earlier project are emptied.
    if (!status->activeProject) {
        updateCloud([](CorvelWorkspaceCloudState& cloud) {
            cloud.gcloudRunServices.clear();
            cloud.gcloudComputeInstances.clear();
            cloud.gcloudSQLInstances.clear();
            cloud.gcloudRefreshing = false;
        });
        co_return;
    }
    co_await loadGoogleCloudResources(generation);
    // The load may have stopped early because the model is gone or the number outdated, and it
    // does not report which. end() makes its own checks, so it can be called in either case.
    end();
}

// Shared by the refresh and the project selection, each of which lowers its own flag afterwards.
// Callers must empty gcloudResourceErrors beforehand, because a list that loads well does not
// remove an error already stored under its key.
QCoro::Task<> CorvelNativeWorkspaceModel::loadGoogleCloudResources(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto stale = [&] { return !self || generation != m_gcloudGeneration; };
    // Each list whatever became of the one before.
    const auto services = co_await client().fetchGCloudRunServices();
    if (stale()) {
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        // A failure stores an empty list together with an error under the list's key, which is how
        // it can be told from a project that simply has no services.
        cloud.gcloudRunServices = services.value_or(QList<Client::GCloudRunService>{});
        if (!services) {
            cloud.gcloudResourceErrors.insert(u"cloudRun"_s, describe(services.error()));
        }
    });
    const auto instances = co_await client().fetchGCloudComputeInstances();
    if (stale()) {
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudComputeInstances = instances.value_or(QList<Client::GCloudComputeInstance>{});
        if (!instances) {
            cloud.gcloudResourceErrors.insert(u"compute"_s, describe(instances.error()));
        }
    });
    const auto databases = co_await client().fetchGCloudSQLInstances();
    if (stale()) {
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudSQLInstances = databases.value_or(QList<Client::GCloudSQLInstance>{});
        if (!databases) {
            cloud.gcloudResourceErrors.insert(u"sql"_s, describe(databases.error()));
        }
    });
}

// Common start of sign-in and sign-out; body is the coroutine to run and receives the new number.
// Raising the number outdates a refresh or selection still under way, so its late answers are not
// written over the outcome.
void CorvelNativeWorkspaceModel::beginGoogleCloudAuthentication(QCoro::Task<> (CorvelNativeWorkspaceModel::*body)(int))
{
    if (!m_helper.helperAvailable || m_cloud.gcloudAuthInProgress) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudAuthInProgress = true;
        cloud.gcloudError.reset();
    });
    (this->*body)(++m_gcloudGeneration);
}

void CorvelNativeWorkspaceModel::signInGoogleCloud()
{
    beginGoogleCloudAuthentication(&CorvelNativeWorkspaceModel::performGoogleCloudLogin);
}

void CorvelNativeWorkspaceModel::signOutGoogleCloud()
{
    beginGoogleCloudAuthentication(&CorvelNativeWorkspaceModel::performGoogleCloudLogout);
}

QCoro::Task<> CorvelNativeWorkspaceModel::performGoogleCloudLogin(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto done = co_await client().gcloudCommand(u"POST"_s, u"v1/gcloud/login"_s, std::nullopt, 605.0);
    if (!self) {
        co_return;
    }
    // A project selection may begin during the login and take a newer number. The login's outcome,
    // good or bad, is then ignored, but its flag still falls: beginGoogleCloudAuthentication
    // admits one holder at a time, and nobody else would lower it.
    const bool current = generation == m_gcloudGeneration;
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudAuthInProgress = false;
        if (!done && current) {
            cloud.gcloudError = describe(done.error());
        }
    });
    // This has to follow the update above, since connectGoogleCloud returns at once while
    // gcloudAuthInProgress is up. The refresh takes its own number, so login 5 leads to refresh 6.
    if (done && current) {
        connectGoogleCloud();
    }
}

QCoro::Task<> CorvelNativeWorkspaceModel::performGoogleCloudLogout(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // Ends the sign-out on each path where the model still lives. publish is applied only while
    // the number is current, judged at the moment of the call, but the flag is lowered either way;
    // otherwise sign-in and sign-out would stay refused.
    auto finish = [&](const std::function<void(CorvelWorkspaceCloudState&)>& publish) {
        const bool current = generation == m_gcloudGeneration;
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            if (current) {
                publish(cloud);
            }
            cloud.gcloudAuthInProgress = false;
        });
    };
    const auto done = co_await client().gcloudCommand(u"POST"_s, u"v1/gcloud/logout"_s, std::nullopt, 125.0);
    if (!self) {
        co_return;
    }
    // A failed logout adds the error and leaves the status and lists as they were.
    if (!done) {
        finish([&](CorvelWorkspaceCloudState& cloud) { cloud.gcloudError = describe(done.error()); });
        co_return;
    }
    const auto status = co_await client().fetchGCloudStatus();
    if (!self) {
        co_return;
    }
    if (!status) {
        finish([&](CorvelWorkspaceCloudState& cloud) { cloud.gcloudError = describe(status.error()); });
        co_return;
    }
    // The status is read back rather than assumed, and the lists are dropped whatever account it
    // names. No refresh follows, so they stay empty until the next connect or project selection.
    finish([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudStatus = *status;
        cloud.gcloudProjects.clear();
        cloud.gcloudRunServices.clear();
        cloud.gcloudComputeInstances.clear();
        cloud.gcloudSQLInstances.clear();
    });
}

void CorvelNativeWorkspaceModel::selectGoogleCloudProject(const QString& projectID)
{
    if (!m_helper.helperAvailable || m_cloud.gcloudProjectSelectionInProgress) {
        return;
    }
    // An absent active project is unequal to any id, so a first choice goes through. Choosing the
    // project that is already active returns before a number is taken, which leaves a running
    // refresh undisturbed.
    if (m_cloud.gcloudStatus && m_cloud.gcloudStatus->activeProject == projectID) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudProjectSelectionInProgress = true;
        cloud.gcloudError.reset();
    });
    applyGoogleCloudProjectSelection(projectID, ++m_gcloudGeneration);
}

// Selects the project, reads the status back and loads the resources under one number, which makes
// up for the refresh that this number outdated. The project list is not fetched again. projectID
// is a copy because the caller's reference may end at the first suspension.
QCoro::Task<> CorvelNativeWorkspaceModel::applyGoogleCloudProjectSelection(QString projectID, int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto stale = [&] { return !self || generation != m_gcloudGeneration; };
    auto end = [&](const std::optional<QString>& error) {
        if (!self) {
            return;
        }
        // The number decides only whether the error is shown. The flag is lowered regardless,
        // because selectGoogleCloudProject refuses a second selection while it is up, so this run
        // is its holder.
        const bool current = generation == m_gcloudGeneration;
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            if (error && current) {
                cloud.gcloudError = *error;
            }
            cloud.gcloudProjectSelectionInProgress = false;
        });
    };
    const auto selected = co_await client().selectGCloudProject(projectID);
    // Outdated and failed runs leave together. An outdated run whose request succeeded passes no
    // error; a failed one passes its text, which end() drops if the number has moved on.
    if (stale() || !selected) {
        end(selected ? std::nullopt : std::optional(describe(selected.error())));
        co_return;
    }
    const auto status = co_await client().fetchGCloudStatus();
    if (stale() || !status) {
        end(status ? std::nullopt : std::optional(describe(status.error())));
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.gcloudStatus = *status;
        // Errors of the former project stay until the new status is known. They must go before the
        // load below, which only adds entries.
        cloud.gcloudResourceErrors.clear();
    });
    co_await loadGoogleCloudResources(generation);
    end(std::nullopt);
}

// ---- AWS ------------------------------------------------------------------------------

void CorvelNativeWorkspaceModel::connectAWS()
{
    if (!m_helper.helperAvailable) {
        updateCloud([](CorvelWorkspaceCloudState& cloud) {
            cloud.awsError = u"Corvel Helper is required to connect to AWS outside the App Sandbox."_s;
        });
        return;
    }
    // No generation is compared here, unlike for Google Cloud: refreshAWS lowers the flag on every
    // path where the model lives, so the flag alone tells that a run is under way.
    if (m_cloud.awsRefreshing) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.awsRefreshing = true;
        cloud.awsError.reset();
        cloud.awsResourceErrors.clear();
    });
    refreshAWS(++m_awsGeneration);
}

void CorvelNativeWorkspaceModel::selectAWSProfile(const QString& profile)
{
    // Refused during a refresh because loadAWSResources reads the selected profile before each
    // request. A change midway would mix the lists of two profiles, and connectAWS would refuse to
    // load them again.
    if (m_cloud.selectedAWSProfile == profile || m_cloud.awsRefreshing) {
        return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.selectedAWSProfile = profile;
        // The status describes the former profile, so it goes before the new one is asked about.
        // If the helper is unavailable, connectAWS only sets the error, and the new choice stays
        // without a status.
        cloud.awsStatus.reset();
    });
    connectAWS();
}

QCoro::Task<> CorvelNativeWorkspaceModel::refreshAWS(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto stale = [&] { return !self || generation != m_awsGeneration; };
    // No owner check is needed: connectAWS admits one refresh at a time, so the flag belongs to
    // this run.
    auto end = [&] {
        if (self) {
            updateCloud([](CorvelWorkspaceCloudState& cloud) { cloud.awsRefreshing = false; });
        }
    };
    auto clearLists = [](CorvelWorkspaceCloudState& cloud) {
        cloud.awsEC2Instances.clear();
        cloud.awsAppRunnerServices.clear();
        cloud.awsRDSInstances.clear();
    };
    const auto status = co_await client().fetchAWSStatus(m_cloud.selectedAWSProfile, m_cloud.selectedAWSRegion);
    if (stale()) {
        end();
        co_return;
    }
    if (!status) {
        const QString message = describe(status.error());
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            cloud.awsStatus.reset();
            clearLists(cloud);
            cloud.awsError = message;
            cloud.awsRefreshing = false;
        });
        co_return;
    }
    // An installed CLI is not enough. Without an account id the lists are emptied and no resource
    // request is sent, while awsError stays unset.
    const bool connected = status->installed && status->accountID.has_value();
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.awsStatus = *status;
        // The profile and region in the answer replace the selection, connected or not, so the
        // resource requests that follow use the values this status was given for.
        cloud.selectedAWSProfile = status->activeProfile;
        cloud.selectedAWSRegion = status->region;
        if (!connected) {
            clearLists(cloud);
            cloud.awsRefreshing = false;
        }
    });
    if (!connected) {
        co_return;
    }
    co_await loadAWSResources(generation);
    end();
}

QCoro::Task<> CorvelNativeWorkspaceModel::loadAWSResources(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    using List = QList<Client::CloudResource> CorvelWorkspaceCloudState::*;
    // A row ties a request path to the list it fills and the key its error is filed under. A
    // further list needs a row here and a line in refreshAWS's clearLists, or it would outlive a
    // lost connection.
    const std::tuple<const char*, List, const char*> lists[] = {
        {"v1/aws/ec2/instances", &CorvelWorkspaceCloudState::awsEC2Instances, "ec2"},
        {"v1/aws/apprunner/services", &CorvelWorkspaceCloudState::awsAppRunnerServices, "appRunner"},
        {"v1/aws/rds/instances", &CorvelWorkspaceCloudState::awsRDSInstances, "rds"}};
    for (const auto& [path, list, key] : lists) {
        // The profile and region as they are now, for every request.
        const QJsonObject body = Client::makeAWSRequestBody(m_cloud.selectedAWSProfile, m_cloud.selectedAWSRegion);
        const auto resources =
            co_await client().fetchCloudResources(u"POST"_s, QString::fromLatin1(path), body, u"AWS"_s);
        if (!self || generation != m_awsGeneration) {
            co_return;
        }
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            // If the first request fails, awsEC2Instances becomes empty, awsResourceErrors gets
            // the message under "ec2", and the loop still goes on to App Runner.
            cloud.*list = resources.value_or(QList<Client::CloudResource>{});
            if (!resources) {
                cloud.awsResourceErrors.insert(QString::fromLatin1(key), describe(resources.error()));
            }
        });
    }
}

// ---- Azure ----------------------------------------------------------------------------

void CorvelNativeWorkspaceModel::connectAzure()
{
    if (!m_helper.helperAvailable) {
        updateCloud([](CorvelWorkspaceCloudState& cloud) {
            cloud.azureError = u"Corvel Helper is required to connect to Azure outside the App Sandbox."_s;
        });
        return;
    }
    // A raised flag blocks only while its refresh is current. If subscription selection 8 has
    // outdated refresh 7 and is itself finished, refresh 9 may start even though 7 is still
    // waiting for an answer.
    const bool refreshing = m_cloud.azureRefreshing && m_azureRefreshGeneration == m_azureGeneration;
    if (refreshing || m_cloud.azureAuthInProgress || m_cloud.azureSubscriptionSelectionInProgress) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.azureRefreshing = true;
        cloud.azureError.reset();
        cloud.azureResourceErrors.clear();
    });
    m_azureRefreshGeneration = ++m_azureGeneration;
    refreshAzure(m_azureGeneration);
}

QCoro::Task<> CorvelNativeWorkspaceModel::refreshAzure(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto stale = [&] { return !self || generation != m_azureGeneration; };
    // Only the refresh that holds the flag lowers it.
    auto end = [&] {
        // In that case refresh 7 wakes to find 9 recorded and leaves the flag up. Had no new
        // refresh started, 7 would still be recorded and would lower it here.
        if (self && generation == m_azureRefreshGeneration) {
            updateCloud([](CorvelWorkspaceCloudState& cloud) { cloud.azureRefreshing = false; });
        }
    };
    auto clearLists = [](CorvelWorkspaceCloudState& cloud) {
        cloud.azureVMInstances.clear();
        cloud.azureContainerApps.clear();
        cloud.azureSQLServers.clear();
    };
    const auto status = co_await client().fetchAzureStatus();
    if (stale()) {
        end();
        co_return;
    }
    if (!status) {
        const QString message = describe(status.error());
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            cloud.azureStatus.reset();
            clearLists(cloud);
            cloud.azureError = message;
            cloud.azureRefreshing = false;
        });
        co_return;
    }
    // Connected means an installed CLI and an active subscription. Otherwise the status is still
    // published, the lists are emptied and the refresh ends without setting azureError.
    const bool connected = status->installed && status->activeSubscriptionID.has_value();
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.azureStatus = *status;
        if (!connected) {
            clearLists(cloud);
            cloud.azureRefreshing = false;
        }
    });
    if (!connected) {
        co_return;
    }
    co_await loadAzureResources(generation);
    end();
}

QCoro::Task<> CorvelNativeWorkspaceModel::loadAzureResources(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    using List = QList<Client::CloudResource> CorvelWorkspaceCloudState::*;
    // Unlike the AWS requests, these carry no body and do not name the subscription. That is why
    // applyAzureSubscriptionSelection has to complete the selection before it loads.
    const std::tuple<const char*, List, const char*> lists[] = {
        {"v1/azure/vm/instances", &CorvelWorkspaceCloudState::azureVMInstances, "vm"},
        {"v1/azure/container-apps", &CorvelWorkspaceCloudState::azureContainerApps, "containerApps"},
        {"v1/azure/sql/servers", &CorvelWorkspaceCloudState::azureSQLServers, "sql"}};
    for (const auto& [path, list, key] : lists) {
        const auto resources =
            co_await client().fetchCloudResources(u"GET"_s, QString::fromLatin1(path), std::nullopt, u"Azure"_s);
        // An outdated run stops without sending the remaining requests. Lists it has already
        // stored stay until other work replaces or clears them.
        if (!self || generation != m_azureGeneration) {
            co_return;
        }
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            cloud.*list = resources.value_or(QList<Client::CloudResource>{});
            if (!resources) {
                cloud.azureResourceErrors.insert(QString::fromLatin1(key), describe(resources.error()));
            }
        });
    }
}

// A refresh under way is not waited for: the raised number outdates it, and it stops at its next
// answer without storing it.
void CorvelNativeWorkspaceModel::beginAzureAuthentication(QCoro::Task<> (CorvelNativeWorkspaceModel::*body)(int))
{
    if (!m_helper.helperAvailable || m_cloud.azureAuthInProgress) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.azureAuthInProgress = true;
        cloud.azureError.reset();
    });
    (this->*body)(++m_azureGeneration);
}

void CorvelNativeWorkspaceModel::signInAzure()
{
    beginAzureAuthentication(&CorvelNativeWorkspaceModel::performAzureLogin);
}

void CorvelNativeWorkspaceModel::signOutAzure()
{
    beginAzureAuthentication(&CorvelNativeWorkspaceModel::performAzureLogout);
}

QCoro::Task<> CorvelNativeWorkspaceModel::performAzureLogin(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto done = co_await client().cloudCommand(u"POST"_s, u"v1/azure/login"_s, std::nullopt, u"Azure"_s, 605.0);
    if (!self) {
        co_return;
    }
    // A subscription selection can take a newer number while the login waits. In that case neither
    // the error nor the follow-up refresh happens, and only the flag is lowered.
    const bool current = generation == m_azureGeneration;
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.azureAuthInProgress = false;
        if (!done && current) {
            cloud.azureError = describe(done.error());
        }
    });
    // Runs after azureAuthInProgress is down, because connectAzure refuses to start while it is
    // up.
    if (done && current) {
        connectAzure();
    }
}

QCoro::Task<> CorvelNativeWorkspaceModel::performAzureLogout(int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto finish = [&](const std::function<void(CorvelWorkspaceCloudState&)>& publish) {
        // Worked out when finish is called, after the last await, so a selection made during
        // either request counts. Only the publishing depends on it.
        const bool current = generation == m_azureGeneration;
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            if (current) {
                publish(cloud);
            }
            cloud.azureAuthInProgress = false;
        });
    };
    const auto done = co_await client().cloudCommand(u"POST"_s, u"v1/azure/logout"_s, std::nullopt, u"Azure"_s, 65.0);
    if (!self) {
        co_return;
    }
    if (!done) {
        finish([&](CorvelWorkspaceCloudState& cloud) { cloud.azureError = describe(done.error()); });
        co_return;
    }
    const auto status = co_await client().fetchAzureStatus();
    if (!self) {
        co_return;
    }
    // The logout has gone through here, but with no status to show, the old status and lists stay
    // and only the error is added.
    if (!status) {
        finish([&](CorvelWorkspaceCloudState& cloud) { cloud.azureError = describe(status.error()); });
        co_return;
    }
    finish([&](CorvelWorkspaceCloudState& cloud) {
        cloud.azureStatus = *status;
        cloud.azureVMInstances.clear();
        cloud.azureContainerApps.clear();
        cloud.azureSQLServers.clear();
    });
}

void CorvelNativeWorkspaceModel::selectAzureSubscription(const QString& subscriptionID)
{
    if (m_cloud.azureSubscriptionSelectionInProgress) {
        return;
    }
    // Choosing the subscription already active does nothing, and takes no number that would
    // outdate a running refresh. With no status read yet, any choice goes through.
    if (m_cloud.azureStatus && m_cloud.azureStatus->activeSubscriptionID == subscriptionID) {
        return;
    }
    updateCloud([](CorvelWorkspaceCloudState& cloud) {
        cloud.azureSubscriptionSelectionInProgress = true;
        cloud.azureError.reset();
    });
    applyAzureSubscriptionSelection(subscriptionID, ++m_azureGeneration);
}

// subscriptionID is a copy held in the coroutine frame, as the caller's reference may not last
// until the request is done.
QCoro::Task<> CorvelNativeWorkspaceModel::applyAzureSubscriptionSelection(QString subscriptionID, int generation)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto stale = [&] { return !self || generation != m_azureGeneration; };
    auto end = [&](const std::optional<QString>& error) {
        if (!self) {
            return;
        }
        const bool current = generation == m_azureGeneration;
        updateCloud([&](CorvelWorkspaceCloudState& cloud) {
            // An error from an overtaken selection is dropped, so it can't appear over the state
            // of newer work, such as a sign-in started meanwhile.
            if (error && current) {
                cloud.azureError = *error;
            }
            cloud.azureSubscriptionSelectionInProgress = false;
        });
    };
    const auto selected = co_await client().selectAzureSubscription(subscriptionID);
    if (stale() || !selected) {
        end(selected ? std::nullopt : std::optional(describe(selected.error())));
        co_return;
    }
    const auto status = co_await client().fetchAzureStatus();
    // The selection has been made by this point. If only the status read fails, azureStatus keeps
    // naming the former subscription and the error is shown beside it.
    if (stale() || !status) {
        end(status ? std::nullopt : std::optional(describe(status.error())));
        co_return;
    }
    updateCloud([&](CorvelWorkspaceCloudState& cloud) {
        cloud.azureStatus = *status;
        cloud.azureResourceErrors.clear();
    });
    co_await loadAzureResources(generation);
    // Also reached when the load stopped early, so the selection flag does not stay up after an
    // overtaken run.
    end(std::nullopt);
}

// ---- Links ----------------------------------------------------------------------------

bool CorvelNativeWorkspaceModel::isCloudServiceLinked(const CorvelCloudServiceLink& link) const
{
    // Links are matched by id alone: a link whose other fields differ from the saved one still
    // counts as linked.
    const QString id = link.id();
    return std::any_of(m_cloud.cloudServiceLinks.cbegin(), m_cloud.cloudServiceLinks.cend(),
                       [&](const CorvelCloudServiceLink& saved) { return saved.id() == id; });
}

void CorvelNativeWorkspaceModel::linkCloudService(const CorvelCloudServiceLink& link)
{
    // The store is changed first and its whole list is then copied into the model, so the panel
    // shows what the store holds after the call and not what was passed in.
    m_projectStore->setCloudServiceLink(link);
    updateCloud([this](CorvelWorkspaceCloudState& cloud) { cloud.cloudServiceLinks = m_projectStore->project.cloudServiceLinks; });
}

void CorvelNativeWorkspaceModel::unlinkCloudService(const CorvelCloudServiceLink& link)
{
    // Only the id reaches the store, so a link built afresh with the same id removes the saved
    // one.
    m_projectStore->removeCloudServiceLink(link.id());
    updateCloud([this](CorvelWorkspaceCloudState& cloud) { cloud.cloudServiceLinks = m_projectStore->project.cloudServiceLinks; });
}
