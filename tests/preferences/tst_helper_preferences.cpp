// The Helper and MCP sections over their model: with the real corvel-helper
// (connected, its diagnostics, a restart under a new process, uninstall,
// stopped), and a scripted helper for the states the real one cannot show.
#include "CorvelTest.h"

#include "CorvelHelperPreferenceModel.h"
#include "CorvelCompactLocationView.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelPreferenceForm.h"
#include "FakeHelper.h"
#include "ZVKPreferenceHelperView.h"
#include "ZVKPreferenceMCPView.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <chrono>

namespace {

// Stands in for the model's pause. The duration is ignored and the coroutine completes with true
// at once, so a loop of retries runs as fast as the helper's replies allow.
QCoro::Task<bool> noWait(std::chrono::milliseconds)
{
    co_return true;
}

// The body of a technical-status reply. Only the process number varies between cases; the fixed
// uptime, session counts and output limit are read back as formatted rows in statusStates, so
// changing one here means changing the text expected there.
QByteArray technical(qint32 pid)
{
    return jsonText(QJsonObject{{"ok", true},
                                {"version", "0.4.0"},
                                {"serviceIdentifier", "com.corvel.macOS.helper"},
                                {"transport", "unix-socket"},
                                {"processIdentifier", pid},
                                {"uptimeSeconds", 3725},
                                {"activeProcessCount", 2},
                                {"queuedCancellationCount", 0},
                                {"terminalSessionCount", 1},
                                {"terminalSessionLimit", 8},
                                {"gitCommandChannel", "none"},
                                {"outputLimitBytes", 16777216}});
}

// A model over the shared client whose pauses take no time.
CorvelHelperPreferenceModel* quickModel()
{
    // The pauses are replaced before a view gets the model. The cases never call refresh
    // themselves after building the view: a first refresh is started by the construction, and it
    // should already run without waiting.
    auto* model = new CorvelHelperPreferenceModel;
    model->setSleepForTesting(noWait);
    return model;
}

// Refreshes and spins the event loop until the model is idle again. On a time-out the macro marks
// the test as failed but returns only from this function, so the caller still runs its next line.
void refreshed(CorvelHelperPreferenceModel& model)
{
    model.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 20000);
}

// Listens where the shared client talks, and lets the client drop a
// connection to a helper of an earlier case before the section asks.
bool listenShared(FakeHelper& helper)
{
    if (!helper.listen(CorvelXPCWire::defaultSocketPath()))
        return false;
    // Answered at once, so that only a dropped connection costs an attempt,
    // never the client's time-out; the case sets its own replies after.
    helper.replyToEverything(503, QByteArray());
    // A request lost on an old connection leaves the received list empty, and the next attempt can
    // then connect to this helper. The loop ends with the first frame that arrives. waitFor runs a
    // nested event loop, which lets the fake helper answer from the same thread.
    for (int attempt = 0; attempt < 3 && helper.received().isEmpty(); ++attempt)
        QCoro::waitFor(CorvelExternalHelperClient::shared().fetchStatus());
    helper.setHandler({});
    // Has to be read before the list is emptied. The probe is then forgotten so that a case
    // counting requests, as restartWithTheSameProcess does, starts from zero.
    const bool reached = !helper.received().isEmpty();
    helper.forgetReceived();
    return reached;
}

// The folder that holds one subfolder per installed version, each with its own bin folder.
// realHelper expects an uninstall to remove it and executablePath deletes it outright, so the
// generic data location must belong to the test run.
QString installedRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/CorvelHelper");
}

}  // namespace

