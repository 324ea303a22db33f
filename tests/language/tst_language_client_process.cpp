// The client against small stand-ins for the toolchain's node: what it
// sends, how it reads what comes back, and that no process outlives a
// request that ran too long or was stopped.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelTest.h"
#include "LanguageClientTestSupport.h"

namespace Client = CorvelBundledLanguageServerClient;
using LanguageClientTest::FakeToolchain;
using LanguageClientTest::folderURL;
using LanguageClientTest::readAll;

namespace {

QByteArray quoted(const QByteArray& text)
{
    return "'" + text + "'";
}

QByteArray quoted(const QString& text)
{
    return quoted(text.toUtf8());
}

// A node that prints `out` on standard output and `err` on standard error
// (both as printf formats) and exits with `status`.
QByteArray answering(const QByteArray& out, const QByteArray& err, int status)
{
    return "cat >/dev/null\nprintf '%s' " + quoted(out) + "\nprintf '%s' " + quoted(err) + " >&2\nexit " +
           QByteArray::number(status) + "\n";
}

// Writes the pids of the request's node and of a child it starts into
// "pids", then waits for ever.
const QByteArray kHangingProgram = R"(
const { spawn } = require('child_process');
const fs = require('fs');
const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
fs.writeFileSync(process.cwd() + '/pids', process.pid + ' ' + child.pid);
setInterval(() => {}, 1000);
)";

// The two pids the hanging program wrote, once it has written them.
QList<qint64> waitForPids(const QString& path)
{
    QList<qint64> pids;
    if (!CorvelTest::waitFor([&] { return readAll(path).split(' ').size() == 2; }, 20000)) {
        return pids;
    }
    for (const QByteArray& pid : readAll(path).split(' ')) {
        pids.append(pid.toLongLong());
    }
    return pids;
}

}  // namespace

class TestLanguageClientProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The process gets "--jitless" and the script, runs in the project folder
    // and reads the request on standard input.
    void requestAsTheProcessReadsIt_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("newName");
        QTest::newRow("diagnostics") << QStringLiteral("diagnostics") << 0 << 0 << QString();
        QTest::newRow("completion") << QStringLiteral("completion") << 3 << 7 << QString();
        QTest::newRow("hover") << QStringLiteral("hover") << 0 << 2 << QString();
        QTest::newRow("rename") << QStringLiteral("rename") << 1 << 4 << QStringLiteral("renamed");
    }

    void requestAsTheProcessReadsIt()
    {
        QFETCH(QString, feature);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, newName);
        FakeToolchain toolchain;
        QVERIFY(Client::isAvailable());
        QVERIFY(Client::extraPaths().isEmpty());
        const QString project = toolchain.scratch(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(project));
        const QString seen = toolchain.scratch(QStringLiteral("seen"));
        toolchain.setShellNode("cat > " + quoted(seen + QStringLiteral(".request")) + "\nprintf '%s\\n' \"$@\" > " +
                               quoted(seen + QStringLiteral(".arguments")) + "\npwd > " +
                               quoted(seen + QStringLiteral(".folder")) +
                               "\nprintf '{\"ok\":true,\"diagnostics\":[],\"stderr\":\"\"}'\n");
        const QString filePath = project + QStringLiteral("/app.py");
        const QString content = QStringLiteral("s = \"\U0001F600\"\r\nprint(s)\n");

        if (feature == QLatin1String("diagnostics")) {
            QVERIFY(QCoro::waitFor(Client::diagnostics(folderURL(project), QUrl::fromLocalFile(filePath), content)));
        } else {
            const std::optional<QString> name = newName.isEmpty() ? std::nullopt : std::optional<QString>(newName);
            QVERIFY(QCoro::waitFor(Client::languageFeature(feature, folderURL(project), QUrl::fromLocalFile(filePath),
                                                           content, line, column, name)));
        }

        QCOMPARE(readAll(seen + QStringLiteral(".arguments")),
                 "--jitless\n" + toolchain.requestScript().toUtf8() + "\n");
        QCOMPARE(readAll(seen + QStringLiteral(".folder")).trimmed(), QDir(project).canonicalPath().toUtf8());
        const QByteArray bytes = readAll(seen + QStringLiteral(".request"));
        QVERIFY(!bytes.contains('\n'));
        const QJsonObject request = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(request.value(QStringLiteral("projectPath")).toString(), project);
        QCOMPARE(request.value(QStringLiteral("filePath")).toString(), filePath);
        QCOMPARE(request.value(QStringLiteral("content")).toString(), content);
        QCOMPARE(request.value(QStringLiteral("feature")).toString(), feature);
        QCOMPARE(request.value(QStringLiteral("line")).toInt(-1), line);
        QCOMPARE(request.value(QStringLiteral("column")).toInt(-1), column);
        QCOMPARE(request.contains(QStringLiteral("newName")), !newName.isEmpty());
        QCOMPARE(request.value(QStringLiteral("newName")).toString(), newName);
        QCOMPARE(request.value(QStringLiteral("serverPath")).toString(), toolchain.serverScript());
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
            expected << toolchain.resources() + QStringLiteral("/site-packages");
            QVERIFY(QDir().mkpath(expected.last()));
        }
        if (python) {
            expected << toolchain.root() + QStringLiteral("/python");
            QVERIFY(QDir().mkpath(expected.last()));
        }
        // A file of that name is no folder.
        if (!sitePackages) {
            ToolsTest::writeFile(toolchain.resources() + QStringLiteral("/site-packages"), "");
        }
        toolchain.point();
        QCOMPARE(Client::extraPaths(), expected);
    }

    // What a diagnostics answer turns into. `error` empty: the answer is accepted.
    void diagnosticsAnswers_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("ids");
        const QByteArray two =
            R"({"ok":true,"stderr":"","diagnostics":[)"
            R"({"id":"b","filePath":"/p/a.py","line":3,"column":1,"severity":"warning","message":"m2"},)"
            R"({"id":"a","filePath":"/p/a.py","relativePath":"a.py","line":1,"column":5,"severity":"error",)"
            R"("message":"m1","rule":"r"}]})";
        const QString invalid = QStringLiteral("Bundled Pyright returned an invalid response.");
        QTest::newRow("an answer, in its order") << two << QByteArray() << 0 << QString() << QStringList{"b", "a"};
        QTest::newRow("non-zero exit after an answer") << two << QByteArray("noise") << 7 << QString()
                                                        << QStringList{"b", "a"};
        QTest::newRow("only a line on stderr") << QByteArray() << QByteArray("pyright crashed") << 1
                                               << QStringLiteral("pyright crashed") << QStringList();
        QTest::newRow("nothing at all") << QByteArray() << QByteArray() << 0 << invalid << QStringList();
        QTest::newRow("ok false, empty stderr") << QByteArray(R"({"ok":false,"diagnostics":[],"stderr":""})")
                                                << QByteArray("ignored") << 0 << invalid << QStringList();
        QTest::newRow("ok false with a reason") << QByteArray(R"({"ok":false,"diagnostics":[],"stderr":"no python"})")
                                                << QByteArray("ignored") << 0 << QStringLiteral("no python")
                                                << QStringList();
        QTest::newRow("no stderr key") << QByteArray(R"({"ok":true,"diagnostics":[]})") << QByteArray("process text")
                                       << 0 << QStringLiteral("process text") << QStringList();
        QTest::newRow("no diagnostics key") << QByteArray(R"({"ok":true,"stderr":""})") << QByteArray("process text")
                                            << 0 << QStringLiteral("process text") << QStringList();
        QTest::newRow("a diagnostic without id")
            << QByteArray(R"({"ok":true,"stderr":"","diagnostics":[{"filePath":"/p/a.py","line":1,"column":1,)"
                          R"("severity":"error","message":"m"}]})")
            << QByteArray("process text") << 0 << QStringLiteral("process text") << QStringList();
        QTest::newRow("not JSON") << QByteArray("Traceback") << QByteArray() << 0 << invalid << QStringList();
        QTest::newRow("stderr not UTF-8") << QByteArray() << QByteArray("\xff\xfe broken") << 1 << invalid
                                          << QStringList();
    }

    void diagnosticsAnswers()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QStringList, ids);
        FakeToolchain toolchain;
        toolchain.setShellNode(answering(out, err, status));
        const auto result = QCoro::waitFor(
            Client::diagnostics(folderURL(toolchain.resources()), QUrl::fromLocalFile(toolchain.resources() + "/a.py"),
                                QStringLiteral("x = 1\n")));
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
        QCOMPARE(result->at(1).relativePath, std::optional<QString>(QStringLiteral("a.py")));
        QCOMPARE(result->at(1).rule, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(result->at(0).rule, std::nullopt);
        QCOMPARE(result->at(1).column, 5);
    }

    // Feature answers are read leniently and returned as decoded, "ok" false included.
    void featureAnswers_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray() << 0 << QString();
        QTest::newRow("ok false kept") << QByteArray(R"({"ok":false,"feature":"hover","stderr":"no symbol"})")
                                       << QByteArray() << 0 << QString();
        QTest::newRow("hover, non-zero exit") << QByteArray(R"({"ok":true,"feature":"hover","hover":"doc"})")
                                              << QByteArray() << 2 << QString();
        QTest::newRow("only a line on stderr") << QByteArray() << QByteArray("server gone") << 1
                                               << QStringLiteral("server gone");
        QTest::newRow("nothing at all") << QByteArray() << QByteArray() << 0
                                        << QStringLiteral("Bundled Pyright returned an invalid response.");
        QTest::newRow("an array") << QByteArray("[]") << QByteArray("process text") << 0
                                  << QStringLiteral("process text");
        QTest::newRow("ok of another type") << QByteArray(R"({"ok":"yes"})") << QByteArray("process text") << 0
                                            << QStringLiteral("process text");
    }

    void featureAnswers()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, status);
        QFETCH(QString, error);
        FakeToolchain toolchain;
        toolchain.setShellNode(answering(out, err, status));
        const QUrl file = QUrl::fromLocalFile(toolchain.resources() + "/a.py");
        const auto result = QCoro::waitFor(Client::languageFeature(QStringLiteral("hover"), folderURL(toolchain.resources()),
                                                                   file, QStringLiteral("x = 1\n"), 0, 0, std::nullopt));
        if (!error.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error().localizedDescription(), error);
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        const QJsonObject sent = QJsonDocument::fromJson(out).object();
        QCOMPARE(result->ok, sent.value(QStringLiteral("ok")).toBool());
        QCOMPARE(result->feature, sent.value(QStringLiteral("feature")).toString());
        QCOMPARE(result->stderrText, sent.value(QStringLiteral("stderr")).toString());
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
        toolchain.setShellNode("touch " + quoted(started) + "\n" + answering("{}", "", 0));
        const QString path = missing == QLatin1String("node") ? toolchain.node() : toolchain.root() + '/' + missing;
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
        QCOMPARE(feature.error(), diagnostics.error());
        QVERIFY(!QFile::exists(started));
    }

    // A process past the limit is ended with its child, and the error names node.
    void timeOutEndsNodeAndItsChild()
    {
        FakeToolchain toolchain;
        if (!toolchain.setNodeProgram(kHangingProgram)) {
            QSKIP("no node on this machine");
        }
        const QString project = toolchain.scratch(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(project));
        Client::setTimeLimitForTesting(3);
        const auto result = QCoro::waitFor(Client::languageFeature(
            QStringLiteral("hover"), folderURL(project), QUrl::fromLocalFile(project + "/a.py"), QString(), 0, 0, {}));
        Client::setTimeLimitForTesting(Client::kTimeLimitSeconds);
        QVERIFY(!result);
        QCOMPARE(result.error().localizedDescription(), QStringLiteral("node did not finish within 3 seconds."));
        QCOMPARE(result.error().domain(), CorvelBoundedProcessError::kDomain);
        const QList<qint64> pids = waitForPids(project + QStringLiteral("/pids"));
        QCOMPARE(pids.size(), 2);
        for (const qint64 pid : pids) {
            QTRY_VERIFY_WITH_TIMEOUT(LanguageClientTest::processGone(pid), 5000);
        }
    }

    // Stop ends node and its child long before the limit.
    void cancellationEndsNodeAndItsChild()
    {
        FakeToolchain toolchain;
        if (!toolchain.setNodeProgram(kHangingProgram)) {
            QSKIP("no node on this machine");
        }
        const QString project = toolchain.scratch(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(project));
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        std::optional<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> result;
        QElapsedTimer clock;
        clock.start();
        // Parameters, not captures: the coroutine outlives the lambda object.
        auto task = [](auto* out, QString folder, auto stop) -> QCoro::Task<> {
            *out = co_await Client::diagnostics(folderURL(folder), QUrl::fromLocalFile(folder + "/a.py"), QString(),
                                                stop);
        }(&result, project, cancellation);
        const QList<qint64> pids = waitForPids(project + QStringLiteral("/pids"));
        QCOMPARE(pids.size(), 2);
        cancellation->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(clock.elapsed() < Client::kTimeLimitSeconds * 1000);
        QVERIFY(!*result);
        QCOMPARE(result->error(), CorvelBoundedProcessError::cancelled().toCorvelError());
        for (const qint64 pid : pids) {
            QTRY_VERIFY_WITH_TIMEOUT(LanguageClientTest::processGone(pid), 5000);
        }
    }
};

CORVEL_TEST_CLASS(TestLanguageClientProcess)
#include "tst_language_client_process.moc"
