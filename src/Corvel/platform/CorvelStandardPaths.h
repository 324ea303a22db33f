#pragma once

#include <QString>

// Where the application's files live on Linux. "Application Support" is a
// folder of our own under the XDG data home, as a sandboxed app's container
// is its own; the test harness points the XDG variables at a temporary folder.
namespace CorvelStandardPaths {

// $XDG_DATA_HOME/corvel (created on first use, mode 0700).
QString applicationSupportDirectory();
// The user's documents folder (XDG documents).
QString documentsDirectory();
// $XDG_CONFIG_HOME/corvel (created on first use, mode 0700): the user defaults.
QString configDirectory();
// $XDG_RUNTIME_DIR/corvel, else a private folder under the temp location
// (created on first use, mode 0700).
QString runtimeDirectory();
// The same path with its "corvel" folder neither created nor changed, for a
// caller that checks that folder itself (the helper's socket folder).
QString runtimeDirectoryPath();

// Creates `path` with intermediate folders; the last component gets mode 0700.
bool ensurePrivateDirectory(const QString& path);

}  // namespace CorvelStandardPaths
