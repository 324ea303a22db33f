// The project store: binding, persistence and precedence, and the settings operations.
#include "CorvelTest.h"

#include "CorvelLogCapture.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTestSupport.h"
#include "CorvelTestFullDisk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>


namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object.
// Lookups then give undefined values, so a damaged document shows up as a failed comparison on the
// key that was asked for.
QJsonObject readJson(const QUrl& url)
{
    return QJsonDocument::fromJson(ProjectSandbox::readFile(CorvelFileURL::path(url))).object();
}

// The run configurations are pasted in as raw JSON text, so a row can pass entries with a wrong
// type or a missing key. The language server is switched off here while a store without this file
// has it on, which makes that flag the sign that the file was applied.
QByteArray configurationFile(const QByteArray& runConfigurations, int schema = 1)
{
    return QStringLiteral(R"({"schemaVersion": %1,
        "project": {"id": "p", "name": "P", "python": {"environment": ".venv"}, "sourceRoots": ["."], "testRoots": []},
        "runConfigurations": %2, "tools": {"languageServer": false}})")
        .arg(schema)
        .arg(QString::fromUtf8(runConfigurations))
        .toUtf8();
}

// The name repeats the id. With an empty script the script path is left untouched, so the
// configuration has only its identity, which is enough for the tests of order and selection.
CorvelRunConfiguration configurationNamed(const QString& id, const QString& script = {})
{
    CorvelRunConfiguration configuration;
    configuration.id = id;
    configuration.name = id;
    if (!script.isEmpty()) {
        configuration.scriptPath = script;
    }
    return configuration;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The store works on process-wide state (the projects URL, the shared bookmarks, the
// user defaults), so each test that makes a store sets up a ProjectSandbox before it.
class TestProjectStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderOpenedTwiceKeepsOneIdentity();
    void reopeningWritesOnlyAChange();
    void precedence_data();
    void precedence();
    void virtualEnvironmentHeuristic();
    void seedFromLegacyCopy();
    void configurationFileIsLaidOver();
    void configurationFailuresAreLogged_data();
    void configurationFailuresAreLogged();
    void configurationProblemsReachTheStatus_data();
    void configurationProblemsReachTheStatus();
    void sameBookmarkReloadsFromDocument();
    void bindingAnotherFolderSavesTheOutgoingProject();
    void unbindingKeepsThePreviousDocument();
    void aFullDiskKeepsTheDocument();
    void damagedDocumentNeverCostsAnotherProject();
    void damagedDocumentKeepsWhatReads_data();
    void damagedDocumentKeepsWhatReads();
    void movedFolderIsFollowed();
    void accessStatus();
    void relativePath_data();
    void relativePath();

    void customInterpreterPath_data();
    void customInterpreterPath();
    void runConfigurationSelection();
    void adoptingUsesTheProjectFolder();
    void currentEditorConfigurationFollowsTheFile();
    void taskArgumentsTerminalAndCloudLinks();
    void analysisRecord();
};

// Opening a project saves its document on load and on binding its root: an
// unchanged document stays the file it was (no sync to disk on the UI
// thread); a change is still written.
void TestProjectStore::reopeningWritesOnlyAChange()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    QString document;
    {
        // The scope ends the first store before the file is measured, so whatever it writes up to
        // its destruction is already part of the starting point.
        CorvelProjectStore store(folder, false);
        QVERIFY(store.activeWorkspaceURL());
        document = CorvelFileURL::path(*store.activeWorkspaceURL());
    }
    // A save that replaces the file gives it a new inode even when the bytes are equal, so this
    // notices a needless write that a comparison of contents would miss. The lambda looks the file
    // up anew on every call.
    const auto inode = [&] { return ProjectSandbox::inode(document); };
    const quint64 written = inode();
    // Without this check, a lookup that gave 0 both times would let the later comparison pass with
    // no document there at all.
    QVERIFY(written != 0);
    const QByteArray bytes = ProjectSandbox::readFile(document);
    {
        CorvelProjectStore again(folder, false);
        // Binding the folder the store already has is the second occasion for a save. The inode is
        // compared after both, so neither the load nor the binding may have replaced the file.
        again.setProjectRoot(folder);
        QCOMPARE(inode(), written);
        again.setTerminalWorkingDirectory("/tmp");
        QVERIFY(inode() != written);
    }
    QVERIFY(ProjectSandbox::readFile(document) != bytes);
    QCOMPARE(readJson(QUrl::fromLocalFile(document)).value("project").toObject().value("terminalWorkingDirectoryPath"),
             QJsonValue(QStringLiteral("/tmp")));
}

