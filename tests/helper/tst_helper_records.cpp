/*
 * Checks the JSON records that the client and the helper exchange, without starting a helper:
 * which texts are accepted, the exact text each record is written as, and the values derived from
 * them. Most tests are tables, where a function ending in _data adds rows and the function of the
 * same name runs once for each. decodes() finds a record type by its name in decoders() and also
 * reads the record's own encoding back, while wireForms() and readRecords() rely on the shared
 * checks of CorvelRecordTest. The remaining tests compare fast or compact reply forms with the
 * ordinary JSON form, and check versions, dates, identities and cloud rows. The tests share only
 * constants, so each can run alone or in another order.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelRecordTest.h"
#include "CorvelTest.h"

#include <QJsonDocument>
#include <QTest>

#include <concepts>
#include <functional>

using Client = CorvelExternalHelperClient;

namespace {

// Decodes one JSON text as a named record: nothing when it is refused, else
// an empty text, or what went wrong re-reading the record's own encoding.
using Decode = std::function<std::optional<QString>(const QJsonValue&)>;

// Hides the record type behind one function signature, so that a table row can choose the type by
// a text. T needs a static fromJson() that returns an optional, and operator== as well when it has
// toJson().
template <typename T>
Decode decoder()
{
    // The lambda captures nothing, so it can be stored in the table and called after decoder() has
    // returned.
    return [](const QJsonValue& json) -> std::optional<QString> {
        const std::optional<T> record = T::fromJson(json);
        if (!record) {
            return std::nullopt;
        }
        // Asked at compile time: for a record without toJson() the block is discarded, and the
        // record only has to decode. Without this condition such a type would not compile here.
        if constexpr (requires(const T& r) { r.toJson(); }) {
            const std::optional<T> again = T::fromJson(record->toJson());
            // The empty case is tested first, because an empty optional must not be dereferenced.
            // Records are compared, not texts, so a key written as null may be left out of the
            // second encoding and the row still passes.
            if (!again || !(*again == *record)) {
                return QStringLiteral("its own encoding reads back differently");
            }
        }
        return QString();
    };
}

// The table is built at the first call and kept until the program ends, so returning a reference
// is fine. A record type needs an entry here before a row of decodes_data() can name it, spelled
// exactly as its key.
const QHash<QString, Decode>& decoders()
{
    static const QHash<QString, Decode> all{
        {"HelperStatus", decoder<Client::HelperStatus>()},
        {"HelperTechnicalStatus", decoder<Client::HelperTechnicalStatus>()},
        {"HelperRelease", decoder<Client::HelperRelease>()},
        {"HelperUninstallResponse", decoder<Client::HelperUninstallResponse>()},
        {"MCPControlResponse", decoder<Client::MCPControlResponse>()},
        {"HelperErrorResponse", decoder<Client::HelperErrorResponse>()},
        {"InstallResponse", decoder<Client::InstallResponse>()},
        {"RunResponse", decoder<Client::RunResponse>()},
        {"StopResponse", decoder<Client::StopResponse>()},
        {"ProjectEnvironment", decoder<Client::ProjectEnvironment>()},
        {"PipPackage", decoder<Client::PipPackage>()},
        {"GitCommandResponse", decoder<Client::GitCommandResponse>()},
        {"GitMergePayload", decoder<Client::GitMergePayload>()},
        {"GitHubAccountsStatus", decoder<Client::GitHubAccountsStatus>()},
        {"DockerCommandResponse", decoder<Client::DockerCommandResponse>()},
        {"DockerPSRow", decoder<Client::DockerPSRow>()},
        {"GCloudStatus", decoder<Client::GCloudStatus>()},
        {"GCloudProject", decoder<Client::GCloudProject>()},
        {"GCloudRunRow", decoder<Client::GCloudRunRow>()},
        {"GCloudComputeRow", decoder<Client::GCloudComputeRow>()},
        {"AWSStatus", decoder<Client::AWSStatus>()},
        {"AzureStatus", decoder<Client::AzureStatus>()},
        {"CloudResourceListResponse", decoder<Client::CloudResourceListResponse>()},
        {"LanguageFeatureResult", decoder<Client::LanguageFeatureResult>()},
        {"PyPIPackageResponse", decoder<Client::PyPIPackageResponse>()},
    };
    return all;
}

QJsonValue parse(const QByteArray& text)
{
    // Wrapped so that bare scalars and arrays parse too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]");
    // The element is Undefined when the text does not parse, since a failed document has an empty
    // array. The text "null" becomes [null] and gives Null instead, so decodes() can tell a broken
    // row from a real JSON null.
    return document.array().at(0);
}

// A complete reply from which rows are made by replacing one piece. The digits 4242 occur only in
// processIdentifier, and outputLimitBytes comes last; rows below depend on both.
const QByteArray kTechnical =
    R"({"ok":true,"version":"0.5.1","serviceIdentifier":"com.corvel.macOS.helper","transport":"socket",)"
    R"("processIdentifier":4242,"uptimeSeconds":12,"activeProcessCount":1,"queuedCancellationCount":0,)"
    R"("terminalSessionCount":2,"terminalSessionLimit":8,"gitCommandChannel":"cli","outputLimitBytes":8388608})";

// The closing brace is left off on purpose, so that a row can append either "}" or one more member
// followed by the brace.
const QByteArray kRelease =
    R"({"schemaVersion":1,"channel":"stable","version":"0.6.0","publishedAt":"2026-01-02T03:04:05Z",)"
    R"("downloadURL":"https://storage.example/corvel-helper-releases/releases/0.6.0.dmg",)"
    R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF","size":1024,)"
    R"("minimumMacOSVersion":"13.0")";

QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    // The text was passed by value, so the shared constant stays unchanged. Every occurrence is
    // replaced, and a piece that is not found leaves the text as it was; a row that expects a
    // refusal then fails, because the complete text is accepted.
    return text.replace(from, to);
}

// One row of the table of records that are only read: whether the text
// decodes to exactly the expected record, and the first key of its table
// that breaks the rules for missing, null and mistyped keys.
template <typename T>
void readRow(const char* name, const QByteArray& json, const T& expected)
{
    // Comparing optionals makes a refused text a plain mismatch, with nothing to dereference. The
    // two values follow the column order of readRecords_data(), matches and then brokenKey, and an
    // empty second value means that no key broke the rules.
    QTest::newRow(name) << (T::fromJson(parse(json)) == std::optional<T>(expected))
                        << CorvelRecordTest::keyRulesBroken(expected);
}

}  // namespace

// The class has no members, so nothing carries over between rows or functions. Qt Test pairs each
// test with its table by name alone: renaming decodes() without decodes_data() would leave it with
// no rows to fetch.
class TestHelperRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodes_data()
    {
        // The values of each row must follow these columns in order and type. A bare literal would
        // be stored as a QString, so the JSON texts are wrapped in QByteArray.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("status: ok alone") << QString("HelperStatus") << QByteArray(R"({"ok":true})") << true;
        // For an optional key null means the same as a missing key. A value of the wrong type does
        // not: "authenticated":1 a few rows below refuses the whole record.
        QTest::newRow("status: null optionals") << QString("HelperStatus") << QByteArray(R"({"ok":true,"version":null,"authenticated":null})") << true;
        // Unknown keys have to be tolerated so that either side can add a key without the other
        // refusing the reply.
        QTest::newRow("status: unknown keys ignored") << QString("HelperStatus") << QByteArray(R"({"ok":false,"extra":[1]})") << true;
        // Types are not converted: neither the text "true" nor the number 1 counts as a boolean.
        QTest::newRow("status: ok as text") << QString("HelperStatus") << QByteArray(R"({"ok":"true"})") << false;
        QTest::newRow("status: ok as number") << QString("HelperStatus") << QByteArray(R"({"ok":1})") << false;
        QTest::newRow("status: no ok") << QString("HelperStatus") << QByteArray(R"({"version":"0.5.0"})") << false;
        QTest::newRow("status: authenticated as number") << QString("HelperStatus") << QByteArray(R"({"ok":true,"authenticated":1})") << false;
        // parse() adds an array of its own, so the decoder receives the inner array here and must
        // refuse it, although its only element would be a good record.
        QTest::newRow("status: an array") << QString("HelperStatus") << QByteArray(R"([{"ok":true}])") << false;
        // This is a JSON null and not a parse failure, so it passes the Undefined check in
        // decodes() and reaches the decoder.
        QTest::newRow("status: null") << QString("HelperStatus") << QByteArray("null") << false;

        QTest::newRow("technical: complete") << QString("HelperTechnicalStatus") << kTechnical << true;
        // The piece removed starts with the comma before the last member, so what remains is valid
        // JSON. With the comma left behind, decodes() would stop at its parse check instead of
        // testing the missing key.
        QTest::newRow("technical: no outputLimitBytes")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"(,"outputLimitBytes":8388608)", "") << false;
        QTest::newRow("technical: pid as text")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, "4242", "\"4242\"") << false;
        // 3000000000 is above 2147483647, the largest signed 32-bit number. It must be refused
        // rather than wrapped to a negative process number.
        QTest::newRow("technical: pid beyond 32 bits")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, "4242", "3000000000") << false;
        QTest::newRow("technical: uptime with a fraction")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"("uptimeSeconds":12)", R"("uptimeSeconds":1.5)") << false;
        // uptimeSeconds is wider than processIdentifier: 5000000000 does not fit in 32 bits and is
        // still accepted, while a fraction is refused.
        QTest::newRow("technical: uptime beyond 32 bits")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"("uptimeSeconds":12)", R"("uptimeSeconds":5000000000)") << true;

        // mandatory is the optional key of this record: it may be left out, as here, while the
        // next rows show that sha256 may not.
        QTest::newRow("release: no mandatory") << QString("HelperRelease") << kRelease + "}" << true;
        QTest::newRow("release: mandatory") << QString("HelperRelease") << kRelease + R"(,"mandatory":true})" << true;
        // This member stands in the middle, so the comma after it is removed with it to keep the
        // JSON valid.
        QTest::newRow("release: no sha256")
            << QString("HelperRelease") << replaced(kRelease + "}", R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF",)", "") << false;
        // The key stays, with an empty text as its value. Having the right JSON type is not enough
        // for the download URL: an empty one refuses the release.
        QTest::newRow("release: empty download URL")
            << QString("HelperRelease") << replaced(kRelease + "}", "https://storage.example/corvel-helper-releases/releases/0.6.0.dmg", "") << false;
        // The digits 1024 occur once in the text, so quoting them changes the size and nothing
        // else.
        QTest::newRow("release: size as text") << QString("HelperRelease") << replaced(kRelease + "}", "1024", "\"1024\"") << false;

        QTest::newRow("uninstall: ok and message") << QString("HelperUninstallResponse") << QByteArray(R"({"ok":true,"message":"bye"})") << true;
        QTest::newRow("uninstall: no message") << QString("HelperUninstallResponse") << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("mcp: null path")
            << QString("MCPControlResponse") << QByteArray(R"({"ok":true,"installed":true,"enabled":false,"message":"","executablePath":null})") << true;
        QTest::newRow("mcp: no installed") << QString("MCPControlResponse") << QByteArray(R"({"ok":true,"enabled":false,"message":""})") << false;
        // An error reply needs nothing but "ok", so a failure that comes without any error text
        // can still be decoded. The row below shows that an error text alone is not enough.
        QTest::newRow("error reply: ok alone") << QString("HelperErrorResponse") << QByteArray(R"({"ok":false})") << true;
        QTest::newRow("error reply: no ok") << QString("HelperErrorResponse") << QByteArray(R"({"stderr":"boom"})") << false;

        QTest::newRow("install: complete")
            << QString("InstallResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":"","virtualEnvironment":"/p/.venv"})") << true;
        QTest::newRow("install: no exitCode") << QString("InstallResponse") << QByteArray(R"({"ok":true,"stdout":"","stderr":""})") << false;
        QTest::newRow("run: environment")
            << QString("RunResponse") << QByteArray(R"({"ok":false,"exitCode":2,"stdout":"a","stderr":"","environmentVariables":{"A":"1"},"coverageJSON":"{}"})") << true;
        // The environment maps text to text. One value of another type refuses the whole record;
        // the number is neither converted nor dropped.
        QTest::newRow("run: environment value not text")
            << QString("RunResponse") << QByteArray(R"({"ok":false,"exitCode":2,"stdout":"a","stderr":"","environmentVariables":{"A":1}})") << false;
        QTest::newRow("stop: complete") << QString("StopResponse") << QByteArray(R"({"ok":true,"stopped":false,"message":"none"})") << true;
        QTest::newRow("stop: no stopped") << QString("StopResponse") << QByteArray(R"({"ok":true,"message":"none"})") << false;
        // These four keys are enough; the environment's path, the Python version and the package
        // list may all be missing. The last of the environment rows drops venvExists and is
        // refused.
        QTest::newRow("environment: least")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/p/.venv/bin/python","venvExists":true})") << true;
        // The type rule reaches into lists: one element that is not text refuses the record, even
        // though the list itself is optional.
        QTest::newRow("environment: package not text")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/py","venvExists":true,"installedPackages":[1]})") << false;
        QTest::newRow("environment: no venvExists")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/py"})") << false;
        // Acceptance alone would not show that latest_version is read, because unknown keys are
        // ignored. The PipPackage row of wireForms_data() ties the key to its member.
        QTest::newRow("pip: latest_version") << QString("PipPackage") << QByteArray(R"({"name":"Django","version":"4.2","latest_version":"5.0"})") << true;
        QTest::newRow("pip: no version") << QString("PipPackage") << QByteArray(R"({"name":"Django"})") << false;

        QTest::newRow("git reply: complete") << QString("GitCommandResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})") << true;
        // 2147483648 is one above the largest signed 32-bit number, so this tests the exact edge
        // of the range.
        QTest::newRow("git reply: exit code beyond 32 bits")
            << QString("GitCommandResponse") << QByteArray(R"({"ok":true,"exitCode":2147483648,"stdout":"","stderr":""})") << false;
        QTest::newRow("merge: no conflictFiles") << QString("GitMergePayload") << QByteArray(R"({"output":"done"})") << false;
        QTest::newRow("merge: complete") << QString("GitMergePayload") << QByteArray(R"({"output":"done","conflictFiles":["a.py"]})") << true;
        QTest::newRow("accounts: complete")
            << QString("GitHubAccountsStatus")
            << QByteArray(R"({"ok":true,"cliInstalled":true,"accounts":[{"login":"a","active":true,"state":"ok","gitProtocol":"https"}]})") << true;
        QTest::newRow("accounts: no accounts") << QString("GitHubAccountsStatus") << QByteArray(R"({"ok":true,"cliInstalled":true})") << false;
        // A nested record that is refused takes the outer one with it: a single account without
        // gitProtocol makes the whole status unreadable, instead of shortening the list.
        QTest::newRow("accounts: account without protocol")
            << QString("GitHubAccountsStatus") << QByteArray(R"({"ok":true,"cliInstalled":true,"accounts":[{"login":"a","active":true,"state":"ok"}]})") << false;

        QTest::newRow("docker reply: complete") << QString("DockerCommandResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})") << true;
        // Docker's own JSON output capitalizes its keys. Only Names is missing here; the empty
        // Ports text is a valid value and not the cause of the refusal.
        QTest::newRow("docker row: no Names")
            << QString("DockerPSRow")
            << QByteArray(R"({"ID":"1","Image":"i","Command":"c","CreatedAt":"t","RunningFor":"r","Ports":"","State":"running","Status":"Up"})") << false;
        QTest::newRow("gcloud status: least") << QString("GCloudStatus") << QByteArray(R"({"ok":true,"installed":false})") << true;
        // The member is called projectID but the key is projectId, and keys compare exactly. The
        // spelling used here is an unknown key, so the required one counts as missing.
        QTest::newRow("gcloud project: projectID key")
            << QString("GCloudProject") << QByteArray(R"({"projectID":"p","name":"n","lifecycleState":"ACTIVE"})") << false;
        QTest::newRow("gcloud project: projectId key")
            << QString("GCloudProject") << QByteArray(R"({"projectId":"p","name":"n","lifecycleState":"ACTIVE"})") << true;
        // Nothing is required of this row at decoding. Whether it is usable is decided later by
        // GCloudRunService::fromRow(), which cloudRows() tests.
        QTest::newRow("cloud run row: empty") << QString("GCloudRunRow") << QByteArray("{}") << true;
        // Being optional does not excuse a wrong type: the label's number, two levels down, still
        // refuses the row.
        QTest::newRow("cloud run row: label not text") << QString("GCloudRunRow") << QByteArray(R"({"metadata":{"labels":{"a":1}}})") << false;
        QTest::newRow("compute row: name alone") << QString("GCloudComputeRow") << QByteArray(R"({"name":"vm"})") << true;
        QTest::newRow("compute row: no name") << QString("GCloudComputeRow") << QByteArray(R"({"zone":"z"})") << false;
        // profiles is required although the other descriptive keys are optional. The next row
        // shows the reverse, with profiles present and the rest missing.
        QTest::newRow("aws: no profiles")
            << QString("AWSStatus")
            << QByteArray(R"({"ok":true,"installed":true,"version":"2","activeProfile":"p","region":"r","accountID":"1","principalARN":"a","message":"m"})") << false;
        QTest::newRow("aws: profiles") << QString("AWSStatus") << QByteArray(R"({"ok":true,"installed":true,"profiles":["default"]})") << true;
        QTest::newRow("azure: no subscriptions") << QString("AzureStatus") << QByteArray(R"({"ok":true,"installed":true})") << false;
        QTest::newRow("azure: subscriptions")
            << QString("AzureStatus") << QByteArray(R"({"ok":true,"installed":true,"subscriptions":[{"id":"1","name":"n","state":"Enabled","isDefault":true}]})") << true;
        QTest::newRow("resources: resource without healthy")
            << QString("CloudResourceListResponse") << QByteArray(R"({"ok":true,"resources":[{"id":"1","name":"n","detail":"d","state":"s"}]})") << false;

        QTest::newRow("language: ok alone") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":true})") << true;
        // This record requires no key at all, not even "ok", which then reads as false. A key that
        // is present still needs the right type, so "ok":"yes" is refused below.
        QTest::newRow("language: nothing") << QString("LanguageFeatureResult") << QByteArray("{}") << true;
        // A null list reads as an empty one, while a number in the same place refuses the record.
        QTest::newRow("language: null definitions") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":true,"definitions":null})") << true;
        QTest::newRow("language: definitions a number") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":true,"definitions":5})") << false;
        // The list is valid and its only element is not: a completion cannot do without its label.
        QTest::newRow("language: completion without label")
            << QString("LanguageFeatureResult") << QByteArray(R"({"completions":[{"detail":"x"}]})") << false;
        QTest::newRow("language: ok as text") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":"yes"})") << false;
        QTest::newRow("index: no version") << QString("PyPIPackageResponse") << QByteArray(R"({"info":{"name":"requests"}})") << false;
        // Inside "info" the version is required and the summary is not. The "urls" list is unknown
        // to the record and ignored.
        QTest::newRow("index: no summary") << QString("PyPIPackageResponse") << QByteArray(R"({"info":{"name":"requests","version":"2.0"},"urls":[]})") << true;
        QTest::newRow("index: no info") << QString("PyPIPackageResponse") << QByteArray(R"({"releases":{}})") << false;
    }
    void decodes()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        // Looking up a missing name would return an empty std::function, and calling that throws.
        // This check reports the misspelt name instead.
        QVERIFY2(decoders().contains(record), qPrintable(record));
        const QJsonValue value = parse(json);
        // Without this check a typing error in a row that expects a refusal would go unnoticed,
        // because the decoder refuses an Undefined value as well.
        QVERIFY2(!value.isUndefined(), "the test's JSON does not parse");
        const std::optional<QString> outcome = decoders().value(record)(value);
        // Two questions are answered in turn: whether there is an outcome says if the record was
        // accepted, and the text inside it, which must be empty, says if its own encoding read
        // back the same.
        QCOMPARE(outcome.has_value(), accepted);
        if (outcome) {
            QVERIFY2(outcome->isEmpty(), qPrintable(*outcome));
        }
    }

    void missingAndNullOptionalsAreAbsent()
    {
        const auto status = Client::HelperStatus::fromJson(parse(R"({"ok":true})"));
        QVERIFY(status);
        // The braces list the members in declaration order, "ok" and then six empty optionals. The
        // extra parentheses are needed because the macro would otherwise split its arguments at
        // the commas inside the braces.
        QCOMPARE(*status, (Client::HelperStatus{true, {}, {}, {}, {}, {}, {}}));

        const auto result = Client::LanguageFeatureResult::fromJson(parse(R"({"ok":true,"definitions":null})"));
        QVERIFY(result);
        // The null for definitions must not disturb the rest: "ok" is still read, the four lists
        // come out empty, and texts that were not sent are empty as well.
        QVERIFY(result->ok);
        QCOMPARE(result->feature, QString());
        QVERIFY(!result->hover);
        QVERIFY(result->definitions.isEmpty() && result->references.isEmpty() && result->completions.isEmpty()
                && result->changedFiles.isEmpty());
        QCOMPARE(result->stderrText, QString());

        // Request bodies leave absent keys out instead of sending null.
        Client::LanguageCompletion completion{QStringLiteral("print"), {}, {}, {}};
        // Only the label is set, so the three other members must leave no key behind. Comparing
        // the whole object would also catch a key written with a null value.
        QCOMPARE(completion.toJson(), (QJsonObject{{"label", "print"}}));
        Client::GitCommandRequest commit;
        commit.projectPath = "/p";
        commit.operation = CorvelHelperProtocol::GitOperation::commit;
        commit.message = "m";
        commit.requestID = "ID";
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical and not in the
        // order of the assignments above. Members that were not set, such as amend and limit, must
        // not appear.
        QCOMPARE(commit.toJson().keys(), (QStringList{"message", "operation", "projectPath", "requestID"}));
    }

    // The words both sides take from the shared tables are the wire's, byte
    // for byte (installed helpers and older clients read them), each read
    // back as its own case by the record both sides decode with.
    void protocolWordsAreTheWires()
    {
        using namespace CorvelHelperProtocol;
        QStringList gitWords;
        for (const GitOperation operation : allGitOperations()) {
            gitWords.append(word(operation));
            // Turning the word back must give the same operation, so two operations cannot share a
            // word.
            QCOMPARE(gitOperation(word(operation)), std::optional(operation));
            Client::GitCommandRequest request;
            request.projectPath = "/p";
            request.operation = operation;
            request.requestID = "R";
            const QJsonObject written = request.toJson();
            QCOMPARE(written.value("operation"), QJsonValue(word(operation)));
            // Compares the complete record and not only the operation, so the trip through JSON
            // must also keep every unset member unset.
            QCOMPARE(Client::GitCommandRequest::fromJson(written), std::optional(request));
        }
        // The whole list is fixed, including its order. Adding, dropping, renaming or moving an
        // operation in the shared table fails here until this list is changed too.
        QCOMPARE(gitWords, (QStringList{"status", "initialize", "commit", "stage", "unstage", "discard", "push", "fetch",
                                        "pull", "branches", "checkout", "create-branch", "merge", "merge-abort",
                                        "rebase-abort", "cherry-pick-abort", "continue", "history", "commit-diff",
                                        "file-at-head", "clone"}));
        // A word of no operation reads as none, so that the helper can name it;
        // the words compare exactly.
        for (const char* other : {"Status", " status", "rebase", ""}) {
            const auto read = Client::GitCommandRequest::fromJson(
                QJsonObject{{"projectPath", "/p"}, {"operation", other}, {"requestID", "R"}});
            // The record itself is accepted although the word is unknown; only its operation is
            // empty. The four words cover wrong case, a leading blank, a name outside the table
            // and an empty text.
            QVERIFY(read);
            QVERIFY(!read->operation);
        }
        // Only an unknown text is tolerated. An operation that is not text at all refuses the
        // request.
        QVERIFY(!Client::GitCommandRequest::fromJson(QJsonObject{{"projectPath", "/p"}, {"operation", 1}, {"requestID", "R"}}));

        QStringList dockerWords;
        for (const DockerContainerOperation operation : allDockerContainerOperations()) {
            dockerWords.append(word(operation));
            // Both directions are checked for each operation, as with the git words, and the list
            // of words is compared as a whole afterwards.
            QCOMPARE(dockerContainerOperation(word(operation)), std::optional(operation));
        }
        QCOMPARE(dockerWords, (QStringList{"start", "stop", "restart"}));
        QVERIFY(!dockerContainerOperation("Start"));
        QCOMPARE(terminalInterruptSignal, QStringLiteral("interrupt"));

        QStringList routes;
        for (const CorvelHelperRoute route : allRoutes()) {
            // Method and path are joined so that one comparison covers both: changing a route from
            // POST to GET fails just as a renamed path does. The paths carry no leading slash.
            routes.append(method(route) + u' ' + path(route));
        }
        QCOMPARE(routes,
                 (QStringList{"GET v1/status",
                              "GET v1/helper/technical-status",
                              "POST v1/helper/restart",
                              "POST v1/helper/uninstall",
                              "POST v1/mcp/enabled",
                              "POST v1/python/run",
                              "POST v1/python/run/start",
                              "POST v1/python/run/read",
                              "POST v1/python/run/input",
                              "POST v1/python/run/close",
                              "POST v1/process/stop",
                              "POST v1/project/task",
                              "POST v1/project/coverage",
                              "POST v1/project/language-feature",
                              "POST v1/terminal/start",
                              "POST v1/terminal/read",
                              "POST v1/terminal/write",
                              "POST v1/terminal/resize",
                              "POST v1/terminal/signal",
                              "POST v1/terminal/close",
                              "POST v1/debug/start",
                              "POST v1/debug/write",
                              "POST v1/debug/read",
                              "POST v1/debug/close",
                              "POST v1/project/environment",
                              "POST v1/project/ensure-venv",
                              "POST v1/pip/install",
                              "GET v1/github/accounts",
                              "POST v1/github/login",
                              "POST v1/github/switch",
                              "POST v1/github/logout",
                              "POST v1/git/identity",
                              "POST v1/project/install-dependencies",
                              "POST v1/git/command",
                              "POST v1/python/stop",
                              "POST v1/docker/status",
                              "POST v1/docker/container",
                              "POST v1/gcloud/status",
                              "GET v1/gcloud/projects",
                              "GET v1/gcloud/cloud-run/services",
                              "GET v1/gcloud/compute/instances",
                              "GET v1/gcloud/sql/instances",
                              "POST v1/gcloud/project/select",
                              "POST v1/gcloud/login",
                              "POST v1/gcloud/logout",
                              "POST v1/aws/status",
                              "POST v1/aws/ec2/instances",
                              "POST v1/aws/apprunner/services",
                              "POST v1/aws/rds/instances",
                              "POST v1/azure/status",
                              "GET v1/azure/vm/instances",
                              "GET v1/azure/container-apps",
                              "GET v1/azure/sql/servers",
                              "POST v1/azure/login",
                              "POST v1/azure/logout",
                              "POST v1/azure/subscription/select"}));
    }

    // Every record that is written: the exact text of a sample with every
    // field set (optional ones too), and with its optional fields absent.
    void wireForms_data()
    {
        // These columns belong to checkWireRow(), which fetches them in wireForms(). The rows must
        // therefore be added with wireRow() and not by hand.
        CorvelRecordTest::addWireColumns();
        using CorvelRecordTest::wireRow;

        // The expected text has its keys in alphabetical order, because QJsonObject sorts them,
        // whatever order the members are declared in. An optional set to false is written as
        // false; it is not treated as absent.
        wireRow("HelperStatus", Client::HelperStatus{.ok = true, .version = "0.5.1", .authenticated = false,
                                                     .mcpAvailable = true, .mcpInstalled = false, .mcpEnabled = true,
                                                     .mcpExecutablePath = "/bin/mcp"},
                R"({"authenticated":false,"mcpAvailable":true,"mcpEnabled":true,"mcpExecutablePath":"/bin/mcp","mcpInstalled":false,"ok":true,"version":"0.5.1"})");
        // "ok" is not optional, so it is written even when it is false. The six optional members
        // leave no trace.
        wireRow("HelperStatus: optionals absent", Client::HelperStatus{}, R"({"ok":false})");
        // The uptime does not fit in 32 bits and must appear with all its digits, neither cut off
        // nor written with an exponent.
        wireRow("HelperTechnicalStatus",
                Client::HelperTechnicalStatus{.ok = true, .version = "0.5.1", .serviceIdentifier = "svc", .transport = "socket",
                                              .processIdentifier = 4242, .uptimeSeconds = 5000000000, .activeProcessCount = 1,
                                              .queuedCancellationCount = 2, .terminalSessionCount = 3,
                                              .terminalSessionLimit = 8, .gitCommandChannel = "cli", .outputLimitBytes = 1024},
                R"({"activeProcessCount":1,"gitCommandChannel":"cli","ok":true,"outputLimitBytes":1024,"processIdentifier":4242,"queuedCancellationCount":2,)"
                R"("serviceIdentifier":"svc","terminalSessionCount":3,"terminalSessionLimit":8,"transport":"socket","uptimeSeconds":5000000000,"version":"0.5.1"})");
        // The URL is written in encoded form: the blank in "a b.dmg" becomes "%20". Other texts,
        // such as the date, go out exactly as they were given.
        wireRow("HelperRelease",
                Client::HelperRelease{.schemaVersion = 1, .channel = "stable", .version = "0.6.0", .publishedAt = "2026-01-02",
                                      .downloadURL = QUrl("https://example.org/a b.dmg"), .sha256 = "ab", .size = 1024,
                                      .minimumMacOSVersion = "13.0", .mandatory = true},
                R"({"channel":"stable","downloadURL":"https://example.org/a%20b.dmg","mandatory":true,"minimumMacOSVersion":"13.0",)"
                R"("publishedAt":"2026-01-02","schemaVersion":1,"sha256":"ab","size":1024,"version":"0.6.0"})");
        wireRow("HelperUninstallResponse", Client::HelperUninstallResponse{.ok = true, .message = "bye"}, R"({"message":"bye","ok":true})");
        wireRow("HelperRestartResponse", Client::HelperRestartResponse{.ok = false, .message = "again"}, R"({"message":"again","ok":false})");
        wireRow("MCPEnabledPayload", Client::MCPEnabledPayload{.enabled = true}, R"({"enabled":true})");
        wireRow("MCPControlResponse",
                Client::MCPControlResponse{.ok = true, .installed = true, .enabled = false, .executablePath = "/m", .message = "m"},
                R"({"enabled":false,"executablePath":"/m","installed":true,"message":"m","ok":true})");
        // Only executablePath is optional here. The message is required when this record is read,
        // so it is written in this form too.
        wireRow("MCPControlResponse: optionals absent", Client::MCPControlResponse{true, false, false, {}, "m"},
                R"({"enabled":false,"installed":false,"message":"m","ok":true})");
        // The member is named stderrText, since stderr can be a macro of the C library, but its
        // key on the wire is plain "stderr". The other records with output follow the same
        // pattern.
        wireRow("HelperErrorResponse", Client::HelperErrorResponse{.ok = false, .stderrText = "boom"}, R"({"ok":false,"stderr":"boom"})");

        wireRow("GCloudStatus",
                Client::GCloudStatus{.ok = true, .installed = true, .version = "1", .activeAccount = "a", .activeProject = "p",
                                     .activeConfiguration = "c", .message = "m"},
                R"({"activeAccount":"a","activeConfiguration":"c","activeProject":"p","installed":true,"message":"m","ok":true,"version":"1"})");
        // The key is written as projectId, the same spelling that decodes_data() demands when
        // reading.
        wireRow("GCloudProject", Client::GCloudProject{.projectID = "p", .name = "n", .lifecycleState = "ACTIVE"},
                R"({"lifecycleState":"ACTIVE","name":"n","projectId":"p"})");
        wireRow("AWSStatus",
                Client::AWSStatus{.ok = true, .installed = true, .version = "2", .activeProfile = "ap", .region = "r",
                                  .accountID = "1", .principalARN = "arn", .profiles = {"default", "work"}, .message = "m"},
                R"({"accountID":"1","activeProfile":"ap","installed":true,"message":"m","ok":true,"principalARN":"arn","profiles":["default","work"],"region":"r","version":"2"})");
        // An empty list is written as [] and not left out, because a status without profiles would
        // be refused by the reader.
        wireRow("AWSStatus: optionals absent", Client::AWSStatus{true, false, {}, {}, {}, {}, {}, {}, {}}, R"({"installed":false,"ok":true,"profiles":[]})");
        // The nested subscription is written by its own rules, with its keys sorted inside the
        // outer object. The AzureSubscription row below checks the same record alone.
        wireRow("AzureStatus",
                Client::AzureStatus{.ok = true, .installed = true, .version = "2", .signedInUser = "u", .activeSubscriptionID = "s1",
                                    .activeSubscriptionName = "one", .subscriptions = {{"s1", "one", "Enabled", true}}, .message = "m"},
                R"({"activeSubscriptionID":"s1","activeSubscriptionName":"one","installed":true,"message":"m","ok":true,"signedInUser":"u",)"
                R"("subscriptions":[{"id":"s1","isDefault":true,"name":"one","state":"Enabled"}],"version":"2"})");
        wireRow("CloudResourceListResponse",
                Client::CloudResourceListResponse{.ok = true, .resources = {{"i", "n", "d", "s", true}}, .message = "m"},
                R"({"message":"m","ok":true,"resources":[{"detail":"d","healthy":true,"id":"i","name":"n","state":"s"}]})");

        // A negative exit code must keep its sign, so the sample uses -2 rather than zero.
        wireRow("DockerCommandResponse",
                Client::DockerCommandResponse{.ok = true, .exitCode = -2, .stdoutText = "out", .stderrText = "err"},
                R"({"exitCode":-2,"ok":true,"stderr":"err","stdout":"out"})");

        // Every optional member is set, amend to false on purpose: an optional false has to be
        // sent, unlike one that was never set. The operation goes out as its word from the shared
        // table.
        wireRow("GitCommandRequest",
                Client::GitCommandRequest{.projectPath = "/p", .operation = CorvelHelperProtocol::GitOperation::pull,
                                          .paths = QStringList{"a.py"}, .message = "m",
                                          .amend = false, .limit = 20, .hash = "h", .remoteURL = "u", .destinationPath = "/d",
                                          .branch = "main", .rebase = true, .requestID = "R"},
                R"({"amend":false,"branch":"main","destinationPath":"/d","hash":"h","limit":20,"message":"m","operation":"pull","paths":["a.py"],)"
                R"("projectPath":"/p","rebase":true,"remoteURL":"u","requestID":"R"})");
        wireRow("GitCommandResponse", Client::GitCommandResponse{.ok = false, .exitCode = 1, .stdoutText = "o", .stderrText = "e"},
                R"({"exitCode":1,"ok":false,"stderr":"e","stdout":"o"})");
        wireRow("GitMergePayload", Client::GitMergePayload{.output = "done", .conflictFiles = {"a.py"}},
                R"({"conflictFiles":["a.py"],"output":"done"})");
        // The account has no optional part, so all four of its keys are written, in sorted order,
        // inside the list.
        wireRow("GitHubAccountsStatus",
                Client::GitHubAccountsStatus{.ok = true, .cliInstalled = true, .accounts = {{"me", true, "ok", "https"}},
                                             .gitUserName = "Me", .gitUserEmail = "me@example.org", .message = "m"},
                R"({"accounts":[{"active":true,"gitProtocol":"https","login":"me","state":"ok"}],"cliInstalled":true,)"
                R"("gitUserEmail":"me@example.org","gitUserName":"Me","message":"m","ok":true})");

        // The raw text needs its own delimiter, the letter j, because "print()" contains a closing
        // parenthesis followed by a quote, which would end an ordinary raw string in the middle.
        wireRow("LanguageCompletion", Client::LanguageCompletion{.label = "print", .detail = "d", .kind = 3, .insertText = "print()"},
                R"j({"detail":"d","insertText":"print()","kind":3,"label":"print"})j");
        // Optional members of nested records are left out as well: the reference has no
        // relativePath and the completion has only its label. Line and column hold different
        // numbers in each location, so swapping them would show.
        wireRow("LanguageFeatureResult",
                Client::LanguageFeatureResult{
                    .ok = true, .feature = "rename", .hover = "h",
                    .definitions = {{"/p/a.py", "a.py", 1, 2}}, .references = {{"/p/b.py", {}, 3, 4}},
                    .completions = {{"x", {}, {}, {}}}, .changedFiles = {{"/p/a.py", "a.py", 2}}, .stderrText = "e",
                    .pythonExecutable = "/py", .virtualEnvironment = "/p/.venv"},
                R"({"changedFiles":[{"editCount":2,"filePath":"/p/a.py","relativePath":"a.py"}],"completions":[{"label":"x"}],)"
                R"("definitions":[{"column":2,"filePath":"/p/a.py","line":1,"relativePath":"a.py"}],"feature":"rename","hover":"h",)"
                R"("ok":true,"pythonExecutable":"/py","references":[{"column":4,"filePath":"/p/b.py","line":3}],"stderr":"e","virtualEnvironment":"/p/.venv"})");
        // Shows which members are optional: the hover text and the two paths vanish, while empty
        // lists are written as [] and empty texts as "".
        wireRow("LanguageFeatureResult: defaults", Client::LanguageFeatureResult{},
                R"({"changedFiles":[],"completions":[],"definitions":[],"feature":"","ok":false,"references":[],"stderr":""})");

        wireRow("InstallResponse",
                Client::InstallResponse{.ok = true, .exitCode = 0, .stdoutText = "o", .stderrText = "e", .pythonExecutable = "/py",
                                        .virtualEnvironment = "/v"},
                R"({"exitCode":0,"ok":true,"pythonExecutable":"/py","stderr":"e","stdout":"o","virtualEnvironment":"/v"})");
        // The environment map becomes a JSON object, whereas the coverage report stays a text that
        // happens to contain JSON; it is not nested into the reply.
        wireRow("RunResponse",
                Client::RunResponse{.ok = false, .exitCode = 3, .stdoutText = "o", .stderrText = "e", .pythonExecutable = "/py",
                                    .virtualEnvironment = "/v", .environmentVariables = QMap<QString, QString>{{"A", "1"}},
                                    .coverageJSON = "{}"},
                R"({"coverageJSON":"{}","environmentVariables":{"A":"1"},"exitCode":3,"ok":false,"pythonExecutable":"/py","stderr":"e","stdout":"o","virtualEnvironment":"/v"})");
        // Both output texts are required by the reader, so they are written as "" when there was
        // no output.
        wireRow("RunResponse: optionals absent", Client::RunResponse{true, 0, {}, {}, {}, {}, {}, {}}, R"({"exitCode":0,"ok":true,"stderr":"","stdout":""})");
        wireRow("StopResponse", Client::StopResponse{.ok = true, .stopped = true, .message = "stopped"},
                R"({"message":"stopped","ok":true,"stopped":true})");
        // Lists and maps can be optional too: installedPackages and runEnvironmentVariables are
        // written because they are set, and the reader accepts an environment without them.
        wireRow("ProjectEnvironment",
                Client::ProjectEnvironment{.ok = true, .projectPath = "/p", .virtualEnvironment = "/p/.venv", .pythonExecutable = "/py",
                                           .venvExists = true, .pythonVersion = "3.11", .sitePackagesPath = "/s",
                                           .installedPackages = QStringList{"pip"},
                                           .runEnvironmentVariables = QMap<QString, QString>{{"B", "2"}}},
                R"({"installedPackages":["pip"],"ok":true,"projectPath":"/p","pythonExecutable":"/py","pythonVersion":"3.11",)"
                R"("runEnvironmentVariables":{"B":"2"},"sitePackagesPath":"/s","venvExists":true,"virtualEnvironment":"/p/.venv"})");
        // Records written inside others.
        wireRow("LanguageDefinition", Client::LanguageDefinition{"/p/a.py", "a.py", 1, 2},
                R"({"column":2,"filePath":"/p/a.py","line":1,"relativePath":"a.py"})");
        // The order of the braces is path, relative path and number of edits, which differs from
        // the sorted order of the keys in the text.
        wireRow("LanguageChangedFile", Client::LanguageChangedFile{"/p/a.py", "a.py", 2},
                R"({"editCount":2,"filePath":"/p/a.py","relativePath":"a.py"})");
        wireRow("AzureSubscription", Client::AzureSubscription{"s1", "one", "Enabled", true},
                R"({"id":"s1","isDefault":true,"name":"one","state":"Enabled"})");
        // healthy is false here and true in the list sample above, so both values are seen on the
        // wire.
        wireRow("CloudResource", Client::CloudResource{"i", "n", "d", "s", false},
                R"({"detail":"d","healthy":false,"id":"i","name":"n","state":"s"})");
        wireRow("GitHubAccount", Client::GitHubAccount{"me", false, "ok", "ssh"},
                R"({"active":false,"gitProtocol":"ssh","login":"me","state":"ok"})");
        // The only key here with an underscore, as pip itself prints it. If it were written as
        // latestVersion, the reader would ignore it as unknown and the update would be lost.
        wireRow("PipPackage", Client::PipPackage{.name = "Django", .version = "4.2", .latestVersion = "5.0"},
                R"({"latest_version":"5.0","name":"Django","version":"4.2"})");
    }
    void wireForms() { CorvelRecordTest::checkWireRow(); }

    // The records that are only read: each key lands in its own member; a
    // required key that is null or of another type refuses the record.
    void readRecords_data()
    {
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("brokenKey");
        // Each key has a value of its own, so a value that landed in the wrong member would show:
        // State holds "s" and Status holds "u". With equal values the swap would pass.
        readRow("DockerPSRow",
                R"({"ID":"1","Image":"i","Command":"c","CreatedAt":"t","RunningFor":"r","Ports":"p","State":"s","Status":"u","Names":"n"})",
                Client::DockerPSRow{.id = "1", .image = "i", .command = "c", .createdAt = "t", .runningFor = "r", .ports = "p",
                                    .state = "s", .status = "u", .names = "n"});
        // The key "ID" is read into imageID here and into networkID in the next row. The counts
        // and sizes stay texts.
        readRow("DockerImageRow",
                R"({"Containers":"1","CreatedAt":"t","CreatedSince":"s","Digest":"d","ID":"i","Repository":"r","Size":"z","Tag":"g"})",
                Client::DockerImageRow{.containers = "1", .createdAt = "t", .createdSince = "s", .digest = "d", .imageID = "i",
                                       .repository = "r", .size = "z", .tag = "g"});
        // "Internal" is a text and not a boolean, so "no" is kept as it stands.
        readRow("DockerNetworkRow",
                R"({"CreatedAt":"t","Driver":"d","ID":"i","IPv4":"4","IPv6":"6","Internal":"no","Name":"n","Scope":"s"})",
                Client::DockerNetworkRow{.createdAt = "t", .driver = "d", .networkID = "i", .ipv4 = "4", .ipv6 = "6",
                                         .internalNetwork = "no", .name = "n", .scope = "s"});
        readRow("DockerVolumeRow", R"({"Driver":"d","Labels":"l","Mountpoint":"m","Name":"n","Scope":"s","Size":"z"})",
                Client::DockerVolumeRow{.driver = "d", .labels = "l", .mountpoint = "m", .name = "n", .scope = "s", .size = "z"});
        // The name status occurs at two depths, as an object of the row and as a text inside each
        // condition. The sample fills both, so mixing them up would fail.
        readRow("GCloudRunRow",
                R"({"metadata":{"name":"api","labels":{"k":"v"}},"status":{"url":"u","conditions":[{"type":"Ready","status":"True"}]}})",
                Client::GCloudRunRow{.metadata = Client::GCloudRunRow::Metadata{"api", QMap<QString, QString>{{"k", "v"}}},
                                     .status = Client::GCloudRunRow::Status{"u", QList<Client::GCloudRunRow::Status::Condition>{
                                                                                     {"Ready", "True"}}}});
        // Follows the nesting to its end: the row has a list of interfaces, each with an internal
        // address and a list of access configurations that hold the external one.
        readRow("GCloudComputeRow",
                R"({"name":"vm","zone":"z","machineType":"m","status":"RUNNING","networkInterfaces":[{"networkIP":"10.0.0.2","accessConfigs":[{"natIP":"1.2.3.4"}]}]})",
                Client::GCloudComputeRow{
                    .name = "vm", .zone = "z", .machineType = "m", .status = "RUNNING",
                    .networkInterfaces = QList<Client::GCloudComputeRow::NetworkInterface>{
                        {"10.0.0.2", QList<Client::GCloudComputeRow::NetworkInterface::AccessConfig>{{"1.2.3.4"}}}}});
        readRow("GCloudSQLRow",
                R"({"name":"db","databaseVersion":"PG","region":"r","state":"s","connectionName":"c","settings":{"tier":"t"}})",
                Client::GCloudSQLRow{.name = "db", .databaseVersion = "PG", .region = "r", .state = "s", .connectionName = "c",
                                     .settings = Client::GCloudSQLRow::Settings{"t"}});
        // The keys with underscores are matched to members without them, for example
        // requires_python to requiresPython. One map member, projectURLs, keeps its keys as they
        // are, here "Docs".
        readRow("PyPIPackageResponse",
                R"({"info":{"name":"n","version":"1","summary":"s","description":"d","description_content_type":"t","author":"a",)"
                R"("author_email":"e","license":"l","license_expression":"x","requires_python":">=3","package_url":"p","home_page":"h",)"
                R"("project_urls":{"Docs":"u"}}})",
                Client::PyPIPackageResponse{Client::PyPIPackageInfo{
                    .name = "n", .version = "1", .summary = "s", .description = "d", .descriptionContentType = "t", .author = "a",
                    .authorEmail = "e", .license = "l", .licenseExpression = "x", .requiresPython = ">=3", .packageURL = "p",
                    .homePage = "h", .projectURLs = QMap<QString, QString>{{"Docs", "u"}}}});
        // A session is read from a reply object by fromReply() and not by fromJson(), so readRow()
        // cannot be used. These rows state their own result and leave the second column empty.
        const auto session = [](const QByteArray& json) { return Client::TerminalSession::fromReply(parse(json).toObject()); };
        QTest::newRow("TerminalSession") << (session(R"({"ok":true,"sessionID":"t1","shell":"/bin/bash","workingDirectory":"/w"})")
                                             == Client::TerminalSession{"t1", "/bin/bash", "/w"})
                                         << QString();
        // Here a match means that the reply was refused: comparing with nullopt gives true when no
        // session came back.
        QTest::newRow("TerminalSession: shell null")
            << (session(R"({"sessionID":"t1","shell":null,"workingDirectory":"/w"})") == std::nullopt) << QString();
        QTest::newRow("TerminalSession: id a number")
            << (session(R"({"sessionID":1,"shell":"sh","workingDirectory":"/w"})") == std::nullopt) << QString();
    }
    void readRecords()
    {
        QFETCH(bool, matches);
        QFETCH(QString, brokenKey);
        // Checked before the key rules, because a wrong decoding is the more basic failure.
        // Comparing brokenKey with an empty text then prints the name of the offending key.
        QVERIFY2(matches, "the text decodes to another record");
        QCOMPARE(brokenKey, QString());
    }

    void terminalAndDebugChunks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Chooses the reader: true for TerminalOutput, false for DebugOutput. The rows of both
        // kinds share one table because they state only whether a reply is accepted.
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("accepted");
        // The cursor also marks the row: the test compares the full content only for cursors 10
        // and 2. Changing this number would silently skip that comparison.
        QTest::newRow("terminal: least") << QByteArray(R"({"ok":true,"output":"","cursor":10,"running":true})") << true << true;
        // The two extra keys have wrong types, yet the reply is accepted and they count as not
        // sent. This is looser than the records above, where a mistyped optional key refuses
        // everything.
        QTest::newRow("terminal: odd extras") << QByteArray(R"({"output":"aGk=","cursor":2,"running":false,"exitCode":"x","truncated":"yes"})") << true << true;
        QTest::newRow("terminal: output not Base64") << QByteArray(R"({"output":"%%%","cursor":1,"running":true})") << true << false;
        // The text lacks its final "=". Without padding it is refused, although the same letters
        // with padding decode to "hi" in the row above.
        QTest::newRow("terminal: unpadded Base64") << QByteArray(R"({"output":"aGk","cursor":1,"running":true})") << true << false;
        QTest::newRow("terminal: no output") << QByteArray(R"({"cursor":1,"running":true})") << true << false;
        QTest::newRow("terminal: cursor as text") << QByteArray(R"({"output":"","cursor":"1","running":true})") << true << false;
        QTest::newRow("terminal: no running") << QByteArray(R"({"output":"","cursor":1})") << true << false;
        QTest::newRow("debug: least") << QByteArray(R"({"messages":[],"cursor":0,"running":true})") << false << true;
        // "e30=" is the Base64 form of an empty JSON object, {}.
        QTest::newRow("debug: one message") << QByteArray(R"({"messages":["e30="],"cursor":1,"running":true,"stderrCursor":4})") << false << true;
        // The first message is valid, but the second refuses the whole chunk; a partial list is
        // not returned.
        QTest::newRow("debug: message not Base64") << QByteArray(R"({"messages":["e30=","%%"],"cursor":1,"running":true})") << false << false;
        QTest::newRow("debug: message not text") << QByteArray(R"({"messages":[1],"cursor":1,"running":true})") << false << false;
        QTest::newRow("debug: no messages") << QByteArray(R"({"cursor":1,"running":true})") << false << false;
    }

    void terminalAndDebugChunks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, terminal);
        QFETCH(bool, accepted);
        const QJsonObject object = parse(reply).toObject();
        if (terminal) {
            const auto output = Client::TerminalOutput::fromReply(object);
            QCOMPARE(output.has_value(), accepted);
            // Picks out the first row by its cursor and checks the defaults: no data, no exit
            // code, and not truncated although the key was never sent.
            if (output && object.value("cursor").toInt() == 10) {
                QCOMPARE(*output, (Client::TerminalOutput{QByteArray(), 10, true, std::nullopt, false}));
            }
            // Picks out the row with the mistyped extras: the data must decode to "hi", and both
            // extras must read as absent.
            if (output && object.value("cursor").toInt() == 2) {
                QCOMPARE(output->data, QByteArray("hi"));
                QVERIFY(!output->exitCode);
                QVERIFY(!output->truncated);
            }
        } else {
            const auto output = Client::DebugOutput::fromReply(object);
            QCOMPARE(output.has_value(), accepted);
            if (output) {
                // No row that is accepted here sends error text or a truncation flag, so these
                // defaults hold for all of them.
                QCOMPARE(output->stderrText, QString());
                QVERIFY(!output->truncated && !output->stderrTruncated);
            }
        }
    }

    // The terminal read's usual reply is read from its text without a JSON
    // tree; whatever that reader takes, it reads as the object would, and
    // whatever it declines goes to the object's reader (an error reply too).
    void terminalUsualReplyReadsAsTheObject_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // True means that the quick reader must give the same result as the object's reader; false
        // means that it must leave the reply alone. A reply can be usual and still be refused, as
        // long as both readers agree.
        QTest::addColumn<bool>("usual");
        // The output decodes to "hi", a blank and the three UTF-8 bytes of a euro sign, so bytes
        // beyond ASCII take the quick path too.
        QTest::newRow("as the helper writes it")
            << QByteArray(R"({"cursor":1048576,"ok":true,"output":"aGkg4oKs","running":true,"truncated":false})") << true;
        QTest::newRow("ended, with its code")
            << QByteArray(R"({"cursor":3,"exitCode":-15,"ok":true,"output":"","running":false,"truncated":true})") << true;
        // The quick reader may not depend on the order of the keys. The mistyped exit code must be
        // treated as the object's reader treats it.
        QTest::newRow("keys in another order")
            << QByteArray(R"({"running":false,"output":"aGk=","ok":true,"cursor":2,"exitCode":"x"})") << true;
        // 4294967296 is two to the power of 32. Cut to 32 bits it would become 0 and look like
        // success, so both readers have to agree on what happens to it.
        QTest::newRow("exit code past 32 bits")
            << QByteArray(R"({"cursor":3,"exitCode":4294967296,"ok":true,"output":"","running":false})") << true;
        // Inside a raw string the escape reaches the JSON as written. It stands for "s", so the
        // output is valid Base64 once unescaped, but the quick reader declines escapes instead of
        // resolving them.
        QTest::newRow("output escaped") << QByteArray(R"({"cursor":2,"ok":true,"output":"aG\u0073=","running":true})") << false;
        QTest::newRow("output unpadded") << QByteArray(R"({"cursor":1,"ok":true,"output":"aGk","running":true})") << false;
        // The padding ends the data, so more letters after "==" cannot belong to the same
        // encoding.
        QTest::newRow("padding inside") << QByteArray(R"({"cursor":1,"ok":true,"output":"aG==aGk=","running":true})") << false;
        // An error reply has none of the terminal's fields. Declining it lets the general path see
        // the error text.
        QTest::newRow("not ok") << QByteArray(R"({"ok":false,"stderr":"Terminal session was not found"})") << false;
        QTest::newRow("ok missing") << QByteArray(R"({"cursor":1,"output":"","running":true})") << false;
        // A fraction is declined, whereas the text in the next row is a usual reply that both
        // readers refuse.
        QTest::newRow("cursor a fraction") << QByteArray(R"({"cursor":1.5,"ok":true,"output":"","running":true})") << false;
        QTest::newRow("cursor as text") << QByteArray(R"({"cursor":"1","ok":true,"output":"","running":true})") << true;
        QTest::newRow("no running") << QByteArray(R"({"cursor":1,"ok":true,"output":""})") << true;
        QTest::newRow("a key twice") << QByteArray(R"({"cursor":1,"cursor":2,"ok":true,"output":"","running":true})") << false;
        // The closing brace is missing. The quick reader must notice this itself, since no JSON
        // parser has looked at the text before it.
        QTest::newRow("not JSON") << QByteArray(R"({"cursor":1,"ok":true,"output":"")") << false;
    }
    void terminalUsualReplyReadsAsTheObject()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, usual);
        const auto quick = Client::TerminalOutput::fromUsualReply(reply);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
        // A text that does not parse gives no result at all, instead of handing an empty object to
        // the reader.
        const auto general = error.error == QJsonParseError::NoError
                                 ? Client::TerminalOutput::fromReply(document.object())
                                 : std::nullopt;
        // For an unusual reply the test demands only that the quick reader gives nothing; the
        // general result is not judged here.
        if (!usual) {
            QVERIFY(!quick);
            return;
        }
        // A usual reply the object's reader refuses (a field of the wrong
        // type) is refused by both.
        QCOMPARE(quick, general);
    }

    // A streamed run's read reply with its output as bytes after the JSON
    // reads as the same reply with the output in Base64 would: the members
    // but the two lengths, and each stream's text. Lengths that do not
    // account for the bytes after the line feed are not that form.
    void runReadOutputBytes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("base64Form");  // empty: the body is not the bytes form
        // The output follows the first line feed, standard output first and then standard error
        // with nothing between them. Only the two lengths in the head tell where one ends and the
        // other begins.
        const auto bytesForm = [](const QByteArray& head, const QByteArray& out, const QByteArray& err) {
            return head + '\n' + out + err;
        };
        // Builds the ordinary reply from the same parts. It leaves the two lengths out, as they
        // describe only the bytes form and must not appear in the decoded reply.
        const auto base64Form = [](const QByteArray& members, const QByteArray& out, const QByteArray& err) {
            return "{" + members + ",\"stderr\":\"" + err.toBase64() + "\",\"stdout\":\"" + out.toBase64() + "\"}";
        };
        const QByteArray running = R"("ok":true,"running":true,"stderrCursor":4,"stdoutCursor":9)";
        // Ten bytes, five in each line, which matches stdoutBytes in the first row. Only the first
        // line feed of the body ends the head; searching for the last one would cut this output
        // apart.
        const QByteArray out = "line\n{\"a\"\n";  // a line feed and JSON of its own inside
        QTest::newRow("as the helper writes it")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":4,"stderrCursor":4,"stdoutBytes":10,"stdoutCursor":9})",
                         out, "oops")
            << base64Form(running, out, "oops");
        const QByteArray ended = R"("exitCode":3,"ok":true,"running":false,"stderrCursor":0,"stdoutCursor":2)";
        // The output is one accented letter stored in two bytes, and its length is given as 2:
        // lengths count bytes, not characters.
        QTest::newRow("ended, stdout alone")
            << bytesForm(R"({"exitCode":3,"ok":true,"running":false,"stderrBytes":0,"stderrCursor":0,"stdoutBytes":2,"stdoutCursor":2})",
                         "\xc3\xa9", "")
            << base64Form(ended, "\xc3\xa9", "");
        // The literal is split after \xff because the letter b is a hexadecimal digit and would be
        // taken into the escape. The single byte on standard error is the start of an unfinished
        // UTF-8 sequence.
        QTest::newRow("bytes that are not UTF-8")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":1,"stdoutBytes":3,"stdoutCursor":3,"stderrCursor":1})",
                         "a\xff" "b", "\xe2")
            << base64Form(R"("ok":true,"running":true,"stdoutCursor":3,"stderrCursor":1)", "a\xff" "b", "\xe2");
        // Both lengths are zero, so the body ends with the line feed. The empty end must still
        // count as the bytes form and not as a missing part.
        QTest::newRow("no output") << bytesForm(R"({"ok":true,"running":true,"stderrBytes":0,"stdoutBytes":0})", "", "")
                                   << base64Form(R"("ok":true,"running":true)", "", "");
        // Announces two bytes and one, three together. The next row supplies two bytes and the one
        // after it four, so the sum must match exactly in both directions.
        const QByteArray head = R"({"ok":true,"running":true,"stderrBytes":1,"stdoutBytes":2})";
        QTest::newRow("a byte short") << bytesForm(head, "ab", "") << QByteArray();
        QTest::newRow("a byte over") << bytesForm(head, "ab", "cd") << QByteArray();
        QTest::newRow("stdout past the end")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":0,"stdoutBytes":3})", "ab", "") << QByteArray();
        // The lengths add up to 2, which is what follows the line feed. Checking only the sum
        // would accept this, so each length has to be checked on its own.
        QTest::newRow("a negative length")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":-1,"stdoutBytes":3})", "ab", "") << QByteArray();
        QTest::newRow("a length as text")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":"0","stdoutBytes":2})", "ab", "") << QByteArray();
        // Again the sum fits, 0.5 and 1.5 making 2, so the refusal must come from the fractions
        // themselves.
        QTest::newRow("a length as a fraction")
            << bytesForm(R"({"ok":true,"running":true,"stderrBytes":0.5,"stdoutBytes":1.5})", "ab", "") << QByteArray();
        // The two bytes would fit if a missing length counted as zero. It does not: both lengths
        // have to be present.
        QTest::newRow("stderr's length missing")
            << bytesForm(R"({"ok":true,"running":true,"stdoutBytes":2})", "ab", "") << QByteArray();
        // The lengths are correct, so the nested list alone is the reason for the refusal.
        QTest::newRow("JSON that is not flat")
            << bytesForm(R"({"ok":true,"x":[1],"stderrBytes":0,"stdoutBytes":2})", "ab", "") << QByteArray();
        // The lengths are correct here as well; only "ok" being false keeps the reply from being
        // taken as output.
        QTest::newRow("not ok") << bytesForm(R"({"ok":false,"stderrBytes":0,"stdoutBytes":2})", "ab", "") << QByteArray();
    }
    void runReadOutputBytes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, base64Form);
        const auto split = Client::splitRunStreamRead(body);
        if (base64Form.isEmpty()) {
            // Refused here, it is judged as JSON, which it is not.
            QVERIFY(!split);
            QVERIFY(QJsonDocument::fromJson(body).isNull());
            return;
        }
        QVERIFY(split);
        // The same function also accepts the ordinary JSON reply, so the expected values come from
        // the Base64 form by way of the same decode() step.
        const auto usual = Client::splitRunStreamRead(base64Form);
        QVERIFY(usual);
        const Client::RunStreamRead read = split->decode();
        const Client::RunStreamRead expected = usual->decode();
        QCOMPARE(read.reply, expected.reply);
        QCOMPARE(read.stdoutText, expected.stdoutText);
        QCOMPARE(read.stderrText, expected.stderrText);
    }

    // What the helper writes, the client splits back into the same parts.
    void runReadOutputBytesRoundTrip()
    {
        CorvelXPCWire::JsonObjectWriter head;
        head.add(QStringLiteral("ok"), true);
        head.addInteger(QStringLiteral("stdoutCursor"), 7);
        // The length is given because the literal contains a zero byte: without it the array would
        // end after "print" and the line feed, at 6 bytes instead of 8.
        const QByteArray out("print\n\0x", 8);
        const QByteArray body = CorvelHelperRecords::OutputBytes::write(head, out, "e");
        const auto split = CorvelHelperRecords::OutputBytes::split(body);
        QVERIFY(split);
        // Compared as raw bytes, so the line feed and the zero byte inside the output must survive
        // and must not shift the border to standard error.
        QCOMPARE(split->stdoutBytes, QByteArrayView(out));
        QCOMPARE(split->stderrBytes, QByteArrayView("e"));
        QStringList keys;
        for (const CorvelXPCWire::JsonMember& member : split->members) {
            keys.append(QString::fromLatin1(member.key));
        }
        // The lengths that the writer adds to the head are taken out again by the splitter. The
        // members left are the two added above, in the same order.
        QCOMPARE(keys, (QStringList{QStringLiteral("ok"), QStringLiteral("stdoutCursor")}));
    }

    // "exitCode" of a debug chunk: only a whole number in 32-bit range.
    void debugChunkExitCode_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        // When this is false the code column is only a filler, since the test then expects no exit
        // code.
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("code");
        QTest::newRow("zero") << QByteArray("0") << true << 0;
        // Negative codes are valid and must keep their sign.
        QTest::newRow("negative") << QByteArray("-15") << true << -15;
        QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
        // A fraction is dropped, neither rounded to 4 nor cut to 3.
        QTest::newRow("fraction") << QByteArray("3.7") << false << 0;
        // Reduced to 32 bits this number would be 0, which reads as success; it must give no exit
        // code instead.
        QTest::newRow("past 32 bits") << QByteArray("4294967296") << false << 0;
        // One below the smallest signed 32-bit number, -2147483648.
        QTest::newRow("below 32 bits") << QByteArray("-2147483649") << false << 0;
        QTest::newRow("text") << QByteArray("\"3\"") << false << 0;
        QTest::newRow("null") << QByteArray("null") << false << 0;
    }
    void debugChunkExitCode()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(bool, present);
        QFETCH(int, code);
        // The column's text is put into the JSON as it is, so the row for text brings its own
        // quotes.
        const QJsonObject object =
            parse(R"({"messages":[],"cursor":0,"running":false,"exitCode":)" + exitCode + "}").toObject();
        const auto output = Client::DebugOutput::fromReply(object);
        // An odd exit code never refuses the chunk; the messages remain readable, and only the
        // code is missing.
        QVERIFY(output);
        QCOMPARE(output->exitCode, present ? std::optional<qint32>(code) : std::nullopt);
    }

    void madeRecords()
    {
        // Package lists match the outdated listing by lower-case name.
        const QList<Client::PipPackage> installed{{"Django", "4.2", {}}, {"requests", "2.0", {}}};
        // The listing of updates spells the name in lower case while the installed one has a
        // capital, so an exact comparison would miss the update to 5.0.
        const QList<Client::PipPackage> outdated{{"django", "4.2", "5.0"}};
        const auto packages = Client::PythonPackage::fromListings(installed, outdated);
        // The result has one entry for each installed package, in the installed order. The one
        // without an update stays in the list with no latest version.
        QCOMPARE(packages.size(), 2);
        QCOMPARE(packages.at(0).latestVersion, std::optional<QString>("5.0"));
        QVERIFY(!packages.at(1).latestVersion);

        // Coverage output keeps only texts that are not blank.
        Client::RunResponse run;
        run.exitCode = 1;
        run.stdoutText = "collected 3 items\n";
        // Blanks, a line feed and a tab count as blank, so this text adds nothing to the result,
        // not even a separator.
        run.stderrText = " \n\t";
        const auto coverage = Client::CoverageRunResult::make(run, false, "/usr/bin/python3");
        // The output keeps its final line feed: blank texts are left out, but the kept ones are
        // not trimmed.
        QCOMPARE(coverage.output, QString("collected 3 items\n"));
        QCOMPARE(coverage.pythonExecutable, QString("/usr/bin/python3"));
        run.stderrText = "warn";
        // The two texts are joined by one line feed. The first already ends with one, which is why
        // an empty line appears between them.
        QCOMPARE(Client::CoverageRunResult::make(run, false).output, QString("collected 3 items\n\nwarn"));

        // Identities.
        const Client::GitChange a{"R ", "new.py", "old.py"};
        // Differs from the change above only in the old path, so the comparison below proves that
        // the old path is part of the identity.
        const Client::GitChange b{"R ", "new.py", "other.py"};
        QCOMPARE(a.id(), QString("R :old.py: new.py"));
        QVERIFY(a.id() != b.id());
        const Client::PythonPackageLink docs{"Docs", QUrl("https://example.org/docs")};
        const Client::PythonPackageLink upper{"DOCS", QUrl("https://example.org/docs")};
        // The titles differ only in case and the URLs are equal, so both links count as the same
        // one.
        QCOMPARE(docs.id(), upper.id());
    }

    void conflicts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("conflict");
        // Git's two status letters stand for the two sides of a merge: a U on either side, or the
        // same A or D on both, means that the path is unmerged.
        for (const char* status : {"UU", "AU", "UD", "AA", "DD"}) {
            QTest::newRow(status) << QString(status) << true;
        }
        for (const char* status : {"M ", "A ", " D", "??", "R "}) {
            QTest::newRow(status) << QString(status) << false;
        }
    }
    void conflicts()
    {
        QFETCH(QString, status);
        QFETCH(bool, conflict);
        // The old path is left empty, because only the status decides. The parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE((Client::GitChange{status, "a", {}}.isConflict()), conflict);
    }

    void commitDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("zulu") << QString("2024-02-29T10:11:12Z") << QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12), Qt::UTC);
        // Two o'clock at two hours ahead of UTC is midnight UTC on the same day. QDateTime
        // compares moments, so the zone in which the result is kept does not matter.
        QTest::newRow("offset") << QString("2024-03-01T02:00:00+02:00") << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        // An invalid QDateTime stands for a refusal in this column. Fractions of a second are
        // refused, and so is a time without a zone, whose moment would be unknown.
        QTest::newRow("fraction") << QString("2024-03-01T02:00:00.5Z") << QDateTime();
        QTest::newRow("no zone") << QString("2024-03-01T02:00:00") << QDateTime();
        QTest::newRow("not a date") << QString("yesterday") << QDateTime();
        // The date before the line break is valid, so this proves that the whole text must match
        // and not just its beginning.
        QTest::newRow("line break after") << QString("2024-02-29T10:11:12Z\n") << QDateTime();
        // 2023 was no leap year. The first row uses the same day in 2024, where it exists.
        QTest::newRow("impossible day") << QString("2023-02-29T00:00:00Z") << QDateTime();
    }
    void commitDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        const auto parsed = Client::GitCommit::parseDate(text);
        // The expected date's validity doubles as the accepted flag, so the table needs no column
        // for it.
        QCOMPARE(parsed.has_value(), date.isValid());
        if (parsed) {
            QCOMPARE(*parsed, date);
        }
    }

    void cloudRows()
    {
        // The region is taken from a label of the service. The condition's status is "true" in
        // lower case here, while other rows use "True", so the comparison has to ignore case. The
        // escaped slashes also keep "//" out of the raw string.
        const auto run = Client::GCloudRunRow::fromJson(parse(
            R"({"metadata":{"name":"api","labels":{"run.googleapis.com/region":"europe-west1"}},)"
            R"("status":{"url":"https:\/\/api.run","conditions":[{"type":"Ready","status":"true"}]}})"));
        QVERIFY(run);
        const auto service = Client::GCloudRunService::fromRow(*run);
        QVERIFY(service);
        QCOMPARE(service->region, QString("europe-west1"));
        QVERIFY(service->ready);
        QCOMPARE(service->id(), QString("europe-west1:api"));

        // Without labels the region falls back to a long dash. The condition is true but of type
        // "Routes", and only one of type "Ready" makes the service ready.
        const auto bare = Client::GCloudRunRow::fromJson(parse(R"({"metadata":{"name":"x"},"status":{"conditions":[{"type":"Routes","status":"True"}]}})"));
        QCOMPARE(Client::GCloudRunService::fromRow(*bare)->region, QString("\u2014"));
        QVERIFY(!Client::GCloudRunService::fromRow(*bare)->ready);
        // The row itself decodes, as nothing in it is required, but an empty name gives no
        // service.
        QVERIFY(!Client::GCloudRunService::fromRow(*Client::GCloudRunRow::fromJson(parse(R"({"metadata":{"name":""}})"))));

        const auto compute = Client::GCloudComputeInstance::fromRow(*Client::GCloudComputeRow::fromJson(parse(
            // (moc reads "//" inside a raw string as a comment: a plain literal here)
            "{\"name\":\"vm\",\"zone\":\"https://x/projects/p/zones/us-east1-b\","
            "\"machineType\":\"zones/z/machineTypes/e2-small/\"}")));
        // Only the last part of the resource's path is kept, so the long URL ends up as the zone's
        // plain name.
        QCOMPARE(compute.zone, QString("us-east1-b"));
        // The path ends with a slash. Taking whatever follows the last slash would give an empty
        // text, so empty parts must be skipped.
        QCOMPARE(compute.machineType, QString("e2-small"));
        // The row has neither a status nor network interfaces: the status gets a fixed word, while
        // the two addresses stay absent.
        QCOMPARE(compute.status, QString("UNKNOWN"));
        QVERIFY(!compute.internalIP && !compute.externalIP);

        const auto sql = Client::GCloudSQLInstance::fromRow(*Client::GCloudSQLRow::fromJson(parse(R"({"name":"db"})")));
        // Only the name was sent. The record fills three members with fallback texts, which are
        // not the same for each member, and leaves the last two absent.
        QCOMPARE(sql, (Client::GCloudSQLInstance{"db", "Unknown", "\u2014", "UNKNOWN", {}, {}}));
    }

    void releaseVersions_data()
    {
        QTest::addColumn<QString>("release");
        // The column holds an optional so that "nothing installed" and "installed with a blank
        // version" are separate rows. Each row has to spell out this exact type.
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<bool>("newer");
        // 10 is more than 9 as a number, although as text "1" sorts before "9".
        QTest::newRow("digit runs as numbers") << QString("0.10.0") << std::optional<QString>("0.9.2") << true;
        // A version of blanks tells nothing about what is installed, so it is treated like none
        // and every release counts as newer.
        QTest::newRow("blank installed") << QString("0.1.0") << std::optional<QString>("  ") << true;
        QTest::newRow("none installed") << QString("0.1.0") << std::optional<QString>() << true;
        QTest::newRow("equal") << QString("0.10.0") << std::optional<QString>("0.10.0") << false;
        QTest::newRow("older") << QString("0.9.9") << std::optional<QString>("0.10.0") << false;
        QTest::newRow("longer is later") << QString("0.5.0.1") << std::optional<QString>("0.5.0") << true;
    }
    void releaseVersions()
    {
        QFETCH(QString, release);
        QFETCH(std::optional<QString>, installed);
        QFETCH(bool, newer);
        // Only the version is filled in; the other members keep their defaults, and the result
        // depends on none of them.
        Client::HelperRelease r;
        r.version = release;
        QCOMPARE(r.isNewer(installed), newer);
    }
};

CORVEL_TEST_CLASS(TestHelperRecords)
#include "tst_helper_records.moc"
