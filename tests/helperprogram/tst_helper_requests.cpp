// Request bodies whose fields are of the right type but mean nothing sound:
// the real helper answers each with its reason and does nothing (no .venv at
// the root of the file system or in the home folder, no terminal of a
// negative size, no run labelled with a path).
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user-facing answer of a failed request.
QString failureOf(const HelperReply& reply)
{
    // A reply without this key gives an empty text, so a request that unexpectedly succeeds cannot
    // match an expected sentence.
    return reply.body.value(QStringLiteral("stderr")).toString();
}

}  // namespace

// One helper process serves every test here, while each test body opens a client of its own. The
// two refusal tests run from tables: Qt Test calls the function ending in _data first, then the
// test once per row. Refusals are compared word for word, so changing a sentence in the helper
// means changing its rows here.
class TestHelperRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other tests, and a failed check here keeps them from
    // running, so they can use the helper without checking it again.
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("requests"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        // The temporary folder was created together with the test object. It is checked here
        // because the tables below build request bodies and expected file paths from it.
        QVERIFY(m_project.isValid());
    }
    // The helper goes before the project folder does. Left to the destructor, the order would be
    // reversed, since members are destroyed last declared first, and the folder would vanish under
    // a helper still held.
    void cleanupTestCase() { m_helper.reset(); }

    // Each row is a well-formed request whose value is refused. The sentence quotes the value as
    // it was sent, which is why the slashes and dots of the paths reappear in the expected texts.
    void oddFieldsAreRefused_data()
    {
        // A row must stream its values in the order of these columns and with their types. Plain
        // string literals fit the QString columns because Qt Test stores them as QString.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failure");
        // A file the request would have made; empty: none.
        QTest::addColumn<QString>("untouched");
        // The home folder is read in the test process, so the home row relies on the helper seeing
        // the same one.
        const QString home = QDir::homePath();
        // If the machine already has a /.venv, its presence proves nothing about this request, so
        // the column is left empty and only the answer is checked.
        QTest::newRow("a .venv at the root of the file system")
            << "v1/project/ensure-venv" << QJsonObject{{QStringLiteral("projectPath"), QStringLiteral("/")}}
            << "The project folder / is the root of the file system, which is no project folder."
            << (QFileInfo::exists(QStringLiteral("/.venv")) ? QString() : QStringLiteral("/.venv"));
        // The trailing slash makes the text differ from the plain home path: for a home of /home/u
        // the body holds /home/u/. The row therefore passes only if the helper recognises the
        // folder and not just its usual spelling.
        QTest::newRow("a .venv in the home folder itself")
            << "v1/project/ensure-venv" << QJsonObject{{QStringLiteral("projectPath"), home + u'/'}}
            << QStringLiteral("The project folder %1/ is the home folder itself, which is no project folder.").arg(home)
            << home + QStringLiteral("/.venv");
        // Another spelling of the root, sent to the second route that takes a project folder for
        // its environment. No single file would mark a wrongful installation, so only the answer
        // is checked.
        QTest::newRow("dependencies installed into the root")
            << "v1/project/install-dependencies" << QJsonObject{{QStringLiteral("projectPath"), QStringLiteral("/.")}}
            << "The project folder /. is the root of the file system, which is no project folder." << QString();
        // Both sizes are out of range, one below and one above, and a single sentence reports the
        // two together.
        QTest::newRow("a terminal of a negative size")
            << "v1/terminal/start"
            << QJsonObject{{QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("columns"), -5},
                           {QStringLiteral("rows"), 100000}}
            << "The terminal size of -5 columns and 100000 rows is out of range (1 to 1000 each)." << QString();
        // With "columns" left out the answer still speaks of 80, the width the helper takes when
        // none is given. Zero rows is the value just under the lower limit.
        QTest::newRow("a terminal without rows")
            << "v1/terminal/start"
            << QJsonObject{{QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("rows"), 0}}
            << "The terminal size of 80 columns and 0 rows is out of range (1 to 1000 each)." << QString();
        // The code itself is the detector: if it ran in the project folder, it would create the
        // file "ran" there, and the last column requires that file to be absent.
        QTest::newRow("a run labelled with a path")
            << "v1/python/run"
            << QJsonObject{{QStringLiteral("code"), QStringLiteral("open('ran', 'w')")},
                           {QStringLiteral("projectPath"), m_project.path()},
                           {QStringLiteral("filename"), QStringLiteral("../../../../etc/passwd")},
                           {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}}
            << "The file name \"../../../../etc/passwd\" is not the name of a file." << m_project.filePath(QStringLiteral("ran"));
        // This name contains no slash, so a check that only looked for path separators would let
        // it through.
        QTest::newRow("a run labelled \"..\"")
            << "v1/python/run"
            << QJsonObject{{QStringLiteral("code"), QStringLiteral("open('ran', 'w')")},
                           {QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("filename"), QStringLiteral("..")},
                           {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}}
            << "The file name \"..\" is not the name of a file." << m_project.filePath(QStringLiteral("ran"));
    }
    void oddFieldsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, failure);
        QFETCH(QString, untouched);
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(path, body, 20000);
        // A refused value still answers 200, with the failure in the body. Status 400 belongs to
        // requests whose keys are missing or of the wrong type, as in the next table.
        QCOMPARE(reply.status, 200);
        // The default of true makes a missing or non-boolean "ok" fail the comparison instead of
        // passing for a refusal.
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(failureOf(reply), failure);
        // The file is looked for only after the reply has arrived, when the helper has already
        // decided about the request.
        if (!untouched.isEmpty()) {
            QVERIFY2(!QFileInfo::exists(untouched), qPrintable(untouched));
        }
    }

    // A key that is missing or of another type answers 400 with the sentence
    // naming the first such key in the order the route reads them, before the
    // request does anything; null reads as missing except where the helper
    // has always read it otherwise (a terminal's "loginShell", the integers
    // a resize and a language feature must be given).
    void malformedKeysAreNamed_data()
    {
        QTest::addColumn<QString>("path");
        // Bodies are kept as JSON text so that a row can show exactly what is tested, such as
        // null, 1.5 or 1e16.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        // The status defaults to 400. The two rows that pass 200 have acceptable keys and fail
        // later, on a folder or a session that does not exist.
        const auto row = [](const char* name, const char* path, const QByteArray& body, const char* failure,
                            int status = 400) {
            QTest::newRow(name) << QString::fromLatin1(path) << body << status << QString::fromUtf8(failure);
        };
        // A fragment without braces, to be spliced into the bodies below. The folder does not
        // exist, so a row that got past its keys would be answered with the folder's sentence
        // instead of the expected one.
        const QByteArray project = R"("projectPath":"/nonexistent-corvel-folder")";
        // "projectPath" is missing as well, but "code" is read first and is the one named. Many
        // rows below fix the reading order in this way.
        row("run: nothing", "v1/python/run", "{}", R"(The request key "code" is missing or is not text.)");
        row("run: null code", "v1/python/run", R"({"code":null})", R"(The request key "code" is missing or is not text.)");
        row("run: numeric project", "v1/python/run", R"({"code":"1","projectPath":1})",
            R"(The request key "projectPath" is missing or is not text.)");
        row("run: arguments a text", "v1/python/run", R"({"code":"1",)" + project + R"(,"arguments":"a"})",
            R"(The request key "arguments" is missing or is not a list of texts.)");
        // One wrong element refuses the whole list, and the sentence names the key, not the
        // element.
        row("run: arguments with a number", "v1/python/run", R"({"code":"1",)" + project + R"(,"arguments":["a",1]})",
            R"(The request key "arguments" is missing or is not a list of texts.)");
        // The null "arguments" counts as missing and is optional here, so reading goes on to the
        // numeric folder.
        row("run: numeric working directory", "v1/python/run",
            R"({"code":"1",)" + project + R"(,"arguments":null,"workingDirectoryPath":5})",
            R"(The request key "workingDirectoryPath" is missing or is not text.)");
        // An empty list is not taken for an empty object, although neither holds a variable.
        row("run: variables a list", "v1/python/run", R"({"code":"1",)" + project + R"(,"environmentVariables":[]})",
            R"(The request key "environmentVariables" is missing or is not an object of texts.)");
        row("run: numeric variable", "v1/python/run", R"({"code":"1",)" + project + R"(,"environmentVariables":{"A":1}})",
            R"(The request key "environmentVariables" is missing or is not an object of texts.)");
        // The wrong "filename" is there to end the request with a known sentence. Seeing that
        // sentence shows that none of the three empty texts was refused before it.
        row("run: empty texts are accepted", "v1/python/run",
            R"({"code":"1",)" + project + R"(,"scriptRelativePath":"","moduleName":"","customInterpreterPath":"","filename":true})",
            R"(The request key "filename" is missing or is not text.)");
        // Two keys are wrong, and the answer must name "moduleName", which is read before
        // "requestID".
        row("run: true module", "v1/python/run", R"({"code":"1",)" + project + R"(,"moduleName":true,"requestID":2})",
            R"(The request key "moduleName" is missing or is not text.)");
        row("run: numeric request id", "v1/python/run", R"({"code":"1",)" + project + R"(,"requestID":2})",
            R"(The request key "requestID" is missing or is not text.)");
        row("task: no task", "v1/project/task", "{" + project + "}", R"(The request key "task" is missing or is not text.)");
        row("task: numeric interpreter", "v1/project/task", "{" + project + R"(,"task":"build","customInterpreterPath":1})",
            R"(The request key "customInterpreterPath" is missing or is not text.)");
        // This choice has no default: leaving it out is an error, and so is null in the next row,
        // unlike the optional keys of the same route.
        row("coverage: no pytest choice", "v1/project/coverage", "{" + project + "}",
            R"(The request key "usePytest" is missing or is not true or false.)");
        row("coverage: null pytest choice", "v1/project/coverage", "{" + project + R"(,"usePytest":null})",
            R"(The request key "usePytest" is missing or is not true or false.)");
        row("coverage: numeric current file", "v1/project/coverage", "{" + project + R"(,"usePytest":false,"currentFilePath":0})",
            R"(The request key "currentFilePath" is missing or is not text.)");
        // A fraction is refused, not rounded. "runID" is missing too, so the row also shows that
        // the cursor is read before it.
        row("run read: fractional cursor", "v1/python/run/read", R"({"stdoutCursor":1.5})",
            R"(The request key "stdoutCursor" is missing or is not an integer.)");
        row("run read: textual cursor", "v1/python/run/read", R"({"stdoutCursor":null,"stderrCursor":"1"})",
            R"(The request key "stderrCursor" is missing or is not an integer.)");
        // 1e16 is a whole number, yet it gets the sentence for a wrong type, so a number that is
        // too large is refused in the same way as a text.
        row("run read: wait too long", "v1/python/run/read", R"({"waitMilliseconds":1e16})",
            R"(The request key "waitMilliseconds" is missing or is not an integer.)");
        row("run read: no run", "v1/python/run/read", R"({"stdoutCursor":3,"waitMilliseconds":0})",
            R"(The request key "runID" is missing or is not text.)");
        row("run input: nothing", "v1/python/run/input", "{}", R"(The request key "input" is missing or is not text.)");
        row("run input: numeric input", "v1/python/run/input", R"({"input":5})",
            R"(The request key "input" is missing or is not text.)");
        // The value is text, but the asterisk is outside the Base64 alphabet. This has its own
        // sentence, distinct from the one for a value that is not text.
        row("run input: not Base64", "v1/python/run/input", R"({"input":"a*b"})",
            R"(The request key "input" is missing or is not Base64 text.)");
        row("run input: no run", "v1/python/run/input", R"({"input":"aGk="})",
            R"(The request key "runID" is missing or is not text.)");
        row("run close: numeric run", "v1/python/run/close", R"({"runID":1})",
            R"(The request key "runID" is missing or is not text.)");
        row("stop: nothing", "v1/process/stop", "{}", R"(The request key "requestID" is missing or is not text.)");
        row("language: no line", "v1/project/language-feature",
            "{" + project + R"(,"filePath":"/a.py","content":"","column":1,"feature":"hover"})",
            R"(The request key "line" is missing or is not an integer.)");
        row("language: textual column", "v1/project/language-feature",
            "{" + project + R"(,"filePath":"/a.py","content":"","line":1,"column":"1","feature":"hover"})",
            R"(The request key "column" is missing or is not an integer.)");
        // Null passes here where a missing "line" was refused above. The unknown feature is the
        // only thing left to complain about, and it too answers 400.
        row("language: null line and column read as zero", "v1/project/language-feature",
            "{" + project + R"(,"filePath":"/a.py","content":"","line":null,"column":null,"feature":"nope"})",
            R"("nope" is not a language feature.)");
        row("language: numeric new name", "v1/project/language-feature",
            "{" + project + R"(,"filePath":"/a.py","content":"","line":1,"column":1,"feature":"rename","newName":1})",
            R"(The request key "newName" is missing or is not text.)");
        row("terminal start: nothing", "v1/terminal/start", "{}", R"(The request key "projectPath" is missing or is not text.)");
        row("terminal start: textual columns", "v1/terminal/start", "{" + project + R"(,"columns":"80"})",
            R"(The request key "columns" is missing or is not an integer.)");
        row("terminal start: null login shell", "v1/terminal/start", "{" + project + R"(,"loginShell":null})",
            R"(The request key "loginShell" is missing or is not true or false.)");
        // Null sizes count as missing, so the default size applies and reading reaches the working
        // directory.
        row("terminal start: numeric working directory", "v1/terminal/start",
            "{" + project + R"(,"columns":null,"rows":null,"loginShell":true,"workingDirectoryPath":1})",
            R"(The request key "workingDirectoryPath" is missing or is not text.)");
        row("terminal start: the folder checked once the keys read", "v1/terminal/start", "{" + project + "}",
            "The project folder /nonexistent-corvel-folder does not exist or is not a folder.", 200);
        row("terminal read: textual wait", "v1/terminal/read", R"({"cursor":0,"waitMilliseconds":"1"})",
            R"(The request key "waitMilliseconds" is missing or is not an integer.)");
        row("terminal read: no session", "v1/terminal/read", R"({"cursor":0})",
            R"(The request key "sessionID" is missing or is not text.)");
        row("terminal write: nothing", "v1/terminal/write", "{}", R"(The request key "input" is missing or is not text.)");
        // An empty input is valid Base64 text, so the complaint moves on to the session.
        row("terminal write: no session", "v1/terminal/write", R"({"input":""})",
            R"(The request key "sessionID" is missing or is not text.)");
        row("terminal resize: no columns", "v1/terminal/resize", R"({"rows":3,"sessionID":"none"})",
            R"(The request key "columns" is missing or is not an integer.)");
        // Zero lies outside the range of 1 to 1000, yet the answer is about the session: the
        // session is looked up before the size is judged.
        row("terminal resize: null sizes read as zero", "v1/terminal/resize",
            R"({"columns":null,"rows":null,"sessionID":"none"})", "Terminal session was not found", 200);
        row("terminal signal: numeric signal", "v1/terminal/signal", R"({"signal":2,"sessionID":"none"})",
            R"(The request key "signal" is missing or is not text.)");
        row("debug start: no debugpy", "v1/debug/start", "{" + project + R"(,"workingDirectoryPath":"/"})",
            R"(The request key "bundledDebugpyPath" is missing or is not text.)");
        row("debug write: not Base64", "v1/debug/write", R"({"message":"%%"})",
            R"(The request key "message" is missing or is not Base64 text.)");
        row("debug read: fractional cursor", "v1/debug/read", R"({"cursor":0.5})",
            R"(The request key "cursor" is missing or is not an integer.)");
        row("debug read: numeric session", "v1/debug/read", R"({"sessionID":7})",
            R"(The request key "sessionID" is missing or is not text.)");
        row("environment: nothing", "v1/project/environment", "{}",
            R"(The request key "projectPath" is missing or is not text.)");
        row("environment: index a text", "v1/project/environment", "{" + project + R"(,"extraIndexURLs":"https://x"})",
            R"(The request key "extraIndexURLs" is missing or is not a list of texts.)");
        row("ensure venv: numeric interpreter", "v1/project/ensure-venv", "{" + project + R"(,"customInterpreterPath":3})",
            R"(The request key "customInterpreterPath" is missing or is not text.)");
        row("pip install: nothing", "v1/pip/install", "{}", R"(The request key "package" is missing or is not text.)");
        row("pip install: no project", "v1/pip/install", R"({"package":"x"})",
            R"(The request key "projectPath" is missing or is not text.)");
        row("dependencies: numeric project", "v1/project/install-dependencies", R"({"projectPath":[]})",
            R"(The request key "projectPath" is missing or is not text.)");
        row("docker status: nothing", "v1/docker/status", "{}", R"(The request key "projectPath" is missing or is not text.)");
        row("docker container: no id", "v1/docker/container", "{" + project + R"(,"operation":"start"})",
            R"(The request key "containerID" is missing or is not text.)");
        row("gcloud project: numeric id", "v1/gcloud/project/select", R"({"projectID":1})",
            R"(The request key "projectID" is missing or is not text.)");
        row("azure subscription: nothing", "v1/azure/subscription/select", "{}",
            R"(The request key "subscriptionID" is missing or is not text.)");
        // The empty profile is accepted as text, which leaves the region as the key to name.
        row("aws: numeric region", "v1/aws/status", R"({"profile":"","region":4})",
            R"(The request key "region" is missing or is not text.)");
    }
    void malformedKeysAreNamed()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, failure);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(body, &error).object();
        // A typing error in a row would otherwise go unnoticed: broken text parses to an empty
        // object, and the helper would answer it as a missing key, which for a row such as "run:
        // null code" is the very sentence expected.
        QCOMPARE(error.error, QJsonParseError::NoError);
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(path, object, 20000);
        // The sentence is compared before the status, so a failing row first shows which key the
        // helper named.
        QCOMPARE(failureOf(reply), failure);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(true), false);
    }

    // What the application sends is still accepted: a project folder below
    // home, a size in range, a file's name.
    void soundFieldsAreAccepted()
    {
        HelperClient client(m_helper->socketPath());
        const HelperReply run = client.post(
            QStringLiteral("v1/python/run"),
            {{QStringLiteral("code"), QStringLiteral("print('ok')")}, {QStringLiteral("projectPath"), m_project.path()},
             {QStringLiteral("filename"), QStringLiteral("main script.py")},
             {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}},
            20000);
        // The exact output proves that the script ran under a file name containing a space. A
        // refusal would leave this text empty.
        QCOMPARE(run.body.value(QStringLiteral("stdout")).toString(), QStringLiteral("ok\n"));
        // 1000 columns and 1 row are the two ends of the allowed range, so both limits must be
        // inclusive.
        const HelperReply session = client.post(QStringLiteral("v1/terminal/start"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("columns"), 1000},
                                                 {QStringLiteral("rows"), 1}});
        QVERIFY2(session.body.value(QStringLiteral("ok")).toBool(), qPrintable(failureOf(session)));
        const QString id = session.body.value(QStringLiteral("sessionID")).toString();
        // One column above the limit, on a session that exists. With an unknown session the answer
        // would be about the session and the size check would not be reached.
        const HelperReply oversized = client.post(
            QStringLiteral("v1/terminal/resize"),
            {{QStringLiteral("sessionID"), id}, {QStringLiteral("columns"), 1001}, {QStringLiteral("rows"), 30}});
        QCOMPARE(failureOf(oversized), QStringLiteral("The terminal size of 1001 columns and 30 rows is out of range (1 to 1000 each)."));
        // The session opened above is closed here, so that its terminal does not stay open in the
        // helper shared with the other tests.
        QCOMPARE(client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), id}}).status, 200);
    }

private:
    std::unique_ptr<HelperProgram> m_helper;
    // Shared by the rows and the accepted requests, and removed from disk with the test object.
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperRequests)
#include "tst_helper_requests.moc"
