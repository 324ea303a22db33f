// The client against small stand-ins for the toolchain's request script run
// as a warm server: what it starts and sends, how it reads what comes back,
// one server a project for many questions, and how the server is restarted,
// stopped and ended.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <QCoro/QCoroTask>

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "LanguageClientTestSupport.h"

namespace Client = CorvelBundledLanguageServerClient;
using LanguageClientTest::FakeToolchain;
using LanguageClientTest::folderURL;
using LanguageClientTest::readAll;

namespace {

// A stand-in for "lsp-request.js --serve": it writes its arguments to
// "arguments-<pid>" in its working folder, appends each request line to
// "requests", and hands each request object (`message`, with `id` and
// `request`) to `handle`, whose helpers `answer(object)` (to the message
// being handled), `answerTo(message, object)` and `write(text)` put a line
// on standard output.
QByteArray fakeServer(const QByteArray& handle)
{
    // `handle` becomes the body of a JavaScript function, so a `return` in it leaves only the
    // current message. Input is buffered because a chunk may end inside a line or hold several:
    // after '{"id":1' nothing happens until the rest and its line feed arrive. Lines without
    // `request`, such as a cancellation, are recorded but not handled. `message` is replaced by
    // each new line, so a late answer needs answerTo with the message it kept.
    return R"(
const fs = require('fs');
fs.writeFileSync(process.cwd() + '/arguments-' + process.pid, JSON.stringify(process.argv.slice(1)));
const write = (text) => process.stdout.write(text + '\n');
let message = null;
const answerTo = (to, object) => write(JSON.stringify({ id: to.id, answer: object }));
const answer = (object) => answerTo(message, object);
let buffered = '';
process.stdin.on('data', (chunk) => {
  buffered += chunk;
  let end;
  while ((end = buffered.indexOf('\n')) >= 0) {
    const line = buffered.slice(0, end);
    buffered = buffered.slice(end + 1);
    fs.appendFileSync(process.cwd() + '/requests', line + '\n');
    message = JSON.parse(line);
    if (message.request) {
      handle(message);
    }
  }
});
process.stdin.on('end', () => process.exit(0));
function handle(message) {
)" + handle + R"(
}
)";
}

// Answers every request with `answer` (a JSON text).
QByteArray answeringWith(const QByteArray& answer)
{
    // The text is pasted in as a JavaScript expression, so an object literal with unquoted keys,
    // such as {ok: true}, works as well as strict JSON.
    return fakeServer("answer(" + answer + ");");
}

// The pids of the stand-ins that ran in `folder`, by the argument files they left.
QList<qint64> serverPids(const QString& folder)
{
    // The list is in the order of the file names, not of the starts, so with several servers only
    // its size says something reliable.
    QList<qint64> pids;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("arguments-*")}, QDir::Files)) {
        // "arguments-" is 10 characters long, so "arguments-4711" leaves "4711".
        pids.append(name.mid(10).toLongLong());
    }
    return pids;
}

// The request lines the stand-ins in `folder` read, as objects.
QList<QJsonObject> requestsRead(const QString& folder)
{
    QList<QJsonObject> requests;
    for (const QByteArray& line : readAll(folder + QStringLiteral("/requests")).split('\n')) {
        // Each line ends with a line feed, so splitting "a\n" gives "a" and an empty piece, which
        // is not a request.
        if (!line.isEmpty()) {
            requests.append(QJsonDocument::fromJson(line).object());
        }
    }
    return requests;
}

// A stand-in program for the folder's project, and the folder.
struct Served {
    // The program must be in place before the first question, since that question is what starts a
    // server.
    explicit Served(const QByteArray& program)
    {
        available = toolchain.setNodeProgram(program);
        QDir().mkpath(project);
    }
    // The servers are shared by the whole application and would outlive the test that started
    // them. Being a destructor, this also runs when a failed check or a skip returns early, and it
    // runs while the toolchain member still exists.
    ~Served() { CorvelLanguageServers::shared().shutDownAll(); }

