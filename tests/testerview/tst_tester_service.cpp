// The conversations window over the real client and the loopback tester
// service: the list and the opened conversation come from the service, a
// reply typed in the composer reaches it and shows as a new bubble, a new
// conversation is submitted and opened.
#include "CorvelTest.h"
#include "TevraTesterRig.h"
#include "TevraTesterMessageTextView.h"
#include "TevraTesterViews.h"

#include "CorvelElidedLabel.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestTesterService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conversationsEndToEnd()
    {
        TevraTesterRig rig;
        QVERIFY(rig.service.listening);
        QVERIFY(rig.configure());
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject crash = TevraTesterFakeService::ticketJson(first, QStringLiteral("Crash <b>on</b> save"));
        crash.insert(QStringLiteral("text"), QStringLiteral("It crashed."));
        rig.service.tickets = {crash, TevraTesterFakeService::ticketJson(second, QStringLiteral("Other"))};

        TevraTesterView view(rig.client.get(), std::nullopt, {});
        view.resize(960, 660);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.listPane()->rows().size(), 2, 30000);
        QCOMPARE(view.listPane()->rows().at(0).ticket.title, QStringLiteral("Crash <b>on</b> save"));
        // No stored name: the client made one and the first prompt shows it.
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->isTesterNamePromptPresented(), 30000);
        QVERIFY(view.model()->testerName()->startsWith(QStringLiteral("Tester-")));
        view.model()->dismissTesterNamePrompt();

        // The first conversation opens from the service and is marked seen.
        QTRY_VERIFY_WITH_TIMEOUT(view.detailPane()->conversationView(), 30000);
        auto* conversation = view.detailPane()->conversationView();
        QCOMPARE(conversation->currentTicket().id.toString(QUuid::WithoutBraces), first);
        QTRY_COMPARE_WITH_TIMEOUT(conversation->messageList()->entries().size(), 1, 30000);

        // A reply goes to the service and comes back as the ticket's new message.
        conversation->composer()->setText(QStringLiteral("Still happens in 2.4."));
        conversation->composer()->sendButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service.requests("POST", QStringLiteral("/v1/tester/tickets/") + first +
                                                                   QStringLiteral("/messages")).isEmpty(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!conversation->isSending(), 30000);
        QVERIFY2(!conversation->errorMessage(), qPrintable(conversation->errorMessage().value_or(QString())));
        QCOMPARE(conversation->messageList()->entries().size(), 2);
        QCOMPARE(conversation->messageList()->entries().last().text, QStringLiteral("Still happens in 2.4."));
        QCOMPARE(conversation->composer()->text(), QString());
        view.hide();
    }

    void newConversationEndToEnd_data()
    {
        QTest::addColumn<bool>("firstSubmitFails");
        QTest::newRow("sent at once") << false;
        QTest::newRow("sent on retry") << true;
    }
    void newConversationEndToEnd()
    {
        // The path a tester takes: a new conversation typed, a file dropped on
        // the form, Return; the ticket is made at the service with its upload,
        // and the window opens it. A refused submission leaves the unsent
        // panel, whose Retry submits the same draft.
        QFETCH(bool, firstSubmitFails);
        TevraTesterRig rig;
        QVERIFY(rig.service.listening);
        QVERIFY(rig.configure());
        const QString earlier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        rig.service.tickets = {TevraTesterFakeService::ticketJson(earlier, QStringLiteral("Earlier"))};
        if (firstSubmitFails)
            rig.service.scriptPrefix("POST", QStringLiteral("/v1/tester/tickets/"),
                                     {TevraTesterFakeService::status(409)});

        TevraTesterView view(rig.client.get(), std::nullopt, {});
        view.resize(960, 660);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(view.listPane()->rows().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->isTesterNamePromptPresented(), 30000);
        view.model()->dismissTesterNamePrompt();

        view.listPane()->newButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.detailPane()->newConversationView(), 30000);
        auto* form = view.detailPane()->newConversationView();
        auto* field = form->composer()->field();
        QTest::keyClicks(field, QStringLiteral("Minimap gone"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("after a split"));
        const QUrl log = rig.file(QStringLiteral("console.log"), 2048);
        QMimeData data;
        data.setUrls({log});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(form->composer()->attachments(), QList<QUrl>{log}, 30000);
        QTest::keyClick(field, Qt::Key_Return);

        if (firstSubmitFails) {
            QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 30000);
            QVERIFY(view.model()->pendingDraft());
            QVERIFY(form->unsentPanel()->isVisibleTo(form));
            QCOMPARE(form->unsentTitle()->text(), QStringLiteral("Minimap gone"));
            QCOMPARE(form->unsentError()->text(), TevraTesterError::conflict().errorDescription());
            QCOMPARE(rig.draftFolders().size(), 1);
            form->retryButton()->click();
        }

        // The ticket was declared once, with the typed text and the file.
        QTRY_VERIFY_WITH_TIMEOUT(view.detailPane()->conversationView(), 30000);
        const auto declared = rig.service.requests("POST", QStringLiteral("/v1/tester/tickets"));
        QList<QJsonObject> creations;
        for (const auto& request : declared)
            if (request.target == QLatin1String("/v1/tester/tickets"))
                creations.append(QJsonDocument::fromJson(request.body).object());
        QCOMPARE(creations.size(), 1);
        const QJsonObject created = creations.first();
        QCOMPARE(created.value(QLatin1String("title")).toString(), QStringLiteral("Minimap gone"));
        QCOMPARE(created.value(QLatin1String("text")).toString(), QStringLiteral("Minimap gone\nafter a split"));
        QCOMPARE(created.value(QLatin1String("priority")).toString(), tevraTesterPriorityRaw(TevraTesterPriority::p2));
        QCOMPARE(created.value(QLatin1String("attachments")).toArray().size(), 1);
        QCOMPARE(rig.service.uploads.size(), 1);
        QCOMPARE(rig.service.uploads.first().bytes, 2048);
        const QString ticketID = created.value(QLatin1String("ticket_id")).toString();
        QCOMPARE(rig.service.requests("POST", QStringLiteral("/v1/tester/tickets/") + ticketID +
                                                  QStringLiteral("/submit"))
                     .size(),
                 firstSubmitFails ? 2 : 1);

        // The window shows the new conversation, selected in the list; no
        // draft is left behind.
        auto* conversation = view.detailPane()->conversationView();
        QCOMPARE(conversation->currentTicket().id, QUuid::fromString(ticketID));
        QCOMPARE(conversation->header()->titleLabel()->text(), QStringLiteral("Minimap gone"));
        QCOMPARE(view.model()->selection(), TesterChatSelection::ticket(QUuid::fromString(ticketID)));
        QCOMPARE(view.model()->selectedSection(), TevraTesterConversationSection::active);
        QTRY_COMPARE_WITH_TIMEOUT(view.listPane()->rows().size(), 2, 30000);
        int selectedRows = 0;
        for (const auto& row : view.listPane()->rows())
            if (row.selected) {
                ++selectedRows;
                QCOMPARE(row.ticket.id, QUuid::fromString(ticketID));
            }
        QCOMPARE(selectedRows, 1);
        QVERIFY(!view.model()->pendingDraft());
        QVERIFY(rig.draftFolders().isEmpty());
        view.hide();
    }
};

CORVEL_TEST_CLASS(TestTesterService)

#include "tst_tester_service.moc"
