// The project record, its configuration file and workspace document.
#include "CorvelTest.h"

#include "CorvelJSONFile.h"
#include "CorvelJSONReader.h"
#include "CorvelProject.h"
#include "CorvelProjectCatalogStore.h"
#include "CorvelProjectAccessPresentation.h"
#include "CorvelProjectConfiguration.h"
#include "CorvelProjectWorkspaceDocument.h"
#include "CorvelProjectTestSupport.h"
#include "CorvelRecordTest.h"
#include "QelBookmark.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Checks with Qt Test that project records, configuration files and workspace documents decode,
// validate, present and encode as expected. Slots ending in _data fill a table, and the slot of
// the same name without the suffix runs once for each row of it. The helpers supply the input:
// object() parses literals, fullTaskRecord() feeds fullProject(), and configuration() alters a
// valid document one top-level key at a time. The decoding and validation slots work from JSON to
// records, while wireForms goes the other way and pins the exact text. supportDirectory() also
// changes the shared QelUrlUtility::projectsURL, so its place in the run matters.
QJsonObject object(const char* json)
{
    // Text that does not parse gives a null document, whose object() is empty. A typo in a literal
    // therefore acts like {} and shows up only through the expectations of the row that uses it.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

CorvelProjectTaskRecord fullTaskRecord()
{
    CorvelProjectTaskRecord record;
    record.task = CorvelProjectTask::analyze;
    record.ok = true;
    record.exitCode = 1;
    // One day and 1.5 seconds after the start of 2001 in UTC, which encodes as 86400 + 1.5 =
    // 86401.5. The half second shows that fractions survive encoding.
    record.finishedAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    record.pythonExecutable = "/py";
    record.virtualEnvironment = "/p/.venv";
    record.arguments = QStringList{"-x"};
    record.commandLine = "python -m pyright";
    record.duration = 2.5;
    record.stdoutPreview = "out";
    record.stderrPreview = "err";
    record.diagnostics = QList<CorvelProjectDiagnostic>{{"d1", "/p/a.py", "a.py", 3, 4, "error", "bad", "rule"}};
    record.stopped = false;
    return record;
}

// A project whose values differ from the defaults where a default exists: the language server is
// off, the helper flag is on and the interpreter mode is not embedded. A field the encoder skipped
// would then be missed in the expected text.
CorvelProject fullProject()
{
    CorvelProject project;
    project.rootPath = "/p";
    project.rootBookmarkID = "B";
    project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    project.customInterpreterPath = "/c";
    project.virtualEnvironmentPath = "/p/.venv";
    project.lastRunConfigurationID = "r";
    // The positional order is id, name, script path, relative script path, module, working
    // directory, arguments, environment. Only the relative script path is set here, so the encoded
    // run configuration has "scriptRelativePath" but no "scriptPath", "moduleName" or
    // "workingDirectoryPath".
    project.runConfigurations = {CorvelRunConfiguration{"r", "Run", std::nullopt, "a.py", std::nullopt, std::nullopt, {}, {}}};
    project.packageManagerState.lastUsedHelper = true;
    project.terminalWorkingDirectoryPath = "/p/src";
    project.languageServerEnabled = false;
    project.lastTaskResult = fullTaskRecord();
    // Clears the optional list, so the nested task result must encode without a "diagnostics" key.
    // This needs the assignment just above, because the arrow reaches into an optional that has to
    // hold a record.
    project.lastTaskResult->diagnostics.reset();
    project.projectTaskArguments = {{"test", {"-k", "x"}}};
    project.cloudServiceLinks = {CorvelCloudServiceLink{CorvelCloudServiceLink::Provider::microsoftAzure,
                                                        CorvelCloudServiceLink::Service::containerApps, "id", "Name", "s",
                                                        "westeurope", "https://x"}};
    return project;
}


}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order,
// calling each _data slot before its partner. A slot without a matching _data function runs once.
// supportDirectory() stands last, so the folder setting it leaves behind reaches no other slot of
// this class.
class TestProjectRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectDecoding_data();
    void projectDecoding();
    void reEncodingWritesDefaultsAndOmitsAbsentOptionals();
    void taskRecordDateIsSecondsSinceReferenceDate();
    void packageManagerTexts_data();
    void packageManagerTexts();
    void cloudLinkIdentityAndKeys();
    void accessPresentation_data();
    void accessPresentation();

    void configurationValidation_data();
    void configurationValidation();
    void relativePathRules_data();
    void relativePathRules();
    void scriptDotResolvesToProjectFolder();

    void taskRecordDateOutOfRangeReadsAsMissing_data();
    void taskRecordDateOutOfRangeReadsAsMissing();
    void workspaceDocument_data();
    void workspaceDocument();
    void wireForms_data();
    void wireForms();
    void supportDirectory();
};