void TestProjectStore::folderOpenedTwiceKeepsOneIdentity()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    QUrl workspace;
    {
        CorvelProjectStore store(folder, false);
        QVERIFY(store.activeWorkspaceURL());
        workspace = *store.activeWorkspaceURL();
        // The value differs from what a new project gets, so finding it again below proves that
        // the second store read the first one's document.
        store.setTerminalWorkingDirectory("/tmp");
    }
    // The same folder by another spelling: the same bookmark, support folder and settings.
    CorvelProjectStore again(CorvelFileURL::fileURL(sandbox.root() + "/x/../Demo"), false);
    // This test makes no folder "x": the spelling leads to Demo once the segments "x/.." are taken
    // out of the path.
    QCOMPARE(again.activeWorkspaceURL(), workspace);
    QCOMPARE(again.project.terminalWorkingDirectoryPath, QStringLiteral("/tmp"));
    // A second identity would show here as a second bookmark or a second support folder, even if
    // the settings happened to agree.
    QCOMPARE(QelBookmark::shared().collection().bookmarks.size(), 1);
    QCOMPARE(QDir(CorvelFileURL::path(*QelUrlUtility::projectsURL)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    const QJsonObject document = readJson(workspace);
    // QJsonObject returns its keys sorted, so the list does not depend on the order in the file.
    // Comparing the whole list also rules out further top-level keys.
    QCOMPARE(document.keys(), (QStringList{"project", "schemaVersion"}));
    QCOMPARE(document.value("schemaVersion").toInt(), 1);
    const QJsonObject project = document.value("project").toObject();
    QCOMPARE(project.value("rootPath").toString(), sandbox.root() + "/Demo");
    QCOMPARE(project.value("virtualEnvironmentPath").toString(), sandbox.root() + "/Demo/.venv");
    QCOMPARE(project.value("rootBookmarkID").toString(), QelBookmark::identifier(folder));
    // The raw bytes are searched because parsing would hide the difference: slashes are written
    // escaped, as "\/", and a JSON reader turns both forms into the same string.
    QVERIFY(ProjectSandbox::readFile(CorvelFileURL::path(workspace)).contains("\\/Demo"));
}

// The rows fix the order of the sources: a readable document first, then the legacy copy in the
// user defaults, then the defaults. An empty expected value means that no interpreter path is set.
void TestProjectStore::precedence_data()
{
    QTest::addColumn<QByteArray>("document");  // empty: none
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("expected");  // the custom interpreter path that wins
    QTest::addColumn<bool>("warned");

    const QByteArray v1 = R"({"schemaVersion": 1, "project": {"customInterpreterPath": "/doc"}})";
    QTest::newRow("document wins") << v1 << true << "/doc" << false;
    QTest::newRow("schema 0 taken") << QByteArray(R"({"schemaVersion": 0, "project": {"customInterpreterPath": "/doc"}})") << true
                                    << "/doc" << false;
    // This document is well formed and its only obstacle is the version. Unlike schema 0, which is
    // taken silently, a higher number makes the store pass it over with a warning.
    QTest::newRow("newer schema falls to legacy")
        << QByteArray(R"({"schemaVersion": 2, "project": {"customInterpreterPath": "/doc"}})") << true << "/legacy" << true;
    // One value that does not read costs only itself: the document's other
    // values still win (the document as it was is set aside).
    QTest::newRow("date out of range keeps the rest")
        << QByteArray(R"({"schemaVersion": 1, "project": {"customInterpreterPath": "/doc",
                          "lastTaskResult": {"task": "test", "ok": true, "exitCode": 0, "finishedAt": 1e300}}})")
        << true << "/doc" << true;
    // The first 20 bytes are {"schemaVersion": 1, and nothing of the project, so no value can be
    // rescued from the document and the legacy copy is used.
    QTest::newRow("truncated falls to legacy") << v1.left(20) << true << "/legacy" << true;
    // The project is an array where an object is needed. With no legacy copy to fall back on, the
    // defaults remain, and the warning is still given.
    QTest::newRow("undecodable to defaults") << QByteArray(R"({"schemaVersion": 1, "project": []})") << false << QString() << true;
    // A project that was never saved is an ordinary case: it gets the defaults without a warning.
    QTest::newRow("nothing saved") << QByteArray() << false << QString() << false;
}

void TestProjectStore::precedence()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, legacy);
    QFETCH(QString, expected);
    QFETCH(bool, warned);

    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    // A "%1" in the path is text in the messages that name it.
    QelUrlUtility::projectsURL = sandbox.makeFolder("Projects %1 %2");
    const QUrl folder = sandbox.makeFolder("Demo");
    // The bookmark is saved before any store exists because its id leads to both places to be
    // filled: it ends the key of the legacy copy, and it gives the instance id that names the
    // support folder.
    const QString id = *QelBookmark::shared().saveBookmark(folder, std::nullopt, false);
    QString instance;
    {
        // The instance id is looked up under the shared lock. The scope lets go of the lock before
        // the store is built, since the store works with the same bookmarks.
        QMutexLocker locker(&QelBookmark::shared().lock());
        instance = *QelBookmark::shared().projectInstanceID(id);
    }
    const QString documentPath = CorvelFileURL::path(*QelUrlUtility::projectsURL) + u'/' + instance + "/workspace.json";
    // An empty row writes no file at all, so the store meets a missing document and not an empty
    // one.
    if (!document.isEmpty()) {
        ProjectSandbox::writeFile(documentPath, document);
    }
    if (legacy) {
        // The legacy copy is the bare project record. It has no schema version and no "project"
        // object around it, unlike workspace.json.
        CorvelUserDefaults::standard().setValue(CorvelProjectStore::projectDefaultsKeyPrefix + id,
                                                QByteArray(R"({"customInterpreterPath": "/legacy"})"));
    }
    // The capture has to start before the store is made, because loading and its warnings happen
    // in the constructor.
    CorvelLogCapture log;
    CorvelProjectStore store(folder, false);
    QCOMPARE(store.project.customInterpreterPath.value_or(QString()), expected);
    QCOMPARE(log.messages(kolog_level::warning).size() > 0, warned);
    if (warned) {
        // The projects folder has %1 and %2 in its name. If the path were put into the message and
        // a later arg() call ran over the result, those markers would be replaced and the path
        // would no longer be found.
        QVERIFY2(log.messages(kolog_level::warning).first().contains(documentPath),
                 qPrintable(log.messages(kolog_level::warning).first()));
    }
    // Whatever was chosen is now the project's document, of schema version 1.
    QCOMPARE(readJson(CorvelFileURL::fileURL(documentPath)).value("schemaVersion").toInt(), 1);
}

