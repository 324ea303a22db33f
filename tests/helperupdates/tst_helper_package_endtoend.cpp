#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelTest.h"
#include "CorvelTestHttpsServer.h"
#include "CorvelUserDefaults.h"
#include "CorvelXPCWire.h"
#include "FakeHelper.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using Download = CorvelHelperInstallerDownload;

// The real package made by scripts/make-helper-package from this build,
// served over loopback HTTPS, downloaded, verified, unpacked and installed by
// its own installer; the installed corvel-helper then answers on the socket
// and uninstalls itself.
class TestHelperPackageEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates()); }

    void downloadInstallAndUninstall()
    {
        const QString output = CorvelTest::sandboxRoot() + u"/package-build"_s;
        QDir(output).removeRecursively();
        QProcess script;
        script.start(QStringLiteral(CORVEL_MAKE_HELPER_PACKAGE), {QStringLiteral(CORVEL_BUILD_DIR), output});
        QVERIFY(script.waitForFinished(60000));
        QCOMPARE(script.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(u'\n');
        QCOMPARE(lines.size(), 3);
        const QString packagePath = lines[0];
        QFile packageFile(packagePath);
        QVERIFY(packageFile.open(QIODevice::ReadOnly));
        const QByteArray package = packageFile.readAll();
        QCOMPARE(lines[1].toLongLong(), package.size());
        QCOMPARE(lines[2], QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()));
        const QString version = QFileInfo(packagePath).completeBaseName().mid(QStringLiteral("CorvelHelper-").size());

        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        const QString packageURL = u"/corvel-helper-releases/releases/"_s + version + u"/CorvelHelper.dmg"_s;
        server.setReply(packageURL, {200, package, std::nullopt, 0});
        server.setReply(u"/corvel-helper-releases/channels/stable.json"_s,
                        {200,
                         jsonText({{"schemaVersion", 1},
                                   {"channel", "stable"},
                                   {"version", version},
                                   {"publishedAt", "2026-01-01T00:00:00Z"},
                                   {"downloadURL", server.url(packageURL)},
                                   {"sha256", lines[2].toUpper()},
                                   {"size", package.size()},
                                   {"minimumMacOSVersion", "13.0"}}),
                         std::nullopt, 0});
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, server.host());

        // No helper answers on the socket of this session.
        const QString socketPath = CorvelXPCWire::defaultSocketPath();
        const QString installedRoot =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelHelper"_s;
        QDir(installedRoot).removeRecursively();
        CorvelExternalHelperClient client(socketPath);
        Download download;
        CorvelHelperUpdateCoordinator coordinator(client, download);
        QCoro::waitFor(coordinator.checkForUpdates(false));
        QVERIFY(!coordinator.status());
        QVERIFY(coordinator.latestRelease());

        const QString saved = CorvelTest::sandboxRoot() + u"/home/Downloads/e2e/"_s + Download::proposedFileName(version);
        QDir().mkpath(QFileInfo(saved).absolutePath());
        download.setSavePanel([&](const Download::SavePanelRequest& request, auto reply) {
            QCOMPARE(request.proposedName, QFileInfo(saved).fileName());
            reply(saved);
        });
        QStringList seen;
        connect(&download, &Download::changed, this, [&] {
            const QString now = download.isDownloading() ? u"downloading"_s
                                : download.isVerifying() ? u"verifying"_s
                                : download.isOpening()   ? u"opening"_s
                                : download.hasOpenedInstaller() ? u"opened"_s
                                                                : QString();
            if (!now.isEmpty() && (seen.isEmpty() || seen.last() != now)) {
                seen << now;
            }
        });
        QCoro::waitFor(coordinator.downloadAndOpenInstaller());
        QTRY_VERIFY_WITH_TIMEOUT(!download.isBusy(), 60000);
        QVERIFY2(!download.errorMessage(), qPrintable(download.errorMessage().value_or(QString())));
        QCOMPARE(seen, (QStringList{u"downloading"_s, u"verifying"_s, u"opening"_s, u"opened"_s}));

        // The installer copied itself into the data folder and started that copy on the socket.
        const QString installed = installedRoot + u'/' + version + u"/bin/corvel-helper"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(installed).isExecutable(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(client.fetchStatus()).has_value(), 30000);
        const auto technical = QCoro::waitFor(client.fetchTechnicalStatus());
        QVERIFY(technical);
        const qint64 pid = technical->processIdentifier;
        auto stopHelper = qScopeGuard([pid] { ::kill(static_cast<pid_t>(pid), SIGTERM); });
        QCOMPARE(QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget(), installed);
        QVERIFY(QFileInfo::exists(installedRoot + u'/' + version + u"/share/corvel/terminfo/c/corvel"_s));

        // "Check Again": the coordinator now knows the running helper.
        QCoro::waitFor(coordinator.refreshStatus());
        QCOMPARE(coordinator.installedVersion(), std::optional<QString>(version));
        QVERIFY(!coordinator.isUpdateAvailable());

        const auto uninstalled = QCoro::waitFor(client.uninstallHelper());
        QVERIFY(uninstalled);
        QVERIFY(!QFileInfo::exists(installedRoot));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/%1"_s.arg(pid)) || QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().isEmpty(),
                                 20000);
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelHostKey);
        for (const QString& volume : Download::helperInstallerVolumes()) {
            Download::ejectVolume(volume);
        }
    }
};

CORVEL_TEST_CLASS(TestHelperPackageEndToEnd)
#include "tst_helper_package_endtoend.moc"