// The languageServer column is compared only in rows that decode, so its true in the failing rows
// is a filler. Rows that decode must also leave the interpreter mode and package state at their
// defaults, since projectDecoding() checks both.
void TestProjectRecords::projectDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("languageServer");

    QTest::newRow("empty object") << QByteArray("{}") << true << true;
    // An explicit null reads like an absent key and gives the default, true. Only a real false
    // turns the setting off, as the next row shows.
    QTest::newRow("null language server") << QByteArray(R"({"languageServerEnabled": null})") << true << true;
    QTest::newRow("explicit false") << QByteArray(R"({"languageServerEnabled": false})") << true << false;
    // An unknown enum name fails the whole project instead of falling back to the embedded mode.
    QTest::newRow("unknown interpreter mode") << QByteArray(R"({"interpreterMode": "venv"})") << false << true;
    QTest::newRow("empty package state") << QByteArray(R"({"packageManagerState": {}})") << true << true;
    QTest::newRow("wrong type") << QByteArray(R"({"rootPath": 3})") << false << true;
    // Errors in nested records travel outwards: one link without its display name makes the entire
    // project fail to decode, not just drop that link. The same holds for the run configuration
    // and task record rows below.
    QTest::newRow("link without display name")
        << QByteArray(R"({"cloudServiceLinks": [{"provider": "googleCloud", "service": "cloudRun", "resourceID": "r"}]})")
        << false << true;
    QTest::newRow("unknown provider")
        << QByteArray(R"({"cloudServiceLinks": [{"provider": "x", "service": "cloudRun", "resourceID": "r", "displayName": "d"}]})")
        << false << true;
    QTest::newRow("run configuration without arguments")
        << QByteArray(R"({"runConfigurations": [{"id": "a", "name": "A", "environmentVariables": {}}]})") << false << true;
    QTest::newRow("task record without finishedAt")
        << QByteArray(R"({"lastTaskResult": {"task": "test", "ok": true, "exitCode": 0}})") << false << true;
    // 3e9 seconds is about 95 years after 2001, so it lands near 2096. It is larger than a signed
    // 32-bit number can hold and must still be accepted.
    QTest::newRow("task record of a late but real date")
        << QByteArray(R"({"lastTaskResult": {"task": "test", "ok": true, "exitCode": 0, "finishedAt": 3e9}})") << true << true;
    QTest::newRow("task record of a date out of range")
        << QByteArray(R"({"lastTaskResult": {"task": "test", "ok": true, "exitCode": 0, "finishedAt": 1e300}})") << false << true;
    // An exit code must be a whole number; 0.5 is refused rather than cut down to 0.
    QTest::newRow("fractional exit code")
        << QByteArray(R"({"lastTaskResult": {"task": "test", "ok": true, "exitCode": 0.5, "finishedAt": 1}})") << false << true;
}

void TestProjectRecords::projectDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(bool, languageServer);
    const auto project = CorvelProject::decodeJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(project.has_value(), decodes);
    if (decodes) {
        QCOMPARE(project->languageServerEnabled, languageServer);
        // No decoding row sets a valid interpreter mode or a filled package state, so these two
        // lines test the defaults. A new row that sets either one needs its own column here.
        QCOMPARE(project->interpreterMode, CorvelInterpreterMode::embedded);
        QCOMPARE(project->packageManagerState, CorvelPackageManagerState::empty());
    }
}

