#include "CorvelHelperProtocol.h"

#include <QLatin1StringView>

#include <array>
#include <cstddef>
#include <utility>

namespace CorvelHelperProtocol {

namespace {

struct RouteWords {
    CorvelHelperRoute route;
    QLatin1StringView path;
    QLatin1StringView method;
};

constexpr QLatin1StringView kGet("GET");
constexpr QLatin1StringView kPost("POST");

// In the enum's order, each row naming its case, so that a row out of place
// does not compile.
constexpr RouteWords kRoutes[] = {
    {CorvelHelperRoute::status, QLatin1StringView("v1/status"), kGet},
    {CorvelHelperRoute::helperTechnicalStatus, QLatin1StringView("v1/helper/technical-status"), kGet},
    {CorvelHelperRoute::helperRestart, QLatin1StringView("v1/helper/restart"), kPost},
    {CorvelHelperRoute::helperUninstall, QLatin1StringView("v1/helper/uninstall"), kPost},
    {CorvelHelperRoute::mcpEnabled, QLatin1StringView("v1/mcp/enabled"), kPost},
    {CorvelHelperRoute::pythonRun, QLatin1StringView("v1/python/run"), kPost},
    {CorvelHelperRoute::pythonRunStart, QLatin1StringView("v1/python/run/start"), kPost},
    {CorvelHelperRoute::pythonRunRead, QLatin1StringView("v1/python/run/read"), kPost},
    {CorvelHelperRoute::pythonRunInput, QLatin1StringView("v1/python/run/input"), kPost},
    {CorvelHelperRoute::pythonRunClose, QLatin1StringView("v1/python/run/close"), kPost},
    {CorvelHelperRoute::processStop, QLatin1StringView("v1/process/stop"), kPost},
    {CorvelHelperRoute::projectTask, QLatin1StringView("v1/project/task"), kPost},
    {CorvelHelperRoute::projectCoverage, QLatin1StringView("v1/project/coverage"), kPost},
    {CorvelHelperRoute::projectLanguageFeature, QLatin1StringView("v1/project/language-feature"), kPost},
    {CorvelHelperRoute::terminalStart, QLatin1StringView("v1/terminal/start"), kPost},
    {CorvelHelperRoute::terminalRead, QLatin1StringView("v1/terminal/read"), kPost},
    {CorvelHelperRoute::terminalWrite, QLatin1StringView("v1/terminal/write"), kPost},
    {CorvelHelperRoute::terminalResize, QLatin1StringView("v1/terminal/resize"), kPost},
    {CorvelHelperRoute::terminalSignal, QLatin1StringView("v1/terminal/signal"), kPost},
    {CorvelHelperRoute::terminalClose, QLatin1StringView("v1/terminal/close"), kPost},
    {CorvelHelperRoute::debugStart, QLatin1StringView("v1/debug/start"), kPost},
    {CorvelHelperRoute::debugWrite, QLatin1StringView("v1/debug/write"), kPost},
    {CorvelHelperRoute::debugRead, QLatin1StringView("v1/debug/read"), kPost},
    {CorvelHelperRoute::debugClose, QLatin1StringView("v1/debug/close"), kPost},
    {CorvelHelperRoute::projectEnvironment, QLatin1StringView("v1/project/environment"), kPost},
    {CorvelHelperRoute::projectEnsureVirtualEnvironment, QLatin1StringView("v1/project/ensure-venv"), kPost},
    {CorvelHelperRoute::pipInstall, QLatin1StringView("v1/pip/install"), kPost},
    {CorvelHelperRoute::githubAccounts, QLatin1StringView("v1/github/accounts"), kGet},
    {CorvelHelperRoute::githubLogin, QLatin1StringView("v1/github/login"), kPost},
    {CorvelHelperRoute::githubSwitch, QLatin1StringView("v1/github/switch"), kPost},
    {CorvelHelperRoute::githubLogout, QLatin1StringView("v1/github/logout"), kPost},
    {CorvelHelperRoute::gitIdentity, QLatin1StringView("v1/git/identity"), kPost},
    {CorvelHelperRoute::projectInstallDependencies, QLatin1StringView("v1/project/install-dependencies"), kPost},
    {CorvelHelperRoute::gitCommand, QLatin1StringView("v1/git/command"), kPost},
    {CorvelHelperRoute::pythonStop, QLatin1StringView("v1/python/stop"), kPost},
    {CorvelHelperRoute::dockerStatus, QLatin1StringView("v1/docker/status"), kPost},
    {CorvelHelperRoute::dockerContainer, QLatin1StringView("v1/docker/container"), kPost},
    {CorvelHelperRoute::gcloudStatus, QLatin1StringView("v1/gcloud/status"), kPost},
    {CorvelHelperRoute::gcloudProjects, QLatin1StringView("v1/gcloud/projects"), kGet},
    {CorvelHelperRoute::gcloudRunServices, QLatin1StringView("v1/gcloud/cloud-run/services"), kGet},
    {CorvelHelperRoute::gcloudComputeInstances, QLatin1StringView("v1/gcloud/compute/instances"), kGet},
    {CorvelHelperRoute::gcloudSQLInstances, QLatin1StringView("v1/gcloud/sql/instances"), kGet},
    {CorvelHelperRoute::gcloudSelectProject, QLatin1StringView("v1/gcloud/project/select"), kPost},
    {CorvelHelperRoute::gcloudLogin, QLatin1StringView("v1/gcloud/login"), kPost},
    {CorvelHelperRoute::gcloudLogout, QLatin1StringView("v1/gcloud/logout"), kPost},
    {CorvelHelperRoute::awsStatus, QLatin1StringView("v1/aws/status"), kPost},
    {CorvelHelperRoute::awsEC2Instances, QLatin1StringView("v1/aws/ec2/instances"), kPost},
    {CorvelHelperRoute::awsAppRunnerServices, QLatin1StringView("v1/aws/apprunner/services"), kPost},
    {CorvelHelperRoute::awsRDSInstances, QLatin1StringView("v1/aws/rds/instances"), kPost},
    {CorvelHelperRoute::azureStatus, QLatin1StringView("v1/azure/status"), kPost},
    {CorvelHelperRoute::azureVMInstances, QLatin1StringView("v1/azure/vm/instances"), kGet},
    {CorvelHelperRoute::azureContainerApps, QLatin1StringView("v1/azure/container-apps"), kGet},
    {CorvelHelperRoute::azureSQLServers, QLatin1StringView("v1/azure/sql/servers"), kGet},
    {CorvelHelperRoute::azureLogin, QLatin1StringView("v1/azure/login"), kPost},
    {CorvelHelperRoute::azureLogout, QLatin1StringView("v1/azure/logout"), kPost},
    {CorvelHelperRoute::azureSelectSubscription, QLatin1StringView("v1/azure/subscription/select"), kPost},
};

template <typename E, std::size_t N>
constexpr bool inEnumOrder(const std::pair<E, const char*> (&words)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(words[i].first) != i) {
            return false;
        }
    }
    return true;
}

