// The sheet end to end, without a project: no helper answers, "Download
// Helper" asks where to save the real package (made from this build and
// served over loopback HTTPS), the sheet follows the download and its
// verification, the package's installer starts the installed corvel-helper
// on the socket, "Check Again" shows it running, and "Uninstall Helper"
// removes it again.
#include "CorvelTest.h"

#include "SetupTestSupport.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperOnboardingView.h"
#include "CorvelHelperSetupSharedServices.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelTestHelperRelease.h"
#include "CorvelTestHttpsServer.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"
#include "CorvelXPCWire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// Takes one sheet through a whole helper lifetime, with a single client, download and coordinator
// shared by the sheet and the test, so each stage can be read both from the labels and from the
// objects behind them. The stages cannot be reordered: the package is published before the
// coordinator looks for a release, the installer has to run before the client gets an answer, and
// a helper must be running before it can be uninstalled. Nearly every stage finishes on its own
// time, so the test polls with generous timeouts instead of checking once.
class TestSetupEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void downloadCheckAgainAndUninstall()
    {
        CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates());
        const auto made = CorvelTestHelperPackage::make(CorvelTest::sandboxRoot() + u"/setup-package"_s);
        QVERIFY(made);
        const QString& version = made->version;

        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        made->publish(server, made->sha256);
        // host() is read after listen() has succeeded, and the setting is in place before the
        // client and the coordinator are built.
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, server.host());
        const QString installedRoot =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelHelper"_s;
        // A helper left here by an earlier run would satisfy the wait for the installed file
        // before this installer had done anything.
        QDir(installedRoot).removeRecursively();

        CorvelExternalHelperClient client(CorvelXPCWire::defaultSocketPath());
        CorvelHelperInstallerDownload download;
        CorvelHelperUpdateCoordinator coordinator(client, download);
        CorvelHelperSetupSharedServices services(coordinator);
        const QString saved = CorvelTest::sandboxRoot() + u"/home/Downloads/setup/"_s +
                              CorvelHelperInstallerDownload::proposedFileName(version);
        QDir().mkpath(QFileInfo(saved).absolutePath());
        int chooserShown = 0;
        // Stands in for the file dialog and replies within the same call, which is why
        // chooserShown can be compared right after click() without waiting.
        download.setSavePanel([&](const CorvelHelperInstallerDownload::SavePanelRequest&, auto reply) {
            ++chooserShown;
            reply(saved);
        });

        CorvelHelperOnboardingView sheet(new CorvelHelperSetupFlow({}, services, client),
                                         CorvelInk{CorvelThemeManager::shared().palette()}, nullptr);
        // The sheet lives on the stack, so Qt must not delete it when it closes.
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        // What the helper step shows each time the download changes.
        QStringList shown;
        // The signal can fire many times in one phase, so a text equal to the last one is dropped:
        // progress, progress, Verifying is kept as two entries. isVisibleTo() asks about the
        // widget relative to the sheet, whether or not the sheet itself is on screen.
        connect(&download, &CorvelHelperInstallerDownload::changed, this, [&] {
            QString now;
            if (sheet.findChild<QWidget*>(u"downloadProgress"_s)->isVisibleTo(&sheet)) {
                now = u"progress"_s;
            } else if (sheet.findChild<QWidget*>(u"verifying"_s)->isVisibleTo(&sheet)) {
                now = u"Verifying"_s;
            } else if (auto* tag = sheet.findChild<QWidget*>(u"helperStep"_s)->findChild<QLabel*>(u"stepTag"_s);
                       tag->isVisibleTo(&sheet)) {
                now = tag->text();
            }
            if (!now.isEmpty() && (shown.isEmpty() || shown.last() != now)) {
                shown << now;
            }
        });
        sheet.show();
        // Both conditions are needed: a known release does not yet mean that the sheet's own check
        // has ended and its button has settled.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.latestRelease().has_value() && !sheet.flow().state().isChecking, 15000);
        QVERIFY(!sheet.flow().state().helperAvailable);
        auto* primary = sheet.findChild<QPushButton*>(u"primaryButton"_s);
        QCOMPARE(primary->text(), u"Download Helper"_s);
        QVERIFY(primary->isEnabled());

        primary->click();
        QCOMPARE(chooserShown, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!download.isBusy() && download.hasOpenedInstaller(), 60000);
        QVERIFY2(!download.errorMessage(), qPrintable(download.errorMessage().value_or(QString())));
        // The hint while the chooser is open, then the transfer's progress,
        // the verification, and the verified package.
        QVERIFY2(shown.indexOf(u"progress"_s) >= 0, qPrintable(shown.join(u" | "_s)));
        // indexOf() gives -1 for a missing entry, so this also proves that the verification was
        // shown: with progress at 0 and no Verifying, 0 < -1 fails.
        QVERIFY2(shown.indexOf(u"progress"_s) < shown.indexOf(u"Verifying"_s), qPrintable(shown.join(u" | "_s)));
        QCOMPARE(shown.last(), u"Download verified — installer opened"_s);
        QCOMPARE(primary->text(), u"Open Installer Again"_s);

        // The installer started the installed helper on the socket.
        const QString installed = installedRoot + u'/' + version + u"/bin/corvel-helper"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(installed).isExecutable(), 30000);
        // The file being in place does not mean that the helper is listening yet, so the status is
        // asked for again until an answer comes.
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(client.fetchStatus()).has_value(), 30000);
        const auto technical = QCoro::waitFor(client.fetchTechnicalStatus());
        QVERIFY(technical);
        const qint64 pid = technical->processIdentifier;
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still stops
        // the helper then, which runs as a process of its own.
        auto stopHelper = qScopeGuard([pid] { ::kill(static_cast<pid_t>(pid), SIGTERM); });

        // "Check Again": running, with its version.
        sheet.findChild<QPushButton*>(u"checkAgainButton"_s)->click();
        auto* tag = sheet.findChild<QWidget*>(u"helperStep"_s)->findChild<QLabel*>(u"stepTag"_s);
        QTRY_COMPARE_WITH_TIMEOUT(tag->text(), u"Running "_s + version, 15000);
        // The tag may change before the check is over, and the uninstall button is tested next
        // without any waiting.
        QTRY_VERIFY(!sheet.flow().state().isChecking);

        // "Uninstall Helper…", confirmed: the helper removes itself.
        auto* uninstall = sheet.findChild<QPushButton*>(u"uninstallButton"_s);
        QVERIFY(uninstall->isVisible() && uninstall->isEnabled());
        uninstall->click();
        QTRY_VERIFY(sheet.uninstallConfirmation() && sheet.uninstallConfirmation()->isVisible());
        sheet.uninstallConfirmation()->findChild<QPushButton*>(u"uninstallConfirm"_s)->click();
        auto* message = sheet.findChild<QWidget*>(u"operationMessage"_s);
        QTRY_COMPARE_WITH_TIMEOUT(message->findChild<QLabel*>(u"messageText"_s)->text(),
                                  u"Corvel Helper was removed and is stopping."_s, 15000);
        QVERIFY(!sheet.flow().state().helperAvailable);
        QVERIFY(!QFileInfo::exists(installedRoot));
        // An ended process that its parent has not yet reaped keeps its /proc entry, but its exe
        // link no longer resolves. Either sign therefore counts as stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/%1"_s.arg(pid)) ||
                                     QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().isEmpty(),
                                 20000);

        // The server ends with this function, so the setting must not go on pointing at it.
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelHostKey);
        for (const QString& volume : CorvelHelperInstallerDownload::helperInstallerVolumes()) {
            CorvelHelperInstallerDownload::ejectVolume(volume);
        }
    }
};

// A Q_OBJECT class declared in a .cpp needs its moc output included after the class, as the next
// line does.
CORVEL_TEST_CLASS(TestSetupEndToEnd)
#include "tst_setup_endtoend.moc"
