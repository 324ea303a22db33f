/*
 * Checks the parts of the assistant providers that can be tried without a server: error texts,
 * provider identifiers, transcripts, snapshot deltas, and how HTTP statuses and transport errors
 * are sorted. Each `_data` slot fills a table, and Qt Test runs the slot of the same name once per
 * row. The on-device tests run coroutines through QCoro::waitFor, which keeps an event loop going
 * until the task ends. One of them hands the provider a scripted model, so that what the provider
 * passes in and what it delivers can both be compared. The test class has no fields, so no test
 * depends on another.
 */
#include <QtTest>

#include "CorvelAppleIntelligenceAssistantProvider.h"
#include "CorvelAssistantProviding.h"
#include "CorvelOllamaAssistantProvider.h"
#include "CorvelTest.h"

using Error = CorvelAssistantProviderError;
using Message = CorvelAssistantMessage;
using Role = CorvelAssistantMessage::Role;

// addColumn() and QFETCH find a column's type through QMetaType, so the types used in the tables
// below are declared to it.
Q_DECLARE_METATYPE(CorvelAssistantProviderError)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An on-device model that answers with fixed snapshots and records what it was asked.
class ScriptedOnDeviceModel final : public CorvelOnDeviceLanguageModel {
public:
    // Each entry is the whole text so far, not an addition to the one before.
    QStringList snapshots;
    // Holds what the last call passed. It is empty both before a call and when the conversation
    // had no system message.
    std::optional<QString> instructions;
    QString prompt;

    // No reason means the model can be used, so the provider goes on to it instead of refusing.
    std::optional<QString> unavailabilityReason() const override { return std::nullopt; }
    // Calls the handler directly and does not suspend, so every snapshot has been handed over
    // before the task completes. The cancellation is left unnamed because nothing here looks at
    // it.
    QCoro::Task<CorvelAssistantResult<void>> streamResponse(std::optional<QString> instructions, QString prompt,
                                                            SnapshotHandler onSnapshot,
                                                            CorvelAssistantCancellation) override
    {
        // The parameters hide the fields of the same names, hence `this->`.
        this->instructions = instructions;
        this->prompt = prompt;
        for (const QString& snapshot : snapshots) {
            onSnapshot(snapshot);
        }
        co_return CorvelAssistantResult<void>();
    }
};

}  // namespace