void TestProjectStore::virtualEnvironmentHeuristic()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.venv/bin/python", "");
    // The folder is made to get its URL and its parent is removed in the next step, so the helper
    // directory is set but does not exist. The mode then stays embedded, although the project has
    // a .venv with a Python in it.
    CorvelProjectStore::setHelperSupportDirectoryURL(sandbox.makeFolder("NoHelperYet/CorvelHelper"));
    QDir(sandbox.root() + "/NoHelperYet").removeRecursively();
    QCOMPARE(CorvelProjectStore(folder, false).project.interpreterMode, CorvelInterpreterMode::embedded);

    // A second folder is needed because the first store has already saved its mode in Demo's
    // document. Opening Demo again would load that mode and not choose one afresh.
    const QUrl other = sandbox.makeFolder("Other");
    ProjectSandbox::writeFile(sandbox.root() + "/Other/.venv/bin/python", "");
    CorvelProjectStore::setHelperSupportDirectoryURL(sandbox.makeFolder("CorvelHelper"));
    QCOMPARE(CorvelProjectStore(other, false).project.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
    // The helper directory is static and outlives the stores, so it is cleared for the tests that
    // follow.
    CorvelProjectStore::setHelperSupportDirectoryURL(std::nullopt);
}

void TestProjectStore::seedFromLegacyCopy()
{
    ProjectSandbox sandbox;
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    // The copy asks for the custom mode, but no flag says that the user chose it. The store falls
    // back to embedded and keeps the path, so only the mode is reset.
    defaults.setValue(CorvelProjectStore::defaultsKey, QByteArray(R"({"interpreterMode": "custom", "customInterpreterPath": "/x"})"));
    CorvelProjectStore store(std::nullopt, true);
    QCOMPARE(store.project.interpreterMode, CorvelInterpreterMode::embedded);
    QCOMPARE(store.project.customInterpreterPath, QStringLiteral("/x"));
    // The corrected record is written back. The match has no space after the colon, as in compact
    // JSON, whereas the text planted above has one, so only a rewritten copy can match.
    QVERIFY(defaults.value(CorvelProjectStore::defaultsKey).toByteArray().contains("\"interpreterMode\":\"embedded\""));

    // The copy is planted again because the first store has overwritten it with the embedded mode.
    // With the explicit flag set, the custom mode is now kept.
    defaults.setValue(CorvelProjectStore::defaultsKey, QByteArray(R"({"interpreterMode": "custom"})"));
    defaults.setValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey, true);
    QCOMPARE(CorvelProjectStore(std::nullopt, true).project.interpreterMode, CorvelInterpreterMode::custom);
}

void TestProjectStore::configurationFileIsLaidOver()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    {
        CorvelProjectStore store(folder, false);
        CorvelRunConfiguration existing = configurationNamed("main");
        existing.environmentVariables = {{"DEBUG", "1"}};
        // The order first, main, mine matters: "main" stands in the middle so that the test can
        // tell an entry replaced in its place from one removed and added at the end.
        store.setRunConfigurations({configurationNamed("first"), existing, configurationNamed("mine")}, "mine");
    }
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.corvel/project.json",
                              configurationFile(R"([{"id": "main", "name": "Main", "script": "src/app.py", "workingDirectory": ".", "arguments": ["-v"]},
                                                   {"id": "new", "name": "New", "module": "pkg", "workingDirectory": "src", "arguments": []}])"));
    // A new binding of the same folder in another window applies the file.
    CorvelProjectStore store(folder, false);
    // Setting the root a store already has only reloads its document. Going through no root first
    // makes the next call a new binding, which applies the configuration file.
    store.setProjectRoot(std::nullopt);
    store.setProjectRoot(folder);
    // The flag is on by default, so the value false can only have come from the file.
    QCOMPARE(store.project.languageServerEnabled, false);
    const QList<CorvelRunConfiguration>& list = store.project.runConfigurations;
    // Three saved entries and two from the file give four, since "main" is in both: it is updated
    // at index 1, and the unknown "new" is added at index 3 behind "mine".
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(1).id, QStringLiteral("main"));
    // The script is kept in two forms, resolved against the project folder and relative as in the
    // file. The working directory "." becomes the folder itself, with no trailing dot.
    QCOMPARE(list.at(1).scriptPath, sandbox.root() + "/Demo/src/app.py");
    QCOMPARE(list.at(1).scriptRelativePath, QStringLiteral("src/app.py"));
    QCOMPARE(list.at(1).workingDirectoryPath, sandbox.root() + "/Demo");
    // The file says nothing about the environment of "main", so the variable set locally survives
    // the merge. "new" has no earlier entry to take one from and stays empty.
    QCOMPARE(list.at(1).environmentVariables, (QMap<QString, QString>{{"DEBUG", "1"}}));
    QCOMPARE(list.at(3).id, QStringLiteral("new"));
    QCOMPARE(list.at(3).moduleName, QStringLiteral("pkg"));
    QVERIFY(list.at(3).environmentVariables.isEmpty());
}

void TestProjectStore::configurationFailuresAreLogged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("firstMerged");

    // The rest of this file is valid, so the version number is the only reason to refuse it. The
    // next two rows fail on the JSON syntax and on the missing content.
    QTest::newRow("schema 2") << configurationFile("[]", 2)
                              << "[Project Configuration] This project uses Corvel project schema version 2, which this version of Corvel does not support."
                              << false;
    QTest::newRow("not json") << QByteArray("{") << "[Project Configuration] The data couldn’t be read because it isn’t in the correct format."
                              << false;
    QTest::newRow("missing key") << QByteArray(R"({"schemaVersion": 1})")
                                 << "[Project Configuration] The data couldn’t be read because it is missing." << false;
}

