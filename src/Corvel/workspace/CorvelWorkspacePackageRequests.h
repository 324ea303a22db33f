#pragma once

// The helper client's package requests as the workspace's package actions
// use them: one place that names each request and its arguments.
#include "CorvelExternalHelperClient.h"

#include <QCoro/QCoroTask>

namespace CorvelWorkspacePackageRequests {

using Client = CorvelExternalHelperClient;
template <typename T>
using Result = Client::Result<T>;
using SearchResult = Client::PythonPackageSearchResult;

// pip's installed list with the latest versions.
QCoro::Task<Result<QList<Client::PythonPackage>>> listInstalledPackages(QUrl projectURL,
                                                                       std::optional<QString> customInterpreterPath);
// pip install --upgrade of a name.
QCoro::Task<Result<QString>> upgradePackage(QString name, QUrl projectURL, std::optional<QString> customInterpreterPath,
                                            QStringList packageIndexURLs);
// pip install --upgrade of a requirement.
QCoro::Task<Result<QString>> installPackageSource(QString requirement, QUrl projectURL,
                                                  std::optional<QString> customInterpreterPath,
                                                  QStringList packageIndexURLs);
// pip show of an installed package.
QCoro::Task<Result<SearchResult>> installedPackageDetails(QString name, QUrl projectURL,
                                                          std::optional<QString> customInterpreterPath);
// pip's index lookup of one exact name.
QCoro::Task<Result<SearchResult>> exactPackageDetails(QString name, QUrl projectURL,
                                                      std::optional<QString> customInterpreterPath,
                                                      QStringList packageIndexURLs);
// The package index's own page of a name, without the helper.
QCoro::Task<Result<SearchResult>> packageIndexDetails(QString name);

}  // namespace CorvelWorkspacePackageRequests
