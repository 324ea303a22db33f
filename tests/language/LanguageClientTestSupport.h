#pragma once

// Fixtures of the language server client's tests: a toolchain folder whose
// "node" is a small script of the test's own, and helpers to see that no
// process of a request outlives it.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <csignal>

#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "ToolsTestSupport.h"

namespace LanguageClientTest {

// A resource folder with an accepted toolchain that offers "analyze", its
// "lsp-request.js" and no Python folders (so no extra paths); the
// application's bundle and toolchain point at it while it lives.
class FakeToolchain {
public:
    FakeToolchain()
    {
        const QString architecture = CorvelBundledToolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(root(), ToolsTest::acceptedManifest(architecture), architecture);
        QDir(root() + QStringLiteral("/python")).removeRecursively();
        ToolsTest::writeFile(requestScript(), "// the test's node ignores it\n");
        point();
    }
    ~FakeToolchain()
    {
        CorvelBundle::setResourceDirectory(QString());
        CorvelBundledToolchain::reloadForTesting();
    }

    // Reads the folder again (after a test changed it).
    void point() const
    {
        CorvelBundle::setResourceDirectory(m_resources.path());
        CorvelBundledToolchain::reloadForTesting();
    }

    QString resources() const { return m_resources.path(); }
    QString root() const { return m_resources.filePath(QStringLiteral("IDE-Toolchain")); }
    QString node() const
    {
        return root() + QStringLiteral("/bin/") + CorvelBundledToolchain::hostArchitecture() + QStringLiteral("/node");
    }
    QString requestScript() const { return root() + QStringLiteral("/lsp-request.js"); }
    QString serverScript() const { return root() + QStringLiteral("/pyright/langserver.index.js"); }
    // A folder for what the fake programs leave behind.
    QString scratch(const QString& name) const { return m_resources.filePath(name); }

    // "node" becomes a shell script with this body.
    void setShellNode(const QByteArray& body) const { ToolsTest::writeFile(node(), "#!/bin/sh\n" + body, true); }

    // "node" becomes the machine's node and "lsp-request.js" this program.
    bool setNodeProgram(const QByteArray& javaScript) const
    {
        const QString machineNode = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (machineNode.isEmpty()) {
            return false;
        }
        QFile::remove(node());
        ToolsTest::writeFile(requestScript(), javaScript);
        return QFile::link(machineNode, node());
    }

private:
    QTemporaryDir m_resources;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}

// Whether a process is gone (a zombie left for its new parent counts as gone).
inline bool processGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0) {
        return true;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

}  // namespace LanguageClientTest