void TestProjectStore::configurationFailuresAreLogged()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.corvel/project.json", file);
    CorvelLogCapture log;
    CorvelProjectStore store(folder, false);
    // The whole list is compared, so a refused file must give exactly one error line: a repeated
    // or additional one fails the test as well.
    QCOMPARE(log.messages(kolog_level::error), QStringList{message});
    // A refused file changes nothing. In the row with schema 2 the file does ask for the language
    // server to be off, and the project still has it on.
    QCOMPARE(store.project.languageServerEnabled, true);
    QVERIFY(store.project.runConfigurations.isEmpty());
}

void TestProjectStore::configurationProblemsReachTheStatus_data()
{
    QTest::addColumn<QByteArray>("runConfigurations");
    QTest::addColumn<QString>("problem");
    // The arguments are one string where a list is expected. The entry is otherwise complete, so
    // the message has to name this key.
    QTest::newRow("a key of another type")
        << QByteArray(R"([{"id": "a", "name": "A", "workingDirectory": ".", "arguments": "--fast"}])")
        << ".corvel/project.json was not applied: the key “arguments” holds a value of another type.";
    QTest::newRow("a key missing") << QByteArray(R"([{"id": "a", "name": "A", "arguments": []}])")
                                   << ".corvel/project.json was not applied: the key “workingDirectory” is missing.";
    // src is a link to /etc: the script reads as inside and is not.
    QTest::newRow("a script through a link out of the folder")
        << QByteArray(R"([{"id": "a", "name": "A", "script": "src/passwd", "workingDirectory": ".", "arguments": []}])")
        << ".corvel/project.json was not applied: The project configuration contains an invalid relative path: src/passwd";
}

// Which file and key failed reaches the project's status, not only the log.
void TestProjectStore::configurationProblemsReachTheStatus()
{
    QFETCH(QByteArray, runConfigurations);
    QFETCH(QString, problem);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    // QFile::link does not overwrite an existing entry, so nothing may have been created at
    // Demo/src before. The link is made for every row, though only the last one has a script that
    // goes through it.
    QVERIFY(QFile::link(QStringLiteral("/etc"), sandbox.root() + "/Demo/src"));
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.corvel/project.json", configurationFile(runConfigurations));
    CorvelProjectStore store(folder, false);
    QVERIFY(store.project.runConfigurations.isEmpty());
    // The health is kept in a variable because the iterator found below points into its list of
    // issues.
    const CorvelProjectHealth health = store.makeSnapshot(std::nullopt, std::nullopt).health;
    const auto issue = std::find_if(health.issues.begin(), health.issues.end(),
                                    [](const CorvelProjectHealthIssue& i) { return i.id == "configuration.invalid"; });
    // QVERIFY2 leaves the test when it fails, so the two comparisons that follow never dereference
    // the end iterator.
    QVERIFY2(issue != health.issues.end(), qPrintable(health.detailText()));
    QCOMPARE(issue->message, problem);
    QCOMPARE(issue->severity, CorvelProjectHealthSeverity::warning);

    // Mended, the problem goes.
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.corvel/project.json", configurationFile("[]"));
    // The file is applied again on the same store, which shows that the status follows the latest
    // attempt and does not collect earlier problems.
    store.applyProjectConfiguration(folder);
    const CorvelProjectHealth mended = store.makeSnapshot(std::nullopt, std::nullopt).health;
    QVERIFY(std::none_of(mended.issues.begin(), mended.issues.end(),
                         [](const CorvelProjectHealthIssue& i) { return i.id == "configuration.invalid"; }));
}

void TestProjectStore::sameBookmarkReloadsFromDocument()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    CorvelProjectStore store(folder, false);
    // Three sources are made to disagree here: the document on disk, the project in memory and the
    // configuration file. Binding the same folder again must let the document win over both
    // others.
    QJsonObject document = readJson(*store.activeWorkspaceURL());
    QJsonObject project = document.value("project").toObject();
    project.insert("customInterpreterPath", "/edited/on/disk");
    document.insert("project", project);
    ProjectSandbox::writeFile(CorvelFileURL::path(*store.activeWorkspaceURL()), QJsonDocument(document).toJson());
    // The field is set directly, without a save, so this value exists only in memory and is
    // dropped by the reload. Binding a different folder does the opposite and saves such a change
    // first.
    store.project.customInterpreterPath = "/in/memory";
    ProjectSandbox::writeFile(sandbox.root() + "/Demo/.corvel/project.json", configurationFile("[]"));
    store.setProjectRoot(folder);
    QCOMPARE(store.project.customInterpreterPath, QStringLiteral("/edited/on/disk"));
    QCOMPARE(store.project.languageServerEnabled, true);  // the configuration file is not applied again
}

void TestProjectStore::bindingAnotherFolderSavesTheOutgoingProject()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectStore store(sandbox.makeFolder("A"), false);
    // The URL is copied now because activeWorkspaceURL() follows the binding and will name B's
    // document after the switch.
    const QUrl documentA = *store.activeWorkspaceURL();
    // No save is called after this, so only the change of folder can have brought the value into
    // A's document.
    store.project.customInterpreterPath = "/unsaved/change";
    store.setProjectRoot(sandbox.makeFolder("B"));
    QVERIFY(*store.activeWorkspaceURL() != documentA);
    QCOMPARE(readJson(documentA).value("project").toObject().value("customInterpreterPath").toString(),
             QStringLiteral("/unsaved/change"));
    // A's value must not leak into B, which has no document yet and starts from its own defaults.
    QCOMPARE(store.project.customInterpreterPath, std::nullopt);
}