void TestProjectRecords::reEncodingWritesDefaultsAndOmitsAbsentOptionals()
{
    // QJsonObject keeps its keys sorted, so the expected lists are alphabetical. Lists, maps, the
    // mode and the switches are written even when they hold defaults, while unset optionals such
    // as the root path leave no key at all.
    const QJsonObject encoded = CorvelProject::empty().toJson();
    QCOMPARE(encoded.keys(), (QStringList{"cloudServiceLinks", "interpreterMode", "languageServerEnabled",
                                          "packageManagerState", "projectTaskArguments", "runConfigurations"}));
    QCOMPARE(encoded.value("packageManagerState").toObject().keys(), (QStringList{"additionalIndexURLs", "lastUsedHelper"}));

    CorvelProject full;
    full.rootPath = "/p";
    full.customInterpreterPath = "/usr/bin/python3";
    full.interpreterMode = CorvelInterpreterMode::custom;
    // Mixes set and absent optionals: the module is missing here, and the link below has a region
    // but no scope or URL. The round trip thus has to restore both kinds, and an absent value must
    // come back as absent, not as an empty string.
    full.runConfigurations = {CorvelRunConfiguration{"r", "Run", "/p/a.py", "a.py", std::nullopt, "/p", {"-v"}, {{"A", "1"}}}};
    full.projectTaskArguments = {{"test", {"-x"}}};
    full.cloudServiceLinks = {CorvelCloudServiceLink{CorvelCloudServiceLink::Provider::amazonWebServices,
                                                     CorvelCloudServiceLink::Service::appRunner, "id", "Name", std::nullopt,
                                                     "eu-west-1", std::nullopt}};
    QCOMPARE(*CorvelProject::decodeJson(full.toJson()), full);
}

void TestProjectRecords::taskRecordDateIsSecondsSinceReferenceDate()
{
    CorvelProjectTaskRecord record;
    record.task = CorvelProjectTask::analyze;
    record.finishedAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    // Counting starts at 2001, not 1970. A Unix timestamp for the same moment would be 978307200
    // seconds larger, so mixing up the two epochs fails here at once.
    QCOMPARE(record.toJson().value("finishedAt").toDouble(), 86401.5);
    QCOMPARE(*CorvelProjectTaskRecord::decodeJson(record.toJson()), record);
}

// The accepted range ends at 1e15 seconds on either side of the reference date. That is 1e18
// milliseconds, which fits a signed 64-bit count (about 9.2e18), whereas 1e16 seconds would need
// 1e19 and does not fit.
void TestProjectRecords::taskRecordDateOutOfRangeReadsAsMissing_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("-1e300") << -1e300;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("just past the limit") << 1.0000001e15;
    QTest::newRow("far in the past") << -1e16;
}

void TestProjectRecords::taskRecordDateOutOfRangeReadsAsMissing()
{
    QFETCH(double, seconds);
    // The other required keys are present and well formed, so the date alone can cause the
    // failure.
    const QJsonObject json{{"task", "test"}, {"ok", true}, {"exitCode", 0}, {"finishedAt", seconds}};
    const auto record = CorvelProjectTaskRecord::decodeJson(json);
    QVERIFY(!record);
    // An impossible date gives the same error as an absent key, so callers see one kind of failure
    // for both.
    QCOMPARE(record.error(), CorvelJSONReader::missingKeyError("finishedAt"));
    // Within the limit a date is a date.
    QJsonObject inRange = json;
    // Keeps the sign of the row and moves the value onto the limit itself, which must be accepted.
    // For example, 1.0000001e15 fails above, but 1e15 decodes; -1e16 fails, but -1e15 decodes.
    inRange.insert("finishedAt", seconds > 0 ? 1e15 : -1e15);
    const auto decoded = CorvelProjectTaskRecord::decodeJson(inRange);
    QVERIFY(decoded);
    QVERIFY(decoded->finishedAt.isValid());
    QCOMPARE(CorvelJSONFile::referenceSeconds(decoded->finishedAt), inRange.value("finishedAt").toDouble());
}

