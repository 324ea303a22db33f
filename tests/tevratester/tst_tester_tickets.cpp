// Tickets: preparing local drafts (staging limits, the draft files), sending
// them with resumable uploads, expiry, and the faults a record from disk or
// an answer from the service must not cause.
#include "TevraTesterRig.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTest>

namespace {

// The constant is 64-bit so that sums such as 250 * MiB + 1 are made in qint64 and fit the size
// lists below without narrowing. The log rows, whose column is int, have to cast their product
// back.
constexpr qint64 MiB = 1024 * 1024;

// Encodes the 16 raw digest bytes in Base64, not as hex digits, because that is the form of the
// md5_base64 field in the ticket body and of the checksum the fake service records for an upload.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}

// Gives the path of the final request without scheme or host, since the fake service matches its
// scripted answers on the request target.
QString submitTarget(const TevraTesterDraft& draft)
{
    return QStringLiteral("/v1/tester/tickets/%1/submit").arg(tevraUUIDText(draft.id));
}

// A file that cannot be opened or parsed gives an empty object instead of a failure. Lookups on it
// then return their defaults: false, an empty string or an empty array.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Truncating matters when the new record is shorter than the old one, as a leftover tail would
// make the JSON unreadable. The file is closed when the function returns, so a client started or
// called afterwards sees the whole record.
void writeJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(object).toJson());
}

}  // namespace

