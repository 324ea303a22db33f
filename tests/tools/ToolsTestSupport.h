#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Small fixtures of the tools tests.
namespace ToolsTest {

// Writes `bytes` to `path`, making its folders; executable when asked.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false);

// A manifest every check accepts: schema 2, ABI "cp311", one matrix "main"
// for `architecture`, and every capability on it.
QJsonObject acceptedManifest(const QString& architecture);

// A complete toolchain folder under `root` with `manifest`: executable node
// and ruff, pyright's two scripts and every Python package the checks name.
void makeToolchainFolder(const QString& root, const QJsonObject& manifest, const QString& architecture);

}  // namespace ToolsTest

namespace ToolsTest {

// The resources the build laid out (share/corvel): python-stdlib,
// site-packages and IDE-Toolchain. Points the bundle and the toolchain there.
QString builtResources();
void useBuiltBundle();

// Starts the process's embedded interpreter once, with the built bundle and
// the toolchain's Python packages on its import path.
void ensureInterpreter();

// The work folders "Corvel-<label>-…" now in the temporary folder.
QStringList workFolders(const QString& label);

}  // namespace ToolsTest