// An empty QString in the last two columns means that no text is expected, because the test turns
// an absent optional into an empty string before comparing.
void TestProjectRecords::packageManagerTexts_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("lastInstall");

    // The helper flag alone is not activity: without a query, selection or install, the texts
    // still say that nothing happened.
    QTest::newRow("helper only") << object(R"({"lastUsedHelper": true})") << "No package activity"
                                 << "No package manager activity recorded for this project." << QString() << QString();
    // A query that is present but empty counts as a search, so the labels appear with nothing
    // after the colon. The code has to test for presence, not for emptiness.
    QTest::newRow("empty query counts") << object(R"({"lastSearchQuery": ""})") << "Search: " << "Last search: " << QString()
                                        << QString();
    // With all three values set, the summary names only the install, while the help lists search,
    // selection, install and backend in that order, one per line.
    QTest::newRow("installed through helper")
        << object(R"({"lastSearchQuery": "req", "lastSelectedPackageName": "requests", "lastInstalledPackageName": "httpx", "lastUsedHelper": true})")
        << "Last install: httpx"
        << "Last search: req\nLast selected: requests\nLast installed: httpx\nBackend: Project .venv via Helper"
        << "Project .venv via Helper" << "Last package install: httpx via Helper";
    // The helper flag is absent here and reads as false, which selects the sandbox wording. In
    // this table a backend line appears only in the rows with an installed package.
    QTest::newRow("installed in sandbox") << object(R"({"lastInstalledPackageName": "rich"})") << "Last install: rich"
                                          << "Last installed: rich\nBackend: Sandbox package area" << "Sandbox package area"
                                          << "Last package install: rich via Sandbox";
    QTest::newRow("selected only") << object(R"({"lastSelectedPackageName": "numpy"})") << "Selected: numpy"
                                   << "Last selected: numpy" << QString() << QString();
}

void TestProjectRecords::packageManagerTexts()
{
    QFETCH(QJsonObject, state);
    QFETCH(QString, summary);
    QFETCH(QString, help);
    QFETCH(QString, backend);
    QFETCH(QString, lastInstall);
    const CorvelPackageManagerState decoded = *CorvelPackageManagerState::decodeJson(state);
    const CorvelPackageManagerPresentation presentation(decoded);
    QCOMPARE(presentation.summary, summary);
    QCOMPARE(presentation.help, help);
    QCOMPARE(presentation.backendText.value_or(QString()), backend);
    QCOMPARE(decoded.lastInstallText().value_or(QString()), lastInstall);
}

void TestProjectRecords::cloudLinkIdentityAndKeys()
{
    const CorvelCloudServiceLink link =
        cloudLink(CorvelCloudServiceLink::Provider::googleCloud, CorvelCloudServiceLink::Service::cloudRun, "svc-1", "Service");
    // The identity joins provider, service and resource ID with colons. The display name is not
    // part of it, so renaming a link keeps its identity.
    QCOMPARE(link.id(), QStringLiteral("googleCloud:cloudRun:svc-1"));
    // The four keys are display name, provider, resource ID and service; scope, region and URL are
    // unset and must not be written as null.
    QCOMPARE(link.toJson().size(), 4);
}

// The open action is offered for no project, a bare path and a missing folder, and withheld for
// active access and a reopened bookmark. One text column serves both the overview and the
// settings, which must agree.
void TestProjectRecords::accessPresentation_data()
{
    QTest::addColumn<CorvelProjectAccessStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("action");
    QTest::newRow("none") << CorvelProjectAccessStatus::none << "No project" << true;
    QTest::newRow("active") << CorvelProjectAccessStatus::active << "Active folder access" << false;
    QTest::newRow("bookmark") << CorvelProjectAccessStatus::bookmark << "Folder reopened" << false;
    QTest::newRow("savedPath") << CorvelProjectAccessStatus::savedPath << "Path only" << true;
    QTest::newRow("bookmarkMissing") << CorvelProjectAccessStatus::bookmarkMissing << "Folder missing" << true;
}

void TestProjectRecords::accessPresentation()
{
    QFETCH(CorvelProjectAccessStatus, status);
    QFETCH(QString, text);
    QFETCH(bool, action);
    const CorvelProjectAccessPresentation presentation("Demo", status);
    QCOMPARE(presentation.overviewText, text);
    QCOMPARE(presentation.settingsText, text);
    QCOMPARE(presentation.statusStripText, QStringLiteral("Project: Demo"));
    QCOMPARE(presentation.showsOpenProjectAction, action);
    QCOMPARE(presentation.status, status);
}

