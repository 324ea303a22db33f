#include "ToolsTestSupport.h"

#include "CRVTExe.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace ToolsTest {

// Makes missing parent folders and replaces an existing file. If the file cannot be opened, qFatal
// ends the process, so callers have no result to check.
void writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(bytes);
    file.close();
    // The set replaces the file's permissions as a whole: 0600 in Unix terms, or 0700 for an
    // executable.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    file.setPermissions(permissions);
}

QJsonObject acceptedManifest(const QString& architecture)
{
    QJsonObject capabilities;
    for (const auto capability : CorvelBundledToolchain::allCapabilities()) {
        // The matrix is named here and defined below as "main"; the two must match.
        capabilities.insert(CorvelBundledToolchain::capabilityName(capability),
                            QJsonObject{{"bundledArtifacts", QJsonArray{}}, {"bundledMatrix", "main"}});
    }
    return QJsonObject{
        {"schemaVersion", 2},
        {"embeddedPython", QJsonObject{{"abi", "cp311"}}},
        {"selectionPolicy", QJsonObject{{"fallbackFromProjectToBundled", false},
                                        {"compileAtRuntime", false},
                                        {"missingCompatibility", "unavailable"}}},
        {"compatibilityMatrices",
         QJsonObject{{"main", QJsonObject{{"pythonABIs", QJsonArray{"cp311"}}, {"architectures", QJsonArray{architecture}}}}}},
        {"capabilities", capabilities},
    };
}

void makeToolchainFolder(const QString& root, const QJsonObject& manifest, const QString& architecture)
{
    writeFile(root + QStringLiteral("/Toolchain.lock.json"), QJsonDocument(manifest).toJson());
    // For "/t" and "arm64" the tools go to "/t/bin/arm64/". Passing an architecture other than the
    // manifest's makes a mismatched folder.
    const QString bin = root + QStringLiteral("/bin/") + architecture + QLatin1Char('/');
    writeFile(bin + QStringLiteral("node"), "#!/bin/sh\n", true);
    writeFile(bin + QStringLiteral("ruff"), "#!/bin/sh\n", true);
    writeFile(root + QStringLiteral("/pyright/index.js"), "");
    writeFile(root + QStringLiteral("/pyright/langserver.index.js"), "");
    for (const char* package : {"pytest", "coverage", "black", "isort", "rope", "pytoolconfig", "mypy", "debugpy", "build"}) {
        writeFile(root + QStringLiteral("/python/") + QLatin1String(package) + QStringLiteral("/__init__.py"), "");
    }
}

}  // namespace ToolsTest

namespace ToolsTest {

QString builtResources()
{
    return QStringLiteral(CORVEL_BUILT_RESOURCES);
}

void useBuiltBundle()
{
    // Set before the reload, so that the toolchain is read from the new directory.
    CorvelBundle::setResourceDirectory(builtResources());
    CorvelBundledToolchain::reloadForTesting();
}

void ensureInterpreter()
{
    useBuiltBundle();
    // The bundle is selected even when this returns early, but the interpreter is started once.
    if (CRVTExe::isInterpreterStarted()) {
        return;
    }
    CorvelEmbeddedPythonFolders folders;
    folders.toolchainPythonPackages = builtResources() + QStringLiteral("/IDE-Toolchain/python");
    CRVTExe::shared().startInterpreter(folders);
}

// Returns folder names, not full paths: the label "lint" matches "Corvel-lint-1".
QStringList workFolders(const QString& label)
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("Corvel-") + label + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

}  // namespace ToolsTest
