/*
 * Keeps helper copies side by side under one per-user data folder, one subfolder per version.
 * Installing assembles a copy in a dot-named staging folder and renames it to its version name;
 * lookup scans the version folders, skips dot names and picks the highest version whose executable
 * passes the checks. The folder names are the only record of what is installed, so installing and
 * lookup must agree on the layout. Uninstalling removes the whole folder, every version included.
 */
#include "CorvelHelperInstallation.h"

#include "CorvelFileManager.h"
#include "CorvelHelperManagementRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace CorvelHelperInstallation {

namespace {

// Uses lstat, which does not follow links, so a symbolic link to a folder is refused as well as a
// missing path.
bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tests the owner's execute bit only; a symbolic link fails even when its target is executable.
bool isExecutableFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && (info.st_mode & S_IXUSR) != 0;
}

// Call this directly after the failed system call, since any later call may overwrite errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QString root()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/CorvelHelper");
}

// Empty when the root is missing or a link, or when no version folder holds a usable executable.
std::optional<InstalledCopy> newestInstalled()
{
    const QString folder = root();
    if (!isRealFolder(folder)) {
        return std::nullopt;
    }
    std::optional<InstalledCopy> newest;
    for (const QString& version : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (version.startsWith(u'.')) {
            continue;  // an installation in progress
        }
        const QString executable = folder + u'/' + version + QStringLiteral("/bin/corvel-helper");
        if (!isExecutableFile(executable)) {
            continue;
        }
        // A strict comparison: of two names that compare equal, the first one listed stays.
        if (!newest || CorvelHelperRecords::compareHelperVersions(version, newest->version) > 0) {
            newest = InstalledCopy{version, executable};
        }
    }
    return newest;
}

tl::expected<QString, QString> install(const QString& executable, const QString& version)
{
    // The version becomes a single path component: "1/2" would nest folders, ".." would leave the
    // root, and ".5" would be skipped by newestInstalled().
    if (version.isEmpty() || version.contains(u'/') || version.startsWith(u'.')) {
        return tl::unexpected(QStringLiteral("The version %1 cannot name a folder.").arg(version));
    }
    const QString folder = root();
    // EEXIST also comes back for a plain file or a link of that name, hence the folder check that
    // follows. Mode 0700 applies only to a newly made folder.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        return tl::unexpected(errnoText());
    }
    if (!isRealFolder(folder)) {
        return tl::unexpected(QStringLiteral("%1 is not a folder.").arg(folder));
    }
    // Built under a hidden name and renamed into place: a copy is either
    // complete or absent.
    const QString staging = folder + QStringLiteral("/.install-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The message is built before this body runs, so errnoText() as an argument reads errno before
    // the cleanup can change it.
    auto fail = [&](const QString& text) -> tl::expected<QString, QString> {
        if (CorvelFileManager::fileExists(staging)) {
            CorvelFileManager::removeItem(staging);
        }
        return tl::unexpected(text);
    };
    if (!QDir().mkpath(staging + QStringLiteral("/bin"))) {
        return fail(QStringLiteral("Could not create %1.").arg(staging));
    }
    if (const auto copied = CorvelFileManager::copyItem(executable, staging + QStringLiteral("/bin/corvel-helper"));
        !copied) {
        return fail(copied.error().localizedDescription());
    }
    // newestInstalled() ignores a copy whose owner execute bit is missing.
    QFile::setPermissions(staging + QStringLiteral("/bin/corvel-helper"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The MCP executable travels beside the helper and is installed beside it.
    const QString mcp = QFileInfo(executable).absolutePath() + QStringLiteral("/corvel-mcp");
    // Optional: without it the installation still succeeds, but a failed copy ends it.
    if (QFileInfo(mcp).isFile()) {
        if (const auto copied = CorvelFileManager::copyItem(mcp, staging + QStringLiteral("/bin/corvel-mcp")); !copied) {
            return fail(copied.error().localizedDescription());
        }
        QFile::setPermissions(staging + QStringLiteral("/bin/corvel-mcp"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString share = QFileInfo(executable).absolutePath() + QStringLiteral("/share");
    if (isRealFolder(share)) {
        if (const auto copied = CorvelFileManager::copyItem(share, staging + QStringLiteral("/share")); !copied) {
            return fail(copied.error().localizedDescription());
        }
    }
    const QString target = folder + u'/' + version;
    // rename() cannot replace a folder that has content, so an existing copy of the same version
    // first moves aside.
    if (CorvelFileManager::fileExists(target)) {
        const QString old = folder + QStringLiteral("/.old-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(old).constData()) != 0) {
            return fail(errnoText());
        }
        // The result is not checked: a leftover has a dot name, which lookup skips and uninstall()
        // removes with the root.
        CorvelFileManager::removeItem(old);
    }
    // Both paths lie directly in the root, so this is one rename rather than a copy.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
        return fail(errnoText());
    }
    return target + QStringLiteral("/bin/corvel-helper");
}

// A missing root counts as success, so a repeated call does no harm.
tl::expected<void, QString> uninstall()
{
    const QString folder = root();
    if (!CorvelFileManager::fileExists(folder)) {
        return {};
    }
    if (const auto removed = CorvelFileManager::removeItem(folder); !removed) {
        return tl::unexpected(removed.error().localizedDescription());
    }
    return {};
}

}  // namespace CorvelHelperInstallation
