// The set-up flow against a stood-in helper and stood-in update checks: how
// a refresh reads the helper and the project's environment, what preparing
// sends and remembers per project, uninstalling (and the helper that still
// answers), the installer button, the update check's messages, and the
// application becoming active; then the same through the sheet's buttons.
#include "CorvelTest.h"

#include "FakeHelper.h"
#include "SetupTestSupport.h"

#include "CorvelHelperOnboardingView.h"
#include "CorvelThemedScrollView.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the flow through a real client whose socket leads to a stood-in helper, while update
// checks, downloads and installer openings go to stood-in services that count them. A test first
// sets the helper's replies and the status the next check will find, then builds a flow from its
// Fixture, waits for the flow's coroutine, and compares three things: the flow's state, the
// requests that arrived, and what the user defaults now hold. The defaults are shared by the whole
// process, so each Fixture empties them first. These three names are the tools an environment
// needs here to count as ready for the editor.
const QStringList kTools{u"pytest"_s, u"coverage"_s, u"pyright"_s};

// Everything one test needs, built afresh for each test or data row. The flows it makes work on
// its store, services and client and call back into it on closing, so a Fixture must stay where it
// is and outlive them; the tests declare it first for that reason.
struct Fixture {
    Fixture()
    {
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
        // QTemporaryDir creates just its own folder, and QFile does not create missing folders, so
        // write() depends on this one.
        QDir().mkpath(projectPath());
    }
    QString projectPath() const { return folder.filePath(u"demo"_s); }
    QUrl projectURL() const { return QUrl::fromLocalFile(projectPath()); }
    // A failed QVERIFY marks the test as failed but returns from this function alone; the caller
    // carries on. The file is flushed and closed as it goes out of scope, so its contents can be
    // read once write() returns.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(projectPath() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives a flow the inputs of a newly opened sheet. The stored failure is read anew on each
    // call, so a second flow made after a failed preparation starts out with that failure. Without
    // a project nothing is looked up, and without an available helper the version stays unset.
    std::unique_ptr<CorvelHelperSetupFlow> flow(bool withProject = true, bool available = true)
    {
        CorvelHelperSetupFlow::Inputs inputs;
        if (withProject) {
            inputs.projectURL = projectURL();
            const auto failure = CorvelHelperSetupFlow::storedFailure(projectURL());
            inputs.setupFailed = failure.failed;
            inputs.operationError = failure.message;
        }
        inputs.projectStore = &store;
        inputs.helperAvailable = available;
        inputs.helperVersion = available ? std::optional<QString>(u"0.6.0"_s) : std::nullopt;
        // Counts the request and closes nothing, so a sheet stays open until the test itself
        // dismisses it.
        inputs.onClose = [this] { ++closes; };
        return std::make_unique<CorvelHelperSetupFlow>(std::move(inputs), services, client);
    }
    bool storedFlag() const
    {
        return CorvelUserDefaults::standard().boolValue(CorvelHelperSetupFlow::failedKeyPrefix + projectPath());
    }
    // Tells a key that was never written from one that holds false. After a failure followed by a
    // success the key remains with the value false, so this returns true while storedFlag()
    // returns false.
    bool hasStoredFlag() const
    {
        return CorvelUserDefaults::standard().contains(CorvelHelperSetupFlow::failedKeyPrefix + projectPath());
    }
    // Empty when no message is stored, which is also the case once a later preparation has
    // succeeded.
    std::optional<QString> storedMessage() const
    {
        return CorvelUserDefaults::standard().string(CorvelHelperSetupFlow::failureMessageKeyPrefix + projectPath());
    }

    QTemporaryDir folder;
    SetupHelper helper;
    // Members are built in the order they are declared, and this one reads the helper's socket
    // path, so it has to stay below `helper`.
    CorvelExternalHelperClient client{helper.fake.socketPath()};
    CorvelProjectStore store;
    FakeSetupServices services;
    int closes = 0;
};

}  // namespace

