// The feedback values, the sanitizer's table of secrets and the client's
// wire format and retries against the loopback service.
#include "TevraTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

namespace {

// Settings for a client without a facade around it. Waits are written to the given list, which
// must outlive the client. Each call draws new user and installation IDs, so a submission prepared
// under one call's settings does not belong to another's; tests that need the same identity copy
// the settings instead.
TevraFeedbackClient::Settings clientSettings(TevraTestRig& rig, QList<double>* sleeps)
{
    TevraFeedbackClient::Settings s;
    s.endpoint = QUrl(rig.service->root());
    s.apiKey = QStringLiteral("test-key");
    s.metadata = *rig.collaborators().metadataProvider();
    s.userID = tevraUUIDText(QUuid::createUuid());
    s.installationID = tevraUUIDText(QUuid::createUuid());
    s.distributionChannel = TevraDistributionChannel::developerID;
    s.transport = rig.transport;
    s.uuid = [] { return QUuid::createUuid(); };
    s.log = TevraLog(rig.logger);
    s.sleep = [sleeps](double seconds) { sleeps->append(seconds); };
    return s;
}

// Builds a receipt that names the request's own ID, as the client demands. The two options bend
// one thing each: another status word, or the ID in capitals.
TevraFakeService::Reply receipt(const TevraFakeService::Request& request, const QByteArray& status = "ok",
                                bool upper = false)
{
    QString id = QJsonDocument::fromJson(request.body).object().value(QLatin1String("request_id")).toString();
    if (upper)
        id = id.toUpper();
    return {201, "{\"status\":\"" + status + "\",\"feedback\":{\"feedback_id\":\"" + id.toUtf8() + "\"}}", {}};
}

TevraFeedbackAttachment attachment(const QString& name = QStringLiteral("a.txt"), qsizetype size = 10)
{
    // The result is used without a check, so callers must pass a name and a size that the
    // attachment rules accept.
    return *TevraFeedbackAttachment::make(name, QStringLiteral("text/plain"), QByteArray(size, 'a'));
}

}  // namespace

