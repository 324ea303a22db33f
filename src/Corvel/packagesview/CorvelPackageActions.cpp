#include "CorvelPackageActions.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspace.h"

namespace CorvelPackageActions {

namespace {

// The model's package operations as they come; a build without one of them
// offers nothing for it.
template <typename Model>
bool canManage(Model& model)
{
    if constexpr (requires { model.canManagePackages(); }) {
        return model.canManagePackages();
    } else {
        return model.packages().packageEnvironmentReady;
    }
}

template <typename Model>
QString targetDescription(Model& model)
{
    if constexpr (requires { model.packageTargetDescription(); }) {
        return model.packageTargetDescription();
    } else {
        return {};
    }
}

template <typename Model>
void searchIndex(Model& model)
{
    if constexpr (requires { model.searchPyPIPackages(); }) {
        model.searchPyPIPackages();
    }
}

template <typename Model>
void select(Model& model, const QString& name, bool installed)
{
    if constexpr (requires { model.selectPackage(name, installed); }) {
        model.selectPackage(name, installed);
    }
}

template <typename Model>
void installResult(Model& model, const QString& name)
{
    if constexpr (requires { model.installSearchPackage(name); }) {
        model.installSearchPackage(name);
    }
}

template <typename Model>
void installSelected(Model& model)
{
    if constexpr (requires { model.installSelectedPackage(); }) {
        model.installSelectedPackage();
    }
}

template <typename Model>
void update(Model& model, const CorvelExternalHelperClient::PythonPackage& package)
{
    if constexpr (requires { model.updatePackage(package); }) {
        model.updatePackage(package);
    }
}

template <typename Model>
void install(Model& model, const QString& requirement, const QString& displayName, const std::optional<QUrl>& fileURL)
{
    if constexpr (requires { model.installPackage(requirement, displayName, fileURL); }) {
        model.installPackage(requirement, displayName, fileURL);
    }
}

template <typename Model>
std::optional<QString> installGit(Model& model, const QString& url, const QString& revision)
{
    if constexpr (requires { model.installPackageFromGit(url, revision); }) {
        return model.installPackageFromGit(url, revision);
    } else {
        return std::nullopt;
    }
}

template <typename Model>
std::optional<QString> addIndex(Model& model, const QString& text)
{
    if constexpr (requires { model.addPackageIndexURL(text); }) {
        return model.addPackageIndexURL(text);
    } else {
        return std::nullopt;
    }
}

template <typename Model>
void removeIndex(Model& model, const QString& url)
{
    if constexpr (requires { model.removePackageIndexURL(url); }) {
        model.removePackageIndexURL(url);
    }
}

}  // namespace

bool canManagePackages(CorvelNativeWorkspaceModel& model)
{
    return canManage(model);
}

QString packageTargetDescription(CorvelNativeWorkspaceModel& model)
{
    return targetDescription(model);
}

QString installTargetName(CorvelNativeWorkspaceModel& model)
{
    return model.projectStore().project.interpreterMode == CorvelInterpreterMode::custom
               ? QStringLiteral("Custom Python")
               : QStringLiteral("Project .venv");
}

void setSearchText(CorvelNativeWorkspaceModel& model, const QString& text)
{
    model.updatePackages([&text](CorvelWorkspacePackagesState& packages) { packages.packageSearchText = text; });
}

void search(CorvelNativeWorkspaceModel& model)
{
    searchIndex(model);
}

void selectPackage(CorvelNativeWorkspaceModel& model, const QString& name, bool installed)
{
    select(model, name, installed);
}

void installSearchPackage(CorvelNativeWorkspaceModel& model, const QString& name)
{
    installResult(model, name);
}

void installSelectedPackage(CorvelNativeWorkspaceModel& model)
{
    installSelected(model);
}

void updatePackage(CorvelNativeWorkspaceModel& model, const CorvelExternalHelperClient::PythonPackage& package)
{
    update(model, package);
}

void installPackage(CorvelNativeWorkspaceModel& model, const QString& requirement, const QString& displayName,
                    const std::optional<QUrl>& fileURL)
{
    install(model, requirement, displayName, fileURL);
}

std::optional<QString> installPackageFromGit(CorvelNativeWorkspaceModel& model, const QString& url,
                                             const QString& revision)
{
    return installGit(model, url, revision);
}

std::optional<QString> addPackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& text)
{
    return addIndex(model, text);
}

void removePackageIndexURL(CorvelNativeWorkspaceModel& model, const QString& url)
{
    removeIndex(model, url);
}

void refreshPackages(CorvelNativeWorkspaceModel& model)
{
    // The task runs on; refreshes are not coalesced.
    model.refreshProjectEnvironment();
}

void prepareEnvironment(CorvelNativeWorkspaceModel& model)
{
    model.prepareProjectEnvironment();
}

std::optional<CorvelExternalHelperClient::PythonPackage> installedPackage(CorvelNativeWorkspaceModel& model,
                                                                         const QString& name)
{
    for (const auto& package : model.packages().pythonPackages) {
        if (package.name.compare(name, Qt::CaseInsensitive) == 0) {
            return package;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> projectPageURL(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The characters a URL path allows stay; the rest is percent-encoded.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(trimmed, "!$&'()*+,;=:@/"));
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
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

void openLink(const QUrl& url)
{
    if (opensLink(url)) {
        CorvelWorkspace::openURL(url);
    }
}

void copyName(const QString& name)
{
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(name);
}

}  // namespace CorvelPackageActions
