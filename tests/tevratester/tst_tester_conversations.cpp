// Conversations and replies: renaming and filing with reconciliation, the
// unread state, the attachment cache, deletions with every local trace, and
// replies that resume instead of sending twice.
#include "TevraTesterRig.h"
#include "TevraTesterViews.h"

#include <QTest>

namespace {

// Kept as lower-case text because the tests also build paths, credential keys and folder names
// from it and compare those as strings.
const QString ticketText = QStringLiteral("6f9619ff-8b86-4011-b42d-00c04fc964ff");
const QUuid ticketUUID = QUuid::fromString(ticketText);
// Scripted answers are looked up by method and path. The sub-resources used below, /preferences
// and /messages, are appended to this text.
const QString ticketPath = QStringLiteral("/v1/tester/tickets/") + ticketText;

// Dereferences the result without a check, so call it only when the fake service holds the ticket
// and no failing GET is scripted. The returned value is a snapshot: later changes to
// rig.service.tickets don't reach it.
TevraTesterTicket fetched(TevraTesterRig& rig)
{
    return *rig.run(rig.client->ticket(ticketUUID));
}

}  // namespace

// Every test builds its own TevraTesterRig, so keyring entries, drafts and recorded requests never
// pass from one test to the next. The usual pattern is to put tickets into the fake service,
// script the answers that should go wrong, run a client call to its end through rig.run, then
// check the result against what the service received and what was left on disk and in the
// credentials.
class TestTevraTesterConversations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty error column means the rename must succeed. The two answers that say nothing usable
    // lead to different sentences, and only when the change did not arrive.
    void renameReconciliation_data()
    {
        QTest::addColumn<QString>("failure");  // "drop", "garbage", "both"
        QTest::addColumn<bool>("applied");     // the service took the change anyway
        QTest::addColumn<QString>("error");
        QTest::newRow("dropped, applied") << "drop" << true << QString();
        QTest::newRow("dropped, not applied") << "drop" << false << "The tester ticket could not be delivered.";
        QTest::newRow("garbage, applied") << "garbage" << true << QString();
        QTest::newRow("garbage, not applied") << "garbage" << false << "The server returned an invalid tester-ticket response.";
        QTest::newRow("dropped, fetch fails") << "both" << true << "The tester ticket could not be delivered.";
    }
    // When the answer to the PATCH is lost or unreadable, the client can't know whether the change
    // arrived, so it fetches the ticket and lets the title decide. Row "dropped, applied": the GET
    // shows "New name", which equals the wanted title, so the call succeeds. With "Old" the first
    // error is reported.
    void renameReconciliation()
    {
        QFETCH(QString, failure);
        QFETCH(bool, applied);
        QFETCH(QString, error);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // The ticket is set up front to what the service would hold after the PATCH, because the
        // scripted answer says nothing about the change itself.
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, applied ? QStringLiteral("New name") : QStringLiteral("Old"))};
        // The last flag of the aggregate drops the connection, so there is no status at all. The
        // other answer is a 200 whose JSON parses but lacks the fields of a ticket.
        TevraTesterFakeService::Answer first = failure == QStringLiteral("garbage") ? TevraTesterFakeService::status(200, "{}")
                                                                                   : TevraTesterFakeService::Answer{0, {}, {}, false, true};
        rig.service.script("PATCH", ticketPath, {first});
        if (failure == QStringLiteral("both"))
            rig.service.script("GET", ticketPath, {TevraTesterFakeService::status(500)});
        // The blanks and the newline around the name must be gone both from the body sent and from
        // the title compared afterwards. Comparing the untrimmed text would turn an applied rename
        // into a failure.
        const auto renamed = rig.run(rig.client->rename(ticketUUID, QStringLiteral("  New name \n")));
        // In the row "both" the GET answers 500, yet the sentence expected is that of the lost
        // PATCH: a failed check must not replace the original error.
        QCOMPARE(renamed ? QString() : renamed.error().errorDescription(), error);
        if (renamed)
            QCOMPARE(renamed->title, QStringLiteral("New name"));
        // The first request is the PATCH; a reconciling GET can only follow it.
        QCOMPARE(QJsonDocument::fromJson(rig.service.requests().first().body).object().value(QLatin1String("title")).toString(),
                 QStringLiteral("New name"));
    }

    void renameAndFilingChecks()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // No tester_status is set here, so the ticket's effective status has to come from
        // display_status.
        QJsonObject closed = TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"));
        closed.insert(QStringLiteral("display_status"), QStringLiteral("closed"));
        rig.service.tickets = {closed};
        // One unit over the limit is refused locally, which is why the request list must still be
        // empty on the next line.
        QCOMPARE(rig.run(rig.client->rename(ticketUUID, QString(161, QLatin1Char('t')))).error().errorDescription(),
                 QStringLiteral("title must contain 1...160 UTF-16 code units"));
        QVERIFY(rig.service.requests().isEmpty());
        // 160 units is the last accepted length, and this request does reach the service.
        QVERIFY(rig.run(rig.client->rename(ticketUUID, QString(160, QLatin1Char('t')))));
        // Filing as archived: a closed ticket without a tester status confirms it.
        rig.service.script("PATCH", ticketPath + QStringLiteral("/preferences"), {{0, {}, {}, false, true}});
        const auto filed = rig.run(rig.client->setTesterStatus(ticketUUID, TevraTesterUserStatus::archived));
        QVERIFY(filed);
        // Compares the effective status, not the stored one: the ticket carries no tester_status,
        // and "closed" alone counts as archived.
        QCOMPARE(filed->effectiveTesterStatus(), TevraTesterUserStatus::archived);
    }

    void unreadState()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"), QStringLiteral("2026-01-02T03:04:05.500Z"))};
        // This copy keeps the .500 timestamp for the whole test, even after the service's ticket
        // moves on.
        const TevraTesterTicket ticket = fetched(rig);
        // With no last-seen entry stored, a ticket counts as unread.
        QCOMPARE(*rig.run(rig.client->isUnread(ticket)), true);
        QVERIFY(rig.run(rig.client->markSeen(ticket)));
        // The stored mark keeps its milliseconds. Cut to 05 seconds, it would lie before the
        // ticket's own 05.500, and a ticket just seen would turn unread again.
        QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("last-seen-") + ticketText), QStringLiteral("2026-01-02T03:04:05.500Z"));
        // The tracked ids are one JSON array in a single credential, so the expected text includes
        // the brackets and quotes.
        QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tracked-ticket-ids")), QStringLiteral("[\"%1\"]").arg(ticketText));
        QCOMPARE(*rig.run(rig.client->isUnread(ticket)), false);
        // Half a second later than the mark, and written without a fraction: 06 against 05.500
        // must compare as times, not depend on the two texts having the same form.
        rig.service.tickets.first().insert(QStringLiteral("updated_at"), QStringLiteral("2026-01-02T03:04:06Z"));
        QCOMPARE(*rig.run(rig.client->isUnread(fetched(rig))), true);
        // A mark that can't be parsed counts as unread and isn't an error. The old snapshot is
        // used on purpose, since with a good mark it was already read.
        rig.credentials->set(QStringLiteral("last-seen-") + ticketText, QStringLiteral("yesterday"));
        QCOMPARE(*rig.run(rig.client->isUnread(ticket)), true);
    }

    void attachmentCache()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const QString id = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
        rig.service.files.insert(id, QByteArray(1000, 'p'));
        // The last field is the size the service announced. The client holds the download to it,
        // so it has to match the 1000 bytes inserted above.
        const TevraTesterAttachment png{QUuid::fromString(id), QStringLiteral("shot.png"), QStringLiteral("image/png"), 1000};
        const auto file = rig.run(rig.client->attachmentFile(ticketUUID, png));
        QVERIFY(file);
        // The file name is built from the attachment's id, not from "shot.png", so two attachments
        // with equal names can't collide. The extension follows the content type: further down,
        // x.bin of type application/octet-stream becomes .dat.
        const QString expected = rig.cacheRoot + QStringLiteral("/TevraTester/org.corvel.test/") + ticketText + QLatin1Char('/') + id + QStringLiteral(".png");
        QCOMPARE(file->toLocalFile(), expected);
        QCOMPARE(QFileInfo(expected).size(), 1000);
        // Masks out the owner's bits, so the check only fails if the group or others may read the
        // file.
        QCOMPARE(QFileInfo(expected).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(rig.run(rig.client->attachmentFile(ticketUUID, png)), file);
        QCOMPARE(rig.service.requests().size(), 1);  // the second came from the cache
        // A cut copy is fetched again.
        QFile(expected).resize(10);
        // Ten bytes no longer match the announced 1000, so the existing file is not taken as a hit
        // and a second request goes out.
        QVERIFY(rig.run(rig.client->attachmentFile(ticketUUID, png)));
        QCOMPARE(rig.service.requests().size(), 2);
        QCOMPARE(QFileInfo(expected).size(), 1000);

        // Shorter or longer than announced: nothing is kept.
        const QString other = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002");
        // The announced size stays 500 while the body changes: 499 bytes, then 4 MiB, then 500.
        // Only the last may be stored.
        const TevraTesterAttachment octets{QUuid::fromString(other), QStringLiteral("x.bin"), QStringLiteral("application/octet-stream"), 500};
        const QString otherPath = rig.cacheRoot + QStringLiteral("/TevraTester/org.corvel.test/") + ticketText + QLatin1Char('/') + other + QStringLiteral(".dat");
        rig.service.files.insert(other, QByteArray(499, 'o'));
        QCOMPARE(rig.run(rig.client->attachmentFile(ticketUUID, octets)).error(), TevraTesterError::invalidResponse());
        QVERIFY(!QFileInfo::exists(otherPath));
        // Far more than the 500 announced, so the surplus can't go unnoticed as part of one small
        // read.
        rig.service.files.insert(other, QByteArray(4 * 1024 * 1024, 'o'));
        QCOMPARE(rig.run(rig.client->attachmentFile(ticketUUID, octets)).error(), TevraTesterError::invalidResponse());
        QVERIFY(!QFileInfo::exists(otherPath));
        // Hidden files are listed too, so a temporary or partial download left beside the target
        // would be found. Only the first attachment may be there.
        QCOMPARE(QDir(QFileInfo(otherPath).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{id + QStringLiteral(".png")});
        rig.service.files.insert(other, QByteArray(500, 'o'));
        // The earlier failures leave no mark: the same attachment downloads normally once the body
        // has the right length.
        QCOMPARE(rig.run(rig.client->attachmentFile(ticketUUID, octets))->toLocalFile(), otherPath);

        // Past 25 MiB nothing is asked for.
        rig.service.clearRequests();
        // 25 * 1024 * 1024 is 26214400, so this is one byte over the limit. The announced size
        // alone decides, before any transfer; the request list was cleared so that it can prove
        // this.
        const TevraTesterAttachment huge{QUuid::createUuid(), QStringLiteral("v.mov"), QStringLiteral("video/quicktime"), 26214401};
        QCOMPARE(rig.run(rig.client->attachmentFile(ticketUUID, huge)).error(), TevraTesterError::attachmentTooLarge());
        QVERIFY(rig.service.requests().isEmpty());

        // Removes the ticket's whole folder, not just the files in it, which is why the next check
        // looks at the parent path of the png.
        QVERIFY(rig.run(rig.client->clearAttachmentCache(ticketUUID)));
        QVERIFY(!QFileInfo::exists(QFileInfo(expected).absolutePath()));
    }

    // First fills each local store (credentials, drafts and the attachment cache), then expects
    // one deleteHistory call to empty them all and to change the identity under which the tester
    // is known.
    void deleteHistoryLeavesNoTrace()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        QVERIFY(rig.run(rig.client->setTesterName(QStringLiteral("Ada"))));
        QVERIFY(rig.run(rig.client->history()));
        QVERIFY(rig.run(rig.client->markSeen(fetched(rig))));
        // A prepared but unsent report leaves the first of the three draft folders counted below.
        QVERIFY(rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.txt", 3)}, std::nullopt)));
        // A reply that failed half way leaves a draft and a pending entry.
        rig.service.scriptPrefix("POST", ticketPath + QStringLiteral("/messages"), {TevraTesterFakeService::status(500)});
        QVERIFY(!rig.run(rig.client->reply(ticketUUID, QStringLiteral("hi"), {rig.file("b.txt", 3)})));
        rig.service.files.insert(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001"), "abc");
        QVERIFY(rig.run(rig.client->attachmentFile(ticketUUID, {QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001")),
                                                                QStringLiteral("a.txt"), QStringLiteral("text/plain"), 3})));
        QDir().mkpath(rig.draftRoot + QStringLiteral("/11111111-2222-4333-8444-555555555555"));  // an orphan
        // The identity is taken from a request really sent, and must be read before the deletion
        // replaces it.
        const QByteArray oldID = rig.service.requests().last().header("x-tevra-tester-id");
        // One folder from the prepared report, one from the failed reply and one made by hand. No
        // credential refers to the last, so deletion has to go through the directory and not just
        // through known ids.
        QCOMPARE(rig.draftFolders().size(), 3);

        QVERIFY(rig.run(rig.client->deleteHistory()));
        QVERIFY(rig.draftFolders().isEmpty());
        // The folder of the whole service name must be gone, not only that of this ticket.
        QVERIFY(!QFileInfo::exists(rig.cacheRoot + QStringLiteral("/TevraTester/org.corvel.test")));
        const auto left = rig.credentials->snapshot();
        // An exact list of keys: the name, the last-seen mark, the tracked ids and the pending
        // reply would each show up here. A tester id remains, but it has to be a new one.
        QCOMPARE(left.keys(), QStringList{QStringLiteral("tester-id")});
        QVERIFY(left.value(QStringLiteral("tester-id")).toUtf8() != oldID);
        QVERIFY(rig.run(rig.client->history()));
        // The next request must carry the new id. A client that still held the old one in memory
        // would fail here even though the store is right.
        QCOMPARE(rig.service.requests().last().header("x-tevra-tester-id"), left.value(QStringLiteral("tester-id")).toUtf8());
        // The star unwraps a successful result; the optional inside it has to be empty.
        QVERIFY(!*rig.run(rig.client->testerName()));
    }

    void deleteTicketRemovesItsDraft()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        QVERIFY(rig.run(rig.client->deleteTicket(ticketUUID)));  // no draft: fine
        // Forces the draft made by prepare to take the ticket's id, so that its folder is the one
        // deleteTicket looks for.
        rig.d->uuid = [] { return ticketUUID; };
        QVERIFY(rig.run(rig.client->prepare(TevraTesterRig::report(), {}, std::nullopt)));
        // Back to random ids, or everything created later would share the ticket's id.
        rig.d->uuid = [] { return QUuid::createUuid(); };
        QCOMPARE(rig.draftFolders(), QStringList{ticketText});
        // Puts the ticket back so that the second deletion has one to delete, this time with a
        // draft beside it.
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        QVERIFY(rig.run(rig.client->deleteTicket(ticketUUID)));
        QVERIFY(rig.draftFolders().isEmpty());
    }

    // The counts are what the second call still has to do. A refused draft leaves everything: 1
    // draft request and 2 uploads. If the second upload drops, the draft is requested again but
    // only that one file is sent. If the submit drops, neither is repeated. The first row ends
    // before a second call, so its zeros aren't read.
    void replyResume_data()
    {
        QTest::addColumn<QString>("failAt");       // what fails on the first call
        QTest::addColumn<int>("draftRequests");    // message-draft requests of the second call
        QTest::addColumn<int>("uploads");          // uploads of the second call
        QTest::newRow("nothing fails") << "" << 0 << 0;
        QTest::newRow("draft refused") << "draft" << 1 << 2;
        QTest::newRow("second upload dropped") << "upload" << 1 << 1;
        QTest::newRow("submit dropped") << "submit" << 0 << 0;
    }
    // Runs the same reply twice, with the first call failing at a chosen step. The second must
    // take up the kept message under its old id, skip what the service already has, and end with
    // one message in the conversation.
    void replyResume()
    {
        QFETCH(QString, failAt);
        QFETCH(int, draftRequests);
        QFETCH(int, uploads);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        const QList<QUrl> files{rig.file("a.txt", 4, false, 'a'), rig.file("b.json", 5, false, 'b')};
        const QString messages = ticketPath + QStringLiteral("/messages");
        if (failAt == QStringLiteral("draft"))
            rig.service.script("POST", messages, {TevraTesterFakeService::status(503)});
        // Answers are used in order: the first upload gets its 200 and the second loses its
        // connection.
        if (failAt == QStringLiteral("upload"))
            rig.service.scriptPrefix("PUT", QStringLiteral("/upload/"), {TevraTesterFakeService::status(200), {0, {}, {}, false, true}});
        // The slash at the end makes the prefix match the submit below a message id, and not the
        // draft request, whose path ends at /messages.
        if (failAt == QStringLiteral("submit"))
            rig.service.scriptPrefix("POST", messages + QLatin1Char('/'), {{0, {}, {}, false, true}});
        // The text is padded here and trimmed in the second call. Both must count as the same
        // reply, or the second would abandon the kept one and start afresh.
        const auto first = rig.run(rig.client->reply(ticketUUID, QStringLiteral(" Still broken \n"), files));
        QCOMPARE(bool(first), failAt.isEmpty());
        if (first) {
            QCOMPARE(first->messages->size(), 1);
            QCOMPARE(first->messages->first().text, QStringLiteral("Still broken"));
            QVERIFY(rig.draftFolders().isEmpty());
            QVERIFY(!rig.credentials->snapshot().contains(QStringLiteral("pending-reply-") + ticketText));
            return;
        }
        // One id in three roles: the value of the pending entry, the name of the draft folder and,
        // below, the id of the message.
        const QString pending = rig.credentials->snapshot().value(QStringLiteral("pending-reply-") + ticketText);
        QCOMPARE(rig.draftFolders(), QStringList{pending});
        // From here on the recorded requests belong to the second call alone.
        rig.service.clearRequests();
        const auto second = rig.run(rig.client->reply(ticketUUID, QStringLiteral("Still broken"), files));
        QVERIFY(second);
        QCOMPARE(second->messages->size(), 1);
        // Keeping the id is what lets a repeated submit stand for the same message instead of a
        // second one.
        QCOMPARE(second->messages->first().id, QUuid::fromString(pending));
        // The lookup works by prefix, so the first count also contains the submits, and these are
        // subtracted. For "draft refused" that gives 2 - 1 = 1, for "submit dropped" 1 - 1 = 0.
        QCOMPARE(rig.service.requests("POST", messages).size() - rig.service.requests("POST", messages + QLatin1Char('/')).size(), draftRequests);
        QCOMPARE(rig.service.requests("PUT", QStringLiteral("/upload/")).size(), uploads);
        QCOMPARE(rig.service.requests("POST", messages + QLatin1Char('/') + pending + QStringLiteral("/submit")).size(), 1);
        QVERIFY(rig.draftFolders().isEmpty());
        QVERIFY(!rig.credentials->snapshot().contains(QStringLiteral("pending-reply-") + ticketText));
    }

    void replyRules()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        QCOMPARE(rig.run(rig.client->reply(ticketUUID, QStringLiteral(" \n "), {})).error().errorDescription(),
                 QStringLiteral("Reply must contain 1...5000 characters"));
        // One character over the limit gives the same sentence as a blank text.
        QCOMPARE(rig.run(rig.client->reply(ticketUUID, QString(5001, QLatin1Char('r')), {})).error().errorDescription(),
                 QStringLiteral("Reply must contain 1...5000 characters"));
        // Both texts are refused before the client writes anything, so not even a tester id has
        // been created.
        QVERIFY(rig.credentials->snapshot().isEmpty());  // not even tracked
        // Each emoji takes two UTF-16 units, so 2500 of them make exactly 5000 and are accepted.
        // In UTF-8 they are 10000 bytes, so the limit can't be one on bytes.
        QString astral;
        for (int i = 0; i < 2500; ++i)
            astral += QString::fromUtf8("😀");
        QVERIFY(rig.run(rig.client->reply(ticketUUID, astral, {})));

        // A different text abandons the kept reply and its folder.
        rig.service.script("POST", ticketPath + QStringLiteral("/messages"), {TevraTesterFakeService::status(500)});
        QVERIFY(!rig.run(rig.client->reply(ticketUUID, QStringLiteral("one"), {rig.file("a.txt", 3)})));
        // Has to be read now, because the next reply gives up this entry.
        const QString abandoned = rig.credentials->snapshot().value(QStringLiteral("pending-reply-") + ticketText);
        QVERIFY(rig.run(rig.client->reply(ticketUUID, QStringLiteral("two"), {rig.file("a.txt", 3)})));
        QVERIFY(rig.draftFolders().isEmpty());
        // Nothing was ever sent below the abandoned id: the first call failed at the message
        // draft, and the second worked under a new id.
        QVERIFY(rig.service.requests("POST", ticketPath + QStringLiteral("/messages/") + abandoned).isEmpty());

        // Message-draft answers: 201 is fine; another letter case of the id is not.
        rig.service.scriptPrefix("POST", ticketPath + QStringLiteral("/messages"),
                                 {TevraTesterFakeService::json(201, {{QStringLiteral("message_id"), QStringLiteral("AA")}, {QStringLiteral("uploads"), QJsonArray()}})});
        // The answer names a message id other than the one the client chose, so it is refused
        // despite the 2xx status, and the error carries that status.
        QCOMPARE(rig.run(rig.client->reply(ticketUUID, QStringLiteral("three"), {})).error(), TevraTesterError::rejected(201));
        // Now the draft step gets its normal answer and the submit gets the 201. In that step a
        // 201 counts as a rejection.
        rig.service.scriptPrefix("POST", ticketPath + QStringLiteral("/messages/"), {TevraTesterFakeService::status(201)});
        QCOMPARE(rig.run(rig.client->reply(ticketUUID, QStringLiteral("three"), {})).error(), TevraTesterError::rejected(201));
    }

    // Staging that fails leaves no folder behind (nothing would ever remove it).
    void failedReplyStagingLeavesNoFolder()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // The .gif is the unsupported file. With a good file ahead of it, staging in list order
        // has already something to undo when it fails.
        const auto result = rig.run(rig.client->reply(ticketUUID, QStringLiteral("x"), {rig.file("a.txt", 3), rig.file("b.gif", 3)}));
        QCOMPARE(result.error(), TevraTesterError::unsupportedAttachment());
        QVERIFY(rig.draftFolders().isEmpty());
        // An entry left here would point to a folder that no longer exists.
        QVERIFY(!rig.credentials->snapshot().contains(QStringLiteral("pending-reply-") + ticketText));
    }

    // After the service took the reply, a failed clean-up is no failure: a
    // retry would send the reply a second time.
    void cleanUpFailureAfterTheServiceTookTheReply()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        // Makes the credential store fail just for this key, so that sending works and only the
        // clean-up after it goes wrong.
        rig.credentials->failRemovalOf.insert(QStringLiteral("pending-reply-") + ticketText);
        const auto sent = rig.run(rig.client->reply(ticketUUID, QStringLiteral("done"), {}));
        QVERIFY(sent);
        QCOMPARE(sent->messages->size(), 1);
        // The log is the one place where the failed removal shows, since the caller gets a
        // success.
        QVERIFY(rig.logLines.join(QLatin1Char('\n')).contains(QStringLiteral("pending reply")));
    }

    // A reply that failed to send is kept; after a restart (a new client
    // over the same keyring and drafts) the conversation's composer shows
    // it again, and sending it resumes the kept message.
    void aKeptReplyComesBackInTheComposer()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        rig.service.script("POST", ticketPath + QStringLiteral("/messages"), {TevraTesterFakeService::status(500)});
        QVERIFY(!rig.run(rig.client->reply(ticketUUID, QStringLiteral("  it still crashes  "), {})));

        // A second rig stands for the restarted app. It shares the credentials and draft folder of
        // the first, set before configure(), but has its own client and fake service, so anything
        // it knows of the reply came from storage.
        TevraTesterRig restarted;
        restarted.credentials = rig.credentials;
        restarted.draftRoot = rig.draftRoot;
        QVERIFY(restarted.configure());
        restarted.service.tickets = rig.service.tickets;
        // The result and the optional are separate layers: a ticket with no kept reply gives a
        // success holding nullopt, as the next check shows, and not an error. The kept text is the
        // trimmed one.
        QCOMPARE(restarted.run(restarted.client->keptReply(ticketUUID)), TevraTesterResult<std::optional<QString>>(QStringLiteral("it still crashes")));
        QCOMPARE(restarted.run(restarted.client->keptReply(QUuid::createUuid())), TevraTesterResult<std::optional<QString>>(std::nullopt));
        // Declared after the rig, so it is destroyed first and its raw client pointer stays valid
        // for its whole life.
        TevraTesterConversationView view(restarted.client.get(), fetched(restarted), false, {}, {});
        // The view loads asynchronously, so the composer fills some time after construction and
        // has to be polled.
        QTRY_COMPARE_WITH_TIMEOUT(view.composer()->text(), QStringLiteral("it still crashes"), 10000);
        QVERIFY(view.errorMessage());
        // The view's load ends by marking the ticket seen; the client and its
        // stores must outlive it, or the load never resumes and is lost.
        QTRY_VERIFY_WITH_TIMEOUT(restarted.credentials->snapshot().contains(QStringLiteral("last-seen-") + ticketText), 10000);
    }

    // An unreadable kept reply is abandoned, not a wall for every later reply.
    void unreadableReplyIsAbandoned()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketText, QStringLiteral("t"))};
        rig.service.script("POST", ticketPath + QStringLiteral("/messages"), {TevraTesterFakeService::status(500)});
        QVERIFY(!rig.run(rig.client->reply(ticketUUID, QStringLiteral("x"), {})));
        const QString pending = rig.credentials->snapshot().value(QStringLiteral("pending-reply-") + ticketText);
        // The pending id names the folder that holds the reply's record. Only the record is
        // spoiled; the credential entry still points to it.
        QFile broken(rig.draftRoot + QLatin1Char('/') + pending + QStringLiteral("/reply-v1.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not json");
        // Closing flushes the text, so the client reads the spoiled record and not a buffered
        // remainder.
        broken.close();
        // The same text as before would normally resume the kept message. The different id below
        // therefore proves that it was given up because it couldn't be read.
        const auto sent = rig.run(rig.client->reply(ticketUUID, QStringLiteral("x"), {}));
        QVERIFY(sent);
        QVERIFY(sent->messages->first().id != QUuid::fromString(pending));
        // Covers the folder of the abandoned reply as well as that of the new one.
        QVERIFY(rig.draftFolders().isEmpty());
    }
};

CORVEL_TEST_CLASS(TestTevraTesterConversations)
#include "tst_tester_conversations.moc"
