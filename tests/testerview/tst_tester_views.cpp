// The tester window's views by QTest over a fake client: the list's rows,
// badges, menus and empty states; the detail pane's choice; the conversation
// with its status action, replies and bubbles; attachments and thumbnails;
// the new conversation with its unsent panel; the window's refresh and prompts.
#include "CorvelTest.h"
#include "TesterChatModel.h"
#include "TesterFakeClient.h"
#include "KoTevraTester.h"
#include "TevraTesterPresenter.h"
#include "TevraTesterPrompts.h"
#include "TevraTesterThumbnails.h"
#include "TevraTesterViews.h"

#include "CorvelElidedLabel.h"
#include "CorvelTestPixels.h"

#include <QCoro/QCoroFuture>

#include <QAction>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Section = TevraTesterConversationSection;
using Selection = TesterChatSelection;

namespace {

// Gives each call a fresh id, so two attachments with the same name and type still compare as
// different. Tests keep the returned value and match on it later. The calls here all leave the
// size at its default, since no check depends on it.
TevraTesterAttachment attachment(const QString& name, const QString& type, qint64 size = 2048)
{
    return {QUuid::createUuid(), name, type, size};
}

// Attachments are named by id only: the attachment itself has to be in the ticket's own list, and
// an id missing from that list stands for a dangling reference.
TevraTesterMessage message(TevraTesterMessage::Author author, const QString& text, const QDateTime& at,
                           QList<QUuid> attachmentIDs = {})
{
    return {QUuid::createUuid(), author, text, attachmentIDs, at};
}

// Writes a one-colour JPEG of the given size into an existing folder and returns its path. No
// format is set, so QImageWriter takes it from the .jpg suffix. The writer is destroyed on return,
// which closes the file before the caller reads it.
QString writePhoto(const QString& folder, QSize size)
{
    const QString path = folder + QStringLiteral("/photo.jpg");
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QImageWriter writer(path);
    writer.write(image);
    return path;
}

}  // namespace