constexpr bool routesInEnumOrder()
{
    for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
        if (static_cast<std::size_t>(kRoutes[i].route) != i) {
            return false;
        }
    }
    return true;
}
static_assert(routesInEnumOrder());
static_assert(std::size(kRoutes) == std::size_t(CorvelHelperRoute::azureSelectSubscription) + 1);

constexpr std::pair<GitOperation, const char*> kGitOperations[] = {
    {GitOperation::status, "status"},
    {GitOperation::initialize, "initialize"},
    {GitOperation::commit, "commit"},
    {GitOperation::stage, "stage"},
    {GitOperation::unstage, "unstage"},
    {GitOperation::discard, "discard"},
    {GitOperation::push, "push"},
    {GitOperation::fetch, "fetch"},
    {GitOperation::pull, "pull"},
    {GitOperation::branches, "branches"},
    {GitOperation::checkout, "checkout"},
    {GitOperation::createBranch, "create-branch"},
    {GitOperation::merge, "merge"},
    {GitOperation::mergeAbort, "merge-abort"},
    {GitOperation::rebaseAbort, "rebase-abort"},
    {GitOperation::cherryPickAbort, "cherry-pick-abort"},
    {GitOperation::continueStopped, "continue"},
    {GitOperation::history, "history"},
    {GitOperation::commitDiff, "commit-diff"},
    {GitOperation::fileAtHead, "file-at-head"},
    {GitOperation::clone, "clone"},
};
static_assert(inEnumOrder(kGitOperations));
static_assert(std::size(kGitOperations) == std::size_t(GitOperation::clone) + 1);

constexpr std::pair<DockerContainerOperation, const char*> kDockerContainerOperations[] = {
    {DockerContainerOperation::start, "start"},
    {DockerContainerOperation::stop, "stop"},
    {DockerContainerOperation::restart, "restart"},
};
static_assert(inEnumOrder(kDockerContainerOperations));
static_assert(std::size(kDockerContainerOperations) == std::size_t(DockerContainerOperation::restart) + 1);

template <typename E, std::size_t N>
std::optional<E> caseOf(const std::pair<E, const char*> (&words)[N], const QString& word)
{
    for (const auto& [value, text] : words) {
        if (word == QLatin1StringView(text)) {
            return value;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString wordOf(const std::pair<E, const char*> (&words)[N], E value)
{
    return QLatin1StringView(words[std::size_t(value)].second);
}

template <typename E, std::size_t N>
QList<E> casesOf(const std::pair<E, const char*> (&words)[N])
{
    QList<E> cases;
    for (const auto& entry : words) {
        cases.append(entry.first);
    }
    return cases;
}

}  // namespace

QString path(CorvelHelperRoute route)
{
    return kRoutes[std::size_t(route)].path;
}

QString method(CorvelHelperRoute route)
{
    return kRoutes[std::size_t(route)].method;
}

QList<CorvelHelperRoute> allRoutes()
{
    QList<CorvelHelperRoute> routes;
    for (const RouteWords& entry : kRoutes) {
        routes.append(entry.route);
    }
    return routes;
}

QString word(GitOperation operation)
{
    return wordOf(kGitOperations, operation);
}

std::optional<GitOperation> gitOperation(const QString& word)
{
    return caseOf(kGitOperations, word);
}

QList<GitOperation> allGitOperations()
{
    return casesOf(kGitOperations);
}

QString word(DockerContainerOperation operation)
{
    return wordOf(kDockerContainerOperations, operation);
}

std::optional<DockerContainerOperation> dockerContainerOperation(const QString& word)
{
    return caseOf(kDockerContainerOperations, word);
}

QList<DockerContainerOperation> allDockerContainerOperations()
{
    return casesOf(kDockerContainerOperations);
}

}  // namespace CorvelHelperProtocol
