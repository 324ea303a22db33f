#include "CorvelExternalHelperClient.h"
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

template <typename T>
Decode decoder()
{
    return [](const QJsonValue& json) -> std::optional<QString> {
        const std::optional<T> record = T::fromJson(json);
        if (!record) {
            return std::nullopt;
        }
        if constexpr (requires(const T& r) { r.toJson(); }) {
            const std::optional<T> again = T::fromJson(record->toJson());
            if (!again || !(*again == *record)) {
                return QStringLiteral("its own encoding reads back differently");
            }
        }
        return QString();
    };
}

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
    return document.array().at(0);
}

const QByteArray kTechnical =
    R"({"ok":true,"version":"0.5.1","serviceIdentifier":"com.corvel.macOS.helper","transport":"socket",)"
    R"("processIdentifier":4242,"uptimeSeconds":12,"activeProcessCount":1,"queuedCancellationCount":0,)"
    R"("terminalSessionCount":2,"terminalSessionLimit":8,"gitCommandChannel":"cli","outputLimitBytes":8388608})";

const QByteArray kRelease =
    R"({"schemaVersion":1,"channel":"stable","version":"0.6.0","publishedAt":"2026-01-02T03:04:05Z",)"
    R"("downloadURL":"https://storage.example/corvel-helper-releases/releases/0.6.0.dmg",)"
    R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF","size":1024,)"
    R"("minimumMacOSVersion":"13.0")";

QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    return text.replace(from, to);
}

}  // namespace

class TestHelperRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodes_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("status: ok alone") << QString("HelperStatus") << QByteArray(R"({"ok":true})") << true;
        QTest::newRow("status: null optionals") << QString("HelperStatus") << QByteArray(R"({"ok":true,"version":null,"authenticated":null})") << true;
        QTest::newRow("status: unknown keys ignored") << QString("HelperStatus") << QByteArray(R"({"ok":false,"extra":[1]})") << true;
        QTest::newRow("status: ok as text") << QString("HelperStatus") << QByteArray(R"({"ok":"true"})") << false;
        QTest::newRow("status: ok as number") << QString("HelperStatus") << QByteArray(R"({"ok":1})") << false;
        QTest::newRow("status: no ok") << QString("HelperStatus") << QByteArray(R"({"version":"0.5.0"})") << false;
        QTest::newRow("status: authenticated as number") << QString("HelperStatus") << QByteArray(R"({"ok":true,"authenticated":1})") << false;
        QTest::newRow("status: an array") << QString("HelperStatus") << QByteArray(R"([{"ok":true}])") << false;
        QTest::newRow("status: null") << QString("HelperStatus") << QByteArray("null") << false;

        QTest::newRow("technical: complete") << QString("HelperTechnicalStatus") << kTechnical << true;
        QTest::newRow("technical: no outputLimitBytes")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"(,"outputLimitBytes":8388608)", "") << false;
        QTest::newRow("technical: pid as text")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, "4242", "\"4242\"") << false;
        QTest::newRow("technical: pid beyond 32 bits")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, "4242", "3000000000") << false;
        QTest::newRow("technical: uptime with a fraction")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"("uptimeSeconds":12)", R"("uptimeSeconds":1.5)") << false;
        QTest::newRow("technical: uptime beyond 32 bits")
            << QString("HelperTechnicalStatus") << replaced(kTechnical, R"("uptimeSeconds":12)", R"("uptimeSeconds":5000000000)") << true;

        QTest::newRow("release: no mandatory") << QString("HelperRelease") << kRelease + "}" << true;
        QTest::newRow("release: mandatory") << QString("HelperRelease") << kRelease + R"(,"mandatory":true})" << true;
        QTest::newRow("release: no sha256")
            << QString("HelperRelease") << replaced(kRelease + "}", R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF",)", "") << false;
        QTest::newRow("release: empty download URL")
            << QString("HelperRelease") << replaced(kRelease + "}", "https://storage.example/corvel-helper-releases/releases/0.6.0.dmg", "") << false;
        QTest::newRow("release: size as text") << QString("HelperRelease") << replaced(kRelease + "}", "1024", "\"1024\"") << false;

        QTest::newRow("uninstall: ok and message") << QString("HelperUninstallResponse") << QByteArray(R"({"ok":true,"message":"bye"})") << true;
        QTest::newRow("uninstall: no message") << QString("HelperUninstallResponse") << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("mcp: null path")
            << QString("MCPControlResponse") << QByteArray(R"({"ok":true,"installed":true,"enabled":false,"message":"","executablePath":null})") << true;
        QTest::newRow("mcp: no installed") << QString("MCPControlResponse") << QByteArray(R"({"ok":true,"enabled":false,"message":""})") << false;
        QTest::newRow("error reply: ok alone") << QString("HelperErrorResponse") << QByteArray(R"({"ok":false})") << true;
        QTest::newRow("error reply: no ok") << QString("HelperErrorResponse") << QByteArray(R"({"stderr":"boom"})") << false;

        QTest::newRow("install: complete")
            << QString("InstallResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":"","virtualEnvironment":"/p/.venv"})") << true;
        QTest::newRow("install: no exitCode") << QString("InstallResponse") << QByteArray(R"({"ok":true,"stdout":"","stderr":""})") << false;
        QTest::newRow("run: environment")
            << QString("RunResponse") << QByteArray(R"({"ok":false,"exitCode":2,"stdout":"a","stderr":"","environmentVariables":{"A":"1"},"coverageJSON":"{}"})") << true;
        QTest::newRow("run: environment value not text")
            << QString("RunResponse") << QByteArray(R"({"ok":false,"exitCode":2,"stdout":"a","stderr":"","environmentVariables":{"A":1}})") << false;
        QTest::newRow("stop: complete") << QString("StopResponse") << QByteArray(R"({"ok":true,"stopped":false,"message":"none"})") << true;
        QTest::newRow("stop: no stopped") << QString("StopResponse") << QByteArray(R"({"ok":true,"message":"none"})") << false;
        QTest::newRow("environment: least")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/p/.venv/bin/python","venvExists":true})") << true;
        QTest::newRow("environment: package not text")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/py","venvExists":true,"installedPackages":[1]})") << false;
        QTest::newRow("environment: no venvExists")
            << QString("ProjectEnvironment") << QByteArray(R"({"ok":true,"projectPath":"/p","pythonExecutable":"/py"})") << false;
        QTest::newRow("pip: latest_version") << QString("PipPackage") << QByteArray(R"({"name":"Django","version":"4.2","latest_version":"5.0"})") << true;
        QTest::newRow("pip: no version") << QString("PipPackage") << QByteArray(R"({"name":"Django"})") << false;

        QTest::newRow("git reply: complete") << QString("GitCommandResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})") << true;
        QTest::newRow("git reply: exit code beyond 32 bits")
            << QString("GitCommandResponse") << QByteArray(R"({"ok":true,"exitCode":2147483648,"stdout":"","stderr":""})") << false;
        QTest::newRow("merge: no conflictFiles") << QString("GitMergePayload") << QByteArray(R"({"output":"done"})") << false;
        QTest::newRow("merge: complete") << QString("GitMergePayload") << QByteArray(R"({"output":"done","conflictFiles":["a.py"]})") << true;
        QTest::newRow("accounts: complete")
            << QString("GitHubAccountsStatus")
            << QByteArray(R"({"ok":true,"cliInstalled":true,"accounts":[{"login":"a","active":true,"state":"ok","gitProtocol":"https"}]})") << true;
        QTest::newRow("accounts: no accounts") << QString("GitHubAccountsStatus") << QByteArray(R"({"ok":true,"cliInstalled":true})") << false;
        QTest::newRow("accounts: account without protocol")
            << QString("GitHubAccountsStatus") << QByteArray(R"({"ok":true,"cliInstalled":true,"accounts":[{"login":"a","active":true,"state":"ok"}]})") << false;

        QTest::newRow("docker reply: complete") << QString("DockerCommandResponse") << QByteArray(R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})") << true;
        QTest::newRow("docker row: no Names")
            << QString("DockerPSRow")
            << QByteArray(R"({"ID":"1","Image":"i","Command":"c","CreatedAt":"t","RunningFor":"r","Ports":"","State":"running","Status":"Up"})") << false;
        QTest::newRow("gcloud status: least") << QString("GCloudStatus") << QByteArray(R"({"ok":true,"installed":false})") << true;
        QTest::newRow("gcloud project: projectID key")
            << QString("GCloudProject") << QByteArray(R"({"projectID":"p","name":"n","lifecycleState":"ACTIVE"})") << false;
        QTest::newRow("gcloud project: projectId key")
            << QString("GCloudProject") << QByteArray(R"({"projectId":"p","name":"n","lifecycleState":"ACTIVE"})") << true;
        QTest::newRow("cloud run row: empty") << QString("GCloudRunRow") << QByteArray("{}") << true;
        QTest::newRow("cloud run row: label not text") << QString("GCloudRunRow") << QByteArray(R"({"metadata":{"labels":{"a":1}}})") << false;
        QTest::newRow("compute row: name alone") << QString("GCloudComputeRow") << QByteArray(R"({"name":"vm"})") << true;
        QTest::newRow("compute row: no name") << QString("GCloudComputeRow") << QByteArray(R"({"zone":"z"})") << false;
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
        QTest::newRow("language: nothing") << QString("LanguageFeatureResult") << QByteArray("{}") << true;
        QTest::newRow("language: null definitions") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":true,"definitions":null})") << true;
        QTest::newRow("language: definitions a number") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":true,"definitions":5})") << false;
        QTest::newRow("language: completion without label")
            << QString("LanguageFeatureResult") << QByteArray(R"({"completions":[{"detail":"x"}]})") << false;
        QTest::newRow("language: ok as text") << QString("LanguageFeatureResult") << QByteArray(R"({"ok":"yes"})") << false;
        QTest::newRow("index: no version") << QString("PyPIPackageResponse") << QByteArray(R"({"info":{"name":"requests"}})") << false;
        QTest::newRow("index: no summary") << QString("PyPIPackageResponse") << QByteArray(R"({"info":{"name":"requests","version":"2.0"},"urls":[]})") << true;
        QTest::newRow("index: no info") << QString("PyPIPackageResponse") << QByteArray(R"({"releases":{}})") << false;
    }
    void decodes()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QVERIFY2(decoders().contains(record), qPrintable(record));
        const QJsonValue value = parse(json);
        QVERIFY2(!value.isUndefined(), "the test's JSON does not parse");
        const std::optional<QString> outcome = decoders().value(record)(value);
        QCOMPARE(outcome.has_value(), accepted);
        if (outcome) {
            QVERIFY2(outcome->isEmpty(), qPrintable(*outcome));
        }
    }

    void missingAndNullOptionalsAreAbsent()
    {
        const auto status = Client::HelperStatus::fromJson(parse(R"({"ok":true})"));
        QVERIFY(status);
        QCOMPARE(*status, (Client::HelperStatus{true, {}, {}, {}, {}, {}, {}}));

        const auto result = Client::LanguageFeatureResult::fromJson(parse(R"({"ok":true,"definitions":null})"));
        QVERIFY(result);
        QVERIFY(result->ok);
        QCOMPARE(result->feature, QString());
        QVERIFY(!result->hover);
        QVERIFY(result->definitions.isEmpty() && result->references.isEmpty() && result->completions.isEmpty()
                && result->changedFiles.isEmpty());
        QCOMPARE(result->stderrText, QString());

        // Request bodies leave absent keys out instead of sending null.
        Client::LanguageCompletion completion{QStringLiteral("print"), {}, {}, {}};
        QCOMPARE(completion.toJson(), (QJsonObject{{"label", "print"}}));
        Client::GitCommandRequest commit;
        commit.projectPath = "/p";
        commit.operation = "commit";
        commit.message = "m";
        commit.requestID = "ID";
        QCOMPARE(commit.toJson().keys(), (QStringList{"message", "operation", "projectPath", "requestID"}));
    }

    void terminalAndDebugChunks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("terminal: least") << QByteArray(R"({"ok":true,"output":"","cursor":10,"running":true})") << true << true;
        QTest::newRow("terminal: odd extras") << QByteArray(R"({"output":"aGk=","cursor":2,"running":false,"exitCode":"x","truncated":"yes"})") << true << true;
        QTest::newRow("terminal: output not Base64") << QByteArray(R"({"output":"%%%","cursor":1,"running":true})") << true << false;
        QTest::newRow("terminal: unpadded Base64") << QByteArray(R"({"output":"aGk","cursor":1,"running":true})") << true << false;
        QTest::newRow("terminal: no output") << QByteArray(R"({"cursor":1,"running":true})") << true << false;
        QTest::newRow("terminal: cursor as text") << QByteArray(R"({"output":"","cursor":"1","running":true})") << true << false;
        QTest::newRow("terminal: no running") << QByteArray(R"({"output":"","cursor":1})") << true << false;
        QTest::newRow("debug: least") << QByteArray(R"({"messages":[],"cursor":0,"running":true})") << false << true;
        QTest::newRow("debug: one message") << QByteArray(R"({"messages":["e30="],"cursor":1,"running":true,"stderrCursor":4})") << false << true;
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
            if (output && object.value("cursor").toInt() == 10) {
                QCOMPARE(*output, (Client::TerminalOutput{QByteArray(), 10, true, std::nullopt, false}));
            }
            if (output && object.value("cursor").toInt() == 2) {
                QCOMPARE(output->data, QByteArray("hi"));
                QVERIFY(!output->exitCode);
                QVERIFY(!output->truncated);
            }
        } else {
            const auto output = Client::DebugOutput::fromReply(object);
            QCOMPARE(output.has_value(), accepted);
            if (output) {
                QCOMPARE(output->stderrText, QString());
                QVERIFY(!output->truncated && !output->stderrTruncated);
            }
        }
    }

    void madeRecords()
    {
        // Package lists match the outdated listing by lower-case name.
        const QList<Client::PipPackage> installed{{"Django", "4.2", {}}, {"requests", "2.0", {}}};
        const QList<Client::PipPackage> outdated{{"django", "4.2", "5.0"}};
        const auto packages = Client::PythonPackage::fromListings(installed, outdated);
        QCOMPARE(packages.size(), 2);
        QCOMPARE(packages.at(0).latestVersion, std::optional<QString>("5.0"));
        QVERIFY(!packages.at(1).latestVersion);

        // Coverage output keeps only texts that are not blank.
        Client::RunResponse run;
        run.exitCode = 1;
        run.stdoutText = "collected 3 items\n";
        run.stderrText = " \n\t";
        const auto coverage = Client::CoverageRunResult::make(run, false, "/usr/bin/python3");
        QCOMPARE(coverage.output, QString("collected 3 items\n"));
        QCOMPARE(coverage.pythonExecutable, QString("/usr/bin/python3"));
        run.stderrText = "warn";
        QCOMPARE(Client::CoverageRunResult::make(run, false).output, QString("collected 3 items\n\nwarn"));

        // Identities.
        const Client::GitChange a{"R ", "new.py", "old.py"};
        const Client::GitChange b{"R ", "new.py", "other.py"};
        QCOMPARE(a.id(), QString("R :old.py: new.py"));
        QVERIFY(a.id() != b.id());
        const Client::PythonPackageLink docs{"Docs", QUrl("https://example.org/docs")};
        const Client::PythonPackageLink upper{"DOCS", QUrl("https://example.org/docs")};
        QCOMPARE(docs.id(), upper.id());
    }

    void conflicts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("conflict");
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
        QCOMPARE((Client::GitChange{status, "a", {}}.isConflict()), conflict);
    }

    void commitDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("zulu") << QString("2024-02-29T10:11:12Z") << QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12), Qt::UTC);
        QTest::newRow("offset") << QString("2024-03-01T02:00:00+02:00") << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("fraction") << QString("2024-03-01T02:00:00.5Z") << QDateTime();
        QTest::newRow("no zone") << QString("2024-03-01T02:00:00") << QDateTime();
        QTest::newRow("not a date") << QString("yesterday") << QDateTime();
        QTest::newRow("line break after") << QString("2024-02-29T10:11:12Z\n") << QDateTime();
        QTest::newRow("impossible day") << QString("2023-02-29T00:00:00Z") << QDateTime();
    }
    void commitDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        const auto parsed = Client::GitCommit::parseDate(text);
        QCOMPARE(parsed.has_value(), date.isValid());
        if (parsed) {
            QCOMPARE(*parsed, date);
        }
    }

    void cloudRows()
    {
        const auto run = Client::GCloudRunRow::fromJson(parse(
            R"({"metadata":{"name":"api","labels":{"run.googleapis.com/region":"europe-west1"}},)"
            R"("status":{"url":"https:\/\/api.run","conditions":[{"type":"Ready","status":"true"}]}})"));
        QVERIFY(run);
        const auto service = Client::GCloudRunService::fromRow(*run);
        QVERIFY(service);
        QCOMPARE(service->region, QString("europe-west1"));
        QVERIFY(service->ready);
        QCOMPARE(service->id(), QString("europe-west1:api"));

        const auto bare = Client::GCloudRunRow::fromJson(parse(R"({"metadata":{"name":"x"},"status":{"conditions":[{"type":"Routes","status":"True"}]}})"));
        QCOMPARE(Client::GCloudRunService::fromRow(*bare)->region, QString("\u2014"));
        QVERIFY(!Client::GCloudRunService::fromRow(*bare)->ready);
        QVERIFY(!Client::GCloudRunService::fromRow(*Client::GCloudRunRow::fromJson(parse(R"({"metadata":{"name":""}})"))));

        const auto compute = Client::GCloudComputeInstance::fromRow(*Client::GCloudComputeRow::fromJson(parse(
            // (moc reads "//" inside a raw string as a comment: a plain literal here)
            "{\"name\":\"vm\",\"zone\":\"https://x/projects/p/zones/us-east1-b\","
            "\"machineType\":\"zones/z/machineTypes/e2-small/\"}")));
        QCOMPARE(compute.zone, QString("us-east1-b"));
        QCOMPARE(compute.machineType, QString("e2-small"));
        QCOMPARE(compute.status, QString("UNKNOWN"));
        QVERIFY(!compute.internalIP && !compute.externalIP);

        const auto sql = Client::GCloudSQLInstance::fromRow(*Client::GCloudSQLRow::fromJson(parse(R"({"name":"db"})")));
        QCOMPARE(sql, (Client::GCloudSQLInstance{"db", "Unknown", "\u2014", "UNKNOWN", {}, {}}));
    }

    void releaseVersions_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("digit runs as numbers") << QString("0.10.0") << std::optional<QString>("0.9.2") << true;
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
        Client::HelperRelease r;
        r.version = release;
        QCOMPARE(r.isNewer(installed), newer);
    }
};

CORVEL_TEST_CLASS(TestHelperRecords)
#include "tst_helper_records.moc"
