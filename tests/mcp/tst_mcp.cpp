// corvel-mcp as a coding agent meets it: started by the official MCP client
// (the TypeScript SDK pinned in this folder's lock file) over standard input
// and output, on a user whose Corvel opened one project, with the real
// corvel-helper on the test's private socket.
#include "CorvelHelperProgramProcess.h"
#include "CorvelMCPHelperLink.h"
#include "CorvelTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates the parent folders, replaces what the file held, and reports success only if all bytes
// were accepted. Empty content counts as success, since 0 bytes written equals a size of 0; the
// empty conftest.py relies on that.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The suite writes the project catalog and the state file here, and the server's answers are
// checked against them. The generic data location has no application name in it, so the test
// program's own name does not alter the path.
QString appFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/corvel/RuvuziRedo");
}

// The lines the client printed, one JSON object each.
struct Session {
    // The order matters: entry 0 describes the server or holds connectError, entry 1 lists the
    // tools, and from entry 2 on there is one answer for each planned call, in the order of the
    // plan.
    QList<QJsonObject> lines;
    // What the client wrote to standard error; it is used in failure messages only.
    QString errors;

    // Returns the first answer with that name, so a tool called twice in one session has to be
    // read by position in `lines`. With no match the result is an empty object, whose fields read
    // as false, 0 or empty text.
    QJsonObject call(const QString& name) const
    {
        for (const QJsonObject& line : lines)
            if (line.value(QLatin1String("call")).toString() == name)
                return line;
        return {};
    }
};

// Runs one client process from start to end, so each call is a new session with a newly started
// server. The plan travels as a single command-line argument in compact JSON. An empty `calls`
// connects and lists the tools without calling one.
Session runClient(const QJsonArray& calls)
{
    const QJsonObject plan{{QStringLiteral("command"), QString::fromUtf8(CORVEL_MCP_EXECUTABLE)},
                           {QStringLiteral("args"), QJsonArray{QStringLiteral("--mcp")}},
                           {QStringLiteral("calls"), calls}};
    QProcess node;
    // The script name below is relative, so node has to start in the folder that holds it.
    node.setWorkingDirectory(QString::fromUtf8(CORVEL_MCP_TEST_DIR));
    node.start(QStringLiteral("node"), {QStringLiteral("mcp-client.mjs"),
                                        QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact))});
    Session session;
    // Up to five minutes, as a session may run a whole test suite. If node could not start, the
    // wait returns false at once and the session ends up without lines. After kill() the second
    // wait lets the process end before its output is read.
    if (!node.waitForFinished(300000)) {
        node.kill();
        node.waitForFinished(5000);
    }
    session.errors = QString::fromUtf8(node.readAllStandardError());
    // Splitting leaves an empty piece after the final newline, which is skipped. A line that is
    // not JSON still takes its place, as an empty object, so it shifts the positions of those
    // after it.
    for (const QByteArray& line : node.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            session.lines.append(QJsonDocument::fromJson(line).object());
    return session;
}

// Makes one entry of the plan; the answer to it is what Session::call finds. `arguments` is sent
// even when empty.
QJsonObject call(const QString& name, const QJsonObject& arguments = {})
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}};
}

}  // namespace

// The tests share one helper process, one temporary folder and the helper's on/off switch, all set
// up in initTestCase. Calls go from the test to a node client, from there to corvel-mcp, and for
// test runs on to the helper. Qt runs the slots in the order of declaration; the last one turns
// the switch off and stops the helper, and must put both back to end in the state it began with.
class TestMCPServer : public QObject {
    Q_OBJECT
    QProcess m_helper;
    // Deletes the folders and all in them when the test object goes.
    QTemporaryDir m_folders;
    QString m_project;
    // A real folder that the catalog lists but does not mark as bookmarked; the server must treat
    // it as never opened.
    QString m_other;

    // Sets the switch through the helper's socket, so the helper must be running. True needs a
    // reply within 5 seconds, status 200 and a body that confirms the requested state; a reply
    // alone is not enough.
    bool switchTo(bool enabled)
    {
        CorvelMCPHelperLink link(CorvelXPCWire::defaultSocketPath());
        const auto reply = link.send(QStringLiteral("POST"), QStringLiteral("v1/mcp/enabled"),
                                     QJsonObject{{QStringLiteral("enabled"), enabled}}, 5000);
        return reply && reply->status == 200 && reply->body.value(QLatin1String("enabled")).toBool() == enabled;
    }