// The project's document on a full disk: the save reports the system's
// reason and the document on disk keeps the settings saved before.
void TestProjectStore::aFullDiskKeepsTheDocument()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    QelUrlUtility::projectsURL = sandbox.makeFolder("Full Disk");
    // The order counts: the projects URL is set first because the disk takes its path, and the
    // store comes last so that its document lands on that disk. Destruction runs backwards, so the
    // store is gone before the disk.
    CorvelTestFullDisk disk(CorvelFileURL::path(*QelUrlUtility::projectsURL));
    CorvelProjectStore store(sandbox.makeFolder("Demo"), false);
    store.project.customInterpreterPath = "/before";
    // A successful save comes before the disk is filled, so that there is an earlier document
    // whose survival can be checked.
    QVERIFY(store.save());
    QVERIFY(disk.fill());

    store.project.customInterpreterPath = "/after";
    const auto saved = store.save();
    QVERIFY(!saved);
    // The system's part of the message comes from qt_error_string(ENOSPC), so the expected text
    // matches whatever wording the platform uses for that error.
    QCOMPARE(saved.error().localizedDescription(),
             QStringLiteral("The file “workspace.json” couldn’t be saved because there isn’t enough space. ") +
                 qt_error_string(ENOSPC) + u'.');
    QCOMPARE(readJson(*store.activeWorkspaceURL()).value("project").toObject().value("customInterpreterPath").toString(),
             QStringLiteral("/before"));
    // Hidden files are listed too, so a partly written temporary file left behind by the failed
    // save would be noticed even under a name that starts with a dot.
    QCOMPARE(QDir(QFileInfo(CorvelFileURL::path(*store.activeWorkspaceURL())).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("workspace.json")});
}

void TestProjectStore::unbindingKeepsThePreviousDocument()
{
    // Unbinding used to write the stripped record into the last project's document.
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectStore store(sandbox.makeFolder("A"), false);
    store.setTerminalWorkingDirectory(sandbox.root() + "/A/src");
    // The URL has to be taken while A is bound, because an unbound store has no workspace URL.
    const QUrl documentA = *store.activeWorkspaceURL();
    store.setProjectRoot(std::nullopt);
    // This changes the project while no folder is bound. If the store still held on to A's
    // document, the link would turn up in it, which the last check rules out.
    store.setCloudServiceLink(
        cloudLink(CorvelCloudServiceLink::Provider::googleCloud, CorvelCloudServiceLink::Service::cloudRun, "r", "R"));
    QVERIFY(!store.activeWorkspaceURL());
    // Unbinding clears the root and the terminal directory in memory, while the document read
    // below must still have both.
    QVERIFY(!store.project.rootPath && !store.project.terminalWorkingDirectoryPath);
    const QJsonObject project = readJson(documentA).value("project").toObject();
    QCOMPARE(project.value("rootPath").toString(), sandbox.root() + "/A");
    QCOMPARE(project.value("terminalWorkingDirectoryPath").toString(), sandbox.root() + "/A/src");
    QVERIFY(project.value("cloudServiceLinks").toArray().isEmpty());
}

void TestProjectStore::damagedDocumentNeverCostsAnotherProject()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectStore store(sandbox.makeFolder("A"), false);
    store.setTerminalWorkingDirectory("/kept");
    const QByteArray documentA = ProjectSandbox::readFile(CorvelFileURL::path(*store.activeWorkspaceURL()));

    // B's workspace.json is a folder: B loads with defaults, nothing crashes, A's stays as it was.
    const QUrl folderB = sandbox.makeFolder("B");
    // B's bookmark is saved ahead of the binding so that its support folder is known and can be
    // blocked before the store looks there.
    const QString idB = *QelBookmark::shared().saveBookmark(folderB, std::nullopt, false);
    QString instanceB;
    {
        QMutexLocker locker(&QelBookmark::shared().lock());
        instanceB = *QelBookmark::shared().projectInstanceID(idB);
    }
    // The additional "/x" makes workspace.json a folder with something in it, so it can neither be
    // read as a document nor be replaced by a file.
    QDir().mkpath(CorvelFileURL::path(*QelUrlUtility::projectsURL) + u'/' + instanceB + "/workspace.json/x");
    CorvelLogCapture log;
    store.setProjectRoot(folderB);
    QCOMPARE(store.project.rootPath, sandbox.root() + "/B");
    QVERIFY(std::any_of(log.entries().begin(), log.entries().end(), [](const KoLogEntry& e) {
        return e.message.startsWith("[Project] Ignoring unreadable workspace document");
    }));
    // This setter saves, and B's own document cannot be written. The comparison that follows makes
    // sure that the save did not go to A's document instead.
    store.setTerminalWorkingDirectory("/b");
    // The store is bound to B by now, so the path of A's document is put together from the
    // instance id in A's bookmark.
    QCOMPARE(ProjectSandbox::readFile(sandbox.root() + "/data/corvel/RuvuziRedo/Projects/" +
                                      QelBookmark::shared().bookmark(QelBookmark::identifier(sandbox.makeFolder("A")))->projectInstanceID.value() +
                                      "/workspace.json"),
             documentA);
}

void TestProjectStore::damagedDocumentKeepsWhatReads_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a value of another type") << "type";
    QTest::newRow("cut short") << "cut";
}