    // Turns a failed question into a default result, which keeps the checks short where an answer
    // is expected. Use ask() where the error itself matters.
    Client::LanguageFeatureResult hover(const QString& content = QString()) const
    {
        const auto result = QCoro::waitFor(Client::languageFeature(QStringLiteral("hover"), folderURL(project),
                                                                   QUrl::fromLocalFile(project + "/a.py"), content, 0, 0, {}));
        return result.value_or(Client::LanguageFeatureResult{});
    }
    tl::expected<Client::LanguageFeatureResult, CorvelError> ask(const QString& content = QString()) const
    {
        return QCoro::waitFor(Client::languageFeature(QStringLiteral("hover"), folderURL(project),
                                                      QUrl::fromLocalFile(project + "/a.py"), content, 0, 0, {}));
    }

    // Must stay declared before `project`: members are initialised in this order, and the
    // project's path comes from the toolchain.
    FakeToolchain toolchain;
    QString project = toolchain.scratch(QStringLiteral("project"));
    // False when no node program could be set up; the tests then skip themselves instead of
    // failing.
    bool available = false;
};

}  // namespace

class TestLanguageClientProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server is the script with "--serve" (and the JIT: no --jitless),
    // in the project folder; each request is one line holding the request
    // object as the one-question script reads it.
    void requestAsTheServerReadsIt_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("newName");
        QTest::newRow("diagnostics") << QStringLiteral("diagnostics") << 0 << 0 << QString();
        QTest::newRow("completion") << QStringLiteral("completion") << 3 << 7 << QString();
        QTest::newRow("hover") << QStringLiteral("hover") << 0 << 2 << QString();
        // An empty name in this table stands for a question asked without one.
        QTest::newRow("rename") << QStringLiteral("rename") << 1 << 4 << QStringLiteral("renamed");
    }

    void requestAsTheServerReadsIt()
    {
        QFETCH(QString, feature);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, newName);
        Served served(answeringWith(R"({ok: true, diagnostics: [], stderr: ''})"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        QVERIFY(Client::isAvailable());
        QVERIFY(Client::extraPaths().isEmpty());
        const QString filePath = served.project + QStringLiteral("/app.py");
        // A character outside the basic plane, quotes and a CR LF: the text must arrive unchanged,
        // and its line breaks must not split the request line.
        const QString content = QStringLiteral("s = \"\U0001F600\"\r\nprint(s)\n");

        // Diagnostics have a call of their own that takes no position, so the zeros of that row
        // are what the request must hold by default.
        if (feature == QLatin1String("diagnostics")) {
            const auto result = QCoro::waitFor(Client::diagnostics(folderURL(served.project), QUrl::fromLocalFile(filePath), content));
            // The message may be evaluated even when the check passes, and error() may only be
            // read from a failed result, hence the condition inside it.
            QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        } else {
            const std::optional<QString> name = newName.isEmpty() ? std::nullopt : std::optional<QString>(newName);
            QVERIFY(QCoro::waitFor(Client::languageFeature(feature, folderURL(served.project), QUrl::fromLocalFile(filePath),
                                                           content, line, column, name)));
        }

        const QList<qint64> pids = serverPids(served.project);
        QCOMPARE(pids.size(), 1);
        QCOMPARE(readAll(served.project + QStringLiteral("/arguments-%1").arg(pids.first())),
                 QJsonDocument(QJsonArray{served.toolchain.requestScript(), QStringLiteral("--serve")})
                     .toJson(QJsonDocument::Compact));
        // Works because the server is still running after its answer. The kernel reports the
        // folder with symbolic links resolved, so the expected path has to be canonical too.
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pids.first())),
                 QDir(served.project).canonicalPath());
        const QList<QJsonObject> lines = requestsRead(served.project);
        QCOMPARE(lines.size(), 1);
        // Numbering starts at 1 for a new server. The cancellation test counts on the same number.
        QCOMPARE(lines.first().value(QStringLiteral("id")).toInt(), 1);
        const QJsonObject request = lines.first().value(QStringLiteral("request")).toObject();
        QCOMPARE(request.value(QStringLiteral("projectPath")).toString(), served.project);
        QCOMPARE(request.value(QStringLiteral("filePath")).toString(), filePath);
        QCOMPARE(request.value(QStringLiteral("content")).toString(), content);
        QCOMPARE(request.value(QStringLiteral("feature")).toString(), feature);
        QCOMPARE(request.value(QStringLiteral("line")).toInt(-1), line);
        QCOMPARE(request.value(QStringLiteral("column")).toInt(-1), column);
        // A missing key also reads as an empty string, so the comparison of the value alone would
        // not notice an empty "newName" sent with a hover.
        QCOMPARE(request.contains(QStringLiteral("newName")), !newName.isEmpty());
        QCOMPARE(request.value(QStringLiteral("newName")).toString(), newName);
        QCOMPARE(request.value(QStringLiteral("serverPath")).toString(), served.toolchain.serverScript());
        QCOMPARE(request.value(QStringLiteral("extraPaths")), QJsonValue(QJsonArray()));
    }

    // The application's "site-packages", then the toolchain's "python", each
    // only when it is there.
    void extraPathsInOrder_data()
    {
        QTest::addColumn<bool>("sitePackages");
        QTest::addColumn<bool>("python");
        QTest::newRow("neither") << false << false;
        QTest::newRow("site-packages") << true << false;
        QTest::newRow("python") << false << true;
        QTest::newRow("both") << true << true;
    }

    void extraPathsInOrder()
    {
        QFETCH(bool, sitePackages);
        QFETCH(bool, python);
        FakeToolchain toolchain;
        QStringList expected;
        if (sitePackages) {
            // Appending here before "python" below fixes the order the "both" row expects.
            expected << toolchain.resources() + QStringLiteral("/site-packages");
            QVERIFY(QDir().mkpath(expected.last()));
        }
        if (python) {
            expected << toolchain.root() + QStringLiteral("/python");
            QVERIFY(QDir().mkpath(expected.last()));
        }
        // A file of that name is no folder.
        if (!sitePackages) {
            // With this file in place the row "neither" still expects an empty list, so a mere
            // check that the path exists would fail it.
            ToolsTest::writeFile(toolchain.resources() + QStringLiteral("/site-packages"), "");
        }
        toolchain.point();
        QCOMPARE(Client::extraPaths(), expected);
    }

    // What a diagnostics answer turns into. `error` empty: the answer is accepted.
    void diagnosticsAnswers_data()
    {
        QTest::addColumn<QByteArray>("handle");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("ids");
        const QByteArray two =
            R"({"ok":true,"stderr":"","diagnostics":[)"
            R"({"id":"b","filePath":"/p/a.py","line":3,"column":1,"severity":"warning","message":"m2"},)"
            R"({"id":"a","filePath":"/p/a.py","relativePath":"a.py","line":1,"column":5,"severity":"error",)"
            R"("message":"m1","rule":"r"}]})";
        const auto answering = [](const QByteArray& json) { return "answer(" + json + ");"; };
        const QString invalid = QStringLiteral("Bundled Pyright returned an invalid response.");
        QTest::newRow("an answer, in its order") << answering(two) << QString() << QStringList{"b", "a"};
        // The exit waits in the callback of the write, so the text has left the process before it
        // ends. The expected error is that text without its line feed.
        QTest::newRow("ended after a line on stderr, no answer")
            << QByteArray("process.stderr.write('pyright crashed\\n', () => process.exit(1));")
            << QStringLiteral("pyright crashed") << QStringList();
        // Exit status 0 doesn't count as success when the question was never answered.
        QTest::newRow("ended without a word") << QByteArray("process.exit(0);") << invalid << QStringList();
        QTest::newRow("ok false, empty stderr") << answering(R"({"ok":false,"diagnostics":[],"stderr":""})") << invalid
                                                << QStringList();
        // A reason in "stderr" becomes the error text; the row before, with an empty one, falls
        // back to the general message.
        QTest::newRow("ok false with a reason")
            << answering(R"({"ok":false,"diagnostics":[],"stderr":"no python"})") << QStringLiteral("no python")
            << QStringList();
        // Diagnostics are decoded strictly: here "ok" is true and the list is present, yet the
        // missing key makes the whole answer invalid.
        QTest::newRow("no stderr key") << answering(R"({"ok":true,"diagnostics":[]})") << invalid << QStringList();
        QTest::newRow("no diagnostics key") << answering(R"({"ok":true,"stderr":""})") << invalid << QStringList();
        // One incomplete entry rejects the whole answer instead of being dropped from the list.
        QTest::newRow("a diagnostic without id")
            << answering(R"({"ok":true,"stderr":"","diagnostics":[{"filePath":"/p/a.py","line":1,"column":1,)"
                         R"("severity":"error","message":"m"}]})")
            << invalid << QStringList();
        QTest::newRow("not an object") << answering("[1, 2]") << invalid << QStringList();
        // Text on standard output that isn't an answer doesn't reach the error message, unlike
        // text on stderr.
        QTest::newRow("a line that is no answer, then the end")
            << QByteArray("write('Traceback (most recent call last):'); process.exit(3);") << invalid << QStringList();
    }

    void diagnosticsAnswers()
    {
        QFETCH(QByteArray, handle);
        QFETCH(QString, error);
        QFETCH(QStringList, ids);
        Served served(fakeServer(handle));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        const auto result = QCoro::waitFor(Client::diagnostics(folderURL(served.project),
                                                               QUrl::fromLocalFile(served.project + "/a.py"),
                                                               QStringLiteral("x = 1\n")));
        // Failure rows end here, because the list below may only be read from a successful result.
        if (!error.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error().localizedDescription(), error);
            QCOMPARE(result.error().domain(), CorvelBundledLanguageServerError::kDomain);
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QStringList seen;
        for (const CorvelProjectDiagnostic& diagnostic : *result) {
            seen << diagnostic.id;
        }
        QCOMPARE(seen, ids);
        // The indexes suit the one accepted row: 1 is "a", with its rule and column 5, and 0 is
        // "b", whose missing rule must decode as no value rather than as an empty string.
        QCOMPARE(result->at(1).relativePath, std::optional<QString>(QStringLiteral("a.py")));
        QCOMPARE(result->at(1).rule, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(result->at(0).rule, std::nullopt);
        QCOMPARE(result->at(1).column, 5);
    }

    // Feature answers are read leniently and returned as decoded, "ok" false included.
    void featureAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Nothing is required of a feature answer, so even this one is a result and not an error,
        // with "ok" read as false.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("ok false kept") << QByteArray(R"({"ok":false,"feature":"hover","stderr":"no symbol"})");
        QTest::newRow("hover") << QByteArray(R"({"ok":true,"feature":"hover","hover":"doc"})");
    }

    void featureAnswers()
    {
        QFETCH(QByteArray, answer);
        Served served(answeringWith(answer));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        const auto result = served.ask(QStringLiteral("x = 1\n"));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        // The expected values are read from the same JSON with Qt's defaults: a missing "ok" gives
        // false and a missing text an empty string. For "{}" that means ok false, an empty feature
        // and no hover.
        const QJsonObject sent = QJsonDocument::fromJson(answer).object();
        QCOMPARE(result->ok, sent.value(QStringLiteral("ok")).toBool());
        QCOMPARE(result->feature, sent.value(QStringLiteral("feature")).toString());
        QCOMPARE(result->stderrText, sent.value(QStringLiteral("stderr")).toString());
        // Whether a hover is there at all is checked apart from its text, since the next
        // comparison treats a missing one and an empty one alike.
        QCOMPARE(result->hover.has_value(), sent.contains(QStringLiteral("hover")));
        QCOMPARE(result->hover.value_or(QString()), sent.value(QStringLiteral("hover")).toString());
        QVERIFY(result->definitions.isEmpty() && result->references.isEmpty() && result->completions.isEmpty() &&
                result->changedFiles.isEmpty());
        QVERIFY(!result->pythonExecutable && !result->virtualEnvironment);
    }

    // Missing pieces: "unavailable" before any process starts.
    void unavailableBeforeAnyProcess_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("request script") << QStringLiteral("lsp-request.js");
        QTest::newRow("node") << QStringLiteral("node");
        QTest::newRow("server script") << QStringLiteral("pyright/langserver.index.js");
        QTest::newRow("manifest") << QStringLiteral("Toolchain.lock.json");
    }

    void unavailableBeforeAnyProcess()
    {
        QFETCH(QString, missing);
        FakeToolchain toolchain;
        const QString started = toolchain.scratch(QStringLiteral("started"));
        // This node is a shell script that leaves a file behind as soon as it runs, which makes a
        // start visible even if the client reports a failure afterwards.
        toolchain.setShellNode("touch '" + started.toUtf8() + "'\ncat >/dev/null\n");
        const QString path = missing == QLatin1String("node") ? toolchain.node() : toolchain.root() + '/' + missing;
        // Checking the removal matters: if the file had not been there, the row would say nothing
        // about that missing piece.
        QVERIFY(QFile::remove(path));
        toolchain.point();
        QVERIFY(!Client::isAvailable());

        const QUrl project = folderURL(toolchain.resources());
        const QUrl file = QUrl::fromLocalFile(toolchain.resources() + "/a.py");
        const auto diagnostics = QCoro::waitFor(Client::diagnostics(project, file, QString()));
        const auto feature =
            QCoro::waitFor(Client::languageFeature(QStringLiteral("definition"), project, file, QString(), 0, 0, {}));
        QVERIFY(!diagnostics && !feature);
        QCOMPARE(diagnostics.error().localizedDescription(),
                 QStringLiteral("The bundled Pyright language server is unavailable."));
        // Both kinds of question must fail with the same error, so its text needs checking only
        // once.
        QCOMPARE(feature.error(), diagnostics.error());
        // The failure alone would not show that it came before a start; the absence of the marker
        // file does.
        QVERIFY(!QFile::exists(started));
    }

    // One server a project: later questions go to the one the first started;
    // another project has its own.
    void oneServerAProject()
    {
        Served served(fakeServer("answer({ok: true, feature: 'hover', hover: 'pid ' + process.pid});"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // The answer holds the pid of the process that gave it, so equal texts mean the same
        // server.
        const QString first = *served.hover().hover;
        // Changed content is part of the question and not of the server's configuration, so it
        // must not cause a restart.
        QCOMPARE(*served.hover(QStringLiteral("changed")).hover, first);
        QCOMPARE(*served.hover().hover, first);
        QCOMPARE(serverPids(served.project).size(), 1);
        QCOMPARE(first, QStringLiteral("pid %1").arg(serverPids(served.project).first()));
        // All three questions were read by the one process, so none was answered from an earlier
        // result.
        QCOMPARE(requestsRead(served.project).size(), 3);

        // Another folder with the same toolchain: only the project differs, so the second server
        // can only be due to that.
        const QString other = served.toolchain.scratch(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        const auto answer = QCoro::waitFor(Client::languageFeature(QStringLiteral("hover"), folderURL(other),
                                                                   QUrl::fromLocalFile(other + "/b.py"), QString(), 0, 0, {}));
        QVERIFY(answer && answer->hover);
        QVERIFY(*answer->hover != first);
        QCOMPARE(serverPids(other).size(), 1);
    }

    // Questions answered out of order reach their own callers.
    void answersByTheirNumber()
    {
        // The first question is held until the second has come, then both are answered, last first.
        Served served(fakeServer(R"(
if (!globalThis.held) { globalThis.held = message; return; }
answer({ok: true, feature: 'hover', hover: 'second'});
answerTo(globalThis.held, {ok: true, feature: 'hover', hover: 'first'});)"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // Empty until the coroutine has stored its result, which is what the wait below looks at.
        std::optional<tl::expected<Client::LanguageFeatureResult, CorvelError>> first;
        std::optional<tl::expected<Client::LanguageFeatureResult, CorvelError>> second;
        // The folder is taken by value because the coroutine goes on after this call has returned.
        // `out` points to a local of the test, which has to outlive the task.
        auto ask = [](auto* out, QString folder) -> QCoro::Task<> {
            *out = co_await Client::languageFeature(QStringLiteral("hover"), folderURL(folder),
                                                    QUrl::fromLocalFile(folder + "/a.py"), QString(), 0, 0, {});
        };
        // A QCoro task runs at once up to its first suspension, so the questions are started in
        // this order and both are open together, which waiting for each in turn would not allow.
        auto one = ask(&first, served.project);
        auto two = ask(&second, served.project);
        QTRY_VERIFY_WITH_TIMEOUT(first && second, 20000);
        QCOMPARE(first->value().hover, std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(second->value().hover, std::optional<QString>(QStringLiteral("second")));
    }

    // A server that ended is started again by the next question, and the
    // log says so: its start, its end and the restart.
    void restartedAfterItEnded()
    {
        Served served(fakeServer(R"(
answer({ok: true, feature: 'hover', hover: 'pid ' + process.pid});
if (message.request.content === 'last') { setImmediate(() => process.exit(3)); })"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // Capturing begins before the first question, or the message about the first start would
        // be missed.
        CorvelLogCapture log;
        const QString first = *served.hover(QStringLiteral("last")).hover;
        // The exit is noticed through the event loop some time after the answer. Asking earlier
        // could still reach the server that is ending, so the test waits until the session is
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelLanguageServers::shared().session(served.project), 10000);
        const QString second = *served.hover().hover;
        QVERIFY(first != second);
        QCOMPARE(serverPids(served.project).size(), 2);
        // Messages of both levels are joined, so the checks below don't depend on which of the two
        // a message was logged at.
        const QString joined = log.messages(kolog_level::base).join(u'\n') + u'\n' +
                               log.messages(kolog_level::warning).join(u'\n');
        QVERIFY2(joined.contains(QStringLiteral("Started the language server of %1").arg(served.project)), qPrintable(joined));
        QVERIFY2(joined.contains(QStringLiteral("The language server of %1 exited with status 3").arg(served.project)),
                 qPrintable(joined));
        QVERIFY2(joined.contains(QStringLiteral("Restarting the language server of %1 after it ended").arg(served.project)),
                 qPrintable(joined));
    }

    // The interpreter a window names for its project, and the project's own
    // pyright settings, are the server's: a change starts another server.
    void restartedWhenTheConfigurationChanges()
    {
        Served served(fakeServer("answer({ok: true, feature: 'hover', hover: JSON.stringify(process.argv.slice(2))});"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // Declared before the hold, whose function refers to it, so that it is destroyed after the
        // hold.
        std::optional<QString> interpreter;
        // The hold takes a function and not a value, so assigning to `interpreter` is enough to
        // change what the next question finds. With no value, the server gets no "--python"
        // argument.
        const auto hold = CorvelLanguageServers::shared().hold(served.project, [&interpreter] { return interpreter; });
        CorvelLogCapture log;
        QCOMPARE(*served.hover().hover, QStringLiteral(R"(["--serve"])"));
        interpreter = QStringLiteral("/opt/project-env/bin/python");
        QCOMPARE(*served.hover().hover, QStringLiteral(R"(["--serve","--python","/opt/project-env/bin/python"])"));
        QCOMPARE(serverPids(served.project).size(), 2);
        // The same interpreter again: the count must stay at 2, since only a change restarts the
        // server, not the mere presence of an interpreter.
        QCOMPARE(*served.hover().hover, QStringLiteral(R"(["--serve","--python","/opt/project-env/bin/python"])"));
        QCOMPARE(serverPids(served.project).size(), 2);
        // The file appears while a server is running and no window says anything about it; the
        // next question has to notice it.
        ToolsTest::writeFile(served.project + QStringLiteral("/pyrightconfig.json"), "{}\n");
        served.hover();
        QCOMPARE(serverPids(served.project).size(), 3);
        // The list is searched for the whole message, so its exact wording counts, including the
        // reason for the restart.
        QVERIFY(log.messages(kolog_level::base)
                    .contains(QStringLiteral("[Language] Restarting the language server of %1: the interpreter changed")
                                  .arg(served.project)));
        QVERIFY(log.messages(kolog_level::base)
                    .contains(QStringLiteral("[Language] Restarting the language server of %1: the project's pyright "
                                             "settings changed")
                                  .arg(served.project)));
    }

    // The last window of a project let go: its server ends.
    void endedWithTheLastWindow()
    {
        Served served(answeringWith(R"({ok: true, feature: 'hover', hover: 'x'})"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // Two holds on one project stand for two windows. The empty function means that neither
        // names an interpreter.
        auto first = CorvelLanguageServers::shared().hold(served.project, {});
        auto second = CorvelLanguageServers::shared().hold(served.project, {});
        QVERIFY(served.ask());
        const QList<qint64> pids = serverPids(served.project);
        QCOMPARE(pids.size(), 1);
        first.reset();
        // One hold is left, so both the session and its process must still be there.
        QVERIFY(CorvelLanguageServers::shared().session(served.project));
        QVERIFY(!LanguageClientTest::processGone(pids.first()));
        second.reset();
        // The session is gone as soon as the last hold is released, but the process needs time to
        // end, so only the latter is waited for.
        QVERIFY(!CorvelLanguageServers::shared().session(served.project));
        QTRY_VERIFY_WITH_TIMEOUT(LanguageClientTest::processGone(pids.first()), 10000);
    }

    // A server that outlives its shutdown for a while (it ignores the end of
    // its input and SIGTERM) stays the application's until SIGKILL has ended
    // it, so that an application ending meanwhile still takes it along.
    void aServerBeingEndedStaysTheApplications()
    {
        Served served(fakeServer(R"(
process.on('SIGTERM', () => {});
process.stdin.removeAllListeners('end');
setInterval(() => {}, 1000);
answer({ok: true, feature: 'hover', hover: 'x'});)"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        QVERIFY(served.ask());
        // value(0) gives 0 for an empty list where first() would not be allowed, and the next
        // check turns that into a failure.
        const qint64 pid = serverPids(served.project).value(0);
        QVERIFY(pid > 0);
        CorvelLanguageServers::shared().shutDownAll();
        // A QPointer becomes null when its object is destroyed, so it can be watched without
        // touching a deleted process.
        QPointer<QProcess> process;
        // Looked up right after the shutdown, before the event loop runs again: at this point the
        // stubborn process is still alive and must be found below the application object.
        for (QProcess* candidate : QCoreApplication::instance()->findChildren<QProcess*>()) {
            if (candidate->processId() == pid) {
                process = candidate;
            }
        }
        QVERIFY2(process, "the server being ended belongs to nothing");
        QTRY_VERIFY_WITH_TIMEOUT(!process, 10000);
        // Checked after the object is gone: it must not be destroyed before its process has ended.
        QVERIFY(LanguageClientTest::processGone(pid));
    }

    // A question past the limit fails naming node; the stuck server is
    // ended with its children, and the next question gets a new one.
    void timeOutEndsTheServerAndItsChild()
    {
        Served served(fakeServer(R"(
if (message.request.content !== 'hang') { answer({ok: true, feature: 'hover', hover: 'answered'}); return; }
const { spawn } = require('child_process');
const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
fs.writeFileSync(process.cwd() + '/child', String(child.pid));)"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // A short limit keeps the test quick. It is set back straight after the question, before
        // any check, because a failed check returns from the function and would leave 3 seconds to
        // the tests that follow.
        Client::setTimeLimitForTesting(3);
        const auto result = served.ask(QStringLiteral("hang"));
        Client::setTimeLimitForTesting(Client::kTimeLimitSeconds);
        QVERIFY(!result);
        QCOMPARE(result.error().localizedDescription(), QStringLiteral("node did not finish within 3 seconds."));
        QCOMPARE(result.error().domain(), CorvelBoundedProcessError::kDomain);
        // The server and the process it spawned. A pid that could not be read becomes 0, which the
        // loop reports instead of looking for a process of that number.
        const QList<qint64> pids{serverPids(served.project).value(0), readAll(served.project + "/child").toLongLong()};
        for (const qint64 pid : pids) {
            QVERIFY(pid > 0);
            QTRY_VERIFY_WITH_TIMEOUT(LanguageClientTest::processGone(pid), 10000);
        }
        // The content is empty this time, so the new server answers instead of spawning another
        // child.
        QCOMPARE(served.hover().hover, std::optional<QString>(QStringLiteral("answered")));
        // The child ran a one-line program and left no arguments file, so only the two servers are
        // counted.
        QCOMPARE(serverPids(served.project).size(), 2);
    }

    // Stop gives up a question at once; the server goes on and answers the next.
    void cancellationLeavesTheServer()
    {
        Served served(fakeServer(R"(
if (message.request.content !== 'hang') { answer({ok: true, diagnostics: [], stderr: ''}); })"));
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        // The outer optional says whether the question has finished, the inner type how it ended.
        std::optional<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> result;
        QElapsedTimer clock;
        clock.start();
        // Parameters, not captures: the coroutine outlives the lambda object.
        auto task = [](auto* out, QString folder, auto stop) -> QCoro::Task<> {
            *out = co_await Client::diagnostics(folderURL(folder), QUrl::fromLocalFile(folder + "/a.py"),
                                                QStringLiteral("hang"), stop);
        }(&result, served.project, cancellation);
        // Waits until the server has read the question. Cancelling earlier could drop it before it
        // was sent, and there would be nothing to tell the server.
        QTRY_VERIFY_WITH_TIMEOUT(requestsRead(served.project).size() == 1, 20000);
        cancellation->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        // Shows that the cancellation ended the question: a time-out would have taken at least
        // this long.
        QVERIFY(clock.elapsed() < Client::kTimeLimitSeconds * 1000);
        QVERIFY(!*result);
        QCOMPARE(result->error(), CorvelBoundedProcessError::cancelled().toCorvelError());
        // The server heard that the question is dropped, and stays.
        QTRY_COMPARE_WITH_TIMEOUT(requestsRead(served.project).size(), 2, 10000);
        QCOMPARE(requestsRead(served.project).last(), (QJsonObject{{"cancel", 1}}));
        const auto next = QCoro::waitFor(Client::diagnostics(folderURL(served.project),
                                                             QUrl::fromLocalFile(served.project + "/a.py"), QString()));
        QVERIFY(next);
        // Still a single arguments file, so the next answer came from the server that had been
        // left with the open question.
        QCOMPARE(serverPids(served.project).size(), 1);
    }

    // The toolchain's own request script with a server that cannot start:
    // the question is told why, and the script ends, so that the next
    // question starts it again.
    void aServerThatCannotStart()
    {
        const QByteArray script = readAll(ToolsTest::builtResources() + QStringLiteral("/IDE-Toolchain/lsp-request.js"));
        // Makes sure the file was read and knows the warm mode, so that a failure further down is
        // not due to an empty or different script.
        QVERIFY(script.contains("--serve"));
        Served served(script);
        if (!served.available) {
            QSKIP("no node on this machine");
        }
        // Written after the Served was built and before the first question, so the script meets
        // the throwing server when it first starts one.
        ToolsTest::writeFile(served.toolchain.serverScript(), "throw new Error('this server does not start');\n");
        const auto result = served.ask();
        // Feature answers are returned even with "ok" false, so the failed start arrives as a
        // result that carries its reason and not as an error.
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QVERIFY(!result->ok);
        QCOMPARE(result->stderrText, QStringLiteral("Pyright could not be started: this server does not start"));
        // The session goes away only once the script has exited. If it stayed, later questions
        // would go on to a script that has no server.
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelLanguageServers::shared().session(served.project), 10000);
    }
};

CORVEL_TEST_CLASS(TestLanguageClientProcess)
#include "tst_language_client_process.moc"
