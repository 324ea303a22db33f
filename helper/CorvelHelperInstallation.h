#pragma once

#include <QString>

#include <tl/expected.hpp>

#include <optional>

// The copies of corvel-helper that the release installer puts in the user's
// data folder: $XDG_DATA_HOME/CorvelHelper/<version>/bin/corvel-helper, with
// the terminal description beside it in share/corvel/terminfo.
namespace CorvelHelperInstallation {

// The executable's name inside a release package: started under it,
// corvel-helper installs itself.
inline constexpr const char* kInstallerName = "Double-click to Install Corvel Helper.app";

// $XDG_DATA_HOME/CorvelHelper
QString root();

struct InstalledCopy {
    QString version;
    QString executable;
};
// The installed copy with the highest version; nothing when none is
// installed (or the folder is a link).
std::optional<InstalledCopy> newestInstalled();

// Copies `executable` (and the "share" folder beside it, when there is one)
// to root()/<version>/ as one rename, replacing an earlier copy of the same
// version. Answers the installed executable.
tl::expected<QString, QString> install(const QString& executable, const QString& version);

// Removes root() and everything in it; a link there is removed, never
// followed.
tl::expected<void, QString> uninstall();

}  // namespace CorvelHelperInstallation
