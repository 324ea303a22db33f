// Docker and the Google Cloud, AWS and Azure tools through the helper,
// against stand-in programs that are the helper's whole PATH.
#include "CorvelFakeCloudTools.h"
#include "CorvelHelperCloudService.h"
#include "CorvelHelperDockerRecords.h"
#include "CorvelHelperOutputBytes.h"
#include "CorvelHelperProtocol.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using A = CorvelFakeCloudTools::Answer;
namespace O = CorvelFakeCloudOutputs;

namespace {

// The limit the helper gives every tool here.
int toolLimitMilliseconds()
{
    // Tests that depend on the limit call this function instead of repeating 3000, so what the
    // helper is told and what the tests expect change together when scaled() stretches the time.
    return CorvelTest::scaled(3000);
}

}  // namespace

class TestHelperCloud : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_tools = std::make_unique<CorvelFakeCloudTools>(m_root.filePath(QStringLiteral("bin")));
        // Requests name this folder as their projectPath, and the helper refuses a path that does
        // not exist, as projectPathMustBeAFolder() shows.
        QDir().mkpath(project());
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("cloud"));
        // The stand-ins are all the helper can run; every limit is 3 s.
        m_helper->setEnvironmentVariable(QStringLiteral("PATH"), m_tools->folder());
        // Passing the limit through the environment keeps toolPastItsLimitIsStopped() short. The
        // variable has to be set before start(), because a process gets its environment when it is
        // launched.
        m_helper->setEnvironmentVariable(QStringLiteral("CORVEL_HELPER_CLOUD_TIME_LIMIT_MS"),
                                         QString::number(toolLimitMilliseconds()));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<HelperClient>(m_helper->socketPath());
    }
    // Qt Test calls this before each data row, not just once per function. Rows replace, remove or
    // overwrite tools and leave them that way, so the signed-in set is put back here.
    void init()
    {
        installSignedInCloudTools(*m_tools);
        // With the log emptied for each row, tests can compare runs() with an exact list, or
        // require it to be empty, without seeing the runs of an earlier row.
        m_tools->clearLog();
    }
    void cleanupTestCase()
    {
        // Whatever ran, no tool was asked for a token, a key or a password.
        m_client.reset();
        m_helper.reset();
    }

    // Docker's rows are cut to the keys the client reads and written as the
    // Qt classes write the object of those keys: the flat rows straight, any
    // other row through the Qt classes, a row that is not an object refused.
    void dockerRowsAreCutAsTheQtClassesWriteThem_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QByteArray(R"({"Command":"sh","ID":"a1","Labels":"x=1","Names":"web","State":"running"})");
        QTest::newRow("keys in another order") << QByteArray(R"({"State":"up","Names":"web","ID":"a1","Extra":"e","Command":"c"})");
        // The letter é comes once as a JSON escape and once as two UTF-8 bytes. The Qt writer puts
        // out both as UTF-8 but keeps the control character 1F escaped, so the cut has to
        // normalise text instead of copying it.
        QTest::newRow("escapes and text past ASCII")
            << QByteArray("{\"Command\":\"\\\"python app.py\\\"\\t\\u00e9\",\"ID\":\"a1\",\"Names\":\"caf\xc3\xa9\",\"State\":\"\\u001f\"}");
        // An absent key is still written, as an empty string: this row becomes
        // {"Command":"","ID":"a1","Names":"","State":""}.
        QTest::newRow("missing keys") << QByteArray(R"({"ID":"a1"})");
        // Scalars turn into strings: 12 becomes "12" and true becomes "true", while null becomes
        // an empty string.
        QTest::newRow("numbers and flags") << QByteArray(R"({"Command":12,"ID":true,"Names":null,"State":"s"})");
        // An object or an array has no string form here, so Command and Names both come out empty
        // while ID and State keep their text.
        QTest::newRow("nested value") << QByteArray(R"({"Command":{"a":1},"ID":"a1","Names":["x"],"State":"s"})");
        QTest::newRow("long row") << QByteArray(R"({"Command":")" + QByteArray(300, 'c') + R"(","ID":"a1","Names":"n","State":"s"})");
        QTest::newRow("not an object") << QByteArray(R"(["a"])");
    }
    void dockerRowsAreCutAsTheQtClassesWriteThem()
    {
        QFETCH(QByteArray, line);
        // The keys are deliberately not in alphabetical order. QJsonObject writes its keys sorted,
        // so the result must begin with Command whatever the order of this list or of the row.
        const QStringList keys{QStringLiteral("State"), QStringLiteral("Command"), QStringLiteral("ID"), QStringLiteral("Names")};
        // The row goes in twice with an empty line between, which checks that blank lines are
        // skipped and that each row written ends in exactly one newline.
        const auto cut = CorvelHelperCloudService::dockerLines(line + "\n\n" + line + "\n", keys);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // An array is valid JSON but not an object. The whole cut must then be refused, not
        // returned with that row left out.
        if (!document.isObject()) {
            QVERIFY(!cut);
            return;
        }
        QJsonObject expected;
        for (const QString& key : keys) {
            // A missing key gives an undefined value, which is none of the three types tested
            // below and so ends as an empty string, the same as null, objects and arrays.
            const QJsonValue value = document.object().value(key);
            expected.insert(key, value.isString() ? value.toString()
                                 : value.isBool()  ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                 : value.isDouble() ? QString::number(value.toInteger())
                                                    : QString());
        }
        const QByteArray row = QJsonDocument(expected).toJson(QJsonDocument::Compact);
        // Comparing optionals lets a refused cut fail the test with a plain mismatch, with no need
        // to dereference it first.
        QCOMPARE(cut, std::optional(row + '\n' + row + '\n'));
    }

    void dockerStatus_data()
    {
        // An empty list of answers means the signed-in answers from init() stay in place. The
        // error column is read just for rows where ok is false.
        QTest::addColumn<QList<A>>("answers");
        QTest::addColumn<bool>("removeTool");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        // The version query alone fails here, and its text must reach the client as the reason.
        const QList<A> daemonDown{
            A{QStringLiteral("version"), {}, "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n", 1}};
        QTest::newRow("connected") << QList<A>{} << false << true << QString();
        QTest::newRow("engine not running") << daemonDown << false << false
                                            << QStringLiteral("Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?");
        // With no program to run there is no tool output to pass on, so the text has to come from
        // the helper itself.
        QTest::newRow("tool missing") << QList<A>{} << true << false << QStringLiteral("Docker CLI was not found. Install Docker Desktop, then click Check Again.");
        // Version and context succeed, and the container list also exits normally but prints a
        // table header instead of JSON rows. The refusal therefore comes from reading the output,
        // not from an exit code.
        QTest::newRow("malformed list")
            << QList<A>{A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                        A{QStringLiteral("ps -a"), "CONTAINER ID   IMAGE\n"}, A{QStringLiteral("images"), {}},
                        A{QStringLiteral("network ls"), {}}, A{QStringLiteral("volume ls"), {}}}
            << false << false << QStringLiteral("Docker returned an invalid service response.");
        // Here the tool reports the failure itself, and its own text is expected in place of the
        // general text about an invalid response.
        QTest::newRow("list fails") << QList<A>{A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                                                A{QStringLiteral("ps -a"), {}, "permission denied\n", 1}, A{QStringLiteral("images"), {}},
                                                A{QStringLiteral("network ls"), {}}, A{QStringLiteral("volume ls"), {}}}
                                    << false << false << QStringLiteral("permission denied");
        // The lists run together: the first failing list in their order
        // answers, not the one that failed first.
        QTest::newRow("two lists fail") << QList<A>{A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                                                    A{QStringLiteral("ps -a"), {}, "ps failed\n", 1, 1}, A{QStringLiteral("images"), {}},
                                                    A{QStringLiteral("network ls"), {}, "network failed\n", 1}, A{QStringLiteral("volume ls"), {}}}
                                        << false << false << QStringLiteral("ps failed");
    }
    void dockerStatus()
    {
        QFETCH(QList<A>, answers);
        QFETCH(bool, removeTool);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        const HelperReply reply =
            postWith(QStringLiteral("docker"), answers, removeTool, QStringLiteral("v1/docker/status"), {{"projectPath", project()}});
        // A docker failure is still an HTTP-like 200. Whether the command worked is told by ok in
        // the body, so both have to be checked.
        QCOMPARE(reply.status, 200);
        const auto response = CorvelHelperRecords::DockerCommandResponse::fromJson(reply.body);
        QVERIFY(response);
        QCOMPARE(response->ok, ok);
        if (!ok) {
            QCOMPARE(response->stderrText.trimmed(), error);
            return;
        }
        // The client reads the reply: sorted names, keys cut, an old CLI's
        // missing "IPv4" empty.
        const auto snapshot = CorvelHelperRecords::DockerSnapshot::fromStatusResponse(*response);
        // The snapshot is parsed from the marked text in stdout, so this also checks that the
        // helper's writer and the client's reader agree on the format.
        QVERIFY(snapshot);
        QCOMPARE(snapshot->context, QStringLiteral("default"));
        QCOMPARE(snapshot->serverVersion, QStringLiteral("27.3.1"));
        QCOMPARE(snapshot->containers.size(), 2);
        QCOMPARE(snapshot->containers.at(0).name, QStringLiteral("web9"));
        QCOMPARE(snapshot->containers.at(1).ports, QStringLiteral("0.0.0.0:8080->80/tcp"));
        QCOMPARE(snapshot->containers.at(1).command, QStringLiteral("\"python app.py\""));
        QCOMPARE(snapshot->images.at(0).tag, QStringLiteral("3.9"));
        // QString compares a null and an empty string as equal, so this accepts either form of a
        // missing address.
        QCOMPARE(snapshot->networks.at(0).ipv4, QString());
        QCOMPARE(snapshot->volumes.at(0).mountpoint, QStringLiteral("/var/lib/docker/volumes/data/_data"));
        // The raw reply is searched because the parsed snapshot could not show a key that was sent
        // without need.
        QVERIFY(!response->stdoutText.contains(QStringLiteral("SharedSize")));
        // The log puts each argument in its own brackets. The template {{json .}} contains a
        // space, so this entry also shows that it arrived as one argument.
        QVERIFY(m_tools->runs().contains(QStringLiteral("docker [ps] [-a] [--format] [{{json .}}]")));
    }

    // A large inventory's lists are cut in pieces side by side: the reply
    // holds every row, in Docker's order, as the Qt classes write the cut
    // of each; a bad row in a later piece still fails the whole refresh.
    // The same text comes inside the JSON or, for a client that asks so,
    // as bytes after it; a failure is JSON either way.
    void largeInventoryKeepsDockersOrder_data()
    {
        // An empty oddRow means that no row is replaced. The outputAsBytes column selects the form
        // the client asks for, not the form that comes back, since a failure is JSON in both
        // cases.
        QTest::addColumn<QByteArray>("oddRow");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("outputAsBytes");
        // One row gathers the difficult cases: raw and escaped é, a tab, a quoted command ending
        // in a backslash, a number as ID, and keys out of order. The container keys it lacks must
        // come out as empty strings.
        const QByteArray odd("{\"Status\":\"Up\",\"Names\":\"caf\xc3\xa9-\\u00e9\\t\",\"ID\":7,\"Command\":\"\\\"sh\\\"\\\\\"}");
        // The three inputs run once for each reply form, six rows in all. The suffix keeps their
        // names apart, for example "plain rows, as bytes".
        for (const bool bytes : {false, true}) {
            const char* form = bytes ? ", as bytes" : ", in the JSON";
            QTest::addRow("plain rows%s", form) << QByteArray() << true << bytes;
            QTest::addRow("escapes, text past ASCII, other key orders%s", form) << odd << true << bytes;
            QTest::addRow("a line that is not an object%s", form) << QByteArray("[\"ps\"]") << false << bytes;
        }
    }
    void largeInventoryKeepsDockersOrder()
    {
        QFETCH(QByteArray, oddRow);
        QFETCH(bool, ok);
        QFETCH(bool, outputAsBytes);
        // Far more rows than one piece holds; the odd row in every piece.
        const auto row = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
        QByteArray containers;
        // With an odd row given, it replaces the rows where i % 997 is 500: 500, 1497, 2494, 3491,
        // 4488 and 5485. Spreading them out tests rows well after the start. The names count down
        // from service-6000 to service-1, so a reply sorted by name would not match the expected
        // order.
        for (int i = 0; i < 6000; ++i) {
            containers += i % 997 == 500 && !oddRow.isEmpty()
                              ? oddRow
                              : row({{"Command", "python app.py"}, {"CreatedAt", "2026-12-01"}, {"ID", QString::number(i, 16)},
                                     {"Image", QStringLiteral("web:%1").arg(i)}, {"Labels", "a=1"},
                                     {"Names", QStringLiteral("service-%1").arg(6000 - i)}, {"Ports", ""},
                                     {"RunningFor", "2 hours ago"}, {"State", "running"}, {"Status", "Up"}});
            // Every third line ends in CR LF, so the carriage return has to be dropped without
            // harming the row before it. Of the odd rows, 1497 is one that ends this way.
            containers += i % 3 == 0 ? "\r\n" : "\n";
        }
        QByteArray images;
        // VirtualSize is filled in but is not among the image keys below, so it must be missing
        // from the reply, as Labels must be for containers.
        for (int i = 0; i < 3000; ++i) {
            images += row({{"Containers", "N/A"}, {"CreatedAt", "t"}, {"CreatedSince", "s"}, {"Digest", "<none>"},
                           {"ID", QStringLiteral("sha256:%1").arg(i)}, {"Repository", QStringLiteral("app-%1").arg(i)},
                           {"Size", "1MB"}, {"Tag", "1.0"}, {"VirtualSize", "1GB"}}) +
                      '\n';
        }
        m_tools->set(QStringLiteral("docker"), {A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                                                A{QStringLiteral("ps -a"), containers}, A{QStringLiteral("images"), images},
                                                A{QStringLiteral("network ls"), O::dockerNetworks()},
                                                A{QStringLiteral("volume ls"), O::dockerVolumes()}});
        // Without an "output" member the helper answers in plain JSON. The bytes form has to be
        // asked for in the request.
        QJsonObject request{{"projectPath", project()}};
        if (outputAsBytes) {
            request.insert(QStringLiteral("output"), QStringLiteral("bytes"));
        }
        // The wait is three times the client's default, since 9000 rows are produced, cut and
        // sent.
        const HelperReply reply = m_client->post(QStringLiteral("v1/docker/status"), request, 30000);
        QCOMPARE(reply.status, 200);
        const auto split = CorvelHelperRecords::OutputBytes::split(reply.bytes);
        // The bytes form is expected only when it was asked for and the refresh succeeded. A
        // client that asked for it must therefore still be able to read a plain JSON failure.
        QCOMPARE(bool(split), outputAsBytes && ok);
        if (split) {
            // In the bytes form the JSON part holds just these two members. Comparing the whole
            // object proves that stdout is not sent a second time inside the JSON.
            QJsonObject members;
            for (const CorvelXPCWire::JsonMember& member : split->members) {
                members.insert(QString::fromLatin1(member.key), member.toValue());
            }
            QCOMPARE(members, (QJsonObject{{"exitCode", 0}, {"ok", true}}));
            QCOMPARE(split->stderrBytes, QByteArrayView());
        } else {
            QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), ok);
        }
        // One bad line fails the refresh as a whole: the client gets the error text and none of
        // the good rows, so it cannot take a partial list for a complete one.
        if (!ok) {
            QCOMPARE(reply.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("Docker returned an invalid service response."));
            return;
        }
        // Each row's cut as the Qt classes write the object of its keys.
        const auto cut = [](const QByteArray& output, const QStringList& keys) {
            // This is the reference the helper's result is held against: each line is parsed,
            // reduced to its keys and written by the Qt classes, one after the other, so the order
            // is that of the input.
            QString rows;
            for (const QByteArray& line : output.split('\n')) {
                if (line.trimmed().isEmpty()) {
                    continue;
                }
                // Trimming removes the carriage return left by splitting CR LF lines at the
                // newline.
                const QJsonObject row = QJsonDocument::fromJson(line.trimmed()).object();
                QJsonObject kept;
                for (const QString& key : keys) {
                    const QJsonValue value = row.value(key);
                    // Numbers are the one type converted here, as for the odd row's ID, where 7
                    // becomes "7". A key the row lacks gives an undefined value, and toString()
                    // turns that into an empty string.
                    kept.insert(key, value.isDouble() ? QString::number(value.toInteger()) : value.toString());
                }
                rows += QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
            }
            return rows;
        };
        // The order within these lists does not matter, because QJsonObject sorts its keys. Their
        // content does: a key added to or dropped from the helper's cut has to change here too.
        const QStringList containerKeys{QStringLiteral("ID"), QStringLiteral("Image"), QStringLiteral("Command"), QStringLiteral("CreatedAt"), QStringLiteral("RunningFor"),
                                        QStringLiteral("Ports"), QStringLiteral("State"), QStringLiteral("Status"), QStringLiteral("Names")};
        const QStringList imageKeys{QStringLiteral("Containers"), QStringLiteral("CreatedAt"), QStringLiteral("CreatedSince"), QStringLiteral("Digest"),
                                    QStringLiteral("ID"), QStringLiteral("Repository"), QStringLiteral("Size"), QStringLiteral("Tag")};
        const QStringList networkKeys{QStringLiteral("CreatedAt"), QStringLiteral("Driver"), QStringLiteral("ID"), QStringLiteral("IPv4"), QStringLiteral("IPv6"), QStringLiteral("Internal"), QStringLiteral("Name"), QStringLiteral("Scope")};
        const QStringList volumeKeys{QStringLiteral("Driver"), QStringLiteral("Labels"), QStringLiteral("Mountpoint"), QStringLiteral("Name"), QStringLiteral("Scope"), QStringLiteral("Size")};
        // Context and version follow their markers on the same line, while each list starts on the
        // line after its marker. The sections have a fixed order, although the lists themselves
        // run together.
        const QString expected = QStringLiteral("__CORVEL_DOCKER_CONTEXT__default\n__CORVEL_DOCKER_VERSION__27.3.1\n__CORVEL_DOCKER_CONTAINERS__\n") +
                                 cut(containers, containerKeys) + QStringLiteral("__CORVEL_DOCKER_IMAGES__\n") + cut(images, imageKeys) +
                                 QStringLiteral("__CORVEL_DOCKER_NETWORKS__\n") + cut(O::dockerNetworks(), networkKeys) +
                                 QStringLiteral("__CORVEL_DOCKER_VOLUMES__\n") + cut(O::dockerVolumes(), volumeKeys);
        // Both forms must carry the same text, so one expected string serves the two of them.
        QCOMPARE(split ? QString::fromUtf8(split->stdoutBytes) : reply.body.value(QStringLiteral("stdout")).toString(), expected);
    }

    void toolPastItsLimitIsStopped()
    {
        // It would run ten times its limit; stopped, it answers well before.
        const int limit = toolLimitMilliseconds();
        // The last number is in seconds while the limit is in milliseconds, so with a limit of
        // 3000 it is 3000 * 10 / 1000 = 30. Multiplying first keeps a limit that is not a whole
        // number of seconds from being rounded down too early.
        m_tools->set(QStringLiteral("docker"), {A{QStringLiteral("start"), "late\n", {}, 0, limit * 10 / 1000}});
        QElapsedTimer clock;
        clock.start();
        const HelperReply reply = m_client->post(
            QStringLiteral("v1/docker/container"),
            {{"projectPath", project()}, {"operation", "start"}, {"containerID", "a1b2c3d4e5f6"}}, 20000);
        QCOMPARE(reply.status, 200);
        // With a limit of 3000 ms the bound is 15 s. That is well past the 3 s at which the tool
        // is stopped, yet half of the 30 s it would take, so a slow machine passes and a helper
        // that waits for the tool does not.
        QVERIFY(clock.elapsed() < limit * 5);
        // Comparing with QJsonValue(false) requires the key to be there. With toBool() a reply
        // without ok would pass as well.
        QCOMPARE(reply.body.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(reply.body.value(QStringLiteral("stderr")).toString().contains(QStringLiteral("was stopped")));
    }

    void containerAction_data()
    {
        // The runs column stands for two things at once: that the reply is ok, and that docker was
        // started.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("containerID");
        QTest::addColumn<bool>("runs");
        QTest::newRow("start") << QStringLiteral("start") << QStringLiteral("a1b2c3d4e5f6") << true;
        // Hexadecimal digits are accepted in either case, and the ID must reach docker as it was
        // given, not in lower case.
        QTest::newRow("restart, capitals") << QStringLiteral("restart") << QStringLiteral("ABCDEF012345") << true;
        // Docker would take a value starting with dashes as an option, so the helper has to refuse
        // it before building the command.
        QTest::newRow("an option") << QStringLiteral("stop") << QStringLiteral("--all") << false;
        QTest::newRow("a command") << QStringLiteral("stop") << QStringLiteral("$(touch x)") << false;
        // This ID has 11 characters, one fewer than the 12 of the accepted ones, so it marks the
        // lower edge of the length check.
        QTest::newRow("too short") << QStringLiteral("stop") << QStringLiteral("a1b2c3d4e5f") << false;
        // The ID is valid here, so the refusal can only come from the operation, which is not one
        // of those the helper runs.
        QTest::newRow("another operation") << QStringLiteral("rm") << QStringLiteral("a1b2c3d4e5f6") << false;
        // Every operation the client can send is one the helper runs.
        for (const auto operation : CorvelHelperProtocol::allDockerContainerOperations()) {
            const QString word = CorvelHelperProtocol::word(operation);
            QTest::newRow(qPrintable(QStringLiteral("client's ") + word)) << word << QStringLiteral("a1b2c3d4e5f6") << true;
        }
    }
    void containerAction()
    {
        QFETCH(QString, operation);
        QFETCH(QString, containerID);
        QFETCH(bool, runs);
        const HelperReply reply = m_client->post(QStringLiteral("v1/docker/container"),
                                                 {{"projectPath", project()}, {"operation", operation}, {"containerID", containerID}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), runs);
        const QStringList logged = m_tools->runs();
        if (runs) {
            // The list must match exactly, so a second docker run, an extra argument or a changed
            // ID fails the row.
            QCOMPARE(logged, QStringList{QStringLiteral("docker [%1] [%2]").arg(operation, containerID)});
        } else {
            QVERIFY(logged.isEmpty());
        }
        // A file named x would mean that a shell had expanded $(touch x). The project and home
        // folders are checked as the places where such a command could have run.
        QVERIFY(!QFileInfo::exists(project() + QStringLiteral("/x")));
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/x")));
    }

    void projectPathMustBeAFolder()
    {
        // A relative path is refused instead of being resolved against the helper's own working
        // folder, and an absolute path must name a folder that exists.
        for (const QString& path : {QStringLiteral("relative"), project() + QStringLiteral("/missing")}) {
            const HelperReply reply = m_client->post(QStringLiteral("v1/docker/status"), {{"projectPath", path}});
            QCOMPARE(reply.body.value(QStringLiteral("ok")), QJsonValue(false));
        }
        // The path is checked before docker is looked at, so neither request may leave a run in
        // the log.
        QVERIFY(m_tools->runs().isEmpty());
    }

    void gcloudStatus_data()
    {
        // The whole reply body is compared with expected, so a key missing from a row here, such
        // as activeProject under "no project", must be missing from the reply and not sent empty.
        QTest::addColumn<QList<A>>("answers");
        QTest::addColumn<bool>("removeTool");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("signed in") << QList<A>{} << false
                                   << QJsonObject{{"ok", true},
                                                  {"installed", true},
                                                  {"version", "455.0.0"},
                                                  {"activeAccount", "dev@example.com"},
                                                  {"activeProject", "my-project-1"},
                                                  {"activeConfiguration", "default"}};
        QTest::newRow("no project") << QList<A>{A{QStringLiteral("version"), O::gcloudVersion()},
                                                A{QStringLiteral("config configurations list"), O::gcloudConfigurations(true, false)}}
                                    << false
                                    << QJsonObject{{"ok", true},
                                                   {"installed", true},
                                                   {"version", "455.0.0"},
                                                   {"activeAccount", "dev@example.com"},
                                                   {"activeConfiguration", "default"}};
        // Being signed out is a state the client shows, not an error: ok stays true and only the
        // account and the project are missing.
        QTest::newRow("signed out") << QList<A>{A{QStringLiteral("version"), O::gcloudVersion()},
                                                A{QStringLiteral("config configurations list"), O::gcloudConfigurations(false, false)}}
                                    << false
                                    << QJsonObject{{"ok", true}, {"installed", true}, {"version", "455.0.0"}, {"activeConfiguration", "default"}};
        // For this status a missing tool is a valid answer, with ok true and installed false.
        // Docker's status differs and reports a failure with a text.
        QTest::newRow("tool missing") << QList<A>{} << true << QJsonObject{{"ok", true}, {"installed", false}};
        QTest::newRow("failing") << QList<A>{A{QStringLiteral("version"), {}, "ERROR: gcloud crashed\n", 1}} << false
                                 << QJsonObject{{"ok", false}, {"installed", true}, {"message", "ERROR: gcloud crashed"}};
        // Both commands exit normally with output that cannot be parsed. The reply drops the
        // details it could not read but still says that the tool is installed.
        QTest::newRow("malformed") << QList<A>{A{QStringLiteral("version"), "not json"},
                                               A{QStringLiteral("config configurations list"), "[oops"}}
                                   << false << QJsonObject{{"ok", true}, {"installed", true}};
    }
    void gcloudStatus()
    {
        QFETCH(QList<A>, answers);
        QFETCH(bool, removeTool);
        QFETCH(QJsonObject, expected);
        const HelperReply reply = postWith(QStringLiteral("gcloud"), answers, removeTool, QStringLiteral("v1/gcloud/status"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, expected);
    }

    void gcloudListsPassOutputUnchanged()
    {
        const HelperReply reply = m_client->call(QStringLiteral("GET"), QStringLiteral("v1/gcloud/cloud-run/services"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("stdout")).toString().toUtf8(), O::gcloudRunServices());
        QCOMPARE(m_tools->runs(), QStringList{QStringLiteral("gcloud [run] [services] [list] [--format=json] [--quiet]")});
    }

    void gcloudProjectChoice_data()
    {
        // The refused values cover an option, a shell command, capitals and a name of three
        // letters. Each must be turned down before gcloud starts.
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<bool>("runs");
        QTest::newRow("valid") << QStringLiteral("my-project-10") << true;
        QTest::newRow("option") << QStringLiteral("--impersonate-service-account") << false;
        QTest::newRow("command") << QStringLiteral("$(touch x)") << false;
        QTest::newRow("capitals") << QStringLiteral("My-Project") << false;
        QTest::newRow("too short") << QStringLiteral("abc") << false;
    }
    void gcloudProjectChoice()
    {
        QFETCH(QString, projectID);
        QFETCH(bool, runs);
        checkChoice(QStringLiteral("v1/gcloud/project/select"), QStringLiteral("projectID"), projectID, runs,
                    QStringLiteral("gcloud [config] [set] [project] [%1] [--quiet]"));
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/x")));
    }

    void signInAnswersWhenTheToolExits()
    {
        // The browser it opened keeps the pipes: the answer does not wait for it.
        const QString path = m_tools->folder() + QStringLiteral("/gcloud");
        QFile::remove(path);
        QFile replacement(path);
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        const int held = CorvelTest::scaled(20000);
        replacement.write("#!/bin/sh\n(/bin/sleep " + QByteArray::number(held / 1000) + ") &\necho signed-in\nexit 0\n");
        replacement.close();
        // A newly written file is not executable, and the helper could not start it without the
        // owner's execute permission.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QElapsedTimer clock;
        clock.start();
        const HelperReply reply = m_client->post(QStringLiteral("v1/gcloud/login"), {}, 15000);
        QCOMPARE(reply.body.value(QStringLiteral("ok")), QJsonValue(true));
        // Half of the sleep, 10 s of 20 s when unscaled, separates an answer given at the script's
        // exit from one that waited for the pipes to close.
        QVERIFY2(clock.elapsed() < held / 2, qPrintable(QString::number(clock.elapsed())));
    }

    void awsStatus_data()
    {
        // An empty identityRun means that the command line of the identity query is not checked
        // for that row.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QList<A>>("answers");
        QTest::addColumn<bool>("removeTool");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QString>("identityRun");
        const QJsonObject signedIn{{"ok", true},
                                   {"installed", true},
                                   {"version", "aws-cli/2.15.0 Python/3.11.6 Linux/6.1 exe/x86_64.debian.12"},
                                   {"profiles", QJsonArray{"default", "staging"}},
                                   {"activeProfile", "default"},
                                   {"region", "eu-west-1"},
                                   {"accountID", "123456789012"},
                                   {"principalARN", "arn:aws:iam::123456789012:user/dev"}};
        QTest::newRow("signed in") << QJsonObject{} << QList<A>{} << false << signedIn
                                   << QStringLiteral("aws [sts] [get-caller-identity] [--output] [json] [--no-cli-pager]");
        // The other rows with an installed tool start from a copy of the signed-in reply, so each
        // one shows just what its case changes.
        QJsonObject carried = signedIn;
        carried.insert("activeProfile", "staging");
        carried.insert("region", "us-east-2");
        QTest::newRow("profile and region carried") << QJsonObject{{"profile", "staging"}, {"region", "us-east-2"}} << QList<A>{}
                                                    << false << carried
                                                    << QStringLiteral("aws [sts] [get-caller-identity] [--output] [json] [--no-cli-pager] "
                                                                      "[--profile] [staging] [--region] [us-east-2]");
        // Without credentials the account and the ARN are missing, and the tool's message comes
        // without its surrounding newlines. The version, profiles and region still stand, and ok
        // stays true.
        QJsonObject noCredentials = signedIn;
        noCredentials.remove("accountID");
        noCredentials.remove("principalARN");
        noCredentials.insert("message", "Unable to locate credentials. You can configure credentials by running \"aws configure\".");
        QTest::newRow("no credentials")
            << QJsonObject{}
            << QList<A>{A{QStringLiteral("--version"), "aws-cli/2.15.0 Python/3.11.6 Linux/6.1 exe/x86_64.debian.12\n"},
                        A{QStringLiteral("configure list-profiles"), "default\nstaging\n"},
                        A{QStringLiteral("configure get region"), "eu-west-1\n"},
                        A{QStringLiteral("sts get-caller-identity"), {},
                          "\nUnable to locate credentials. You can configure credentials by running \"aws configure\".\n", 253}}
            << false << noCredentials << QString();
        QTest::newRow("tool missing") << QJsonObject{} << QList<A>{} << true
                                      << QJsonObject{{"ok", true}, {"installed", false}, {"profiles", QJsonArray{}}} << QString();
        // A value that is not valid is refused with the helper's own text, and the profile list is
        // empty because aws was never asked for it.
        QTest::newRow("option as profile") << QJsonObject{{"profile", "--debug"}} << QList<A>{} << false
                                           << QJsonObject{{"ok", false},
                                                          {"installed", true},
                                                          {"profiles", QJsonArray{}},
                                                          {"message", "The AWS profile name is not valid."}}
                                           << QString();
        QTest::newRow("command as region") << QJsonObject{{"region", "$(touch x)"}} << QList<A>{} << false
                                           << QJsonObject{{"ok", false},
                                                          {"installed", true},
                                                          {"profiles", QJsonArray{}},
                                                          {"message", "The AWS region is not valid."}}
                                           << QString();
    }
    void awsStatus()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QList<A>, answers);
        QFETCH(bool, removeTool);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, identityRun);
        const HelperReply reply = postWith(QStringLiteral("aws"), answers, removeTool, QStringLiteral("v1/aws/status"), body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, expected);
        if (!identityRun.isEmpty()) {
            QVERIFY2(m_tools->runs().contains(identityRun), qPrintable(m_tools->runs().join(u'\n')));
        }
        // The rows with ok false are the two with a refused profile or region. They must stop
        // before any aws command, even the version query.
        if (!expected.value("ok").toBool()) {
            QVERIFY(m_tools->runs().isEmpty());
        }
    }

    void resourceLists_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("run");
        QTest::newRow("EC2") << QStringLiteral("POST") << QStringLiteral("v1/aws/ec2/instances") << QStringLiteral("aws")
                             << QStringLiteral("ec2 describe-instances")
                             << QStringLiteral("aws [ec2] [describe-instances] [--output] [json] [--no-cli-pager] [--region] [eu-west-1]");
        QTest::newRow("VMs") << QStringLiteral("GET") << QStringLiteral("v1/azure/vm/instances") << QStringLiteral("az")
                             << QStringLiteral("vm list") << QStringLiteral("az [vm] [list] [-d] [--output] [json] [--only-show-errors]");
        QTest::newRow("SQL servers") << QStringLiteral("GET") << QStringLiteral("v1/azure/sql/servers") << QStringLiteral("az")
                                     << QStringLiteral("sql server list")
                                     << QStringLiteral("az [sql] [server] [list] [--output] [json] [--only-show-errors]");
    }
    void resourceLists()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, tool);
        QFETCH(QString, prefix);
        QFETCH(QString, run);
        // The region belongs to the AWS request alone. The Azure lists are GET requests with an
        // empty body.
        const QJsonObject body = method == "POST" ? QJsonObject{{"region", "eu-west-1"}} : QJsonObject{};
        const HelperReply listed = m_client->call(method, path, body);
        QCOMPARE(listed.body.value("ok"), QJsonValue(true));
        QCOMPARE(listed.body.value("resources").toArray().size(), tool == "aws" ? 2 : 1);
        // The log is compared before the tool is changed below, while it holds just the first
        // request. The two later calls add runs of their own that are not checked.
        QCOMPARE(m_tools->runs(), QStringList{run});

        m_tools->set(tool, {A{prefix, {}, "An error occurred (AccessDenied)\n", 254}});
        const HelperReply failed = m_client->call(method, path, body);
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        QCOMPARE(failed.body, (QJsonObject{{"ok", false}, {"resources", QJsonArray{}}, {"message", "An error occurred (AccessDenied)"}}));

        // The tool exits with 0 here but prints something other than JSON. The reply is still a
        // failure, and it has no message key because the tool reported no error.
        m_tools->set(tool, {A{prefix, "<html>", {}, 0}});
        const HelperReply malformed = m_client->call(method, path, body);
        QCOMPARE(malformed.body, (QJsonObject{{"ok", false}, {"resources", QJsonArray{}}}));
    }

    void azureStatus_data()
    {
        QTest::addColumn<QList<A>>("answers");
        QTest::addColumn<bool>("removeTool");
        QTest::addColumn<QJsonObject>("expected");
        // The active subscription is the one marked isDefault, and its ID and name are repeated at
        // the top level of the reply.
        QTest::newRow("signed in") << QList<A>{} << false
                                   << QJsonObject{{"ok", true},
                                                  {"installed", true},
                                                  {"version", "2.55.0"},
                                                  {"signedInUser", "dev@example.com"},
                                                  {"activeSubscriptionID", "11111111-2222-3333-4444-555555555555"},
                                                  {"activeSubscriptionName", "Production"},
                                                  {"subscriptions", QJsonArray{QJsonObject{{"id", "11111111-2222-3333-4444-555555555555"},
                                                                                           {"name", "Production"},
                                                                                           {"state", "Enabled"},
                                                                                           {"isDefault", true}},
                                                                               QJsonObject{{"id", "66666666-7777-8888-9999-000000000000"},
                                                                                           {"name", "Staging"},
                                                                                           {"state", "Enabled"},
                                                                                           {"isDefault", false}}}}};
        // The version was read before the account list failed, so the reply keeps it and carries
        // the tool's text as a message with ok still true. In the "failing" row the version query
        // itself fails, and ok becomes false.
        QTest::newRow("signed out") << QList<A>{A{QStringLiteral("version"), O::azureVersion()},
                                                A{QStringLiteral("account list"), {}, "ERROR: Please run 'az login' to setup account.\n", 1}}
                                    << false
                                    << QJsonObject{{"ok", true},
                                                   {"installed", true},
                                                   {"version", "2.55.0"},
                                                   {"subscriptions", QJsonArray{}},
                                                   {"message", "ERROR: Please run 'az login' to setup account."}};
        QTest::newRow("tool missing") << QList<A>{} << true
                                      << QJsonObject{{"ok", true}, {"installed", false}, {"subscriptions", QJsonArray{}}};
        QTest::newRow("failing") << QList<A>{A{QStringLiteral("version"), {}, "ERROR: az crashed\n", 1}} << false
                                 << QJsonObject{{"ok", false},
                                                {"installed", true},
                                                {"subscriptions", QJsonArray{}},
                                                {"message", "ERROR: az crashed"}};
    }
    void azureStatus()
    {
        QFETCH(QList<A>, answers);
        QFETCH(bool, removeTool);
        QFETCH(QJsonObject, expected);
        const HelperReply reply = postWith(QStringLiteral("az"), answers, removeTool, QStringLiteral("v1/azure/status"));
        QCOMPARE(reply.body, expected);
    }

    void azureSubscriptionChoice_data()
    {
        QTest::addColumn<QString>("subscriptionID");
        QTest::addColumn<bool>("runs");
        QTest::newRow("a GUID") << QStringLiteral("66666666-7777-8888-9999-000000000000") << true;
        QTest::newRow("a name") << QStringLiteral("Staging") << false;
        QTest::newRow("an option") << QStringLiteral("--help") << false;
    }
    void azureSubscriptionChoice()
    {
        QFETCH(QString, subscriptionID);
        QFETCH(bool, runs);
        checkChoice(QStringLiteral("v1/azure/subscription/select"), QStringLiteral("subscriptionID"), subscriptionID, runs,
                    QStringLiteral("az [account] [set] [--subscription] [%1] [--only-show-errors]"));
    }

    // Each provider's own text when its tool is not installed, in the
    // command reply or the resource list reply.
    void toolMissing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QJsonObject>("expected");
        // The exit code 127 is the one shells use for a command that was not found. No process ran
        // to give it, so the helper fills it in.
        auto command = [](const char* text) {
            return QJsonObject{{"ok", false}, {"exitCode", 127}, {"stdout", ""}, {"stderr", text}};
        };
        // Resource lists have another reply shape: no exit code or output, but an empty array and
        // a message.
        auto list = [](const char* text) { return QJsonObject{{"ok", false}, {"resources", QJsonArray{}}, {"message", text}}; };
        QTest::newRow("docker container") << QStringLiteral("POST") << QStringLiteral("v1/docker/container") << QStringLiteral("docker")
                                          << QJsonObject{{"projectPath", project()}, {"operation", "stop"}, {"containerID", "a1b2c3d4e5f6"}}
                                          << command("Docker CLI was not found. Install Docker Desktop, then click Check Again.");
        QTest::newRow("gcloud projects") << QStringLiteral("GET") << QStringLiteral("v1/gcloud/projects") << QStringLiteral("gcloud")
                                         << QJsonObject{} << command("Google Cloud CLI was not found.");
        QTest::newRow("az logout") << QStringLiteral("POST") << QStringLiteral("v1/azure/logout") << QStringLiteral("az")
                                   << QJsonObject{} << command("Azure CLI was not found.");
        QTest::newRow("aws EC2") << QStringLiteral("POST") << QStringLiteral("v1/aws/ec2/instances") << QStringLiteral("aws")
                                 << QJsonObject{} << list("AWS CLI was not found.");
        QTest::newRow("az container apps") << QStringLiteral("GET") << QStringLiteral("v1/azure/container-apps") << QStringLiteral("az")
                                           << QJsonObject{} << list("Azure CLI was not found.");
    }
    void toolMissing()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, tool);
        QFETCH(QJsonObject, body);
        QFETCH(QJsonObject, expected);
        // The tool is missing until init() restores it for the next row.
        m_tools->remove(tool);
        const HelperReply reply = m_client->call(method, path, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, expected);
    }

    void noCommandPrintsATokenOrAKey()
    {
        const QList<std::pair<QString, QString>> paths{
            {"POST", "v1/docker/status"},          {"POST", "v1/gcloud/status"},          {"GET", "v1/gcloud/projects"},
            {"GET", "v1/gcloud/cloud-run/services"}, {"GET", "v1/gcloud/compute/instances"}, {"GET", "v1/gcloud/sql/instances"},
            {"POST", "v1/gcloud/login"},            {"POST", "v1/gcloud/logout"},          {"POST", "v1/aws/status"},
            {"POST", "v1/aws/ec2/instances"},       {"POST", "v1/aws/apprunner/services"}, {"POST", "v1/aws/rds/instances"},
            {"POST", "v1/azure/status"},            {"GET", "v1/azure/vm/instances"},      {"GET", "v1/azure/container-apps"},
            {"GET", "v1/azure/sql/servers"},        {"POST", "v1/azure/login"},            {"POST", "v1/azure/logout"}};
        for (const auto& [method, path] : paths) {
            // The project path goes to each route, although docker's status is the one that needs
            // it. Just the reply status is checked, because this test is about the command lines
            // in the log.
            const HelperReply reply = m_client->call(method, path, {{"projectPath", project()}});
            QCOMPARE(reply.status, 200);
        }
        const QStringList runs = m_tools->runs();
        // Without this check the loop below would pass on an empty log. Some routes run more than
        // one command, so there may be more runs than the 18 requests.
        QVERIFY(runs.size() >= paths.size());
        for (const QString& run : runs) {
            QVERIFY2(!run.contains(QStringLiteral("token"), Qt::CaseInsensitive) &&
                         !run.contains(QStringLiteral("password"), Qt::CaseInsensitive) &&
                         !run.contains(QStringLiteral("credentials"), Qt::CaseInsensitive) && !run.contains(QStringLiteral("--debug")),
                     qPrintable(run));
            // Each tool has its own flag against prompts, pagers or extra output. The order of the
            // tests does not matter, since "az" is not a prefix of "aws". The AWS version query is
            // the one exception, as it runs without the pager flag.
            if (run.startsWith(QStringLiteral("gcloud"))) {
                QVERIFY2(run.endsWith(QStringLiteral("[--quiet]")), qPrintable(run));
            } else if (run.startsWith(QStringLiteral("az"))) {
                QVERIFY2(run.contains(QStringLiteral("[--only-show-errors]")), qPrintable(run));
            } else if (run.startsWith(QStringLiteral("aws")) && !run.contains(QStringLiteral("--version"))) {
                QVERIFY2(run.contains(QStringLiteral("[--no-cli-pager]")), qPrintable(run));
            }
        }
        QVERIFY(!m_helper->log().contains(QStringLiteral("dev@example.com")));
    }

    void realDockerWithoutAnEngine()
    {
        // The search uses the test's own PATH, not the helper's, which holds no real docker.
        const QString docker = QStandardPaths::findExecutable(QStringLiteral("docker"));
        if (docker.isEmpty()) {
            QSKIP("no docker command on this machine");
        }
        // The shared helper cannot be used here because its PATH was fixed at start. This one also
        // runs with its own default time limit, since the variable for it is not set.
        HelperProgram helper(QStringLiteral("cloud-real"));
        QTemporaryDir bin;
        QVERIFY(QFile::link(docker, bin.filePath(QStringLiteral("docker"))));
        helper.setEnvironmentVariable(QStringLiteral("PATH"), bin.path());
        // Nothing creates this socket, so the real client finds no engine even on a machine where
        // one is running, and the test cannot touch that machine's containers.
        helper.setEnvironmentVariable(QStringLiteral("DOCKER_HOST"), QStringLiteral("unix://") + m_root.filePath(QStringLiteral("none.sock")));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        HelperClient client(helper.socketPath());
        const HelperReply reply = client.post(QStringLiteral("v1/docker/status"), {{"projectPath", project()}}, 60000);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value("ok"), QJsonValue(false));
        const QString error = reply.body.value("stderr").toString();
        // The wording is Docker's own and may change between releases, so the test looks only for
        // the socket name, which proves that the client's own error was passed on.
        QVERIFY2(error.contains(QStringLiteral("none.sock")), qPrintable(error));
    }

    void conversions_data()
    {
        // The list column is an index into the converters table in conversions(): 0 for EC2, 1 for
        // App Runner, 2 for RDS, 3 for virtual machines, 4 for container apps and 5 for SQL
        // servers. The two must be kept in step.
        QTest::addColumn<int>("list");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonArray>("expected");
        auto row = [](const char* id, const char* name, const char* detail, const char* state, bool healthy) {
            return QJsonObject{{"id", id}, {"name", name}, {"detail", detail}, {"state", state}, {"healthy", healthy}};
        };
        QTest::newRow("EC2: tag name, else the id") << 0 << O::awsEC2()
                                                   << QJsonArray{row("i-0abc", "web", "t3.micro", "running", true),
                                                                 row("i-0def", "i-0def", "t3.small", "stopped", false)};
        QTest::newRow("App Runner") << 1 << O::awsAppRunner()
                                    << QJsonArray{row("arn:aws:apprunner:eu-west-1:123456789012:service/api/abc", "api",
                                                      "https://abc.eu-west-1.awsapprunner.com", "RUNNING", true)};
        QTest::newRow("RDS") << 2 << O::awsRDS() << QJsonArray{row("db1", "db1", "postgres", "available", true)};
        QTest::newRow("VMs") << 3 << O::azureVMs()
                             << QJsonArray{row("/subscriptions/s/resourceGroups/g/providers/Microsoft.Compute/virtualMachines/vm1",
                                               "vm1", "Standard_B1s", "VM running", true)};
        // The row has no running status and no address. The state falls back to the provisioning
        // state, "Failed" counts as not healthy, and the detail is empty instead of missing.
        QTest::newRow("Container Apps: provisioning state without a running status")
            << 4
            << QByteArray(R"([{"id": "c", "name": "app", "properties": {"provisioningState": "Failed"}}])")
            << QJsonArray{row("c", "app", "", "Failed", false)};
        QTest::newRow("SQL servers") << 5 << O::azureSQL()
                                     << QJsonArray{row("/subscriptions/s/resourceGroups/g/providers/Microsoft.Sql/servers/sql1", "sql1",
                                                       "sql1.database.windows.net", "Ready", true)};
        // Valid JSON without the expected list means that there are no resources, which differs
        // from text that is not JSON, for which the converter gives no result at all.
        QTest::newRow("no list at all") << 0 << QByteArray("{}") << QJsonArray{};
    }
    void conversions()
    {
        QFETCH(int, list);
        QFETCH(QByteArray, json);
        QFETCH(QJsonArray, expected);
        using S = CorvelHelperCloudService;
        std::optional<QJsonArray> (*const converters[])(const QByteArray&) = {&S::ec2Resources, &S::appRunnerResources,
                                                                              &S::rdsResources, &S::azureVMResources,
                                                                              &S::azureContainerAppResources, &S::azureSQLResources};
        const auto converted = converters[list](json);
        QVERIFY(converted);
        QCOMPARE(*converted, expected);
        // This is checked for each row, so every converter in the table is shown to refuse text
        // that cannot be parsed.
        QVERIFY(!converters[list]("not json"));
    }