// Each case puts a helper, real or scripted, on the default socket, builds a view over a model,
// waits for the first refresh, drives the model and then compares both the model's state and the
// view's widgets. The client, the update coordinator and the socket path are shared by the whole
// process, so state can pass from one case to the next; init and listenShared deal with that. Work
// is asynchronous throughout, hence the waits on the model's flags before any comparison.
class TestHelperPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A check of the shared coordinator still under way from the last case
    // would hand its answer to this one's first refresh.
    // The socket's folder may have gone with a private keyring's runtime folder.
    void init()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelHelperUpdateCoordinator::shared().isChecking(), 20000);
        const QString socketFolder = QFileInfo(CorvelXPCWire::defaultSocketPath()).absolutePath();
        // mkpath also succeeds when the folder is already there, so this can run before every
        // case.
        QDir().mkpath(socketFolder);
        // Private, as the helper wants its socket's folder.
        QFile::setPermissions(socketFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // ---- the real helper ----

    // Connected and verified, with its own process in the diagnostics; a
    // restart comes back as a new process; uninstalling removes it; a
    // stopped helper reads as not connected.
    void realHelper()
    {
        QProcess helper;
        // An empty string means the helper started; otherwise the text tells why not and becomes
        // the failure message.
        const QString failure = CorvelHelperProgramProcess::start(helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Real pauses: the helper takes its time to go after an uninstall.
        auto* model = new CorvelHelperPreferenceModel;
        ZVKPreferenceHelperView view(model, nullptr);
        // Waits for the end of the refresh as well as for the connection, since the diagnostics
        // compared below are part of what it fetches.
        QTRY_VERIFY_WITH_TIMEOUT(model->isConnected() && !model->isRefreshing(), 20000);
        QCOMPARE(view.connectionTitle()->text(), QStringLiteral("Helper connected"));
        QVERIFY(view.connectionSubtitle()->text().startsWith(QStringLiteral("Version ")));
        QVERIFY(model->technicalStatus());
        // The number must be that of the child started here, which shows that the answer did not
        // come from some other helper on the same socket.
        QCOMPARE(qint64(model->technicalStatus()->processIdentifier), helper.processId());
        QVERIFY(view.technicalStatus()->rowValue(QStringLiteral("Process"))
                    .startsWith(QStringLiteral("PID %1 · up ").arg(helper.processId())));
        // isHidden is asked instead of isVisible because the view is never shown: isVisible would
        // be false for every child, while isHidden tells whether this one was hidden on purpose.
        QVERIFY(!view.technicalStatus()->restartBlock()->isHidden());
        QVERIFY(!view.removeSection()->isHidden());

        // Kept aside because the diagnostics are replaced by the restart. A success message alone
        // would not prove a new process; a different number does.
        const qint32 before = model->technicalStatus()->processIdentifier;
        model->restart();
        // The flag is up as soon as the call returns. Were it raised later, the wait below could
        // pass before the restart had begun.
        QVERIFY(model->isRestarting());
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRestarting(), 30000);
        QCOMPARE(model->restartError(), std::nullopt);
        QCOMPARE(model->restartMessage(), std::optional<QString>(QStringLiteral("Corvel Helper restarted and reconnected.")));
        QVERIFY(model->technicalStatus());
        QVERIFY(model->technicalStatus()->processIdentifier != before);
        QCOMPARE(view.technicalStatus()->restartOutcome()->text(), QStringLiteral("Corvel Helper restarted and reconnected."));

        // Makes sure the root exists before the uninstall. Without it the later check that the
        // root is gone could pass with nothing removed.
        QDir().mkpath(installedRoot() + QStringLiteral("/0.5.1/bin"));
        model->uninstall();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isUninstalling(), 30000);
        QCOMPARE(model->uninstallError(), std::nullopt);
        QVERIFY(model->uninstallMessage());
        QVERIFY(!model->isConnected());
        QVERIFY(!QFileInfo::exists(installedRoot()));
        QCOMPARE(view.connectionTitle()->text(), QStringLiteral("Helper is not connected"));
        // After an uninstall that left a message the section stays and only its button goes. In
        // the plain unconnected rows of statusStates the whole section is hidden instead.
        QVERIFY(!view.removeSection()->isHidden());
        QVERIFY(view.uninstallButton()->isHidden());
        // The result is ignored on purpose: waitForFinished also returns false for a process that
        // has already ended. The wait only gives the child time to go before stop is called.
        QVERIFY(helper.waitForFinished(CorvelTest::scaled(20000)) || true);
        CorvelHelperProgramProcess::stop(helper);

        // Asks once more with nothing answering on the socket. This is what must clear the status
        // and bring the diagnostics back to their prompt, with no restart offered.
        refreshed(*model);
        QVERIFY(!model->status());
        QCOMPARE(view.technicalStatus()->stateLabel()->text(), QStringLiteral("Connect Helper to read its live technical status."));
        QVERIFY(view.technicalStatus()->restartBlock()->isHidden());
    }

    // ---- a scripted helper ----

    // Connection states and version gates.
    void statusStates_data()
    {
        // The helper's status body, then what follows from it: the title, whether control requests
        // are supported, and whether a restart is.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<bool>("restart");
        // The version is high enough for both gates, yet both stay shut: without "authenticated"
        // the helper counts as unverified, whatever its version.
        QTest::newRow("unverified") << QByteArray(R"({"ok":true,"version":"0.4.0"})") << "Helper could not be verified"
                                    << false << false;
        QTest::newRow("0.3.2") << QByteArray(R"({"ok":true,"version":"0.3.2","authenticated":true})") << "Helper connected"
                               << false << false;
        // The first version with control requests, one step above the row before it. A restart
        // needs a later one still.
        QTest::newRow("0.3.3") << QByteArray(R"({"ok":true,"version":"0.3.3","authenticated":true})") << "Helper connected"
                               << true << false;
        // Versions compare number by number. As text "0.3.10" sorts before "0.3.3" and would lose
        // both controls; as numbers 10 is greater than 3 and it has both.
        QTest::newRow("0.3.10") << QByteArray(R"({"ok":true,"version":"0.3.10","authenticated":true})")
                                << "Helper connected" << true << true;
        // "ok" false outweighs an authenticated helper of a new version, so the title is that of
        // no connection, not of a failed verification.
        QTest::newRow("ok false") << QByteArray(R"({"ok":false,"version":"0.4.0","authenticated":true})")
                                  << "Helper is not connected" << false << false;
    }
    void statusStates()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, title);
        QFETCH(bool, controls);
        QFETCH(bool, restart);
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // Every row is offered the same diagnostics. An empty Process value in the unconnected
        // rows therefore comes from the connection state, not from a lack of data.
        helper.replyByPath({{QStringLiteral("v1/status"), {200, status}},
                            {QStringLiteral("v1/helper/technical-status"), {200, technical(4242)}}});
        auto* model = quickModel();
        ZVKPreferenceHelperView view(model, nullptr);
        // Both halves are needed: isRefreshing alone could be false before the first refresh has
        // started, and a status alone could be there while the diagnostics are still on their way.
        QTRY_VERIFY_WITH_TIMEOUT(model->status() && !model->isRefreshing(), 20000);
        QCOMPARE(view.connectionTitle()->text(), title);
        QCOMPARE(model->supportsControlRequests(), controls);
        QCOMPARE(model->supportsRestart(), restart);
        QCOMPARE(view.technicalStatus()->restartBlock()->isHidden(), !restart);
        if (model->isConnected()) {
            // The button stays visible on an old helper but cannot be pressed, and the hint
            // appears in exactly that case. For 0.3.2 controls is false, so the button is disabled
            // and the hint shown.
            QCOMPARE(view.uninstallButton()->isEnabled(), controls);
            QCOMPARE(view.uninstallHint()->isHidden(), controls);
            // 3725 seconds are one hour (3600) and 125 seconds, which hold two full minutes. The
            // last 5 seconds are dropped once hours are shown.
            QCOMPARE(view.technicalStatus()->rowValue(QStringLiteral("Process")), QStringLiteral("PID 4242 · up 1h 2m"));
            QCOMPARE(view.technicalStatus()->rowValue(QStringLiteral("Terminal sessions")), QStringLiteral("1 / 8"));
            // 16777216 bytes divided by 1024 twice give 16, so the unit counts in steps of 1024.
            QCOMPARE(view.technicalStatus()->rowValue(QStringLiteral("Output safety limit")), QStringLiteral("16.0 MB"));
            // Where this Corvel reaches the helper, not the wire's service name.
            QCOMPARE(view.technicalStatus()->rowValue(QStringLiteral("Socket")), CorvelXPCWire::defaultSocketPath());
        } else {
            QVERIFY(view.removeSection()->isHidden());
            QCOMPARE(view.technicalStatus()->rowValue(QStringLiteral("Process")), QString());
        }
        if (title == QStringLiteral("Helper could not be verified"))
            QCOMPARE(view.connectionSubtitle()->text(),
                     QStringLiteral("Download and install the Helper again, then click Refresh."));
        QCOMPARE(view.installDetail()->text(),
                 QStringLiteral("Download the verified installer, run it, then return here and click Refresh."));
        QVERIFY(!view.installButton()->isEnabled());
    }

    // The diagnostics' failures: 404 asks for an update; a helper that never
    // answers times out.
    void diagnosticsFailures_data()
    {
        // With hold set the diagnostics request gets no reply at all; otherwise it gets a 404. The
        // second column is the text expected in both the model and the view.
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << false << "Update Helper to use technical diagnostics.";
        QTest::newRow("time-out") << true << "Helper diagnostics timed out. Refresh or restart the Helper and try again.";
    }
    void diagnosticsFailures()
    {
        QFETCH(bool, hold);
        QFETCH(QString, error);
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // The status is answered in both rows, so the helper counts as connected and only the
        // diagnostics fail. Returning nullopt leaves the request open, which is what lets the
        // time-out fire.
        helper.setHandler([hold](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/status")))
                return FakeReply{200, R"({"ok":true,"version":"0.4.0","authenticated":true})"};
            if (hold)
                return std::nullopt;
            return FakeReply{404, "{}"};
        });
        auto* model = quickModel();
        ZVKPreferenceHelperView view(model, nullptr);
        // This limit has to outlast the time-out that ends the held request, or the second row
        // would fail before the error is set.
        QTRY_VERIFY_WITH_TIMEOUT(model->technicalStatusError(), 20000);
        QCOMPARE(*model->technicalStatusError(), error);
        QVERIFY(!model->technicalStatus());
        // A failure of the diagnostics costs only the diagnostics; the connection is judged by the
        // status reply.
        QVERIFY(model->isConnected());
        QCOMPARE(view.technicalStatus()->stateLabel()->text(), error);
        QCOMPARE(view.technicalStatus()->stateLabel()->colour(), CorvelPreferenceColours::orange());
    }

    // A restart whose helper keeps its process never counts as reconnected.
    void restartWithTheSameProcess()
    {
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // The restart is accepted with 202, but the diagnostics go on reporting process 77 before
        // and after it, so no attempt finds the new process it looks for.
        helper.replyByPath({{QStringLiteral("v1/status"), {200, R"({"ok":true,"version":"0.4.0","authenticated":true})"}},
                            {QStringLiteral("v1/helper/technical-status"), {200, technical(77)}},
                            {QStringLiteral("v1/helper/restart"), {202, R"({"ok":true,"message":"restarting"})"}}});
        auto* model = quickModel();
        ZVKPreferenceHelperView view(model, nullptr);
        // The diagnostics must be in before the restart, as their process number is the one a
        // later answer is compared with.
        QTRY_VERIFY_WITH_TIMEOUT(model->technicalStatus() && !model->isRefreshing(), 20000);
        model->restart();
        // A longer limit than elsewhere, since the restart has to use up its attempts before it
        // gives in.
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRestarting(), 60000);
        QCOMPARE(model->restartError(),
                 std::optional<QString>(QStringLiteral("The Helper restart was requested, but Corvel could not reconnect.")));
        // The old diagnostics are dropped when the restart fails, while the status stays, because
        // the helper did keep answering.
        QVERIFY(!model->technicalStatus());
        QVERIFY(model->status());
        // Counts how often the status was asked for. The first refresh adds its own request to
        // those of the restart, so the check is a lower bound and not an exact number.
        int statusRequests = 0;
        for (const QString& path : helper.receivedPaths())
            statusRequests += path.endsWith(QStringLiteral("v1/status")) ? 1 : 0;
        QVERIFY(statusRequests >= CorvelHelperPreferenceModel::kRestartAttempts);
        QCOMPARE(view.technicalStatus()->restartOutcome()->colour(), CorvelPreferenceColours::red());
    }

    // The MCP section by state: symbol, title and detail, the menu, the copy
    // buttons and the installation offer.
    void mcpStates_data()
    {
        // An empty status stands for no helper at all. The last two columns tell whether the copy
        // buttons are enabled and whether the installation section is offered.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("installation");
        const QStringList refreshOnly{"Refresh Status"};
        QTest::newRow("no helper") << QByteArray() << "exclamationmark.triangle.fill" << "MCP server is not installed"
                                   << refreshOnly << false << true;
        // "mcpInstalled" false wins over "mcpAvailable" true: the server counts as not installed,
        // and the menu offers no switch.
        QTest::newRow("without the executable")
            << QByteArray(R"({"ok":true,"version":"0.4.0","authenticated":true,"mcpInstalled":false,"mcpAvailable":true})")
            << "exclamationmark.triangle.fill" << "MCP server is not installed" << refreshOnly << false << true;
        // Installed but switched off is a state of its own: there is nothing to install, yet the
        // commands cannot be copied until the server is enabled.
        QTest::newRow("disabled")
            << QByteArray(R"({"ok":true,"version":"0.4.0","authenticated":true,"mcpInstalled":true,"mcpEnabled":false})")
            << "pause.circle.fill" << "MCP server is disabled" << QStringList{"Refresh Status", "Enable MCP"} << false
            << false;
        // This reply has no "mcpInstalled", so "mcpAvailable" is enough to count as installed when
        // the other field is absent.
        QTest::newRow("enabled")
            << QByteArray(
                   R"({"ok":true,"version":"0.4.0","authenticated":true,"mcpAvailable":true,"mcpEnabled":true,"mcpExecutablePath":"/opt/h/corvel-mcp"})")
            << "checkmark.circle.fill" << "MCP server is enabled" << QStringList{"Refresh Status", "Disable MCP…"}
            << true << false;
    }
    void mcpStates()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QStringList, menu);
        QFETCH(bool, copies);
        QFETCH(bool, installation);
        FakeHelper helper;
        // With an empty status nothing listens on the socket, so the refresh has to end by failing
        // to reach a helper.
        if (!status.isEmpty()) {
            QVERIFY(listenShared(helper));
            helper.replyByPath({{QStringLiteral("v1/status"), {200, status}},
                                {QStringLiteral("v1/helper/technical-status"), {200, technical(5)}}});
        }
        auto* model = quickModel();
        ZVKPreferenceMCPView view(model, nullptr);
        // Without a helper the status stays null, so there only the end of the refresh can be
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRefreshing() && (status.isEmpty() || model->status()), 20000);
        QCOMPARE(view.statusTitle()->symbol(), symbol);
        QCOMPARE(view.statusTitle()->text(), title);
        QStringList titles;
        for (const auto& row : view.actionRows())
            titles.append(row.title);
        // Compares the order as well as the titles, with the refresh row first.
        QCOMPARE(titles, menu);
        QCOMPARE(view.copyCodexButton()->isEnabled(), copies);
        QCOMPARE(view.copyClaudeButton()->isEnabled(), copies);
        QCOMPARE(view.installationSection()->isHidden(), !installation);
        // Holds without a helper too, since the model falls back to a path of its own, as
        // executablePath shows.
        QVERIFY(!view.executableView()->value().isEmpty());
        if (copies) {
            // The Claude command has its own prefix, with a user scope; the quoting of the path is
            // covered by agentCommands with the Codex one.
            view.copyClaudeButton()->click();
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     QStringLiteral("claude mcp add --scope user corvel -- \"/opt/h/corvel-mcp\" --mcp"));
            QCOMPARE(view.copiedMessage(), std::optional<QString>(QStringLiteral("Claude command copied")));
        }
    }

    // An old helper's switch is refused without a request, and says why.
    void mcpOnAnOldHelper()
    {
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // One version below the gate for control requests, with the server installed and enabled,
        // so that only the version stands in the way of the switch.
        helper.replyByPath({{QStringLiteral("v1/status"),
                             {200, R"({"ok":true,"version":"0.3.2","authenticated":true,"mcpInstalled":true,"mcpEnabled":true})"}},
                            {QStringLiteral("v1/helper/technical-status"), {200, technical(5)}}});
        auto* model = quickModel();
        ZVKPreferenceMCPView view(model, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(model->status() && !model->isRefreshing(), 20000);
        const auto rows = view.actionRows();
        // The switch is still listed, but disabled; the tool tip and the hint give the reason.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).title, QStringLiteral("Disable MCP…"));
        QVERIFY(!rows.at(1).enabled);
        QCOMPARE(view.actionsMenuButton()->toolTip(), QStringLiteral("Helper 0.3.3 or later is required for this control."));
        QVERIFY(!view.updateHint()->isHidden());
        // Taken once the first refresh is over, so that none of its requests can be mistaken for
        // one sent by the switch.
        const int requests = helper.received().size();
        // Calls the model directly, past the disabled row, to show that the model refuses on its
        // own as well. The changing flag must not stay up after the refusal.
        model->setMCPEnabled(false);
        QVERIFY(!model->isChangingMCPState());
        QCOMPARE(helper.received().size(), requests);
    }

    // The switch sends the wanted state and shows the helper's message.
    void mcpSwitch()
    {
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // The scripted helper's own state: the switch request writes it and each later status
        // reports it. A fixed status would contradict the switch as soon as the model refreshed.
        bool enabled = false;
        helper.setHandler([&enabled](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/mcp/enabled"))) {
                // toBool gives false for a missing field or one of another type, so this turns
                // true only if the body carries a real JSON true.
                enabled = QJsonDocument::fromJson(frame.body).object().value(QStringLiteral("enabled")).toBool();
                return FakeReply{200, R"({"ok":true,"installed":true,"enabled":true,"message":"MCP is on."})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/status")))
                return FakeReply{200, jsonText(QJsonObject{{"ok", true}, {"version", "0.4.0"}, {"authenticated", true},
                                                           {"mcpInstalled", true}, {"mcpEnabled", enabled}})};
            return FakeReply{200, technical(5)};
        });
        auto* model = quickModel();
        ZVKPreferenceMCPView view(model, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(model->status() && !model->isRefreshing(), 20000);
        QVERIFY(!model->mcpEnabled());
        model->setMCPEnabled(true);
        // Checked before the event loop runs again, while the request is still under way. Every
        // row is disabled then, the refresh included, so no second action can overlap the change.
        QVERIFY(model->isChangingMCPState());
        for (const auto& row : view.actionRows())
            QVERIFY(!row.enabled);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isChangingMCPState(), 20000);
        // Two ends of the same change: the first is what reached the helper, the second what the
        // model made of its answer.
        QVERIFY(enabled);
        QVERIFY(model->mcpEnabled());
        QCOMPARE(view.mcpMessage()->text(), QStringLiteral("MCP is on."));
        QVERIFY(!view.mcpMessage()->isHidden());
        QVERIFY(view.mcpError()->isHidden());
    }

    // An uninstall the helper accepts while it keeps answering.
    void uninstallStillRunning()
    {
        FakeHelper helper;
        QVERIFY(listenShared(helper));
        // The uninstall is accepted with 202, but the status goes on being answered, so the
        // model's checks keep finding the helper alive.
        helper.replyByPath({{QStringLiteral("v1/status"), {200, R"({"ok":true,"version":"0.4.0","authenticated":true})"}},
                            {QStringLiteral("v1/helper/technical-status"), {200, technical(5)}},
                            {QStringLiteral("v1/helper/uninstall"), {202, R"({"ok":true,"message":"Removed."})"}}});
        auto* model = quickModel();
        ZVKPreferenceHelperView view(model, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(model->status() && !model->isRefreshing(), 20000);
        model->uninstall();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isUninstalling(), 20000);
        QCOMPARE(model->uninstallError(),
                 std::optional<QString>(QStringLiteral("Corvel Helper is still running. Try again or restart the computer.")));
        // The helper's "Removed." must not be shown: its acceptance counts only once it has
        // stopped answering.
        QCOMPARE(model->uninstallMessage(), std::nullopt);
        QVERIFY(!view.uninstallError()->isHidden());
    }

    void uptimes_data()
    {
        // The rows sit on both sides of each change of form: seconds alone up to 59, minutes with
        // seconds up to 3599, then hours with minutes and no seconds.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0s";
        QTest::newRow("59") << qint64(59) << "59s";
        QTest::newRow("60") << qint64(60) << "1m 0s";
        QTest::newRow("3599") << qint64(3599) << "59m 59s";
        QTest::newRow("3600") << qint64(3600) << "1h 0m";
        // 90061 is 25 times 3600 plus 61. Hours are not turned into days, and the 61 seconds left
        // show as one minute.
        QTest::newRow("90061") << qint64(90061) << "25h 1m";
    }
    void uptimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(CorvelHelperTechnicalStatusView::helperUptimeText(seconds), text);
    }

    void downloadPercent_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        // 99.9 is cut off, not rounded, so 100 is not shown before the download is complete.
        QTest::newRow("0.999") << 0.999 << 99;
        QTest::newRow("half") << 0.5 << 50;
        QTest::newRow("done") << 1.0 << 100;
        QTest::newRow("over") << 1.7 << 100;
        QTest::newRow("unknown length") << -1.0 << 0;
        // NaN compares false with everything, so a clamp alone may let it through, and converting
        // it to int is undefined in C++. It has to be caught separately.
        QTest::newRow("NaN") << std::nan("") << 0;
    }
    void downloadPercent()
    {
        QFETCH(double, progress);
        QFETCH(int, percent);
        QCOMPARE(ZVKPreferenceHelperView::downloadPercent(progress), percent);
    }

    // A plain path keeps the double-quoted form; anything a shell would act
    // on inside double quotes goes in single quotes instead.
    void agentCommands_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << "/home/u/.local/share/CorvelHelper/0.5.1/bin/corvel-mcp"
                               << "codex mcp add corvel -- \"/home/u/.local/share/CorvelHelper/0.5.1/bin/corvel-mcp\" --mcp";
        // Double quotes already keep a space within one argument, so this path needs no other
        // form.
        QTest::newRow("spaces") << "/home/u/My Apps/corvel-mcp" << "codex mcp add corvel -- \"/home/u/My Apps/corvel-mcp\" --mcp";
        QTest::newRow("command substitution") << "/tmp/$(touch x)/corvel-mcp"
                                              << "codex mcp add corvel -- '/tmp/$(touch x)/corvel-mcp' --mcp";
        QTest::newRow("backticks") << "/tmp/`id`/corvel-mcp" << "codex mcp add corvel -- '/tmp/`id`/corvel-mcp' --mcp";
        QTest::newRow("double quote") << "/tmp/a\"b/corvel-mcp" << "codex mcp add corvel -- '/tmp/a\"b/corvel-mcp' --mcp";
        QTest::newRow("backslash") << "/tmp/a\\b/corvel-mcp" << "codex mcp add corvel -- '/tmp/a\\b/corvel-mcp' --mcp";
        // Interactive shells such as bash expand an exclamation mark as history even inside double
        // quotes. A plain /bin/sh run would not show that, so the expected text is what guards
        // this row.
        QTest::newRow("bang") << "/tmp/a!b/corvel-mcp" << "codex mcp add corvel -- '/tmp/a!b/corvel-mcp' --mcp";
        // The dollar sign calls for single quotes, and the apostrophe cannot stand inside them. It
        // is written as: close the quote, an escaped apostrophe, open it again. The shell joins
        // '/tmp/it', \' and 's $HOME/corvel-mcp' into one word.
        QTest::newRow("single quote too") << "/tmp/it's $HOME/corvel-mcp"
                                          << "codex mcp add corvel -- '/tmp/it'\\''s $HOME/corvel-mcp' --mcp";
    }
    void agentCommands()
    {
        QFETCH(QString, path);
        QFETCH(QString, command);
        QCOMPARE(ZVKPreferenceMCPView::agentCommand(ZVKPreferenceMCPView::kCodexPrefix, path), command);
        // What a POSIX shell makes of it: the path, whole and unchanged.
        QProcess shell;
        // Cuts the command down to its quoted path: mid drops the prefix, and chopped(6) the six
        // characters of " --mcp". printf with %s adds no newline and leaves backslashes alone, so
        // the output can be compared as it is.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s' ") +
                                               command.mid(ZVKPreferenceMCPView::kCodexPrefix.size()).chopped(6)});
        QVERIFY(shell.waitForFinished(CorvelTest::scaled(10000)));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), path);
    }

    // Without a status path, corvel-mcp beside the newest installed copy,
    // else the fixed fallback.
    void executablePath()
    {
        // Starts from an empty root, since a version left by an earlier case would be found
        // instead of the fallback.
        QDir(installedRoot()).removeRecursively();
        CorvelHelperPreferenceModel model;
        QCOMPARE(model.mcpExecutablePath(), installedRoot() + QStringLiteral("/corvel-mcp"));
        // The newest version is created in the middle, so neither the first nor the last folder
        // made can pass for it. Sorted as text, 0.3.9 would win over 0.3.10.
        for (const char* version : {"0.3.9", "0.3.10", "0.3.2"}) {
            const QString bin = installedRoot() + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/bin");
            QDir().mkpath(bin);
            // Only corvel-helper is created, as an executable file. The expected corvel-mcp path
            // is thus derived from the helper's folder without that program being there.
            QFile program(bin + QStringLiteral("/corvel-helper"));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(model.mcpExecutablePath(), installedRoot() + QStringLiteral("/0.3.10/bin/corvel-mcp"));
        // Leaves no made-up versions behind for whatever looks for an installed helper next.
        QDir(installedRoot()).removeRecursively();
    }
};

CORVEL_TEST_CLASS(TestHelperPreferences)

#include "tst_helper_preferences.moc"
