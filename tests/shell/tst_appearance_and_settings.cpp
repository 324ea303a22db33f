// What the application does once launched for the settings window and the
// desktop's appearance: "corvel://settings" links show the settings window
// on their section, and the desktop portal's colour-scheme signal saves the
// preferences again, posting "settings_changed".
#include "CorvelTest.h"

#include "CorvelAppIntents.h"
#include "CorvelAppURL.h"
#include "CorvelAppearanceObserver.h"
#include "CorvelNotificationCenter.h"
#include "ZVKPreferenceView.h"
#include "ZVKPreferenceWrapper.h"
#include "CorvelSettingsWindow.h"
#include "CorvelShellLaunch.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The "settings_changed" posts seen while it lives.
struct SettingsChangedPosts {
    SettingsChangedPosts()
    {
        CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("settings_changed"), &context,
                                                          [this](const QVariantMap&) { ++count; });
    }
    QObject context;
    int count = 0;
};

QDBusMessage settingChangedSignal(const QString& nameSpace, const QString& key)
{
    QDBusMessage signal = QDBusMessage::createSignal(CorvelAppearanceObserver::kPortalPath,
                                                     CorvelAppearanceObserver::kSettingsInterface,
                                                     CorvelAppearanceObserver::kSettingChanged);
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1))));
    return signal;
}

}  // namespace

class TestAppearanceAndSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A private session bus, in place of the desktop's, before anything
        // of this process reaches for one.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (!daemon.isEmpty()) {
            m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
            QVERIFY(m_bus.waitForStarted(CorvelTest::scaled(10000)));
            QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
            QVERIFY(!m_address.isEmpty());
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
            // The stand-in portal holds its name before the observer starts, as
            // the desktop's does: the observer learns who owns the name when it
            // subscribes, and a name taken just after could still be unknown
            // to it when the portal's first signals come.
            QDBusConnection portal = QDBusConnection::connectToBus(m_address, QStringLiteral("corvel-test-portal"));
            QVERIFY(portal.isConnected());
            QVERIFY(portal.registerService(CorvelAppearanceObserver::kPortalService));
        }
        // The application's hooks, as the launch installs them; the other
        // tests get theirs back afterwards.
        m_urlHooks = CorvelAppURLHandler::shared().hooks();
        m_intentHooks = CorvelAppIntents::hooks();
        m_toolbarHooks = CorvelWorkspaceToolbarHooks::installed();
        CorvelShellLaunch::didFinishLaunching();
        // The session bus hands signals on once the event loop has turned,
        // as the application's does right after launching.
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        CorvelAppURLHandler::shared().hooks() = m_urlHooks;
        CorvelAppIntents::hooks() = m_intentHooks;
        CorvelWorkspaceToolbarHooks::installed() = m_toolbarHooks;
        if (QWidget* window = CorvelSettingsWindow::window())
            window->close();
        if (m_bus.state() != QProcess::NotRunning) {
            QDBusConnection::disconnectFromBus(QStringLiteral("corvel-test-portal"));
            QDBusConnection::disconnectFromBus(QStringLiteral("corvel-test-stranger"));
            m_bus.kill();
            m_bus.waitForFinished(CorvelTest::scaled(10000));
        }
    }

    // A settings link shows the settings window: on the section it names,
    // unchanged for an unknown section or none.
    void settingsLinks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("helper") << "general" << "corvel://settings?section=helper" << "helper";
        QTest::newRow("appearance") << "helper" << "corvel://settings?section=appearance" << "appearance";
        QTest::newRow("unknown section") << "editor" << "corvel://settings?section=unknown" << "editor";
        QTest::newRow("no section") << "mcp" << "corvel://settings" << "mcp";
        QTest::newRow("another query") << "workspace" << "corvel://settings?tab=helper" << "workspace";
        QTest::newRow("files shows editing") << "general" << "corvel://settings?section=files" << "editor";
    }
    void settingsLinks()
    {
        QFETCH(QString, before);
        QFETCH(QString, url);
        QFETCH(QString, shown);
        CorvelSettingsWindow::show(before);
        CorvelSettingsWindow::window()->hide();
        CorvelAppURLHandler::shared().handleAppURL(QUrl(url));
        QWidget* window = CorvelSettingsWindow::window();
        QVERIFY(window->isVisible());
        QCOMPARE(ZVKPrefItems::rawValue(*CorvelSettingsWindow::view()->displayedSection()), shown);
    }

    // Only a change of "color-scheme" in the appearance namespace counts.
    void settingChanged_data()
    {
        QTest::addColumn<QString>("nameSpace");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("posts");
        QTest::newRow("colour scheme") << "org.freedesktop.appearance" << "color-scheme" << 1;
        QTest::newRow("accent colour") << "org.freedesktop.appearance" << "accent-color" << 0;
        QTest::newRow("another namespace") << "org.gnome.desktop.interface" << "color-scheme" << 0;
        QTest::newRow("letter case") << "org.freedesktop.appearance" << "Color-Scheme" << 0;
    }
    void settingChanged()
    {
        QFETCH(QString, nameSpace);
        QFETCH(QString, key);
        QFETCH(int, posts);
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        const QString stored = QStringLiteral("{\"autoSave\":false}");
        defaults.setValue(CorvelAppearanceObserver::kPreferencesKey, stored);
        QSignalSpy saved(&defaults, &CorvelUserDefaults::valueChanged);
        SettingsChangedPosts seen;
        CorvelAppearanceObserver observer(QDBusConnection(QStringLiteral("none")));
        QVERIFY(!observer.isListening());
        observer.settingChanged(nameSpace, key, QDBusVariant(QVariant::fromValue(uint(1))));
        QCOMPARE(seen.count, posts);
        QCOMPARE(saved.count(), posts);
        if (posts)
            QCOMPARE(saved.first().first().toString(), CorvelAppearanceObserver::kPreferencesKey);
        // The holder's record is saved again; without a change nothing is written.
        if (posts)
            QCOMPARE(defaults.value(CorvelAppearanceObserver::kPreferencesKey).toByteArray(),
                     ZVKPreferenceWrapper::shared().settings().toJsonData());
        else
            QCOMPARE(defaults.value(CorvelAppearanceObserver::kPreferencesKey).toString(), stored);
    }

    // The application's observer hears the portal's signal on the session
    // bus; the same signal from a process that is not the portal, and other
    // settings, change nothing.
    void portalSignalOnTheSessionBus()
    {
        if (m_address.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        QVERIFY(CorvelAppearanceObserver::start().isListening());
        QDBusConnection portal = QDBusConnection::connectToBus(m_address, QStringLiteral("corvel-test-portal"));
        QDBusConnection stranger = QDBusConnection::connectToBus(m_address, QStringLiteral("corvel-test-stranger"));
        QVERIFY(portal.isConnected() && stranger.isConnected());
        if (!portal.interface()->isServiceRegistered(CorvelAppearanceObserver::kPortalService))
            QVERIFY(portal.registerService(CorvelAppearanceObserver::kPortalService));
        SettingsChangedPosts seen;

        QVERIFY(stranger.send(settingChangedSignal(CorvelAppearanceObserver::kAppearanceNamespace,
                                             CorvelAppearanceObserver::kColorSchemeKey)));
        // Answered once the bus has passed the stranger's signal on.
        QVERIFY(stranger.interface()->registeredServiceNames().isValid());
        QVERIFY(portal.send(settingChangedSignal(CorvelAppearanceObserver::kAppearanceNamespace, QStringLiteral("contrast"))));
        QVERIFY(portal.send(settingChangedSignal(CorvelAppearanceObserver::kAppearanceNamespace,
                                           CorvelAppearanceObserver::kColorSchemeKey)));
        QTRY_VERIFY_WITH_TIMEOUT(seen.count > 0, 10000);
        // The portal's signals come in order: the other setting came first and the stranger's before.
        QCOMPARE(seen.count, 1);

        QVERIFY(portal.send(settingChangedSignal(CorvelAppearanceObserver::kAppearanceNamespace,
                                           CorvelAppearanceObserver::kColorSchemeKey)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.count, 2, 10000);
    }

    // Without a bus nothing is subscribed and nothing is said.
    void noBusIsNoError()
    {
        QTemporaryDir folder;
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const QDBusConnection missing = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")), QStringLiteral("corvel-test-missing"));
        QVERIFY(!missing.isConnected());
        SettingsChangedPosts seen;
        CorvelAppearanceObserver observer(missing);
        QVERIFY(!observer.isListening());
        QCOMPARE(seen.count, 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("corvel-test-missing"));
    }

private:
    CorvelAppURLHandler::Hooks m_urlHooks;
    CorvelAppIntents::Hooks m_intentHooks;
    CorvelWorkspaceToolbarHooks m_toolbarHooks;
    QProcess m_bus;
    QString m_address;
};

CORVEL_TEST_CLASS(TestAppearanceAndSettings)

#include "tst_appearance_and_settings.moc"
