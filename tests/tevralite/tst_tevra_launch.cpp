// The application's side: the launch configuration, the logger adapter, the
// tester key and the feedback window where the application offers feedback.
#include "CorvelAppProcess.h"
#include "CorvelLogCapture.h"
#include "CorvelTestSecretService.h"
#include "CorvelMenuOperations.h"
#include "CorvelSideViewRows.h"
#include "CorvelTevraServices.h"
#include "TevraFeedbackComposer.h"
#include "TevraSecretServiceKeychain.h"
#include "TevraTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QtConcurrent>

// Exercises the application's glue in a build without a service root. The tests share the one
// facade and the one feedback window of the process, so they count on the facade staying
// unconfigured.
class TestTevraLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testerKey_data()
    {
        // The rows wrap their values explicitly because Qt Test compares the type of each value
        // with that of its column when it runs.
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("key");
        // Whitespace is cut at both ends, the line break included; what remains is the key.
        QTest::newRow("spaces around") << std::optional<QString>(QStringLiteral("  k-1 \n")) << "k-1";
        QTest::newRow("only spaces") << std::optional<QString>(QStringLiteral("   ")) << "default";
        QTest::newRow("only a line break") << std::optional<QString>(QStringLiteral("\n")) << "default";
        // A variable that is set but empty, as opposed to the next row, where it is not set at
        // all. Both lead to the default.
        QTest::newRow("empty") << std::optional<QString>(QString()) << "default";
        QTest::newRow("missing") << std::optional<QString>() << "default";
    }
    void testerKey()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, key);
        QCOMPARE(CorvelTevraServices::testerApiKey(environment, QStringLiteral("default")), key);
    }

    // Events and tester contexts say Linux, the distribution and its version.
    void systemFacts_data()
    {
        QTest::addColumn<QString>("osRelease");
        QTest::addColumn<QString>("debianVersion");
        QTest::addColumn<QString>("osVersion");
        // The point release comes from the second text: 12.4 replaces the plain 12 of VERSION_ID,
        // and its line break is dropped. The name is taken from NAME, not from PRETTY_NAME.
        QTest::newRow("Debian, its point release")
            << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"
            << "12.4\n" << "Debian GNU/Linux 12.4";
        // "trixie/sid" is not a number and there is no VERSION_ID either, so the name stands
        // alone.
        QTest::newRow("Debian testing has no number") << "NAME=\"Debian GNU/Linux\"\nID=debian\n" << "trixie/sid\n"
                                                      << "Debian GNU/Linux";
        // ID_LIKE=debian must not be enough to use the Debian text, or this would lose its 24.04.
        QTest::newRow("Ubuntu, its own version")
            << "NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\nID=ubuntu\nID_LIKE=debian\n" << "trixie/sid\n" << "Ubuntu 24.04";
        // Values may stand in single quotes or in none, as the 40 does here.
        QTest::newRow("Fedora, single quotes") << "NAME='Fedora Linux'\nVERSION_ID=40\nID=fedora\n" << "" << "Fedora Linux 40";
        QTest::newRow("nothing to read") << "" << "" << "Linux";
    }
    void systemFacts()
    {
        QFETCH(QString, osRelease);
        QFETCH(QString, debianVersion);
        QFETCH(QString, osVersion);
        // Works on texts passed in, so the rows give the same result on every machine.
        const TevraSystemFacts facts = TevraSystemFacts::from(osRelease, debianVersion);
        QCOMPARE(facts.platform, QStringLiteral("linux"));
        QCOMPARE(facts.deviceFamily, QStringLiteral("other"));
        QCOMPARE(facts.osVersion, osVersion);
        // What the library stamps on this machine's events.
        const auto metadata = TevraAppMetadata::current(KoTevraLite::sdkVersion);
        QVERIFY(metadata);
        QCOMPARE(metadata->platform, QStringLiteral("linux"));
        QCOMPARE(metadata->deviceFamily, std::optional<QString>(QStringLiteral("other")));
        // The distribution differs between machines, so this compares with what the system reports
        // and not with a fixed text.
        QCOMPARE(metadata->osVersion, std::optional<QString>(TevraSystemFacts::current().osVersion));
    }

    // Each level has to arrive at its counterpart in the application's log, with the prefix added
    // once.
    void loggerAdapter()
    {
        CorvelLogCapture capture;
        auto logger = CorvelTevraServices::makeLogger();
        TevraLog log(logger);
        log.debug([] { return QStringLiteral("Queue restored; count=3"); });
        log.error([] { return QStringLiteral("Event persistence failed"); });
        // The lines are handed to another thread; without the drain the capture could be read
        // before they arrive.
        log.drain();
        QCOMPARE(capture.messages(kolog_level::debug), QStringList{QStringLiteral("[TevraLite] Queue restored; count=3")});
        QCOMPARE(capture.messages(kolog_level::error), QStringList{QStringLiteral("[TevraLite] Event persistence failed")});
    }

    // A build without a service root configures nothing and says why.
    void launchWithoutSettingsFailsAndLogs()
    {
        // The rest of the test makes sense only without a service root, so a build that has one
        // stops here.
        QVERIFY(CorvelTevraServices::serviceRootSetting().isEmpty());
        CorvelLogCapture capture;
        configureTevraServices();
        QVERIFY(capture.messages(kolog_level::error)
                    .contains(QStringLiteral("[TevraLite] configuration failed: endpoint must be an HTTPS service root "
                                             "without userinfo, path, query, or fragment")));
        // The library's own line arrives from its log thread.
        QTRY_VERIFY(capture.messages(kolog_level::error)
                        .contains(QStringLiteral("[TevraLite] Configuration rejected: invalid endpoint or key")));
        QVERIFY(!KoTevraLite::shared().isConfigured());
    }

    // The window is one shared object: closing hides it, and showing it again brings back the same
    // instance.
    void feedbackWindow()
    {
        showProductFeedbackWindow();
        CorvelUserFeedbackWindowController& window = CorvelUserFeedbackWindowController::shared();
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Product Feedback"));
        TevraFeedbackView* view = window.feedbackView();
        view->editor()->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
        // Sending fails because the shared facade was never configured. The message comes after
        // the click has returned, hence the polling.
        QTRY_COMPARE(view->failureLine()->text(), QStringLiteral("KoTevraLite is not configured"));
        window.close();
        QVERIFY(!window.isVisible());
        showProductFeedbackWindow();
        QCOMPARE(&CorvelUserFeedbackWindowController::shared(), &window);
        QVERIFY(window.isVisible());
        // The window outlives this test, so it is closed for those that follow.
        window.close();
    }
};

