#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

#include "CorvelCloudState.h"

class CorvelProjectStore;

// Docker and the Google Cloud, AWS and Azure browsers of one project
// window, owned by its workspace model: the entries the services surface
// calls, the work they start through Corvel Helper, and the state that
// work publishes (`changed` fires only when it really changed). Main
// thread only; every task holds the controller weakly.
//
// Each entry checks the helper and its provider's busy flags, sets them,
// and starts the provider's work. A provider's operations carry a
// generation, bumped when any of them starts: a body overtaken by a newer
// operation publishes nothing and only clears its own flag.
class CorvelCloudController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window, asked when needed.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        std::function<bool()> helperAvailable;
        // The Docker refresh of the window's services seam (which tests
        // replace); the application's own calls `beginDockerRefresh()`.
        std::function<void()> connectDocker;
    };

    CorvelCloudController(Window window, QObject* parent = nullptr);

    const CorvelWorkspaceCloudState& state() const { return m_state; }

    // Takes the services linked to the project as stored.
    void readStoredLinks();

    // ---- Docker ------------------------------------------------------------
    // The Docker refresh through the window's services seam.
    void connectDocker();
    // The refresh itself: refused without the helper (with a message) and
    // while a refresh or a container action runs.
    void beginDockerRefresh();
    void performDockerContainerAction(CorvelExternalHelperClient::DockerContainerOperation action,
                                      const CorvelExternalHelperClient::DockerContainer& container);
    void selectDockerContainer(const QString& containerID);
    // What the services surface says of its Docker Desktop launch.
    void reportDockerDesktopMissing();
    void reportDockerDesktopStarting();

    // ---- Google Cloud, AWS and Azure ------------------------------------
    void connectGoogleCloud();
    void signInGoogleCloud();
    void signOutGoogleCloud();
    void selectGoogleCloudProject(const QString& projectID);
    void connectAWS();
    void selectAWSProfile(const QString& profile);
    void connectAzure();
    void signInAzure();
    void signOutAzure();
    void selectAzureSubscription(const QString& subscriptionID);

    // ---- Links ---------------------------------------------------------------
    // Whether the project's links hold one with the link's id.
    bool isCloudServiceLinked(const CorvelCloudServiceLink& link) const;
    // One link per provider: replaces the provider's earlier link. Saved
    // with the project.
    void linkCloudService(const CorvelCloudServiceLink& link);
    void unlinkCloudService(const CorvelCloudServiceLink& link);

Q_SIGNALS:
    void changed();

private:
    // Tests set up a state through it.
    friend struct CorvelCloudControllerTestAccess;
    void update(const std::function<void(CorvelWorkspaceCloudState&)>& change);

    QCoro::Task<> refreshDocker();
    QCoro::Task<> runDockerContainerAction(CorvelExternalHelperClient::DockerContainerOperation action,
                                           CorvelExternalHelperClient::DockerContainer container);
    void publishDockerSnapshot(const CorvelExternalHelperClient::DockerSnapshot& snapshot);
    // Which state, counters and helper calls each provider's flows use; the
    // Google Cloud and Azure accounts share one sign-in, refresh and switch.
    struct GoogleCloudAccount;
    struct AWSAccount;
    struct AzureAccount;
    template <typename Account>
    void connectCloudAccount();
    template <typename Account>
    QCoro::Task<> refreshCloudAccount(int generation);
    template <typename Account>
    void beginCloudAuthentication(QCoro::Task<> (CorvelCloudController::*body)(int));
    template <typename Account>
    QCoro::Task<> performCloudLogin(int generation);
    template <typename Account>
    QCoro::Task<> performCloudLogout(int generation);
    template <typename Account>
    void selectCloudScope(const QString& scopeID);
    template <typename Account>
    QCoro::Task<> applyCloudScopeSelection(QString scopeID, int generation);
    template <typename Account>
    QCoro::Task<> loadCloudResources(int generation);
    QCoro::Task<bool> listGoogleCloudProjects(int generation, bool activeProject);
    QCoro::Task<> loadGoogleCloudResources(int generation);
    QCoro::Task<> refreshAWS(int generation);

    Window m_window;
    CorvelWorkspaceCloudState m_state;
    int m_gcloudGeneration = 0;
    int m_awsGeneration = 0;
    int m_azureGeneration = 0;
    // The generation whose refresh holds the provider's refreshing flag: a
    // refresh overtaken by a sign-in or a switch no longer holds back the next.
    int m_gcloudRefreshGeneration = 0;
    int m_azureRefreshGeneration = 0;
};
