/*
 * Gathers what one project window knows about Docker, Google Cloud, AWS and Azure into a single
 * value that can be copied and compared. The three cloud providers follow one pattern: an optional
 * status, lists of resources, an overall error, a map of errors per key, and flags for work under
 * way. The defaulted comparison lets a holder tell whether anything changed by setting an old copy
 * against a new one.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "CorvelCloudServiceLink.h"
#include "CorvelExternalHelperClient.h"

// Docker and the three cloud browsers of one project window, and the
// services linked to the project.
struct CorvelWorkspaceCloudState {
    QList<CorvelExternalHelperClient::DockerContainer> dockerContainers;
    QList<CorvelExternalHelperClient::DockerImage> dockerImages;
    QList<CorvelExternalHelperClient::DockerNetwork> dockerNetworks;
    QList<CorvelExternalHelperClient::DockerVolume> dockerVolumes;
    // None means no selection, which differs from an empty string.
    std::optional<QString> selectedDockerContainerID;
    std::optional<QString> dockerContext;
    std::optional<QString> dockerServerVersion;
    QString dockerStatus = QStringLiteral("Docker has not been checked yet.");
    std::optional<QString> dockerError;
    bool dockerRefreshing = false;
    // Names the one container being worked on; there is room for a single id, so two operations
    // cannot be recorded together.
    std::optional<QString> dockerOperationContainerID;

    std::optional<CorvelExternalHelperClient::GCloudStatus> gcloudStatus;
    QList<CorvelExternalHelperClient::GCloudProject> gcloudProjects;
    QList<CorvelExternalHelperClient::GCloudRunService> gcloudRunServices;
    QList<CorvelExternalHelperClient::GCloudComputeInstance> gcloudComputeInstances;
    QList<CorvelExternalHelperClient::GCloudSQLInstance> gcloudSQLInstances;
    std::optional<QString> gcloudError;
    // Kept apart from gcloudError so that a failure of one kind of resource can be told without
    // discarding the lists of the others.
    QMap<QString, QString> gcloudResourceErrors;
    bool gcloudRefreshing = false;
    bool gcloudAuthInProgress = false;
    bool gcloudProjectSelectionInProgress = false;

    std::optional<CorvelExternalHelperClient::AWSStatus> awsStatus;
    QList<CorvelExternalHelperClient::CloudResource> awsEC2Instances;
    QList<CorvelExternalHelperClient::CloudResource> awsAppRunnerServices;
    QList<CorvelExternalHelperClient::CloudResource> awsRDSInstances;
    std::optional<QString> awsError;
    QMap<QString, QString> awsResourceErrors;
    bool awsRefreshing = false;
    std::optional<QString> selectedAWSProfile;
    std::optional<QString> selectedAWSRegion;

    std::optional<CorvelExternalHelperClient::AzureStatus> azureStatus;
    QList<CorvelExternalHelperClient::CloudResource> azureVMInstances;
    QList<CorvelExternalHelperClient::CloudResource> azureContainerApps;
    QList<CorvelExternalHelperClient::CloudResource> azureSQLServers;
    std::optional<QString> azureError;
    QMap<QString, QString> azureResourceErrors;
    bool azureRefreshing = false;
    bool azureAuthInProgress = false;
    bool azureSubscriptionSelectionInProgress = false;

    QList<CorvelCloudServiceLink> cloudServiceLinks;
    // Compares member by member, so a new field counts at once; its type must itself support ==,
    // or this operator is deleted.
    bool operator==(const CorvelWorkspaceCloudState&) const = default;
};