// Two tables share the work: the first asks only that the secret is gone, whatever takes its
// place, and the second fixes the exact output. A new rule usually needs a row in both.
class TestTevraSanitizer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Secrets that must never leave, each inside a log line.
    void secretsLeaveNothing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer header") << "Authorization: Bearer eyJhbGciOi.J9xx" << "eyJhbGciOi.J9xx";
        QTest::newRow("basic header") << "Authorization: Basic dXNlcjpodW50ZXIy" << "dXNlcjpodW50ZXIy";
        QTest::newRow("proxy basic") << "Proxy-Authorization: Basic cm9vdDpzM2NyZXQ=" << "cm9vdDpzM2NyZXQ=";
        QTest::newRow("bare api key") << "api_key=sk-live-1234567890" << "sk-live-1234567890";
        QTest::newRow("api key colon") << "X-Api-Key: abcDEF123456" << "abcDEF123456";
        QTest::newRow("quoted api key") << "{\"api_key\": \"sk-quoted-98765\"}" << "sk-quoted-98765";
        QTest::newRow("single-quoted") << "config = {'token': 'tok-single-555'}" << "tok-single-555";
        // The key name has a prefix joined by an underscore and must still be caught, while
        // "mytoken" in the second table, joined without one, must be left as it is.
        QTest::newRow("prefixed env key") << "OPENAI_API_KEY=sk-proj-abcdef123" << "sk-proj-abcdef123";
        QTest::newRow("access token") << "access_token=ya29.a0AfH6SMB" << "ya29.a0AfH6SMB";
        QTest::newRow("refresh token json") << "{\"refresh_token\":\"1//0gRefresh\"}" << "1//0gRefresh";
        QTest::newRow("token in query") << "GET /cb?token=qstok123&x=1 HTTP/1.1" << "qstok123";
        QTest::newRow("password") << "password=hunter2" << "hunter2";
        QTest::newRow("db password") << "db-password: Tr0ub4dor" << "Tr0ub4dor";
        QTest::newRow("quoted password") << "{\"password\":\"correct horse\"}" << "correct horse";
        QTest::newRow("client secret") << "client_secret=cs_5566" << "cs_5566";
        QTest::newRow("email") << "sent to jane.doe@example.com today" << "jane.doe@example.com";
        // Here the secret is the query string, not the host: the address as a whole has to go.
        QTest::newRow("url with token") << "fetch https://api.example.com/v1?key=zzz" << "key=zzz";
        // What must go is the user's name within the path; the table does not say what happens to
        // the rest of the line.
        QTest::newRow("home path") << "File \"/home/alice/project/app.py\", line 3" << "alice";
        // The home folder is read when the table is built, so this row tests the path of whoever
        // runs it.
        QTest::newRow("own home") << "File \"" + QDir::homePath() + "/p/app.py\"" << QDir::homePath();
    }
    void secretsLeaveNothing()
    {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        const QString clean = TevraDiagnosticSanitizer::sanitize(line);
        // The sanitized line is printed on failure, which shows what was left of the secret.
        QVERIFY2(!clean.contains(secret), qPrintable(clean));
    }

    // The rules' own listed results still hold.
    void listedResults_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("empty") << "" << "";
        // The zero-width joiner counts with the control characters, so a text made only of these
        // becomes empty.
        QTest::newRow("only controls") << "\u0001\u0002\u200D" << "";
        // Only the escape character itself is dropped. The "[31m" after it is plain text and
        // stays, as do the tab, the carriage return and the line feed.
        QTest::newRow("escape removed, tabs stay") << "\u001B[31mred\tx\r\n" << "[31mred\tx\r\n";
        QTest::newRow("zwj and bom") << "a\u200Db\uFEFFc" << "abc";
        QTest::newRow("token") << "token=abc" << "token=[REDACTED]";
        // The key keeps its spelling, but the separator and the spaces around it are rewritten as
        // a single "=".
        QTest::newRow("API-KEY spaced") << "API-KEY : abc" << "API-KEY=[REDACTED]";
        QTest::newRow("Api_Key") << "Api_Key=abc" << "Api_Key=[REDACTED]";
        // This row and the next keep the rule from spreading: "token" inside a longer word, at its
        // end or its start, is not a key.
        QTest::newRow("mytoken stays") << "mytoken=abc" << "mytoken=abc";
        QTest::newRow("tokenizer stays") << "tokenizer: abc" << "tokenizer: abc";
        QTest::newRow("token at start") << "token: abc" << "token=[REDACTED]";
        // The scheme word comes out as "Bearer" whatever its case was in the input.
        QTest::newRow("lower bearer") << "bearer abc.def" << "Bearer [REDACTED]";
        // Two marks are expected: one stands for the scheme word, which is taken as the header's
        // value, and one for the credential after it. With a single mark, either the word or the
        // credential would still be there.
        QTest::newRow("header") << "Authorization: Bearer xyz" << "Authorization=[REDACTED] [REDACTED]";
        // The address runs to the next space, so the full stop after it is swallowed too.
        QTest::newRow("url and stop") << "see https://x.org/a. next" << "see [URL REDACTED] next";
        QTest::newRow("email") << "a@b.co" << "[EMAIL REDACTED]";
    }
    void listedResults()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(TevraDiagnosticSanitizer::sanitize(input), output);
    }

    void sizeCap()
    {
        const QString marker = QStringLiteral("\n[TRUNCATED BY TEVRALITE]");
        // 524288 bytes, 512 KiB, is the largest text that passes unchanged.
        QCOMPARE(TevraDiagnosticSanitizer::sanitize(QString(524288, QLatin1Char('a'))).size(), 524288);
        const QString cut = TevraDiagnosticSanitizer::sanitize(QString(524289, QLatin1Char('a')));
        // One byte more and the text is cut to 524256 bytes. The marker adds 25, a line feed and
        // 24 characters, which makes 524281 and stays under the cap.
        QCOMPARE(cut.toUtf8().size(), 524281);
        QVERIFY(cut.endsWith(marker));
        // A cut inside a three-byte character ends in U+FFFD.
        const QString wide = QString(524255, QLatin1Char('a')) + QString(100, QChar(0x20AC));
        const QString wideCut = TevraDiagnosticSanitizer::sanitize(wide);
        QVERIFY(wideCut.endsWith(QString(QChar(0xFFFD)) + marker));
    }
};

class TestTevraFeedbackValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attachmentRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("error");
        const QString nameRule = QStringLiteral(
            "Attachment names must be 1...120 UTF-16 code units without path separators or control characters");
        QTest::newRow("120 units") << QString(120, QLatin1Char('n')) << "text/plain" << qsizetype(1) << "";
        QTest::newRow("121 units") << QString(121, QLatin1Char('n')) << "text/plain" << qsizetype(1) << nameRule;
        // The emoji is a surrogate pair, so the name has 59 + 2 + 60 = 121 units although a reader
        // sees 120 characters. The limit counts units.
        QTest::newRow("emoji counts two") << QString(59, QLatin1Char('n')) + QStringLiteral("😀") + QString(60, QLatin1Char('n'))
                                          << "text/plain" << qsizetype(1) << nameRule;
        QTest::newRow("tab") << "a\tb" << "text/plain" << qsizetype(1) << nameRule;
        QTest::newRow("slash") << "a/b" << "text/plain" << qsizetype(1) << nameRule;
        QTest::newRow("backslash") << "a\\b" << "text/plain" << qsizetype(1) << nameRule;
        QTest::newRow("empty name") << "" << "text/plain" << qsizetype(1) << nameRule;
        // Types are compared case by case, so the capital form is unsupported, and the message
        // repeats it as it was given.
        QTest::newRow("upper mime") << "a.png" << "IMAGE/PNG" << qsizetype(1) << "Unsupported attachment type: IMAGE/PNG";
        // Both the size and the type are wrong here. The expected text is the one about emptiness,
        // which fixes the order of the two checks.
        QTest::newRow("empty before type") << "a.x" << "x/y" << qsizetype(0) << "Attachments must not be empty";
        // 15 * 1024 * 1024 = 15728640 is still accepted; the next row is one byte over.
        QTest::newRow("15 MiB") << "a.txt" << "text/plain" << qsizetype(15728640) << "";
        QTest::newRow("15 MiB + 1") << "a.txt" << "text/plain" << qsizetype(15728641)
                                    << "Attachments exceed the 15 MiB decoded limit.";
    }
    void attachmentRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(qsizetype, size);
        QFETCH(QString, error);
        // The bytes are plain filler even for the PNG type, so what the rows test is the name, the
        // type and the size.
        const auto made = TevraFeedbackAttachment::make(name, mime, QByteArray(size, 'x'));
        QCOMPARE(made ? QString() : made.error().errorDescription(), error);
    }

    void filesAreReadOnceAndBounded()
    {
        const QString folder = CorvelTest::sandboxRoot() + QStringLiteral("/attach");
        QDir().mkpath(folder);
        auto write = [&](const QString& name, qsizetype size) {
            QFile f(folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        };
        // The capital extension checks that the type is found without regard to case, while the
        // name below keeps its spelling.
        write(QStringLiteral("Report.LOG"), 5);
        write(QStringLiteral("notes.md"), 5);
        // Each of these two files is under the 15 MiB limit by itself; together they make 16 MiB,
        // so the load below can fail only on the sum.
        write(QStringLiteral("one.txt"), 8 * 1024 * 1024);
        write(QStringLiteral("two.txt"), 8 * 1024 * 1024);
        const auto log = TevraFeedbackAttachment::fromFile(folder + QStringLiteral("/Report.LOG"));
        QVERIFY(log);
        QCOMPARE(log->mimeType(), QStringLiteral("text/plain"));
        QCOMPARE(log->name(), QStringLiteral("Report.LOG"));
        QCOMPARE(TevraFeedbackAttachment::fromFile(folder + QStringLiteral("/notes.md")).error().errorDescription(),
                 QStringLiteral("Unsupported attachment extension"));
        QCOMPARE(TevraFeedbackAttachment::load({folder + QStringLiteral("/one.txt"), folder + QStringLiteral("/two.txt")},
                                               TevraFeedbackAttachment::maximumTotalDecodedBytes)
                     .error()
                     .kind,
                 TevraFeedbackError::Case::attachmentsTooLarge);
        const QString four = folder + QStringLiteral("/Report.LOG");
        // Four files of 5 bytes make 20, well below the limit of 100 given here. The count is
        // therefore what gets refused.
        QCOMPARE(TevraFeedbackAttachment::load({four, four, four, four}, 100).error().kind,
                 TevraFeedbackError::Case::tooManyAttachments);
        // A FIFO is refused without blocking; a folder too.
        const QString fifo = folder + QStringLiteral("/pipe.txt");
        // mkfifo fails if the path already exists, so the sandbox must not hold a pipe from an
        // earlier run.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody
        // does so here, so a plain open would hang the test and not merely fail it.
        QCOMPARE(TevraFeedbackAttachment::fromFile(fifo).error().kind, TevraFeedbackError::Case::attachmentsTooLarge);
        // The folder's name has no extension, yet the error is not the one about extensions. What
        // kind of file it is gets settled first, and anything but a regular file is reported as
        // too large.
        QCOMPARE(TevraFeedbackAttachment::fromFile(folder).error().kind, TevraFeedbackError::Case::attachmentsTooLarge);
    }

    void contextRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("build_2") << "build_2" << true;
        QTest::newRow("2build") << "2build" << false;
        QTest::newRow("build-2") << "build-2" << false;
        QTest::newRow("41 chars") << QString(41, QLatin1Char('a')) << false;
        QTest::newRow("40 chars") << QString(40, QLatin1Char('a')) << true;
        // In many regular expressions "$" also matches just before a final line feed. This row
        // fails if the name check is anchored that way.
        QTest::newRow("trailing line feed") << "build\n" << false;
    }
    void contextRules()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        // The first two arguments stay empty, so the custom field alone decides whether the
        // context is valid.
        const auto context = TevraFeedbackContext::make({}, {}, {{key, TevraPropertyValue(true)}});
        QCOMPARE(bool(context), valid);
        if (!valid)
            QCOMPARE(context.error().errorDescription(), QStringLiteral("Invalid custom field name"));
    }

    void descriptions()
    {
        QCOMPARE(TevraFeedbackError::rejected(503).errorDescription(), QStringLiteral("The server rejected feedback (HTTP 503)."));
        QCOMPARE(TevraError::notConfigured().errorDescription(), QStringLiteral("KoTevraLite is not configured"));
    }
};

