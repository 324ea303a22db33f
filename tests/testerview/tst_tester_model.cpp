// The conversations window's state on a fake client: the load's steps and
// selection rules, the first-run name prompt, unread marks, failures, the
// actions, the refresh guard, overlapping loads and the 30-second loop.
#include "CorvelTest.h"
#include "TesterChatModel.h"
#include "TesterFakeClient.h"

#include <QSignalSpy>
#include <QTest>

using Section = TevraTesterConversationSection;
using Selection = TesterChatSelection;
Q_DECLARE_METATYPE(TesterChatSelection::Kind)

namespace {

// Each draft gets a new id, so two drafts with the same title still differ; keep the returned
// object to compare against it later.
TevraTesterDraft draft(const QString& title)
{
    return {QUuid::createUuid(), title, QDateTime::currentDateTimeUtc(), 0};
}

// T cannot be deduced from the error, so callers name it, as in failure<bool>(...).
template <typename T>
TevraTesterResult<T> failure(TevraTesterError error)
{
    return tl::unexpected(std::move(error));
}

}  // namespace

// Tests that need a model build their own fake and model, with the fake first so that it outlives
// the model holding its pointer. They set answers, start a load or an action, and compare the
// model's public state. Actions may finish from the event loop, so their effects are awaited with
// QTRY_ macros or a spy, while plain QCOMPARE marks what must hold at once.
class TestTesterModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLoadChoosesWhatToShow_data()
    {
        QTest::addColumn<QList<Section>>("sections");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("selected");  // index into the history, -1 for the form
        // Index 0 is archived and is passed over; of the two active tickets at 1 and 2 the earlier
        // one opens.
        QTest::newRow("first active") << QList<Section>{Section::archived, Section::active, Section::active} << false
                                      << 1;
        // The only ticket is active and would open by itself, so -1 shows that the draft takes
        // precedence.
        QTest::newRow("pending draft wins") << QList<Section>{Section::active} << true << -1;
        // Awaiting verification does not count as active here, so the form opens although the
        // history has two tickets.
        QTest::newRow("none active") << QList<Section>{Section::archived, Section::awaitingVerification} << false
                                     << -1;
        QTest::newRow("empty history") << QList<Section>{} << false << -1;
    }
    void firstLoadChoosesWhatToShow()
    {
        QFETCH(QList<Section>, sections);
        QFETCH(bool, pending);
        QFETCH(int, selected);
        TesterFakeClient client;
        QList<TevraTesterTicket> history;
        for (int i = 0; i < sections.size(); ++i)
            history.append(testerTicket(QStringLiteral("T%1").arg(i), sections.at(i)));
        client.tickets = history;
        // Two drafts, to show that the model takes the first one the client lists and does not
        // sort them itself.
        if (pending)
            client.drafts = QList<TevraTesterDraft>{draft(QStringLiteral("newest")), draft(QStringLiteral("older"))};
        TesterChatModel model(&client, std::nullopt);
        // Before any load the selection is neither the form nor a ticket, but its own waiting
        // state.
        QCOMPARE(model.selection().kind, Selection::Kind::loading);
        testerLoadOnce(model);
        QCOMPARE(model.tickets(), history);
        // Active is the section in every row, even when no ticket belongs to it.
        QCOMPARE(model.selectedSection(), Section::active);
        QCOMPARE(model.selection(), selected < 0 ? Selection::newConversation() : Selection::ticket(history.at(selected).id));
        QCOMPARE(model.pendingDraft().has_value(), pending);
        if (pending)
            QCOMPARE(model.pendingDraft()->title, QStringLiteral("newest"));
        QVERIFY(!model.loadError());
    }

    void testerName_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("prompted");
        // The surrounding spaces and the line break are dropped for display; the name still counts
        // as stored, so no prompt opens.
        QTest::newRow("stored, trimmed") << std::optional<QString>(QStringLiteral("  Ann \n")) << "Ann" << false;
        QTest::newRow("none") << std::optional<QString>() << "Tester-ABC123" << true;
        // A name that is empty after trimming is treated like no name: the client is asked for
        // one, and its `ensured` answer is shown.
        QTest::newRow("only spaces") << std::optional<QString>(QStringLiteral("   ")) << "Tester-ABC123" << true;
    }
    void testerName()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        QFETCH(bool, prompted);
        TesterFakeClient client;
        client.name = stored;
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        QCOMPARE(model.testerName(), std::optional<QString>(shown));
        QCOMPARE(model.isTesterNamePromptPresented(), prompted);
        QCOMPARE(model.isFirstTesterNamePrompt(), prompted);
        // A usable stored name must not ask the client to make one; a missing name asks exactly
        // once.
        QCOMPARE(client.calls.value(QStringLiteral("ensureTesterName")), prompted ? 1 : 0);
        if (prompted)
            QCOMPARE(model.testerNameDraft(), shown);
    }

    // With no stored name the load would open the first-run prompt. One the user already opened
    // wins: it keeps its text and does not turn into the first-run kind.
    void openPromptKeepsItsDraft()
    {
        TesterFakeClient client;
        client.name = std::optional<QString>();
        TesterChatModel model(&client, std::nullopt);
        model.changeTesterName();
        model.setTesterNameDraft(QStringLiteral("typing"));
        testerLoadOnce(model);
        QVERIFY(model.isTesterNamePromptPresented());
        QVERIFY(!model.isFirstTesterNamePrompt());
        QCOMPARE(model.testerNameDraft(), QStringLiteral("typing"));
    }

    void laterLoads()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        auto b = testerTicket(QStringLiteral("B"));
        client.tickets = QList<TevraTesterTicket>{a, b};
        // Both are unread for the client, so A's absence from the model's set comes from the
        // model's own rule for the open conversation.
        client.unread = {a.id, b.id};
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        // The conversation on screen is never marked unread.
        QCOMPARE(model.selection(), Selection::ticket(a.id));
        QCOMPARE(model.unreadIDs(), QSet<QUuid>{b.id});

        // B was archived elsewhere and opened: the list follows it there.
        model.select(b);
        // Checked without a load in between: select() itself removes the mark.
        QVERIFY(!model.unreadIDs().contains(b.id));
        b.testerStatus = TevraTesterUserStatus::archived;
        // The fake holds copies, so changing the local `b` is not enough; the list has to be set
        // again.
        client.tickets = QList<TevraTesterTicket>{a, b};
        testerLoadOnce(model);
        QCOMPARE(model.selection(), Selection::ticket(b.id));
        QCOMPARE(model.selectedSection(), Section::archived);

        // B is gone: the first of the whole history opens, the section stays.
        auto c = testerTicket(QStringLiteral("C"), Section::awaitingVerification);
        // C comes first and is awaiting verification while the section is Archived, so the
        // fallback plainly ignores the section.
        client.tickets = QList<TevraTesterTicket>{c, a};
        testerLoadOnce(model);
        QCOMPARE(model.selection(), Selection::ticket(c.id));
        QCOMPARE(model.selectedSection(), Section::archived);

        // The form stays open across a load; an empty history opens it.
        model.startNewConversation();
        testerLoadOnce(model);
        QCOMPARE(model.selection(), Selection::newConversation());
        // Leaves the form first; otherwise the next check would pass merely because the form stays
        // open across loads.
        model.select(a);
        client.tickets = QList<TevraTesterTicket>{};
        testerLoadOnce(model);
        QCOMPARE(model.selection(), Selection::newConversation());
    }

    void unreadFailuresCountAsRead()
    {
        TesterFakeClient client;
        // All three are archived, so the first load opens the form and no conversation is exempt
        // from the unread marks.
        auto a = testerTicket(QStringLiteral("A"), Section::archived);
        auto b = testerTicket(QStringLiteral("B"), Section::archived);
        auto c = testerTicket(QStringLiteral("C"), Section::archived);
        client.tickets = QList<TevraTesterTicket>{a, b, c};
        client.unread = {a.id, b.id, c.id};
        // B is also in `unread`, but its check fails. The failure drops B's mark alone: A before
        // it and C after it keep theirs.
        client.unreadFails = {b.id};
        client.canAttach = failure<bool>(TevraTesterError::persistenceFailed());
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        QCOMPARE(model.unreadIDs(), (QSet<QUuid>{a.id, c.id}));
        // A failed answer about the logs counts as "no", and like the failed unread check it does
        // not become a load error.
        QVERIFY(!model.includesDiagnosticLogs());
        QVERIFY(!model.loadError());
    }

    void failedLoads()
    {
        TesterFakeClient client;
        client.canAttach = true;
        client.tickets = failure<QList<TevraTesterTicket>>(TevraTesterError::transportFailed());
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        // A failed first load must still leave the waiting state, so it falls back to the form.
        QCOMPARE(model.selection(), Selection::newConversation());
        QCOMPARE(model.loadError(), std::optional<QString>(QStringLiteral("The tester ticket could not be delivered.")));
        // What the steps before the failure wrote stays.
        QVERIFY(model.includesDiagnosticLogs());
        QCOMPARE(model.testerName(), std::optional<QString>(QStringLiteral("Ann")));

        auto a = testerTicket(QStringLiteral("A"));
        client.tickets = QList<TevraTesterTicket>{a};
        testerLoadOnce(model);
        // A load that succeeds clears the message of the one before.
        QVERIFY(!model.loadError());
        // The failed load left the form open, and the form survives later loads, so A has to be
        // selected by hand.
        model.select(a);
        // A later failure keeps the list and the selection.
        client.drafts = failure<QList<TevraTesterDraft>>(TevraTesterError::rejected(500));
        testerLoadOnce(model);
        QCOMPARE(model.tickets().size(), 1);
        QCOMPARE(model.selection(), Selection::ticket(a.id));
        QCOMPARE(model.loadError(), std::optional<QString>(QStringLiteral("The tester service failed (HTTP 500). Nothing is lost: try again later.")));
    }

    // The gate keeps the first refresh waiting inside history(), so the second call is certain to
    // arrive while one is running.
    void refreshIsGuarded()
    {
        TesterFakeClient client;
        TesterGate<QList<TevraTesterTicket>> gate;
        client.onHistory = [&] { return gate.future(); };
        TesterChatModel model(&client, std::nullopt);
        model.refresh();
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), 1);
        QVERIFY(model.isRefreshing());
        model.refresh();
        // Gives a wrongly started second load the chance to reach history(); without it the count
        // could still be 1 just because nothing had run yet.
        QCoreApplication::processEvents();
        QCOMPARE(client.calls.value(QStringLiteral("history")), 1);
        gate.open(QList<TevraTesterTicket>{testerTicket(QStringLiteral("A"))});
        // The flag falls only after the answer has arrived, and from then on a new refresh is
        // possible.
        QTRY_VERIFY(!model.isRefreshing());
        QCOMPARE(model.tickets().size(), 1);
    }

    void staleLoadDoesNotBringBackASentDraft()
    {
        // A periodic load reads the drafts, a send clears the draft, then the
        // load's older answer arrives: no ghost "Unsent message".
        TesterFakeClient client;
        const TevraTesterDraft unsent = draft(QStringLiteral("Unsent"));
        client.drafts = QList<TevraTesterDraft>{unsent};
        TesterGate<QList<TevraTesterTicket>> gate;
        client.onHistory = [&] { return gate.future(); };
        TesterChatModel model(&client, std::nullopt);
        QSignalSpy finished(&model, &TesterChatModel::loadFinished);
        model.load();
        // The draft must be cleared after the load has read the drafts and before it gets the
        // history; waiting for this call fixes that order.
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), 1);
        model.setPendingDraft(std::nullopt);
        gate.open(QList<TevraTesterTicket>{});
        // wait() needs the signal to come after it starts, so this relies on the load ending from
        // the event loop and not inside open().
        QVERIFY(finished.wait(10000));
        // The load read a draft and may not publish it, because the pending draft was changed
        // while it was running.
        QVERIFY(!model.pendingDraft());
        // The first load still leaves its waiting state.
        QCOMPARE(model.selection(), Selection::newConversation());

        // A load begun after the change publishes as usual.
        client.onHistory = nullptr;
        testerLoadOnce(model);
        // The fake still lists the draft, so this load brings it back; only answers older than the
        // change are held back.
        QCOMPARE(model.pendingDraft(), std::optional<TevraTesterDraft>(unsent));
    }

    // "Last" means the load that finishes last, not the one that starts last. The second load ends
    // first with one ticket, then the first ends with two, and two is what stays.
    void overlappingLoadsLastOneWins()
    {
        TesterFakeClient client;
        TesterGate<QList<TevraTesterTicket>> first;
        TesterGate<QList<TevraTesterTicket>> second;
        int call = 0;
        // Each load gets its own gate by order of call, so the test decides which one ends first.
        client.onHistory = [&] { return ++call == 1 ? first.future() : second.future(); };
        TesterChatModel model(&client, std::nullopt);
        QSignalSpy finished(&model, &TesterChatModel::loadFinished);
        model.load();
        model.load();
        // Both loads must be waiting before a gate opens, or they would not overlap.
        QTRY_COMPARE(call, 2);
        second.open(QList<TevraTesterTicket>{testerTicket(QStringLiteral("new"))});
        // Waits for the second load to end completely before the first is released; otherwise the
        // order of the two would be open.
        QTRY_COMPARE(finished.count(), 1);
        first.open(QList<TevraTesterTicket>{testerTicket(QStringLiteral("old")), testerTicket(QStringLiteral("old"))});
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(model.tickets().size(), 2);
    }

    void loadLoopEvery30Seconds()
    {
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        QList<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
        // Replaces the timer: the callbacks are kept in a list and the test runs them by hand, so
        // no real 30 seconds pass.
        model.setScheduler([&](std::chrono::milliseconds delay, std::function<void()> callback) {
            scheduled.append({delay, std::move(callback)});
        });
        TesterGate<QList<TevraTesterTicket>> slow;
        client.onHistory = [&] { return slow.future(); };
        model.startLoading();
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), 1);
        // The next load is timed from the end of this one, not its start.
        QVERIFY(scheduled.isEmpty());
        slow.open(QList<TevraTesterTicket>{});
        QTRY_COMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled.at(0).first, std::chrono::milliseconds(30000));
        client.onHistory = nullptr;
        // Taking the entry out before running it means that a size of 1 afterwards can only be the
        // next tick.
        scheduled.takeFirst().second();
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), 2);
        QTRY_COMPARE(scheduled.size(), 1);
        // Showing again while running starts no second loop.
        model.startLoading();
        // Lets a second loop, if one had started, show itself as a third history() call.
        QCoreApplication::processEvents();
        QCOMPARE(client.calls.value(QStringLiteral("history")), 2);

        // Hidden: the pending tick loads nothing.
        model.stopLoading();
        // A scheduled callback is not taken back when loading stops; it still fires and has to
        // find out by itself that the loop is off.
        scheduled.takeFirst().second();
        QCoreApplication::processEvents();
        QCOMPARE(client.calls.value(QStringLiteral("history")), 2);
        // The late tick also schedules nothing further, so the loop has really ended.
        QVERIFY(scheduled.isEmpty());
        // Shown again: at once.
        model.startLoading();
        // The scheduler list is empty here, so this load can only come from startLoading() itself.
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), 3);
    }

    void rename()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("Old"));
        client.tickets = QList<TevraTesterTicket>{a};
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        TesterGate<TevraTesterTicket> gate;
        QString sentTitle;
        client.onRename = [&](const QUuid&, const QString& title) {
            sentTitle = title;
            return gate.future();
        };
        model.beginRename(a);
        QCOMPARE(model.renameDraft(), QStringLiteral("Old"));
        // The ticket being renamed is kept apart from the draft text; it is also what shows
        // whether the prompt is open.
        QCOMPARE(model.renamingTicket()->id, a.id);
        model.setRenameDraft(QStringLiteral("  New  "));
        model.renameConversation();
        // The prompt closes before the service answers; a second confirm does nothing.
        QVERIFY(!model.renamingTicket());
        model.renameConversation();
        QCOMPARE(client.calls.value(QStringLiteral("rename")), 1);
        // The title goes to the client as typed, spaces included; trimming is not the model's part
        // here, unlike for the tester name.
        QCOMPARE(sentTitle, QStringLiteral("  New  "));
        auto renamed = a;
        renamed.title = QStringLiteral("New");
        gate.open(renamed);
        // The list takes the ticket from the answer, so it shows "New" and not the padded draft.
        QTRY_COMPARE(model.tickets().first().title, QStringLiteral("New"));

        client.onRename = [](const QUuid&, const QString&) {
            return testerReady(failure<TevraTesterTicket>(
                TevraTesterError::invalidReport(QStringLiteral("title must contain 1...160 UTF-16 code units"))));
        };
        model.beginRename(model.tickets().first());
        // An empty title is not stopped by the model: it is sent, and the client's message becomes
        // the load error.
        model.setRenameDraft(QString());
        model.renameConversation();
        QTRY_COMPARE(model.loadError(),
                     std::optional<QString>(QStringLiteral("title must contain 1...160 UTF-16 code units")));
        QCOMPARE(model.tickets().first().title, QStringLiteral("New"));
        // The draft keeps what was typed, even when that is nothing; it does not go back to the
        // old title.
        QCOMPARE(model.renameDraft(), QString());
    }

    void saveTesterName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("trimmed") << "  Bea  " << "Bea";
        // Expects "Tester-" and the first six digits of the fake's id in capitals: 1a2b3c4d gives
        // 1A2B3C. The fake's `ensured` name, Tester-ABC123, is not used on this path.
        QTest::newRow("blank makes one") << " \n " << "Tester-1A2B3C";
    }
    void saveTesterName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TesterFakeClient client;
        // No load runs first: changing the name does not depend on one.
        TesterChatModel model(&client, std::nullopt);
        model.changeTesterName();
        model.setTesterNameDraft(typed);
        model.saveTesterName();
        QTRY_COMPARE(model.testerName(), std::optional<QString>(saved));
        // The client receives the final name, trimmed or generated, and not the raw text.
        QCOMPARE(client.lastSetName, std::optional<QString>(saved));
        QCOMPARE(model.testerNameDraft(), saved);
        QVERIFY(!model.isTesterNamePromptPresented());
    }

    void saveTesterNameFailure()
    {
        TesterFakeClient client;
        // The override refuses any name; the 81 characters typed below only fit the message, being
        // one over its limit of 80.
        client.onSetTesterName = [](const std::optional<QString>&) {
            return QtFuture::makeReadyFuture(TevraTesterResult<void>(tl::unexpected(
                TevraTesterError::invalidReport(QStringLiteral("Tester name must not exceed 80 characters")))));
        };
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        model.changeTesterName();
        model.setTesterNameDraft(QString(81, u'n'));
        // The prompt is closed before the save, so this also shows that closing it does not throw
        // the draft away.
        model.dismissTesterNamePrompt();
        model.saveTesterName();
        QTRY_COMPARE(model.loadError(), std::optional<QString>(QStringLiteral("Tester name must not exceed 80 characters")));
        // The shown name changes only after the client has accepted it, so the loaded "Ann" stays.
        QCOMPARE(model.testerName(), std::optional<QString>(QStringLiteral("Ann")));
        QCOMPARE(model.testerNameDraft(), QString(81, u'n'));
    }

    void statusChanges()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        auto b = testerTicket(QStringLiteral("B"));
        // B is both archived and awaiting verification. Archived decides its section for now; once
        // the status is active again, the flag puts it under awaiting verification.
        b.awaitingVerification = true;
        b.testerStatus = TevraTesterUserStatus::archived;
        client.tickets = QList<TevraTesterTicket>{a, b};
        // Answers with a changed copy and leaves `a` and `b` as they are, so each call starts from
        // the original state.
        client.onSetTesterStatus = [&](const QUuid& id, TevraTesterUserStatus status) {
            auto changed = id == a.id ? a : b;
            changed.testerStatus = status;
            return testerReady(TevraTesterResult<TevraTesterTicket>(changed));
        };
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        QCOMPARE(model.selection(), Selection::ticket(a.id));
        // Archiving shows Archived with the conversation selected.
        model.setTesterStatus(a, TevraTesterUserStatus::archived);
        QTRY_COMPARE(model.selectedSection(), Section::archived);
        QCOMPARE(model.selection(), Selection::ticket(a.id));
        // Back to active lands where its state puts it.
        model.setTesterStatus(b, TevraTesterUserStatus::active);
        QTRY_COMPARE(model.selectedSection(), Section::awaitingVerification);
        QCOMPARE(model.selection(), Selection::ticket(b.id));

        // Without the override the fake answers transportFailed.
        client.onSetTesterStatus = nullptr;
        bool answered = false;
        // The lambda object is gone once this statement ends, while the coroutine may still be
        // suspended. Captures would go with it, so everything is passed as a parameter: the ticket
        // is copied into the coroutine, and the references point to locals that live on through
        // the wait below.
        [](TesterChatModel& model, TevraTesterTicket ticket, bool& answered) -> QCoro::Task<> {
            // The caller gets the failure as well as the model's load error, so both ways of
            // reporting are checked.
            const auto result = co_await model.setTesterStatus(ticket, TevraTesterUserStatus::archived);
            answered = !result.has_value();
        }(model, a, answered);
        QTRY_VERIFY(answered);
        QCOMPARE(model.loadError(), std::optional<QString>(QStringLiteral("The tester ticket could not be delivered.")));
        // A failed change moves nothing: B stays selected although the call was about A.
        QCOMPARE(model.selection(), Selection::ticket(b.id));
    }

    void didSendSelectsTheNewConversation()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"), Section::archived);
        client.tickets = QList<TevraTesterTicket>{a};
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        // Starts from another section, so the switch to Active below is the work of didSend().
        model.setSelectedSection(Section::archived);
        const QUuid sent = QUuid::createUuid();
        // The fetch fails (the service does not list it yet): still selected.
        model.didSend({sent, QDateTime()});
        QTRY_COMPARE(model.selection(), Selection::ticket(sent));
        QCOMPARE(model.selectedSection(), Section::active);
        // One call is from the first load and the second from didSend(), which loads the list
        // again.
        QCOMPARE(client.calls.value(QStringLiteral("history")), 2);
    }

    void updateFollowsTheSection()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        auto b = testerTicket(QStringLiteral("B"));
        client.tickets = QList<TevraTesterTicket>{a, b};
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        auto awaiting = a;
        awaiting.awaitingVerification = true;
        // update() works at once, without the event loop, so the checks follow directly.
        model.update(awaiting);
        QCOMPARE(model.selectedSection(), Section::awaitingVerification);
        QCOMPARE(model.selection(), Selection::ticket(a.id));
        // The ticket is replaced in its old place in the list, not moved or added again.
        QCOMPARE(model.tickets().first(), awaiting);
        // A ticket the list does not hold changes nothing in the list.
        auto stranger = testerTicket(QStringLiteral("S"), Section::archived);
        model.update(stranger);
        QCOMPARE(model.tickets().size(), 2);
        QCOMPARE(model.selectedSection(), Section::archived);
        // The section follows the stranger to Archived, but the list holds no archived ticket to
        // open, so the form appears.
        QCOMPARE(model.selection(), Selection::newConversation());
    }

    void sectionRules()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        auto x = testerTicket(QStringLiteral("X"), Section::archived);
        auto y = testerTicket(QStringLiteral("Y"), Section::archived);
        client.tickets = QList<TevraTesterTicket>{a, x, y};
        TesterChatModel model(&client, std::nullopt);
        // The history has one active and two archived tickets, and none awaiting verification;
        // each step below depends on that split.
        testerLoadOnce(model);
        // The first of the section in list order, even when the search hides it.
        model.setSearchText(QStringLiteral("Y"));
        model.setSelectedSection(Section::archived);
        QCOMPARE(model.selection(), Selection::ticket(x.id));
        // Y is chosen by hand, then the section is left and entered again: X opens, so a section
        // does not remember its last conversation.
        model.select(y);
        model.setSelectedSection(Section::active);
        model.setSelectedSection(Section::archived);
        QCOMPARE(model.selection(), Selection::ticket(x.id));
        model.setSelectedSection(Section::awaitingVerification);
        QCOMPARE(model.selection(), Selection::newConversation());
        // A new conversation from another section keeps the form.
        model.setSelectedSection(Section::archived);
        // Active holds A, which a plain change of section would open; starting a new conversation
        // must switch there without doing so.
        model.startNewConversation();
        QCOMPARE(model.selectedSection(), Section::active);
        QCOMPARE(model.selection(), Selection::newConversation());
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case") << "crash" << true;
        // The words are in the second message only, so the search has to look past the first.
        QTest::newRow("in a message") << "second reply" << true;
        // The title ends in "save" and the text begins with "Steps", so this matches only if the
        // two are searched as one text; looking at each field alone would miss it.
        QTest::newRow("across parts") << "SAVE Steps" << true;
        // The ticket text has "café", and the plain "cafe" does not find it: case is ignored but
        // accents are not.
        QTest::newRow("accents count") << "cafe" << false;
        QTest::newRow("elsewhere") << "nothing" << false;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        TevraTesterTicket ticket = testerTicket(QStringLiteral("CRASH on save"));
        ticket.text = QStringLiteral("Steps: café");
        TevraTesterMessage first;
        first.text = QStringLiteral("first");
        TevraTesterMessage second;
        second.text = QStringLiteral("second reply");
        ticket.messages = QList<TevraTesterMessage>{first, second};
        QCOMPARE(TesterChatModel::matchesSearch(ticket, query), matches);
    }

    void emptyTexts()
    {
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        // Asked before any load, while the list is still empty.
        QCOMPARE(model.emptyListText(), QStringLiteral("No conversations yet"));
        client.tickets = QList<TevraTesterTicket>{testerTicket(QStringLiteral("A"))};
        testerLoadOnce(model);
        model.setSelectedSection(Section::archived);
        QCOMPARE(model.emptyListText(), QStringLiteral("No archived conversations"));
        // A search of nothing but spaces and line breaks counts as no search, so the text stays
        // the section's own and, below, the active ticket stays visible.
        model.setSearchText(QStringLiteral(" \n "));
        QCOMPARE(model.emptyListText(), QStringLiteral("No archived conversations"));
        model.setSelectedSection(Section::active);
        QCOMPARE(model.visibleTickets().size(), 1);
        // The active section does hold a ticket, so the empty list is due to the search, and the
        // text says so instead of naming the section.
        model.setSearchText(QStringLiteral("zzz"));
        QVERIFY(model.visibleTickets().isEmpty());
        QCOMPARE(model.emptyListText(), QStringLiteral("No matching conversations"));
    }
};

CORVEL_TEST_CLASS(TestTesterModel)

#include "tst_tester_model.moc"