class TestAssistantVocabulary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorTexts_data()
    {
        QTest::addColumn<CorvelAssistantProviderError>("error");
        QTest::addColumn<QString>("text");
        // The name is compared with its case: "Ollama" gets the text about this computer, while
        // "ollama" two rows down gets the one about the network connection.
        QTest::newRow("unavailable Ollama") << Error::unavailable("Ollama") << "Ollama is not running on this computer.";
        QTest::newRow("unavailable Gemini")
            << Error::unavailable("Gemini") << "Gemini is unavailable. Check your network connection and try again.";
        QTest::newRow("unavailable ollama lower case")
            << Error::unavailable("ollama") << "ollama is unavailable. Check your network connection and try again.";
        QTest::newRow("missing key Anthropic")
            << Error::missingAPIKey("Anthropic") << "Add an Anthropic API key to use this provider.";
        QTest::newRow("missing key Gemini") << Error::missingAPIKey("Gemini") << "Add a Gemini API key to use this provider.";
        // The article goes by a capital vowel: "Anthropic" takes "an", "anthropic" takes "a".
        QTest::newRow("missing key lower-case vowel")
            << Error::missingAPIKey("anthropic") << "Add a anthropic API key to use this provider.";
        // An empty name is not refused; it leaves two spaces between "a" and "API".
        QTest::newRow("missing key empty name") << Error::missingAPIKey("") << "Add a  API key to use this provider.";
        QTest::newRow("unauthorized")
            << Error::unauthorized("Anthropic") << "Anthropic rejected the access credentials. Reconnect and try again.";
        QTest::newRow("rate limited")
            << Error::rateLimited("Gemini") << "Gemini is temporarily rate limited. Try again shortly.";
        QTest::newRow("invalid response") << Error::invalidResponse("Ollama") << "Ollama returned an invalid response.";
        QTest::newRow("server without message")
            << Error::server("Gemini", 500, std::nullopt) << "Gemini returned HTTP 500.";
        // An empty message reads the same as a missing one: the text ends after the status, with
        // no colon and nothing dangling behind it.
        QTest::newRow("server with empty message") << Error::server("Gemini", 500, QString()) << "Gemini returned HTTP 500.";
        QTest::newRow("server with message")
            << Error::server("Anthropic", 529, QStringLiteral("Overloaded")) << "Anthropic returned HTTP 529: Overloaded";
        QTest::newRow("on-device reason")
            << Error::appleIntelligenceUnavailable("Turn on Apple Intelligence in System Settings, then try again.")
            << "Turn on Apple Intelligence in System Settings, then try again.";
        // The reason is the whole text, so an empty reason gives an empty text and no default
        // sentence takes its place.
        QTest::newRow("on-device empty reason") << Error::appleIntelligenceUnavailable("") << "";
    }
    // Each text is read twice, from the error and from the failure that wraps it, because wrapping
    // must neither add nor change a word.
    void errorTexts()
    {
        QFETCH(CorvelAssistantProviderError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(CorvelAssistantFailure(error).localizedDescription(), text);
    }

    void providerIdentifiers()
    {
        QCOMPARE(CorvelAssistantProviderID::fromRawValue("anthropic"),
                 std::optional<CorvelAssistantProviderID>(CorvelAssistantProviderID::anthropic));
        // Raw values match exactly. Neither a different case nor a leading space is forgiven; both
        // give no identifier rather than a near match.
        QCOMPARE(CorvelAssistantProviderID::fromRawValue("Anthropic"), std::nullopt);
        QCOMPARE(CorvelAssistantProviderID::fromRawValue(" gemini"), std::nullopt);
        QStringList raw;
        QStringList names;
        // Each identifier must survive the way to its raw value and back. The values are also
        // gathered in the order of allCases(), so the comparisons below pin that order as well as
        // the spelling.
        for (const CorvelAssistantProviderID id : CorvelAssistantProviderID::allCases()) {
            raw.append(id.rawValue());
            names.append(id.displayName());
            QCOMPARE(CorvelAssistantProviderID::fromRawValue(id.rawValue()), std::optional(id));
            QCOMPARE(id.setupURL().scheme(), QStringLiteral("https"));
        }
        QCOMPARE(raw, QStringList({"ollama", "appleIntelligence", "gemini", "anthropic"}));
        QCOMPARE(names, QStringList({"Ollama", "Apple Intelligence", "Gemini", "Anthropic"}));
        QCOMPARE(CorvelAssistantProviderID(CorvelAssistantProviderID::ollama).setupURL().path(), "/download");
        QCOMPARE(CorvelAssistantProviderID(CorvelAssistantProviderID::gemini).setupURL().path(), "/app/apikey");
        QCOMPARE(CorvelAssistantProviderID(CorvelAssistantProviderID::anthropic).setupURL().path(), "/settings/keys");
        QCOMPARE(CorvelAssistantProviderID(CorvelAssistantProviderID::appleIntelligence).setupURL().path(),
                 "/guide/mac-help/use-apple-intelligence-mchl46361784/mac");
    }

    void transcriptLines()
    {
        // Attachments show up by file name alone; their type and bytes stay out of the transcript.
        Message user{Role::user, "Look", {{"a.png", "image/png", "x"}, {"b.txt", "text/plain", "y"}}};
        QCOMPARE(user.transcriptLine(), "User: Look\nAttachments: a.png, b.txt");
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // commas inside the braces. With no attachments the second line is left out altogether.
        QCOMPARE((Message{Role::assistant, "Hi", {}}).transcriptLine(), "Assistant: Hi");
        // A system message is labelled "User" here. A caller that does not want it in the
        // conversation has to drop it first, as the provider's transcript() does.
        QCOMPARE((Message{Role::system, "Rules", {}}).transcriptLine(), "User: Rules");
    }

    // The on-device stand-in: both operations refuse with the desktop's
    // reason, and the prompt pieces are pure functions.
    void onDeviceProvider()
    {
        // Made without a model, the provider has nothing to ask, so both calls end in a failure
        // with the same text.
        auto provider = std::make_shared<CorvelAppleIntelligenceAssistantProvider>();
        const auto models = QCoro::waitFor(provider->availableModels());
        QVERIFY(!models);
        QCOMPARE(models.error().localizedDescription(), "Apple Intelligence is not available on Linux.");
        int pieces = 0;
        const auto reply =
            QCoro::waitFor(provider->streamReply({{Role::user, "Hi", {}}}, "anything", [&](const QString&) { ++pieces; }));
        QVERIFY(!reply);
        QCOMPARE(reply.error().localizedDescription(), "Apple Intelligence is not available on Linux.");
        // The refusal comes before any delivery: the handler has not been called once.
        QCOMPARE(pieces, 0);

        using P = CorvelAppleIntelligenceAssistantProvider;
        // Without a system message the result is no value, which differs from an empty text.
        QCOMPARE(P::instructions({{Role::user, "Hi", {}}}), std::nullopt);
        // System messages are collected from the whole conversation in their order, even with
        // other messages between them, and joined by a blank line.
        QCOMPARE(P::instructions({{Role::system, "A", {}}, {Role::user, "Hi", {}}, {Role::system, "B", {}}}),
                 std::optional<QString>("A\n\nB"));
        // System messages are skipped by the transcript, so a conversation made of nothing else
        // gives an empty text.
        QCOMPARE(P::transcript({{Role::system, "A", {}}}), QString());
        QCOMPARE(P::transcript({{Role::system, "A", {}}, {Role::user, "Hi", {}}, {Role::assistant, "Hello", {}}}),
                 "User: Hi\n\nAssistant: Hello");
    }

    // Behind the snapshot-stream interface: one model, a fresh prompt of the
    // conversation, and each snapshot's new text as a piece.
    void onDeviceStreaming()
    {
        auto model = std::make_shared<ScriptedOnDeviceModel>();
        // "He" is delivered whole and "Hello" adds "llo". The second "Hello" adds nothing and
        // gives no piece. "Bye" does not begin with "Hello", so it counts as a fresh start and is
        // delivered whole.
        model->snapshots = {"He", "Hello", "Hello", "Bye"};
        auto provider = std::make_shared<CorvelAppleIntelligenceAssistantProvider>(model);
        QCOMPARE(QCoro::waitFor(provider->availableModels()),
                 CorvelAssistantResult<QStringList>(QStringList{"On-Device Model"}));
        QStringList pieces;
        const auto reply = QCoro::waitFor(provider->streamReply(
            {{Role::system, "Rules", {}}, {Role::user, "Hi", {{"a.png", "image/png", "x"}}}}, "ignored",
            [&](const QString& piece) { pieces.append(piece); }));
        QVERIFY(reply);
        QCOMPARE(pieces, QStringList({"He", "llo", "Bye"}));
        // The system text travels as instructions and is absent from the prompt, so the model does
        // not get it twice.
        QCOMPARE(model->instructions, std::optional<QString>("Rules"));
        QCOMPARE(model->prompt, "User: Hi\nAttachments: a.png");
    }

    void snapshotDeltas_data()
    {
        QTest::addColumn<QStringList>("snapshots");
        QTest::addColumn<QStringList>("pieces");
        // With "Hello" before it, "Hello, world" gives ", world": the shared beginning is cut off
        // and the rest is the piece.
        QTest::newRow("growing") << QStringList{"He", "Hello", "Hello, world"} << QStringList{"He", "llo", ", world"};
        QTest::newRow("restarted") << QStringList{"Hello", "Goodbye"} << QStringList{"Hello", "Goodbye"};
        QTest::newRow("repeated") << QStringList{"Hi", "Hi", "Hi!"} << QStringList{"Hi", "!"};
    }
    void snapshotDeltas()
    {
        QFETCH(QStringList, snapshots);
        QFETCH(QStringList, pieces);
        QStringList delivered;
        QString previous;
        for (const QString& snapshot : snapshots) {
            const QString piece = CorvelAppleIntelligenceAssistantProvider::snapshotDelta(previous, snapshot);
            // The function keeps no state, so the caller must move `previous` on after every
            // snapshot, also when the piece was empty. Comparing with an older snapshot would
            // deliver the same text again.
            previous = snapshot;
            // A repeated snapshot gives an empty piece, which is skipped here just as the provider
            // keeps it from its handler.
            if (!piece.isEmpty()) {
                delivered.append(piece);
            }
        }
        QCOMPARE(delivered, pieces);
    }

    void statusChecks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<QString>("text");  // empty: accepted
        // No body at all, as opposed to the empty body in one of the rows below.
        const std::optional<QByteArray> none;
        QTest::newRow("200") << 200 << none << "";
        QTest::newRow("299") << 299 << none << "";
        // The accepted range is 200 to 299. This row and the next are its nearest neighbours
        // outside, and they get the plain HTTP text.
        QTest::newRow("199") << 199 << none << "Gemini returned HTTP 199.";
        QTest::newRow("300") << 300 << none << "Gemini returned HTTP 300.";
        QTest::newRow("304") << 304 << none << "Gemini returned HTTP 304.";
        QTest::newRow("401") << 401 << none << "Gemini rejected the access credentials. Reconnect and try again.";
        QTest::newRow("403") << 403 << none << "Gemini rejected the access credentials. Reconnect and try again.";
        QTest::newRow("429") << 429 << none << "Gemini is temporarily rate limited. Try again shortly.";
        // The message is trimmed before use, so its leading spaces and the line feed at its end do
        // not reach the user.
        QTest::newRow("500 trimmed message")
            << 500 << std::optional<QByteArray>(R"({"error":{"message":"  overloaded\n"}})")
            << "Gemini returned HTTP 500: overloaded";
        QTest::newRow("500 empty message") << 500 << std::optional<QByteArray>(R"({"error":{"message":""}})")
                                           << "Gemini returned HTTP 500.";
        // Trimming leaves nothing of this message, so it is treated like an empty one.
        QTest::newRow("500 blank message") << 500 << std::optional<QByteArray>(R"({"error":{"message":" \n "}})")
                                           << "Gemini returned HTTP 500.";
        QTest::newRow("500 error without message") << 500 << std::optional<QByteArray>(R"({"error":{"code":5}})")
                                                   << "Gemini returned HTTP 500.";
        // Here `error` is a string and not an object. It is not shown; like the plain text and the
        // empty body below, it falls back to the bare status.
        QTest::newRow("500 error as text") << 500 << std::optional<QByteArray>(R"({"error":"bad"})")
                                           << "Gemini returned HTTP 500.";
        QTest::newRow("500 plain text") << 500 << std::optional<QByteArray>("Internal error")
                                        << "Gemini returned HTTP 500.";
        QTest::newRow("500 empty body") << 500 << std::optional<QByteArray>("") << "Gemini returned HTTP 500.";
        QTest::newRow("500 no body") << 500 << none << "Gemini returned HTTP 500.";
    }
    void statusChecks()
    {
        QFETCH(int, status);
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(QString, text);
        const auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(status, "Gemini", body);
        // An accepted status gives no error, which becomes a null QString. That compares equal to
        // the empty text in the table.
        QCOMPARE(error ? error->errorDescription() : QString(), text);
    }

    void statusCheckWithoutHTTPResponse()
    {
        // Without a status there was no HTTP reply to judge, so the kind is an invalid response
        // and not a server error.
        const auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(std::nullopt, "Ollama", std::nullopt);
        QVERIFY(error);
        QCOMPARE(error->kind(), Error::Kind::invalidResponse);
    }

    // The message is cut to 500 user-perceived characters: a flag emoji
    // (two code points) counts as one.
    void longMessagesAreCut()
    {
        const QString long600 = QString(600, u'x');
        const QByteArray body = "{\"error\":{\"message\":\"" + long600.toUtf8() + "\"}}";
        QCOMPARE(CorvelOllamaAssistantProvider::serverErrorMessage(body), std::optional<QString>(QString(500, u'x')));
        // Each of the two code points takes two UTF-16 units, so one flag has size 4. Of the 501
        // flags below 500 remain, which is 2000 units. A cut by units would leave 500, and one by
        // code points 1000.
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
        QString flags;
        for (int i = 0; i < 501; ++i) {
            flags += flag;
        }
        const QByteArray flagBody = "{\"error\":{\"message\":\"" + flags.toUtf8() + "\"}}";
        QCOMPARE(CorvelOllamaAssistantProvider::serverErrorMessage(flagBody)->size(), 500 * flag.size());
    }

    void connectivity_data()
    {
        // The kind travels through the table as an int and is cast back in the test, so the enum
        // needs no metatype of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("connectivity");
        using K = CorvelAssistantTransportError::Kind;
        QTest::newRow("cannot connect") << int(K::cannotConnect) << true;
        QTest::newRow("cannot find host") << int(K::cannotFindHost) << true;
        QTest::newRow("connection lost") << int(K::connectionLost) << true;
        QTest::newRow("not connected") << int(K::notConnected) << true;
        QTest::newRow("timed out") << int(K::timedOut) << true;
        // This kind and the next are the two in the table that do not count as a lost connection.
        QTest::newRow("not HTTP") << int(K::notHTTP) << false;
        QTest::newRow("other") << int(K::other) << false;
    }
    void connectivity()
    {
        QFETCH(int, kind);
        QFETCH(bool, connectivity);
        QCOMPARE(CorvelOllamaAssistantProvider::isConnectivityError(
                     {static_cast<CorvelAssistantTransportError::Kind>(kind), QString()}),
                 connectivity);
        // Does not depend on the row: a cancellation carries no provider error, so callers have to
        // ask isCancellation() to recognise it.
        QVERIFY(!CorvelAssistantFailure::cancelled().providerError());
        QVERIFY(CorvelAssistantFailure::cancelled().isCancellation());
    }
};

CORVEL_TEST_CLASS(TestAssistantVocabulary)
#include "tst_assistant_vocabulary.moc"
