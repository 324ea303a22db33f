#pragma once

#include <QList>
#include <QString>

#include <optional>

// The words of the helper protocol that the client writes and corvel-helper
// reads: the requests (path and method), the Git operations of
// "v1/git/command", the container operations of "v1/docker/container" and
// the terminal's signal. Both sides spell them only through these tables,
// whose texts are the wire's byte for byte.
// Every request the helper answers.
enum class CorvelHelperRoute {
    status,
    helperTechnicalStatus,
    helperRestart,
    helperUninstall,
    mcpEnabled,
    pythonRun,
    pythonRunStart,
    pythonRunRead,
    pythonRunInput,
    pythonRunClose,
    processStop,
    projectTask,
    projectCoverage,
    projectLanguageFeature,
    terminalStart,
    terminalRead,
    terminalWrite,
    terminalResize,
    terminalSignal,
    terminalClose,
    debugStart,
    debugWrite,
    debugRead,
    debugClose,
    projectEnvironment,
    projectEnsureVirtualEnvironment,
    pipInstall,
    githubAccounts,
    githubLogin,
    githubSwitch,
    githubLogout,
    gitIdentity,
    projectInstallDependencies,
    gitCommand,
    pythonStop,
    dockerStatus,
    dockerContainer,
    gcloudStatus,
    gcloudProjects,
    gcloudRunServices,
    gcloudComputeInstances,
    gcloudSQLInstances,
    gcloudSelectProject,
    gcloudLogin,
    gcloudLogout,
    awsStatus,
    awsEC2Instances,
    awsAppRunnerServices,
    awsRDSInstances,
    azureStatus,
    azureVMInstances,
    azureContainerApps,
    azureSQLServers,
    azureLogin,
    azureLogout,
    azureSelectSubscription,
};

namespace CorvelHelperProtocol {

// The route's path, without the leading slash ("v1/git/command").
QString path(CorvelHelperRoute route);
// "GET" or "POST".
QString method(CorvelHelperRoute route);
QList<CorvelHelperRoute> allRoutes();

// The operations of "v1/git/command", by their "operation" word.
enum class GitOperation {
    status,
    initialize,
    commit,
    stage,
    unstage,
    discard,
    push,
    fetch,
    pull,
    branches,
    checkout,
    createBranch,
    merge,
    mergeAbort,
    rebaseAbort,
    cherryPickAbort,
    continueStopped,  // "continue": a stopped merge, rebase or cherry-pick
    history,
    commitDiff,
    fileAtHead,
    clone,
};
QString word(GitOperation operation);
// Exact: case and white space count; none for a word of no operation.
std::optional<GitOperation> gitOperation(const QString& word);
QList<GitOperation> allGitOperations();

// The operations of "v1/docker/container", by their "operation" word (also
// the verb of its progress and failure texts).
enum class DockerContainerOperation { start, stop, restart };
QString word(DockerContainerOperation operation);
std::optional<DockerContainerOperation> dockerContainerOperation(const QString& word);
QList<DockerContainerOperation> allDockerContainerOperations();

// The one "signal" of "v1/terminal/signal".
inline const QString terminalInterruptSignal = QStringLiteral("interrupt");

}  // namespace CorvelHelperProtocol
