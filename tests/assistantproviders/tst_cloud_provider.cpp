/*
 * Runs the cloud provider against a loopback server and checks both ends: the lists, pieces and
 * error texts that come back, and the method, target, headers and body that were sent. init()
 * makes a new server before every test function and data row, so `requests.value(0)` is the first
 * request of that run. provider() joins a fixed key and a new session to that server's address. A
 * reply must be routed before the call that needs it, because an unknown target is answered with
 * 404. Client and server share one thread, and QCoro::waitFor keeps the event loop going for both.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "CorvelAssistantProviderFactory.h"
#include "CorvelCloudAssistantProvider.h"
#include "CorvelLogCapture.h"
#include "CorvelOllamaAssistantProvider.h"
#include "CorvelTest.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestSupport.h"

using namespace ProviderTestSupport;
using Role = CorvelAssistantMessage::Role;
using Reply = LoopbackHttpServer::Reply;
using ID = CorvelAssistantProviderID;

namespace {

// Stands in for a key store. The key is taken by value, so it lives in the coroutine's own frame
// however long the caller waits. No value means that no key is stored, which is a successful read
// and not an error.
QCoro::Task<CorvelCloudAssistantProvider::APIKeyResult> fixedKey(std::optional<QString> key)
{
    co_return key;
}

// A body that is not a JSON object gives an empty object, so the comparisons that follow fail with
// a readable difference.
QJsonObject bodyOf(const LoopbackHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Compared byte for byte with the request target, query included. The model name is part of it, so
// tests that use this route must ask for "gemini-pro".
const QByteArray kGeminiStream = "/v1beta/models/gemini-pro:streamGenerateContent?alt=sse";

}  // namespace

class TestCloudProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the server of the run before, together with its sockets
        // and any timers still waiting to send.
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
    }

    void missingKeysSendNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("none") << std::optional<QString>();
        // An empty key counts as a missing one and must give the same text.
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void missingKeysSendNothing()
    {
        QFETCH(std::optional<QString>, key);
        const auto anthropic = provider(ID::anthropic, key);
        QCOMPARE(failureText(QCoro::waitFor(anthropic->availableModels())), "Add an Anthropic API key to use this provider.");
        const auto gemini = provider(ID::gemini, key);
        QCOMPARE(failureText(QCoro::waitFor(gemini->streamReply({{Role::user, "Hi", {}}}, "gemini-pro", {}))),
                 "Add a Gemini API key to use this provider.");
        // The error text alone would not show when the key was checked. The empty list does:
        // nothing left the client.
        QVERIFY(m_server->requests.isEmpty());
    }

    void credentialErrorsPassUnchanged()
    {
        // The outer lambda calls the inner coroutine at once and returns its task. Neither
        // captures anything, so the task may outlive the lambda object that started it.
        auto keyProvider = [] {
            return []() -> QCoro::Task<CorvelCloudAssistantProvider::APIKeyResult> {
                co_return tl::make_unexpected(CorvelAssistantCredentialError::keychain(-25293, "Access denied"));
            }();
        };
        auto cloud = std::make_shared<CorvelCloudAssistantProvider>(ID::anthropic, session(), keyProvider, m_server->url());
        // A key that could not be read is told apart from a missing one: the credential error's
        // own text comes through, not the request to add a key. The number given with the error
        // does not appear in the text.
        QCOMPARE(failureText(QCoro::waitFor(cloud->availableModels())), "Keyring (Secret Service) error: Access denied.");
        QVERIFY(m_server->requests.isEmpty());
    }

    void geminiModelList()
    {
        // Of these five entries one name remains. "models/a" loses its prefix, and its second
        // entry is dropped as a duplicate. "b" lacks generateContent, "c" has no list of methods
        // and "d" has an empty one.
        m_server->route("/v1beta/models?pageSize=1000", LoopbackHttpServer::json(R"({"models":[
            {"name":"models/a","supportedGenerationMethods":["generateContent","countTokens"]},
            {"name":"models/b","supportedGenerationMethods":["streamGenerateContent"]},
            {"name":"models/c"},
            {"name":"models/d","supportedGenerationMethods":[]},
            {"name":"models/a","supportedGenerationMethods":["generateContent"]}],"nextPageToken":"x"})"));
        const auto models = QCoro::waitFor(provider(ID::gemini, "g-key")->availableModels());
        QCOMPARE(models, CorvelAssistantResult<QStringList>(QStringList{"a"}));
        // value() gives an empty request if none arrived, so the comparisons below fail instead of
        // reading past the end of the list.
        const auto request = m_server->requests.value(0);
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.headers.value("x-goog-api-key"), "g-key");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QVERIFY(!request.target.contains("g-key"));
        // The reply named a next page, yet one request is all that was sent: further pages are not
        // fetched.
        QCOMPARE(m_server->requests.size(), 1);
    }

    void anthropicModelList()
    {
        m_server->route("/v1/models?limit=1000", LoopbackHttpServer::json(R"({"data":[
            {"id":"x","created_at":"2024-01-01T00:00:00Z"},
            {"id":"z"},
            {"id":"y","created_at":"2025-01-01T00:00:00Z"},
            {"id":"b-tie","created_at":"2023-01-01T00:00:00Z"},
            {"id":"A-tie","created_at":"2023-01-01T00:00:00Z"}]})"));
        const auto models = QCoro::waitFor(provider(ID::anthropic, "a-key")->availableModels());
        // Newest first: "y" from 2025, then "x" from 2024. The two from 2023 are tied and go by
        // identifier, so "A-tie" comes before "b-tie" although it was listed after it. "z" has no
        // date and goes last.
        QCOMPARE(models, CorvelAssistantResult<QStringList>(QStringList{"y", "x", "A-tie", "b-tie", "z"}));
        const auto request = m_server->requests.value(0);
        QCOMPARE(request.headers.value("x-api-key"), "a-key");
        QCOMPARE(request.headers.value("anthropic-version"), "2023-06-01");
        QVERIFY(!request.headers.contains("x-goog-api-key"));
    }

    void listReplies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("outcome");
        // An object without a model list is an empty list and not a failure.
        QTest::newRow("neither member") << LoopbackHttpServer::json("{}") << "[]";
        // One field of the wrong type fails the whole reply; the model is not listed without its
        // date.
        QTest::newRow("created as text") << LoopbackHttpServer::json(R"({"data":[{"id":"a","created":"yesterday"}]})")
                                         << "Anthropic returned an invalid response.";
        QTest::newRow("403") << LoopbackHttpServer::json("{}", 403)
                             << "Anthropic rejected the access credentials. Reconnect and try again.";
        QTest::newRow("429") << LoopbackHttpServer::json("{}", 429)
                             << "Anthropic is temporarily rate limited. Try again shortly.";
        QTest::newRow("500 JSON message")
            << LoopbackHttpServer::json(R"({"error":{"type":"api_error","message":"  overloaded \n"}})", 500)
            << "Anthropic returned HTTP 500: overloaded";
        QTest::newRow("500 plain text") << LoopbackHttpServer::json("Internal Server Error", 500)
                                        << "Anthropic returned HTTP 500.";
        // Of the 600 characters 500 are kept, the same cut as in a message read straight from a
        // body.
        QTest::newRow("500 long message")
            << LoopbackHttpServer::json("{\"error\":{\"message\":\"" + QByteArray(600, 'm') + "\"}}", 500)
            << "Anthropic returned HTTP 500: " + QString(500, u'm');
    }
    void listReplies()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, outcome);
        m_server->route("/v1/models?limit=1000", reply);
        const auto models = QCoro::waitFor(provider(ID::anthropic, "k")->availableModels());
        // A list is written as "[a,b]" and a failure as its text, so one column can hold either
        // outcome. An empty list shows as "[]".
        QCOMPARE(models ? QStringLiteral("[%1]").arg(models->join(u',')) : failureText(models), outcome);
    }

    void streams_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<int>>("splitLines");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("outcome");
        const int anthropic = int(ID::anthropic);
        const int gemini = int(ID::gemini);
        const QString anthropicInvalid = "Anthropic returned an invalid response.";
        const QString geminiInvalid = "Gemini returned an invalid response.";
        const QByteArray start = R"(data: {"type":"message_start","message":{"id":"m"}})";
        const QByteArray hello = R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})";
        // Has no space after "data:", unlike the line before. Both forms must be read alike.
        const QByteArray lo = R"(data:{"type":"content_block_delta","delta":{"type":"text_delta","text":"lo"}})";
        const QByteArray stop = R"(data: {"type":"message_stop"})";
        QTest::newRow("anthropic events, comments and blank data")
            << anthropic
            << QList<QByteArray>{"event: message_start", start, ": ping", "", "event: content_block_delta", hello,
                                 "data:   \t", lo,
                                 R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","text":"no"}})",
                                 R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":""}})",
                                 "event: message_stop", stop, "data: after the end"}
            << QList<int>{5, 7} << QStringList{"Hel", "lo"} << "<success>";
        QTest::newRow("anthropic [DONE] without space") << anthropic << QList<QByteArray>{hello, "data:[DONE]"}
                                                        << QList<int>{1} << QStringList{"Hel"} << "<success>";
        // A close without a stop event is a failure for Anthropic, since the text may have been
        // cut short. The piece that was already delivered is not taken back.
        QTest::newRow("anthropic closes without stop")
            << anthropic << QList<QByteArray>{start, hello} << QList<int>{} << QStringList{"Hel"} << anthropicInvalid;
        // The error event decides the outcome; the stop event after it does not turn the reply
        // into a success.
        QTest::newRow("anthropic error event after text")
            << anthropic
            << QList<QByteArray>{hello, R"(data: {"type":"error","error":{"type":"overloaded_error","message":"x"}})", stop}
            << QList<int>{} << QStringList{"Hel"} << anthropicInvalid;
        QTest::newRow("anthropic event without type")
            << anthropic << QList<QByteArray>{R"(data: {"delta":{"type":"text_delta","text":"a"}})"} << QList<int>{}
            << QStringList{} << anthropicInvalid;
        QTest::newRow("anthropic payload not JSON")
            << anthropic << QList<QByteArray>{"data: {oops"} << QList<int>{} << QStringList{} << anthropicInvalid;
        // All parts of all candidates in one event are joined into one piece, so "a", "b" and "c"
        // arrive as "abc". The next event gives a piece of its own.
        QTest::newRow("gemini two candidates")
            << gemini
            << QList<QByteArray>{R"(data: {"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b"}],"role":"model"}},{"content":{"parts":[{"text":"c"}]}}]})",
                                 R"(data: {"candidates":[{"content":{"parts":[{"text":"d"}]},"finishReason":"STOP"}]})"}
            << QList<int>{1} << QStringList{"abc", "d"} << "<success>";
        // Gemini has no stop event in these streams, so the end of the connection completes the
        // reply. One readable event is enough for success, even if none carried text.
        QTest::newRow("gemini events without text complete")
            << gemini
            << QList<QByteArray>{R"(data: {"candidates":[{"content":{}}]})", R"(data: {"error":{"code":500}})"}
            << QList<int>{} << QStringList{} << "<success>";
        QTest::newRow("gemini no data line") << gemini << QList<QByteArray>{": keep-alive", "event: x"} << QList<int>{}
                                             << QStringList{} << geminiInvalid;
        // The end marker does not count as an event, so a stream with nothing else in it is as
        // invalid as one without data lines.
        QTest::newRow("gemini [DONE] before any event")
            << gemini << QList<QByteArray>{"data: [DONE]"} << QList<int>{} << QStringList{} << geminiInvalid;
        QTest::newRow("gemini wrong type")
            << gemini << QList<QByteArray>{R"(data: {"candidates":"none"})"} << QList<int>{} << QStringList{}
            << geminiInvalid;
    }
    void streams()
    {
        QFETCH(int, provider);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<int>, splitLines);
        QFETCH(QStringList, pieces);
        QFETCH(QString, outcome);
        // The table holds the provider as an int, because that is how the row was filled; the cast
        // brings back the identifier's enum value.
        const ID id = static_cast<ID::Value>(provider);
        const QByteArray path = id == ID::anthropic ? QByteArray("/v1/messages") : kGeminiStream;
        // The 2 ms apply to each line that is not split. They make the server go back to the event
        // loop between lines, so the client does not get the whole stream in one write.
        m_server->route(path, LoopbackHttpServer::lines(lines, splitLines, 2));
        QStringList seen;
        // The fetched variable `provider` hides the method of that name, hence `this->`.
        const auto result = QCoro::waitFor(this->provider(id, "k")->streamReply(
            {{Role::user, "Hi", {}}}, "gemini-pro", [&](const QString& piece) { seen.append(piece); }));
        // Compared in the failing rows too: pieces delivered before the error must be there, and
        // none after it.
        QCOMPARE(seen, pieces);
        QCOMPARE(failureText(result), outcome);
        const auto request = m_server->requests.value(0);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.headers.value("accept"), "text/event-stream");
    }

    // A Stop between two lines ends the reply as a cancellation with no
    // further pieces.
    void stopBetweenLines()
    {
        // The 40 ms wait comes before each line. "a" is delivered and its handler cancels; "b" is
        // not due until 40 ms later, so the cancellation is in place well before it could arrive.
        m_server->route(kGeminiStream,
                        LoopbackHttpServer::lines({R"(data: {"candidates":[{"content":{"parts":[{"text":"a"}]}}]})",
                                                   R"(data: {"candidates":[{"content":{"parts":[{"text":"b"}]}}]})"},
                                                  {}, 40));
        CorvelAssistantCancellation stop;
        QStringList seen;
        const auto result = QCoro::waitFor(provider(ID::gemini, "k")->streamReply(
            {{Role::user, "Hi", {}}}, "gemini-pro",
            [&](const QString& piece) {
                seen.append(piece);
                stop.cancel();
            },
            stop));
        QCOMPARE(failureText(result), "<cancelled>");
        QCOMPARE(seen, QStringList({"a"}));
    }

    void anthropicBody()
    {
        m_server->route("/v1/messages", LoopbackHttpServer::lines({R"(data: {"type":"message_stop"})"}));
        // System messages stand at the start and in the middle, one of them empty, and the user
        // message has no text but two attachments, of which one is an image.
        const QList<CorvelAssistantMessage> conversation{
            {Role::system, "One.", {}},
            {Role::user, "", {{"a.png", "image/png", "PNG"}, {"b.txt", "text/plain", "T"}}},
            {Role::system, "", {}},
            {Role::assistant, "Two.", {}}};
        QVERIFY(QCoro::waitFor(provider(ID::anthropic, "k")->streamReply(conversation, "claude-x", {})));
        const QJsonObject body = bodyOf(m_server->requests.value(0));
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the order on the wire.
        QCOMPARE(body.keys(), QStringList({"max_tokens", "messages", "model", "stream", "system"}));
        // The empty second system message is still joined on: "One.", a blank line, then nothing.
        QCOMPARE(body.value("system").toString(), "One.\n\n");
        QCOMPARE(body.value("max_tokens").toInt(), 8192);
        QCOMPARE(body.value("stream").toBool(), true);
        // The system messages are gone from the list. The user's text block stays although it is
        // empty, and comes before the image. "UE5H" is the bytes "PNG" in Base64. The text
        // attachment is not sent.
        QCOMPARE(QJsonDocument(body.value("messages").toArray()).toJson(QJsonDocument::Compact),
                 R"([{"content":[{"text":"","type":"text"},{"source":{"data":"UE5H","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"},)"
                 R"({"content":[{"text":"Two.","type":"text"}],"role":"assistant"}])");

        // Without system messages the member is left out, not sent as an empty text.
        const QJsonObject plain = CorvelCloudAssistantProvider::anthropicRequestBody({{Role::user, "Hi", {}}}, "m");
        QVERIFY(!plain.contains("system"));
    }

    void geminiBody()
    {
        // An event with no candidates is enough for the stream to end in success, so the test can
        // turn to what was sent.
        m_server->route(kGeminiStream, LoopbackHttpServer::lines({R"(data: {"candidates":[]})"}));
        const QList<CorvelAssistantMessage> conversation{
            {Role::system, "One.", {}},
            {Role::user, "", {{"a.jpg", "image/jpeg", "JPG"}, {"b.pdf", "application/pdf", "P"}}},
            {Role::system, "Two.", {}},
            {Role::assistant, "Sure.", {}}};
        QVERIFY(QCoro::waitFor(provider(ID::gemini, "k")->streamReply(conversation, "gemini-pro", {})));
        const QJsonObject body = bodyOf(m_server->requests.value(0));
        QCOMPARE(body.keys(), QStringList({"contents", "systemInstruction"}));
        // Both system messages go into one part, joined by a blank line, although a user message
        // stood between them.
        QCOMPARE(QJsonDocument(body.value("systemInstruction").toObject()).toJson(QJsonDocument::Compact),
                 R"({"parts":[{"text":"One.\n\nTwo."}]})");
        // The assistant's role is called "model" here. "SlBH" is the bytes "JPG" in Base64, and
        // the PDF is not sent.
        QCOMPARE(QJsonDocument(body.value("contents").toArray()).toJson(QJsonDocument::Compact),
                 R"([{"parts":[{"text":""},{"inlineData":{"data":"SlBH","mimeType":"image/jpeg"}}],"role":"user"},)"
                 R"({"parts":[{"text":"Sure."}],"role":"model"}])");
        QVERIFY(!CorvelCloudAssistantProvider::geminiRequestBody({{Role::user, "Hi", {}}}).contains("systemInstruction"));
    }

    // A listed or stored identifier cannot send the keyed request to
    // another endpoint: "/" and spaces stay encoded in the one path segment.
    void geminiModelIdentifierIsOneSegment()
    {
        // Traced for "a/../b c": each slash becomes %2F and the space %20, while the dots stay as
        // they are. With its slashes encoded, ".." is no path segment of its own and cannot step
        // up to a parent.
        const QByteArray path = "/v1beta/models/a%2F..%2Fb%20c:streamGenerateContent?alt=sse";
        m_server->route(path, LoopbackHttpServer::lines({R"(data: {"candidates":[]})"}));
        const auto result = QCoro::waitFor(provider(ID::gemini, "k")->streamReply({{Role::user, "Hi", {}}}, "a/../b c", {}));
        QCOMPARE(failureText(result), "<success>");
        QCOMPARE(m_server->requests.value(0).target, path);
    }

    // A failed streamed reply has at most 65,536 bytes of its body read.
    void streamedErrorBodyIsReadOnlyInPart()
    {
        // The body is larger than the limit and is not JSON, so it shows both where reading stops
        // and that such text is kept out of the error.
        Reply reply = LoopbackHttpServer::json(QByteArray(100'000, 'e'), 500);
        m_server->route("/v1/messages", reply);
        const auto httpSession = session();
        QNetworkRequest request(m_server->url("/v1/messages"));
        // The exchange is started directly and not through a provider, because its count of bytes
        // read is needed at the end.
        const auto exchange = httpSession->start(request, "POST", "{}", {});
        QVERIFY(QCoro::waitFor(exchange->waitForResponse()));
        QTRY_VERIFY_WITH_TIMEOUT(exchange->statusCode() == 500, 10'000);
        const auto checked =
            QCoro::waitFor(CorvelOllamaAssistantProvider::validateStreamingResponse(*exchange, "Anthropic"));
        QCOMPARE(failureText(checked), "Anthropic returned HTTP 500.");
        // The count is exact: of 100,000 bytes sent, reading stops at the limit itself and not at
        // the end of whatever block was being received.
        QCOMPARE(exchange->bytesRead(), 65'536);
    }

    void keysGoOnlyOverHTTPSOrLoopback()
    {
        // Plain HTTP to a host that is not loopback. Names under `.invalid` do not resolve, so a
        // request that was tried anyway would end in a connection error with a different text.
        auto cloud = std::make_shared<CorvelCloudAssistantProvider>(
            ID::anthropic, session(), [] { return fixedKey(QStringLiteral("k")); }, QUrl("http://example.invalid"));
        QCOMPARE(failureText(QCoro::waitFor(cloud->availableModels())), "An API key is only sent over HTTPS.");
    }

    // The factory's provider reads the key on every call: one saved after
    // the provider was made is used by its next request.
    void factoryReadsTheKeyEachTime()
    {
        CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
        // The endpoints are shared by the whole process, so a copy is kept here and put back in
        // the last line. The address is changed before the factory is called, so that the provider
        // talks to this server.
        const CorvelAssistantEndpoints saved = endpoints;
        endpoints.anthropicBaseURL = m_server->url();
        // Capturing begins before the first call, so that the search at the end covers all
        // requests of this test.
        CorvelLogCapture log;
        CorvelAssistantCredentialStore store(CorvelAssistantCredentialStore::kService,
                                             CorvelAssistantSecretVault::inMemory());
        const auto cloud = makeAssistantProvider(ID::anthropic, store);
        // Routed before the first call, so the failure in the next line must come from the missing
        // key and not from a 404. That call sends nothing, which makes request 0 the one that
        // follows the saving of the key.
        m_server->route("/v1/models?limit=1000", LoopbackHttpServer::json(R"({"data":[{"id":"m"}]})"));
        QCOMPARE(failureText(QCoro::waitFor(cloud->availableModels())), "Add an Anthropic API key to use this provider.");
        QVERIFY(QCoro::waitFor(store.saveAPIKey("sk-later", ID::anthropic)));
        QCOMPARE(QCoro::waitFor(cloud->availableModels()), CorvelAssistantResult<QStringList>(QStringList{"m"}));
        QCOMPARE(m_server->requests.value(0).headers.value("x-api-key"), "sk-later");
        // The streamed call runs into an HTTP error, a path on which an address or a header might
        // well be logged.
        m_server->route("/v1/messages", LoopbackHttpServer::json(R"({"error":{"message":"bad request"}})", 400));
        QCOMPARE(failureText(QCoro::waitFor(cloud->streamReply({{Role::user, "Hi", {}}}, "m", {}))),
                 "Anthropic returned HTTP 400: bad request");
        QCOMPARE(m_server->requests.value(1).headers.value("x-api-key"), "sk-later");
        // The key travels only in its header: never in an address or the log.
        for (const LoopbackHttpServer::Request& request : m_server->requests) {
            QVERIFY(!request.target.contains("sk-later"));
        }
        for (const KoLogEntry& entry : log.entries()) {
            QVERIFY2(!entry.message.contains("sk-later"), qPrintable(entry.message));
        }
        // With no entries the loop above would pass without having looked at anything.
        QVERIFY(!log.entries().isEmpty());
        endpoints = saved;
    }

    // One run over TLS: the client trusts the test CA it was given, nothing else.
    void overTLS()
    {
        // The server made by init() speaks plain HTTP, so this test needs one of its own.
        LoopbackHttpServer tls;
        QVERIFY(tls.listen(true));
        tls.route("/v1/messages", LoopbackHttpServer::lines(
                                      {R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"secure"}})",
                                       R"(data: {"type":"message_stop"})"}));
        QCOMPARE(tls.url().scheme(), "https");
        // session() adds the test CA to the certificates the client accepts; without that, this
        // call would end like the strict one below.
        auto cloud = std::make_shared<CorvelCloudAssistantProvider>(
            ID::anthropic, session(), [] { return fixedKey(QStringLiteral("k")); }, tls.url());
        QStringList seen;
        const auto result = QCoro::waitFor(
            cloud->streamReply({{Role::user, "Hi", {}}}, "m", [&](const QString& piece) { seen.append(piece); }));
        QCOMPARE(failureText(result), "<success>");
        QCOMPARE(seen, QStringList({"secure"}));

        // A default configuration does not add the test CA, so the server's certificate has no
        // issuer the client knows.
        CorvelAssistantSession::Configuration untrusting;
        auto strict = std::make_shared<CorvelCloudAssistantProvider>(
            ID::anthropic, std::make_shared<CorvelAssistantSession>(untrusting),
            [] { return fixedKey(QStringLiteral("k")); }, tls.url());
        QVERIFY(!QCoro::waitFor(strict->streamReply({{Role::user, "Hi", {}}}, "m", {})));
        // The count is still that of the first call. The refused connection failed in the
        // handshake, before a request or its key was sent.
        QCOMPARE(tls.requests.size(), 1);
    }

private:
    // The closure keeps its own copy of the key and makes a new task each time it is asked, since
    // a task gives its result for one call. The address is fixed here, so init() must have started
    // the server.
    std::shared_ptr<CorvelCloudAssistantProvider> provider(ID id, std::optional<QString> key)
    {
        return std::make_shared<CorvelCloudAssistantProvider>(
            id, session(), [key] { return fixedKey(key); }, m_server->url());
    }

    std::unique_ptr<LoopbackHttpServer> m_server;
};

CORVEL_TEST_CLASS(TestCloudProvider)
#include "tst_cloud_provider.moc"
