#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelExternalHelperClient.h"

// Packages and the project environment of one project window: the
// installed list, the package-index search and details, an install or
// update under way, the extra package indexes and the environment's status.
struct CorvelWorkspacePackagesState {
    QStringList installedPackages;
    QList<CorvelExternalHelperClient::PythonPackage> pythonPackages;
    std::optional<QString> updatingPackage;
    QString packageSearchText;
    QList<CorvelExternalHelperClient::PythonPackageSearchResult> packageSearchResults;
    std::optional<CorvelExternalHelperClient::PythonPackageSearchResult> packageSearchResult;
    QString packageSearchStatus;
    bool searchingPackages = false;
    std::optional<QString> selectedPackageName;
    std::optional<CorvelExternalHelperClient::PythonPackageSearchResult> packageDetails;
    QString packageDetailsStatus = QStringLiteral("Select a package to inspect its PyPI information.");
    bool loadingPackageDetails = false;
    QStringList packageRepositoryURLs;
    QString environmentStatus = QStringLiteral("Checking project environment…");
    bool environmentPreparing = false;
    bool packageEnvironmentReady = false;
    bool operator==(const CorvelWorkspacePackagesState&) const = default;
};
