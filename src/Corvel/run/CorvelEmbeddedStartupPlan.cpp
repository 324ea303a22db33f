/*
 * Works out the interpreter's paths from the bundle's resource directory and the given package
 * folders, reading the disk but changing nothing on it. A missing standard library ends the plan
 * with nothing; other missing parts leave a shorter search path, an empty project folder or a
 * cleared executable flag, which the caller has to check.
 */
#include "CorvelEmbeddedStartupPlan.h"

#include "KoLogger.h"

#include <QFileInfo>

namespace {

// An empty path means the folder is not set, and counts as absent.
bool existsAt(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

}  // namespace

std::optional<CorvelEmbeddedStartupPlan> CorvelEmbeddedStartupPlan::make(const QString& resourceDirectory,
                                                                         const CorvelEmbeddedPythonFolders& folders)
{
    CorvelEmbeddedStartupPlan plan;
    plan.pythonHome = resourceDirectory + QStringLiteral("/python-stdlib");
    plan.standardLibrary = plan.pythonHome + QStringLiteral("/lib/python3.11");
    if (!QFileInfo(plan.standardLibrary).isDir()) {
        ALog.generic_log(QStringLiteral("Bundled Python standard library is missing"), kolog_level::error);
        return std::nullopt;
    }

    // Python searches in this order, so for a module name found twice the earlier folder wins:
    // standard library, its dynamic modules, toolchain packages, bundled packages, user packages.
    plan.searchPath.append(plan.standardLibrary);
    const QString dynamicModules = plan.standardLibrary + QStringLiteral("/lib-dynload");
    if (QFileInfo(dynamicModules).isDir()) {
        plan.searchPath.append(dynamicModules);
    } else {
        ALog.generic_log(QStringLiteral("Bundled Python dynamic modules are missing"), kolog_level::error);
    }
    // Added on being set alone; unlike the folders around it, it is not looked up on disk.
    if (!folders.toolchainPythonPackages.isEmpty()) {
        plan.searchPath.append(folders.toolchainPythonPackages);
    }
    const QString bundledPackages = resourceDirectory + QStringLiteral("/site-packages");
    if (QFileInfo(bundledPackages).isDir()) {
        plan.searchPath.append(bundledPackages);
    } else {
        ALog.generic_log(QStringLiteral("Bundled Python site-packages are missing"), kolog_level::error);
    }
    // The project's folder is not on PYTHONPATH: entries there come before
    // the standard library, and a cloned repository could then shadow the
    // modules the interpreter imports while it starts.
    if (existsAt(folders.projectPackageFolder)) {
        plan.projectPackageFolder = folders.projectPackageFolder;
    }
    if (existsAt(folders.userSitePackages)) {
        plan.searchPath.append(folders.userSitePackages);
        ALog.generic_log(QStringLiteral("✓ User site-packages added to PYTHONPATH: ") + folders.userSitePackages,
                         kolog_level::debug);
    }

    plan.executablePath = plan.pythonHome + QStringLiteral("/bin/python3.11");
    const QFileInfo executable(plan.executablePath);
    // Both checks follow links, so a link whose target is gone counts as no executable. The path
    // stays filled in either way.
    plan.executableExists = executable.isFile() && executable.isExecutable();
    return plan;
}