// Each test builds its own rig, which holds the client, the fake service, the clock and the draft
// folder. The usual path is configure, prepare, then submit, with answers scripted before the
// submit that meets them. A slot with a _data partner runs once per row, and its QFETCH names and
// types must match the columns declared there. Many checks read draft-v1.json directly, so its key
// names are part of what these tests fix.
class TestTevraTesterTickets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows come mostly in pairs around a limit, so that moving a limit by one byte, one file or
    // one character breaks a row. The error texts are compared literally, so rewording a message
    // in the client means changing it here too.
    void stagingLimits_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<int>("logBytes");  // -1: no log
        QTest::addColumn<QString>("error");  // empty: prepared
        using L = QList<qint64>;
        const QString tooMany = QStringLiteral("A tester ticket supports at most five attachments.");
        const QString unsupported = QStringLiteral("This attachment type is not supported.");
        const QString tooLarge = QStringLiteral("The selected evidence exceeds the allowed size.");
        QTest::newRow("five files") << QStringList{"a.png", "b.png", "c.txt", "d.json", "e.pdf"} << L{1, 1, 1, 1, 1} << -1 << QString();
        QTest::newRow("five files and a log") << QStringList{"a.png", "b.png", "c.txt", "d.json", "e.pdf"} << L{1, 1, 1, 1, 1} << 10 << tooMany;
        // An empty log still takes a place when attachments are counted: five files plus a log of
        // 0 bytes is refused just like five files plus 10 bytes.
        QTest::newRow("five files and an empty log") << QStringList{"a.png", "b.png", "c.txt", "d.json", "e.pdf"} << L{1, 1, 1, 1, 1} << 0 << tooMany;
        // The empty log passes the count here but is not stored, so the draft is expected to have
        // four attachments, not five.
        QTest::newRow("four files and an empty log") << QStringList{"a.png", "b.png", "c.txt", "d.json"} << L{1, 1, 1, 1} << 0 << QString();
        QTest::newRow("capital extension") << QStringList{"Screenshot.PNG"} << L{5} << -1 << QString();
        QTest::newRow("no extension") << QStringList{"README"} << L{5} << -1 << unsupported;
        // One bad file refuses the whole draft. The good file comes first so that the check for
        // leftover folders also covers a copy that may already have been staged.
        QTest::newRow("gif after a good one") << QStringList{"a.png", "b.gif"} << L{5, 5} << -1 << unsupported;
        // An empty file is refused with the message about its type, not the one about size.
        QTest::newRow("empty text") << QStringList{"empty.txt"} << L{0} << -1 << unsupported;
        // 25 * 1048576 is 26214400 bytes, which is still accepted; the next row adds a single byte
        // and is refused.
        QTest::newRow("image at its limit") << QStringList{"big.png"} << L{25 * MiB} << -1 << QString();
        QTest::newRow("image past its limit") << QStringList{"big.png"} << L{25 * MiB + 1} << -1 << tooLarge;
        QTest::newRow("text past its limit") << QStringList{"big.txt"} << L{11 * MiB} << -1 << tooLarge;
        // Each video stays under the 250 MiB that the next row steps over. Together they reach 400
        // MiB, so this row fails on the sum and not on a single file.
        QTest::newRow("two 200 MiB videos") << QStringList{"a.mov", "b.mov"} << L{200 * MiB, 200 * MiB} << -1 << tooLarge;
        QTest::newRow("video past its limit") << QStringList{"a.mp4"} << L{250 * MiB + 1} << -1 << tooLarge;
        // No file is chosen, so the log alone makes a valid draft with one attachment. 10 MiB is
        // 10485760, which fits the int column.
        QTest::newRow("log at its limit") << QStringList{} << L{} << int(10 * MiB) << QString();
        QTest::newRow("log past its limit") << QStringList{} << L{} << int(10 * MiB + 1) << tooLarge;
        // The extension counts towards the length: 116 letters plus the four characters of ".txt"
        // make 120. The next row has 117 letters, makes 121 and is refused.
        QTest::newRow("name of 120") << QStringList{QString(116, QLatin1Char('n')) + ".txt"} << L{3} << -1 << QString();
        QTest::newRow("name of 121") << QStringList{QString(117, QLatin1Char('n')) + ".txt"} << L{3} << -1 << unsupported;
        // The extension is a supported one, so it is the control character in the name that gets
        // the file refused.
        QTest::newRow("name with a tab") << QStringList{"a\tb.txt"} << L{3} << -1 << unsupported;
    }
    // Creates files of the row's sizes, prepares a draft from them and compares the error text.
    // For an accepted row it then checks the stored record against both the returned draft and the
    // copies on disk.
    void stagingLimits()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, logBytes);
        QFETCH(QString, error);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        QList<QUrl> files;
        for (int i = 0; i < names.size(); ++i)
            files.append(rig.file(names[i], sizes[i], sizes[i] > MiB));  // large ones sparse
        // Two different cases must stay apart: -1 becomes no log at all, while 0 becomes a log
        // that is present but holds no bytes.
        const std::optional<QByteArray> log =
            logBytes < 0 ? std::nullopt : std::optional(QByteArray(logBytes, 'l'));
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), files, log, std::nullopt));
        // Success is mapped to an empty string, so one comparison covers both kinds of row and a
        // failure prints the unexpected message.
        QCOMPARE(draft ? QString() : draft.error().errorDescription(), error);
        if (!draft) {
            // A refused preparation leaves no folder and no copy behind.
            QVERIFY(rig.draftFolders().isEmpty());
            return;
        }
        // Only a log with content adds one. Four files and an empty log give 4, and a log with no
        // files gives 0 + 1 = 1.
        QCOMPARE(draft->attachmentCount, names.size() + (logBytes > 0 ? 1 : 0));
        const QString folder = rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id);
        const QJsonObject record = readJson(folder + QStringLiteral("/draft-v1.json"));
        const QJsonArray attachments = record.value(QLatin1String("attachments")).toArray();
        QCOMPARE(attachments.size(), draft->attachmentCount);
        for (int i = 0; i < attachments.size(); ++i) {
            const QJsonObject a = attachments[i].toObject();
            // Copies are stored under their attachment ID, and the tester's own file name is kept
            // only as data in "name". A name therefore never decides where a copy lands in the
            // folder.
            QCOMPARE(a.value(QLatin1String("relativeFileName")), a.value(QLatin1String("attachmentID")));
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + a.value(QLatin1String("attachmentID")).toString()).size(),
                     a.value(QLatin1String("size")).toInteger());
            // Attachments keep the order in which the files were chosen, and the log comes after
            // them under a fixed name. The resume test relies on the same order.
            if (i < names.size())
                QCOMPARE(a.value(QLatin1String("name")).toString(), names[i]);
            else
                QCOMPARE(a.value(QLatin1String("name")).toString(), QStringLiteral("diagnostics.txt"));
        }
        // Private files in private folders.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
        QCOMPARE(QFileInfo(folder + QStringLiteral("/draft-v1.json")).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Follows one draft through its four forms: the returned value, the record on disk, the ticket
    // body and the upload. The same values are checked at each stage where they appear.
    void draftFileAndContext()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // The name is set before preparing because the record written by prepare already has to
        // carry it.
        QVERIFY(rig.run(rig.client->setTesterName(QStringLiteral("Ada"))));
        // The 750 milliseconds make rounding visible: the returned draft keeps them, while the
        // record stores 10:00:00 and the listing gives that back.
        rig.setClock(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0, 750), Qt::UTC));
        // The results of both make calls are dereferenced unchecked, so their arguments have to
        // stay valid. One optional text is left out to see how the record treats an absent value.
        const auto report = *TevraTesterReport::make(QStringLiteral("T"), QStringLiteral("X"), QStringLiteral("Steps"),
                                                     std::nullopt, std::nullopt, TevraTesterPriority::p0);
        // A boolean and a fraction are used so that custom fields turned into strings on the way
        // would fail the comparison.
        const auto context = *TevraTesterContext::make(QStringLiteral("ThinkPad"), TevraDistributionChannel::developerID,
                                                       {{QStringLiteral("flag"), true}, {QStringLiteral("n"), 2.5}});
        const auto draft = rig.run(rig.client->prepare(report, {rig.file("shot.png", 512)}, context));
        QVERIFY(draft);
        QCOMPARE(draft->createdAt.time().msec(), 750);
        const QJsonObject record = readJson(rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json"));
        QCOMPARE(record.value(QLatin1String("createdAt")).toString(), QStringLiteral("2026-03-04T10:00:00Z"));
        QCOMPARE(record.value(QLatin1String("testerName")).toString(), QStringLiteral("Ada"));
        // An absent optional value leaves its key out of the record; it is not written as null.
        QVERIFY(!record.contains(QLatin1String("expectedResult")));
        QCOMPARE(record.value(QLatin1String("priority")).toString(), QStringLiteral("P0"));
        // The test passes in only the device model, the channel and the custom fields, and the
        // other six keys are filled in outside it. Whole objects are compared, so an added key
        // fails as well as a changed one. The same object is used again for the ticket body, which
        // must match the record.
        const QJsonObject expectedContext{{QStringLiteral("platform"), QStringLiteral("linux")},
                                          {QStringLiteral("app_version"), QStringLiteral("2.4.0")},
                                          {QStringLiteral("build_number"), QStringLiteral("77")},
                                          {QStringLiteral("device_family"), QStringLiteral("other")},
                                          {QStringLiteral("os_version"), QStringLiteral("12.4.0")},
                                          {QStringLiteral("device_model"), QStringLiteral("ThinkPad")},
                                          {QStringLiteral("sdk_version"), QStringLiteral("1.2.0")},
                                          {QStringLiteral("distribution_channel"), QStringLiteral("developer_id")},
                                          {QStringLiteral("custom_fields"), QJsonObject{{QStringLiteral("flag"), true}, {QStringLiteral("n"), 2.5}}}};
        QCOMPARE(record.value(QLatin1String("clientContext")).toObject(), expectedContext);
        // Listed with whole seconds.
        const auto listed = rig.run(rig.client->pendingDrafts());
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().createdAt, QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC));

        // The ticket body carries the draft; the upload carries only its own headers.
        const auto receipt = rig.run(rig.client->submit(*draft));
        QVERIFY(receipt);
        const auto create = rig.service.requests("POST", QStringLiteral("/v1/tester/tickets")).first();
        const QJsonObject body = QJsonDocument::fromJson(create.body).object();
        QCOMPARE(body.value(QLatin1String("schema_version")).toInt(), 1);
        QCOMPARE(body.value(QLatin1String("ticket_id")).toString(), tevraUUIDText(draft->id));
        QCOMPARE(body.value(QLatin1String("bundle_id")).toString(), QStringLiteral("org.corvel.test"));
        QCOMPARE(body.value(QLatin1String("tester_name")).toString(), QStringLiteral("Ada"));
        QCOMPARE(body.value(QLatin1String("reproduction_steps")).toString(), QStringLiteral("Steps"));
        QCOMPARE(body.value(QLatin1String("client_context")).toObject(), expectedContext);
        const QJsonObject declared = body.value(QLatin1String("attachments")).toArray().first().toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list. The exact match also
        // ensures that relativeFileName, which has a meaning only on this machine, is not sent.
        QCOMPARE(declared.keys(), (QStringList{"attachment_id", "md5_base64", "name", "size", "type"}));
        // The rig fills a file with 'x' when no fill character is given, so the expected checksum
        // can be computed from 512 of them.
        QCOMPARE(declared.value(QLatin1String("md5_base64")).toString(), md5(QByteArray(512, 'x')));
        const auto put = rig.service.requests("PUT", QStringLiteral("/upload/")).first();
        QStringList headerNames;
        // Header names are case-insensitive in HTTP, so they are lowered before the search. The
        // upload goes to whatever URL the service's answer names, so the API key and the tester ID
        // must not travel with it.
        for (const auto& [name, value] : put.headers)
            headerNames.append(QString::fromLatin1(name.toLower()));
        QVERIFY(!headerNames.contains(QStringLiteral("x-api-key")));
        QVERIFY(!headerNames.contains(QStringLiteral("x-tevra-tester-id")));
        QCOMPARE(put.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(put.header("Content-Length"), QByteArray("512"));
        // This checksum comes from the bytes that arrived, whereas md5_base64 above was declared
        // beforehand. Both equal the same value, so the declared file is the one that was sent.
        QCOMPARE(put.bodyMd5Base64, md5(QByteArray(512, 'x')).toLatin1());
        QCOMPARE(receipt->ticketID, draft->id);
        QCOMPARE(receipt->expiresAt, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        // A successful submit removes the draft's folder with its record and copies. A test that
        // wants to look at them or send again needs a submit that fails.
        QVERIFY(rig.draftFolders().isEmpty());
    }

    // The limit itself counts as expired. At 09:59:59 the submit still reaches the service and
    // returns its 500; at 10:00:00 it ends with draftExpired.
    void expiryOnTheClock()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {}, std::nullopt));
        QVERIFY(draft);
        // Still sendable one second before the day is over.
        rig.service.script("POST", submitTarget(*draft), {TevraTesterFakeService::status(500)});
        rig.setClock(QDateTime(QDate(2026, 3, 5), QTime(9, 59, 59), Qt::UTC));
        // The scripted failure is needed here: it proves that a request went out, and it keeps the
        // draft on disk for the second half of the test.
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::rejected(500));
        rig.setClock(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0), Qt::UTC));
        // Clearing the record of earlier requests lets the emptiness check below speak for the
        // expired attempt alone.
        rig.service.clearRequests();
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::draftExpired());
        QVERIFY(rig.service.requests().isEmpty());
        // The submit that finds the draft expired also deletes it. That is why the same call a few
        // lines later ends with draftNotFound and no longer with draftExpired.
        QVERIFY(rig.draftFolders().isEmpty());
        QVERIFY(rig.run(rig.client->pendingDrafts())->isEmpty());
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::draftNotFound());
    }

    // Drafts are made at 9, 11 and 10 o'clock, so neither creation order nor its reverse gives the
    // expected list. Newest first puts h11 at index 0 and h9 at index 2.
    void listingOrderAndDiscard()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        QList<TevraTesterDraft> made;
        for (int hour : {9, 11, 10}) {
            // The clock has to move before each prepare, since that is where a draft gets its
            // creation time.
            rig.setClock(QDateTime(QDate(2026, 3, 4), QTime(hour, 0), Qt::UTC));
            made.append(*rig.run(rig.client->prepare(TevraTesterRig::report(QStringLiteral("h%1").arg(hour)), {}, std::nullopt)));
        }
        const auto listed = rig.run(rig.client->pendingDrafts());
        QCOMPARE(listed->size(), 3);
        QCOMPARE(listed->at(0).title, QStringLiteral("h11"));
        QCOMPARE(listed->at(2).title, QStringLiteral("h9"));
        // The first draft made is the oldest one, h9. Discarding it twice must remove just that
        // one and leave two.
        QVERIFY(rig.run(rig.client->discard(made[0])));
        QVERIFY(rig.run(rig.client->discard(made[0])));  // already gone: no error
        QCOMPARE(rig.run(rig.client->pendingDrafts())->size(), 2);
    }

    // Shows that progress survives a failed submit on disk. The three files differ in fill and
    // length, so their checksums tell whether the right content reached the right slot.
    void resumeAfterTheSecondUploadFails()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(
            TevraTesterRig::report(), {rig.file("a.txt", 10, false, 'a'), rig.file("b.txt", 20, false, 'b'), rig.file("c.txt", 30, false, 'c')},
            std::nullopt));
        QVERIFY(draft);
        // The second PUT loses its connection.
        rig.service.scriptPrefix("PUT", QStringLiteral("/upload/"), {TevraTesterFakeService::status(200)});
        // Answers scripted for a prefix are used in order: the first PUT takes the 200 above and
        // the second takes this one. The submit ends there with transportFailed, and the third
        // file is not recorded as uploaded.
        rig.service.scriptPrefix("PUT", QStringLiteral("/upload/"), {{0, {}, {}, false, true}});
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::transportFailed());
        const QJsonObject stored = readJson(rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json"));
        // The flag and the list of uploaded IDs are what a later submit resumes from, so both must
        // have been written before the failure is returned. The list holds just the first
        // attachment.
        QCOMPARE(stored.value(QLatin1String("serverDraftCreated")).toBool(), true);
        const QJsonArray attachments = stored.value(QLatin1String("attachments")).toArray();
        QCOMPARE(stored.value(QLatin1String("uploadedAttachmentIDs")).toArray(),
                 QJsonArray{attachments[0].toObject().value(QLatin1String("attachmentID"))});
        // The next submit sends no creation request and asks slots only for the other two.
        rig.service.clearRequests();
        const auto receipt = rig.run(rig.client->submit(*draft));
        QVERIFY(receipt);
        // The path is matched as a prefix, so slot requests and the final submit are counted too.
        // A repeated creation request would make this 4.
        QVERIFY(rig.service.requests("POST", QStringLiteral("/v1/tester/tickets")).size() == 3);  // 2 slots + submit
        const auto slotRequests = rig.service.requests("POST", QStringLiteral("/v1/tester/tickets/") + tevraUUIDText(draft->id) + QStringLiteral("/uploads/"));
        QCOMPARE(slotRequests.size(), 2);
        // Slots are asked for in the record's order, so the second attachment comes first now that
        // the first is done.
        QVERIFY(slotRequests[0].target.endsWith(attachments[1].toObject().value(QLatin1String("attachmentID")).toString()));
        QVERIFY(slotRequests[1].target.endsWith(attachments[2].toObject().value(QLatin1String("attachmentID")).toString()));
        QCOMPARE(rig.service.requests("PUT", QStringLiteral("/upload/")).size(), 2);
        // The fake service files each upload under its attachment ID. Comparing with 30 times 'c'
        // ensures that the third file, not the second again, went to the third slot.
        QCOMPARE(rig.service.uploads.value(attachments[2].toObject().value(QLatin1String("attachmentID")).toString()).md5Base64,
                 md5(QByteArray(30, 'c')).toLatin1());
        QVERIFY(rig.draftFolders().isEmpty());
    }

    // Each row scripts the answer to the final request; creation and upload use the fake service's
    // normal answers. The last column says whether the draft's folder must still exist afterwards.
    void submitAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expires");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("kept");
        // The expiry time is read only with its fraction of a second. This row and the next differ
        // in nothing but ".000".
        QTest::newRow("accepted") << 200 << "2025-03-02T09:30:00.000Z" << QString() << false;
        // The service took it, but its answer does not read: the draft stays and the tester is told so.
        QTest::newRow("expiry without fraction")
            << 200 << "2025-03-02T09:30:00Z"
            << "The tester service answered (HTTP 200), but its answer could not be read, so Corvel cannot tell whether "
               "it arrived. The draft is kept: send it again to finish."
            << true;
        QTest::newRow("500") << 500 << "" << "The tester service failed (HTTP 500). Nothing is lost: try again later." << true;
        // A 404 is reported as an invalid response and also clears the list of finished uploads,
        // which the test body checks separately.
        QTest::newRow("404 resets uploads") << 404 << "" << "The server returned an invalid tester-ticket response." << true;
        QTest::newRow("409") << 409 << "" << "This ticket ID is already associated with different content." << true;
        // The final request accepts 200 but not 201. Ticket creation differs: the upload URL tests
        // answer it with 201 and go on.
        QTest::newRow("201") << 201 << "" << "The server rejected the tester ticket (HTTP 201)." << true;
    }
    void submitAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, expires);
        QFETCH(QString, error);
        QFETCH(bool, kept);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.log", 5)}, std::nullopt));
        QVERIFY(draft);
        // The ticket ID is sent back in upper case, and the accepted row must still succeed:
        // ticket IDs are compared without regard to case. Attachment IDs are stricter, as the
        // "other letter case" row of the next test shows.
        const QJsonObject answer{{QStringLiteral("ticket"), QJsonObject{{QStringLiteral("ticket_id"), tevraUUIDText(draft->id).toUpper()},
                                                                      {QStringLiteral("expires_at"), expires}}}};
        rig.service.script("POST", submitTarget(*draft), {TevraTesterFakeService::json(status, answer)});
        const auto receipt = rig.run(rig.client->submit(*draft));
        QCOMPARE(receipt ? QString() : receipt.error().errorDescription(), error);
        QCOMPARE(!rig.draftFolders().isEmpty(), kept);
        // After a 404 the record forgets its uploads but still counts the ticket as created. The
        // scripted answer is used up by then, so the second submit succeeds after sending the file
        // once more.
        if (status == 404) {
            const QJsonObject stored = readJson(rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json"));
            QVERIFY(stored.value(QLatin1String("uploadedAttachmentIDs")).toArray().isEmpty());
            QVERIFY(stored.value(QLatin1String("serverDraftCreated")).toBool());
            rig.service.clearRequests();
            QVERIFY(rig.run(rig.client->submit(*draft)));
            QCOMPARE(rig.service.requests("PUT", QStringLiteral("/upload/")).size(), 1);  // a fresh slot, a fresh upload
        }
    }

    // The answer to a creation request must name each attachment of the draft exactly once, and
    // each entry must have either an upload URL or already_uploaded set to true. Each refused row
    // breaks one part of that rule, and the last row keeps all of it.
    void draftAnswerChecks_data()
    {
        QTest::addColumn<QString>("uploads");  // JSON; %1 and %2 are the two attachment ids
        QTest::addColumn<bool>("accepted");
        // The number of entries is right, two for two attachments, so only comparing the IDs can
        // refuse this answer.
        QTest::newRow("unknown attachment") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"00000000-0000-4000-8000-000000000000","already_uploaded":true}])" << false;
        // The count is right and both IDs are known, so this is refused only if repeats are
        // noticed. Otherwise the second file would go unsent.
        QTest::newRow("twice the same") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"%1","already_uploaded":true}])" << false;
        QTest::newRow("URL and already uploaded") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"%2","already_uploaded":true,"upload_url":"https://x.example/u"}])" << false;
        QTest::newRow("neither") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"%2","already_uploaded":false}])" << false;
        QTest::newRow("one short") << R"([{"attachment_id":"%1","already_uploaded":true}])" << false;
        // %3 is the second attachment's ID in upper case. Attachment IDs have to match letter for
        // letter.
        QTest::newRow("other letter case") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"%3","already_uploaded":true}])" << false;
        QTest::newRow("both held") << R"([{"attachment_id":"%1","already_uploaded":true},{"attachment_id":"%2","already_uploaded":true}])" << true;
    }
    void draftAnswerChecks()
    {
        QFETCH(QString, uploads);
        QFETCH(bool, accepted);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.txt", 3), rig.file("b.txt", 4)}, std::nullopt));
        const QString folder = rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id);
        const QJsonArray records = readJson(folder + QStringLiteral("/draft-v1.json")).value(QLatin1String("attachments")).toArray();
        const QString a = records[0].toObject().value(QLatin1String("attachmentID")).toString();
        const QString b = records[1].toObject().value(QLatin1String("attachmentID")).toString();
        QString text = uploads;
        // Replacing by name ties each marker to its value. QString::arg fills the lowest-numbered
        // marker left, so in the row with only %1 and %3 the second ID would land in %3 unchanged.
        text.replace(QStringLiteral("%1"), a).replace(QStringLiteral("%2"), b).replace(QStringLiteral("%3"), b.toUpper());
        // The variable name requires a build with Qt's lower-case keyword macros turned off,
        // because "slots" is one of them. The class uses Q_SLOTS for the same reason.
        const QJsonArray slots = QJsonDocument::fromJson(text.toUtf8()).array();
        rig.service.script("POST", QStringLiteral("/v1/tester/tickets"),
                           {TevraTesterFakeService::json(200, {{QStringLiteral("ticket"), QJsonObject{{QStringLiteral("ticket_id"), tevraUUIDText(draft->id).toUpper()}}},
                                                               {QStringLiteral("uploads"), slots}})});
        const auto receipt = rig.run(rig.client->submit(*draft));
        if (accepted) {
            QVERIFY(receipt);
            QVERIFY(rig.service.requests("PUT", QStringLiteral("/upload/")).isEmpty());  // held files are not sent
        } else {
            QCOMPARE(receipt.error(), TevraTesterError::invalidResponse());
            // A refused answer must not mark the ticket as created. With the flag set, the next
            // submit would skip the creation request, as the resume test shows.
            QCOMPARE(readJson(folder + QStringLiteral("/draft-v1.json")).value(QLatin1String("serverDraftCreated")).toBool(), false);
        }
    }

    // Covers two separate checks: which upload URLs the client agrees to use, and which answers to
    // the upload it takes as done.
    void uploadURLs_data()
    {
        QTest::addColumn<QString>("url");     // %1: the service's host
        QTest::addColumn<int>("status");      // the upload's answer
        QTest::addColumn<QString>("error");
        // URL schemes are case-insensitive, so a check that compares text with "https" would
        // wrongly refuse this one.
        QTest::newRow("capital scheme") << "HTTPS://%1/upload/x/y" << 200 << QString();
        // A 412 from the upload is not an error: the submit goes on and succeeds.
        QTest::newRow("412 counts as done") << "https://%1/upload/x/y" << 412 << QString();
        QTest::newRow("403") << "https://%1/upload/x/y" << 403 << "The server rejected the tester ticket (HTTP 403).";
        // For this row and the next the URL itself is refused, so the status is never used and no
        // PUT may be seen.
        QTest::newRow("http") << "http://%1/upload/x/y" << 200 << "The server returned an invalid tester-ticket response.";
        QTest::newRow("user and password") << "https://u:p@%1/upload/x/y" << 200 << "The server returned an invalid tester-ticket response.";
    }
    void uploadURLs()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, error);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.txt", 3)}, std::nullopt));
        const QJsonArray records = readJson(rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json")).value(QLatin1String("attachments")).toArray();
        // The authority includes the port, which the upload has to reach; the host alone would
        // drop it.
        const QString host = QUrl(rig.service.root()).authority();
        rig.service.script("POST", QStringLiteral("/v1/tester/tickets"),
                           {TevraTesterFakeService::json(201, {{QStringLiteral("ticket"), QJsonObject{{QStringLiteral("ticket_id"), tevraUUIDText(draft->id)}}},
                                                               {QStringLiteral("uploads"), QJsonArray{QJsonObject{
                                                                    {QStringLiteral("attachment_id"), records[0].toObject().value(QLatin1String("attachmentID"))},
                                                                    {QStringLiteral("upload_url"), url.arg(host)}}}}})});
        rig.service.scriptPrefix("PUT", QStringLiteral("/upload/"), {TevraTesterFakeService::status(status)});
        const auto receipt = rig.run(rig.client->submit(*draft));
        QCOMPARE(receipt ? QString() : receipt.error().errorDescription(), error);
        // The expected count follows from the URL: plain http or a user part means nothing is
        // sent. The colon in "http:" keeps https addresses from matching.
        const bool sent = !url.startsWith(QLatin1String("http:")) && !url.contains(QLatin1Char('@'));
        QCOMPARE(rig.service.requests("PUT", QStringLiteral("/upload/")).size(), sent ? 1 : 0);
    }

    // The record stays intact and only the staged copy is gone. The submit then ends with
    // transportFailed, unlike a bad record, which gives persistenceFailed.
    void removedCopyFailsTheUpload()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.txt", 3)}, std::nullopt));
        const QString folder = rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id);
        const QString id = readJson(folder + QStringLiteral("/draft-v1.json")).value(QLatin1String("attachments")).toArray()[0].toObject().value(QLatin1String("attachmentID")).toString();
        QFile::remove(folder + QLatin1Char('/') + id);
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::transportFailed());
    }

    // A record from disk names the file to upload: it must stay inside its folder.
    void recordPathsStayInTheDraft_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("id");  // "<same>": the record's own
        QTest::newRow("parent path") << "../../../secret.txt" << "<same>";
        QTest::newRow("absolute path") << "/etc/passwd" << "<same>";
        // Both fields hold the same upper-case text, so they agree with each other. What gets
        // refused is an ID that is not in the form the client writes.
        QTest::newRow("upper-case id") << "<upper>" << "<upper>";
        // Here the file name is the proper one and the ID holds a path, so checking
        // relativeFileName alone would not be enough.
        QTest::newRow("id with a path") << "<same>" << "../x";
    }
    void recordPathsStayInTheDraft()
    {
        QFETCH(QString, relative);
        QFETCH(QString, id);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const auto draft = rig.run(rig.client->prepare(TevraTesterRig::report(), {rig.file("a.txt", 3)}, std::nullopt));
        const QString path = rig.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json");
        QJsonObject record = readJson(path);
        QJsonArray attachments = record.value(QLatin1String("attachments")).toArray();
        QJsonObject attachment = attachments[0].toObject();
        const QString own = attachment.value(QLatin1String("attachmentID")).toString();
        // The attachment's ID is made during prepare and cannot be written in the table, so the
        // rows use markers that are replaced here. Other text is passed through as it is.
        const auto resolve = [&](const QString& v) {
            return v == QStringLiteral("<same>") ? own : v == QStringLiteral("<upper>") ? own.toUpper() : v;
        };
        attachment.insert(QStringLiteral("relativeFileName"), resolve(relative));
        attachment.insert(QStringLiteral("attachmentID"), resolve(id));
        // Qt's JSON values are copies, so an edit must be put back at each level: the attachment
        // into the array, then the array into the record, before the file is written.
        attachments[0] = attachment;
        record.insert(QStringLiteral("attachments"), attachments);
        writeJson(path, record);
        // The record is rejected as a whole before any contact with the service, so not even the
        // creation request goes out.
        QCOMPARE(rig.run(rig.client->submit(*draft)).error(), TevraTesterError::persistenceFailed());
        QVERIFY(rig.service.requests().isEmpty());
    }

    // One unreadable draft must not fail configuration at every launch.
    void unreadableDraftIsSkipped()
    {
        // Three rigs stand for three launches of the application. They share one draft folder,
        // while each has its own client and log.
        TevraTesterRig first;
        QVERIFY(first.configure());
        const auto good = first.run(first.client->prepare(TevraTesterRig::report(QStringLiteral("good")), {}, std::nullopt));
        const auto bad = first.run(first.client->prepare(TevraTesterRig::report(QStringLiteral("bad")), {}, std::nullopt));
        const QString badPath = first.draftRoot + QLatin1Char('/') + tevraUUIDText(bad->id) + QStringLiteral("/draft-v1.json");
        QFile file(badPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text breaks off in the middle of a value, as an interrupted write would leave it, so
        // no field can be read from it.
        file.write("{\"ticketID\": tru");
        // The file object lives until the end of the test, so it must be closed here for the text
        // to be on disk when the second rig reads it.
        file.close();
        // A folder left without a record (a staging that died) is purged.
        QDir().mkpath(first.draftRoot + QStringLiteral("/6f9619ff-8b86-4011-b42d-00c04fc964ff"));

        TevraTesterRig second;
        // The shared folder must be set before configure, which is the step that has to cope with
        // what it finds there.
        second.draftRoot = first.draftRoot;
        QVERIFY(second.configure());
        const auto listed = second.run(second.client->pendingDrafts());
        QVERIFY(listed);
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().title, QStringLiteral("good"));
        // The bad draft is absent from the list without an error, so the log has to name its ID.
        QVERIFY(second.logLines.join(QLatin1Char('\n')).contains(tevraUUIDText(bad->id)));
        // The record as it was is set aside where no purge of folders reaches it.
        const QStringList copies = QDir(first.draftRoot).entryList(
            {tevraUUIDText(bad->id) + QStringLiteral("-draft-v1.corrupt-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(first.draftRoot + QLatin1Char('/') + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must equal the damaged text byte for byte, as it is kept for recovery and not
        // as a repaired version.
        QCOMPARE(copy.readAll(), QByteArray("{\"ticketID\": tru"));
        // The error is persistenceFailed and not draftNotFound, because the folder of the
        // unreadable draft is still in place.
        QCOMPARE(second.run(second.client->submit(*bad)).error(), TevraTesterError::persistenceFailed());
        // It stays, with its staged files, and is copied aside only once.
        TevraTesterRig third;
        third.draftRoot = first.draftRoot;
        QVERIFY(third.configure());
        QVERIFY(third.run(third.client->pendingDrafts()));
        // The unreadable record was met again at the third launch, yet the count remains 1.
        // Without that rule each launch would add another copy.
        QCOMPARE(QDir(first.draftRoot).entryList({tevraUUIDText(bad->id) + QStringLiteral("-draft-v1.corrupt-*.json")}, QDir::Files).size(), 1);
        QVERIFY(!QFileInfo::exists(first.draftRoot + QStringLiteral("/6f9619ff-8b86-4011-b42d-00c04fc964ff")));
        Q_UNUSED(good);
    }

    // A draft whose record is damaged beyond its core fields keeps the
    // tester's words: what reads is written back, the record as it was is
    // kept aside, and the draft sends.
    void damagedDraftKeepsWhatReads()
    {
        TevraTesterRig first;
        QVERIFY(first.configure());
        const auto draft = first.run(first.client->prepare(TevraTesterRig::report(QStringLiteral("kept words")), {}, std::nullopt));
        const QString path = first.draftRoot + QLatin1Char('/') + tevraUUIDText(draft->id) + QStringLiteral("/draft-v1.json");
        QJsonObject record = readJson(path);
        // A number stands where text belongs, and below it a string where a list belongs. Neither
        // field is needed to show the ticket or to send it.
        record.insert(QStringLiteral("testerName"), 5);
        record.insert(QStringLiteral("uploadedAttachmentIDs"), QStringLiteral("none"));
        writeJson(path, record);

        TevraTesterRig second;
        second.draftRoot = first.draftRoot;
        QVERIFY(second.configure());
        const auto listed = second.run(second.client->pendingDrafts());
        QVERIFY(listed);
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().title, QStringLiteral("kept words"));
        // The file is read only after the second client has listed the drafts, so it shows the
        // repaired record. The name that could not be read is dropped, and the ticket's text is
        // the same as before.
        const QJsonObject written = readJson(path);
        QVERIFY(!written.contains(QLatin1String("testerName")));
        QCOMPARE(written.value(QLatin1String("text")), record.value(QLatin1String("text")));
        QCOMPARE(QDir(first.draftRoot)
                     .entryList({tevraUUIDText(draft->id) + QStringLiteral("-draft-v1.corrupt-*.json")}, QDir::Files)
                     .size(),
                 1);
        // The repaired record must be complete enough to send, with the damaged list of uploads no
        // longer in the way.
        QVERIFY(second.run(second.client->submit(*draft)));
    }

    void notConfiguredTouchesNothing()
    {
        TevraTesterRig rig;
        // The draft is built by hand because prepare is refused without configuration. Its ID
        // belongs to no folder, yet the answer must be notConfigured and not draftNotFound, so
        // configuration is checked first.
        const TevraTesterDraft draft{QUuid::createUuid(), QStringLiteral("t"), QDateTime::currentDateTimeUtc(), 0};
        QCOMPARE(rig.run(rig.client->prepare(TevraTesterRig::report(), {}, std::nullopt)).error(), TevraTesterError::notConfigured());
        QCOMPARE(rig.run(rig.client->pendingDrafts()).error(), TevraTesterError::notConfigured());
        QCOMPARE(rig.run(rig.client->submit(draft)).error(), TevraTesterError::notConfigured());
        QCOMPARE(rig.run(rig.client->discard(draft)).error(), TevraTesterError::notConfigured());
        // The refused calls must not even create the draft folder as a side effect.
        QVERIFY(!QFileInfo::exists(rig.draftRoot));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included here,
// after the full class definition.
CORVEL_TEST_CLASS(TestTevraTesterTickets)
#include "tst_tester_tickets.moc"
