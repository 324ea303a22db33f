// The public records: report and context checks, the service's JSON, the
// derived ticket properties, dates and error sentences.
#include "CorvelTest.h"
#include "TevraTesterModel.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// A ticket with nothing optional in it: no messages, tester status or permission flags. Tests add
// or remove one thing at a time from a fresh copy, so a changed outcome comes from that one field.
// One date has a fraction and the other has none, which covers both forms.
QJsonObject ticketJson()
{
    return QJsonDocument::fromJson(R"({
        "ticket_id": "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b11", "display_status": "open", "title": "Crash",
        "attachments": [], "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05.250Z"})")
        .object();
}

}  // namespace

// Needs no rig, client or service: these are checks on values alone. Most are tables in which a
// single column holds either the expected error or an empty text for success, and the limits are
// tested on both sides.
class TestTevraTesterModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportFields_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("steps");  // "<absent>" leaves it out
        QTest::addColumn<QString>("expected");  // error sentence, or the stored title
        // A QString column can't hold "no value", and an empty or blank text is itself a case to
        // test, so a marker stands for nullopt.
        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("trimmed") << QStringLiteral("  Crash on run\n") << QStringLiteral("x") << absent
                                 << QStringLiteral("Crash on run");
        QTest::newRow("blank title") << QStringLiteral(" \n ") << QStringLiteral("x") << absent
                                     << QStringLiteral("title must contain 1...160 UTF-16 code units");
        QTest::newRow("160 units") << QString(160, QLatin1Char('a')) << QStringLiteral("x") << absent
                                   << QString(160, QLatin1Char('a'));
        QTest::newRow("161 units") << QString(161, QLatin1Char('a')) << QStringLiteral("x") << absent
                                   << QStringLiteral("title must contain 1...160 UTF-16 code units");
        // 159 letters and one emoji are 160 characters but 161 UTF-16 units, as the emoji takes
        // two. The limit is on units, so this is refused.
        QTest::newRow("astral counts two") << QString(159, QLatin1Char('a')) + QString::fromUtf8("😀")
                                           << QStringLiteral("x") << absent
                                           << QStringLiteral("title must contain 1...160 UTF-16 code units");
        // Title and text are both empty and only the title is reported, which fixes the order of
        // the checks.
        QTest::newRow("title first") << QString() << QString() << absent
                                     << QStringLiteral("title must contain 1...160 UTF-16 code units");
        // The steps are optional, but once given they must have content: two blanks trim to length
        // 0. A caller with nothing to say has to pass nullopt.
        QTest::newRow("blank optional refused") << QStringLiteral("t") << QStringLiteral("x") << QStringLiteral("  ")
                                                << QStringLiteral("reproductionSteps must contain 1...10000 UTF-16 code units");
        QTest::newRow("text too long") << QStringLiteral("t") << QString(20001, QLatin1Char('b')) << absent
                                       << QStringLiteral("text must contain 1...20000 UTF-16 code units");
    }
    void reportFields()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        const auto report = TevraTesterReport::make(
            title, text, steps == QStringLiteral("<absent>") ? std::nullopt : std::optional(steps), std::nullopt,
            std::nullopt, TevraTesterPriority::p1);
        // One comparison serves both outcomes: the stored title on success and the sentence on
        // failure. A row that succeeds by mistake shows its title in place of the sentence.
        QCOMPARE(report ? report->title : report.error().errorDescription(), expected);
    }

    void contextChecks_data()
    {
        QTest::addColumn<QString>("device");  // "<absent>" leaves it out
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");  // empty: accepted
        const QString none = QStringLiteral("<absent>");
        QTest::newRow("empty device") << QString() << 0 << QString() << QVariant() << QStringLiteral("deviceModel must contain 1...50 UTF-16 code units");
        // Fifty blanks are accepted, so the device model is measured as given and not trimmed
        // first, unlike the title of a report.
        QTest::newRow("50 units") << QString(50, QLatin1Char(' ')) << 0 << QString() << QVariant() << QString();
        QTest::newRow("51 units") << QString(51, QLatin1Char('d')) << 0 << QString() << QVariant() << QStringLiteral("deviceModel must contain 1...50 UTF-16 code units");
        // One of the 21 names is invalid as well (see the loop in contextChecks). Expecting the
        // sentence about the number shows that the count is checked before the names.
        QTest::newRow("21 fields") << none << 21 << QString() << QVariant() << QStringLiteral("At most 20 custom fields are allowed");
        QTest::newRow("20 fields") << none << 20 << QString() << QVariant() << QString();
        QTest::newRow("one letter") << none << 0 << QStringLiteral("a") << QVariant(true) << QString();
        // One letter and 39 underscores make exactly 40, the longest name allowed. The next row
        // has 1 + 40 = 41.
        QTest::newRow("40 chars") << none << 0 << QStringLiteral("a") + QString(39, QLatin1Char('_')) << QVariant(true) << QString();
        QTest::newRow("41 chars") << none << 0 << QStringLiteral("a") + QString(40, QLatin1Char('b')) << QVariant(true) << QStringLiteral("Invalid custom field name");
        QTest::newRow("digit first") << none << 0 << QStringLiteral("1a") << QVariant(true) << QStringLiteral("Invalid custom field name");
        QTest::newRow("hyphen") << none << 0 << QStringLiteral("a-b") << QVariant(true) << QStringLiteral("Invalid custom field name");
        // Guards the end of the name check: in a regular expression, $ also matches just before a
        // final newline, so a pattern anchored that way would let this name through.
        QTest::newRow("trailing newline") << none << 0 << QStringLiteral("ab\n") << QVariant(true) << QStringLiteral("Invalid custom field name");
        // Close to the largest double, about 1.8e308, but still finite, so size alone is no reason
        // to refuse a number.
        QTest::newRow("1e308") << none << 0 << QStringLiteral("n") << QVariant(1e308) << QString();
        QTest::newRow("infinity") << none << 0 << QStringLiteral("n") << QVariant(std::numeric_limits<double>::infinity()) << QStringLiteral("Custom field numbers must be finite");
        QTest::newRow("nan") << none << 0 << QStringLiteral("n") << QVariant(std::nan("")) << QStringLiteral("Custom field numbers must be finite");
        QTest::newRow("200 text") << none << 0 << QStringLiteral("s") << QVariant(QString(200, QLatin1Char('v'))) << QString();
        QTest::newRow("201 text") << none << 0 << QStringLiteral("s") << QVariant(QString(201, QLatin1Char('v'))) << QStringLiteral("Custom field strings must not exceed 200 UTF-16 code units");
    }
    void contextChecks()
    {
        QFETCH(QString, device);
        QFETCH(int, fields);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        TevraProperties custom;
        // Index 0 gives the invalid name "1bad" and the others f1, f2 and so on, so 21 fields
        // contain exactly one bad name.
        for (int i = 0; i < fields; ++i)
            custom.insert(i == 0 ? QStringLiteral("1bad") : QStringLiteral("f%1").arg(i), true);
        // At 20 fields the count is allowed, so the bad name is swapped for f0. One out and one in
        // keeps the number at 20, and the row can succeed.
        if (fields == 20)
            custom.remove(QStringLiteral("1bad")), custom.insert(QStringLiteral("f0"), true);
        // The value is passed on in its own type. Sent through toString, infinity and NaN would
        // become texts and never reach the check for finite numbers.
        if (!key.isEmpty()) {
            if (value.typeId() == QMetaType::Bool)
                custom.insert(key, value.toBool());
            else if (value.typeId() == QMetaType::Double)
                custom.insert(key, value.toDouble());
            else
                custom.insert(key, value.toString());
        }
        const auto context = TevraTesterContext::make(
            device == QStringLiteral("<absent>") ? std::nullopt : std::optional(device), std::nullopt, custom);
        QCOMPARE(context ? QString() : context.error().errorDescription(), error);
        if (context && device != QStringLiteral("<absent>"))
            QCOMPARE(*context->deviceModel, device);  // stored untrimmed
    }

    void ticketDecoding()
    {
        auto ticket = TevraTesterTicket::fromJson(ticketJson());
        QVERIFY(ticket);
        // Messages missing from the JSON stay unset and don't become an empty list, so "not
        // loaded" and "none" can be told apart.
        QVERIFY(!ticket->messages);
        // The fraction .250 has to arrive as 250 ms.
        QCOMPARE(ticket->updatedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 250), Qt::UTC));
        // Writing and reading back must lose nothing, the milliseconds and the unset messages
        // included.
        QCOMPARE(TevraTesterTicket::fromJson(ticket->toJson()), ticket);

        // An empty list is fine, as the basic ticket shows, but a missing one is not: the field is
        // required.
        QJsonObject noAttachments = ticketJson();
        noAttachments.remove(QStringLiteral("attachments"));
        QVERIFY(!TevraTesterTicket::fromJson(noAttachments));

        QJsonObject badMessage = ticketJson();
        badMessage.insert(QStringLiteral("messages"), QJsonDocument::fromJson(R"([{"message_id":
            "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b12", "author": "robot", "text": "", "attachment_ids": [],
            "created_at": "2026-01-02T03:04:05Z"}])").array());
        // One message that can't be decoded makes the whole ticket fail; it isn't silently left
        // out of the conversation.
        QVERIFY(!TevraTesterTicket::fromJson(badMessage));

        // An unknown status is refused and not mapped to a default, which could file the ticket in
        // the wrong section.
        QJsonObject unknownStatus = ticketJson();
        unknownStatus.insert(QStringLiteral("tester_status"), QStringLiteral("hidden"));
        QVERIFY(!TevraTesterTicket::fromJson(unknownStatus));

        // QUuid::fromString accepts braces, so this row fails if decoding relies on it alone.
        QJsonObject bracedID = ticketJson();
        bracedID.insert(QStringLiteral("ticket_id"), QStringLiteral("{1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b11}"));
        QVERIFY(!TevraTesterTicket::fromJson(bracedID));
    }

    // The section numbers are the enum's values: 0 for active, 1 for awaiting verification and 2
    // for archived. An explicit tester status goes before everything else; without one, closed
    // means archived. The flags can_reply and can_change_tester_status override what would follow
    // from the status.
    void derivedProperties_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bool>("statusChange");
        QTest::newRow("archived wins") << R"({"tester_status":"archived","awaiting_verification":true})" << 2 << true << false;
        QTest::newRow("closed is archived") << R"({"display_status":"closed"})" << 2 << false << false;
        // The tester's own "active" keeps the closed ticket in section 0, yet replying stays off,
        // because that depends on display_status when can_reply is missing.
        QTest::newRow("active on closed") << R"({"display_status":"closed","tester_status":"active"})" << 0 << false << false;
        // The service may allow replies on a closed ticket. The section stays 2, so permission and
        // filing are independent of each other.
        QTest::newRow("closed can reply") << R"({"display_status":"closed","can_reply":true,"can_change_tester_status":true})" << 2 << true << true;
        QTest::newRow("awaiting") << R"({"awaiting_verification":true})" << 1 << true << false;
    }
    void derivedProperties()
    {
        QFETCH(QString, extra);
        QFETCH(int, section);
        QFETCH(bool, reply);
        QFETCH(bool, statusChange);
        QJsonObject json = ticketJson();
        const QJsonObject more = QJsonDocument::fromJson(extra.toUtf8()).object();
        // Lays the row's fields over the basic ticket, replacing those of the same name such as
        // display_status.
        for (auto it = more.begin(); it != more.end(); ++it)
            json.insert(it.key(), it.value());
        const auto ticket = TevraTesterTicket::fromJson(json);
        QVERIFY(ticket);
        // Compares plain numbers, so reordering the enum would break this table.
        QCOMPARE(int(ticket->conversationSection()), section);
        QCOMPARE(ticket->allowsReply(), reply);
        QCOMPARE(ticket->allowsTesterStatusChange(), statusChange);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Z") << "2026-03-04T10:00:00Z" << true;
        QTest::newRow("fraction") << "2026-03-04T10:00:00.123456Z" << true;
        // 12:00 at +02:00 is 10:00 UTC, the same instant as in the other valid rows, so one
        // expected value fits them all.
        QTest::newRow("offset") << "2026-03-04T12:00:00+02:00" << true;
        // Without a zone the instant would depend on the machine's local time, so it is refused.
        QTest::newRow("no zone") << "2026-03-04T10:00:00" << false;
        QTest::newRow("date only") << "2026-03-04" << false;
        QTest::newRow("space") << "2026-03-04 10:00:00Z" << false;
        QTest::newRow("month 13") << "2026-13-04T10:00:00Z" << false;
        QTest::newRow("trailing newline") << "2026-03-04T10:00:00Z\n" << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto date = tevraTesterParseDate(text);
        QCOMPARE(bool(date), valid);
        // Compares whole seconds, because the row with .123456 would otherwise differ from the
        // common expected time.
        if (valid)
            QCOMPARE(date->toSecsSinceEpoch(), QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
    }

    void uuids_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lower") << "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b11" << true;
        QTest::newRow("upper") << "1F0E8A52-5D43-4C2B-9A55-0C6A9D6E7B11" << true;
        QTest::newRow("braced") << "{1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b11}" << false;
        QTest::newRow("no hyphens") << "1f0e8a525d434c2b9a550c6a9d6e7b11" << false;
        // Still 36 characters with four hyphens (7-5-4-4-12), so checking the length and the
        // number of hyphens isn't enough.
        QTest::newRow("hyphen moved") << "1f0e8a5-25d43-4c2b-9a55-0c6a9d6e7b11" << false;
        QTest::newRow("one short") << "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b1" << false;
        QTest::newRow("not hex") << "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b1g" << false;
        // One digit short, with the newline making up the 36 characters, so a length check alone
        // would accept it.
        QTest::newRow("trailing newline") << "1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b1\n" << false;
        // U+0661 is an Arabic digit one. QChar::isDigit accepts it, but it is no hexadecimal
        // digit.
        QTest::newRow("other digit") << QStringLiteral("1f0e8a52-5d43-4c2b-9a55-0c6a9d6e7b1\u0661") << false;
        QTest::newRow("empty") << "" << false;
    }
    void uuids()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto id = tevraTesterParseUUID(text);
        QCOMPARE(bool(id), valid);
        // Upper case is accepted on input but never given back: the text form is lower case, so
        // one id can't appear in two spellings.
        if (valid)
            QCOMPARE(tevraUUIDText(*id), text.toLower());
    }

    void sentencesAndRawValues()
    {
        // A failing service is not a refusal: the tester is told nothing is lost.
        QCOMPARE(TevraTesterError::rejected(503).errorDescription(),
                 QStringLiteral("The tester service failed (HTTP 503). Nothing is lost: try again later."));
        // A 4xx names a refusal of this ticket, so the sentence doesn't suggest trying again as
        // the one for 503 does.
        QCOMPARE(TevraTesterError::rejected(422).errorDescription(),
                 QStringLiteral("The server rejected the tester ticket (HTTP 422)."));
        // The reason passes through unchanged, which is how the field sentences tested above reach
        // the user.
        QCOMPARE(TevraTesterError::invalidReport(QStringLiteral("x y")).errorDescription(), QStringLiteral("x y"));
        // Raw values are case-sensitive: "p1" gives no priority at all, and not the nearest match.
        QVERIFY(!tevraTesterPriorityFromRaw(QStringLiteral("p1")));
        QCOMPARE(tevraTesterPriorityFromRaw(QStringLiteral("P1")), TevraTesterPriority::p1);
    }
};

CORVEL_TEST_CLASS(TestTevraTesterModel)
#include "tst_tester_model.moc"
