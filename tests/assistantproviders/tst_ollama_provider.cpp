/*
 * Runs the Ollama provider against a small HTTP server on the loopback interface, so that request
 * bytes, line by line reply parsing, model listing and failure texts are checked without Ollama
 * itself. A new server and provider are made before each test function and each data row. A test
 * sets a route, runs the provider's coroutine to its end with QCoro::waitFor, then compares the
 * result with what the server recorded or the callback received. Pieces and final result are
 * compared separately, since a reply can hand over text and still fail.
 */
#include <QtTest>

#include "CorvelAssistantProviderFactory.h"
#include "CorvelOllamaAssistantProvider.h"
#include "CorvelTest.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestSupport.h"

using namespace ProviderTestSupport;
using Role = CorvelAssistantMessage::Role;

class TestOllamaProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The provider is built from the server's URL, so the server listens first. A failed check in
    // here makes Qt Test skip the test function itself.
    void init()
    {
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
        m_provider = std::make_shared<CorvelOllamaAssistantProvider>(m_server->url(), session());
    }

    void chatBody()
    {
        // The user message needs JSON escapes for its quotes and line break, and carries three
        // attachments of which only a.png is to be sent.
        const QList<CorvelAssistantMessage> conversation{
            {Role::system, "Be brief.", {}},
            {Role::user, "Look \"here\"\n", {{"a.png", "image/png", "PNG"}, {"b.txt", "text/plain", "text"},
                                              {"c.png", "IMAGE/PNG", "caps"}}},
            {Role::assistant, "Seen.", {}}};
        // A lone done line with no message is a complete, successful reply, even with no callback
        // to receive pieces.
        m_server->route("/api/chat", LoopbackHttpServer::lines({R"({"done":true})"}));
        QVERIFY(QCoro::waitFor(m_provider->streamReply(conversation, "llama3", {})));
        const LoopbackHttpServer::Request request = m_server->requests.value(0);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/api/chat");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.headers.value("accept"), "application/x-ndjson");
        // Compared byte for byte, so the order of the keys counts too. The images key appears only
        // where there is an image to send: UE5H is the Base64 of PNG. The text of b.txt is not in
        // the body, and c.png is left out because its type is in capitals.
        QCOMPARE(request.body,
                 R"({"model":"llama3","messages":[{"role":"system","content":"Be brief."},)"
                 "{\"role\":\"user\",\"content\":\"Look \\\"here\\\"\\n\",\"images\":[\"UE5H\"]},"
                 R"({"role":"assistant","content":"Seen."}],"stream":true,"options":{"num_predict":8192}})");
    }

    void replies_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<int>>("splitLines");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("outcome");
        const QString invalid = "Ollama returned an invalid response.";
        // Four lines give three pieces: the empty content is not reported, and the content on the
        // done line is handed over before the reply ends.
        QTest::newRow("pieces then done with content")
            << QList<QByteArray>{R"({"message":{"content":"Hel"},"done":false})",
                                 R"({"message":{"content":""},"done":false})",
                                 R"({"message":{"content":"lo"},"done":false})",
                                 R"({"message":{"content":"!"},"done":true})"}
            << QList<int>{2} << QStringList{"Hel", "lo", "!"} << "<success>";
        // The second line is not JSON and would fail the reply if it were parsed, so success shows
        // that reading stops at done.
        QTest::newRow("lines after done are not read")
            << QList<QByteArray>{R"({"message":{"content":"a"},"done":true})", "garbage"} << QList<int>{}
            << QStringList{"a"} << "<success>";
        // Without a done field the whole line is rejected before its content is used, so not even
        // "a" arrives. Compare "ends without done", where done is present but false.
        QTest::newRow("line without done")
            << QList<QByteArray>{R"({"message":{"content":"a"}})"} << QList<int>{} << QStringList{} << invalid;
        QTest::newRow("message without content")
            << QList<QByteArray>{R"({"message":{},"done":false})"} << QList<int>{} << QStringList{} << invalid;
        // An error outranks content on the same line: "b" is held back, while "a", already
        // delivered, stays. The server's own text "oops" does not reach the outcome.
        QTest::newRow("error before content")
            << QList<QByteArray>{R"({"message":{"content":"a"},"done":false})",
                                 R"({"message":{"content":"b"},"done":false,"error":"oops"})"}
            << QList<int>{1} << QStringList{"a"} << invalid;
        QTest::newRow("empty error ignored")
            << QList<QByteArray>{R"({"message":{"content":"a"},"done":true,"error":""})"} << QList<int>{}
            << QStringList{"a"} << "<success>";
        // The line itself is valid, so "a" is delivered; the failure comes only when the body ends
        // with no done line.
        QTest::newRow("ends without done")
            << QList<QByteArray>{R"({"message":{"content":"a"},"done":false})"} << QList<int>{} << QStringList{"a"}
            << invalid;
        QTest::newRow("empty body") << QList<QByteArray>{} << QList<int>{} << QStringList{} << invalid;
    }
    void replies()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<int>, splitLines);
        QFETCH(QStringList, pieces);
        QFETCH(QString, outcome);
        m_server->route("/api/chat", LoopbackHttpServer::lines(lines, splitLines, 2));
        QStringList seen;
        // The callback writes to a local by reference, which holds because waitFor returns only
        // when the reply has finished.
        const auto result = QCoro::waitFor(
            m_provider->streamReply({{Role::user, "Hi", {}}}, "m", [&](const QString& piece) { seen.append(piece); }));
        QCOMPARE(seen, pieces);
        QCOMPARE(failureText(result), outcome);
    }

    // Lines end at LF, CR or CR LF, also when the CR and LF arrive apart.
    void lineEndings()
    {
        LoopbackHttpServer::Reply reply;
        // The first CR is parted from its LF by the chunk boundary, the second CR stands alone,
        // and the last line has no ending at all, so the end of the body has to close it.
        reply.body = {{R"({"message":{"content":"a"},"done":false})" "\r", 2},
                      {"\n" R"({"message":{"content":"b"},"done":false})" "\r", 2},
                      {R"({"message":{"content":"c"},"done":true})", 2}};
        m_server->route("/api/chat", reply);
        QStringList seen;
        const auto result = QCoro::waitFor(
            m_provider->streamReply({{Role::user, "Hi", {}}}, "m", [&](const QString& piece) { seen.append(piece); }));
        QCOMPARE(failureText(result), "<success>");
        QCOMPARE(seen, QStringList({"a", "b", "c"}));
    }

    void models()
    {
        // The reply names b first and has an empty name in the middle; the result is sorted and
        // leaves the empty name out.
        m_server->route("/api/tags", LoopbackHttpServer::json(
                                         R"({"models":[{"name":"b","size":1},{"name":"","size":1},{"name":"A","size":1}]})"));
        QCOMPARE(QCoro::waitFor(m_provider->availableModels()), CorvelAssistantResult<QStringList>(QStringList{"A", "b"}));
        // Having no models is a success with an empty list, not a failure.
        m_server->route("/api/tags", LoopbackHttpServer::json(R"({"models":[]})"));
        QCOMPARE(QCoro::waitFor(m_provider->availableModels()), CorvelAssistantResult<QStringList>(QStringList{}));
    }

    void failures()
    {
        // The status alone makes the text: 404 appears in it, the message "x" from the body does
        // not.
        m_server->route("/api/chat", LoopbackHttpServer::json(R"({"error":{"message":"x"}})", 404));
        QCOMPARE(failureText(QCoro::waitFor(m_provider->streamReply({{Role::user, "Hi", {}}}, "m", {}))),
                 "Ollama returned HTTP 404.");
        // Here no HTTP answer comes at all, and both calls report it with the same words.
        auto offline = std::make_shared<CorvelOllamaAssistantProvider>(closedPort(), session());
        QCOMPARE(failureText(QCoro::waitFor(offline->streamReply({{Role::user, "Hi", {}}}, "m", {}))),
                 "Ollama is not running on this computer.");
        QCOMPARE(failureText(QCoro::waitFor(offline->availableModels())), "Ollama is not running on this computer.");
    }

    // A Stop inside onToken ends the reply as a cancellation with no further pieces.
    void stopWhileStreaming()
    {
        LoopbackHttpServer::Reply reply = LoopbackHttpServer::lines(
            {R"({"message":{"content":"a"},"done":false})", R"({"message":{"content":"b"},"done":false})",
             R"({"message":{"content":"c"},"done":true})"},
            {}, 30);
        m_server->route("/api/chat", reply);
        // The callback cancels while b and c are still to come, so the provider has to look at the
        // token again before each further piece. The result is a cancellation, neither the success
        // of the done line nor an invalid response.
        CorvelAssistantCancellation stop;
        QStringList seen;
        const auto result = QCoro::waitFor(m_provider->streamReply({{Role::user, "Hi", {}}}, "m",
                                                                   [&](const QString& piece) {
                                                                       seen.append(piece);
                                                                       stop.cancel();
                                                                   },
                                                                   stop));
        QCOMPARE(failureText(result), "<cancelled>");
        QCOMPARE(seen, QStringList({"a"}));
    }

    void factory()
    {
        CorvelAssistantCredentialStore store(CorvelAssistantCredentialStore::kService,
                                             CorvelAssistantSecretVault::inMemory());
        for (const CorvelAssistantProviderID id : CorvelAssistantProviderID::allCases()) {
            const auto first = makeAssistantProvider(id, store);
            const auto second = makeAssistantProvider(id, store);
            // Pointers are compared: each call makes a new provider rather than handing out a
            // shared one.
            QVERIFY(first && second && first != second);
            QCOMPARE(first->providerID(), id);
            QCOMPARE(first->displayName(), id.displayName());
        }
        // The factory returns the general provider type; the cast gives null for any other class,
        // hence the check before it is used.
        const auto ollama = std::dynamic_pointer_cast<CorvelOllamaAssistantProvider>(
            makeAssistantProvider(CorvelAssistantProviderID::ollama, store));
        QVERIFY(ollama);
        QCOMPARE(ollama->baseURL(), QUrl("http://127.0.0.1:11434"));
    }

private:
    // Declared before the provider, so when the test object is destroyed the provider goes first.
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::shared_ptr<CorvelOllamaAssistantProvider> m_provider;
};

CORVEL_TEST_CLASS(TestOllamaProvider)
#include "tst_ollama_provider.moc"
