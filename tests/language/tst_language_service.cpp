// Which service the editor's language service asks, in which order, and
// what it hands back: the toolchain's server stood in for by a script of
// answers, Corvel Helper by a scripted socket peer.
#include "CorvelTest.h"
#include "FakeHelper.h"
#include "CorvelLanguageServerSession.h"
#include "LanguageClientTestSupport.h"
#include "LanguageTestSupport.h"

#include <QCoro/QCoroTask>

namespace {

const QString kFeaturePath = QStringLiteral("v1/project/language-feature");

CorvelEditorLanguageRequest requestFor(const QString& feature, bool helperAvailable)
{
    CorvelEditorLanguageRequest request;
    request.feature = feature;
    request.projectURL = QUrl::fromLocalFile(QStringLiteral("/p"));
    request.fileURL = QUrl::fromLocalFile(QStringLiteral("/p/a.py"));
    request.text = QStringLiteral("import os\nos.pa");
    request.line = 1;
    request.column = 5;
    request.helperAvailable = helperAvailable;
    request.customInterpreterPath = QStringLiteral("/opt/python/bin/python3");
    return request;
}

// A reply of the helper; status 0: none is configured (a request fails at 404).
struct HelperReply {
    int status = 0;
    QByteArray body;
};

// The service over a scripted helper peer and a scripted toolchain.
struct Services {
    // `toolchainAnswers`: an empty entry fails as a missing request script.
    bool start(const HelperReply& helper, bool toolchainAvailable, const QList<QByteArray>& toolchainAnswers)
    {
        if (!peer.listen()) {
            return false;
        }
        peer.replyByPath(helper.status ? QHash<QString, FakeReply>{{kFeaturePath, {helper.status, helper.body}}}
                                       : QHash<QString, FakeReply>{});
        client = std::make_unique<CorvelExternalHelperClient>(peer.socketPath());
        toolchain.available = toolchainAvailable;
        for (const QByteArray& answer : toolchainAnswers) {
            toolchain.answers.append(answer.isEmpty() ? ScriptedToolchain::unavailable()
                                                      : LanguageAnswer(parsedResult(answer)));
        }
        service = std::make_unique<CorvelNativeEditorLanguageService>(toolchain.toolchain(), client.get());
        return true;
    }

    FakeHelper peer;
    std::unique_ptr<CorvelExternalHelperClient> client;
    ScriptedToolchain toolchain;
    std::unique_ptr<CorvelNativeEditorLanguageService> service;
};

}  // namespace

Q_DECLARE_METATYPE(HelperReply)

class TestLanguageServiceChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void featureRequests_data()
    {
        QTest::addColumn<bool>("toolchainAvailable");
        QTest::addColumn<bool>("helperAvailable");
        QTest::addColumn<HelperReply>("helper");
        QTest::addColumn<QList<QByteArray>>("toolchainAnswers");  // empty entry: the request fails
        QTest::addColumn<int>("helperAsks");
        QTest::addColumn<int>("toolchainAsks");
        QTest::addColumn<QString>("hover");  // of the answer; "!" + text: the error's description

        const QByteArray docs = R"({"ok":true,"feature":"hover","hover":"os.path docs"})";
        const QByteArray helperDocs = R"({"ok":true,"feature":"hover","hover":"helper docs"})";
        const QByteArray blank = R"({"ok":true,"feature":"hover","hover":"  \n"})";
        const QString unavailable = QStringLiteral("!The bundled Pyright language server is unavailable.");

        QTest::newRow("toolchain there: the helper is never asked")
            << true << true << HelperReply{200, helperDocs} << QList<QByteArray>{docs} << 0 << 1 << "os.path docs";
        QTest::newRow("no toolchain, helper marked: the helper answers")
            << false << true << HelperReply{200, helperDocs} << QList<QByteArray>{} << 1 << 0 << "helper docs";
        QTest::newRow("the helper's 404 hands over to the toolchain")
            << false << true << HelperReply{404, "{}"} << QList<QByteArray>{docs} << 1 << 1 << "os.path docs";
        QTest::newRow("an undecodable reply hands over")
            << false << true << HelperReply{200, "not json"} << QList<QByteArray>{docs} << 1 << 1 << "os.path docs";
        QTest::newRow("a 500 hands over") << false << true << HelperReply{500, helperDocs}
                                          << QList<QByteArray>{docs} << 1 << 1 << "os.path docs";
        QTest::newRow("helper not marked: the toolchain fails alone")
            << false << false << HelperReply{200, helperDocs} << QList<QByteArray>{} << 0 << 1 << unavailable;
        QTest::newRow("helper fails, toolchain fails: its error counts")
            << false << true << HelperReply{} << QList<QByteArray>{} << 1 << 1 << unavailable;
        QTest::newRow("an empty helper answer is asked again of the toolchain")
            << false << true << HelperReply{200, blank} << QList<QByteArray>{docs} << 1 << 1 << "os.path docs";
        QTest::newRow("the second ask failing leaves the first answer")
            << false << true << HelperReply{200, blank} << QList<QByteArray>{{}} << 1 << 1 << "  \n";
        QTest::newRow("an empty toolchain answer with the helper marked: asked twice")
            << true << true << HelperReply{200, helperDocs} << QList<QByteArray>{blank, docs} << 0 << 2
            << "os.path docs";
        QTest::newRow("an empty second answer does not replace the first")
            << true << true << HelperReply{} << QList<QByteArray>{blank, R"({"ok":false})"} << 0 << 2 << "  \n";
        QTest::newRow("without the helper marked an empty answer stands")
            << true << false << HelperReply{} << QList<QByteArray>{blank, docs} << 0 << 1 << "  \n";
    }

    void featureRequests()
    {
        QFETCH(bool, toolchainAvailable);
        QFETCH(bool, helperAvailable);
        QFETCH(HelperReply, helper);
        QFETCH(QList<QByteArray>, toolchainAnswers);
        QFETCH(int, helperAsks);
        QFETCH(int, toolchainAsks);
        QFETCH(QString, hover);

        Services services;
        QVERIFY(services.start(helper, toolchainAvailable, toolchainAnswers));
        FakeHelper& peer = services.peer;
        ScriptedToolchain& toolchain = services.toolchain;
        CorvelNativeEditorLanguageService& service = *services.service;

        const CorvelEditorLanguageRequest request = requestFor(QStringLiteral("hover"), helperAvailable);
        const LanguageAnswer answer = QCoro::waitFor(service.requestLanguageFeature(request));
        QCOMPARE(peer.received().size(), helperAsks);
        QCOMPARE(toolchain.asked.size(), toolchainAsks);
        for (const auto& asked : std::as_const(toolchain.asked)) {
            QCOMPARE(asked, request);
        }
        if (hover.startsWith(u'!')) {
            QVERIFY(!answer);
            QCOMPARE(answer.error().localizedDescription(), hover.mid(1));
        } else {
            QVERIFY(answer);
            QCOMPARE(answer->hover.value_or(QString()), hover);
        }
        if (helperAsks) {
            // The body the helper gets.
            const QJsonObject body = QJsonDocument::fromJson(peer.received().first().body).object();
            QCOMPARE(peer.received().first().method, QStringLiteral("POST"));
            QCOMPARE(body.value(QStringLiteral("feature")).toString(), QStringLiteral("hover"));
            QCOMPARE(body.value(QStringLiteral("filePath")).toString(), QStringLiteral("/p/a.py"));
            QCOMPARE(body.value(QStringLiteral("projectPath")).toString(), QStringLiteral("/p"));
            QCOMPARE(body.value(QStringLiteral("content")).toString(), request.text);
            QCOMPARE(body.value(QStringLiteral("line")).toInt(), 1);
            QCOMPARE(body.value(QStringLiteral("column")).toInt(), 5);
            QCOMPARE(body.value(QStringLiteral("customInterpreterPath")).toString(),
                     QStringLiteral("/opt/python/bin/python3"));
            QVERIFY(!body.contains(QStringLiteral("newName")));
        }
    }

    void completionRequests_data()
    {
        QTest::addColumn<bool>("toolchainAvailable");
        QTest::addColumn<HelperReply>("helper");
        QTest::addColumn<QList<QByteArray>>("toolchainAnswers");  // empty entry: the request fails
        QTest::addColumn<int>("helperAsks");
        QTest::addColumn<int>("toolchainAsks");
        QTest::addColumn<QStringList>("words");  // "!" + text: the error's description

        const QByteArray helperWords =
            R"json({"ok":true,"completions":[{"label":"path","insertText":""},{"label":"pathsep","insertText":"pathsep"},{"label":"x","insertText":"x()"}]})json";
        const QByteArray serverWords =
            R"({"ok":true,"completions":[{"label":"path"},{"label":"path"},{"label":"Path","detail":"class"}]})";
        const QStringList unavailable{QStringLiteral("!The bundled Pyright language server is unavailable.")};

        QTest::newRow("toolchain there: its words, duplicates kept")
            << true << HelperReply{200, helperWords} << QList<QByteArray>{serverWords} << 0 << 1
            << QStringList{"path", "path", "Path"};
        QTest::newRow("the helper's words: insertText unless empty")
            << false << HelperReply{200, helperWords} << QList<QByteArray>{} << 1 << 0
            << QStringList{"path", "pathsep", "x()"};
        QTest::newRow("helper ok false: the toolchain's")
            << false << HelperReply{200, R"({"ok":false,"completions":[{"label":"a"}]})"}
            << QList<QByteArray>{serverWords} << 1 << 1 << QStringList{"path", "path", "Path"};
        QTest::newRow("no helper words, the toolchain failing once: asked again")
            << false << HelperReply{200, R"({"ok":true})"} << QList<QByteArray>{{}, serverWords} << 1 << 2
            << QStringList{"path", "path", "Path"};
        QTest::newRow("no helper words, the toolchain failing twice")
            << false << HelperReply{200, R"({"ok":true})"} << QList<QByteArray>{{}, {}} << 1 << 2 << unavailable;
        QTest::newRow("the helper's 404: the toolchain once")
            << false << HelperReply{404, "{}"} << QList<QByteArray>{{}} << 1 << 1 << unavailable;
        QTest::newRow("a toolchain answer's ok is not looked at")
            << true << HelperReply{} << QList<QByteArray>{R"({"ok":false,"completions":[{"label":"a"}]})"} << 0 << 1
            << QStringList{"a"};
    }

    void completionRequests()
    {
        QFETCH(bool, toolchainAvailable);
        QFETCH(HelperReply, helper);
        QFETCH(QList<QByteArray>, toolchainAnswers);
        QFETCH(int, helperAsks);
        QFETCH(int, toolchainAsks);
        QFETCH(QStringList, words);

        Services services;
        QVERIFY(services.start(helper, toolchainAvailable, toolchainAnswers));
        FakeHelper& peer = services.peer;
        ScriptedToolchain& toolchain = services.toolchain;
        CorvelNativeEditorLanguageService& service = *services.service;

        const auto answer =
            QCoro::waitFor(service.requestCompletions(requestFor(QStringLiteral("completion"), true)));
        QCOMPARE(peer.received().size(), helperAsks);
        QCOMPARE(toolchain.asked.size(), toolchainAsks);
        if (words.size() == 1 && words.first().startsWith(u'!')) {
            QVERIFY(!answer);
            QCOMPARE(answer.error().localizedDescription(), words.first().mid(1));
        } else {
            QVERIFY(answer);
            QCOMPARE(*answer, words);
        }
    }

    // The application's toolchain route, through the real client, with a
    // fake "node" in a temporary toolchain folder.
    void throughTheBundledClient_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QByteArray>("node");          // the shell body; empty: no request script
        QTest::addColumn<HelperReply>("helper");       // status 0: the helper is not marked available
        QTest::addColumn<QString>("expected");         // words joined by ",", hover text, or "!" + error

        // The script serves: one request a line, one answer a line by its number.
        QTest::newRow("completion words from the script")
            << "completion"
            << QByteArray("read -r line\nid=$(printf '%s' \"$line\" | sed -n 's/^{\"id\":\\([0-9]*\\).*/\\1/p')\n"
                          "printf '{\"id\":%s,\"answer\":{\"ok\":true,\"completions\":[{\"label\":\"path\"},"
                          "{\"label\":\"p\",\"insertText\":\"pathsep\"}]}}\\n' \"$id\"\ncat > /dev/null\n")
            << HelperReply{} << "path,pathsep";
        QTest::newRow("the script's error text when it ends unanswered")
            << "hover" << QByteArray("read -r line\necho 'pyright crashed' >&2\nexit 1\n") << HelperReply{} << "!pyright crashed";
        QTest::newRow("no request script, no helper")
            << "completion" << QByteArray() << HelperReply{} << "!The bundled Pyright language server is unavailable.";
        QTest::newRow("no request script: the helper answers")
            << "hover" << QByteArray() << HelperReply{200, R"({"ok":true,"hover":"from the helper"})"} << "from the helper";
        QTest::newRow("no request script, the helper's 404")
            << "hover" << QByteArray() << HelperReply{404, "{}"} << "!The bundled Pyright language server is unavailable.";
    }

    void throughTheBundledClient()
    {
        QFETCH(QString, feature);
        QFETCH(QByteArray, node);
        QFETCH(HelperReply, helper);
        QFETCH(QString, expected);
        LanguageClientTest::FakeToolchain toolchain;
        if (node.isEmpty()) {
            QFile::remove(toolchain.requestScript());
        } else {
            toolchain.setShellNode(node);
        }
        toolchain.point();
        FakeHelper peer;
        QVERIFY(peer.listen());
        peer.replyByPath(helper.status ? QHash<QString, FakeReply>{{kFeaturePath, {helper.status, helper.body}}}
                                       : QHash<QString, FakeReply>{});
        CorvelExternalHelperClient client(peer.socketPath());
        CorvelNativeEditorLanguageService service(CorvelNativeEditorLanguageService::Toolchain::bundled(), &client);
        CorvelEditorLanguageRequest request = requestFor(feature, helper.status != 0);
        // The process starts in the project folder: it has to be there.
        const QTemporaryDir project;
        request.projectURL = QUrl::fromLocalFile(project.path());
        request.fileURL = QUrl::fromLocalFile(project.filePath(QStringLiteral("a.py")));
        QString got;
        if (feature == QLatin1String("completion")) {
            const auto words = QCoro::waitFor(service.requestCompletions(request));
            got = words ? words->join(u',') : u'!' + words.error().localizedDescription();
        } else {
            const auto answer = QCoro::waitFor(service.requestLanguageFeature(request));
            got = answer ? answer->hover.value_or(QString()) : u'!' + answer.error().localizedDescription();
        }
        QCOMPARE(got.trimmed(), expected);
        QCOMPARE(peer.received().size(), helper.status ? 1 : 0);
        CorvelLanguageServers::shared().shutDownAll();
    }

    void renameSummaries_data()
    {
        QTest::addColumn<std::optional<QString>>("newName");
        QTest::addColumn<QList<qint64>>("edits");
        QTest::addColumn<QString>("summary");
        QTest::newRow("three files") << std::optional<QString>(QStringLiteral("grand_total")) << QList<qint64>{2, 1, 4}
                                     << "Renamed to grand_total\n7 edits across 3 files";
        QTest::newRow("no singular") << std::optional<QString>(QStringLiteral("x")) << QList<qint64>{1}
                                     << "Renamed to x\n1 edits across 1 files";
        QTest::newRow("no name") << std::optional<QString>() << QList<qint64>{3} << "Renamed to symbol\n3 edits across 1 files";
    }

    void renameSummaries()
    {
        QFETCH(std::optional<QString>, newName);
        QFETCH(QList<qint64>, edits);
        QFETCH(QString, summary);
        QList<CorvelExternalHelperClient::LanguageChangedFile> files;
        for (const qint64 count : edits) {
            files.append({QStringLiteral("/p/f.py"), std::nullopt, count});
        }
        QCOMPARE(CorvelNativeEditorLanguageService::renameSummary(newName, files), summary);
    }
};

CORVEL_TEST_CLASS(TestLanguageServiceChoice)
#include "tst_language_service.moc"