CORVEL_TEST_CLASS(TestTevraLaunch)

namespace {
// A well-formed address that leads nowhere. Leaving the variable alone would let the child inherit
// the bus of the session that runs the tests.
const QString noBus = QStringLiteral("unix:path=/nonexistent/corvel-no-bus");
const QByteArray configuredLine = "[TevraLite] configured distribution_channel=developer_id";
}  // namespace

// corvel-app built with a service root and keys, started as a new user
// starts it: with the desktop's Secret Service (gnome-keyring on a private
// bus) and without any bus. Its launcher comes on screen and it ends
// cleanly; it hung before any window while the identities waited for the
// keyring inside their lock.
class TestConfiguredLaunch : public QObject {
    Q_OBJECT
    CorvelTestSecretService m_secrets;

    // Returns an address to start the application with, or an empty string, on which the callers
    // skip. The private service is started at the first request and its address is reused by later
    // rows and tests.
    QString busAddress(bool secretService)
    {
        if (!secretService)
            return noBus;
        if (!CorvelTestSecretService::available())
            return {};
        if (m_secrets.address().isEmpty() && !m_secrets.start())
            qWarning("%s", qPrintable(m_secrets.error()));
        return m_secrets.address();
    }

private Q_SLOTS:
    void launcherComesOnScreen_data()
    {
        QTest::addColumn<bool>("secretService");
        QTest::newRow("Secret Service") << true;
        QTest::newRow("no session bus") << false;
    }
    void launcherComesOnScreen()
    {
        QFETCH(bool, secretService);
        const QString bus = busAddress(secretService);
        if (bus.isEmpty())
            QSKIP("no dbus-daemon or gnome-keyring-daemon");
        // Declared before the process, so the process object is destroyed first and the directory
        // is not removed beneath a running application.
        QTemporaryDir home;
        QProcess corvel;
        QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app-configured"), home, true,
                                        {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus}}));
        // A launch that hangs turns into a failure after 60 seconds, with the end of its error
        // output as the message.
        const bool ended = corvel.waitForFinished(60000);
        if (!ended)
            corvel.kill();
        const QByteArray errors = corvel.readAllStandardError();
        QVERIFY2(ended, errors.right(4000).constData());
        QVERIFY2(corvel.readAllStandardOutput().contains("shown"), errors.right(4000).constData());
        // The exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(corvel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(corvel.exitCode(), 0);
    }

    // Configured and left running, the identities it keeps are in the
    // Secret Service, the same user id as in its defaults; without a bus it
    // is configured all the same, from the defaults alone.
    void identitiesReachTheSecretService_data() { launcherComesOnScreen_data(); }
    void identitiesReachTheSecretService()
    {
        QFETCH(bool, secretService);
        const QString bus = busAddress(secretService);
        if (bus.isEmpty())
            QSKIP("no dbus-daemon or gnome-keyring-daemon");
        QTemporaryDir home;
        QProcess corvel;
        QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app-configured"), home, false,
                                        {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus}}));
        QByteArray errors;
        // Each read empties the channel, so the pieces are collected in errors. The wait also ends
        // when the process dies early, which avoids sitting out the full minute; for that reason
        // the line is looked for once more below.
        const bool configured = QTest::qWaitFor([&] {
            errors += corvel.readAllStandardError();
            return errors.contains(configuredLine) || corvel.state() == QProcess::NotRunning;
        }, 60000);
        corvel.terminate();
        if (!corvel.waitForFinished(30000))
            corvel.kill();
        QVERIFY2(configured && errors.contains(configuredLine), errors.right(4000).constData());
        // terminate sends SIGTERM, which kills a program that doesn't handle it and would be
        // reported as a crash. A normal exit shows that the application shut down by itself.
        QCOMPARE(corvel.exitStatus(), QProcess::NormalExit);

        QFile defaults(home.filePath(QStringLiteral(".config/corvel/defaults.json")));
        QVERIFY(defaults.open(QIODevice::ReadOnly));
        const QString user = QJsonDocument::fromJson(defaults.readAll()).object().value(TevraUserIdentity::userKey).toString();
        // Also catches a defaults file without the key or with broken JSON, since both read as an
        // empty string.
        QVERIFY(isUUIDv4Text(user));
        if (!secretService)
            return;
        // Read back by a process of the keyring's bus, as the next launch would.
        QProcess reader;
        // setProcessEnvironment replaces the whole environment, so the copy starts from the
        // current one and changes two variables.
        QProcessEnvironment readerEnvironment = QProcessEnvironment::systemEnvironment();
        readerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        readerEnvironment.insert(QStringLiteral("CORVEL_TEVRA_EXPECTED_USER"), user);
        reader.setProcessEnvironment(readerEnvironment);
        // Starts this same test program again, limited to the class named in the argument.
        reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestConfiguredLaunchKeyring")});
        QVERIFY(reader.waitForFinished(120000));
        const QByteArray output = reader.readAllStandardOutput() + reader.readAllStandardError();
        // A skipped test also ends with exit code 0, so the PASS line is what proves that the
        // comparison took place.
        QVERIFY2(output.contains("PASS   : TestConfiguredLaunchKeyring::userIDInTheKeyring"), output.constData());
    }
};