    // The project's Python is Debian's (pytest is installed there), first on
    // the helper's PATH.
    QString startHelper()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Changes just the copy handed to the helper; the test's own environment, from which node
        // is started, stays as it is.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:") + environment.value(QStringLiteral("PATH")));
        return CorvelHelperProgramProcess::start(m_helper, environment);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips the whole class, so a machine without node or the SDK reports a skip
        // and not a row of failures.
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
            !QFileInfo::exists(QString::fromUtf8(CORVEL_MCP_TEST_DIR) + QStringLiteral("/node_modules/@modelcontextprotocol/sdk")))
            QSKIP("node or the MCP SDK (scripts/setup installs it) is missing");
        // startHelper() returns text that is empty on success, hence the isEmpty().
        QVERIFY2(startHelper().isEmpty(), "the helper did not start");
        m_project = QFileInfo(m_folders.filePath(QStringLiteral("Demo"))).absoluteFilePath();
        m_other = m_folders.filePath(QStringLiteral("NeverOpened"));
        QVERIFY(writeFile(m_project + QStringLiteral("/main.py"), "def greet():\n    return 'hello from demo'\n"));
        // A conftest.py at the top puts the project's folder on the tests' path.
        QVERIFY(writeFile(m_project + QStringLiteral("/conftest.py"), ""));
        QVERIFY(writeFile(m_project + QStringLiteral("/tests/test_main.py"),
                          "from main import greet\n\ndef test_greet():\n    assert greet() == 'hello from demo'\n"));
        // The token is a marker: if it turns up in an answer, the content of a forbidden file got
        // out.
        QVERIFY(writeFile(m_other + QStringLiteral("/secret.py"), "TOKEN = 'never-shown'\n"));
        // Two links that lie inside the project by name and lead out of it by target, one to a
        // folder and one to a file.
        QVERIFY(QFile::link(QStringLiteral("/etc"), m_project + QStringLiteral("/src")));
        QVERIFY(QFile::link(m_other + QStringLiteral("/secret.py"), m_project + QStringLiteral("/linked.py")));
        // Opening a FIFO for reading blocks until a writer comes, and this one never gets a
        // writer.
        QVERIFY(::mkfifo(QFile::encodeName(m_project + QStringLiteral("/pipe")).constData(), 0600) == 0);
        const QJsonObject record{{QStringLiteral("projectInstanceID"), QStringLiteral("i1")},
                                 {QStringLiteral("bookmarkID"), QStringLiteral("b1")},
                                 {QStringLiteral("displayName"), QStringLiteral("Demo")},
                                 {QStringLiteral("lastKnownPath"), m_project},
                                 {QStringLiteral("lastOpenedAt"), QStringLiteral("2026-05-01T10:00:00Z")},
                                 {QStringLiteral("isBookmarked"), true}};
        // Starts as a copy of the opened project's record, then gets its own path and name. The
        // cleared bookmark flag is what sets it apart: both records are in the catalog, but
        // list_projects must return one.
        QJsonObject forgotten = record;
        forgotten.insert(QStringLiteral("lastKnownPath"), m_other);
        forgotten.insert(QStringLiteral("displayName"), QStringLiteral("NeverOpened"));
        forgotten.insert(QStringLiteral("isBookmarked"), false);
        QVERIFY(writeFile(appFolder() + QStringLiteral("/Projects/catalog.json"),
                          QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                                    {QStringLiteral("projects"), QJsonArray{record, forgotten}}})
                              .toJson()));
        // The source of the selected_file answer; the test expects the path back exactly as it is
        // written here.
        QVERIFY(writeFile(appFolder() + QStringLiteral("/mcp-state.json"),
                          QJsonDocument(QJsonObject{{QStringLiteral("projectPath"), m_project},
                                                    {QStringLiteral("selectedFilePath"), m_project + QStringLiteral("/main.py")},
                                                    {QStringLiteral("updatedAt"), QStringLiteral("2026-05-01T10:00:05Z")}})
                              .toJson()));
        // Comes last, when the files are in place; without it the server would refuse every
        // session that follows.
        QVERIFY(switchTo(true));
    }

    void cleanupTestCase() { CorvelHelperProgramProcess::stop(m_helper); }

    // The helper reports the executable beside it, switched on.
    void helperReportsTheExecutable()
    {
        CorvelMCPHelperLink link(CorvelXPCWire::defaultSocketPath());
        const auto status = link.send(QStringLiteral("GET"), QStringLiteral("v1/status"), {}, 5000);
        // The message is built whether or not the check passes, so error() is asked for only when
        // there is no status.
        QVERIFY2(status, qPrintable(status ? QString() : status.error()));
        QCOMPARE(status->body.value(QLatin1String("mcpInstalled")), QJsonValue(true));
        QCOMPARE(status->body.value(QLatin1String("mcpEnabled")), QJsonValue(true));
        // Canonical paths on both sides, so a link or a relative part in either spelling makes no
        // difference.
        QCOMPARE(QFileInfo(status->body.value(QLatin1String("mcpExecutablePath")).toString()).canonicalFilePath(),
                 QFileInfo(QString::fromUtf8(CORVEL_MCP_EXECUTABLE)).canonicalFilePath());
    }

    // The official client connects, lists the tools, and each tool answers
    // on the projects the user opened, inside their folders only.
    void toolsAnswerTheOfficialClient()
    {
        // Five calls in a single session. The project is given by path in some and by its display
        // name in search_files, and both must work; the query is in capitals to show that the
        // search ignores case.
        const Session session = runClient(QJsonArray{
            call(QStringLiteral("list_projects")),
            call(QStringLiteral("selected_file")),
            call(QStringLiteral("read_file"), {{QStringLiteral("project"), m_project}, {QStringLiteral("path"), QStringLiteral("main.py")}}),
            call(QStringLiteral("search_files"), {{QStringLiteral("project"), QStringLiteral("Demo")}, {QStringLiteral("query"), QStringLiteral("HELLO FROM")}}),
            call(QStringLiteral("list_files"), {{QStringLiteral("project"), m_project}})});
        // first() may be used only because isEmpty() is tested before it; the message uses
        // value(0), which copes with an empty list.
        QVERIFY2(!session.lines.isEmpty() && !session.lines.first().contains(QLatin1String("connectError")),
                 qPrintable(session.errors + QJsonDocument(session.lines.value(0)).toJson()));
        QCOMPARE(session.lines.first().value(QLatin1String("server")).toObject().value(QLatin1String("name")).toString(),
                 QStringLiteral("corvel-mcp"));
        QStringList tools;
        for (const QJsonValue& name : session.lines.value(1).value(QLatin1String("tools")).toArray())
            tools.append(name.toString());
        // Requires these six without excluding others; list_files, for one, is called above but
        // not named here.
        for (const QString& name : {QStringLiteral("list_projects"), QStringLiteral("selected_file"), QStringLiteral("read_file"),
                                    QStringLiteral("search_files"), QStringLiteral("run_tests"), QStringLiteral("run_analysis")})
            QVERIFY2(tools.contains(name), qPrintable(tools.join(u',')));

        const QJsonArray projects =
            session.call(QStringLiteral("list_projects")).value(QLatin1String("structured")).toObject().value(QLatin1String("projects")).toArray();
        // The catalog holds two records; the one that is not bookmarked must not appear.
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects.first().toObject().value(QLatin1String("path")).toString(), QFileInfo(m_project).canonicalFilePath());
        QCOMPARE(session.call(QStringLiteral("selected_file")).value(QLatin1String("structured")).toObject().value(QLatin1String("selectedFilePath")).toString(),
                 m_project + QStringLiteral("/main.py"));
        QCOMPARE(session.call(QStringLiteral("read_file")).value(QLatin1String("structured")).toObject().value(QLatin1String("text")).toString(),
                 QStringLiteral("def greet():\n    return 'hello from demo'\n"));
        const QJsonArray matches =
            session.call(QStringLiteral("search_files")).value(QLatin1String("structured")).toObject().value(QLatin1String("matches")).toArray();
        // One match in main.py and one in tests/test_main.py. Lines count from 1: the greeting is
        // on the second line of main.py, so the first match says 2.
        QCOMPARE(matches.size(), 2);
        QCOMPARE(matches.first().toObject().value(QLatin1String("path")).toString(), QStringLiteral("main.py"));
        QCOMPARE(matches.first().toObject().value(QLatin1String("line")).toInt(), 2);
        const QJsonArray files =
            session.call(QStringLiteral("list_files")).value(QLatin1String("structured")).toObject().value(QLatin1String("files")).toArray();
        // Paths are relative to the project and reach into subfolders; the FIFO is left out of the
        // listing.
        QVERIFY(files.contains(QStringLiteral("tests/test_main.py")));
        QVERIFY(!files.contains(QStringLiteral("pipe")));
    }

    // What an agent must not reach: another folder, a link out of the
    // project, a FIFO (the read would hang), a project the user never opened.
    void outsideTheProjectIsRefused_data()
    {
        // An empty `project` stands for the opened one, otherwise it names a folder beside it.
        // `error` is a fragment that the refusal must contain, so each row also fixes the reason
        // and not just the failure.
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("a parent folder") << "" << "../NeverOpened/secret.py" << "outside the project";
        // Nothing in the text src/passwd points outside; only resolving the link `src` to /etc
        // shows where it leads.
        QTest::newRow("a folder linked outside") << "" << "src/passwd" << "outside the project";
        QTest::newRow("a file linked outside") << "" << "linked.py" << "outside the project";
        QTest::newRow("an absolute path") << "" << "/etc/passwd" << "relative to the project";
        QTest::newRow("a FIFO") << "" << "pipe" << "Only regular files";
        // The file exists and the path is a plain relative one, so the refusal can rest on the
        // project alone.
        QTest::newRow("a project never opened") << "NeverOpened" << "secret.py" << "not a project the user opened";
    }
    void outsideTheProjectIsRefused()
    {
        QFETCH(QString, project);
        QFETCH(QString, path);
        QFETCH(QString, error);
        const QString chosen = project.isEmpty() ? m_project : m_folders.filePath(project);
        const Session session = runClient(QJsonArray{
            call(QStringLiteral("read_file"), {{QStringLiteral("project"), chosen}, {QStringLiteral("path"), path}})});
        const QJsonObject answer = session.call(QStringLiteral("read_file"));
        // A missing answer reads as isError false and fails here, so silence does not pass for a
        // refusal.
        QVERIFY2(answer.value(QLatin1String("isError")).toBool(), qPrintable(session.errors + QJsonDocument(answer).toJson()));
        QVERIFY2(answer.value(QLatin1String("text")).toString().contains(error), qPrintable(answer.value(QLatin1String("text")).toString()));
        QVERIFY(!answer.value(QLatin1String("text")).toString().contains(QLatin1String("never-shown")));
    }

    // The project's tests run through the helper with the project's Python.
    void testsRunThroughTheHelper()
    {
        // Both calls have the same name, so the answers are taken by position: after the server
        // line and the tool list, entry 2 is the plain run and entry 3 the one with a path
        // outside.
        const Session session = runClient(QJsonArray{call(QStringLiteral("run_tests"), {{QStringLiteral("project"), m_project}}),
                                                     call(QStringLiteral("run_tests"), {{QStringLiteral("project"), m_project},
                                                                                        {QStringLiteral("paths"), QJsonArray{QStringLiteral("../NeverOpened")}}})});
        const QJsonObject ran = session.lines.value(2);
        QVERIFY2(!ran.value(QLatin1String("isError")).toBool(), qPrintable(session.errors + QJsonDocument(ran).toJson()));
        const QJsonObject run = ran.value(QLatin1String("structured")).toObject();
        QVERIFY2(run.value(QLatin1String("exitCode")).toInt() == 0,
                 qPrintable(run.value(QLatin1String("stdout")).toString() + run.value(QLatin1String("stderr")).toString()));
        // A missing exitCode would also read as 0, so it is this text that proves pytest ran and
        // found the one test.
        QVERIFY2(run.value(QLatin1String("stdout")).toString().contains(QLatin1String("1 passed")), qPrintable(run.value(QLatin1String("stdout")).toString()));
        const QJsonObject refused = session.lines.value(3);
        QVERIFY(refused.value(QLatin1String("isError")).toBool());
        QVERIFY(refused.value(QLatin1String("text")).toString().contains(QLatin1String("outside the project")));
    }

    // Switched off through the helper, the server refuses initialize with a
    // sentence saying so; without a helper it says that instead.
    void theSwitchAndTheHelperGateTheSession()
    {
        QVERIFY(switchTo(false));
        // No calls are planned: the outcome of connecting is the whole result, in the first line.
        Session off = runClient({});
        QVERIFY2(off.lines.value(0).value(QLatin1String("connectError")).toString().contains(QLatin1String("Corvel MCP is turned off")),
                 qPrintable(QJsonDocument(off.lines.value(0)).toJson()));
        // Switched on again before the helper stops, so that the next refusal can come only from
        // the missing helper and not from the switch.
        QVERIFY(switchTo(true));
        CorvelHelperProgramProcess::stop(m_helper);
        Session alone = runClient({});
        QVERIFY2(alone.lines.value(0).value(QLatin1String("connectError")).toString().contains(QLatin1String("Corvel Helper is not running")),
                 qPrintable(QJsonDocument(alone.lines.value(0)).toJson()));
        QVERIFY2(startHelper().isEmpty(), "the helper did not start");
        // The switch is not set again after the restart, so connecting also shows that the helper
        // kept it on across the two processes.
        QVERIFY(!runClient({}).lines.value(0).contains(QLatin1String("connectError")));
    }
};

// As the class is defined in this .cpp file, its moc output is included after it and not compiled
// on its own.
CORVEL_TEST_CLASS(TestMCPServer)
#include "tst_mcp.moc"
