/*
 * Drives the update coordinator and its panel against a fake helper and a loopback release
 * channel. A test sets what both sides answer, lets the coordinator check or refresh, and then
 * looks at the versions, window, notifications and texts that follow. Fixture ties the parts
 * together and replaces the coordinator's sleep with one that records each wait and ends almost at
 * once, so a schedule of days runs in moments. Its start() must succeed before anything else,
 * because it opens both servers and creates the coordinator. Answers can be changed in the middle
 * of a test and hold for the reads after that.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelHelperUpdatePanel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelTest.h"
#include "CorvelTestHttpsServer.h"
#include "CorvelUserDefaults.h"
#include "FakeHelper.h"
#include "HelperPackageFixture.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Coordinator = CorvelHelperUpdateCoordinator;
using Download = CorvelHelperInstallerDownload;

namespace {

const QString kChannelPath = u"/corvel-helper-releases/channels/stable.json"_s;

// With `authenticated` false the coordinator treats the helper as absent, whatever version it
// reports.
QByteArray statusBody(const QString& version, bool authenticated = true)
{
    return jsonText({{"ok", true}, {"version", version}, {"authenticated", authenticated}});
}

// The digest is well formed but belongs to no package served here, so a download that follows this
// record ends at the checksum.
QByteArray channelBody(const CorvelTestHttpsServer& server, const QString& version, bool mandatory)
{
    QJsonObject body{{"schemaVersion", 1},
                     {"channel", "stable"},
                     {"version", version},
                     {"publishedAt", "2026-01-01T00:00:00Z"},
                     {"downloadURL", server.url(u"/corvel-helper-releases/releases/"_s + version + u".dmg"_s)},
                     {"sha256", QString(64, u'a')},
                     {"size", 4096},
                     {"minimumMacOSVersion", "13.0"}};
    // The key is left out for an optional update, so a record without it has to be read as not
    // required.
    if (mandatory) {
        body.insert("mandatory", true);
    }
    return jsonText(body);
}

// The waits of the automatic checks, each with the number of status reads
// made before it. Waits end at once; the one after `allowed` ends the loop.
struct SleepRecorder {
    QList<std::pair<qint64, int>> waits;
    int allowed = 0;
    // Borrowed, and read without a null check on each wait, so it must be set before the schedule
    // starts; Fixture::start() does that.
    const FakeHelper* helper = nullptr;

    // Counts the path with and without its leading slash. One request matches at most one of the
    // two spellings, so none is counted twice.
    int statusReads() const { return helper->receivedPaths().count(u"/v1/status"_s) + helper->receivedPaths().count(u"v1/status"_s); }
};

QCoro::Task<bool> recordedSleep(SleepRecorder* recorder, std::chrono::milliseconds duration)
{
    // Noted before the sleep, so the number beside a wait covers the reads made up to then and
    // none that happen during it.
    recorder->waits.append({duration.count(), recorder->statusReads()});
    // Hands control back to the event loop between two checks, so the test's own polling gets its
    // turn.
    co_await QCoro::sleepFor(1ms);
    // The current wait is already in the list. With `allowed` 1 the first wait gives 1 <= 1 and a
    // check follows; the second gives 2 <= 1, and the loop ends.
    co_return recorder->waits.size() <= recorder->allowed;
}

// A fake helper, a channel and a coordinator over them.
struct Fixture {
    FakeHelper helper;
    CorvelTestHttpsServer channel;
    // Created in start(), because it needs the socket path of the listening helper. It is declared
    // before the coordinator, which is built on it.
    std::unique_ptr<CorvelExternalHelperClient> client;
    Download download;
    std::unique_ptr<Coordinator> coordinator;
    SleepRecorder recorder;
    int notifications = 0;
    QObject observer;

    // On false neither client nor coordinator exists, so a test has to stop there. The destructor
    // copes with that, as resetting an empty pointer does nothing.
    bool start()
    {
        if (!helper.listen() || !channel.listen()) {
            return false;
        }
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kReleaseChannelHostKey, channel.host());
        client = std::make_unique<CorvelExternalHelperClient>(helper.socketPath());
        coordinator = std::make_unique<Coordinator>(*client, download);
        recorder.helper = &helper;
        coordinator->setSleepForTesting([this](std::chrono::milliseconds d) { return recordedSleep(&recorder, d); });
        CorvelNotificationCenter::defaultCenter().observe(Coordinator::kStatusDidChangeNotification, &observer,
                                                          [this](const QVariantMap&) { ++notifications; });
        // Answers as a user who cancels, so nothing is downloaded unless a test sets a save panel
        // of its own.
        download.setSavePanel([](const Download::SavePanelRequest&, auto reply) { reply(std::nullopt); });
        return true;
    }
    // Sets both sides at once and may be called again to change them. Without a release the
    // channel answers 503, which the coordinator reports as release information unavailable.
    void serve(const QString& installed, bool authenticated, std::optional<QString> release, bool mandatory = false)
    {
        helper.replyByPath({{u"v1/status"_s, {200, statusBody(installed, authenticated)}}});
        if (release) {
            channel.setReply(kChannelPath, {200, channelBody(channel, *release, mandatory), std::nullopt, 0});
        } else {
            channel.setReply(kChannelPath, {503, "down", std::nullopt, 0});
        }
    }
    ~Fixture()
    {
        // The recorder, the counter and the observer are declared after the coordinator and would
        // be destroyed before it. Resetting it here ends it while everything its callbacks point
        // to still exists.
        coordinator.reset();
        CorvelUserDefaults::standard().remove(CorvelExternalHelperClient::kReleaseChannelHostKey);
    }
};

using Waits = QList<std::pair<qint64, int>>;
// A day in milliseconds: 24 * 60 * 60 * 1000.
constexpr qint64 kDay = 86'400'000;

// Null while no window is shown. The window may be closed and built anew, so ask again after such
// a step instead of keeping the pointer.
CorvelHelperUpdatePanel* panelOf(const Coordinator& coordinator)
{
    return coordinator.updateWindow() ? coordinator.updateWindow()->findChild<CorvelHelperUpdatePanel*>() : nullptr;
}

// Does nothing unless the environment names a folder. A failed save marks the test as failed but
// returns only from this function, so the caller goes on.
void savePicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_HELPER_UPDATE_PICTURES");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + u'/' + name));
}

}  // namespace

// Covers when checks run, when the window opens and closes, and when a version change is
// announced.
class TestHelperUpdateCoordinator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates()); }

    void automaticSchedule_data()
    {
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("channelUp");
        QTest::addColumn<int>("allowed");
        // Each pair is a wait in milliseconds and the status reads before it: {5000, 2} is a wait
        // of five seconds after the second check.
        QTest::addColumn<Waits>("waits");
        QTest::addColumn<bool>("windowOpens");
        // Retries while the helper is unverified or the release unknown: four checks, then daily.
        QTest::newRow("unverified helper") << false << true << 4
                                           << Waits{{4000, 0}, {5000, 1}, {5000, 2}, {5000, 3}, {kDay, 4}} << false;
        // One check more than the row above: after the fifth check the wait is a day again, so a
        // failed daily check does not restart the short retries.
        QTest::newRow("unreachable channel") << true << false << 5
                                             << Waits{{4000, 0}, {5000, 1}, {5000, 2}, {5000, 3}, {kDay, 4}, {kDay, 5}}
                                             << false;
        // The first check settles both questions, so no retry follows and the next wait is already
        // a day.
        QTest::newRow("update available") << true << true << 1 << Waits{{4000, 0}, {kDay, 1}} << true;
    }
    void automaticSchedule()
    {
        QFETCH(bool, authenticated);
        QFETCH(bool, channelUp);
        QFETCH(int, allowed);
        QFETCH(Waits, waits);
        QFETCH(bool, windowOpens);
        Fixture f;
        QVERIFY(f.start());
        // The versions have to be compared number by number: as text 0.9.9 sorts after 0.10.0, and
        // no update would be found.
        f.serve(u"0.9.9"_s, authenticated, channelUp ? std::optional<QString>(u"0.10.0"_s) : std::nullopt);
        f.recorder.allowed = allowed;
        f.coordinator->startAutomaticChecks();
        // A second loop would show up as another {4000, 0} in the recorded waits.
        f.coordinator->startAutomaticChecks();  // once per process
        // A wait is recorded only when the check before it has ended, so once the last one is in
        // the list the state compared below is settled.
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder.waits.size(), waits.size(), 30000);
        QCOMPARE(f.recorder.waits, waits);
        // Follows the channel alone: in the unverified row it stays false although the checks are
        // retried.
        QCOMPARE(f.coordinator->releaseInformationUnavailable(), !channelUp);
        QCOMPARE(f.coordinator->updateWindow() != nullptr, windowOpens);
        if (windowOpens) {
            QWidget* window = f.coordinator->updateWindow();
            QCOMPARE(window->size(), QSize(500, 330));
            QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            // An optional update floats above the other windows but does not block them, and it
            // can be put off.
            QCOMPARE(window->windowModality(), Qt::NonModal);
            QCOMPARE(panelOf(*f.coordinator)->cancelButtonText(), u"Later"_s);
        }
    }

    void mandatoryUpdateIsModalUntilTheNewVersion()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"0.9.9"_s, true, u"0.10.0"_s, true);
        f.recorder.allowed = 1;
        // Results are collected and compared after the loop. A failed QCOMPARE inside a callback
        // would return only from that callback and leave the modal window open.
        QStringList seen;
        bool refreshed = false;
        // Connected before the checks start, since showing a required window blocks its caller in
        // a modal loop. The zero timer puts the steps into that loop, and they refer to locals
        // that live on because the test waits for `refreshed`.
        connect(f.coordinator.get(), &Coordinator::updatePanelShown, f.coordinator.get(), [&] {
            // Runs inside the window's modal loop.
            QTimer::singleShot(0, f.coordinator.get(), [&] {
                QWidget* window = f.coordinator->updateWindow();
                seen << (window->windowModality() == Qt::ApplicationModal ? u"modal"_s : u"not modal"_s);
                // Unlike the optional window, the required one does not stay on top; being modal
                // is what holds the user there.
                seen << (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? u"on top"_s : u"in line"_s);
                seen << panelOf(*f.coordinator)->titleText() << panelOf(*f.coordinator)->cancelButtonText();
                seen << panelOf(*f.coordinator)->versionRows().join(u"; "_s);
                savePicture(window, u"helper-update-required.png"_s);
                f.coordinator->closeUpdatePanel(false);  // a required update stays
                seen << (f.coordinator->updateWindow() ? u"still shown"_s : u"closed"_s);
                // A read that still finds the old version keeps it too.
                QCoro::connect(f.coordinator->refreshStatus(), f.coordinator.get(), [&] {
                    seen << (f.coordinator->updateWindow() ? u"still shown"_s : u"closed"_s);
                    // Now the helper reports the offered version, so the next refresh closes the
                    // window, which ends the modal loop.
                    f.serve(u"0.10.0"_s, true, u"0.10.0"_s, true);
                    QCoro::connect(f.coordinator->refreshStatus(), f.coordinator.get(), [&] { refreshed = true; });
                });
            });
        });
        f.coordinator->startAutomaticChecks();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed, 30000);
        // The modal loop ended with the window, and the schedule went on.
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder.waits, (Waits{{4000, 0}, {kDay, 3}}), 30000);
        QCOMPARE(seen, (QStringList{u"modal"_s, u"in line"_s, u"Required Corvel Helper Update"_s, QString(),
                                    u"Installed: 0.9.9; Available: 0.10.0; Policy: Required"_s,
                                    u"still shown"_s, u"still shown"_s}));
        QVERIFY(!f.coordinator->updateWindow());
        QVERIFY(!f.coordinator->isUpdatePanelPresented());
    }

    void oneNotificationPerVersionChange()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"1.0"_s, true, u"1.0"_s);
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        QCOMPARE(f.notifications, 1);  // absent to present
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        QCOMPARE(f.notifications, 1);
        // The installed 1.1 is newer than the offered 1.0, so the count rises because the
        // installed version changed and not because an update is on offer.
        f.serve(u"1.1"_s, true, u"1.0"_s);
        QCoro::waitFor(f.coordinator->refreshStatus());
        QCOMPARE(f.notifications, 2);
        QCoro::waitFor(f.coordinator->refreshStatus());
        QCOMPARE(f.notifications, 2);
        // The reported version stays 1.1, but an unauthenticated helper counts as absent, so this
        // is a change as well.
        f.serve(u"1.1"_s, false, u"1.0"_s);
        QCoro::waitFor(f.coordinator->refreshStatus());
        QCOMPARE(f.notifications, 3);  // present to absent
        QVERIFY(!f.coordinator->installedVersion());
        // The release 1.0 is still known, yet without an installed version it does not count as an
        // available update.
        QVERIFY(!f.coordinator->isUpdateAvailable());
    }

    void manualChecksNeverOpenTheWindow()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"0.9.9"_s, true, u"0.10.0"_s);
        // The automatic schedule opens the window for these same versions. With false the check
        // only updates the coordinator's state.
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        QVERIFY(f.coordinator->isUpdateAvailable());
        QVERIFY(!f.coordinator->isUpdateRequired());
        QVERIFY(!f.coordinator->updateWindow());
        f.coordinator->presentUpdatePanel();
        QWidget* first = f.coordinator->updateWindow();
        f.coordinator->presentUpdatePanel();
        // Presenting twice must give the same window and not a second one on top of it.
        QCOMPARE(f.coordinator->updateWindow(), first);
        // A check that finds no update leaves the window; a status refresh closes it.
        f.serve(u"0.10.0"_s, true, u"0.10.0"_s);
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        QVERIFY(f.coordinator->updateWindow());
        QCoro::waitFor(f.coordinator->refreshStatus());
        QVERIFY(!f.coordinator->updateWindow());
    }

    // A download asked for without a known release makes the check itself, and goes on to the save
    // panel only if that check finds one.
    void downloadWithoutAReleaseChecksOnce()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"0.9.9"_s, true, std::nullopt);
        int panels = 0;
        f.download.setSavePanel([&](const Download::SavePanelRequest&, auto reply) {
            ++panels;
            reply(std::nullopt);
        });
        QCoro::waitFor(f.coordinator->downloadAndOpenInstaller());
        // One request to the channel means that the failed check is not repeated within the call.
        QCOMPARE(f.channel.requests.size(), 1);
        QCOMPARE(panels, 0);
        QVERIFY(f.coordinator->releaseInformationUnavailable());
        f.serve(u"0.9.9"_s, true, u"0.10.0"_s);
        QCoro::waitFor(f.coordinator->downloadAndOpenInstaller());
        // The same call now finds the release and reaches the save panel. The reply is a cancel,
        // so no transfer starts.
        QCOMPARE(panels, 1);
    }
};

class TestHelperUpdatePanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Done here too, so the class does not depend on the other one having run before it.
    void initTestCase() { CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates()); }

    void texts_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("channelUp");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<bool>("primaryEnabled");
        QTest::newRow("offer") << u"0.9.9"_s << true << true << false << u"Corvel Helper Update"_s
                               << u"Version 0.10.0 is ready to replace Helper 0.9.9."_s
                               << QStringList{u"Installed: 0.9.9"_s, u"Available: 0.10.0"_s}
                               << u"Later"_s << true;
        // The 503 set by serve() appears in the summary. The version rows are left out although
        // the installed version is known, and without a release there is nothing to download.
        QTest::newRow("no release") << u"0.9.9"_s << true << false << false << u"Corvel Helper Update"_s
                                    << u"Stable release information is unavailable: The release channel answered HTTP 503."_s
                                    << QStringList{}
                                    << u"Later"_s << false;
        // The helper says 0.9.9, but the panel must not repeat a version it could not verify. The
        // button stays enabled because the release is known.
        QTest::newRow("not verified") << u"0.9.9"_s << false << true << false << u"Corvel Helper Update"_s
                                      << u"Version 0.10.0 is ready to replace Helper currently installed."_s
                                      << QStringList{u"Installed: Not installed"_s, u"Available: 0.10.0"_s}
                                      << u"Later"_s << true;
        // The empty cancel text means that a required update offers no way to put it off.
        QTest::newRow("required") << u"0.9.9"_s << true << true << true << u"Required Corvel Helper Update"_s
                                  << u"Version 0.10.0 is required. Update Helper before continuing to use Helper-backed features."_s
                                  << QStringList{u"Installed: 0.9.9"_s, u"Available: 0.10.0"_s, u"Policy: Required"_s}
                                  << QString() << true;
    }
    void texts()
    {
        QFETCH(QString, installed);
        QFETCH(bool, authenticated);
        QFETCH(bool, channelUp);
        QFETCH(bool, mandatory);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QStringList, rows);
        QFETCH(QString, cancel);
        QFETCH(bool, primaryEnabled);
        Fixture f;
        QVERIFY(f.start());
        f.serve(installed, authenticated, channelUp ? std::optional<QString>(u"0.10.0"_s) : std::nullopt, mandatory);
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        // Built straight on the coordinator, without its window, and after the check so that the
        // state is already there. Declared after the fixture, it is destroyed before the objects
        // it refers to.
        CorvelHelperUpdatePanel panel(*f.coordinator, f.download, {});
        panel.resize(500, 330);
        QCOMPARE(panel.titleText(), title);
        QCOMPARE(panel.summaryText(), summary);
        QCOMPARE(panel.versionRows(), rows);
        QCOMPARE(panel.cancelButtonText(), cancel);
        QCOMPARE(panel.primaryButtonText(), u"Download and Open"_s);
        QCOMPARE(panel.isPrimaryButtonEnabled(), primaryEnabled);
        // Stays empty as long as no download has started or failed.
        QCOMPARE(panel.statusText(), QString());
        if (QTest::currentDataTag() == "offer"_L1) {
            savePicture(&panel, u"helper-update-offering.png"_s);
        }
    }

    void downloadingThenCancelled()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"0.9.9"_s, true, u"0.10.0"_s);
        // 256 MiB keep the transfer running while the panel is examined; the 5 percent awaited
        // below are already about 12.8 MiB.
        const qint64 size = 256LL * 1024 * 1024;
        f.channel.setReply(u"/corvel-helper-releases/releases/0.10.0.dmg"_s, {200, QByteArray(64 * 1024, 'p'), size, size});
        // The channel says 4096 bytes: serve a record of the large size instead.
        QJsonObject record = QJsonDocument::fromJson(channelBody(f.channel, u"0.10.0"_s, false)).object();
        // insert() replaces the value of a key that is already there, so the 4096 goes while
        // version, address and digest stay.
        record.insert("size", size);
        // Has to come after serve(), which writes the small record to the same path.
        f.channel.setReply(kChannelPath, {200, jsonText(record), std::nullopt, 0});
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        const QString folder = CorvelTest::sandboxRoot() + u"/home/Downloads/panel"_s;
        QDir().mkpath(folder);
        f.download.setSavePanel([&](const Download::SavePanelRequest&, auto reply) {
            reply(folder + u"/CorvelHelper-0.10.0.dmg"_s);
        });
        f.coordinator->presentUpdatePanel();
        CorvelHelperUpdatePanel* panel = panelOf(*f.coordinator);
        QVERIFY(panel);
        panel->clickPrimary();
        // The window closes for the save panel and comes back with the download.
        QTRY_VERIFY_WITH_TIMEOUT(f.download.isDownloading() && f.download.progress() >= 0.05, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(panelOf(*f.coordinator), 10000);
        // Fetched again because the earlier panel went with its window when the save panel opened;
        // the old pointer must not be used any more.
        panel = panelOf(*f.coordinator);
        // Only the start of the text is compared, since what follows changes with the progress.
        QTRY_VERIFY_WITH_TIMEOUT(panel->statusText().startsWith(u"Downloading\u2026 "_s), 10000);
        QCOMPARE(panel->cancelButtonText(), u"Cancel Download"_s);
        QCOMPARE(panel->versionRows(), (QStringList{u"Installed: 0.9.9"_s, u"Available: 0.10.0"_s}));
        QVERIFY(!panel->isPrimaryButtonEnabled());
        savePicture(f.coordinator->updateWindow(), u"helper-update-downloading.png"_s);
        // Cancelling takes effect within the call: the checks below do not wait, and the same
        // panel goes back to its offer.
        panel->clickCancel();
        QVERIFY(!f.download.isBusy());
        QCOMPARE(panel->statusText(), QString());
        QCOMPARE(panel->cancelButtonText(), u"Later"_s);
        QVERIFY(panel->isPrimaryButtonEnabled());
    }

    void errorWinsOverStatusAndActivationWaitsForTheInstaller()
    {
        Fixture f;
        QVERIFY(f.start());
        f.serve(u"0.9.9"_s, true, u"0.10.0"_s);
        QCoro::waitFor(f.coordinator->checkForUpdates(false));
        // The served package is not what the record says: the digest fails.
        f.channel.setReply(u"/corvel-helper-releases/releases/0.10.0.dmg"_s, {200, QByteArray(4096, 'q'), std::nullopt, 0});
        const QString folder = CorvelTest::sandboxRoot() + u"/home/Downloads/panel-error"_s;
        QDir().mkpath(folder);
        f.download.setSavePanel([&](const Download::SavePanelRequest&, auto reply) {
            reply(folder + u"/CorvelHelper-0.10.0.dmg"_s);
        });
        CorvelHelperUpdatePanel panel(*f.coordinator, f.download, {});
        // Starts the download without the coordinator's own step. Dereferencing the release relies
        // on the check above having found one.
        f.download.chooseDestinationAndDownload(*f.coordinator->latestRelease());
        QTRY_VERIFY_WITH_TIMEOUT(!f.download.isBusy(), 30000);
        QCOMPARE(panel.statusText(), Download::checksumMismatchText());
        const int reads = f.helper.receivedPaths().size();
        // Returning to the program leads to a new status read only after an installer was opened,
        // so the number of requests must not move here.
        panel.applicationDidBecomeActive();
        QCOMPARE(f.helper.receivedPaths().size(), reads);  // the installer was never opened
    }
};

CORVEL_TEST_CLASS(TestHelperUpdateCoordinator)
CORVEL_TEST_CLASS(TestHelperUpdatePanel)
#include "tst_helper_updates.moc"