// Runs only as the child of the test above, on the keyring's bus.
class TestConfiguredLaunchKeyring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void userIDInTheKeyring()
    {
        // In an ordinary run of the program the variable is missing and the test steps aside.
        if (!qEnvironmentVariableIsSet("CORVEL_TEVRA_EXPECTED_USER"))
            QSKIP("runs in a child process on the keyring's bus");
        auto keychain = std::make_shared<TevraSecretServiceKeychain>();
        QByteArray stored;
        // The keychain answers callers off the application's thread.
        QFuture<TevraKeychain::Status> read = QtConcurrent::run([&] {
            // The service name has to be the one the application stores its identities under. The
            // worker writes into stored, which is not read here until the future has finished.
            return keychain->copyMatching({QStringLiteral("com.tevra.analytics.tester"), TevraUserIdentity::userKey, false},
                                          &stored);
        });
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 30000);
        // Checked before the value, so a keyring that refuses is told apart from one that holds a
        // different id.
        QCOMPARE(read.result(), TevraKeychain::success);
        QCOMPARE(QString::fromUtf8(stored), qEnvironmentVariable("CORVEL_TEVRA_EXPECTED_USER"));
    }
};

// Both classes have to be in this program, because the first starts the second by name from its
// own executable.
CORVEL_TEST_CLASS(TestConfiguredLaunch)
CORVEL_TEST_CLASS(TestConfiguredLaunchKeyring)

#include "tst_tevra_launch.moc"