namespace {

// Returns a valid configuration with whole top-level values replaced. The unknown "somethingElse"
// key stays in on purpose of the "valid" row, which shows that extra keys do not stop decoding.
QJsonObject configuration(const QJsonObject& overrides)
{
    QJsonObject json = object(R"({
        "schemaVersion": 1,
        "project": {"id": "p", "name": "P", "python": {"environment": ".venv"}, "sourceRoots": ["src"], "testRoots": ["tests"]},
        "runConfigurations": [{"id": "main", "name": "Main", "script": "main.py", "workingDirectory": ".", "arguments": []}],
        "tools": {"languageServer": false},
        "somethingElse": 1
    })");
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // insert() replaces and does not merge: overriding "project" with one field would lose its
        // id, name and roots. To change a nested value, copy the whole object first, as the source
        // root rows do.
        json.insert(it.key(), it.value());
    }
    return json;
}

}  // namespace

void TestProjectRecords::configurationValidation_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("result");  // "ok", "decode" or the error message

    QTest::newRow("valid") << configuration({}) << "ok";
    QTest::newRow("schema 0") << configuration({{"schemaVersion", 0}}) << "ok";
    // Version 2 still decodes; validate() is what refuses it, with the version number in the
    // message. Versions 0 and 1 both pass.
    QTest::newRow("schema 2") << configuration({{"schemaVersion", 2}})
                              << "This project uses Corvel project schema version 2, which this version of Corvel does not support.";
    // QJsonValue() is JSON null, so the key stays in the object with a null value. A required
    // section that is null fails to decode.
    QTest::newRow("no tools") << configuration({{"tools", QJsonValue()}}) << "decode";
    QTest::newRow("tools without switch") << configuration({{"tools", QJsonObject{}}}) << "decode";
    QTest::newRow("run without working directory")
        << configuration({{"runConfigurations", QJsonArray{object(R"({"id": "a", "name": "A", "arguments": []})")}}}) << "decode";
    // A module can stand in for the script, but the working directory is still required, as the
    // row before shows.
    QTest::newRow("run with module only")
        << configuration({{"runConfigurations", QJsonArray{object(R"({"id": "a", "name": "A", "module": "m", "workingDirectory": ".", "arguments": []})")}}})
        << "ok";
    QJsonObject project = configuration({}).value("project").toObject();
    // The message ends with the offending path, so an empty path leaves nothing after the colon
    // and space.
    project.insert("sourceRoots", QJsonArray{""});
    QTest::newRow("empty source root") << configuration({{"project", project}})
                                       << "The project configuration contains an invalid relative path: ";
    // Both root lists now hold a bad entry. "src" passes, "/abs" is the first failure, and
    // "../tests" is never reported, which fixes the checking order: source roots before test
    // roots, with the first error returned.
    project.insert("sourceRoots", QJsonArray{"src", "/abs"});
    project.insert("testRoots", QJsonArray{"../tests"});
    QTest::newRow("source roots before test roots") << configuration({{"project", project}})
                                                    << "The project configuration contains an invalid relative path: /abs";
}

void TestProjectRecords::configurationValidation()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, result);
    const auto decoded = CorvelProjectConfiguration::decodeJson(json);
    // A record that failed to decode has nothing to validate, so these rows end here. Other rows
    // must decode first, which keeps a decoding failure from passing as a validation error.
    if (result == QStringLiteral("decode")) {
        QVERIFY(!decoded);
        return;
    }
    QVERIFY(decoded);
    const auto valid = decoded->validate();
    QCOMPARE(valid ? QStringLiteral("ok") : valid.error().message(), result);
}

void TestProjectRecords::relativePathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    // Two dots count only as a complete path component: "..hidden" and "a/..b" are ordinary names.
    // Single dots and doubled slashes are accepted too.
    for (const char* ok : {".", "src", "./src", "a//b", "..hidden", "a/..b"}) {
        QTest::newRow(ok) << QString::fromLatin1(ok) << true;
    }
    // A ".." component is refused wherever it stands, even in "a/../b", which would stay inside
    // the folder. Absolute paths, home-relative paths and the empty string are refused as well.
    for (const char* bad : {"", "/abs", "~/x", "..", "a/../b", "a/.."}) {
        // The empty path gets a readable row name, since its own text would leave the row unnamed
        // in the test output.
        QTest::newRow(*bad ? bad : "empty") << QString::fromLatin1(bad) << false;
    }
}

