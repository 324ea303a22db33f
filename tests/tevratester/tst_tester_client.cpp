// The client core and the service protocol against the loopback fake
// service: configuration, identity, the answer rule, headers, cursors and
// what the transport refuses to do (redirects, cookies, challenges, stalls).
#include "TevraTesterRig.h"

#include <QTest>

namespace {

// The number is padded with zeros to the twelve digits of the last group, so ticketID(1) ends in
// 000000000001. The IDs are valid version 4 UUIDs, and their text order follows their numbers.
QString ticketID(int n)
{
    return QStringLiteral("1f0e8a52-5d43-4c2b-9a55-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// No cursor leaves the next_cursor key out, which marks the last page. An empty string still
// writes the key, and the "empty twice" row depends on that difference. The titles come from the
// last two digits, such as "T 01".
QJsonObject page(const QStringList& ids, const std::optional<QString>& cursor)
{
    QJsonArray list;
    for (const QString& id : ids)
        list.append(TevraTesterFakeService::ticketJson(id, QStringLiteral("T ") + id.right(2)));
    QJsonObject object{{QStringLiteral("tickets"), list}};
    if (cursor)
        object.insert(QStringLiteral("next_cursor"), *cursor);
    return object;
}

const QString firstPage = QStringLiteral("/v1/tester/tickets?limit=100");

}  // namespace

// Each test function, and each data row, builds its own rig, so service, credentials and client
// state do not carry over from one to the next.
class TestTevraTesterClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void configureRows_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("bundle");    // "<none>": none given, none from the host
        QTest::addColumn<QString>("keychain");  // "<none>": not given
        QTest::addColumn<QString>("error");     // empty: configured
        // A marker is needed because blank text is itself a case under test: "  " as the keychain
        // service must be refused, while leaving it unset must be accepted.
        const QString none = QStringLiteral("<none>");
        const QString endpointError = QStringLiteral("The tester endpoint must be a clean HTTPS root URL");
        const QString keyError = QStringLiteral("The API key, keychain service, and host bundle must be valid");
        QTest::newRow("root with slash") << "https://h.example/" << "k" << "org.x.app" << none << QString();
        QTest::newRow("root without path") << "https://h.example" << "k" << "org.x.app" << none << QString();
        // Accepted because QUrl turns the scheme into lower case when it parses the address.
        QTest::newRow("capital scheme") << "HTTPS://h.example" << "k" << "org.x.app" << none << QString();
        QTest::newRow("key with spaces") << "https://h.example" << "  k  " << "org.x.app" << none << QString();
        // From here on each row spoils one input and keeps the others valid, so the expected
        // message shows which check refused it.
        QTest::newRow("http") << "http://h.example" << "k" << "org.x.app" << none << endpointError;
        QTest::newRow("path") << "https://h.example/api" << "k" << "org.x.app" << none << endpointError;
        QTest::newRow("query") << "https://h.example/?a=1" << "k" << "org.x.app" << none << endpointError;
        QTest::newRow("fragment") << "https://h.example/#f" << "k" << "org.x.app" << none << endpointError;
        QTest::newRow("user") << "https://u@h.example/" << "k" << "org.x.app" << none << endpointError;
        QTest::newRow("blank key") << "https://h.example" << "   " << "org.x.app" << none << keyError;
        QTest::newRow("key with line feed") << "https://h.example" << "k\nx-evil: 1" << "org.x.app" << none << keyError;
        QTest::newRow("key with carriage return") << "https://h.example" << "k\r" << "org.x.app" << none << keyError;
        // The NUL is appended as a QChar because a plain C string would end at it, and the row
        // would then test the valid key "k".
        QTest::newRow("key with NUL") << "https://h.example" << QStringLiteral("k") + QChar(0) << "org.x.app" << none << keyError;
        QTest::newRow("two-character bundle") << "https://h.example" << "k" << " ab " << none << keyError;
        QTest::newRow("no bundle anywhere") << "https://h.example" << "k" << none << none << keyError;
        QTest::newRow("blank keychain service") << "https://h.example" << "k" << "org.x.app" << "  " << keyError;
    }
    void configureRows()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, apiKey);
        QFETCH(QString, bundle);
        QFETCH(QString, keychain);
        QFETCH(QString, error);
        TevraTesterRig rig;
        QString service;
        // Replaced before configuring, so the test sees the service name the client asks for. The
        // rig's own factory ignores that name.
        rig.d->credentialStoreFactory = [&](const QString& name) -> std::shared_ptr<TevraTesterCredentialStore> {
            service = name;
            return rig.credentials;
        };
        // The rig's default provider returns a valid bundle, so leaving the configuration unset
        // would not be enough to make the "no bundle anywhere" row fail.
        if (bundle == QStringLiteral("<none>"))
            rig.d->bundleIDProvider = [] { return std::optional<QString>(); };
        TevraTesterConfiguration configuration;
        configuration.endpoint = QUrl(endpoint);
        configuration.apiKey = apiKey;
        if (bundle != QStringLiteral("<none>"))
            configuration.bundleIdentifier = bundle;
        if (keychain != QStringLiteral("<none>"))
            configuration.keychainService = keychain;
        const auto result = rig.run(rig.client->configure(configuration));
        // Success is mapped to an empty string, so one comparison covers accepted and refused
        // rows, and an unexpected error shows its text.
        QCOMPARE(result ? QString() : result.error().errorDescription(), error);
        if (result) {
            // With no keychain service given, the name is the bundle identifier plus a fixed
            // suffix. The accepted rows all use org.x.app and leave the keychain service unset, so
            // one expected value fits them.
            QCOMPARE(service, QStringLiteral("org.x.app.tevra-tester"));
            // Configured once per process.
            const auto again = rig.run(rig.client->configure(configuration));
            QCOMPARE(again.error().errorDescription(), QStringLiteral("KoTevraTester is already configured"));
        } else {
            // A refused configuration must leave the client unconfigured, not half set up with the
            // bad values.
            QCOMPARE(rig.run(rig.client->testerID()).error(), TevraTesterError::notConfigured());
        }
    }

    void identityAndName()
    {
        TevraTesterRig rig;
        QCOMPARE(rig.run(rig.client->testerName()).error(), TevraTesterError::notConfigured());
        // Declining the log succeeds with nothing even before configuration; asking for it needs a
        // configured client.
        QCOMPARE(rig.run(rig.client->diagnosticLogData(false)), TevraTesterResult<std::optional<QByteArray>>(std::nullopt));
        QCOMPARE(rig.run(rig.client->diagnosticLogData(true)).error(), TevraTesterError::notConfigured());
        QVERIFY(rig.configure());
        const auto first = rig.run(rig.client->testerID());
        QVERIFY(first);
        QCOMPARE(first->version(), QUuid::Random);
        // Counted after the first call, which creates and stores the ID. The second call must
        // return the same ID without another write.
        const int writes = rig.credentials->writtenKeys().size();
        QCOMPARE(rig.run(rig.client->testerID()), first);
        QCOMPARE(rig.credentials->writtenKeys().size(), writes);
        QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tester-id")), tevraUUIDText(*first));

        const auto name = rig.run(rig.client->ensureTesterName());
        // The default name uses the first six hexadecimal digits in upper case: an ID starting
        // 3f2a9c1e gives "Tester-3F2A9C".
        QCOMPARE(*name, QStringLiteral("Tester-") + tevraUUIDText(*first).remove(QLatin1Char('-')).left(6).toUpper());
        QVERIFY(rig.run(rig.client->setTesterName(QStringLiteral("  Ada  "))));
        // The first star unwraps the result and the second the optional name, so this line needs
        // both a successful call and a name that is set.
        QCOMPARE(**rig.run(rig.client->testerName()), QStringLiteral("Ada"));
        // One character past the limit of 80. The check after it makes sure that a refused name
        // leaves the earlier one in place.
        QCOMPARE(rig.run(rig.client->setTesterName(QString(81, QLatin1Char('n')))).error().errorDescription(),
                 QStringLiteral("Tester name must not exceed 80 characters"));
        QCOMPARE(**rig.run(rig.client->testerName()), QStringLiteral("Ada"));
        // A blank name is accepted and clears the stored one; the next line then expects a
        // successful call with an empty optional.
        QVERIFY(rig.run(rig.client->setTesterName(QStringLiteral("  "))));
        QVERIFY(!*rig.run(rig.client->testerName()));
        QCOMPARE(*rig.run(rig.client->canAttachDiagnosticLogs()), false);
    }

    void storedTesterIDs_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        // Accepted and normalised: the test below expects the lower-case form from the client and
        // in the request header.
        QTest::newRow("upper case") << "3F2A9C1E-1111-4222-8333-444455556666" << true;
        QTest::newRow("trailing line feed") << "3f2a9c1e-1111-4222-8333-444455556666\n" << false;
        // The first digit of the third group is the UUID version, 1 here against 4 in the accepted
        // row. The rest of the ID is the same.
        QTest::newRow("version 1") << "3f2a9c1e-1111-1222-8333-444455556666" << false;
        QTest::newRow("braces") << "{3f2a9c1e-1111-4222-8333-444455556666}" << false;
        QTest::newRow("other text") << "tester" << false;
    }
    void storedTesterIDs()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // Planted after configuring but before the first call that needs the ID, so the client
        // meets this value instead of creating its own.
        rig.credentials->set(QStringLiteral("tester-id"), stored);
        const auto id = rig.run(rig.client->testerID());
        const auto listed = rig.run(rig.client->history());
        if (accepted) {
            QCOMPARE(tevraUUIDText(*id), stored.toLower());
            QVERIFY(listed);
            QCOMPARE(rig.service.requests().last().header("x-tevra-tester-id"), stored.toLower().toUtf8());
        } else {
            QCOMPARE(id.error(), TevraTesterError::persistenceFailed());
            // Nothing goes out with a broken identity.
            QCOMPARE(listed.error(), TevraTesterError::persistenceFailed());
            QVERIFY(rig.service.requests().isEmpty());
            // The broken value stays as it was. Overwriting it with a new ID would silently give
            // the tester another identity.
            QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tester-id")), stored);
        }
    }

    void diagnosticLog()
    {
        TevraTesterRig rig;
        auto configuration = rig.configuration();
        configuration.diagnosticLogProvider = [] {
            return tl::expected<std::optional<QString>, QString>(QStringLiteral("line one\nline two"));
        };
        QVERIFY(rig.run(rig.client->configure(configuration)));
        QCOMPARE(*rig.run(rig.client->canAttachDiagnosticLogs()), true);
        const auto log = rig.run(rig.client->diagnosticLogData(true));
        QVERIFY(log && *log);
        QVERIFY((*log)->contains("line two"));

        // A client can be configured once, so the failing provider needs a second rig. The
        // configuration is reused, which is why its endpoint must be pointed at the second
        // service.
        TevraTesterRig failing;
        configuration.diagnosticLogProvider = [] { return tl::expected<std::optional<QString>, QString>(tl::unexpected(QStringLiteral("no"))); };
        configuration.endpoint = QUrl(failing.service.root());
        QVERIFY(failing.run(failing.client->configure(configuration)));
        // The provider's own text, "no", is not passed on; the caller gets the general diagnostics
        // error.
        QCOMPARE(failing.run(failing.client->diagnosticLogData(true)).error(), TevraTesterError::diagnosticsFailed());
    }

    // The answer rule, request by request.
    void answerRule_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // empty: success
        const QString one = QStringLiteral("/v1/tester/tickets/") + ticketID(1);
        const QByteArray ok = QJsonDocument(QJsonObject{{QStringLiteral("ticket"), TevraTesterFakeService::ticketJson(ticketID(1), QStringLiteral("x"))}}).toJson();
        // 404 and 409 have messages of their own and 500 gets the service failure text. The other
        // refused statuses in this table are reported with their number, including a success
        // status that does not fit the operation.
        QTest::newRow("list 401") << "history" << QByteArray("GET") << firstPage << 401 << QByteArray() << "The server rejected the tester ticket (HTTP 401).";
        QTest::newRow("list 403") << "history" << QByteArray("GET") << firstPage << 403 << QByteArray() << "The server rejected the tester ticket (HTTP 403).";
        QTest::newRow("list 500") << "history" << QByteArray("GET") << firstPage << 500 << QByteArray() << "The tester service failed (HTTP 500). Nothing is lost: try again later.";
        QTest::newRow("list 404") << "history" << QByteArray("GET") << firstPage << 404 << QByteArray() << "This tester build is not authorized.";
        QTest::newRow("list 409") << "history" << QByteArray("GET") << firstPage << 409 << QByteArray() << "This ticket ID is already associated with different content.";
        // The status is right but the body cannot be read, so the answer is still refused and
        // reported with its status of 200.
        QTest::newRow("list 200 not JSON") << "history" << QByteArray("GET") << firstPage << 200 << QByteArray("<html>") << "The server rejected the tester ticket (HTTP 200).";
        QTest::newRow("list 204") << "history" << QByteArray("GET") << firstPage << 204 << QByteArray() << "The server rejected the tester ticket (HTTP 204).";
        QTest::newRow("list 201") << "history" << QByteArray("GET") << firstPage << 201 << QByteArray() << "The server rejected the tester ticket (HTTP 201).";
        QTest::newRow("ticket 200") << "ticket" << QByteArray("GET") << one << 200 << ok << QString();
        QTest::newRow("ticket 200 not a ticket") << "ticket" << QByteArray("GET") << one << 200 << QByteArray("{\"ticket\":{}}") << "The server rejected the tester ticket (HTTP 200).";
        QTest::newRow("ticket 404") << "ticket" << QByteArray("GET") << one << 404 << QByteArray() << "This tester build is not authorized.";
        // Deletion is the reverse of reading: 204 is success here, and the 200 in the next row is
        // refused.
        QTest::newRow("delete 204") << "delete" << QByteArray("DELETE") << one << 204 << QByteArray() << QString();
        QTest::newRow("delete 200") << "delete" << QByteArray("DELETE") << one << 200 << QByteArray() << "The server rejected the tester ticket (HTTP 200).";
        QTest::newRow("history delete 200") << "deleteHistory" << QByteArray("DELETE") << "/v1/tester/history" << 200 << QByteArray() << "The server rejected the tester ticket (HTTP 200).";
    }
    void answerRule()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        rig.service.script(method, target, {TevraTesterFakeService::status(status, body)});
        const QUuid id = QUuid::fromString(ticketID(1));
        QString outcome;
        if (operation == QStringLiteral("history")) {
            const auto r = rig.run(rig.client->history());
            outcome = r ? QString() : r.error().errorDescription();
        } else if (operation == QStringLiteral("ticket")) {
            const auto r = rig.run(rig.client->ticket(id));
            outcome = r ? QString() : r.error().errorDescription();
        } else if (operation == QStringLiteral("delete")) {
            const auto r = rig.run(rig.client->deleteTicket(id));
            outcome = r ? QString() : r.error().errorDescription();
        } else {
            // Creates the stored ID first. Without it both snapshots could be empty and the
            // comparison below would pass without proving anything. It sends no request, so the
            // count of one at the end still holds.
            QVERIFY(rig.run(rig.client->testerID()));
            const QString before = rig.credentials->snapshot().value(QStringLiteral("tester-id"));
            const auto r = rig.run(rig.client->deleteHistory());
            outcome = r ? QString() : r.error().errorDescription();
            // A refused history deletion changes nothing here.
            QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tester-id")), before);
        }
        QCOMPARE(outcome, error);
        QCOMPARE(rig.service.requests().size(), 1);  // never retried
    }

    void headers()
    {
        TevraTesterRig rig;
        auto configuration = rig.configuration();
        // The spaces must reach the service unchanged. A key of nothing but blanks is refused, yet
        // a usable key is not trimmed before it is sent.
        configuration.apiKey = QStringLiteral("  spaced key ");
        QVERIFY(rig.run(rig.client->configure(configuration)));
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketID(1), QStringLiteral("Old"))};
        QVERIFY(rig.run(rig.client->history()));
        QVERIFY(rig.run(rig.client->rename(QUuid::fromString(ticketID(1)), QStringLiteral("New"))));
        // Requests are read by position, so the listing has to run before the rename. A client
        // call added between them that reaches the service would shift these indexes.
        const auto get = rig.service.requests().at(0);
        const auto patch = rig.service.requests().at(1);
        QCOMPARE(get.target, firstPage);
        QCOMPARE(get.header("x-api-key"), QByteArray("  spaced key "));
        QCOMPARE(get.header("x-tevra-tester-id"), tevraUUIDText(*rig.run(rig.client->testerID())).toUtf8());
        QVERIFY(!get.hasHeader("Content-Type"));
        QVERIFY(!get.hasHeader("Cookie"));
        QCOMPARE(patch.header("Content-Type"), QByteArray("application/json"));
        // Compared as parsed objects, so the order of the keys does not matter, but an extra or
        // missing field fails.
        QCOMPARE(QJsonDocument::fromJson(patch.body).object(),
                 (QJsonObject{{QStringLiteral("schema_version"), 1}, {QStringLiteral("title"), QStringLiteral("New")}}));
    }

    void cursors_data()
    {
        QTest::addColumn<QStringList>("cursors");  // the next cursor of each page; the last page has none
        QTest::addColumn<QStringList>("sent");     // the cursor parameter of each further request
        QTest::addColumn<bool>("fails");
        // The plus sign must be escaped because many servers read a bare one in a query as a
        // space, which would change the cursor.
        QTest::newRow("reserved characters") << QStringList{"a+b/c="} << QStringList{"a%2Bb%2Fc%3D"} << false;
        QTest::newRow("space") << QStringList{"a b"} << QStringList{"a%20b"} << false;
        QTest::newRow("kept as is") << QStringList{"x_y-1"} << QStringList{"x_y-1"} << false;
        // Escaped byte by byte from UTF-8, where this letter is the two bytes C3 BC.
        QTest::newRow("letter outside ASCII") << QStringList{QString::fromUtf8("ü")} << QStringList{"%C3%BC"} << false;
        QTest::newRow("two pages") << QStringList{"A", "B"} << QStringList{"A", "B"} << false;
        // An empty cursor is still a cursor. The first page's one is sent as "&cursor=" with no
        // value, and the second page repeats it, so the listing fails after two requests.
        QTest::newRow("empty twice") << QStringList{"", ""} << QStringList{""} << true;
        // Shows that a cursor is checked against the earlier ones and not just the last. The third
        // page hands back A, which was already sent, so no fourth request is made.
        QTest::newRow("A B A") << QStringList{"A", "B", "A"} << QStringList{"A", "B"} << true;
    }
    void cursors()
    {
        QFETCH(QStringList, cursors);
        QFETCH(QStringList, sent);
        QFETCH(bool, fails);
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        QList<TevraTesterFakeService::Answer> answers;
        // Runs one step past the list to add a final page without a cursor. For A and B that gives
        // three pages, holding tickets 0, 1 and 2.
        for (int i = 0; i <= cursors.size(); ++i)
            answers.append(TevraTesterFakeService::json(
                200, page({ticketID(i)}, i < cursors.size() ? std::optional(cursors[i]) : std::nullopt)));
        rig.service.scriptPrefix("GET", firstPage, answers);
        const auto listed = rig.run(rig.client->history());
        const auto requests = rig.service.requests("GET", firstPage);
        // Two good cursors mean three requests. A B A also means three, because the repeated
        // cursor is noticed before it is sent.
        QCOMPARE(requests.size(), fails ? cursors.size() : cursors.size() + 1);
        QCOMPARE(requests.first().target, firstPage);
        // The first request carries no cursor, so the cursor at index i belongs to request i + 1.
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(requests.at(i + 1).target, firstPage + QStringLiteral("&cursor=") + sent[i]);
        if (fails) {
            QCOMPARE(listed.error(), TevraTesterError::invalidResponse());
            // A listing that breaks off part way must not store the tickets it had collected so
            // far.
            QVERIFY(!rig.credentials->snapshot().contains(QStringLiteral("tracked-ticket-ids")));
        } else {
            // Each page holds one ticket, so the size counts the pages, and the last ID shows that
            // they were joined in the order received.
            QCOMPARE(listed->size(), cursors.size() + 1);
            QCOMPARE(tevraUUIDText(listed->last().id), ticketID(cursors.size()));
        }
    }

    void endlessAndHugeAnswers()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // A new cursor on every page: the listing stops at 1,000 pages.
        QList<TevraTesterFakeService::Answer> answers;
        // One page more than the limit is scripted, so the listing ends because the client stops
        // and not because the answers run out.
        for (int i = 0; i < 1001; ++i)
            answers.append(TevraTesterFakeService::json(200, page({}, QStringLiteral("c%1").arg(i))));
        rig.service.scriptPrefix("GET", firstPage, answers);
        QCOMPARE(rig.run(rig.client->history()).error(), TevraTesterError::invalidResponse());
        QCOMPARE(rig.service.requests().size(), 1000);
        // A body past 16 MiB is not kept.
        rig.service.clearRequests();
        // 17 MiB of spaces, one MiB over the limit. The expected error is invalidResponse, the
        // same as for the endless listing.
        rig.service.script("GET", firstPage, {TevraTesterFakeService::status(200, QByteArray(17 * 1024 * 1024, ' '))});
        QCOMPARE(rig.run(rig.client->history()).error(), TevraTesterError::invalidResponse());
    }

    // The answers written out in braces give status, body and headers, then a flag that stalls the
    // answer and a flag that drops the connection.
    void transportRefusals()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        const QUuid id = QUuid::fromString(ticketID(1));
        const QString one = QStringLiteral("/v1/tester/tickets/") + ticketID(1);
        // A redirect is an answer; its target is never asked.
        rig.service.script("GET", one, {{302, "moved", {{"Location", "/elsewhere"}}, false, false}});
        QCOMPARE(rig.run(rig.client->ticket(id)).error(), TevraTesterError::rejected(302));
        // A cookie is not sent back; a challenge is not answered.
        rig.service.script("GET", one, {{401, "", {{"Set-Cookie", "session=abc; Path=/"}, {"WWW-Authenticate", "Basic realm=\"t\""}}, false, false},
                                        {401, "", {}, false, false}});
        // Two answers are queued, one for each call. The first sets the cookie, so the second
        // request is the one that would carry it back.
        QCOMPARE(rig.run(rig.client->ticket(id)).error(), TevraTesterError::rejected(401));
        QCOMPARE(rig.run(rig.client->ticket(id)).error(), TevraTesterError::rejected(401));
        for (const auto& request : rig.service.requests()) {
            QVERIFY(!request.target.startsWith(QStringLiteral("/elsewhere")));
            QVERIFY(!request.hasHeader("Cookie"));
            QVERIFY(!request.hasHeader("Authorization"));
        }
        // One request for the redirect and two for the 401 answers. A followed redirect or an
        // answered challenge would raise the count, and an answer served from a cache would lower
        // it.
        QCOMPARE(rig.service.requests().size(), 3);  // identical requests each reach the service
        // A stall past the idle time-out fails the request.
        rig.transport->idleTimeoutMs = 300;
        rig.service.script("GET", one, {{200, "", {}, true, false}});
        QCOMPARE(rig.run(rig.client->ticket(id)).error(), TevraTesterError::transportFailed());
        // A dropped connection too.
        rig.service.script("GET", one, {{200, "", {}, false, true}});
        QCOMPARE(rig.run(rig.client->ticket(id)).error(), TevraTesterError::transportFailed());
    }

    void uncheckedCertificateIsRefused()
    {
        TevraTesterRig rig;
        // The rig and the client share this transport object, so replacing its settings before the
        // first request is enough. Configuring still succeeds because it does not contact the
        // service.
        rig.transport->tlsConfiguration = QSslConfiguration::defaultConfiguration();  // test CA not trusted
        QVERIFY(rig.configure());
        QCOMPARE(rig.run(rig.client->history()).error(), TevraTesterError::transportFailed());
        // The TLS handshake fails before an HTTP request can be sent, so neither the API key nor
        // the tester ID leaves the client.
        QVERIFY(rig.service.requests().isEmpty());
    }

    void trackedTicketsWrittenOnlyOnChange()
    {
        TevraTesterRig rig;
        QVERIFY(rig.configure());
        // Listed with ticket 2 first, while the stored text is expected with ticket 1 first. A
        // sorted list stays the same when the service merely changes its order.
        rig.service.tickets = {TevraTesterFakeService::ticketJson(ticketID(2), QStringLiteral("b")),
                               TevraTesterFakeService::ticketJson(ticketID(1), QStringLiteral("a"))};
        QVERIFY(rig.run(rig.client->history()));
        QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tracked-ticket-ids")),
                 QStringLiteral("[\"%1\",\"%2\"]").arg(ticketID(1), ticketID(2)));
        // Counts writes of this key alone, so other stored items do not affect the check. The
        // second listing finds the same tickets and must leave the count as it is.
        const int writes = rig.credentials->writtenKeys().count(QStringLiteral("tracked-ticket-ids"));
        QVERIFY(rig.run(rig.client->history()));
        QCOMPARE(rig.credentials->writtenKeys().count(QStringLiteral("tracked-ticket-ids")), writes);
        // A stored value that is no list of strings is replaced.
        rig.credentials->set(QStringLiteral("tracked-ticket-ids"), QStringLiteral("{\"a\":1}"));
        // The planted text is valid JSON but an object, not a list. Unlike a broken tester ID, it
        // does not fail the call and is rebuilt from the listing.
        QVERIFY(rig.run(rig.client->history()));
        QCOMPARE(rig.credentials->snapshot().value(QStringLiteral("tracked-ticket-ids")),
                 QStringLiteral("[\"%1\",\"%2\"]").arg(ticketID(1), ticketID(2)));
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// here, after its declaration.
CORVEL_TEST_CLASS(TestTevraTesterClient)
#include "tst_tester_client.moc"
