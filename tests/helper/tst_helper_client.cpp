/*
 * Drives CorvelExternalHelperClient against a FakeHelper and compares both what the client returns
 * and which requests reached the fake. The socket cases script the replies, point a client at the
 * fake's path and run the coroutine with QCoro::waitFor, which spins the event loop so that the
 * fake in the same thread can answer. Data-driven cases put a reply or an input next to the error
 * it must lead to. The release channel cases go through a local HTTPS server and a user defaults
 * key instead.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"
#include "CorvelTestHttpsServer.h"
#include "FakeHelper.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Client = CorvelExternalHelperClient;
using Error = CorvelExternalHelperError;
using namespace Qt::StringLiterals;

namespace {

// Request bodies are expected to carry this URL as the plain path /home/u/proj, without the file
// scheme.
const QUrl kProject = QUrl::fromLocalFile(u"/home/u/proj"_s);

// A body that is not a JSON object comes back as an empty object, so a comparison with the
// expected fields fails instead of crashing.
QJsonObject bodyOf(const CorvelXPCRequestFrame& frame)
{
    return QJsonDocument::fromJson(frame.body).object();
}

// Always writes the authenticated key. Rows that need a status without that key, or without a
// version, spell out their JSON themselves.
QByteArray statusBody(const QString& version, bool authenticated = true)
{
    return jsonText({{"ok", true}, {"version", version}, {"authenticated", authenticated}});
}

// Run output and run input travel as base64 inside the JSON. Base64 text is plain ASCII, so
// reading it as Latin-1 loses nothing.
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Qt Test runs each private slot as a case; a slot with the _data suffix fills the rows, and its
// partner runs once per row. The fake and the client are locals of a case, so request counts start
// at zero for each row. QVERIFY and QCOMPARE return from the function on failure, so anything that
// has to be undone must come before them.
class TestHelperClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // fetchStatus gives an optional without an error, so an incomplete body, a refused status and
    // a missing socket all have to look the same to the caller. The handler is swapped between
    // calls while the client stays the same.
    void statusGivesNothingOnAnyFailure()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        fake.replyByPath({{"v1/status", {200, R"({"ok":true,"version":"0.5.1","authenticated":true})"}}});
        const auto status = QCoro::waitFor(client.fetchStatus());
        QVERIFY(status);
        QCOMPARE(status->version, std::optional<QString>("0.5.1"));

        // A 200 with a version is not enough: this body does not say that the helper is ok.
        fake.replyByPath({{"v1/status", {200, R"({"version":"0.5.1"})"}}});
        QVERIFY(!QCoro::waitFor(client.fetchStatus()));
        // The HTTP-like status counts before the body, so "ok":true does not rescue a 401.
        fake.replyByPath({{"v1/status", {401, R"({"ok":true})"}}});
        QVERIFY(!QCoro::waitFor(client.fetchStatus()));

        // Nothing listens at this path, so the failure here is the connection itself, not a reply.
        Client absent(CorvelTest::sandboxRoot() + u"/runtime/absent.sock"_s);
        QVERIFY(!QCoro::waitFor(absent.fetchStatus()));
    }

    // Tells apart a failure that a second try may cure from one that it cannot: a 404 ends the
    // call after one request, while a 401 is asked again once and then reported as unavailable.
    void technicalStatusRetriesOnceWhenUnavailable()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());

        fake.replyToEverything(404, {});
        QCOMPARE(QCoro::waitFor(client.fetchTechnicalStatus()).error(), Error::updateRequired());
        QCOMPARE(fake.received().size(), 1);  // no retry after a 404

        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        // The handler writes into locals by reference. That works because it runs inside waitFor
        // below, and it is replaced before the last call.
        fake.setHandler([&](const CorvelXPCRequestFrame&) {
            arrivals.append(clock.elapsed());
            return FakeReply{401, {}};
        });
        QCOMPARE(QCoro::waitFor(client.fetchTechnicalStatus()).error(), Error::unavailable());
        QCOMPARE(arrivals.size(), 2);
        // The gap is measured where the requests arrive. It has a lower bound alone: a retry
        // without a pause fails the case, a slow machine does not. The message prints the measured
        // gap.
        QVERIFY2(arrivals.at(1) - arrivals.at(0) >= 245, qPrintable(QString::number(arrivals.at(1) - arrivals.at(0))));

        // This reply is valid JSON but lacks the fields of a technical status. The kind alone is
        // compared, so the wording of the decoding error stays free to change.
        fake.replyToEverything(200, R"({"ok":true})");
        const auto undecodable = QCoro::waitFor(client.fetchTechnicalStatus());
        QCOMPARE(undecodable.error().kind(), Error::Kind::underlying);
    }

    // Each row names a client call, the one reply the fake gives and the error expected from it;
    // an empty optional stands for success. The rows depend on the status as much as on the body.
    void managementReplies_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Error>>("error");
        QTest::newRow("uninstall accepted") << QString("uninstall") << 202 << QByteArray(R"({"ok":true,"message":"bye"})") << std::optional<Error>();
        // The same body as in the row above, but with 200 instead of 202: an uninstall counts as
        // started at 202 alone, and the message in the body does not help.
        QTest::newRow("uninstall with 200") << QString("uninstall") << 200 << QByteArray(R"({"ok":true,"message":"bye"})")
                                            << std::optional<Error>(Error::uninstallFailed("Corvel Helper could not start its uninstaller."));
        QTest::newRow("uninstall 404") << QString("uninstall") << 404 << QByteArray()
                                       << std::optional<Error>(Error::uninstallFailed("Update Corvel Helper before uninstalling it from the app."));
        // An empty stderr is still an answer and is passed on as it is. The default text is for a
        // reply without the key, as the next row shows.
        QTest::newRow("restart empty stderr") << QString("restart") << 500 << QByteArray(R"({"ok":false,"stderr":""})")
                                              << std::optional<Error>(Error::restartFailed(""));
        QTest::newRow("restart no stderr") << QString("restart") << 500 << QByteArray(R"({"ok":false})")
                                           << std::optional<Error>(Error::restartFailed("Corvel Helper could not restart."));
        // The status fits but "ok" is false, so the restart failed. The error takes its text from
        // stderr and not from message.
        QTest::newRow("restart not ok at 202") << QString("restart") << 202 << QByteArray(R"({"ok":false,"message":"m","stderr":"busy"})")
                                               << std::optional<Error>(Error::restartFailed("busy"));
        QTest::newRow("mcp 401") << QString("mcp") << 401 << QByteArray() << std::optional<Error>(Error::unauthorized());
        QTest::newRow("mcp 404") << QString("mcp") << 404 << QByteArray()
                                 << std::optional<Error>(Error::mcpFailed("Update to Corvel Helper 0.3.3 or later to manage MCP independently."));
        // Switching MCP succeeds at 200, where uninstalling needs 202.
        QTest::newRow("mcp switched") << QString("mcp") << 200 << QByteArray(R"({"ok":true,"installed":true,"enabled":true,"message":"on"})")
                                      << std::optional<Error>();
    }
    void managementReplies()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Error>, error);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyToEverything(status, body);
        Client client(fake.socketPath());
        std::optional<Error> got;
        // The three calls need not share a result type, so each branch reduces its result to an
        // optional error that can be compared in one place. A name other than the first two ends
        // in the MCP branch.
        if (operation == "uninstall") {
            const auto r = QCoro::waitFor(client.uninstallHelper());
            got = r ? std::nullopt : std::optional<Error>(r.error());
        } else if (operation == "restart") {
            const auto r = QCoro::waitFor(client.restartHelper());
            got = r ? std::nullopt : std::optional<Error>(r.error());
        } else {
            const auto r = QCoro::waitFor(client.setMCPEnabled(true));
            got = r ? std::nullopt : std::optional<Error>(r.error());
            // The whole object is compared, so an extra key would fail as well.
            QCOMPARE(bodyOf(fake.received().first()), (QJsonObject{{"enabled", true}}));
        }
        QCOMPARE(got, error);
        // first() needs at least one request. The rows all expect the call to be sent, even those
        // that end in an error.
        QCOMPARE(fake.received().first().method, QString("POST"));
    }

    // Covers a successful install, a failed one, a helper that does not know the path, and names
    // refused before sending. The progress list is cleared between the first two, so that each
    // sees just its own lines.
    void installPackageReportsAndChecks()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        QStringList progress;
        auto report = [&](const QString& text) { progress.append(text); };

        fake.replyToEverything(200, R"({"ok":true,"exitCode":0,"stdout":"done","stderr":"","virtualEnvironment":"/p/.venv"})");
        const auto installed = QCoro::waitFor(client.installPackage("requests", kProject, std::nullopt, {}, report));
        QVERIFY(installed);
        QCOMPARE(installed->first, QString("done"));
        QCOMPARE(progress, (QStringList{"Installing requests with Corvel Helper...", "\u2713 requests installed in /p/.venv"}));
        // No interpreter was chosen, so the body has no customInterpreterPath key at all; an empty
        // one would fail this comparison.
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"package", "requests"}, {"projectPath", "/home/u/proj"}}));

        progress.clear();
        // The request itself went through with 200, but pip failed and wrote nothing. With both
        // texts empty the message is built from the exit code, and it serves as the error and as
        // the last progress line.
        fake.replyToEverything(200, R"({"ok":false,"exitCode":2,"stdout":"","stderr":""})");
        const auto failed = QCoro::waitFor(client.installPackage("nosuch", kProject, QString("/opt/py/bin/python3"), {}, report));
        QCOMPARE(failed.error(), Error::installFailed("Helper install failed with exit code 2"));
        QCOMPARE(progress, (QStringList{"Installing nosuch with selected custom Python...", "Helper install failed with exit code 2"}));
        QCOMPARE(bodyOf(fake.received().last()).value("customInterpreterPath").toString(), QString("/opt/py/bin/python3"));

        fake.replyToEverything(404, {});
        // The progress callback is left out here, which the client has to allow. A 404 on this
        // path gives invalidResponse, not the request to update.
        QCOMPARE(QCoro::waitFor(client.installPackage("x", kProject, std::nullopt, {})).error(), Error::invalidResponse());

        // Texts that pip would read as options, or that span lines, never leave the client.
        const qsizetype sent = fake.received().size();
        // Leading blanks do not hide the dash: the second text is refused like the first. A null
        // string is refused too. The count taken before the loop must still hold after it, which
        // shows that none of the four was sent.
        for (const QString& refused : {u"-r requirements.txt"_s, u"  --index-url=https://evil"_s, QString(), u"a\nb"_s}) {
            QCOMPARE(QCoro::waitFor(client.installPackage(refused, kProject, std::nullopt, {})).error(),
                     Error::installFailed("Invalid package name."));
        }
        QCOMPARE(fake.received().size(), sent);
    }

    // The second argument of projectEnvironment chooses the request: false reads the environment,
    // true asks for the .venv to be created. The path, the body and the handling of "ok":false are
    // checked for both.
    void projectEnvironmentRules()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        const QByteArray environment = R"({"ok":true,"projectPath":"/home/u/proj","pythonExecutable":"/home/u/proj/.venv/bin/python","venvExists":true})";
        fake.replyToEverything(200, environment);
        QVERIFY(QCoro::waitFor(client.projectEnvironment(kProject, false, QString("/opt/py"))));
        QCOMPARE(fake.received().last().path, QString("/v1/project/environment"));
        QCOMPARE(bodyOf(fake.received().last()).value("customInterpreterPath").toString(), QString("/opt/py"));
        // The same custom interpreter is passed again, but creating the .venv does not use it: the
        // body compared below holds projectPath and nothing else.
        QVERIFY(QCoro::waitFor(client.projectEnvironment(kProject, true, QString("/opt/py"))));
        QCOMPARE(fake.received().last().path, QString("/v1/project/ensure-venv"));
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"projectPath", "/home/u/proj"}}));

        // replace changes its object in place, so it works on a copy and the constant stays whole.
        // Without any stderr there are no words to show, which leaves invalidResponse.
        fake.replyToEverything(200, QByteArray(environment).replace("\"ok\":true", "\"ok\":false"));
        QCOMPARE(QCoro::waitFor(client.projectEnvironment(kProject, false, std::nullopt)).error(), Error::invalidResponse());
        // A failure the helper says in words keeps them: the alert shows why the .venv was not made.
        fake.replyToEverything(200, R"({"ok":false,"projectPath":"/home/u/proj","pythonExecutable":"","venvExists":false,)"
                                    R"("stderr":"Could not create /home/u/proj/.venv: ensurepip is not available.\n"})");
        const auto failed = QCoro::waitFor(client.projectEnvironment(kProject, true, std::nullopt));
        // The line break that ends the helper's stderr is gone from the error.
        QCOMPARE(failed.error(), Error::installFailed(u"Could not create /home/u/proj/.venv: ensurepip is not available."_s));
        // Turning the error into the application's own type adds no prefix or other words.
        QCOMPARE(failed.error().toCorvelError().localizedDescription(),
                 u"Could not create /home/u/proj/.venv: ensurepip is not available."_s);
    }

    // The editor tools: the .venv is created unless a custom interpreter is
    // chosen, only the missing tools are installed (pyright unless pyright
    // or basedpyright is there), and the environment is read again.
    void ensureLanguageServerTools_data()
    {
        // "installed" is what the fake reports as present, "paths" the requests in the order of
        // their arrival, and "packages" the names that go to pip, also in order.
        QTest::addColumn<std::optional<QString>>("custom");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("packages");
        const QString ensure = u"/v1/project/ensure-venv"_s;
        const QString read = u"/v1/project/environment"_s;
        const QString pip = u"/v1/pip/install"_s;
        // Nothing is installed, so three installs stand between creating the .venv and reading it
        // again: five requests in all.
        QTest::newRow("new .venv") << std::optional<QString>() << QStringList()
                                   << QStringList{ensure, pip, pip, pip, read}
                                   << QStringList{"pyright", "pytest", "coverage"};
        // basedpyright takes the place of pyright and pytest is there, so coverage is the one
        // install left.
        QTest::newRow("basedpyright serves") << std::optional<QString>() << QStringList{"basedpyright", "pytest"}
                                             << QStringList{ensure, pip, read} << QStringList{"coverage"};
        // Package names are compared without regard to case. Nothing is missing, yet the
        // environment is still read a second time.
        QTest::newRow("names as pip writes them")
            << std::optional<QString>() << QStringList{"PyRight", "PyTest", "Coverage"} << QStringList{ensure, read}
            << QStringList();
        // With a custom interpreter the first request reads the environment instead of creating a
        // .venv. pyright is present, so two installs follow.
        QTest::newRow("custom interpreter") << std::optional<QString>(u"/opt/py/bin/python3"_s)
                                            << QStringList{"pyright"} << QStringList{read, pip, pip, read}
                                            << QStringList{"pytest", "coverage"};
    }
    void ensureLanguageServerTools()
    {
        QFETCH(std::optional<QString>, custom);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, packages);
        FakeHelper fake;
        QVERIFY(fake.listen());
        int reads = 0;
        // An install always succeeds here; any other path counts as a read, including the one that
        // creates the .venv. The fake reports the same packages both times, so the client has to
        // decide on the installs from the first answer.
        fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/pip/install") {
                return FakeReply{200, R"({"ok":true,"exitCode":0,"stdout":"","stderr":"","virtualEnvironment":"/p/.venv"})"};
            }
            // The second read tells the installs apart from the first.
            QJsonObject environment{{"ok", true}, {"projectPath", "/home/u/proj"}, {"pythonExecutable", "/p/.venv/bin/python"},
                                    {"venvExists", true}, {"installedPackages", QJsonArray::fromStringList(installed)},
                                    {"pythonVersion", u"read %1"_s.arg(++reads)}};
            return FakeReply{200, jsonText(environment)};
        });
        Client client(fake.socketPath());
        QStringList progress;
        const auto result =
            QCoro::waitFor(client.ensureLanguageServerTools(kProject, custom, {}, [&](const QString& text) { progress.append(text); }));
        QVERIFY(result);
        // The first answer carries "read 1" and the one after the installs "read 2", so the
        // environment handed back must be the later one.
        QCOMPARE(result->pythonVersion, std::optional<QString>(u"read 2"_s));
        QCOMPARE(fake.receivedPaths(), paths);
        QStringList sent;
        QStringList expectedProgress;
        for (const CorvelXPCRequestFrame& frame : fake.received()) {
            const QJsonObject body = bodyOf(frame);
            // A custom interpreter goes with every request but the one that creates the .venv.
            QCOMPARE(body.value("customInterpreterPath").toString(), frame.path == "/v1/project/ensure-venv" ? QString() : custom.value_or(QString()));
            if (frame.path == "/v1/pip/install") {
                // The name has to be appended before the next statement, which takes it back with
                // sent.last().
                sent.append(body.value("package").toString());
                expectedProgress << u"Installing %1 with %2..."_s.arg(sent.last(), custom ? u"selected custom Python"_s : u"Corvel Helper"_s)
                                 << u"\u2713 %1 installed in /p/.venv"_s.arg(sent.last());
            }
        }
        QCOMPARE(sent, packages);
        // The expected lines come from install requests alone: creating or reading the environment
        // must not report progress.
        QCOMPARE(progress, expectedProgress);
    }

    // The first failure ends the work: no later install, no second read.
    void ensureLanguageServerToolsStopsAtTheFirstFailure()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The reply has no installedPackages key. The client takes that as nothing installed,
        // which is why the installs below are tried at all.
        const QByteArray environment = R"({"ok":true,"projectPath":"/home/u/proj","pythonExecutable":"/p/.venv/bin/python","venvExists":true})";
        fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/pip/install") {
                const bool pytest = bodyOf(frame).value("package").toString() == "pytest";
                // pyright comes first and succeeds, pytest comes second and fails. coverage would
                // be third and must not be asked for. The successful reply names no
                // virtualEnvironment, which does not stop the work.
                return FakeReply{200, pytest ? R"({"ok":false,"exitCode":1,"stdout":"","stderr":"No matching distribution"})"
                                             : R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})"};
            }
            return FakeReply{200, environment};
        });
        Client client(fake.socketPath());
        const auto failed = QCoro::waitFor(client.ensureLanguageServerTools(kProject, std::nullopt, {}));
        QCOMPARE(failed.error(), Error::installFailed("No matching distribution"));
        // Two installs and no closing read of /v1/project/environment.
        QCOMPARE(fake.receivedPaths(), (QStringList{"/v1/project/ensure-venv", "/v1/pip/install", "/v1/pip/install"}));

        // An environment that cannot be made installs nothing.
        fake.replyToEverything(200, QByteArray(environment).replace("\"ok\":true", "\"ok\":false"));
        const qsizetype before = fake.received().size();
        QCOMPARE(QCoro::waitFor(client.ensureLanguageServerTools(kProject, std::nullopt, {})).error(), Error::invalidResponse());
        // The one added request is the attempt to create the .venv.
        QCOMPARE(fake.received().size(), before + 1);
    }

    // A 404 means that the helper does not know the path, but what the user is told depends on the
    // feature. Some calls ask for an update, some report an invalid response, and the service
    // calls name the version they need in an error of their own kind.
    void notFoundByPathFamily_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<Error>("error");
        QTest::newRow("run stream") << QString("run") << Error::updateRequired();
        QTest::newRow("terminal") << QString("terminal") << Error::updateRequired();
        QTest::newRow("debug") << QString("debug") << Error::updateRequired();
        QTest::newRow("environment") << QString("environment") << Error::invalidResponse();
        // The buffered run differs from the streaming run in the first row, although both start
        // Python code.
        QTest::newRow("buffered run") << QString("buffered") << Error::invalidResponse();
        QTest::newRow("git") << QString("git") << Error::updateRequired();
        QTest::newRow("github") << QString("github") << Error::updateRequired();
        QTest::newRow("docker") << QString("docker")
                                << Error::dockerFailed("Docker Services requires Corvel Helper 0.3.2 or later. Update the Helper, then click Check Again.");
        QTest::newRow("gcloud") << QString("gcloud")
                                << Error::gcloudFailed("GCP Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again.");
        QTest::newRow("aws list") << QString("aws")
                                  << Error::awsFailed("AWS Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again.");
        QTest::newRow("azure command") << QString("azure")
                                       << Error::azureFailed("Azure Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again.");
        QTest::newRow("language") << QString("language") << Error::updateRequired();
    }
    void notFoundByPathFamily()
    {
        QFETCH(QString, family);
        QFETCH(Error, error);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyToEverything(404, {});
        Client client(fake.socketPath());
        // A generic lambda, since the calls below return results of different types. A success
        // turns into a default Error, which is then compared with the row's error like any other.
        auto errorOf = [](const auto& result) { return result ? Error() : result.error(); };
        Error got;
        // Each family name picks one call that stands for its group. A row with a name not listed
        // here would send nothing and compare a default Error.
        if (family == "run") {
            got = errorOf(QCoro::waitFor(client.postRunStreamRequest(u"v1/python/run/read"_s, {})));
        } else if (family == "terminal") {
            got = errorOf(QCoro::waitFor(client.readTerminal(u"s"_s, 0)));
        } else if (family == "debug") {
            got = errorOf(QCoro::waitFor(client.readDebugOutput(u"s"_s, 0, 0)));
        } else if (family == "environment") {
            got = errorOf(QCoro::waitFor(client.projectEnvironment(kProject, false, std::nullopt)));
        } else if (family == "buffered") {
            got = errorOf(QCoro::waitFor(client.runPythonBuffered("", kProject, std::nullopt, std::nullopt, false, std::nullopt)));
        } else if (family == "git") {
            // The request is filled by position: the project path and operation come first, the
            // request id last. The empty braces between them are fields that a status command does
            // not fill.
            got = errorOf(QCoro::waitFor(client.runGitCommand({"/p", CorvelHelperProtocol::GitOperation::status, {}, {}, {}, {}, {}, {}, {}, {}, {}, "ID"}, 20)));
        } else if (family == "github") {
            got = errorOf(QCoro::waitFor(client.switchGitHubAccount(u"me"_s)));
        } else if (family == "docker") {
            got = errorOf(QCoro::waitFor(client.dockerStatus(kProject)));
        } else if (family == "gcloud") {
            got = errorOf(QCoro::waitFor(client.fetchGCloudProjects()));
        } else if (family == "aws") {
            // The service name in the last argument goes with the error kind: "AWS" leads to
            // awsFailed here, "Azure" to azureFailed in the next branch.
            got = errorOf(QCoro::waitFor(client.fetchCloudResources(u"POST"_s, u"v1/aws/ec2/instances"_s, QJsonObject(), u"AWS"_s)));
        } else if (family == "azure") {
            got = errorOf(QCoro::waitFor(client.cloudCommand(u"POST"_s, u"v1/azure/login"_s, std::nullopt, u"Azure"_s, 605)));
        } else if (family == "language") {
            got = errorOf(QCoro::waitFor(client.requestLanguageFeature(kProject, QUrl::fromLocalFile("/home/u/proj/a.py"), "", 0, 0,
                                                                       "hover", std::nullopt, std::nullopt)));
        }
        QCOMPARE(got, error);
    }

    // "error" is the outcome of asking for "minimum" directly. "debugStarts" is the outcome of a
    // debug start, which has a minimum of its own, so the two columns can differ within a row.
    void versionGates_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<std::optional<Error>>("error");
        QTest::addColumn<bool>("debugStarts");
        QTest::newRow("no answer") << QByteArray("not json") << QString("0.5.0") << std::optional<Error>(Error::unavailable()) << false;
        QTest::newRow("not ok") << QByteArray(R"({"ok":false,"version":"9.0","authenticated":true})") << QString("0.5.0")
                                << std::optional<Error>(Error::unavailable()) << false;
        // A status without the authenticated key is treated like one that says false. The high
        // version does not matter then.
        QTest::newRow("not authenticated") << QByteArray(R"({"ok":true,"version":"9.0"})") << QString("0.5.0")
                                           << std::optional<Error>(Error::unavailable()) << false;
        // The helper answered and is authenticated, but a missing version cannot meet a minimum,
        // so the advice is to update rather than that it is unavailable.
        QTest::newRow("no version") << QByteArray(R"({"ok":true,"authenticated":true})") << QString("0.5.0")
                                    << std::optional<Error>(Error::updateRequired()) << false;
        // The direct question fails because 0.5.0 is less than 0.5.1, yet the debug start goes
        // through, since 0.5.0 is enough for it.
        QTest::newRow("0.5.0 below 0.5.1") << statusBody("0.5.0") << QString("0.5.1") << std::optional<Error>(Error::updateRequired()) << true;
        QTest::newRow("0.5.0 at 0.5.0") << statusBody("0.5.0") << QString("0.5.0") << std::optional<Error>() << true;
        // The parts compare as numbers: 10 is more than 5. Compared as text, "0.10.0" would sort
        // before "0.5.0" and fail.
        QTest::newRow("0.10.0 above 0.5.0") << statusBody("0.10.0") << QString("0.5.0") << std::optional<Error>() << true;
        QTest::newRow("0.4.9 below 0.5.0") << statusBody("0.4.9") << QString("0.5.0") << std::optional<Error>(Error::updateRequired()) << false;
        // Missing parts are not filled with zeros, so "0.5" ranks below "0.5.0".
        QTest::newRow("0.5 is a prefix of 0.5.0") << statusBody("0.5") << QString("0.5.0") << std::optional<Error>(Error::updateRequired()) << false;
        // The version would pass; authentication fails first and decides the error.
        QTest::newRow("authenticated false") << statusBody("0.9.0", false) << QString("0.5.0") << std::optional<Error>(Error::unavailable()) << false;
    }

    // The debug requests' replies, whatever the helper could answer.
    void debugRequestReplies_data()
    {
        // The status and body here are given to all the debug paths, while the version check
        // before a start gets its own good reply. Each row must lead to the same error for the
        // three calls that return one.
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Error>("error");
        QTest::newRow("not ok, no text") << qint64(200) << QByteArray(R"({"ok":false})")
                                         << Error::debugFailed("Corvel Helper could not complete the debug request");
        // As with a restart, an empty stderr is kept and just a missing one is replaced by the
        // default text.
        QTest::newRow("not ok, empty text") << qint64(200) << QByteArray(R"({"ok":false,"stderr":""})") << Error::debugFailed("");
        QTest::newRow("not ok, text") << qint64(200) << QByteArray(R"({"ok":false,"stderr":"Debug session was not found"})")
                                      << Error::debugFailed("Debug session was not found");
        // Text that is not JSON means that no helper answered, so the error is unavailable. The
        // array in the next row is JSON of the wrong shape and gives invalidResponse.
        QTest::newRow("not JSON") << qint64(200) << QByteArray("<html>") << Error::unavailable();
        QTest::newRow("JSON array") << qint64(200) << QByteArray("[]") << Error::invalidResponse();
        QTest::newRow("not found") << qint64(404) << QByteArray() << Error::updateRequired();
        QTest::newRow("not authorized") << qint64(401) << QByteArray() << Error::unauthorized();
        // The body claims success, but the status is checked before it.
        QTest::newRow("server error") << qint64(500) << QByteArray(R"({"ok":true})") << Error::invalidResponse();
    }
    void debugRequestReplies()
    {
        QFETCH(qint64, status);
        QFETCH(QByteArray, reply);
        QFETCH(Error, error);
        FakeHelper fake;
        QVERIFY(fake.listen());
        // Starting a session asks for the status first. With a poor status there, the start would
        // end at the version gate and the scripted debug reply would never be seen.
        fake.replyByPath({{"v1/status", {200, statusBody("0.5.1")}},
                          {"v1/debug/start", {status, reply}},
                          {"v1/debug/write", {status, reply}},
                          {"v1/debug/read", {status, reply}},
                          {"v1/debug/close", {status, reply}}});
        Client client(fake.socketPath());
        QCOMPARE(QCoro::waitFor(client.startDebugSession(kProject, kProject, std::nullopt, "/b")).error(), error);
        QCOMPARE(QCoro::waitFor(client.writeDebugMessage("s", "{}")).error(), error);
        QCOMPARE(QCoro::waitFor(client.readDebugOutput("s", 0, 0)).error(), error);
        // Closing is quiet whatever comes back.
        QCoro::waitFor(client.closeDebugSession("s"));
        // Closing has no result to compare, so the proof is that the request went out, even in
        // rows where each reply is an error.
        QCOMPARE(fake.receivedPaths().last(), QString("/v1/debug/close"));
    }

    // Checks both directions of a debug start: which keys the client sends and which it insists on
    // in the reply.
    void debugStartBodyAndReply_data()
    {
        QTest::addColumn<std::optional<QString>>("custom");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("started");
        const QByteArray whole = R"({"ok":true,"sessionID":"d1","pythonExecutable":"/py","workingDirectory":"/w"})";
        QTest::newRow("no custom interpreter") << std::optional<QString>() << whole << true;
        QTest::newRow("custom interpreter") << std::optional<QString>("/opt/py/bin/python3") << whole << true;
        // A reply that says ok but lacks one of the expected fields is no started session.
        QTest::newRow("no working directory") << std::optional<QString>()
                                              << QByteArray(R"({"ok":true,"sessionID":"d1","pythonExecutable":"/py"})") << false;
        // The number is not turned into the text "1"; a field of the wrong type counts as invalid.
        QTest::newRow("session id not text") << std::optional<QString>()
                                             << QByteArray(R"({"ok":true,"sessionID":1,"pythonExecutable":"/py","workingDirectory":"/w"})")
                                             << false;
    }
    void debugStartBodyAndReply()
    {
        QFETCH(std::optional<QString>, custom);
        QFETCH(QByteArray, reply);
        QFETCH(bool, started);
        FakeHelper fake;
        QVERIFY(fake.listen());
        // 0.5.0 is the lowest version in these tables at which a debug start is sent.
        fake.replyByPath({{"v1/status", {200, statusBody("0.5.0")}}, {"v1/debug/start", {200, reply}}});
        Client client(fake.socketPath());
        // The project and the working directory differ on purpose, so that mixing them up would
        // show in the body.
        const auto start = QCoro::waitFor(client.startDebugSession(QUrl::fromLocalFile("/p"), QUrl::fromLocalFile("/p/src"),
                                                                   custom, "/toolchain/python"));
        QCOMPARE(bool(start), started);
        if (!start) {
            QCOMPARE(start.error(), Error::invalidResponse());
        }
        QJsonObject expected{{"projectPath", "/p"}, {"workingDirectoryPath", "/p/src"}, {"bundledDebugpyPath", "/toolchain/python"}};
        if (custom) {
            expected.insert("customInterpreterPath", *custom);
        }
        // Without a custom interpreter the key is absent, not null or empty.
        QCOMPARE(bodyOf(fake.received().last()), expected);
    }
    // Asks the gate directly first, then goes through a call that has a gate inside, with the same
    // status reply behind both.
    void versionGates()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, minimum);
        QFETCH(std::optional<Error>, error);
        QFETCH(bool, debugStarts);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyByPath({{"v1/status", {200, status}},
                          {"v1/debug/start", {200, R"({"ok":true,"sessionID":"d1","pythonExecutable":"/py","workingDirectory":"/w"})"}},
                          {"v1/git/command", {200, R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})"}}});
        Client client(fake.socketPath());
        const auto gate = QCoro::waitFor(client.requireHelperVersion(minimum));
        QCOMPARE(gate ? std::optional<Error>() : std::optional<Error>(gate.error()), error);

        // The gated requests are sent only past their gate.
        const auto debug = QCoro::waitFor(client.startDebugSession(kProject, kProject, std::nullopt, "/bundle/debugpy"));
        QCOMPARE(bool(debug), debugStarts);
        // The path list is compared as well as the result: a refused start must fail before its
        // request is sent, not after.
        QCOMPARE(fake.receivedPaths().contains("/v1/debug/start"), debugStarts);
        if (debug) {
            // The fields are in the order session id, interpreter, working directory, as the
            // scripted reply names them.
            QCOMPARE(*debug, (Client::DebugSessionStart{"d1", "/py", "/w"}));
        }
    }

    // Paths are relative to the project. The accepted rows must reach the helper, and the refused
    // ones must fail in the client.
    void markResolvedChecksItsPathAfterTheGate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("plain") << QString("src/a.py") << true;
        // The name merely begins with two dots. A component is refused when it is exactly "..", so
        // a plain search for that text would be too strict.
        QTest::newRow("dots in a name") << QString("src/..hidden/a.py") << true;
        QTest::newRow("empty") << QString("") << false;
        QTest::newRow("absolute") << QString("/etc/passwd") << false;
        // The ".." parts would lead out: src goes down one level and the two parents go up two.
        QTest::newRow("parent") << QString("src/../../x") << false;
        QTest::newRow("control character") << QString("a\tb") << false;
    }
    void markResolvedChecksItsPathAfterTheGate()
    {
        QFETCH(QString, path);
        QFETCH(bool, sent);
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The version is high enough for the gate in each row, so a refusal can come from the path
        // alone.
        fake.replyByPath({{"v1/status", {200, statusBody("0.5.1")}},
                          {"v1/git/command", {200, R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})"}}});
        Client client(fake.socketPath());
        const auto result = QCoro::waitFor(client.gitMarkResolved(kProject, path));
        QCOMPARE(bool(result), sent);
        QCOMPARE(fake.receivedPaths().contains("/v1/git/command"), sent);
        if (!sent) {
            QCOMPARE(result.error(), Error::gitFailed("Git received an invalid project path."));
        } else {
            const QJsonObject body = bodyOf(fake.received().last());
            // Git has no separate command for a resolved conflict: marking it means staging the
            // file, with that single path in the list.
            QCOMPARE(body.value("operation").toString(), QString("stage"));
            QCOMPARE(body.value("paths").toArray(), QJsonArray{path});
        }
    }

    // Follows how a git reply becomes an error: stderr without the blanks around it, then the exit
    // code if nothing is left, and invalidResponse when a reply lacks its texts.
    void gitReplies()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        // The request id is the last field, and the same request is reused for the three runs.
        const Client::GitCommandRequest status{"/p", CorvelHelperProtocol::GitOperation::status, {}, {}, {}, {}, {}, {}, {}, {}, {}, Client::makeRequestID()};

        fake.replyToEverything(200, R"({"ok":false,"exitCode":128,"stdout":"","stderr":"  fatal: not a repository\n"})");
        QCOMPARE(QCoro::waitFor(client.runGitCommand(status, 20)).error(), Error::gitFailed("fatal: not a repository"));
        // A single blank is trimmed to nothing, so the message falls back to the exit code.
        fake.replyToEverything(200, R"({"ok":false,"exitCode":1,"stdout":"","stderr":" "})");
        QCOMPARE(QCoro::waitFor(client.runGitCommand(status, 20)).error(), Error::gitFailed("Git command failed (exit code 1)."));
        // "ok":true and an exit code are not enough: the reply has no stdout or stderr, so it
        // cannot be handed on as output.
        fake.replyToEverything(200, R"({"ok":true,"exitCode":0})");
        QCOMPARE(QCoro::waitFor(client.runGitCommand(status, 20)).error(), Error::invalidResponse());
        // QJsonObject returns its keys sorted, which is why operation comes first. The fields left
        // empty in the request are absent from the body.
        QCOMPARE(bodyOf(fake.received().last()).keys(), (QStringList{"operation", "projectPath", "requestID"}));
    }

    // Fetch needs 0.5.0. The "0.5" row shows again that a shorter version is not filled up with
    // zeros.
    void gitVersionGates_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("sent");
        QTest::newRow("0.4.9") << QString("0.4.9") << false;
        QTest::newRow("0.5") << QString("0.5") << false;
        QTest::newRow("0.5.0") << QString("0.5.0") << true;
        QTest::newRow("0.10.0") << QString("0.10.0") << true;
    }
    void gitVersionGates()
    {
        QFETCH(QString, version);
        QFETCH(bool, sent);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyByPath({{"v1/status", {200, statusBody(version)}},
                          {"v1/git/command", {200, R"({"ok":true,"exitCode":0,"stdout":" fetched \n","stderr":""})"}}});
        Client client(fake.socketPath());
        const auto fetched = QCoro::waitFor(client.gitFetch(kProject));
        QCOMPARE(fake.receivedPaths().contains("/v1/git/command"), sent);
        if (sent) {
            // The output arrives with its blanks and line break, untrimmed, unlike error texts.
            // value_or makes a failed fetch show up as a mismatch instead of reading a value that
            // is not there.
            QCOMPARE(fetched.value_or("<error>"), QString(" fetched \n"));
        } else {
            QCOMPARE(fetched.error(), Error::updateRequired());
        }
        // Push names no minimum version.
        QVERIFY(QCoro::waitFor(client.gitPush(kProject)));
    }

    // The caller's cancel while a push is out: one stop request naming it,
    // however often it is pressed; the push still ends with the reply.
    void cancellingAGitRequest()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The push stays unanswered until answerHeld below, while a stop request is answered at
        // once. This keeps the push open during the cancel.
        fake.setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/git/command") {
                return std::nullopt;  // held
            }
            return FakeReply{200, R"({"ok":true,"stopped":true,"message":""})"};
        });
        Client client(fake.socketPath());
        auto cancellation = std::make_shared<Client::GitCancellation>();
        std::optional<Client::Result<QString>> result;
        // The coroutine starts at once and runs on while the test goes on. It takes what it needs
        // as parameters, because captures would live in the lambda object, which is gone at the
        // end of this statement while the coroutine is still suspended.
        [](Client& client, Client::GitCancellationPointer cancellation,
           std::optional<Client::Result<QString>>& result) -> QCoro::Task<> {
            result = co_await client.gitPush(kProject, cancellation);
        }(client, cancellation, result);
        // Wait until the push has reached the fake before cancelling, or there would be no request
        // out to stop.
        QTRY_COMPARE_WITH_TIMEOUT(fake.receivedPaths(), QStringList{"/v1/git/command"}, 10000);
        cancellation->cancel();
        cancellation->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(fake.receivedPaths(), (QStringList{"/v1/git/command", "/v1/python/stop"}), 10000);
        // The push's own id is read back from its body, so that the stop request can be checked to
        // name exactly this push.
        const QString id = bodyOf(fake.received().first()).value("requestID").toString();
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"requestID", id}}));
        // The stop request alone does not finish the push; its result has to come from the
        // helper's own reply.
        QVERIFY(!result);
        // The push is the one request the handler held, so it has index 0.
        fake.answerHeld(0, 200, R"({"ok":false,"exitCode":-15,"stdout":"","stderr":"The Git command was stopped."})");
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->error(), Error::gitFailed("The Git command was stopped."));
        // Checked once more at the end: neither the second cancel nor the finished push has added
        // a request.
        QCOMPARE(fake.receivedPaths().size(), 2);
    }

    // The git command is never answered, so the client's own time limit has to end the call and
    // also tell the helper to stop the process.
    void aGitTimeOutStopsTheHelperSide()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/git/command") {
                return std::nullopt;  // git hangs
            }
            return FakeReply{200, R"({"ok":true})"};
        });
        Client client(fake.socketPath());
        const QString id = Client::makeRequestID();
        // The limit is half a second, where the other direct git calls allow 20, so the case stays
        // short.
        const auto result = QCoro::waitFor(client.runGitCommand({"/p", CorvelHelperProtocol::GitOperation::status, {}, {}, {}, {}, {}, {}, {}, {}, {}, id}, 0.5));
        QCOMPARE(result.error(), Error::gitFailed("The Git request timed out and was cancelled."));
        // No waiting is needed here: by the time the call returns, the stop request has already
        // arrived.
        QCOMPARE(fake.receivedPaths(), (QStringList{"/v1/git/command", "/v1/python/stop"}));
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"requestID", id}}));
    }

    // Plays a whole streaming run: start gives a run id, reads follow the output by cursor, input
    // is sent while the script waits, and close follows the end. The fake counts the reads to
    // decide how far the script has come.
    void streamingRunWithInput()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        int reads = 0;
        fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/python/run/start") {
                return FakeReply{200, R"({"ok":true,"runID":"R1"})"};
            }
            if (frame.path == "/v1/python/run/read") {
                ++reads;
                // The cursor is the position the client has read up to. The later replies build on
                // it, so a client that sends a wrong one gets wrong positions back.
                const qint64 cursor = bodyOf(frame).value("stdoutCursor").toInteger();
                if (reads == 1) {
                    // "Name? " is six bytes long, so the cursor moves from 0 to 6.
                    return FakeReply{200, jsonText({{"ok", true}, {"stdout", b64("Name? ")}, {"stdoutCursor", 6}, {"running", true}})};
                }
                // Reads 2 and 3 bring no text and leave the cursor at 6 while the script is still
                // running. Two quiet reads are needed to show that the idle callback is not
                // repeated.
                if (reads <= 3) {  // quiet: waiting for input
                    return FakeReply{200, jsonText({{"ok", true}, {"stdout", ""}, {"stdoutCursor", cursor}, {"running", true}})};
                }
                // Seven more bytes move the cursor from 6 to 13, and "running":false ends the
                // reading. The exit code is 2, not 0.
                return FakeReply{200, jsonText({{"ok", true}, {"stdout", b64("Hi Ada\n")}, {"stderr", ""}, {"stdoutCursor", cursor + 7},
                                                {"running", false}, {"exitCode", 2}})};
            }
            return FakeReply{200, R"({"ok":true})"};
        });
        Client client(fake.socketPath());
        QStringList delivered;
        int idle = 0;
        const auto result = QCoro::waitFor(client.runPythonStreaming(
            "name = input('Name? ')", kProject, QString("main.py"), std::nullopt, false, std::nullopt,
            [&](const QString& text) { delivered.append(text); },
            [&] {
                ++idle;
                // Sent from inside the idle callback while the run itself is still awaited. The
                // returned task is not waited for, since the request goes out by itself.
                client.sendRunInput(u"Ada"_s);
            }));
        QVERIFY(result);
        QCOMPARE(result->first, QString("Name? Hi Ada\n"));
        // A script that ends with a non-zero code is still a successful run for the client; the
        // code is told in the second text, as the reply's stderr is empty.
        QCOMPARE(result->second, QString("Python exited with code 2."));
        QCOMPARE(delivered.join(QString()), QString("Name? Hi Ada\n"));
        // Two quiet reads in a row give one call, so the user is asked for input once.
        QCOMPARE(idle, 1);
        QVERIFY(!client.activeRunID() && !client.activeRunStreamID());

        // Closing may still be on its way when the result is there, so the test waits for it
        // instead of checking at once.
        QVERIFY(CorvelTest::waitFor([&] { return fake.receivedPaths().contains("/v1/python/run/close"); }));
        const auto input = std::find_if(fake.received().begin(), fake.received().end(),
                                        [](const auto& f) { return f.path == "/v1/python/run/input"; });
        QVERIFY(input != fake.received().end());
        // The client adds the line break: "Ada" is sent as "Ada\n", which is what input() waits
        // for.
        QCOMPARE(bodyOf(*input), (QJsonObject{{"runID", "R1"}, {"input", b64("Ada\n")}}));
        // Index 0 is the start and index 1 the first read, so index 2 is the second read. It must
        // go on from cursor 6, the value the first read returned.
        const QJsonObject read = bodyOf(fake.received().at(2));
        QCOMPARE(read.value("stdoutCursor").toInteger(), 6);
        QCOMPARE(read.value("waitMilliseconds").toInt(), 400);
        // The start carries an id of the client's own, at a time when the helper has not given a
        // run id yet.
        QVERIFY(bodyOf(fake.received().first()).contains("requestID"));

        // Without a stream nothing is sent.
        QVERIFY(!QCoro::waitFor(client.sendRunInput(u"late"_s)));
    }

    // Two rules share one fake: a helper without the streaming paths is served by the buffered
    // run, and a second run is refused while one is active.
    void streamingRunFallsBackAndRefusesASecondRun()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        CorvelLogCapture log;
        // The buffered run is answered, the project task is held open, and everything else,
        // including the streaming start, gets a 404.
        fake.setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/python/run") {
                return FakeReply{200, R"({"ok":true,"exitCode":0,"stdout":"buffered\n","stderr":""})"};
            }
            if (frame.path == "/v1/project/task") {
                return std::nullopt;
            }
            return FakeReply{404, {}};
        });
        Client client(fake.socketPath());
        const auto fallback = QCoro::waitFor(client.runPythonStreaming("print('buffered')", kProject, std::nullopt, std::nullopt,
                                                                       false, std::nullopt, {}, {}));
        QVERIFY(fallback);
        QCOMPARE(fallback->first, QString("buffered\n"));
        // The fallback is not an error for the caller, so the log is the one place where it can be
        // noticed.
        QVERIFY(log.messages(kolog_level::base).contains("[Helper] Streaming run is unavailable; using the buffered run."));

        // A tracked project task holds the single run slot; stop marks it.
        auto task = client.runProjectTask("test", kProject, {"-q"}, true, std::nullopt);
        // The streaming start and the buffered run were the first two requests, so the task is the
        // third.
        QVERIFY(fake.waitForRequests(3));
        QVERIFY(client.activeRunID());
        // The refusal comes while the task is still held, so the run slot is shared by tasks and
        // scripts.
        const auto refused = QCoro::waitFor(client.runPythonStreaming("", kProject, std::nullopt, std::nullopt, false,
                                                                      std::nullopt, {}, {}));
        QCOMPARE(refused.error(), Error::installFailed("A script is already running. Stop it before starting another Run."));
        // Copied out now, because the client forgets its active id as soon as the task ends.
        const QString id = *client.activeRunID();
        // Changing the handler affects new requests. The task stays in the list of held ones and
        // is answered further down.
        fake.setHandler([](const CorvelXPCRequestFrame&) {
            return FakeReply{200, R"({"ok":true,"stopped":true,"message":"terminated"})"};
        });
        QVERIFY(QCoro::waitFor(client.stopActiveRun()));
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"requestID", id}}));
        QVERIFY(client.stoppedRunIDs().contains(id));
        // Nothing in this reply says that the task was stopped. wasStopped below therefore has to
        // come from the id the client marked when it sent the stop.
        fake.answerHeld(0, 200, R"({"ok":false,"exitCode":0,"stdout":"","stderr":""})");
        const auto stopped = QCoro::waitFor(task);
        QVERIFY(stopped);
        QVERIFY(stopped->wasStopped);
        QVERIFY(!client.activeRunID());
        // The mark is taken away with the finished task, so that the set does not grow from run to
        // run.
        QVERIFY(client.stoppedRunIDs().isEmpty());
        QVERIFY(!QCoro::waitFor(client.stopActiveRun()));  // nothing in flight: nothing sent
    }

    // The rows follow the debug replies: text that is not JSON means unavailable, the wrong shape
    // means invalid, and "ok":false gives the helper's words or a default.
    void terminalReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<Error>>("error");
        QTest::newRow("chunk") << QByteArray(R"({"ok":true,"output":"aGk=","cursor":2,"running":true})") << std::optional<Error>();
        // Without a cursor the next read would not know where to go on, so the chunk is refused
        // although its other fields are there.
        QTest::newRow("no cursor") << QByteArray(R"({"ok":true,"output":"","running":true})") << std::optional<Error>(Error::invalidResponse());
        QTest::newRow("not JSON") << QByteArray("<html>") << std::optional<Error>(Error::unavailable());
        QTest::newRow("an array") << QByteArray("[1]") << std::optional<Error>(Error::invalidResponse());
        QTest::newRow("session gone") << QByteArray(R"({"ok":false,"stderr":"Terminal session was not found"})")
                                      << std::optional<Error>(Error::terminalFailed("Terminal session was not found"));
        QTest::newRow("not ok, no text") << QByteArray(R"({"ok":false})")
                                         << std::optional<Error>(Error::terminalFailed("Corvel Helper could not complete the terminal request"));
    }
    void terminalReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<Error>, error);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyToEverything(200, reply);
        Client client(fake.socketPath());
        const auto output = QCoro::waitFor(client.readTerminal(u"T1"_s, 0));
        QCOMPARE(output ? std::optional<Error>() : std::optional<Error>(output.error()), error);
        // The caller gives the session and the cursor; the waiting time is added by the client and
        // belongs to the fixed body.
        QCOMPARE(bodyOf(fake.received().first()), (QJsonObject{{"sessionID", "T1"}, {"cursor", 0}, {"waitMilliseconds", 500}}));
    }

    // An identifier has to be hexadecimal and at least as long as the twelve digits in the first
    // row. The rest must not reach Docker.
    void containerIdentifiersAreCheckedBeforeSending_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("sent");
        QTest::newRow("12 digits") << QString("0123456789ab") << true;
        QTest::newRow("11 digits") << QString("0123456789a") << false;
        QTest::newRow("not hexadecimal") << QString("0123456789ag") << false;
        QTest::newRow("an option") << QString("--all") << false;
        // A pattern that ends in $ also matches before a final line break, so this row needs an
        // anchor at the very end of the text.
        QTest::newRow("line break after") << QString("0123456789ab\n") << false;
    }
    void containerIdentifiersAreCheckedBeforeSending()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, sent);
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The reply is a failure on purpose: the call then ends in an error in each row, and the
        // wording tells whether the request was sent or stopped in the client.
        fake.replyToEverything(200, R"({"ok":false,"exitCode":1,"stdout":"","stderr":""})");
        Client client(fake.socketPath());
        const auto result = QCoro::waitFor(client.dockerContainerAction(Client::DockerContainerOperation::stop, identifier, kProject));
        QCOMPARE(result.error(), sent ? Error::dockerFailed("Docker could not stop this container.")
                                      : Error::dockerFailed("Docker returned an invalid container identifier."));
        QCOMPARE(fake.received().size(), sent ? 1 : 0);
    }

    // The services wrap their results in different ways. This follows one client through a project
    // list, a failed command, a failed resource list and a status request.
    void cloudReplies()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        // The list is JSON carried as text in stdout, so the client has to parse twice. proj10 is
        // put first so that the order checked below cannot come from the reply.
        fake.replyToEverything(200, jsonText({{"ok", true}, {"exitCode", 0}, {"stderr", ""},
                                              {"stdout", R"([{"projectId":"p10","name":"proj10","lifecycleState":"ACTIVE"},)"
                                                         R"({"projectId":"p9","name":"proj9","lifecycleState":"ACTIVE"}])"}}));
        const auto projects = QCoro::waitFor(client.fetchGCloudProjects());
        QVERIFY(projects);
        QCOMPARE(projects->size(), 2);
        QCOMPARE(projects->first().name, QString("proj9"));  // numbers inside names by value
        QCOMPARE(fake.received().last().method, QString("GET"));

        // stderr holds blanks alone, so the message is taken from stdout.
        fake.replyToEverything(200, R"({"ok":false,"exitCode":1,"stdout":"signed out","stderr":"  "})");
        QCOMPARE(QCoro::waitFor(client.selectGCloudProject(u"p9"_s)).error(), Error::gcloudFailed("signed out"));
        // This failure has neither stderr nor stdout, which leaves the default text, in the error
        // kind that goes with "Azure".
        fake.replyToEverything(200, R"({"ok":false,"resources":[]})");
        QCOMPARE(QCoro::waitFor(client.fetchCloudResources(u"GET"_s, u"v1/azure/vm/instances"_s, std::nullopt, u"Azure"_s)).error(),
                 Error::azureFailed("Resource discovery failed."));
        fake.replyToEverything(200, R"({"ok":true,"installed":true,"profiles":["dev"]})");
        QVERIFY(QCoro::waitFor(client.fetchAWSStatus(QString("dev"), std::nullopt)));
        // The second argument was empty and leaves no key behind.
        QCOMPARE(bodyOf(fake.received().last()), (QJsonObject{{"profile", "dev"}}));
    }

    // runCoverage reads the environment before it asks for coverage. What that first reply says
    // decides whether the second request makes sense at all.
    void coverageChecksTheEnvironmentFirst()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        Client client(fake.socketPath());
        auto environment = [](const QStringList& packages) {
            return jsonText({{"ok", true}, {"projectPath", "/home/u/proj"}, {"pythonExecutable", "/venv/bin/python"},
                             {"virtualEnvironment", "/venv"}, {"venvExists", true}, {"installedPackages", QJsonArray::fromStringList(packages)}});
        };
        // The coverage path is not scripted and would get a 404, so the message about the missing
        // package shows that the client stopped after reading the environment.
        fake.replyByPath({{"v1/project/environment", {200, environment({"pytest"})}}});
        QCOMPARE(QCoro::waitFor(client.runCoverage(kProject, std::nullopt, true, std::nullopt)).error().message(),
                 QString("coverage.py is not installed in the project environment. Install the test tools, then run coverage again."));
        // The capital letter in "Coverage" must not matter, as with the editor tools.
        fake.replyByPath({{"v1/project/environment", {200, environment({"Coverage"})}},
                          {"v1/project/coverage", {200, R"({"ok":true,"exitCode":0,"stdout":"TOTAL 90%","stderr":"\n","coverageJSON":"{}"})"}}});
        // The current file lies outside the project, so it has no path relative to it and the run
        // is refused.
        QCOMPARE(QCoro::waitFor(client.runCoverage(kProject, QUrl::fromLocalFile("/elsewhere/a.py"), false, std::nullopt)).error(),
                 Error::invalidResponse());
        const auto result = QCoro::waitFor(client.runCoverage(kProject, QUrl::fromLocalFile("/home/u/proj/src/a.py"), false, std::nullopt));
        QVERIFY(result);
        // The reply's stderr is a lone line break and adds nothing to the output.
        QCOMPARE(result->output, QString("TOTAL 90%"));
        // The coverage reply names no interpreter, so this value has to be carried over from the
        // environment read before it.
        QCOMPARE(result->pythonExecutable, QString("/venv/bin/python"));
        // The file goes out relative to the project: /home/u/proj/src/a.py becomes src/a.py.
        QCOMPARE(bodyOf(fake.received().last()).value("currentFilePath").toString(), QString("src/a.py"));
        // Coverage also gives up the run slot when it ends.
        QVERIFY(!client.activeRunID());
    }

    // The rows share one valid description and change a single thing each: the status, or the host
    // that the download points to.
    void releaseChannelIsReadAndChecked_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("downloadHost");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("published") << 200 << QString("127.0.0.1") << true;
        QTest::newRow("server error") << 500 << QString("127.0.0.1") << false;
        // The description itself is complete and arrives with 200; the foreign download host alone
        // makes the client drop it.
        QTest::newRow("download elsewhere") << 200 << QString("evil.example") << false;
    }
    void releaseChannelIsReadAndChecked()
    {
        QFETCH(int, status);
        QFETCH(QString, downloadHost);
        QFETCH(bool, accepted);
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        // The server's certificate comes from a test authority. Without this the TLS handshake
        // would fail and the accepted row could not pass.
        Client::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates());
        server.setReply(u"/corvel-helper-releases/channels/stable.json"_s,
                        {status,
                         jsonText({{"schemaVersion", 1},
                                   {"channel", "stable"},
                                   {"version", "0.6.0"},
                                   {"publishedAt", "2026-01-01T00:00:00Z"},
                                   {"downloadURL", u"https://"_s + downloadHost + u"/corvel-helper-releases/releases/0.6.0.dmg"_s},
                                   {"sha256", QString(64, u'c')},
                                   {"size", 2048},
                                   {"minimumMacOSVersion", "13.0"}}),
                         std::nullopt, 0});
        // The client looks up the host in the user defaults, so the key must be set before the
        // fetch begins.
        CorvelUserDefaults::standard().setValue(Client::kReleaseChannelHostKey, server.host());
        // No fake listens here: the release is read over HTTPS and does not need the helper's
        // socket.
        Client client(CorvelTest::sandboxRoot() + u"/runtime/unused.sock"_s);
        const auto release = QCoro::waitFor(client.fetchLatestRelease());
        // Removed before the comparisons, since a failing one returns at once and would leave this
        // host behind for later cases.
        CorvelUserDefaults::standard().remove(Client::kReleaseChannelHostKey);
        QCOMPARE(release.has_value(), accepted);
        // One request in each row: the download itself is not fetched, and a server error is not
        // tried again.
        QCOMPARE(server.requests, QStringList{u"/corvel-helper-releases/channels/stable.json"_s});
        if (release) {
            QCOMPARE(release->version, QString("0.6.0"));
        }
    }

    // Without a usable host there is no address to ask. The setting has to be a host alone, so
    // blanks and a host followed by a path count as none.
    void releaseChannelWithoutHostSendsNothing_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("unset") << QString();
        QTest::newRow("blank") << u"   "_s;
        QTest::newRow("with a path") << u"example.org/elsewhere"_s;
    }
    void releaseChannelWithoutHostSendsNothing()
    {
        QFETCH(QString, setting);
        // A null string stands for a key that is not there at all, which differs from the blank
        // text stored by the second row.
        if (setting.isNull()) {
            CorvelUserDefaults::standard().remove(Client::kReleaseChannelHostKey);
        } else {
            CorvelUserDefaults::standard().setValue(Client::kReleaseChannelHostKey, setting);
        }
        // Checked before the fetch: no URL can be formed, so the empty result below follows from
        // the setting and not from a failed connection.
        QVERIFY(!Client::releaseChannelURL());
        Client client(CorvelTest::sandboxRoot() + u"/runtime/unused.sock"_s);
        QVERIFY(!QCoro::waitFor(client.fetchLatestRelease()));
        CorvelUserDefaults::standard().remove(Client::kReleaseChannelHostKey);
    }
};

CORVEL_TEST_CLASS(TestHelperClient)
#include "tst_helper_client.moc"