// Test data columns and QFETCH carry their values through Qt's metatype system, which
// uninstall_data() needs for its replies. The macro has to stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(FakeReply)

class TestSetupFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The status read maps to available, version and verified; ok with
    // `authenticated` absent is unavailable and undetermined.
    void refreshMapsTheStatus_data()
    {
        // After the version, helperStatus() takes `authenticated` and then `ok`. The rows show
        // that a helper is available when both are true, while `verified` follows `authenticated`
        // alone: the "not ok" row is verified and still unavailable.
        QTest::addColumn<std::optional<HelperStatus>>("status");
        QTest::addColumn<bool>("available");
        QTest::addColumn<std::optional<bool>>("verified");
        QTest::newRow("no answer") << std::optional<HelperStatus>() << false << std::optional<bool>();
        QTest::newRow("verified") << std::optional(helperStatus(u"0.6.0"_s)) << true << std::optional<bool>(true);
        QTest::newRow("authenticated absent") << std::optional(helperStatus(u"0.6.0"_s, std::nullopt)) << false
                                              << std::optional<bool>();
        QTest::newRow("not authenticated") << std::optional(helperStatus(u"0.6.0"_s, false)) << false
                                           << std::optional<bool>(false);
        QTest::newRow("not ok") << std::optional(helperStatus(u"0.6.0"_s, true, false)) << false
                                << std::optional<bool>(true);
    }
    void refreshMapsTheStatus()
    {
        QFETCH(std::optional<HelperStatus>, status);
        Fixture fixture;
        fixture.services.nextStatus = status;
        // Without a project a refresh ends with the status: no request reaches the helper.
        const auto flow = fixture.flow(false, false);
        QCoro::waitFor(flow->refreshSetupState(true));
        QCOMPARE(fixture.services.checks, 1);
        // QTEST compares with the data column named by its second argument, so these two columns
        // need no QFETCH.
        QTEST(flow->state().helperAvailable, "available");
        QTEST(flow->state().helperVerified, "verified");
        // The version is kept even for a helper that cannot be used: the "not ok" row ends with
        // 0.6.0 and helperAvailable false.
        QCOMPARE(flow->state().helperVersion, status ? status->version : std::nullopt);
        QVERIFY(!flow->state().isChecking);
        QVERIFY(fixture.helper.fake.received().isEmpty());
        QVERIFY(!fixture.hasStoredFlag());

        // The argument chooses the service call: true ran an update check above, false rereads the
        // status and leaves the count of checks at 1.
        QCoro::waitFor(flow->refreshSetupState(false));
        QCOMPARE(fixture.services.refreshes, 1);
        QCOMPARE(fixture.services.checks, 1);
    }

    void refreshReadsTheEnvironment()
    {
        Fixture fixture;
        fixture.write(u"requirements.txt"_s, "requests\nrich\n");
        // The names are chosen to differ from kTools. Pytest matches whatever its case, and
        // basedpyright counts in place of pyright, so the tools are ready. Of the two declared
        // requirements requests is installed, which leaves rich as the missing one.
        fixture.helper.setEnvironment(true, {u"Pytest"_s, u"coverage"_s, u"basedpyright"_s, u"requests"_s});
        fixture.services.nextStatus = helperStatus(u"0.6.0"_s);
        const auto flow = fixture.flow();
        QCoro::waitFor(flow->refreshSetupState(true));
        CorvelHelperSetupState state = flow->state();
        QCOMPARE(state.projectEnvironmentExists, std::optional<bool>(true));
        QCOMPARE(state.editorToolsReady, std::optional<bool>(true));
        QCOMPARE(state.declaredDependencyCount, 2);
        QVERIFY(state.dependencyStatus);
        QCOMPARE(state.dependencyStatus->missingDependencies, QStringList{u"rich"_s});
        // Only read: the environment request, never the .venv's creation.
        QCOMPARE(fixture.helper.fake.receivedPaths(), QStringList{u"/v1/project/environment"_s});

        // A helper that does not answer: no environment, no tools, no error.
        fixture.services.nextStatus = std::optional<HelperStatus>();
        QCoro::waitFor(flow->refreshSetupState(true));
        state = flow->state();
        // With no helper to ask, the answer becomes false and does not stay undetermined.
        QCOMPARE(state.projectEnvironmentExists, std::optional<bool>(false));
        QCOMPARE(state.editorToolsReady, std::optional<bool>(false));
        QCOMPARE(state.dependencyStatus->installedCount, 0);
        QVERIFY(!state.operationError);
        // Still the one request of the first refresh: a helper that gives no status is not asked
        // about the environment.
        QCOMPARE(fixture.helper.fake.received().size(), 1);

        // A failed read: its text, not remembered.
        fixture.services.nextStatus = helperStatus(u"0.6.0"_s);
        // The keys of `replies` and `held`, like the argument of bodies(), have no leading slash,
        // whereas receivedPaths() returns paths that start with one.
        fixture.helper.replies.insert(u"v1/project/environment"_s, FakeReply{401, {}});
        QCoro::waitFor(flow->refreshSetupState(false));
        state = flow->state();
        QCOMPARE(state.operationError, CorvelExternalHelperError::unauthorized().toCorvelError().localizedDescription());
        QCOMPARE(state.projectEnvironmentExists, std::optional<bool>(false));
        // A failed read leaves no trace in the defaults, unlike a failed preparation, so a new
        // sheet would not open with this error.
        QVERIFY(!fixture.hasStoredFlag());
    }

    // Preparing: the .venv, the dependencies and the editor tools in this
    // order; the failure of any is shown and remembered for the project,
    // and a later success forgets it.
    void prepareRemembersAFailure()
    {
        Fixture fixture;
        fixture.services.statusValue = helperStatus(u"0.6.0"_s);
        // The text is long and ends in characters of two UTF-16 units each.
        const QString longText = QString(1999, u'x') + u"😀😀😀"_s;
        // The request itself succeeds with 200; the failure is told by `ok` in the body, and
        // `stderr` supplies the text to show.
        fixture.helper.replies.insert(
            u"v1/project/install-dependencies"_s,
            FakeReply{200, jsonText({{"ok", false}, {"exitCode", 1}, {"stdout", ""}, {"stderr", longText}})});
        auto flow = fixture.flow();
        QCoro::waitFor(flow->prepareProject(fixture.projectURL()));
        CorvelHelperSetupState state = flow->state();
        // The whole list is compared, so this also proves that nothing more is sent once a step
        // has failed.
        QCOMPARE(fixture.helper.fake.receivedPaths(),
                 (QStringList{u"/v1/project/ensure-venv"_s, u"/v1/project/install-dependencies"_s}));
        QCOMPARE(state.operationError, longText);
        QVERIFY(!state.operationMessage);
        QVERIFY(state.setupFailed);
        QVERIFY(!state.isPreparingProject);
        // Untouched by the failure.
        QCOMPARE(state.projectEnvironmentExists, std::nullopt);
        QVERIFY(fixture.storedFlag());
        // The state shows the full text of 1999 + 3 × 2 = 2005 UTF-16 units, while the stored copy
        // has 1999 + 2 = 2001. A cut after exactly 2000 units would split the first emoji and
        // leave half a surrogate pair, so that character is kept whole.
        QCOMPARE(fixture.storedMessage(), QString(1999, u'x') + u"😀"_s);

        // A new sheet for the project starts with the remembered failure.
        flow = fixture.flow();
        // The failure reaches this flow through the defaults, by way of storedFailure() in
        // Fixture::flow(), and not from the flow it replaces.
        QVERIFY(flow->state().setupFailed);
        QCOMPARE(flow->state().operationError, QString(1999, u'x') + u"😀"_s);
        QCOMPARE(flow->content().banner, CorvelHelperSetupSheetContent::Banner::previousSetupFailed);
        // A refresh keeps the remembered message on screen.
        fixture.helper.setEnvironment(true, kTools);
        QCoro::waitFor(flow->refreshSetupState(false));
        QCOMPARE(flow->state().operationError, QString(1999, u'x') + u"😀"_s);
        // The environment now exists with all the tools, yet the set-up does not count as
        // complete: the remembered failure outweighs what a refresh finds, until a preparation
        // succeeds.
        QVERIFY(!flow->state().isSetupComplete());

        // Takes the place of the failing reply under the same key. The environment set above stays
        // in force and is what the flow reads after installing.
        fixture.helper.replies.insert(u"v1/project/install-dependencies"_s, FakeReply{200, jsonText(SetupHelper::installed())});
        QCoro::waitFor(flow->prepareProject(fixture.projectURL()));
        state = flow->state();
        QVERIFY(!state.setupFailed);
        QVERIFY(!state.operationError);
        QVERIFY(state.isSetupComplete());
        QCOMPARE(state.operationMessage, CorvelHelperSetupFlow::setupCompleteMessage);
        QVERIFY(fixture.hasStoredFlag());
        QVERIFY(!fixture.storedFlag());
        QVERIFY(!fixture.storedMessage());
        // Another project's keys are its own.
        QVERIFY(!CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(fixture.folder.filePath(u"other"_s))).failed);
    }

    void prepareWithACustomInterpreter()
    {
        Fixture fixture;
        fixture.services.statusValue = helperStatus(u"0.6.0"_s);
        fixture.store.project.interpreterMode = CorvelInterpreterMode::custom;
        // The blanks at both ends are deliberate: the helper must receive the path trimmed, as
        // both comparisons below expect.
        fixture.store.project.customInterpreterPath = u" /opt/python/bin/python3 "_s;
        fixture.helper.setEnvironment(false, {});
        const auto flow = fixture.flow();
        QCoro::waitFor(flow->prepareProject(fixture.projectURL()));
        // No .venv request; the custom path goes to the two later ones.
        QVERIFY(fixture.helper.bodies(u"v1/project/ensure-venv"_s).isEmpty());
        const auto dependencies = fixture.helper.bodies(u"v1/project/install-dependencies"_s);
        QCOMPARE(dependencies.size(), 1);
        QCOMPARE(dependencies[0].value("customInterpreterPath").toString(), u"/opt/python/bin/python3"_s);
        const auto reads = fixture.helper.bodies(u"v1/project/environment"_s);
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads[0].value("customInterpreterPath").toString(), u"/opt/python/bin/python3"_s);
        // Which message a successful preparation ends with depends on the environment read
        // afterwards. Here it is reported as absent and without tools, so the installation is
        // merely finished; in prepareRemembersAFailure() a complete environment gives
        // setupCompleteMessage.
        QCOMPARE(flow->state().operationMessage, CorvelHelperSetupFlow::installationFinishedMessage);
    }

    void prepareNeedsTheHelper()
    {
        Fixture fixture;
        const auto flow = fixture.flow(true, false);
        const CorvelHelperSetupState before = flow->state();
        QCoro::waitFor(flow->prepareProject(fixture.projectURL()));
        // Comparing the whole state shows that not even a message or a busy flag was set before
        // the call gave up.
        QCOMPARE(flow->state(), before);
        QVERIFY(fixture.helper.fake.received().isEmpty());
    }

    // Each row expects either a message or an error, and an empty string stands for the one that
    // must be unset. `stillRunning` decides whether a status read after the request finds a
    // helper.
    void uninstall_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("stillRunning");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        QTest::newRow("removed") << FakeReply{202, jsonText({{"ok", true}, {"message", "Corvel Helper was removed."}})}
                                 << false << u"Corvel Helper was removed."_s << QString();
        // An accepted request is not taken as proof of removal: when the helper still answers
        // afterwards, its own "Removing." gives way to an error.
        QTest::newRow("still answering") << FakeReply{202, jsonText({{"ok", true}, {"message", "Removing."}})} << true
                                         << QString() << CorvelHelperSetupFlow::stillRunningMessage;
        QTest::newRow("refused") << FakeReply{500, jsonText({{"ok", false}, {"stderr", "No permission."}})} << true
                                 << QString() << u"No permission."_s;
        // A 404 without a body is read as a helper that does not know the uninstall request, hence
        // the advice to update it first.
        QTest::newRow("too old") << FakeReply{404, {}} << true << QString()
                                 << u"Update Corvel Helper before uninstalling it from the app."_s;
    }
    void uninstall()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, stillRunning);
        Fixture fixture;
        fixture.services.statusValue = helperStatus(u"0.6.0"_s);
        fixture.services.nextStatus =
            stillRunning ? std::optional(helperStatus(u"0.6.0"_s)) : std::optional<HelperStatus>();
        fixture.helper.replies.insert(u"v1/helper/uninstall"_s, reply);
        const auto flow = fixture.flow();
        // The task is kept without being waited for. A QCoro task runs at once up to its first
        // suspension, so the message and the busy state can be read here while the request is
        // still open.
        QCoro::Task<> uninstalling = flow->performUninstall();
        QCOMPARE(flow->state().operationMessage, CorvelHelperSetupFlow::removingMessage);
        QVERIFY(flow->state().isUninstalling);
        QVERIFY(flow->state().isBusy());
        // A second start while one runs does nothing.
        QCoro::waitFor(flow->performUninstall());
        // A task can be moved but not copied, so it is handed over to the wait. The count below
        // would be 2 if the second start had sent a request as well.
        QCoro::waitFor(std::move(uninstalling));
        QCOMPARE(fixture.helper.bodies(u"v1/helper/uninstall"_s).size(), 1);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QCOMPARE(flow->state().operationMessage.value_or(QString()), message);
        QCOMPARE(flow->state().operationError.value_or(QString()), error);
        QVERIFY(!flow->state().isUninstalling);
        const bool refused = reply.status != 202;
        // A refused request reads nothing again.
        QCOMPARE(fixture.services.refreshes, refused ? 0 : 1);
        // The environment is recorded as absent in the "removed" row alone; in the other three it
        // stays undetermined, as it was when the flow was made.
        QCOMPARE(flow->state().projectEnvironmentExists,
                 message.isEmpty() ? std::nullopt : std::optional<bool>(false));
        // After a refusal this is the availability the flow began with, since no status was read;
        // after an accepted request it comes from the refresh.
        QCOMPARE(flow->state().helperAvailable, stillRunning);
    }

    void uninstallNeedsAnAvailableHelper()
    {
        Fixture fixture;
        const auto flow = fixture.flow(false, false);
        QCoro::waitFor(flow->performUninstall());
        QVERIFY(fixture.helper.fake.received().isEmpty());
        QVERIFY(!flow->state().operationMessage);
    }

    // One button with three outcomes, followed by the counters. Without a known release nothing
    // happens; with 0.7.0 known it downloads; once a verified 0.7.0 package is there it opens that
    // one, and the downloads stay at 1. A verified 0.6.0 does not match the release, so the fourth
    // press downloads again and makes it 2.
    void installerAction()
    {
        Fixture fixture;
        const auto flow = fixture.flow(false, false);
        flow->performInstallerAction();
        QCOMPARE(fixture.services.downloads.size() + fixture.services.opens, 0);
        fixture.services.releaseValue = helperRelease(u"0.7.0"_s);
        flow->performInstallerAction();
        QCOMPARE(fixture.services.downloads, QStringList{u"0.7.0"_s});
        fixture.services.verifiedVersion = u"0.7.0"_s;
        flow->performInstallerAction();
        QCOMPARE(fixture.services.opens, 1);
        QCOMPARE(fixture.services.downloads.size(), 1);
        // A package of another version is not this release's.
        fixture.services.verifiedVersion = u"0.6.0"_s;
        flow->performInstallerAction();
        QCOMPARE(fixture.services.downloads.size(), 2);
    }

    void compatibleUpdateMessage_data()
    {
        QTest::addColumn<std::optional<QString>>("release");
        QTest::addColumn<QString>("message");
        // Measured against the required 0.5.0 set in the test below: 0.5.1 is enough, 0.4.9 is
        // not, and with no release at all the word "unavailable" takes the place of the version.
        QTest::newRow("satisfies") << std::optional<QString>(u"0.5.1"_s) << CorvelHelperSetupFlow::compatibleUpdateMessage;
        QTest::newRow("too old") << std::optional<QString>(u"0.4.9"_s)
                                 << u"No compatible update is available yet. The stable channel currently provides "
                                    u"Helper 0.4.9."_s;
        QTest::newRow("no release") << std::optional<QString>()
                                    << u"No compatible update is available yet. The stable channel currently provides "
                                       u"Helper unavailable."_s;
    }
    void compatibleUpdateMessage()
    {
        QFETCH(std::optional<QString>, release);
        Fixture fixture;
        if (release) {
            fixture.services.releaseValue = helperRelease(*release);
        }
        // The helper found is older than the required 0.5.0, so an update is still wanted when the
        // message is chosen.
        fixture.services.nextStatus = helperStatus(u"0.4.0"_s);
        // Built by hand because Fixture::flow() has no way to set a required version.
        CorvelHelperSetupFlow::Inputs inputs;
        inputs.requiredVersion = u"0.5.0"_s;
        CorvelHelperSetupFlow flow(std::move(inputs), fixture.services, fixture.client);
        QCoro::waitFor(flow.checkForCompatibleUpdate());
        QCOMPARE(fixture.services.checks, 1);
        QTEST(flow.state().operationMessage.value_or(QString()), "message");
    }

    // Coming back to the application looks for the helper only after the
    // installer was opened, and only while none is available.
    void applicationBecomesActive()
    {
        Fixture fixture;
        const auto flow = fixture.flow(false, false);
        fixture.services.nextStatus = helperStatus(u"0.6.0"_s);
        flow->applicationDidBecomeActive();
        QCOMPARE(fixture.services.refreshes, 0);
        // Nothing else changes between the two calls, so this flag is what lets the second one
        // look for the helper.
        fixture.services.installer.hasOpenedInstaller = true;
        flow->applicationDidBecomeActive();
        // applicationDidBecomeActive() returns nothing to wait on, so the refresh it starts is
        // polled for.
        QTRY_COMPARE(fixture.services.refreshes, 1);
        QVERIFY(flow->state().helperAvailable);
        flow->applicationDidBecomeActive();
        QCOMPARE(fixture.services.refreshes, 1);
    }

    // The sheet's buttons: the primary action, Escape and Close, and the
    // uninstall confirmation (Cancel, then Uninstall Helper with a helper
    // that still answers).
    void throughTheSheet()
    {
        Fixture fixture;
        fixture.helper.setEnvironment(false, {});
        fixture.services.statusValue = helperStatus(u"0.6.0"_s);
        // Used by the check made on appearing and again by the read after uninstalling, which is
        // why the helper "still answers" at the end.
        fixture.services.nextStatus = helperStatus(u"0.6.0"_s);
        fixture.helper.replies.insert(u"v1/helper/uninstall"_s,
                                      FakeReply{202, jsonText({{"ok", true}, {"message", "Removing."}})});
        // Declared after the fixture, so it is destroyed before it. As the sheet's parent it also
        // takes the sheet along if a check fails and the test returns early.
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto* view = new CorvelHelperOnboardingView(fixture.flow().release(), CorvelInk{CorvelThemeManager::shared().palette()},
                                                    &window);
        // Turns null when the sheet is deleted, which the raw pointer cannot show. The end of the
        // test relies on this to tell a sheet that merely asked to be closed from one that is
        // gone.
        QPointer<CorvelHelperOnboardingView> sheet(view);
        view->open();
        QVERIFY(view->windowModality() == Qt::WindowModal);
        QCOMPARE(view->width(), CorvelHelperOnboardingView::sheetWidth);
        QCOMPARE(view->body()->height(), CorvelHelperOnboardingView::bodyHeightWithProject);
        // Appearing checks once.
        QTRY_COMPARE(fixture.services.checks, 1);
        auto* primary = view->findChild<QPushButton*>(u"primaryButton"_s);
        // The count of checks goes up before the flow has finished with the result, so the button
        // needs its own wait before its text is compared.
        QTRY_VERIFY(primary->isEnabled());
        // "&" shown as itself, not as a shortcut mark.
        QCOMPARE(primary->text(), u"Create .venv && Install"_s);
        QVERIFY(primary->isDefault());

        // Return presses the primary action: the helper is asked for the .venv.
        fixture.helper.held.insert(u"v1/project/install-dependencies"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(fixture.helper.bodies(u"v1/project/install-dependencies"_s).size(), 1);
        QVERIFY(!primary->isEnabled());
        auto* message = view->findChild<QWidget*>(u"operationMessage"_s);
        QVERIFY(message->isVisible());
        // The message set for creating the environment still stands while the dependencies are
        // being installed.
        QCOMPARE(message->findChild<QLabel*>(u"messageText"_s)->text(), CorvelHelperSetupFlow::creatingEnvironmentMessage);
        // Answers the first held request. With both output texts empty there is nothing to quote,
        // so the error is made from the exit code, 2.
        fixture.helper.fake.answerHeld(0, 200, jsonText({{"ok", false}, {"exitCode", 2}, {"stdout", ""}, {"stderr", ""}}));
        auto* error = view->findChild<QWidget*>(u"operationError"_s);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->findChild<QLabel*>(u"messageText"_s)->text(), u"Helper install failed with exit code 2"_s);
        QVERIFY(view->findChild<QWidget*>(u"failedBannerRow"_s)->isVisible());
        QVERIFY(fixture.storedFlag());

        auto* uninstall = view->findChild<QPushButton*>(u"uninstallButton"_s);
        QVERIFY(uninstall->isVisible());
        QCOMPARE(uninstall->toolTip(), CorvelHelperSetupSheetContent::uninstallHelp);
        uninstall->click();
        QTRY_VERIFY(view->uninstallConfirmation() && view->uninstallConfirmation()->isVisible());
        QCOMPARE(view->uninstallConfirmation()->text(), CorvelHelperSetupSheetContent::uninstallAlertMessage);
        view->uninstallConfirmation()->findChild<QPushButton*>(u"uninstallCancel"_s)->click();
        // The confirmation has to be gone before the next click on the button; otherwise the wait
        // after it could be met by the old one.
        QTRY_VERIFY(!view->uninstallConfirmation());
        QVERIFY(fixture.helper.bodies(u"v1/helper/uninstall"_s).isEmpty());
        uninstall->click();
        QTRY_VERIFY(view->uninstallConfirmation() && view->uninstallConfirmation()->isVisible());
        view->uninstallConfirmation()->findChild<QPushButton*>(u"uninstallConfirm"_s)->click();
        QTRY_COMPARE(fixture.helper.bodies(u"v1/helper/uninstall"_s).size(), 1);
        // The label still holds the install failure from before, so the wait is for the text to
        // change, not for the label to appear.
        QTRY_COMPARE_WITH_TIMEOUT(error->findChild<QLabel*>(u"messageText"_s)->text(),
                                  CorvelHelperSetupFlow::stillRunningMessage, 10000);

        // Escape and Close call the presenter's close; the presenter ends the sheet.
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(fixture.closes, 1);
        QVERIFY(sheet);
        view->findChild<QPushButton*>(u"closeButton"_s)->click();
        QCOMPARE(fixture.closes, 2);
        view->dismiss();
        // The sheet need not be gone when dismiss() returns, so its deletion is waited for while
        // events are processed.
        QTRY_VERIFY(!sheet);
    }
};

CORVEL_TEST_CLASS(TestSetupFlow)
#include "tst_setup_flow.moc"