// One wrongly typed field, or a file cut short, no longer costs the run
// configurations and task arguments: what reads is kept and written back,
// and the document as it was is set aside.
void TestProjectStore::damagedDocumentKeepsWhatReads()
{
    QFETCH(QString, damage);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    QString documentPath;
    {
        CorvelProjectStore store(folder, false);
        store.project.runConfigurations = {configurationNamed("main", sandbox.root() + "/Demo/main.py"),
                                           configurationNamed("other")};
        store.project.projectTaskArguments = {{QStringLiteral("test"), {QStringLiteral("-k"), QStringLiteral("fast")}}};
        store.project.customInterpreterPath = "/usr/bin/python3";
        QVERIFY(store.save());
        documentPath = CorvelFileURL::path(*store.activeWorkspaceURL());
    }
    QByteArray bytes = ProjectSandbox::readFile(documentPath);
    if (damage == "type") {
        QJsonObject document = QJsonDocument::fromJson(bytes).object();
        QJsonObject project = document.value("project").toObject();
        // A string takes the place of a boolean. The file remains valid JSON, so this row tests
        // the reading of single fields, while the other row breaks the syntax itself.
        project.insert("languageServerEnabled", "yes");
        document.insert("project", project);
        bytes = QJsonDocument(document).toJson();
    } else {
        // Keys are sorted: the project's last keys and the schema version go.
        bytes = bytes.left(bytes.indexOf("\"terminalWorkingDirectoryPath\""));
    }
    // The first store is already destroyed here, so nothing it writes can cover the damage before
    // the document is opened again.
    ProjectSandbox::writeFile(documentPath, bytes);

    CorvelProjectStore reopened(folder, false);
    QCOMPARE(reopened.project.runConfigurations.size(), 2);
    QCOMPARE(reopened.project.runConfigurations.first().id, QStringLiteral("main"));
    QCOMPARE(reopened.project.projectTaskArguments.value(QStringLiteral("test")),
             QStringList({QStringLiteral("-k"), QStringLiteral("fast")}));
    QCOMPARE(reopened.project.customInterpreterPath, QStringLiteral("/usr/bin/python3"));
    const QDir support = QFileInfo(documentPath).dir();
    const QStringList copies = support.entryList({QStringLiteral("workspace.corrupt-*.json")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    // The copy must hold the damaged bytes exactly as they were, not a repaired form, so that
    // nothing from the old document is lost.
    QCOMPARE(ProjectSandbox::readFile(support.filePath(copies.first())), bytes);
    // The document itself has been written anew and must load without a problem, which the damaged
    // bytes would not do.
    QVERIFY(CorvelProjectWorkspaceDocument::fromFileData(ProjectSandbox::readFile(documentPath)));
}

void TestProjectStore::movedFolderIsFollowed()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    CorvelProjectStore store(folder, false);
    // Next launch the bookmark resolves to the folder's new place.
    const QUrl moved = sandbox.makeFolder("Renamed");
    // "Renamed" is a new folder of its own, and nothing is moved on disk. This entry tells the
    // sandbox's bookmarks to resolve Demo to it.
    sandbox.bookmarks->movedTo.insert(sandbox.root() + "/Demo", sandbox.root() + "/Renamed");
    {
        // Loading the archive again stands for the next launch. It is done under the shared lock,
        // which is released before the store is asked for its root.
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
    }
    QCOMPARE(store.projectRootURL(), moved);
    QCOMPARE(store.project.rootPath, sandbox.root() + "/Renamed");
    QCOMPARE(store.projectAccessStatus(), CorvelProjectAccessStatus::bookmark);
    // The new path must also be in the document, not only in memory, or the next store would start
    // from the old place.
    QCOMPARE(readJson(*store.activeWorkspaceURL()).value("project").toObject().value("rootPath").toString(),
             sandbox.root() + "/Renamed");
}

void TestProjectStore::accessStatus()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectStore store;
    // Starting from the empty project, each step below adds one thing and none is taken back. The
    // order of the checks therefore shows which source outranks the ones before it.
    store.project = CorvelProject::empty();
    QCOMPARE(store.projectAccessStatus(), CorvelProjectAccessStatus::none);
    QelUrlUtility::currentProjectURL = sandbox.makeFolder("Active");
    QCOMPARE(store.projectAccessStatus(), CorvelProjectAccessStatus::active);
    QCOMPARE(store.projectRootURL(), QelUrlUtility::currentProjectURL);
    store.project.rootPath = "/saved";
    // The current project URL is still set at this point, so the saved path takes precedence over
    // it.
    QCOMPARE(store.projectAccessStatus(), CorvelProjectAccessStatus::savedPath);
    QCOMPARE(store.projectRootURL(), CorvelFileURL::fileURL("/saved", true));
    // The id belongs to no bookmark. The status reports that, while the root still falls back to
    // the saved path, so the project stays reachable.
    store.project.rootBookmarkID = "unknown";
    QCOMPARE(store.projectAccessStatus(), CorvelProjectAccessStatus::bookmarkMissing);
    QCOMPARE(store.projectRootURL(), CorvelFileURL::fileURL("/saved", true));
}

void TestProjectStore::relativePath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expected");  // "-" for none
    QTest::newRow("inside") << "/p/proj/src/a.py" << "/p/proj/" << "src/a.py";
    // The root relative to itself gives the folder's name, not an empty string.
    QTest::newRow("the folder itself") << "/p/proj/" << "/p/proj/" << "proj";
    // Both paths begin with the characters "/p/proj", but proj2 is another folder. A plain
    // comparison of prefixes without the separator would wrongly take the file as inside.
    QTest::newRow("sibling with common prefix") << "/p/proj2/a.py" << "/p/proj/" << "-";
    // Both sides are normalised before they are compared: the file becomes /p/proj/a.py and the
    // root /p/proj, which leaves a.py.
    QTest::newRow("dot segments") << "/p/proj/x/../a.py" << "/p/./proj/" << "a.py";
    QTest::newRow("no folder") << "/p/a.py" << "" << "-";
}