void TestProjectRecords::relativePathRules()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(CorvelProjectConfiguration::validateRelativePath(path).has_value(), valid);
}

void TestProjectRecords::scriptDotResolvesToProjectFolder()
{
    const QUrl root = CorvelFileURL::fileURL("/tmp/proj", true);
    // A lone dot gives the project folder itself, without a trailing "/." or slash. Below, the
    // dots inside a longer path are dropped in the same way.
    QCOMPARE(CorvelFileURL::path(*CorvelProjectConfiguration::resolveRelativePath(".", root)), QStringLiteral("/tmp/proj"));
    QCOMPARE(CorvelFileURL::path(*CorvelProjectConfiguration::resolveRelativePath("./src/./a.py", root)),
             QStringLiteral("/tmp/proj/src/a.py"));
}

void TestProjectRecords::workspaceDocument_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<qint64>("schema");
    QTest::newRow("empty project") << QByteArray(R"({"schemaVersion": 1, "project": {}})") << true << qint64(1);
    QTest::newRow("schema 0") << QByteArray(R"({"schemaVersion": 0, "project": {}})") << true << qint64(0);
    // Decoding a workspace document reads the version without judging it, so 2 is returned as
    // stored. Code that cares about the version has to check schemaVersion itself.
    QTest::newRow("schema 2 decodes") << QByteArray(R"({"schemaVersion": 2, "project": {}})") << true << qint64(2);
    QTest::newRow("no project") << QByteArray(R"({"schemaVersion": 1})") << false << qint64(0);
    QTest::newRow("bad project") << QByteArray(R"({"schemaVersion": 1, "project": {"interpreterMode": 1}})") << false << qint64(0);
}

void TestProjectRecords::workspaceDocument()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(qint64, schema);
    const auto document = CorvelProjectWorkspaceDocument::decodeJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(document.has_value(), decodes);
    if (decodes) {
        QCOMPARE(document->schemaVersion, schema);
        QCOMPARE(document->project, CorvelProject::empty());
    }
}

void TestProjectRecords::supportDirectory()
{
    ProjectSandbox sandbox;
    // This call must come before projectsURL is set below, because the expected error depends on
    // there being no projects folder yet.
    const auto missing = CorvelProjectWorkspaceDocument::supportDirectory("abc");
    QVERIFY(!missing);
    QCOMPARE(missing.error().localizedDescription(), QStringLiteral("Open a project folder before creating its configuration."));

    QelUrlUtility::projectsURL = sandbox.makeFolder("Projects");
    const auto first = CorvelProjectWorkspaceDocument::supportDirectory("abc");
    // The second call meets the folder made by the first and must return the same location, so
    // asking again for the same ID is not an error.
    const auto second = CorvelProjectWorkspaceDocument::supportDirectory("abc");
    QVERIFY(first && second);
    QCOMPARE(*first, *second);
    QVERIFY(QFileInfo(CorvelFileURL::path(*first)).isDir());

    // A saved document lists "project" before "schemaVersion", the record's keys sorted.
    CorvelProjectWorkspaceDocument document;
    document.project.rootPath = "/a/b";
    const QByteArray text = document.fileData();
    QVERIFY(text.indexOf("\"project\"") < text.indexOf("\"schemaVersion\""));
    QVERIFY(text.indexOf("\"cloudServiceLinks\"") < text.indexOf("\"interpreterMode\""));
    // The workspace file writes each slash as \/, so "/a/b" becomes "\/a\/b". The raw string holds
    // those backslashes literally.
    QVERIFY(text.contains(R"("rootPath": "\/a\/b")"));
}

