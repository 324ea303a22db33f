/*
 * Drives CorvelOllamaSurfaceModel without widgets and checks what it publishes after a refresh, a
 * selection, a search, a download and a hand-over. Tests that need a server set the fake's replies
 * first, call the model, then wait on isRefreshing() or pullingModel(), because answers come in
 * through the event loop. Replies can be replaced between two calls, which lets a test lead one
 * model from a working server to a failing one and back. The requests the fakes recorded show what
 * was asked, and what was not.
 */
#include <QtTest>

#include "CorvelNotificationCenter.h"
#include "CorvelOllamaSurfaceModel.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"
#include "OllamaTestSupport.h"

namespace {

// Keeps the list's order, so comparing the names checks the sorting as well.
QStringList namesOf(const QList<CorvelOllamaModel>& models)
{
    QStringList names;
    for (const CorvelOllamaModel& model : models) {
        names.append(model.name);
    }
    return names;
}

}  // namespace

class TestOllamaSurfaceModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshPublishesServerAndCatalog()
    {
        FakeOllama fake;
        fake.serve("0.5.7", kInstalled, kCatalog);
        CorvelOllamaSurfaceModel model(fake.client());
        // The spy is attached before refresh(), so it also catches a change reported from inside
        // that call.
        QSignalSpy changed(&model, &CorvelOllamaSurfaceModel::changed);
        model.refresh();
        // The flag is up as soon as refresh() returns. The single version request counted below
        // shows that the second call was dropped.
        QVERIFY(model.isRefreshing());
        // A second refresh while one runs starts nothing.
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.version(), std::optional<QString>("0.5.7"));
        QCOMPARE(namesOf(model.models()), QStringList({"llama3.2:3b", "qwen2.5-coder:7b"}));
        // The test selects nothing, so the model picked the first installed one itself. A model's
        // ID is its digest when it has one.
        QCOMPARE(model.selectedModelID(), std::optional<QString>("sha256:a80c4f17acd5"));
        QCOMPARE(model.selectedModel()->name, "llama3.2:3b");
        // Installed names leave the catalog exactly; a name in other letters stays.
        QCOMPARE(namesOf(model.catalogModels()), QStringList({"gemma2:2b", "LLAMA3.2:3B", "mistral:7b", "phi3:mini"}));
        QCOMPARE(model.catalogErrorMessage(), std::nullopt);
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(fake.requestsFor("/api/version"), 1);
        QCOMPARE(fake.catalog.requests.size(), 1);
        // A lower bound only; the number of steps in which a refresh reports its changes is left
        // open.
        QVERIFY(changed.count() >= 2);
    }

    void selectionFollowsTheServer()
    {
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        CorvelOllamaSurfaceModel model(fake.client());
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        // Picks the second model on purpose. If a refresh put the selection back to the first one,
        // the name checked below would be llama3.2:3b.
        model.setSelectedModelID(QStringLiteral("sha256:2b0496514337"));
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.selectedModel()->name, "qwen2.5-coder:7b");
        // Removed on the server: the first installed model; none left: nothing.
        fake.local.route("/api/tags", LoopbackHttpServer::json(
                                          R"({"models":[{"name":"b","size":1},{"name":"a","size":1},{"name":"a","size":2,"digest":"d2"}]})"));
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        // The old digest is gone, so the first model in sorted order takes over. Two models are
        // called a; the first of them has no digest, so its name serves as its ID.
        QCOMPARE(model.selectedModelID(), std::optional<QString>("a"));
        model.setSelectedModelID(QStringLiteral("d2"));
        // The size tells the two models of the same name apart: d2 is the one of size 2.
        QCOMPARE(model.selectedModel()->size, 2);
        fake.local.route("/api/tags", LoopbackHttpServer::json(R"({"models":[]})"));
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.selectedModelID(), std::nullopt);
        QCOMPARE(model.selectedModel(), std::nullopt);
    }

    void failures()
    {
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        CorvelOllamaSurfaceModel model(fake.client());
        // Starts with a good refresh, so that there are lists and a selection for the failing one
        // to clear.
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        // The version answers but the model list fails: nothing is connected.
        fake.local.route("/api/tags", LoopbackHttpServer::json("{}", 500));
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.version(), std::nullopt);
        QVERIFY(model.models().isEmpty());
        QVERIFY(model.catalogModels().isEmpty());
        QCOMPARE(model.selectedModelID(), std::nullopt);
        QCOMPARE(model.errorMessage(), std::optional<QString>("Ollama returned HTTP 500."));
        // Still the one request of the first refresh: the catalog is not asked once the local
        // server has failed.
        QCOMPARE(fake.catalog.requests.size(), 1);

        // The catalog fails after the server answered: both show.
        fake.local.route("/api/tags", LoopbackHttpServer::json(kInstalled));
        // The reply arrives, but HTML is not JSON. The installed models stay, and the message goes
        // to the catalog's own field, not to errorMessage().
        fake.catalog.route("/api/tags", LoopbackHttpServer::json("<html>"));
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.models().size(), 2);
        QVERIFY(model.catalogModels().isEmpty());
        QCOMPARE(model.catalogErrorMessage(), std::optional<QString>("Could not load the ollama.com catalog."));
        QCOMPARE(model.errorMessage(), std::nullopt);
        fake.catalog.route("/api/tags", LoopbackHttpServer::json(kCatalog));
        // A refresh that succeeds must also remove the message left by the one before.
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        QCOMPARE(model.catalogErrorMessage(), std::nullopt);

        // No server at all.
        CorvelAssistantEndpoints::current().ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
        // Made without a client, so it has to take the address from the endpoints, which are
        // changed first for that reason. The fake's destructor puts them back.
        CorvelOllamaSurfaceModel offline;
        offline.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!offline.isRefreshing(), 10'000);
        QCOMPARE(offline.errorMessage(), std::optional<QString>("Ollama is not running on this computer."));
    }

    void catalogFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << "" << QStringList{"gemma2:2b", "LLAMA3.2:3B", "mistral:7b", "phi3:mini"};
        QTest::newRow("spaces only") << "  \n" << QStringList{"gemma2:2b", "LLAMA3.2:3B", "mistral:7b", "phi3:mini"};
        // Spaces around the text are dropped and case is ignored. The installed llama3.2:3b is not
        // found because it has already left the catalog.
        QTest::newRow("name in any case") << " Llama " << QStringList{"LLAMA3.2:3B"};
        QTest::newRow("family only") << "MISTRAL" << QStringList{"mistral:7b"};
        // No name in the catalog contains this text; only the parameter size 3.8B of phi3:mini
        // does, so the row proves that this field is searched.
        QTest::newRow("parameter size only") << "3.8b" << QStringList{"phi3:mini"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void catalogFilter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        CorvelOllamaSurfaceModel model(fake.client());
        model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshing(), 10'000);
        // The search is set after the refresh and read back without waiting: the filter works on
        // the list already loaded.
        model.setCatalogSearch(search);
        QCOMPARE(namesOf(model.filteredCatalogModels()), names);
    }

    void pullWithProgressThenRefresh()
    {
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        fake.local.route("/api/pull", LoopbackHttpServer::lines({R"({"status":"pulling manifest"})",
                                                                 R"({"status":"pulling 2af3","completed":50,"total":100})",
                                                                 R"({"status":"success"})"},
                                                                {}, 60));
        CorvelOllamaSurfaceModel model(fake.client());
        // Differs from the name passed to pullModel(), to show that the argument decides what is
        // fetched. A finished download then empties this field.
        model.setModelToPull(QStringLiteral("typed:name"));
        model.pullModel(QStringLiteral("  \n mistral:7b \t"));
        // The name is trimmed and published before pullModel() returns, along with a first status
        // that comes from no server line.
        QCOMPARE(model.pullingModel(), std::optional<QString>("mistral:7b"));
        QCOMPARE(model.pullProgress()->status, "Preparing download");
        // A second download is refused, even for another name; so is a blank one.
        model.pullModel(QStringLiteral("phi3:mini"));
        QCOMPARE(model.pullingModel(), std::optional<QString>("mistral:7b"));
        // The progress is empty once the download is over, and the macro evaluates this expression
        // again and again, so it is tested before being read.
        QTRY_COMPARE_WITH_TIMEOUT(model.pullProgress() ? model.pullProgress()->completed : std::nullopt,
                                  std::optional<qint64>(50), 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(model.pullingModel(), std::nullopt, 10'000);
        QCOMPARE(model.pullProgress(), std::nullopt);
        QCOMPARE(model.modelToPull(), QString());
        // The test never calls refresh(), so a request for the list can only come from the
        // finished download itself.
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestsFor("/api/tags") >= 1, 10'000);
        // Nothing was asked before the download, so the first request is the pull, with the
        // trimmed name in its body.
        QCOMPARE(fake.local.requests.first().body, R"({"model":"mistral:7b","stream":true})");
        // One request in all: the refused phi3:mini never reached the server.
        QCOMPARE(fake.requestsFor("/api/pull"), 1);
    }

    void failedPullKeepsTheLists()
    {
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        // The stream ends without a success line, which counts as a failure even though the reply
        // itself came through.
        fake.local.route("/api/pull", LoopbackHttpServer::lines({R"({"status":"pulling"})"}));
        CorvelOllamaSurfaceModel model(fake.client());
        model.pullModel(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(model.pullingModel(), std::nullopt, 10'000);
        QCOMPARE(model.errorMessage(), std::optional<QString>("Ollama returned an invalid response."));
        // Only a successful download is followed by a refresh; after a failure the lists stay as
        // they were.
        QCOMPARE(fake.requestsFor("/api/tags"), 0);
        model.pullModel(QStringLiteral("   "));
        QCOMPARE(model.pullingModel(), std::nullopt);
    }

    // A cancelled download clears at once, and neither its late end nor its
    // late progress touches the download started after it.
    void cancelThenANewPull()
    {
        FakeOllama fake;
        fake.serve("1", kInstalled, kCatalog);
        LoopbackHttpServer::Reply slow = LoopbackHttpServer::lines(
            {R"({"status":"old 1"})", R"({"status":"old 2"})", R"({"status":"old 3"})", R"({"status":"success"})"}, {},
            150);
        fake.local.route("/api/pull", slow);
        CorvelOllamaSurfaceModel model(fake.client());
        model.pullModel(QStringLiteral("old"));
        // Waits for a first report, so that the cancel meets a download in mid-stream with more
        // lines still to come.
        QTRY_COMPARE_WITH_TIMEOUT(model.pullProgress() ? model.pullProgress()->status : QString(), "old 1", 10'000);
        model.setModelToPull(QStringLiteral("kept"));
        // Kept for comparison, since cancelling is not a failure and must leave the message as it
        // was.
        const std::optional<QString> error = model.errorMessage();
        model.cancelPull();
        QCOMPARE(model.pullingModel(), std::nullopt);
        QCOMPARE(model.pullProgress(), std::nullopt);
        QCOMPARE(model.errorMessage(), error);

        LoopbackHttpServer::Reply next = LoopbackHttpServer::lines({R"({"status":"new 1"})"}, {}, 0);
        // Holds the new download at its first line. A late line from the old one would then
        // replace "new 1", and a late end would clear the pulling model, so the checks below would
        // notice either.
        next.holdOpen = true;
        fake.local.route("/api/pull", next);
        model.pullModel(QStringLiteral("new"));
        // The cancelled task ended (a turn after its Stop) well before the
        // new download's first report came over the network.
        QTRY_COMPARE_WITH_TIMEOUT(model.pullProgress() ? model.pullProgress()->status : QString(), "new 1", 10'000);
        QCOMPARE(model.pullingModel(), std::optional<QString>("new"));
        QCOMPARE(model.pullProgress()->status, "new 1");
        // Unlike success, a cancel leaves the typed name alone, and so does starting another
        // download.
        QCOMPARE(model.modelToPull(), "kept");
        // Ends the download that is being held open before the model and the fake go out of scope.
        model.cancelPull();
    }

    void handOverToTheAssistant()
    {
        CorvelOllamaModel picked;
        picked.name = QStringLiteral("llama3.2:3b");
        picked.digest = QStringLiteral("sha256:a80c");
        QVariantMap received;
        QObject context;
        CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("CorvelAssistantSelectionRequested"), &context,
                                                         [&](const QVariantMap& info) { received = info; });
        // The client has no session and an address without a server: the hand-over must work
        // without sending a request.
        CorvelOllamaSurfaceModel model(std::make_shared<CorvelOllamaClient>(QUrl("http://127.0.0.1:1"), nullptr));
        model.useInAssistant(picked);
        QCOMPARE(CorvelUserDefaults::standard().string("Corvel.Assistant.SelectedProvider"), std::optional<QString>("ollama"));
        QCOMPARE(CorvelUserDefaults::standard().string("Corvel.Assistant.SelectedModel.ollama"),
                 std::optional<QString>("llama3.2:3b"));
        // Read right after the call, so the notification has to be delivered before
        // useInAssistant() returns.
        QCOMPARE(received, (QVariantMap{{"provider", "ollama"}, {"model", "llama3.2:3b"}}));
    }

    void listTabs()
    {
        QCOMPARE(CorvelOllamaModelListTab::fromRawValue("Installed"),
                 std::optional<CorvelOllamaModelListTab>(CorvelOllamaModelListTab::installed));
        // Raw values are matched with their exact case, so the enumerator's own spelling is
        // refused.
        QCOMPARE(CorvelOllamaModelListTab::fromRawValue("installed"), std::nullopt);
        QCOMPARE(CorvelOllamaModelListTab(CorvelOllamaModelListTab::available).rawValue(), "Available");
    }
};

CORVEL_TEST_CLASS(TestOllamaSurfaceModel)
#include "tst_ollama_surface_model.moc"