void TestProjectStore::relativePath()
{
    QFETCH(QString, file);
    QFETCH(QString, root);
    QFETCH(QString, expected);
    const std::optional<QUrl> rootURL = root.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(root));
    QCOMPARE(CorvelProjectStore::relativePath(QUrl::fromLocalFile(file), rootURL).value_or("-"), expected);
}

void TestProjectStore::customInterpreterPath_data()
{
    QTest::addColumn<CorvelInterpreterMode>("mode");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << CorvelInterpreterMode::custom << "  /usr/bin/python3 \n" << "/usr/bin/python3";
    // A name without a folder is refused, although the mode is custom: the setting needs a path
    // and is not searched for like a command.
    QTest::newRow("bare name") << CorvelInterpreterMode::custom << "python3" << QString();
    QTest::newRow("blank") << CorvelInterpreterMode::custom << "   " << QString();
    // The path is good, but it counts only in the custom mode, so a path left over from an earlier
    // choice has no effect.
    QTest::newRow("other mode") << CorvelInterpreterMode::embedded << "/usr/bin/python3" << QString();
}

void TestProjectStore::customInterpreterPath()
{
    QFETCH(CorvelInterpreterMode, mode);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    ProjectSandbox sandbox;
    CorvelProjectStore store;
    store.project.interpreterMode = mode;
    store.project.customInterpreterPath = path;
    QCOMPARE(store.selectedCustomInterpreterPath().value_or(QString()), expected);
}

void TestProjectStore::runConfigurationSelection()
{
    ProjectSandbox sandbox;
    CorvelProjectStore store;
    store.project = CorvelProject::empty();
    QCOMPARE(store.activeRunConfiguration(), std::nullopt);
    store.setRunConfigurations({configurationNamed("a"), configurationNamed("b")}, "b");
    QCOMPARE(store.activeRunConfiguration()->id, QStringLiteral("b"));
    // The id "zzz" is not in the new list, so the first entry is selected and its id is stored in
    // place of the unknown one.
    store.setRunConfigurations({configurationNamed("a"), configurationNamed("c")}, "zzz");
    QCOMPARE(store.project.lastRunConfigurationID, QStringLiteral("a"));
    // The field is set directly to an id that no entry has. activeRunConfiguration() must cope
    // with such a stale value, and it gives the first entry.
    store.project.lastRunConfigurationID = "removed";
    QCOMPARE(store.activeRunConfiguration()->id, QStringLiteral("a"));
    QVERIFY(!store.selectRunConfiguration("nope"));
    QVERIFY(store.selectRunConfiguration("c"));
    QCOMPARE(store.project.lastRunConfigurationID, QStringLiteral("c"));
    // With an empty list there is nothing to select, so the stored id is cleared even though one
    // was passed in.
    store.setRunConfigurations({}, "a");
    QCOMPARE(store.project.lastRunConfigurationID, std::nullopt);
}

void TestProjectStore::adoptingUsesTheProjectFolder()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    CorvelProjectStore store(folder, false);
    CorvelRunConfiguration detected = configurationNamed("detected-entry-point", sandbox.root() + "/Demo/main.py");
    // The detected entry has a working directory and arguments of its own, and neither may
    // survive: the values passed to saveRunConfiguration() win. The blank directory passed there
    // stands for the project folder, not for "/elsewhere".
    detected.workingDirectoryPath = "/elsewhere";
    detected.arguments = {"old"};
    store.saveRunConfiguration(detected, "  ", {"run"}, {{"K", "V"}});
    QCOMPARE(store.project.runConfigurations.size(), 1);
    QCOMPARE(store.project.runConfigurations.first().workingDirectoryPath, sandbox.root() + "/Demo");
    QCOMPARE(store.project.runConfigurations.first().arguments, QStringList{"run"});
    // Without a configuration the store makes one with the fixed id "current-editor". The
    // directory " /w " is trimmed, and the saved entry becomes the selected one.
    store.saveRunConfiguration(std::nullopt, " /w ", {}, {});
    QCOMPARE(store.project.runConfigurations.last().id, QStringLiteral("current-editor"));
    QCOMPARE(store.project.runConfigurations.last().name, QStringLiteral("Current Editor"));
    QCOMPARE(store.project.runConfigurations.last().workingDirectoryPath, QStringLiteral("/w"));
    QCOMPARE(store.project.lastRunConfigurationID, QStringLiteral("current-editor"));
}

