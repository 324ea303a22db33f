#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelPackageRules.h"

class CorvelNativeWorkspaceModel;

// What the package views read from and ask of the workspace model, in one
// place: the views keep only view state and go through these calls.
namespace CorvelPackageActions {

bool canManagePackages(CorvelNativeWorkspaceModel& model);
QString packageTargetDescription(CorvelNativeWorkspaceModel& model);

void setSearchText(CorvelNativeWorkspaceModel& model, const QString& text);
void search(CorvelNativeWorkspaceModel& model);
void selectPackage(CorvelNativeWorkspaceModel& model, const QString& name, bool installed);
void installSearchPackage(CorvelNativeWorkspaceModel& model, const QString& name);
void installSelectedPackage(CorvelNativeWorkspaceModel& model);
void updatePackage(CorvelNativeWorkspaceModel& model, const CorvelExternalHelperClient::PythonPackage& package);
void installPackage(CorvelNativeWorkspaceModel& model, const QString& requirement, const QString& displayName,
                    const std::optional<QUrl>& fileURL);
// The refusal sentence, or nothing when the request was taken.
std::optional<QString> installPackageFromGit(CorvelNativeWorkspaceModel& model, const QString& url,
                                             const QString& revision);
std::optional<QString> addPackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& text);
void removePackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& url);
void refreshPackages(CorvelNativeWorkspaceModel& model);
void prepareEnvironment(CorvelNativeWorkspaceModel& model);

// What the install and update entries depend on, now.
CorvelPackageRules::Context entryContext(CorvelNativeWorkspaceModel& model);
// The first installed record named `name`, compared case-insensitively.
std::optional<CorvelExternalHelperClient::PythonPackage> installedPackage(CorvelNativeWorkspaceModel& model,
                                                                         const QString& name);
// The package's page on the package index, or nothing for a name that
// trims to nothing.
std::optional<QUrl> projectPageURL(const QString& name);
// A link of package metadata opens only on the web (http and https).
bool opensLink(const QUrl& url);
// Opens a link that `opensLink` allows in the browser.
void openLink(const QUrl& url);
void copyName(const QString& name);

}  // namespace CorvelPackageActions