private:
    // This only builds the path. The folder is made in initTestCase(), which Qt Test runs before
    // the _data() functions that use it.
    QString project() const { return m_root.filePath(QStringLiteral("project")); }

    // Posts `path` with the stand-in `tool` answering `answers` (its
    // signed-in answers when there are none), or gone when `removeTool`.
    HelperReply postWith(const QString& tool, const QList<A>& answers, bool removeTool, const QString& path,
                         const QJsonObject& body = {})
    {
        if (!answers.isEmpty()) {
            m_tools->set(tool, answers);
        }
        // Removal comes after the answers are set, so it wins when a row asks for both.
        if (removeTool) {
            m_tools->remove(tool);
        }
        return m_client->post(path, body);
    }

    // A choice of `key` runs the tool once with it (`run`, %1 the value),
    // or a refused one runs nothing.
    void checkChoice(const QString& path, const QString& key, const QString& value, bool runs, const QString& run)
    {
        const HelperReply reply = m_client->post(path, {{key, value}});
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), runs);
        // For an accepted value the expected log is one run with the value in place of %1; for a
        // refused one it is an empty list. The exact comparison also rules out a second command.
        QCOMPARE(m_tools->runs(), runs ? QStringList{run.arg(value)} : QStringList{});
    }

    // Members are destroyed in reverse order, so the client goes before the helper, the helper
    // before the tools, and the folder that holds them last.
    QTemporaryDir m_root;
    std::unique_ptr<CorvelFakeCloudTools> m_tools;
    std::unique_ptr<HelperProgram> m_helper;
    std::unique_ptr<HelperClient> m_client;
};

CORVEL_TEST_CLASS(TestHelperCloud)
#include "tst_helper_cloud.moc"