void TestProjectStore::currentEditorConfigurationFollowsTheFile()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl folder = sandbox.makeFolder("Demo");
    CorvelProjectStore store(folder, false);
    const QUrl first = CorvelFileURL::fileURL(sandbox.root() + "/Demo/src/first.py");
    const QUrl second = CorvelFileURL::fileURL(sandbox.root() + "/Demo/second.py");

    CorvelRunConfiguration made = store.currentEditorRunConfiguration(first, "first.py");
    QCOMPARE(made.name, QStringLiteral("src/first.py"));
    QCOMPARE(made.workingDirectoryPath, sandbox.root() + "/Demo");
    made.arguments = {"--fast"};
    store.saveRunConfiguration(made, made.workingDirectoryPath, made.arguments, {{"A", "1"}});
    // The same file is asked for again, so the saved arguments come back.
    QCOMPARE(store.currentEditorRunConfiguration(first, "first.py").arguments, QStringList{"--fast"});
    // This call is more than a query: there is one current-editor entry, and asking for another
    // file gives it over to that file with no arguments.
    QVERIFY(store.currentEditorRunConfiguration(second, "second.py").arguments.isEmpty());
    // The first file's settings were dropped when the second took the entry, so coming back starts
    // empty. The order of these three calls is what the test is about.
    const CorvelRunConfiguration back = store.currentEditorRunConfiguration(first, "first.py");
    QVERIFY(back.arguments.isEmpty() && back.environmentVariables.isEmpty());
    QCOMPARE(std::count_if(store.project.runConfigurations.begin(), store.project.runConfigurations.end(),
                           [](const CorvelRunConfiguration& c) { return c.id == "current-editor"; }),
             1);

    // The project folder itself gets its own name as relative path, as in relativePath(). The
    // title "x" is ignored whenever a file is given.
    const CorvelRunConfiguration ofFolder = store.currentEditorRunConfiguration(folder, "x");
    QCOMPARE(ofFolder.name, QStringLiteral("Demo"));
    QCOMPARE(ofFolder.scriptRelativePath, QStringLiteral("Demo"));
    // A file outside the project has no relative path, so its plain file name becomes the name of
    // the configuration.
    const CorvelRunConfiguration outside = store.currentEditorRunConfiguration(CorvelFileURL::fileURL("/tmp/outside.py"), "x");
    QCOMPARE(outside.name, QStringLiteral("outside.py"));
    QCOMPARE(outside.scriptRelativePath, std::nullopt);
    QCOMPARE(store.currentEditorRunConfiguration(std::nullopt, "Untitled").name, QStringLiteral("Untitled"));
}

void TestProjectStore::taskArgumentsTerminalAndCloudLinks()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectStore store(sandbox.makeFolder("Demo"), false);
    // One of four entries stays: lint and package are dropped although they have arguments, test
    // is dropped because its list is empty, and mypy is kept.
    store.setProjectTaskArguments({{"lint", {"x"}}, {"package", {"y"}}, {"test", {}}, {"mypy", {"--strict"}}});
    QCOMPARE(store.project.projectTaskArguments, (QMap<QString, QStringList>{{"mypy", {"--strict"}}}));
    QVERIFY(store.projectTaskArguments(CorvelProjectTask::package).isEmpty());
    QCOMPARE(store.projectTaskArguments(CorvelProjectTask::mypy), QStringList{"--strict"});

    // White space counts as no directory at all, and the project folder takes its place.
    store.setTerminalWorkingDirectory(" \n");
    QCOMPARE(store.project.terminalWorkingDirectoryPath, sandbox.root() + "/Demo");

    using Link = CorvelCloudServiceLink;
    store.setCloudServiceLink(cloudLink(Link::Provider::googleCloud, Link::Service::cloudRun, "one", "One"));
    store.setCloudServiceLink(cloudLink(Link::Provider::amazonWebServices, Link::Service::appRunner, "aws", "AWS"));
    // This has the provider and service of link "one", so it replaces that link and goes to the
    // end. Three calls leave two links, "aws" and then "two".
    store.setCloudServiceLink(cloudLink(Link::Provider::googleCloud, Link::Service::cloudRun, "two", "Two"));
    QCOMPARE(store.project.cloudServiceLinks.size(), 2);
    QCOMPARE(store.project.cloudServiceLinks.last().resourceID, QStringLiteral("two"));
    // A link is removed by provider, service and resource id joined with colons. The document is
    // read afterwards to show that the removal was saved too.
    store.removeCloudServiceLink("amazonWebServices:appRunner:aws");
    QCOMPARE(store.project.cloudServiceLinks.size(), 1);
    QCOMPARE(readJson(*store.activeWorkspaceURL()).value("project").toObject().value("cloudServiceLinks").toArray().size(), 1);
}

void TestProjectStore::analysisRecord()
{
    ProjectSandbox sandbox;
    CorvelProjectStore store;
    CorvelProjectTaskRecord test;
    test.task = CorvelProjectTask::test;
    test.commandLine = "pytest";
    // The last result belongs to a test run. Recording an analysis must start a new record, so the
    // command line "pytest" may not be carried over.
    store.project.lastTaskResult = test;
    CorvelProjectDiagnostic warning;
    warning.severity = "warning";
    store.recordAnalysisDiagnostics({warning});
    QCOMPARE(store.project.lastTaskResult->task, CorvelProjectTask::analyze);
    // A warning alone does not fail the analysis, so the exit code stays 0.
    QCOMPARE(store.project.lastTaskResult->exitCode, 0);
    QCOMPARE(store.project.lastTaskResult->commandLine, std::nullopt);
    QCOMPARE(store.project.lastTaskResult->arguments, QStringList{});

    // The last record is now an analysis itself. Recording another one keeps its command line,
    // unlike the one from the test run above.
    store.project.lastTaskResult->commandLine = "pyright";
    CorvelProjectDiagnostic error;
    // The capital letter is deliberate input: severities are compared without regard to case, so
    // "Error" makes the result fail with exit code 1.
    error.severity = "Error";
    store.recordAnalysisDiagnostics({warning, error});
    QVERIFY(!store.project.lastTaskResult->ok);
    QCOMPARE(store.project.lastTaskResult->exitCode, 1);
    QCOMPARE(store.project.lastTaskResult->commandLine, QStringLiteral("pyright"));
    QCOMPARE(store.project.lastTaskResult->diagnostics->size(), 2);
    QCOMPARE(store.project.lastTaskResult->stopped, false);
}

// A class with Q_OBJECT that is defined in a source file needs its moc output included in that
// same file, after the definition.
CORVEL_TEST_CLASS(TestProjectStore)
#include "tst_project_store.moc"