// These tests drive the client directly. prepare checks and freezes a submission, and submit sends
// it and judges the answer; the service's recorded requests and the list of waits show what
// happened between the two.
class TestTevraFeedbackClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireFormat()
    {
        TevraTestRig rig;
        QList<double> sleeps;
        TevraFeedbackClient client(clientSettings(rig, &sleeps));
        // The receipt returns the ID in capitals and must still be accepted, so IDs are matched
        // without regard to case.
        rig.service->setDefault([](const TevraFakeService::Request& r) { return receipt(r, "ok", true); });
        const auto submission = client.prepare(QStringLiteral("  hello"), {attachment()}, false, std::nullopt);
        QVERIFY(submission);
        QVERIFY(client.submit(*submission));
        const auto request = rig.service->requests("/f").first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("x-api-key"), QByteArray("test-key"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // The leading spaces arrive unchanged. Trimming serves only to find blank text, and the
        // user's words are sent as written.
        QCOMPARE(body.value(QLatin1String("text")).toString(), QStringLiteral("  hello"));
        // A missing key reads as undefined, for which isNull is false. This line therefore asks
        // for a session_id that is present and null, unlike the keys below, which must be absent.
        QVERIFY(body.value(QLatin1String("session_id")).isNull());
        QVERIFY(!body.contains(QLatin1String("identifier_for_vendor")));
        const QJsonObject context = body.value(QLatin1String("client_context")).toObject();
        QCOMPARE(context.value(QLatin1String("distribution_channel")).toString(), QStringLiteral("developer_id"));
        QVERIFY(!context.contains(QLatin1String("device_model")));
        QVERIFY(!context.contains(QLatin1String("custom_fields")));
        const QJsonObject wire = body.value(QLatin1String("attachments")).toArray().first().toObject();
        // Ten letters "a" encode as three full groups, "YWFh" three times, and one byte left over,
        // "YQ==".
        QCOMPARE(wire.value(QLatin1String("data_base64")).toString(), QStringLiteral("YWFhYWFhYWFhYQ=="));
        QCOMPARE(wire.value(QLatin1String("type")).toString(), QStringLiteral("text/plain"));
        // The raw bytes are compared because parsing would hide the order of the keys and the
        // spacing, and both are part of what is fixed here.
        QVERIFY(request.body.startsWith("{\"attachments\":[{\"data_base64\""));
    }

    void textLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("8000") << QString(8000, QLatin1Char('a')) << true;
        QTest::newRow("8001") << QString(8001, QLatin1Char('a')) << false;
        // Text made only of white space counts as empty.
        QTest::newRow("blank") << " \n\t " << false;
    }
    void textLimits()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        TevraTestRig rig;
        QList<double> sleeps;
        TevraFeedbackClient client(clientSettings(rig, &sleeps));
        QCOMPARE(bool(client.prepare(text, {}, false, std::nullopt)), valid);
    }

    void diagnostics()
    {
        TevraTestRig rig;
        QList<double> sleeps;
        auto settings = clientSettings(rig, &sleeps);
        settings.diagnosticLogProvider = [] { return std::optional<QString>(QStringLiteral("token=abc")); };
        TevraFeedbackClient client(settings);
        // Three attachments are allowed by themselves. The diagnostic log takes a place of its
        // own, so asking for it makes four and is refused.
        const QList<TevraFeedbackAttachment> three{attachment(), attachment(), attachment()};
        QCOMPARE(client.prepare(QStringLiteral("x"), three, true, std::nullopt).error().kind,
                 TevraFeedbackError::Case::tooManyAttachments);
        const auto one = client.prepare(QStringLiteral("x"), {attachment()}, true, std::nullopt);
        QCOMPARE(one->attachments.last().name(), QStringLiteral("diagnostics.txt"));
        // The provider gave "token=abc"; the log goes through the sanitizer before it is attached.
        QCOMPARE(one->attachments.last().data(), QByteArray("token=[REDACTED]"));
        // Having no log to give is not an error: the same three attachments now pass, with nothing
        // added.
        settings.diagnosticLogProvider = []() -> tl::expected<std::optional<QString>, QString> { return std::nullopt; };
        QCOMPARE(TevraFeedbackClient(settings).prepare(QStringLiteral("x"), three, true, std::nullopt)->attachments.size(), 3);
        // A provider that fails does stop the preparation. The user asked for the log, so the
        // feedback is not quietly prepared without it.
        settings.diagnosticLogProvider = []() -> tl::expected<std::optional<QString>, QString> {
            return tl::unexpected(QStringLiteral("no"));
        };
        QCOMPARE(TevraFeedbackClient(settings).prepare(QStringLiteral("x"), {}, true, std::nullopt).error().kind,
                 TevraFeedbackError::Case::diagnosticsFailed);
    }

    // Statuses against the facade's delays (waits recorded, not slept).
    void statuses_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        // Four requests are one attempt and three retries. A list of one status repeats it for all
        // of them.
        QTest::newRow("503 always") << QList<int>{503} << 4 << "Feedback could not be delivered after bounded retries.";
        QTest::newRow("503 then ok") << QList<int>{503, 201} << 2 << "";
        QTest::newRow("429") << QList<int>{429} << 4 << "Feedback could not be delivered after bounded retries.";
        QTest::newRow("400") << QList<int>{400} << 1 << "The server rejected feedback (HTTP 400).";
        QTest::newRow("404") << QList<int>{404} << 1 << "The server rejected feedback (HTTP 404).";
        QTest::newRow("302 not followed") << QList<int>{302} << 1 << "The server rejected feedback (HTTP 302).";
        // A conflict is final and has a message of its own, apart from the general one for
        // rejections.
        QTest::newRow("409") << QList<int>{409} << 1 << "This request ID is already associated with different feedback.";
        // The value -1 is no HTTP status but a sign for the handler below to send a receipt with
        // "OK". The status word is compared with its case, so the receipt does not count and the
        // request is tried again until the attempts run out.
        QTest::newRow("OK in capitals") << QList<int>{-1} << 4 << "The server did not return a matching feedback receipt.";
    }
    void statuses()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, requests);
        QFETCH(QString, error);
        TevraTestRig rig;
        QList<double> sleeps;
        TevraFeedbackClient client(clientSettings(rig, &sleeps));
        // The count is shared with the handler, which keeps its own copy of the pointer and is
        // called once per request.
        auto answered = std::make_shared<std::atomic_int>(0);
        rig.service->setDefault([statuses, answered](const TevraFakeService::Request& r) {
            // The index stops at the last entry. With {503, 201} the first request gets 503, the
            // second 201, and any further one would get 201 again.
            const int status = statuses.at(std::min<int>((*answered)++, int(statuses.size()) - 1));
            if (status == 201)
                return receipt(r);
            if (status == -1)
                return receipt(r, "OK");
            // The service asks for a wait of 120 seconds. The waits below stay 1, 2 and 4, so the
            // client follows its own delays.
            return TevraFakeService::Reply{status, "{}", {{"Retry-After", "120"}, {"Location", "https://localhost:1/x"}}};
        });
        const auto result = client.submit(*client.prepare(QStringLiteral("x"), {}, false, std::nullopt));
        QCOMPARE(result ? QString() : result.error().errorDescription(), error);
        QCOMPARE(rig.service->requests().size(), requests);
        // Four requests leave all three waits, two leave only the 1, and a single one leaves none.
        QCOMPARE(sleeps, (QList<double>{1.0, 2.0, 4.0}).mid(0, requests - 1));
        // A followed redirect or a changed path on a retry would show up here as something other
        // than "/f".
        for (const auto& r : rig.service->requests())
            QCOMPARE(r.path, QByteArray("/f"));
    }

    void realWaitsOnce()
    {
        TevraTestRig rig;
        // The null list is allowed only because the recording sleep is replaced on the next line,
        // before anything calls it.
        auto settings = clientSettings(rig, nullptr);
        // With no sleep function set, the client really waits. This test covers that default,
        // which the others replace.
        settings.sleep = {};
        TevraFeedbackClient client(settings);
        rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        QElapsedTimer timer;
        timer.start();
        const auto result = client.submit(*client.prepare(QStringLiteral("x"), {}, false, std::nullopt));
        QCOMPARE(result.error().kind, TevraFeedbackError::Case::retryExhausted);
        // The waits of 1 + 2 + 4 seconds come to 7000 ms. Only the lower bound is checked, since a
        // busy machine may take longer.
        QVERIFY(timer.elapsed() >= 7000);
        QCOMPARE(rig.service->requests().size(), 4);
    }

    void staleSubmissionSendsNothing()
    {
        TevraTestRig rig;
        QList<double> sleeps;
        auto settings = clientSettings(rig, &sleeps);
        const auto submission = TevraFeedbackClient(settings).prepare(QStringLiteral("x"), {}, false, std::nullopt);
        // Only the installation ID changes; key, user and endpoint are those the submission was
        // prepared with. That one difference must be enough to make it stale.
        settings.installationID = tevraUUIDText(QUuid::createUuid());
        QCOMPARE(TevraFeedbackClient(settings).submit(*submission).error().kind, TevraFeedbackError::Case::staleSubmission);
        // The refusal has to come before any network traffic, so no request at all may have
        // reached the service.
        QVERIFY(rig.service->requests().isEmpty());
    }
};

CORVEL_TEST_CLASS(TestTevraSanitizer)
CORVEL_TEST_CLASS(TestTevraFeedbackValues)
CORVEL_TEST_CLASS(TestTevraFeedbackClient)

#include "tst_tevra_feedback.moc"
