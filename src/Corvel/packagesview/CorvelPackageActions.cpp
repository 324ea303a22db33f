/*
 * Forwards what the package views ask for to two controllers of the workspace model: searching,
 * selecting, installing and index changes go to packageManager(), refreshing and preparing the
 * environment to projectSetup(). Nothing is cached here, so a read gives the model's state at the
 * time of the call. The two calls that return an optional text pass the controller's answer on
 * unchanged. The link and name helpers at the end need no model.
 */
#include "CorvelPackageActions.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackageRules.h"
#include "CorvelPackagesController.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspace.h"

namespace CorvelPackageActions {

bool canManagePackages(CorvelNativeWorkspaceModel& model)
{
    return model.packageManager().canManagePackages();
}

QString packageTargetDescription(CorvelNativeWorkspaceModel& model)
{
    return model.packageManager().packageTargetDescription();
}

void setSearchText(CorvelNativeWorkspaceModel& model, const QString& text)
{
    model.packageManager().setPackageSearchText(text);
}

void search(CorvelNativeWorkspaceModel& model)
{
    model.packageManager().searchPyPIPackages();
}

void selectPackage(CorvelNativeWorkspaceModel& model, const QString& name, bool installed)
{
    model.packageManager().selectPackage(name, installed);
}

void installSearchPackage(CorvelNativeWorkspaceModel& model, const QString& name)
{
    model.packageManager().installSearchPackage(name);
}

void installSelectedPackage(CorvelNativeWorkspaceModel& model)
{
    model.packageManager().installSelectedPackage();
}

void updatePackage(CorvelNativeWorkspaceModel& model, const CorvelExternalHelperClient::PythonPackage& package)
{
    model.packageManager().updatePackage(package);
}

void installPackage(CorvelNativeWorkspaceModel& model, const QString& requirement, const QString& displayName,
                    const std::optional<QUrl>& fileURL)
{
    model.packageManager().installPackage(requirement, displayName, fileURL);
}

std::optional<QString> installPackageFromGit(CorvelNativeWorkspaceModel& model, const QString& url,
                                             const QString& revision)
{
    return model.packageManager().installPackageFromGit(url, revision);
}

std::optional<QString> addPackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& text)
{
    return model.packageManager().addPackageIndexURL(text);
}

void removePackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& url)
{
    model.packageManager().removePackageIndexURL(url);
}

void refreshPackages(CorvelNativeWorkspaceModel& model)
{
    // The task runs on; refreshes are not coalesced.
    model.projectSetup().refreshProjectEnvironment();
}

void prepareEnvironment(CorvelNativeWorkspaceModel& model)
{
    model.projectSetup().prepareProjectEnvironment();
}

CorvelPackageRules::Context entryContext(CorvelNativeWorkspaceModel& model)
{
    // A snapshot, in the order interpreter mode, update running, packages manageable. It goes
    // stale as soon as an update starts or ends, so take a new one for each decision.
    return {model.projectStore().project.interpreterMode, model.packageManager().state().updatingPackage.has_value(),
            model.packageManager().canManagePackages()};
}

std::optional<CorvelExternalHelperClient::PythonPackage> installedPackage(CorvelNativeWorkspaceModel& model,
                                                                         const QString& name)
{
    return CorvelPackageRules::installedPackage(name, model.packageManager().state().pythonPackages);
}

std::optional<QUrl> projectPageURL(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The characters a URL path allows stay; the rest is percent-encoded.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(trimmed, "!$&'()*+,;=:@/"));
    // For " foo bar " the trimmed name is encoded as foo%20bar and the path becomes
    // /project/foo%20bar/. Strict parsing makes a malformed result invalid instead of letting Qt
    // repair it, and the test below turns that into nothing.
    const QUrl url(QStringLiteral("https://") + CorvelExternalHelperClient::packageIndexHost() +
                       QStringLiteral("/project/") + encoded + u'/',
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool opensLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A web scheme and a host are both required: "docs/index.html" has neither, and a mailto: link
    // has the wrong scheme and no host, so both are refused.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

void openLink(const QUrl& url)
{
    // The test is made here as well, so a button or menu row can pass on whatever URL it holds; a
    // refused one does nothing.
    if (opensLink(url)) {
        CorvelWorkspace::openURL(url);
    }
}

void copyName(const QString& name)
{
    // Cleared before the write; in the other order the name itself would be wiped.
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(name);
}

}  // namespace CorvelPackageActions
