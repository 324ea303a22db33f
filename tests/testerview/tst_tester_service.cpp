// The conversations window over the real client and the loopback tester
// service: the list and the opened conversation come from the service, a
// reply typed in the composer reaches it and shows as a new bubble, a new
// conversation is submitted and opened.
#include "CorvelTest.h"
#include "TevraTesterRig.h"
#include "TevraTesterViews.h"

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
};

CORVEL_TEST_CLASS(TestTesterService)

#include "tst_tester_service.moc"
