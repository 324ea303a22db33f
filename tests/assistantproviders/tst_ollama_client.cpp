#include <QtTest>

#include "CorvelOllamaAssistantProvider.h"
#include "CorvelOllamaClient.h"
#include "CorvelTest.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestSupport.h"

using namespace ProviderTestSupport;
using Reply = LoopbackHttpServer::Reply;

namespace {

const QByteArray kTags = R"({"models":[
  {"name":"zeta","size":3,"digest":"sha256:z","modified_at":"2024-05-01T10:00:00.1+02:00","extra":1},
  {"name":"Alpha","size":1,"details":{"format":"gguf","family":"llama","parameter_size":"8B","quantization_level":"Q4_0"}},
  {"name":"beta","size":2,"digest":""}]})";

}  // namespace

class TestOllamaClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
        m_client = std::make_shared<CorvelOllamaClient>(m_server->url(), session());
    }

    void modelsAreSortedByNameAndIdentified()
    {
        m_server->route("/api/tags", LoopbackHttpServer::json(kTags));
        const auto models = QCoro::waitFor(m_client->models());
        QVERIFY2(models, qPrintable(failureText(models)));
        QStringList names;
        QStringList ids;
        for (const CorvelOllamaModel& model : *models) {
            names.append(model.name);
            ids.append(model.id());
        }
        QCOMPARE(names, QStringList({"Alpha", "beta", "zeta"}));
        QCOMPARE(ids, QStringList({"Alpha", "", "sha256:z"}));
        QCOMPARE(models->at(0).details->parameterSize, std::optional<QString>("8B"));
        QCOMPARE(models->at(2).modifiedAt, std::optional<QString>("2024-05-01T10:00:00.1+02:00"));
        QCOMPARE(m_server->requests.at(0).method, "GET");
    }

    // The base address keeps its own path; exactly one slash joins them.
    void pathsAreAppendedAsOneComponent()
    {
        QCOMPARE(CorvelOllamaClient::appending(QUrl("http://h:1"), "api/tags").toString(), "http://h:1/api/tags");
        QCOMPARE(CorvelOllamaClient::appending(QUrl("http://h:1/o/"), "api/tags").toString(), "http://h:1/o/api/tags");
        QCOMPARE(CorvelOllamaClient::appending(QUrl("http://h:1/o"), "api/tags").toString(), "http://h:1/o/api/tags");
    }

    void badReplies_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("text");
        const QString invalid = "Ollama returned an invalid response.";
        QTest::newRow("model without size")
            << QByteArray("/api/tags") << LoopbackHttpServer::json(R"({"models":[{"name":"a"}]})") << invalid;
        QTest::newRow("model without name")
            << QByteArray("/api/tags") << LoopbackHttpServer::json(R"({"models":[{"size":1}]})") << invalid;
        QTest::newRow("fractional size")
            << QByteArray("/api/tags") << LoopbackHttpServer::json(R"({"models":[{"name":"a","size":1.5}]})") << invalid;
        QTest::newRow("no models member") << QByteArray("/api/tags") << LoopbackHttpServer::json("{}") << invalid;
        QTest::newRow("not JSON") << QByteArray("/api/tags") << LoopbackHttpServer::json("<html>") << invalid;
        QTest::newRow("version missing") << QByteArray("/api/version") << LoopbackHttpServer::json("{}") << invalid;
        QTest::newRow("version a number")
            << QByteArray("/api/version") << LoopbackHttpServer::json(R"({"version":5})") << invalid;
        QTest::newRow("401") << QByteArray("/api/tags") << LoopbackHttpServer::json("{}", 401)
                             << "Ollama rejected the access credentials. Reconnect and try again.";
        QTest::newRow("403") << QByteArray("/api/version") << LoopbackHttpServer::json("{}", 403)
                             << "Ollama rejected the access credentials. Reconnect and try again.";
        QTest::newRow("429") << QByteArray("/api/tags") << LoopbackHttpServer::json("{}", 429)
                             << "Ollama is temporarily rate limited. Try again shortly.";
        QTest::newRow("400") << QByteArray("/api/tags") << LoopbackHttpServer::json("{}", 400)
                             << "Ollama returned HTTP 400.";
        QTest::newRow("404") << QByteArray("/api/version") << LoopbackHttpServer::json("{}", 404)
                             << "Ollama returned HTTP 404.";
        QTest::newRow("500 keeps no message")
            << QByteArray("/api/tags") << LoopbackHttpServer::json(R"({"error":{"message":"boom"}})", 500)
            << "Ollama returned HTTP 500.";
        Reply redirect = LoopbackHttpServer::json("", 302);
        redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:9/elsewhere")));
        QTest::newRow("redirect not followed") << QByteArray("/api/tags") << redirect << "Ollama returned HTTP 302.";
        const Reply huge = LoopbackHttpServer::json(QByteArray(CorvelOllamaClient::kMaximumBodyBytes + 1, ' '));
        QTest::newRow("body past the cap") << QByteArray("/api/tags") << huge << invalid;
    }
    void badReplies()
    {
        QFETCH(QByteArray, path);
        QFETCH(Reply, reply);
        QFETCH(QString, text);
        m_server->route(path, reply);
        const QString result = path == "/api/tags" ? failureText(QCoro::waitFor(m_client->models()))
                                                   : failureText(QCoro::waitFor(m_client->version()));
        QCOMPARE(result, text);
    }

    void versionAndUnreachableServer()
    {
        m_server->route("/api/version", LoopbackHttpServer::json(R"({"version":"0.5.7"})"));
        QCOMPARE(QCoro::waitFor(m_client->version()), CorvelAssistantResult<QString>("0.5.7"));
        auto offline = std::make_shared<CorvelOllamaClient>(closedPort(), session());
        QCOMPARE(failureText(QCoro::waitFor(offline->version())), "Ollama is not running on this computer.");
        QCOMPARE(failureText(QCoro::waitFor(offline->models())), "Ollama is not running on this computer.");
        QCOMPARE(failureText(QCoro::waitFor(offline->pull("m", {}))), "Ollama is not running on this computer.");
    }

    // The catalog's own transport failure reaches the caller unchanged.
    void catalogFailures()
    {
        CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
        const CorvelAssistantEndpoints saved = endpoints;
        endpoints.catalogTagsURL = closedPort().resolved(QUrl("/api/tags"));
        const auto offline = QCoro::waitFor(m_client->catalogModels());
        QVERIFY(!offline);
        QVERIFY(offline.error().transportError());
        QCOMPARE(offline.error().transportError()->kind, CorvelAssistantTransportError::Kind::cannotConnect);

        endpoints.catalogTagsURL = m_server->url("/api/tags");
        m_server->route("/api/tags", LoopbackHttpServer::json(R"({"error":{"message":" catalog down "}})", 503));
        QCOMPARE(failureText(QCoro::waitFor(m_client->catalogModels())), "Ollama returned HTTP 503: catalog down");
        m_server->route("/api/tags", LoopbackHttpServer::json(kTags));
        const auto catalog = QCoro::waitFor(m_client->catalogModels());
        QVERIFY(catalog);
        QCOMPARE(catalog->first().name, "Alpha");
        endpoints = saved;
    }

    void pulls_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<int>>("splitLines");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QString>("outcome");
        const QString invalid = "Ollama returned an invalid response.";
        QTest::newRow("status, bytes, success")
            << QList<QByteArray>{R"({"status":"pulling manifest"})",
                                 R"({"status":"pulling abc","completed":5,"total":10})", R"({"status":"success"})"}
            << QList<int>{1} << QStringList{"pulling manifest", "pulling abc 5/10", "success"} << "<success>";
        QTest::newRow("counts only, blank lines, empty error")
            << QList<QByteArray>{"", R"({"completed":1,"total":2})", "", R"({"status":"success","error":""})", ""}
            << QList<int>{3} << QStringList{"Downloading 1/2", "success"} << "<success>";
        QTest::newRow("error line") << QList<QByteArray>{R"({"status":"a"})", R"({"status":"b","error":"disk full"})"}
                                    << QList<int>{} << QStringList{"a"} << invalid;
        QTest::newRow("no success") << QList<QByteArray>{R"({"status":"a"})"} << QList<int>{} << QStringList{"a"}
                                    << invalid;
        QTest::newRow("empty body") << QList<QByteArray>{} << QList<int>{} << QStringList{} << invalid;
        QTest::newRow("not JSON") << QList<QByteArray>{"pulling"} << QList<int>{} << QStringList{} << invalid;
        QTest::newRow("success then more lines")
            << QList<QByteArray>{R"({"status":"success"})", R"({"status":"verifying"})"} << QList<int>{}
            << QStringList{"success", "verifying"} << "<success>";
    }
    void pulls()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<int>, splitLines);
        QFETCH(QStringList, reports);
        QFETCH(QString, outcome);
        m_server->route("/api/pull", LoopbackHttpServer::lines(lines, splitLines, 2));
        QStringList seen;
        const auto result = QCoro::waitFor(m_client->pull("llama3:8b", [&](const CorvelOllamaPullProgress& progress) {
            QString report = progress.status;
            if (progress.completed && progress.total) {
                report += QStringLiteral(" %1/%2").arg(*progress.completed).arg(*progress.total);
            }
            seen.append(report);
        }));
        QCOMPARE(seen, reports);
        QCOMPARE(failureText(result), outcome);
        const LoopbackHttpServer::Request request = m_server->requests.value(0);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/api/pull");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.headers.value("accept"), "application/x-ndjson");
        QCOMPARE(request.body, R"({"model":"llama3:8b","stream":true})");
        QVERIFY(!request.headers.contains("cookie"));
    }

    void pullStatusAndLineCap()
    {
        m_server->route("/api/pull", LoopbackHttpServer::json(R"({"error":{"message":"nope"}})", 500));
        QCOMPARE(failureText(QCoro::waitFor(m_client->pull("m", {}))), "Ollama returned HTTP 500.");
        Reply endless;
        endless.body = {{QByteArray(CorvelOllamaClient::kMaximumLineBytes + 10, 'x'), 0}};
        endless.holdOpen = true;
        m_server->route("/api/pull", endless);
        QCOMPARE(failureText(QCoro::waitFor(m_client->pull("m", {}))), "Ollama returned an invalid response.");
    }

    // A stalled server times out (unavailable); only the caller's Stop is a
    // cancellation, and no progress arrives after it.
    void timeOutAgainstStop()
    {
        Reply stalled = LoopbackHttpServer::lines({R"({"status":"pulling"})"});
        stalled.holdOpen = true;
        m_server->route("/api/pull", stalled);
        auto impatient = std::make_shared<CorvelOllamaClient>(m_server->url(), session(300));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureText(QCoro::waitFor(impatient->pull("m", {}))), "Ollama is not running on this computer.");
        QVERIFY(clock.elapsed() >= 250);

        CorvelAssistantCancellation stop;
        int reports = 0;
        const auto stopped = QCoro::waitFor(m_client->pull("m", [&](const CorvelOllamaPullProgress&) {
            ++reports;
            QTimer::singleShot(20, [stop] { stop.cancel(); });
        }, stop));
        QCOMPARE(failureText(stopped), "<cancelled>");
        QCOMPARE(reports, 1);
    }

    // The application quitting ends a query under way as Stop does: the
    // coroutine that awaits it runs to its end, with no reply coming.
    void aQueryUnderWayEndsWhenTheApplicationQuits()
    {
        Reply silent;
        silent.headers = {{"Content-Type", "application/json"}, {"Content-Length", "100"}};
        silent.holdOpen = true;
        m_server->route("/api/tags", silent);
        std::optional<CorvelAssistantResult<QList<CorvelOllamaModel>>> result;
        // Parameters, not captures: the coroutine outlives the lambda object.
        QCoro::Task<> asking = [](CorvelOllamaClient* client, auto* out) -> QCoro::Task<> {
            auto models = client->models();
            auto answer = co_await models;
            *out = std::move(answer);
        }(m_client.get(), &result);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), qsizetype(1), CorvelTest::scaled(10'000));
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), CorvelTest::scaled(5'000));
        QVERIFY(asking.isReady());
        QCOMPARE(failureText(*result), "<cancelled>");
    }

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::shared_ptr<CorvelOllamaClient> m_client;
};

CORVEL_TEST_CLASS(TestOllamaClient)
#include "tst_ollama_client.moc"