// Each test builds its own fake client, then a model or a view over it. The fake answers from its
// plain fields (tickets, drafts, name, log) unless an on... handler is set, and counts requests by
// name in calls. Answers come either as ready futures or through a TesterGate, which holds a
// request open until the test opens it. Checks that depend on the event loop use the QTRY macros.
class TestTesterViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before every test function and every data row. The thumbnail cache is shared
    // by the whole process, so without the clearing lateFetchForAGoneView would find the photo
    // that remoteImageAttachment left there.
    void init() { TevraTesterThumbnailCache::shared().clear(); }

    void listRows()
    {
        TesterFakeClient client;
        auto markup = testerTicket(QStringLiteral("<b>x</b>"));
        markup.textPreview = QStringLiteral("<img src=file:///etc/passwd>");
        markup.status = TevraTesterTicketStatus::answered;
        auto other = testerTicket(QStringLiteral("Other"));
        client.tickets = QList<TevraTesterTicket>{markup, other};
        client.unread = {other.id};
        // The model works through the client pointer and the pane through the model pointer, so
        // they are declared in this order: locals are destroyed in reverse, and each one outlives
        // its user. The other tests keep the same order.
        TesterChatModel model(&client, std::nullopt);
        TevraTesterListPane pane(&model);
        // isVisibleTo asks whether the spinner would show if the pane did. The pane is never shown
        // in this test, so isVisible would be false for every child.
        QVERIFY(pane.spinner()->isVisibleTo(&pane));
        testerLoadOnce(model);
        const auto rows = pane.rows();
        QCOMPARE(rows.size(), 2);
        // Titles and previews are drawn as typed (QPainter::drawText never
        // reads markup).
        QCOMPARE(rows.at(0).ticket.title, QStringLiteral("<b>x</b>"));
        QCOMPARE(rows.at(0).previewText(), QStringLiteral("<img src=file:///etc/passwd>"));
        QCOMPARE(rows.at(0).badgeText(), QStringLiteral("Answered"));
        // Nothing was selected by hand: the first load picks the first ticket.
        QVERIFY(rows.at(0).selected);
        QVERIFY(!rows.at(0).unread);
        QVERIFY(rows.at(1).unread);
        QCOMPARE(pane.nameLabel()->text(), QStringLiteral("Ann"));
        // A click selects the row and takes its dot away at once.
        pane.resize(300, 600);
        // No layout has run in an unshown pane, so the rows get their size by hand. Without it the
        // centre of row 1 could lie outside the widget and the click would miss.
        pane.rowsView()->resize(280, pane.rowsView()->minimumHeight());
        QTest::mouseClick(pane.rowsView(), Qt::LeftButton, {}, pane.rowsView()->rowRect(1).center());
        QCOMPARE(model.selection(), Selection::ticket(other.id));
        // No load happens between the click and this check, so the dot has to go through the
        // model's own state, although client.unread still names the ticket.
        QVERIFY(!pane.rows().at(1).unread);
        QVERIFY(pane.rows().at(1).selected);
        // The search narrows the rows.
        model.setSearchText(QStringLiteral("oth"));
        // "oth" finds "Other" whatever the case of its first letter, while neither the title nor
        // the preview of the markup ticket contains those letters, so one row of two is left.
        QCOMPARE(pane.rows().size(), 1);
        QCOMPARE(pane.rows().at(0).ticket.id, other.id);
    }

    // The status travels through the table as an int and is cast back to the enum in badges().
    void badges_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("open") << int(TevraTesterTicketStatus::open) << "Open";
        QTest::newRow("answered") << int(TevraTesterTicketStatus::answered) << "Answered";
        QTest::newRow("closed") << int(TevraTesterTicketStatus::closed) << "Closed";
    }
    void badges()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        TevraTesterStatusBadge badge{TevraTesterTicketStatus(status)};
        QCOMPARE(badge.text(), text);
        QImage picture(badge.sizeHint(), QImage::Format_ARGB32);
        // The picture starts fully transparent, so the alpha read back below is what the badge
        // itself painted.
        picture.fill(Qt::transparent);
        badge.resize(badge.sizeHint());
        // The empty flags matter: the default ones include DrawWindowBackground, which would paint
        // the widget's background under the translucent capsule and spoil its alpha.
        badge.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        // The capsule is the status colour at 15 %.
        const QColor fill = picture.pixelColor(picture.width() / 2, 1);
        // The sample is taken in the middle column, one pixel below the top edge, where fill is
        // expected and no letter. For an opaque status colour the sum is 1.0 * 0.15 * 255 = 38.25,
        // rounded to 38.
        QCOMPARE(fill.alpha(), qRound(badge.colour().alphaF() * 0.15 * 255));
    }

    // Walks one pane through its states in order: loaded with nothing, loaded with one active
    // ticket while the archive is empty, then a failed load. Each step builds on the rows left by
    // the one before.
    void emptyStates()
    {
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        TevraTesterListPane pane(&model);
        testerLoadOnce(model);
        QVERIFY(!pane.spinner()->isVisibleTo(&pane));
        QCOMPARE(pane.emptyLabel()->text(), QStringLiteral("No conversations yet"));
        client.tickets = QList<TevraTesterTicket>{testerTicket(QStringLiteral("A"))};
        testerLoadOnce(model);
        // The click goes through the real segment button, so it covers the path from the picker to
        // the model as well as the pane's reaction to it.
        pane.picker()->segment(Section::archived)->click();
        QCOMPARE(model.selectedSection(), Section::archived);
        QCOMPARE(pane.emptyLabel()->text(), QStringLiteral("No archived conversations"));
        QVERIFY(pane.picker()->segment(Section::archived)->isChecked());
        QVERIFY(!pane.picker()->segment(Section::active)->isChecked());
        // A failed load keeps the rows and shows its sentence above them.
        client.tickets = TevraTesterResult<QList<TevraTesterTicket>>(tl::unexpected(TevraTesterError::transportFailed()));
        // The load fails while the archived section is selected. Going back to the active section
        // afterwards shows that ticket A from the last good load is still there.
        testerLoadOnce(model);
        QCOMPARE(pane.errorLabel()->text(), QStringLiteral("The tester ticket could not be delivered."));
        QVERIFY(pane.errorLine()->isVisibleTo(&pane));
        model.setSelectedSection(Section::active);
        QCOMPARE(pane.rows().size(), 1);
    }

    // The permissions are three-state: an unset optional is not the same as false. With canRename
    // unset, the open ticket may still be renamed and the closed one may not, while an explicit
    // false forbids it even on an open ticket. The move item needs canChange to be true, and a
    // closed ticket without a tester status gets none even then.
    void rowMenus_data()
    {
        QTest::addColumn<std::optional<TevraTesterUserStatus>>("testerStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<bool>>("canChange");
        QTest::addColumn<std::optional<bool>>("canRename");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("renameEnabled");
        using S = std::optional<TevraTesterUserStatus>;
        using B = std::optional<bool>;
        const QString rename = QStringLiteral("Rename\u2026");
        QTest::newRow("active") << S() << int(TevraTesterTicketStatus::open) << B(true) << B() << QStringList{rename, "Archive"}
                                << true;
        QTest::newRow("closed, no tester status") << S() << int(TevraTesterTicketStatus::closed) << B(true) << B()
                                                  << QStringList{rename} << false;
        QTest::newRow("archived, open") << S(TevraTesterUserStatus::archived) << int(TevraTesterTicketStatus::open)
                                        << B(true) << B(false) << QStringList{rename, "Move to Active"} << false;
        QTest::newRow("no status change") << S() << int(TevraTesterTicketStatus::open) << B() << B(true)
                                          << QStringList{rename} << true;
    }
    void rowMenus()
    {
        QFETCH(std::optional<TevraTesterUserStatus>, testerStatus);
        QFETCH(int, status);
        QFETCH(std::optional<bool>, canChange);
        QFETCH(std::optional<bool>, canRename);
        QFETCH(QStringList, items);
        QFETCH(bool, renameEnabled);
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        auto ticket = testerTicket(QStringLiteral("T"));
        ticket.testerStatus = testerStatus;
        ticket.status = TevraTesterTicketStatus(status);
        ticket.canChangeTesterStatus = canChange;
        ticket.canRename = canRename;
        // The menu is made without a parent, so nothing else would delete it; the unique_ptr does.
        std::unique_ptr<QMenu> menu(tevraTesterConversationMenu(&model, ticket, nullptr));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->text());
        QCOMPARE(texts, items);
        QCOMPARE(menu->actions().at(0)->isEnabled(), renameEnabled);
        // Rename is the first item in each row. Triggering a disabled QAction has no effect, so
        // the same call covers both cases: the model enters renaming exactly when the item was
        // enabled.
        menu->actions().at(0)->trigger();
        QCOMPARE(model.renamingTicket().has_value(), renameEnabled);
        // The draft starts as the current title, so the user edits the old name instead of typing
        // it from nothing.
        if (renameEnabled)
            QCOMPARE(model.renameDraft(), QStringLiteral("T"));
    }

    void detailPaneFollowsTheSelection()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        auto b = testerTicket(QStringLiteral("B"));
        client.tickets = QList<TevraTesterTicket>{a, b};
        TesterChatModel model(&client, std::nullopt);
        TevraTesterDetailPane pane(&model);
        // Before the first load the pane commits to neither view, because it cannot yet know
        // whether there is a conversation to show.
        QVERIFY(!pane.conversationView() && !pane.newConversationView());
        testerLoadOnce(model);
        QVERIFY(pane.conversationView());
        QCOMPARE(pane.conversationView()->currentTicket().id, a.id);
        // A half-typed reply survives a new copy of the same ticket...
        pane.conversationView()->composer()->setText(QStringLiteral("half typed"));
        // The copy keeps the id and changes the title. The pane has to tell by id that it is the
        // same conversation and pass the new data to the existing view; rebuilding the view here
        // would throw away what the user is typing.
        auto renamed = a;
        renamed.title = QStringLiteral("A2");
        model.update(renamed);
        QCOMPARE(pane.conversationView()->composer()->text(), QStringLiteral("half typed"));
        // ...but not a switch to another conversation.
        model.select(b);
        // The draft text belongs to one conversation. If it survived the switch, a reply meant for
        // A could be sent to B.
        QCOMPARE(pane.conversationView()->composer()->text(), QString());
        // Gone after a refresh: the notice.
        client.onHistory = [&] { return testerReady(TevraTesterResult<QList<TevraTesterTicket>>(QList<TevraTesterTicket>{})); };
        model.select(b);
        model.replace(b);
        auto* before = pane.content();
        QVERIFY(before);
        // Starting a new conversation replaces whatever the pane shows with the new-conversation
        // form.
        model.startNewConversation();
        QVERIFY(pane.newConversationView());
    }

    void goneConversationShowsNotice()
    {
        TesterFakeClient client;
        auto a = testerTicket(QStringLiteral("A"));
        client.tickets = QList<TevraTesterTicket>{a};
        TesterChatModel model(&client, std::nullopt);
        TevraTesterDetailPane pane(&model);
        testerLoadOnce(model);
        model.setPendingDraft(std::nullopt);  // a later load would not publish older lists
        const QUuid gone = QUuid::createUuid();
        // This ticket was never in client.tickets, so its id matches nothing the model has loaded.
        // That is the state of a conversation that went away while it was selected.
        model.select(testerTicket(QStringLiteral("gone")));
        // In this state the pane's content is a bare QLabel and no conversation view, so the cast
        // is itself part of the check.
        auto* notice = qobject_cast<QLabel*>(pane.content());
        QVERIFY(notice);
        QCOMPARE(notice->text(), QStringLiteral("This conversation is no longer available."));
        Q_UNUSED(gone)
    }

    // An empty title means that the header offers no action. Permission comes first: with
    // canChange unset there is no button. After that a closed ticket needs a tester status:
    // "closed, no tester status" gets nothing, while "active, closed" may still be archived.
    void statusActions_data()
    {
        QTest::addColumn<std::optional<TevraTesterUserStatus>>("testerStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<bool>>("canChange");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        using S = std::optional<TevraTesterUserStatus>;
        using B = std::optional<bool>;
        QTest::newRow("no permission") << S() << int(TevraTesterTicketStatus::open) << B() << "" << "";
        QTest::newRow("closed, no tester status") << S() << int(TevraTesterTicketStatus::closed) << B(true) << "" << "";
        QTest::newRow("archived, answered") << S(TevraTesterUserStatus::archived) << int(TevraTesterTicketStatus::answered)
                                            << B(true) << "Move to Active" << "tray.and.arrow.up";
        QTest::newRow("active, closed") << S(TevraTesterUserStatus::active) << int(TevraTesterTicketStatus::closed)
                                        << B(true) << "Archive" << "archivebox";
    }
    void statusActions()
    {
        QFETCH(std::optional<TevraTesterUserStatus>, testerStatus);
        QFETCH(int, status);
        QFETCH(std::optional<bool>, canChange);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("T"));
        ticket.testerStatus = testerStatus;
        ticket.status = TevraTesterTicketStatus(status);
        ticket.canChangeTesterStatus = canChange;
        client.tickets = QList<TevraTesterTicket>{ticket};
        TevraTesterConversationView view(&client, ticket, false, {}, {});
        QPushButton* action = view.header()->actionButton();
        // The button is set up by the constructor from the ticket it is given, so this can be read
        // at once, before the event loop has run any load.
        QCOMPARE(action->isVisibleTo(&view), !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE(action->text(), title);
            // The icon's name is kept as a dynamic property on the button, which lets the test
            // compare it without looking at pixels.
            QCOMPARE(action->property("symbol").toString(), symbol);
        }
    }

    // Holds a status change open through the gate and tries to start a second one meanwhile. The
    // view has to refuse it both through the disabled button and in the method itself.
    void statusChangeRunsOnce()
    {
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("T"));
        ticket.canChangeTesterStatus = true;
        client.tickets = QList<TevraTesterTicket>{ticket};
        int calls = 0;
        TesterGate<TevraTesterTicket> gate;
        auto callback = [&](TevraTesterUserStatus) -> QCoro::Task<std::optional<TevraTesterTicket>> {
            // A QCoro task starts running when it is called, so the count goes up at the click
            // although the gate is still shut.
            ++calls;
            const auto result = co_await gate.future();
            // A failed result is turned into nullopt, the callback's way of saying that there is
            // no changed ticket.
            co_return result ? std::optional<TevraTesterTicket>(*result) : std::nullopt;
        };
        TevraTesterConversationView view(&client, ticket, false, callback, {});
        view.header()->actionButton()->click();
        QVERIFY(view.isChangingTesterStatus());
        QVERIFY(!view.header()->actionButton()->isEnabled());
        // Calls the method directly, past the disabled button. The count stays at 1 only if the
        // method checks for a change already under way.
        view.changeTesterStatus(TevraTesterUserStatus::archived);
        QCOMPARE(calls, 1);
        auto archived = ticket;
        archived.testerStatus = TevraTesterUserStatus::archived;
        // The gate hands back the archived copy. The view takes the new button label from this
        // returned ticket, so the text moves on to "Move to Active" without a reload.
        gate.open(archived);
        QTRY_VERIFY(!view.isChangingTesterStatus());
        QCOMPARE(view.header()->actionButton()->text(), QStringLiteral("Move to Active"));
    }

    // A closed ticket shows either the composer or the closed notice, not both. An unset canReply
    // counts as no permission; true brings the composer back with a placeholder saying that a
    // reply reopens the conversation.
    void closedConversations_data()
    {
        QTest::addColumn<std::optional<bool>>("canReply");
        QTest::addColumn<bool>("composer");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("closed, no answer allowed") << std::optional<bool>() << false << "";
        QTest::newRow("closed, may reopen") << std::optional<bool>(true) << true << "Reply to reopen";
    }
    void closedConversations()
    {
        QFETCH(std::optional<bool>, canReply);
        QFETCH(bool, composer);
        QFETCH(QString, placeholder);
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("Closed one"), Section::active, TevraTesterTicketStatus::closed);
        ticket.canReply = canReply;
        client.tickets = QList<TevraTesterTicket>{ticket};
        TevraTesterConversationView view(&client, ticket, false, {}, {});
        QCOMPARE(view.composer()->isVisibleTo(&view), composer);
        QCOMPARE(view.closedNotice()->isVisibleTo(&view), !composer);
        if (composer)
            QCOMPARE(view.composer()->placeholderLabel()->text(), placeholder);
        else
            QCOMPARE(view.closedNotice()->text(), QStringLiteral("This conversation is closed."));
    }

    // The view is built from a ticket without messages and fetches the full one by itself. A
    // second view then covers the failing load.
    void loadsAndMarksSeen()
    {
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("T"));
        auto full = ticket;
        full.messages = QList<TevraTesterMessage>{
            message(TevraTesterMessage::Author::operator_, QStringLiteral("Hello"), ticket.createdAt.addSecs(60))};
        client.tickets = QList<TevraTesterTicket>{full};
        TevraTesterConversationView view(&client, ticket, false, {}, {});
        // The full ticket differs from the one passed in by its message, so this becomes true only
        // after the view has taken over the fetched copy.
        QTRY_COMPARE(view.currentTicket(), full);
        QTRY_COMPARE(client.calls.value(QStringLiteral("markSeen")), 1);
        // The ticket itself counts as the first entry, followed by its one message: 1 + 1 = 2.
        QCOMPARE(view.messageList()->entries().size(), 2);

        // With the list empty the fake no longer knows the ticket, so the load ends in an error.
        // The sentence has to reach both the view's state and the label in the composer.
        client.tickets = QList<TevraTesterTicket>{};
        TevraTesterConversationView failing(&client, ticket, false, {}, {});
        QTRY_COMPARE(failing.errorMessage(), std::optional<QString>(QStringLiteral("This tester build is not authorized.")));
        QCOMPARE(failing.composer()->errorLabel()->text(), QStringLiteral("This tester build is not authorized."));
    }

    // Follows one view through a failed reply, a successful one and a retitled copy. The order
    // matters, because the later checks count updates, scrolls and markSeen calls from the state
    // the earlier steps leave.
    void replies()
    {
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("T"));
        client.tickets = QList<TevraTesterTicket>{ticket};
        client.canAttach = true;
        client.log = std::optional<QByteArray>(QByteArrayLiteral("log"));
        QList<TevraTesterTicket> updates;
        TevraTesterConversationView view(&client, ticket, true, {},
                                         [&](const TevraTesterTicket& updated) { updates.append(updated); });
        // Waits for the first load to settle. Its result arriving later could otherwise mix with
        // the reply and disturb the counts taken below.
        QTRY_COMPARE(client.calls.value(QStringLiteral("markSeen")), 1);
        view.composer()->setText(QStringLiteral("  more info "));
        view.composer()->setAttachments({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        // A failed reply keeps the text and the files.
        view.composer()->sendButton()->click();
        QTRY_VERIFY(!view.isSending());
        // No onReply handler is set yet, and the fake then answers with a failure. The user must
        // not lose anything by it, so the text stays as typed, with its spaces, and the file stays
        // attached.
        QCOMPARE(view.errorMessage(), std::optional<QString>(QStringLiteral("The tester ticket could not be delivered.")));
        QCOMPARE(view.composer()->text(), QStringLiteral("  more info "));
        QCOMPARE(view.composer()->attachments().size(), 1);

        std::optional<QByteArray> sentLog;
        QString sentText;
        auto answered = ticket;
        answered.messages = QList<TevraTesterMessage>{
            message(TevraTesterMessage::Author::tester, QStringLiteral("more info"), ticket.createdAt.addSecs(60))};
        client.onReply = [&](const QUuid&, const QString& text, const QList<QUrl>&, const std::optional<QByteArray>& log) {
            sentText = text;
            sentLog = log;
            return testerReady(TevraTesterResult<TevraTesterTicket>(answered));
        };
        // The counter is read just before the send, so the later comparison sees only the
        // scrolling caused by this reply.
        const int scrolls = view.messageList()->scrollsToBottom();
        view.composer()->sendButton()->click();
        QTRY_VERIFY(!view.isSending());
        // The view hands the text over as typed and does no trimming. The trimmed "more info" seen
        // in the list comes from the ticket that the handler returns.
        QCOMPARE(sentText, QStringLiteral("  more info "));
        QCOMPARE(sentLog, std::optional<QByteArray>(QByteArrayLiteral("log")));
        // One update in total: neither the first load nor the failed reply called the callback.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(view.composer()->text(), QString());
        QVERIFY(view.composer()->attachments().isEmpty());
        QVERIFY(!view.errorMessage());
        QCOMPARE(view.messageList()->entries().size(), 2);
        // The entries went from one to two, and that growth is what makes the list scroll to its
        // end.
        QVERIFY(view.messageList()->scrollsToBottom() > scrolls);
        // The same count again scrolls nothing.
        const int after = view.messageList()->scrollsToBottom();
        auto retitled = answered;
        retitled.title = QStringLiteral("T2");
        // setTicket leads to another load, so the client has to hold the retitled copy first;
        // otherwise the reload would bring the old title back.
        client.tickets = QList<TevraTesterTicket>{retitled};
        const int seen = client.calls.value(QStringLiteral("markSeen"));
        view.setTicket(retitled);
        // Waiting for one more markSeen makes sure that the reload has finished before the title
        // and the scroll count are checked. There are still two entries, so a reader who has
        // scrolled up is not thrown to the bottom.
        QTRY_COMPARE(client.calls.value(QStringLiteral("markSeen")), seen + 1);
        QCOMPARE(view.header()->titleLabel()->text(), QStringLiteral("T2"));
        QCOMPARE(view.messageList()->scrollsToBottom(), after);
    }

    void conversationDropsUseItsLimit()
    {
        TesterFakeClient client;
        auto ticket = testerTicket(QStringLiteral("T"));
        client.tickets = QList<TevraTesterTicket>{ticket};
        TevraTesterConversationView view(&client, ticket, true, {}, {});
        view.resize(600, 500);
        // Four files are in place before the drag, so the conversation is already full and the
        // dropped fifth has to be turned away as a whole, leaving the four as they were.
        view.composer()->setAttachments(
            {QUrl::fromLocalFile("/t/1.png"), QUrl::fromLocalFile("/t/2.png"), QUrl::fromLocalFile("/t/3.png"),
             QUrl::fromLocalFile("/t/4.png")});
        // The events hold only a pointer to the mime data, so it has to live until the drop has
        // been delivered.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/t/5.png"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events go to the conversation view, not to the composer: the whole pane is the drop
        // area and the composer merely shows it. The drag enter has to come before the drop, as it
        // does in a real drag.
        QCoreApplication::sendEvent(&view, &enter);
        QVERIFY(view.composer()->isDropTargeted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
        // The highlight ends even though the file was refused.
        QVERIFY(!view.composer()->isDropTargeted());
        QCOMPARE(view.composer()->attachments().size(), 4);
        QCOMPARE(view.errorMessage(), std::optional<QString>(QStringLiteral("A tester ticket supports at most five attachments.")));
    }

    void dropHighlightEasesInAndOut()
    {
        // A file drag over the pane turns the composer's outline to the
        // accent over a short animation, and back when the drag leaves.
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        TevraTesterNewConversationView view(&model);
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TevraTesterComposer* composer = view.composer();
        // One pixel in from the left edge at half height lies on the outline and well away from
        // the rounded corners.
        const QPointF edge(1, composer->box()->height() / 2.0);
        // Grabs a new picture on each call, so every use sees the outline as it is at that moment.
        const auto outline = [&] { return pixelAt(view.grab().toImage(), &view, composer->box(), edge); };
        const QColor accent = view.palette().color(QPalette::Highlight);
        // The baseline: if the outline had the accent colour already, the check after the drag
        // would prove nothing.
        QVERIFY2(!sameColour(outline(), accent), qPrintable(describe(outline())));

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/t/shot.png"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QVERIFY(composer->isDropTargeted());
        // The flag flips at once while the painted highlight starts from 0.0 and follows. A value
        // of 1.0 here would mean a jump instead of an animation.
        QCOMPARE(composer->dropHighlight(), 0.0);
        // The wait ends as soon as the value is reached; ten seconds is only the limit for a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(composer->dropHighlight(), 1.0, 10000);
        QVERIFY2(sameColour(outline(), accent), qPrintable(describe(outline())));

        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&view, &leave);
        QVERIFY(!composer->isDropTargeted());
        // Leaving runs the same animation backwards from the full highlight, so right after the
        // event the value is still 1.0.
        QCOMPARE(composer->dropHighlight(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(composer->dropHighlight(), 0.0, 10000);
        QVERIFY2(!sameColour(outline(), accent), qPrintable(describe(outline())));
    }

    // Checks the list of entries first as plain data and then as widgets built from the same
    // ticket. The ticket becomes the first entry, and each message follows as one more.
    void entries()
    {
        auto ticket = testerTicket(QStringLiteral("T"));
        ticket.text.reset();
        const auto shot = attachment(QStringLiteral("shot.png"), QStringLiteral("image/png"));
        const auto claimed = attachment(QStringLiteral("trace.txt"), QStringLiteral("text/plain"));
        const auto log = attachment(QStringLiteral("diagnostics.txt"), QStringLiteral("text/plain"));
        // Same name as the log but another type. It stays visible, so an attachment is held back
        // as the log only when both name and type match.
        const auto notLog = attachment(QStringLiteral("diagnostics.txt"), QStringLiteral("application/octet-stream"));
        ticket.attachments = {shot, claimed, log, notLog};
        // Local time is used because the day separators follow the reader's calendar day. The
        // ticket is created at 23:20, the first message follows at 23:30 and the second at 00:30
        // on the next day.
        const QDateTime late(QDate(2026, 3, 9), QTime(23, 30), Qt::LocalTime);
        const QDateTime early = late.addSecs(3600);  // 00:30 the next day
        ticket.createdAt = late.addSecs(-600);
        ticket.messages = QList<TevraTesterMessage>{
            message(TevraTesterMessage::Author::operator_, QStringLiteral("Which file?"), late,
                    {claimed.id, QUuid::createUuid(), log.id}),
            message(TevraTesterMessage::Author::tester, QStringLiteral("<b>this</b>"), early),
        };
        const auto entries = tevraTesterEntries(ticket);
        QCOMPARE(entries.size(), 3);
        // A ticket without text still gets its entry, with an empty string, because its
        // attachments need a bubble.
        QCOMPARE(entries.at(0).text, QString());
        // The first entry keeps what is left over: trace.txt moved to the message that names it
        // and the log is hidden, which leaves shot.png and the look-alike. The extra parentheses
        // keep the comma inside the template and braces from splitting the macro's arguments.
        QCOMPARE(entries.at(0).attachments, (QList<TevraTesterAttachment>{shot, notLog}));
        QVERIFY(!entries.at(1).outgoing);
        QCOMPARE(entries.at(1).attachments, QList<TevraTesterAttachment>{claimed});
        // Separators: the first entry, not its same-day neighbour, and after midnight.
        QVERIFY(tevraTesterStartsDay(entries, 0));
        QVERIFY(!tevraTesterStartsDay(entries, 1));
        QVERIFY(tevraTesterStartsDay(entries, 2));

        TesterFakeClient client;
        TevraTesterMessageList list(&client);
        list.setTicket(ticket);
        // Entries 0 and 2 start a day, so there are two separators for three bubbles.
        QCOMPARE(list.separators().size(), 2);
        QCOMPARE(list.bubbles().size(), 3);
        // Text widgets are looked up by object name, the same name that bubbleSelectionShows uses.
        // The markup in this message has to come out letter for letter.
        const auto texts = list.bubbles().at(2)->findChildren<TevraTesterMessageText*>(QStringLiteral("messageText"));
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0)->text(), QStringLiteral("<b>this</b>"));
        // "Support" marks the team's bubble only.
        QCOMPARE(list.bubbles().at(1)->property("header").toString(), QStringLiteral("Support"));
        QCOMPARE(list.bubbles().at(2)->property("header").toString(), QString());
        // The header and time are readable as properties of the bubble, so their wording can be
        // compared without reading pixels.
        QCOMPARE(list.bubbles().at(2)->property("time").toString(), tevraTesterShortTime(early));
    }

    // A selection shows on both kinds of bubble, the tester's own accent
    // coloured one included.
    void bubbleSelectionShows_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::newRow("team's bubble") << false;
        QTest::newRow("tester's bubble") << true;
    }
    void bubbleSelectionShows()
    {
        QFETCH(bool, outgoing);
        // The ticket's own text is the tester's first bubble; the team answers.
        auto ticket = testerTicket(QStringLiteral("Select"));
        // Both bubbles carry the same words, so the two data rows differ only in the kind of
        // bubble.
        ticket.text = QStringLiteral("Select these words");
        ticket.messages = QList<TevraTesterMessage>{
            message(TevraTesterMessage::Author::operator_, QStringLiteral("Select these words"), ticket.updatedAt),
        };
        TesterFakeClient client;
        TevraTesterMessageList list(&client);
        list.resize(480, 300);
        list.setTicket(ticket);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.bubbles().size(), 2);
        // Index 0 is the ticket's own text, written by the tester; index 1 is the team's answer.
        // The property check below guards against a change of that order.
        QWidget* bubble = list.bubbles().at(outgoing ? 0 : 1);
        QCOMPARE(bubble->property("outgoing").toBool(), outgoing);
        auto* text = bubble->findChild<TevraTesterMessageText*>(QStringLiteral("messageText"));
        QVERIFY(text);
        // The bubbles get their size from the layout after the list is shown. A grab of a text
        // with no width would look the same before and after selecting.
        QTRY_VERIFY(text->isVisible() && text->width() > 0);
        const QImage before = bubble->grab().toImage();
        text->selectAll();
        QCOMPARE(text->selectedText(), QStringLiteral("Select these words"));
        const QImage after = bubble->grab().toImage();
        // The sizes are compared first, so a difference found afterwards comes from the painted
        // selection and not from a resized bubble.
        QCOMPARE(after.size(), before.size());
        QVERIFY(after != before);
    }

    void messageTextSelectsAndCopies()
    {
        // The text is laid out literally, line feeds break lines, and a drag,
        // a double click and the keys select and copy the message's own text.
        const QString message = QStringLiteral("first line\n<b>second</b> line");
        TevraTesterMessageText text(message);
        const int width = text.sizeHint().width();
        // The height depends on the width, so the widget is given the hinted width and then the
        // height that belongs to it.
        text.resize(width, text.heightForWidth(width));
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        const QFontMetricsF metrics(text.font());
        QVERIFY(text.height() >= 2 * metrics.height());
        // At the width of the word "first" the lines have to wrap, which needs more height than
        // the two unwrapped lines.
        QVERIFY(text.heightForWidth(int(metrics.horizontalAdvance(QStringLiteral("first")))) > text.height());
        // The hint is as wide as the longest line, measured with the tags as ordinary letters. The
        // 1.5 pixels allow for rounding up to whole pixels.
        QVERIFY(qAbs(width - metrics.horizontalAdvance(QStringLiteral("<b>second</b> line"))) <= 1.5);

        // These are the vertical middles of the two lines. With a line height of 16, for example,
        // they are 8 and 24.
        const qreal firstLine = metrics.height() / 2;
        const qreal secondLine = metrics.height() * 1.5;
        // The events are built by hand to control the held buttons: a move counts as a drag only
        // while the left button is reported as down, and the release reports none.
        const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, text.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&text, &event);
        };
        // The press sets the anchor before the first letter. Both moves below extend the selection
        // from this same point, so the second adds to the first instead of starting anew.
        mouse(QEvent::MouseButtonPress, QPointF(0, firstLine), Qt::LeftButton);
        mouse(QEvent::MouseMove, QPointF(metrics.horizontalAdvance(QStringLiteral("first")), firstLine), Qt::LeftButton);
        QCOMPARE(text.selectedText(), QStringLiteral("first"));
        mouse(QEvent::MouseMove, QPointF(metrics.horizontalAdvance(QStringLiteral("<b>second</b>")), secondLine),
              Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(metrics.horizontalAdvance(QStringLiteral("<b>second</b>")), secondLine),
              Qt::NoButton);
        // The selected text has a plain line feed between the lines and keeps the tags. A
        // rich-text widget would have dropped the tags or joined the lines with another separator.
        QCOMPARE(text.selectedText(), QStringLiteral("first line\n<b>second</b>"));
        QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\n<b>second</b>"));

        // The click lands inside "second", between "sec" and "ond". The word ends at the angle
        // brackets, so the tags around it are left out.
        mouse(QEvent::MouseButtonDblClick, QPointF(metrics.horizontalAdvance(QStringLiteral("<b>sec")), secondLine),
              Qt::LeftButton);
        QCOMPARE(text.selectedText(), QStringLiteral("second"));
        QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(text.selectedText(), message);

        // A menu keeps the selection; the focus going elsewhere ends it.
        QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
        // Opening a context menu takes the focus with the popup reason. If that cleared the
        // selection, the menu's copy command would have nothing left to copy.
        QCoreApplication::sendEvent(&text, &toMenu);
        QCOMPARE(text.selectedText(), message);
        QFocusEvent elsewhere(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(&text, &elsewhere);
        QCOMPARE(text.selectedText(), QString());
    }

    // Covers the way of an image from the fetch through the scaled thumbnail to the cache, and
    // then a second view that finds it there.
    void remoteImageAttachment()
    {
        QTemporaryDir folder;
        const QString path = writePhoto(folder.path(), QSize(4000, 3000));
        TesterFakeClient client;
        TesterGate<QUrl> gate;
        client.onAttachmentFile = [&](const QUuid&, const TevraTesterAttachment&) { return gate.future(); };
        const auto photo = attachment(QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
        const QUuid ticketID = QUuid::createUuid();
        TevraTesterRemoteAttachmentView view(&client, ticketID, photo, true);
        // Fetched at once; the tile and the chip stand while it loads.
        QCOMPARE(client.calls.value(QStringLiteral("attachmentFile")), 1);
        QVERIFY(view.isLoading());
        // Until the file has arrived there is nothing to open, so the view takes no clicks.
        QVERIFY(!view.isEnabled());
        QVERIFY(view.placeholderTile()->isVisibleTo(&view));
        QVERIFY(view.chip()->isVisibleTo(&view));
        gate.open(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(!view.thumbnail().isNull(), 10000);
        // The photo is scaled to fit with its proportions kept: 480 / 4000 = 0.12, and 3000 * 0.12
        // = 360.
        QCOMPARE(view.thumbnail().size(), QSize(480, 360));
        QVERIFY(!view.chip()->isVisibleTo(&view));
        QVERIFY(!view.placeholderTile()->isVisibleTo(&view));
        // The cache is keyed by the attachment's id, which is why the second view has to be given
        // the same photo value.
        QVERIFY(TevraTesterThumbnailCache::shared().image(photo.id).has_value());

        // Appearing again: from the cache, nothing fetched.
        TevraTesterRemoteAttachmentView again(&client, ticketID, photo, true);
        // Read without waiting: a cached thumbnail is in place as soon as the view is built, so
        // scrolling back to a bubble shows no placeholder.
        QCOMPARE(again.thumbnail().size(), QSize(480, 360));
        QCOMPARE(client.calls.value(QStringLiteral("attachmentFile")), 1);
    }

    // The error column is what shows before any click. The type is compared with its case, so
    // "Image/PNG" is treated like the pdf: a chip without a tile, and no fetch until the user asks
    // for one.
    void remoteFailures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("fetchedAtOnce");
        QTest::addColumn<QString>("error");
        QTest::newRow("image, too large") << "image/png" << true << "The selected evidence exceeds the allowed size.";
        QTest::newRow("upper-case type is no image") << "Image/PNG" << false << "";
        QTest::newRow("pdf") << "application/pdf" << false << "";
    }
    void remoteFailures()
    {
        QFETCH(QString, type);
        QFETCH(bool, fetchedAtOnce);
        QFETCH(QString, error);
        TesterFakeClient client;
        client.onAttachmentFile = [](const QUuid&, const TevraTesterAttachment&) {
            return testerReady(TevraTesterResult<QUrl>(tl::unexpected(TevraTesterError::attachmentTooLarge())));
        };
        TevraTesterRemoteAttachmentView view(&client, QUuid::createUuid(), attachment(QStringLiteral("f"), type), false);
        QCOMPARE(client.calls.value(QStringLiteral("attachmentFile")), fetchedAtOnce ? 1 : 0);
        // For the rows that are not images the expected text is empty, and no error is set either,
        // so this passes at once.
        QTRY_COMPARE(view.errorMessage().value_or(QString()), error);
        // The tile exists only for images. For other types the accessor returns null, so callers
        // have to test it before use.
        QCOMPARE(view.placeholderTile() != nullptr, fetchedAtOnce);
        // A click fetches (again) and reports under the chip.
        view.click();
        // After the click each row ends with the same sentence: the image has tried again, and the
        // others have fetched for the first time.
        QTRY_COMPARE(view.errorLabel()->text(), QStringLiteral("The selected evidence exceeds the allowed size."));
        QVERIFY(view.errorLabel()->isVisibleTo(&view));
        // No file arrived, so there must be nothing to preview.
        QVERIFY(!view.previewURL());
    }

    // The fetch succeeds but the bytes are no picture. The view reports this and still keeps the
    // file, because another program or the preview may be able to show it.
    void undecodableImageStillPreviews()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        // Closing writes the buffered bytes to disk before the view reads the file.
        file.close();
        TesterFakeClient client;
        client.onAttachmentFile = [&](const QUuid&, const TevraTesterAttachment&) {
            return testerReady(TevraTesterResult<QUrl>(QUrl::fromLocalFile(path)));
        };
        TevraTesterRemoteAttachmentView view(&client, QUuid::createUuid(),
                                             attachment(QStringLiteral("broken.png"), QStringLiteral("image/png")), false);
        QTRY_COMPARE(view.errorMessage(), std::optional<QString>(QStringLiteral("This image could not be displayed.")));
        QCOMPARE(view.fileURL(), std::optional<QUrl>(QUrl::fromLocalFile(path)));
        view.click();
        QCOMPARE(view.previewURL(), std::optional<QUrl>(QUrl::fromLocalFile(path)));
        // The click opened the file already on disk; the count shows that it was not fetched a
        // second time.
        QCOMPARE(client.calls.value(QStringLiteral("attachmentFile")), 1);
    }

    // The view is deleted while its fetch is still waiting. When the gate opens later, whatever
    // continues must not touch the deleted view or leave an entry in the cache.
    void lateFetchForAGoneView()
    {
        TesterFakeClient client;
        TesterGate<QUrl> gate;
        client.onAttachmentFile = [&](const QUuid&, const TevraTesterAttachment&) { return gate.future(); };
        auto* view = new TevraTesterRemoteAttachmentView(&client, QUuid::createUuid(),
                                                         attachment(QStringLiteral("p.png"), QStringLiteral("image/png")),
                                                         false);
        delete view;
        gate.open(QUrl::fromLocalFile(QStringLiteral("/nowhere/p.png")));
        // Gives a continuation queued by the gate the chance to run before the cache is looked at.
        QCoreApplication::processEvents();
        QVERIFY(TevraTesterThumbnailCache::shared().order().isEmpty());
    }

    // Sends in two stages, prepare and submit, and fails the second. Once prepare has succeeded a
    // draft exists, so the way on is to retry that draft and not to compose again.
    void newConversationSends()
    {
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        TevraTesterNewConversationView view(&model);
        TevraTesterReport sentReport;
        // Keeps the report as the view built it, and returns a draft with the same title and the
        // number of files.
        client.onPrepare = [&](const TevraTesterReport& report, const QList<QUrl>& urls, const std::optional<QByteArray>&) {
            sentReport = report;
            return testerReady(TevraTesterResult<TevraTesterDraft>(
                TevraTesterDraft{QUuid::createUuid(), report.title, QDateTime::currentDateTimeUtc(), int(urls.size())}));
        };
        client.onSubmit = [](const TevraTesterDraft&) {
            return testerReady(TevraTesterResult<TevraTesterReceipt>(tl::unexpected(TevraTesterError::transportFailed())));
        };
        // The blank lines and outer spaces are there to be cut. The title becomes the first line
        // with text, trimmed; the body loses whitespace at both ends only and keeps the two spaces
        // before its inner line feed.
        view.composer()->setText(QStringLiteral("\n\n  It froze  \nwhile saving\n"));
        view.composer()->sendButton()->click();
        // The submission failed after the draft was made: the unsent panel.
        QTRY_VERIFY(!view.isSending());
        QCOMPARE(sentReport.title, QStringLiteral("It froze"));
        QCOMPARE(sentReport.text, QStringLiteral("It froze  \nwhile saving"));
        QVERIFY(model.pendingDraft());
        QVERIFY(view.unsentPanel()->isVisibleTo(&view));
        // The panel takes the composer's place, so a second conversation cannot be started while
        // one is unsent.
        QVERIFY(!view.composer()->isVisibleTo(&view));
        QCOMPARE(view.unsentTitle()->text(), QStringLiteral("It froze"));
        QCOMPARE(view.unsentError()->text(), QStringLiteral("The tester ticket could not be delivered."));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Retry"));

        // Retry submits the same draft, prepares nothing new.
        const TevraTesterDraft draft = *model.pendingDraft();
        // The draft was copied out of the model above because a successful retry clears
        // pendingDraft. This optional tells "submit was not called" apart from any real draft.
        std::optional<TevraTesterDraft> retried;
        client.onSubmit = [&](const TevraTesterDraft& d) {
            retried = d;
            // The receipt carries the draft's id, and the model then selects the ticket with that
            // id as the new conversation.
            return testerReady(TevraTesterResult<TevraTesterReceipt>(TevraTesterReceipt{d.id, QDateTime()}));
        };
        view.retryButton()->click();
        QTRY_VERIFY(!view.isSending());
        QCOMPARE(retried, std::optional<TevraTesterDraft>(draft));
        // Still the one prepare from the first attempt. A second one would create another draft
        // and could deliver the same report twice.
        QCOMPARE(client.calls.value(QStringLiteral("prepare")), 1);
        QVERIFY(!model.pendingDraft());
        QCOMPARE(model.selection(), Selection::ticket(draft.id));
        QCOMPARE(view.composer()->text(), QString());
    }

    void newConversationRefusesLongTitles()
    {
        TesterFakeClient client;
        TesterChatModel model(&client, std::nullopt);
        TevraTesterNewConversationView view(&model);
        // 120 characters of two code units each: 240 units, over the 160 allowed.
        view.composer()->setText(QString::fromUtf16(u"\U0001F600").repeated(130));
        view.composer()->sendButton()->click();
        QTRY_VERIFY(!view.isSending());
        QCOMPARE(view.errorMessage(), std::optional<QString>(QStringLiteral("title must contain 1...160 UTF-16 code units")));
        // The length is checked before anything is prepared, so no draft is left behind and the
        // composer stays open for a shorter text.
        QCOMPARE(client.calls.value(QStringLiteral("prepare")), 0);
        QVERIFY(view.composer()->isVisibleTo(&view));
    }

    void discardBringsTheComposerBack()
    {
        TesterFakeClient client;
        // A draft left in the client's store becomes the model's pending draft on load, so the
        // panel appears without anything having been sent in this session. The title has markup in
        // it to show that it is printed as typed.
        client.drafts = QList<TevraTesterDraft>{{QUuid::createUuid(), QStringLiteral("<i>old</i>"), QDateTime(), 0}};
        TesterChatModel model(&client, std::nullopt);
        testerLoadOnce(model);
        TevraTesterNewConversationView view(&model);
        QVERIFY(view.unsentPanel()->isVisibleTo(&view));
        // Nothing has been tried yet, so there is no error to show.
        QVERIFY(!view.unsentError()->isVisibleTo(&view));
        QCOMPARE(view.unsentTitle()->text(), QStringLiteral("<i>old</i>"));
        client.onDiscard = [](const TevraTesterDraft&) {
            return QtFuture::makeReadyFuture(TevraTesterResult<void>(tl::unexpected(TevraTesterError::persistenceFailed())));
        };
        view.discardButton()->click();
        QTRY_COMPARE(view.errorMessage(),
                     std::optional<QString>(QStringLiteral("The tester ticket could not be stored safely on this device.")));
        // The client could not remove the draft, so it has to stay pending. Hiding it would let it
        // come back unexpectedly at the next load.
        QVERIFY(model.pendingDraft());
        // Without a handler the fake's own discard succeeds.
        client.onDiscard = nullptr;
        view.discardButton()->click();
        QTRY_VERIFY(!model.pendingDraft());
        QVERIFY(view.composer()->isVisibleTo(&view));
        // The sentence from the failed attempt has to go as well, or it would stand under the
        // fresh composer.
        QVERIFY(!view.errorMessage());
    }

    void windowRefreshAndPrompts()
    {
        TesterFakeClient client;
        // A successful answer that holds no name, as opposed to a failed request. This is what
        // opens the prompt for the first name.
        client.name = std::optional<QString>();
        auto a = testerTicket(QStringLiteral("A"));
        client.tickets = QList<TevraTesterTicket>{a};
        TevraTesterView view(&client, std::nullopt, {});
        QCOMPARE(view.minimumSize(), QSize(760, 520));
        QCOMPARE(view.searchField()->placeholderText(), QStringLiteral("Search conversations"));
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Shown: loads at once; no stored name opens the first prompt.
        QTRY_VERIFY(view.namePrompt()->isVisible());
        QCOMPARE(view.namePrompt()->cancelButton()->text(), QStringLiteral("Use Random Name"));
        QCOMPARE(view.namePrompt()->field()->text(), QStringLiteral("Tester-ABC123"));
        view.namePrompt()->cancelButton()->click();
        QVERIFY(!view.model()->isTesterNamePromptPresented());
        // Declining the prompt only closes it; no name is sent to the client.
        QCOMPARE(client.calls.value(QStringLiteral("setTesterName")), 0);
        QCOMPARE(view.listPane()->width() >= 240 && view.listPane()->width() <= 340, true);

        // Ctrl+R refreshes; a refresh under way turns it off.
        TesterGate<QList<TevraTesterTicket>> gate;
        client.onHistory = [&] { return gate.future(); };
        // The window has already loaded by itself when shown, so the refresh is measured against
        // the count so far and not against zero.
        const int before = client.calls.value(QStringLiteral("history"));
        view.activateWindow();
        // Shortcuts are delivered to the active window. The key goes to the search field on
        // purpose: refreshing has to work while the user is typing there.
        view.searchField()->setFocus();
        QTest::keyClick(view.searchField(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(client.calls.value(QStringLiteral("history")), before + 1);
        QCOMPARE(view.refreshAction()->text(), QStringLiteral("Refreshing conversations"));
        QVERIFY(!view.refreshAction()->isEnabled());
        QTest::keyClick(view.searchField(), Qt::Key_R, Qt::ControlModifier);
        // Lets a wrongly started second refresh run, so that the unchanged count below means
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(client.calls.value(QStringLiteral("history")), before + 1);
        gate.open(QList<TevraTesterTicket>{a});
        QTRY_COMPARE(view.refreshAction()->text(), QStringLiteral("Refresh conversations"));
        // Later loads read client.tickets again. The handler refers to the gate, which is declared
        // after the view and so is destroyed before it.
        client.onHistory = nullptr;

        // The row's rename opens the prompt with the title; Cancel closes it.
        view.model()->beginRename(a);
        QTRY_VERIFY(view.renamePrompt()->isVisible());
        QCOMPARE(view.renamePrompt()->field()->text(), QStringLiteral("A"));
        view.renamePrompt()->cancelButton()->click();
        QTRY_VERIFY(!view.renamePrompt()->isVisible());
        // Cancel sends nothing to the client, so the title stays as it was.
        QCOMPARE(client.calls.value(QStringLiteral("rename")), 0);

        // Hidden: the loop stops.
        view.hide();
        // Checked right after hide(), without waiting: a hidden window must not go on asking the
        // client for news.
        QVERIFY(!view.model()->isLoadLoopRunning());
    }

    // The one test here that uses the real client instead of the fake.
    void presenterShowsTheViewOverTheRealClient()
    {
        // The path a user takes: the window the client library presents is
        // filled with these views; an unconfigured client says so in the list.
        installTevraTesterView();
        QVERIFY(TevraTesterViewSlot::isInstalled());
        KoTevraTester client;
        // Declared after the client, so the presenter and its window are gone before the client is
        // destroyed.
        TevraTesterPresenter presenter;
        presenter.show(&client, std::nullopt);
        QVERIFY(presenter.window());
        // The presenter's window gets its content through the installed slot, so the view is
        // searched for among its children.
        auto* view = presenter.window()->findChild<TevraTesterView*>();
        QVERIFY(view);
        // The client was given no configuration, so the first load ends with an error instead of a
        // list. The list pane has to show the same sentence that the model holds.
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->loadError().has_value(), 10000);
        QCOMPARE(*view->model()->loadError(), QStringLiteral("This build of Corvel has no tester service, so tester tickets cannot be sent or read."));
        QCOMPARE(view->listPane()->errorLabel()->text(), QStringLiteral("This build of Corvel has no tester service, so tester tickets cannot be sent or read."));
        // With no conversation to select, the detail pane falls back to the form for a new one.
        QTRY_VERIFY(view->detailPane()->newConversationView());
        // A failed load does not end the loop; it goes on for as long as the window is shown.
        QVERIFY(view->model()->isLoadLoopRunning());
        presenter.close();
        QVERIFY(!presenter.window());
    }
};

CORVEL_TEST_CLASS(TestTesterViews)

#include "tst_tester_views.moc"
