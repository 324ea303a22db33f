/*
 * Takes a freshly built helper package through a loopback release channel and checks what reaches
 * the disk and what the started helper reports. A test publishes the package on an HTTPS server,
 * points the host setting at that server, and lets a coordinator, built over a client and a
 * download, check, save and open it. The tests share one default socket path and process-wide
 * settings, and the installing ones share one data folder, which they empty first. The host must
 * be set before the check, and the check must find a release before the download can use it.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelTest.h"
#include "CorvelTestHelperRelease.h"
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
    // Runs once before the test function. The system's store does not know the loopback server's
    // authority, so without this the check for updates would fail at the TLS handshake.
    void initTestCase() { CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates()); }

    void downloadInstallAndUninstall()
    {
        const auto made = CorvelTestHelperPackage::make(CorvelTest::sandboxRoot() + u"/package-build"_s);
        QVERIFY(made);
        const QByteArray& package = made->bytes;
        const QString& version = made->version;
        // Size and digest are worked out again from the bytes themselves, so the record published
        // below is known to describe this package and a later checksum error can only come from
        // the way it was served or verified.
        QCOMPARE(made->announcedSize, package.size());
        QCOMPARE(made->sha256, QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()));

        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        // toHex() gives lower-case digits and the channel gets them in upper case, so the download
        // passes only if it compares digests without regard to case: ab and AB must match.
        made->publish(server, made->sha256.toUpper());
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, server.host());

        // No helper answers on the socket of this session.
        const QString socketPath = CorvelXPCWire::defaultSocketPath();
        const QString installedRoot =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelHelper"_s;
        // A folder left by an earlier run would satisfy the wait for the executable before the
        // installer had done anything.
        QDir(installedRoot).removeRecursively();
        CorvelExternalHelperClient client(socketPath);
        Download download;
        CorvelHelperUpdateCoordinator coordinator(client, download);
        QCoro::waitFor(coordinator.checkForUpdates(false));
        // The status is absent because no helper runs yet, while the release must be known
        // already: the download further down takes it from the coordinator.
        QVERIFY(!coordinator.status());
        QVERIFY(coordinator.latestRelease());

        const QString saved = CorvelTest::sandboxRoot() + u"/home/Downloads/e2e/"_s + Download::proposedFileName(version);
        QDir().mkpath(QFileInfo(saved).absolutePath());
        // Takes the place of the user's choice and replies at once with a fixed path. The lambda
        // refers to `saved`, which therefore has to live until the download is over.
        download.setSavePanel([&](const Download::SavePanelRequest& request, auto reply) {
            QCOMPARE(request.proposedName, QFileInfo(saved).fileName());
            reply(saved);
        });
        QStringList seen;
        // The signal may come several times in one state, so a state is noted only when it differs
        // from the last one: downloading, downloading, verifying leaves two entries. An idle
        // download gives an empty string, which is skipped.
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
        // The macro keeps the event loop turning while it polls, so transfer, verifying and the
        // changed signals go on during the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!download.isBusy(), 60000);
        QVERIFY2(!download.errorMessage(), qPrintable(download.errorMessage().value_or(QString())));
        QCOMPARE(seen, (QStringList{u"downloading"_s, u"verifying"_s, u"opening"_s, u"opened"_s}));

        // The installer copied itself into the data folder and started that copy on the socket.
        const QString installed = installedRoot + u'/' + version + u"/bin/corvel-helper"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(installed).isExecutable(), 30000);
        // An executable file does not yet mean a listening process, so the socket is polled
        // separately until a status comes back.
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(client.fetchStatus()).has_value(), 30000);
        const auto technical = QCoro::waitFor(client.fetchTechnicalStatus());
        QVERIFY(technical);
        const qint64 pid = technical->processIdentifier;
        // The helper is a process of its own and would outlive a failed check below, still holding
        // the socket. The guard sends the signal on every way out of the function, with a copy of
        // the process number.
        auto stopHelper = qScopeGuard([pid] { ::kill(static_cast<pid_t>(pid), SIGTERM); });
        // On Linux this link names the program file of a running process, so the comparison proves
        // that the helper that answered runs from the data folder and not from the opened package
        // or the build tree.
        QCOMPARE(QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget(), installed);
        QVERIFY(QFileInfo::exists(installedRoot + u'/' + version + u"/share/corvel/terminfo/c/corvel"_s));

        // "Check Again": the coordinator now knows the running helper.
        QCoro::waitFor(coordinator.refreshStatus());
        // The first check ran before the installation and found no helper, so this relies on the
        // refresh just made. Installed and offered versions are now equal, which leaves no update.
        QCOMPARE(coordinator.installedVersion(), std::optional<QString>(version));
        QVERIFY(!coordinator.isUpdateAvailable());

        const auto uninstalled = QCoro::waitFor(client.uninstallHelper());
        QVERIFY(uninstalled);
        // Checked without a wait: the folder has to be gone by the time the helper's answer
        // arrives. The process may take longer to end and is polled below.
        QVERIFY(!QFileInfo::exists(installedRoot));
        // A process that has ended but has not been reaped by its parent keeps its /proc entry
        // while its exe link no longer resolves, so either sign counts as the end.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/%1"_s.arg(pid)) || QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().isEmpty(),
                                 20000);
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelHostKey);
        for (const QString& volume : Download::helperInstallerVolumes()) {
            Download::ejectVolume(volume);
        }
    }
};

CORVEL_TEST_CLASS(TestHelperPackageEndToEnd)

// A release channel whose certificate comes from an authority of its own:
// trusted only through the setting beside its host (the system's store does
// not know it), the failure's reason said without it; and over that
// channel a package that does not match its checksum is refused before
// anything is saved or opened, while the real one downloads and installs
// with MCP executable beside the helper.
class TestReleaseChannelAuthority : public QObject {
    Q_OBJECT
    std::optional<CorvelTestHelperPackage> m_package;

private Q_SLOTS:
    void initTestCase()
    {
        m_package = CorvelTestHelperPackage::make(CorvelTest::sandboxRoot() + u"/authority-package"_s);
        // Qt Test runs no test function after a failed initTestCase(), so the functions below may
        // dereference m_package without asking.
        QVERIFY(m_package);
    }
    // Runs before each test function and each data row. With the added certificates gone, trust
    // can come only from the setting that the test writes.
    void init() { CorvelExternalHelperClient::clearAddedReleaseChannelCaCertificates(); }
    // Runs after a failed function too, so neither setting leaks into the next row or class.
    void cleanup()
    {
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelHostKey);
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelCertificatesKey);
        // The other classes of this program add the test authority themselves.
        CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates());
    }

    // One client is asked twice, first without and then with the certificate setting, so the
    // setting must take effect on an existing client. The failure text is static: the failed fetch
    // fills it and the successful one must empty it.
    void theAuthorityComesFromTheSetting()
    {
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        m_package->publish(server, m_package->sha256);
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, server.host());
        CorvelExternalHelperClient client(CorvelXPCWire::defaultSocketPath());
        QVERIFY(!QCoro::waitFor(client.fetchLatestRelease()));
        const QString failure = CorvelExternalHelperClient::lastReleaseFailure();
        QVERIFY2(failure.contains(u"certificate"_s, Qt::CaseInsensitive), qPrintable(failure));

        // The setting holds the path of a PEM file, not the certificate text.
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelCertificatesKey,
                                                QStringLiteral(CORVEL_TEST_TLS_DIR) + u"/ca.pem"_s);
        const auto release = QCoro::waitFor(client.fetchLatestRelease());
        QVERIFY2(release, qPrintable(CorvelExternalHelperClient::lastReleaseFailure()));
        QCOMPARE(release->version, m_package->version);
        QVERIFY(CorvelExternalHelperClient::lastReleaseFailure().isEmpty());
    }

    void downloadOverTheChannel_data()
    {
        QTest::addColumn<bool>("tampered");
        QTest::newRow("the package as made") << false;
        QTest::newRow("a byte changed on the way") << true;
    }
    void downloadOverTheChannel()
    {
        QFETCH(bool, tampered);
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        // The change is made in a copy. QByteArray shares its data until the write below detaches
        // it, so m_package stays whole for the other row.
        CorvelTestHelperPackage served = *m_package;
        // Flipping one bit always changes the byte, for example 0x41 to 0x61, and keeps the
        // length, so the digest has to catch it and the size cannot.
        if (tampered)
            served.bytes[served.bytes.size() / 2] = char(served.bytes.at(served.bytes.size() / 2) ^ 0x20);
        // The record carries the digest of the untouched package in both rows, so in the tampered
        // row record and bytes disagree.
        served.publish(server, m_package->sha256);
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, server.host());
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelCertificatesKey,
                                                QStringLiteral(CORVEL_TEST_TLS_DIR) + u"/ca.pem"_s);
        const QString installedRoot =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelHelper"_s;
        QDir(installedRoot).removeRecursively();
        CorvelExternalHelperClient client(CorvelXPCWire::defaultSocketPath());
        Download download;
        CorvelHelperUpdateCoordinator coordinator(client, download);
        QCoro::waitFor(coordinator.checkForUpdates(false));
        QVERIFY2(coordinator.latestRelease(), qPrintable(CorvelExternalHelperClient::lastReleaseFailure()));
        const QString saved = CorvelTest::sandboxRoot() + u"/home/Downloads/authority/"_s +
                              Download::proposedFileName(m_package->version);
        QDir().mkpath(QFileInfo(saved).absolutePath());
        // Both rows save to the same path. The file of the successful row would otherwise make the
        // tampered row's check for an absent file fail.
        QFile::remove(saved);
        download.setSavePanel([&](const Download::SavePanelRequest&, auto reply) { reply(saved); });
        QCoro::waitFor(coordinator.downloadAndOpenInstaller());
        QTRY_VERIFY_WITH_TIMEOUT(!download.isBusy(), 60000);
        // The data folder was removed above, so its absence shows that no installer ran. With no
        // helper started there is nothing to uninstall, and the row ends here.
        if (tampered) {
            QVERIFY(download.errorMessage());
            QVERIFY(!QFileInfo::exists(saved));
            QVERIFY(!download.hasOpenedInstaller());
            QVERIFY(!QFileInfo::exists(installedRoot));
            return;
        }
        QVERIFY2(!download.errorMessage(), qPrintable(download.errorMessage().value_or(QString())));
        const QString installed = installedRoot + u'/' + m_package->version + u"/bin/"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(installed + u"corvel-helper"_s).isExecutable(), 30000);
        // Not polled: once the helper is executable, its neighbour must already be in place.
        QVERIFY(QFileInfo(installed + u"corvel-mcp"_s).isExecutable());
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(client.fetchStatus()).has_value(), 30000);
        const auto status = QCoro::waitFor(client.fetchStatus());
        // The helper has to report the copy in its own versioned folder, not one from the build
        // tree.
        QCOMPARE(status->mcpExecutablePath, std::optional<QString>(installed + u"corvel-mcp"_s));
        QVERIFY(QCoro::waitFor(client.uninstallHelper()));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installedRoot), 20000);
        for (const QString& volume : Download::helperInstallerVolumes())
            Download::ejectVolume(volume);
    }
};

CORVEL_TEST_CLASS(TestReleaseChannelAuthority)
#include "tst_helper_package_endtoend.moc"