// Every record the project stores write: the exact text of a sample with
// every field set, and with its optional fields absent; the files as the
// stores write them (pretty-printed, keys sorted).
void TestProjectRecords::wireForms_data()
{
    // The columns must exist before the first row is added.
    CorvelRecordTest::addWireColumns();
    using CorvelRecordTest::wireRow;

    // The expected keys are in alphabetical order, not in the order of the initializer, and the
    // adjacent raw strings join into one line of text.
    wireRow("run configuration",
            CorvelRunConfiguration{"r", "Run", "/p/a.py", "a.py", "pkg.main", "/p", {"-v"}, {{"A", "1"}}},
            R"({"arguments":["-v"],"environmentVariables":{"A":"1"},"id":"r","moduleName":"pkg.main","name":"Run",)"
            R"("scriptPath":"/p/a.py","scriptRelativePath":"a.py","workingDirectoryPath":"/p"})");
    // The empty braces leave the four optional strings unset, so their keys vanish. The last two
    // are an empty list and an empty map, which are still written as [] and {}.
    wireRow("run configuration: optionals absent", CorvelRunConfiguration{"r", "Run", {}, {}, {}, {}, {}, {}},
            R"({"arguments":[],"environmentVariables":{},"id":"r","name":"Run"})");
    wireRow("diagnostic", CorvelProjectDiagnostic{"d1", "/p/a.py", "a.py", 3, 4, "error", "bad", "rule"},
            R"({"column":4,"filePath":"/p/a.py","id":"d1","line":3,"message":"bad","relativePath":"a.py","rule":"rule","severity":"error"})");
    wireRow("task record", fullTaskRecord(),
            R"({"arguments":["-x"],"commandLine":"python -m pyright","diagnostics":[{"column":4,"filePath":"/p/a.py","id":"d1","line":3,)"
            R"("message":"bad","relativePath":"a.py","rule":"rule","severity":"error"}],"duration":2.5,"exitCode":1,"finishedAt":86401.5,)"
            R"("ok":true,"pythonExecutable":"/py","stderrPreview":"err","stdoutPreview":"out","stopped":false,"task":"analyze",)"
            R"("virtualEnvironment":"/p/.venv"})");
    wireRow("cloud link",
            CorvelCloudServiceLink{CorvelCloudServiceLink::Provider::googleCloud, CorvelCloudServiceLink::Service::cloudRun, "id",
                                   "Name", "proj", "europe-west1", "https://x"},
            R"({"displayName":"Name","provider":"googleCloud","region":"europe-west1","resourceID":"id","scopeID":"proj",)"
            R"("service":"cloudRun","url":"https://x"})");
    wireRow("package state", CorvelPackageManagerState{"q", "s", "i", true, {"https://i"}},
            R"({"additionalIndexURLs":["https://i"],"lastInstalledPackageName":"i","lastSearchQuery":"q","lastSelectedPackageName":"s",)"
            R"("lastUsedHelper":true})");
    wireRow("project", fullProject(),
            R"({"cloudServiceLinks":[{"displayName":"Name","provider":"microsoftAzure","region":"westeurope","resourceID":"id",)"
            R"("scopeID":"s","service":"containerApps","url":"https://x"}],"customInterpreterPath":"/c",)"
            R"("interpreterMode":"helperVirtualEnvironment","languageServerEnabled":false,"lastRunConfigurationID":"r",)"
            R"("lastTaskResult":{"arguments":["-x"],"commandLine":"python -m pyright","duration":2.5,"exitCode":1,"finishedAt":86401.5,)"
            R"("ok":true,"pythonExecutable":"/py","stderrPreview":"err","stdoutPreview":"out","stopped":false,"task":"analyze",)"
            R"("virtualEnvironment":"/p/.venv"},"packageManagerState":{"additionalIndexURLs":[],"lastUsedHelper":true},)"
            R"("projectTaskArguments":{"test":["-k","x"]},"rootBookmarkID":"B","rootPath":"/p",)"
            R"("runConfigurations":[{"arguments":[],"environmentVariables":{},"id":"r","name":"Run","scriptRelativePath":"a.py"}],)"
            R"("terminalWorkingDirectoryPath":"/p/src","virtualEnvironmentPath":"/p/.venv"})");

    CorvelProjectWorkspaceDocument workspace;
    workspace.project.rootPath = "/a/b";
    // Here the text under test is the file content itself. Indentation is four spaces, an empty
    // list or map still opens and closes on separate lines, and the file ends with a newline. Only
    // the root path was set, so the version 1 comes from the document's default.
    wireRow("workspace.json", workspace, workspace.fileData(),
            "{\n"
            "    \"project\": {\n"
            "        \"cloudServiceLinks\": [\n"
            "        ],\n"
            "        \"interpreterMode\": \"embedded\",\n"
            "        \"languageServerEnabled\": true,\n"
            "        \"packageManagerState\": {\n"
            "            \"additionalIndexURLs\": [\n"
            "            ],\n"
            "            \"lastUsedHelper\": false\n"
            "        },\n"
            "        \"projectTaskArguments\": {\n"
            "        },\n"
            "        \"rootPath\": \"\\/a\\/b\",\n"
            "        \"runConfigurations\": [\n"
            "        ]\n"
            "    },\n"
            "    \"schemaVersion\": 1\n"
            "}\n");

    const CorvelProjectCatalogRecord catalogRecord{"0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6", "Qk0=", "Demo", "/home/u/Demo",
                                                   QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC), false};
    // The catalog stores its date as ISO 8601 text in UTC with whole seconds, unlike the task
    // record, which stores a number of seconds.
    wireRow("catalog record", catalogRecord,
            R"({"bookmarkID":"Qk0=","displayName":"Demo","isBookmarked":false,"lastKnownPath":"/home/u/Demo",)"
            R"("lastOpenedAt":"2025-03-01T09:30:00Z","projectInstanceID":"0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6"})");
    const CorvelProjectCatalogDocument catalog{1, {catalogRecord}};
    // Unlike the workspace file, this text keeps its slashes plain, as "lastKnownPath" shows. The
    // two file formats are not interchangeable byte for byte.
    wireRow("catalog.json", catalog, CorvelJSONFile::prettyText(catalog.toJson()),
            "{\n"
            "    \"projects\": [\n"
            "        {\n"
            "            \"bookmarkID\": \"Qk0=\",\n"
            "            \"displayName\": \"Demo\",\n"
            "            \"isBookmarked\": false,\n"
            "            \"lastKnownPath\": \"/home/u/Demo\",\n"
            "            \"lastOpenedAt\": \"2025-03-01T09:30:00Z\",\n"
            "            \"projectInstanceID\": \"0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6\"\n"
            "        }\n"
            "    ],\n"
            "    \"schemaVersion\": 1\n"
            "}\n");

    QelBookmarkModel bookmark{"B1", "QUJD", "0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6", std::nullopt};
    wireRow("bookmark", bookmark, R"({"data":"QUJD","id":"B1","projectInstanceID":"0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6"})");
    // The URL is set in this sample, yet the expected text has no key for it: it lives only in
    // memory and is not saved. The absent project instance leaves no key either.
    wireRow("bookmark: no instance", QelBookmarkModel{"B2", "REVG", std::nullopt, QUrl("file:///x")}, R"({"data":"REVG","id":"B2"})");
    const QelBookmarkCollectionModel archive{1, {bookmark}};
    wireRow("bookmark archive", archive, CorvelJSONFile::prettyText(archive.toJson()),
            "{\n"
            "    \"bookmarks\": [\n"
            "        {\n"
            "            \"data\": \"QUJD\",\n"
            "            \"id\": \"B1\",\n"
            "            \"projectInstanceID\": \"0f8a6c2e-1b2c-4d3e-8f90-a1b2c3d4e5f6\"\n"
            "        }\n"
            "    ],\n"
            "    \"schemaVersion\": 1\n"
            "}\n");
    // A missing version is left out instead of being written as null or 1, while the empty
    // bookmark list is still written.
    wireRow("bookmark archive: no schema", QelBookmarkCollectionModel{std::nullopt, {}}, R"({"bookmarks":[]})");
}

void TestProjectRecords::wireForms()
{
    CorvelRecordTest::checkWireRow();
}

// The moc include after this line has to stay: a Q_OBJECT class defined in a .cpp file needs its
// generated meta-object code compiled into that same file.
CORVEL_TEST_CLASS(TestProjectRecords)
#include "tst_project_records.moc"
