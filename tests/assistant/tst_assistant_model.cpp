// The assistant model with a scripted provider and a real workspace model
// on a temporary project: persistence and the model listing, chat and agent
// requests with the texts sent, tools, the cycle limit, Stop, errors before
// and after text, superseded proposals, and the review's apply while the
// user keeps clicking. One chat request goes through the real Ollama
// provider to a loopback server.
#include "CorvelTest.h"

#include "AssistantTestSupport.h"
#include "CorvelAssistantEndpoints.h"
#include "CorvelJSONFile.h"
#include "CorvelNotificationCenter.h"
#include "LoopbackHttpServer.h"
#include "WorkspaceTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

namespace {

using Role = CorvelAssistantMessage::Role;


// The JSON goes on lines of its own between the fences, which is the form the agent loop takes as
// a tool request. With {"tool":"search","query":"x"} the result is three lines: the opening fence
// with its corvel-tool tag, the JSON and the closing fence.
QString toolReply(const QString& json)
{
    return QStringLiteral("```corvel-tool\n") + json + QStringLiteral("\n```");
}

}  // namespace

// The scripted tests create the fixture and the scripted providers before the model, because the
// model starts listing models as soon as it is constructed. They then call waitIdle so that
// listing is over before the first send. In entries(), a request and its reply are neighbours:
// index 0 is the first prompt, 1 its reply, 2 and 3 the next pair.
class TestAssistantModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the fixed texts by their UTF-8 byte counts, so a changed word or space in them shows up
    // here. The agent instructions must end right after the newline of the file heading, since the
    // path list is appended directly to them.
    void systemTextSizes()
    {
        QCOMPARE(CorvelNativeAssistantModel::responseStyleText().toUtf8().size(), 426);
        QCOMPARE(CorvelNativeAssistantModel::untrustedMaterialNotice().toUtf8().size(), 233);
        QVERIFY(CorvelNativeAssistantModel::agentInstructions().endsWith(QStringLiteral("Allowed project files:\n")));
    }

    // The defaults are written before the model exists because it reads provider, mode and model
    // name while starting up. The stored name "gone" is not in the listing, so the first listed
    // model, gemini-a, is taken and also written back over the stored name.
    void creationPrefersTheStoredChoice()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        providers.script->models = QStringList{QStringLiteral("gemini-a"), QStringLiteral("gemini-b")};
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        defaults.setValue(CorvelNativeAssistantModel::selectedProviderKey, QStringLiteral("gemini"));
        defaults.setValue(CorvelNativeAssistantModel::modeKey, QStringLiteral("agent"));
        defaults.setValue(QStringLiteral("Corvel.Assistant.SelectedModel.gemini"), QStringLiteral("gone"));
        CorvelNativeAssistantModel model;
        // Read before waitIdle lets events run, while the listing started by the constructor is
        // still open.
        QCOMPARE(model.status(), QStringLiteral("Connecting…"));
        waitIdle(model);
        QCOMPARE(model.providerID(), CorvelAssistantProviderID::gemini);
        QCOMPARE(model.mode(), CorvelAssistantMode::agent);
        QCOMPARE(model.selectedModel(), QStringLiteral("gemini-a"));
        QCOMPARE(defaults.string(QStringLiteral("Corvel.Assistant.SelectedModel.gemini")), QStringLiteral("gemini-a"));
        QCOMPARE(model.status(), QStringLiteral("Connected"));
    }

    // The Ollama surface hands its model over while it stands in the
    // panel's place: the model itself takes the provider and the model.
    void selectionRequestWithoutAPanel()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        CorvelUserDefaults::standard().setValue(CorvelNativeAssistantModel::selectedProviderKey, QStringLiteral("gemini"));
        CorvelNativeAssistantModel model;
        waitIdle(model);
        QCOMPARE(model.providerID(), CorvelAssistantProviderID::gemini);
        // The new listing has to be in place before the post, since the switch to Ollama lists
        // again. phi3 is second in it, so a fallback to the first model would give llama3 and fail
        // the test.
        providers.script->models = QStringList{QStringLiteral("llama3"), QStringLiteral("phi3")};
        CorvelNotificationCenter::defaultCenter().post(
            QStringLiteral("CorvelAssistantSelectionRequested"),
            {{QStringLiteral("provider"), QStringLiteral("ollama")}, {QStringLiteral("model"), QStringLiteral("phi3")}});
        waitIdle(model);
        QCOMPARE(model.providerID(), CorvelAssistantProviderID::ollama);
        QCOMPARE(model.selectedModel(), QStringLiteral("phi3"));
    }

    // The on-device model has no Linux counterpart: a choice of it stored
    // by an earlier version reads as Ollama, and a request for it (a link,
    // the Ollama surface's hand-over) changes nothing.
    void theOnDeviceModelIsNeverChosen()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        providers.script->models = QStringList{QStringLiteral("llama3")};
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        defaults.setValue(CorvelNativeAssistantModel::selectedProviderKey, QStringLiteral("appleIntelligence"));
        CorvelNativeAssistantModel model;
        waitIdle(model);
        QCOMPARE(model.providerID(), CorvelAssistantProviderID::ollama);
        model.selectProvider(CorvelAssistantProviderID::appleIntelligence);
        QCOMPARE(model.providerID(), CorvelAssistantProviderID::ollama);
        // Neither the start-up fallback to Ollama nor the refused selection rewrites the stored
        // provider; the old value stays in the defaults.
        QCOMPARE(defaults.string(CorvelNativeAssistantModel::selectedProviderKey), QStringLiteral("appleIntelligence"));
        QVERIFY(!CorvelAssistantProviderID::offeredCases().contains(CorvelAssistantProviderID::appleIntelligence));
    }

    void listingOutcomes()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // An empty listing is a successful answer, distinct from a failed one: the status reads
        // "No models", no model is selected and nothing is stored under the provider's model key.
        providers.script->models = QStringList{};
        CorvelNativeAssistantModel model;
        waitIdle(model);
        QCOMPARE(model.status(), QStringLiteral("No models"));
        QVERIFY(model.selectedModel().isEmpty());
        QVERIFY(!CorvelUserDefaults::standard().string(CorvelNativeAssistantModel::selectedModelKey(CorvelAssistantProviderID::ollama)));

        // Now the listing itself fails. A refresh that is not silent puts the error's own
        // description into the status.
        providers.script->models = corvelAssistantFailed(CorvelAssistantProviderError::unavailable(QStringLiteral("Ollama")));
        model.refreshModels(false);
        waitIdle(model);
        QCOMPARE(model.status(), CorvelAssistantProviderError::unavailable(QStringLiteral("Ollama")).errorDescription());

        // A silent refresh for another provider does nothing.
        model.selectProvider(CorvelAssistantProviderID::anthropic);
        // The listing for the new provider must settle first; otherwise the status saved below
        // could still change for a reason unrelated to the silent refresh.
        waitIdle(model);
        const QString status = model.status();
        model.refreshModels(true);
        // Checked without waiting: the refused refresh must not even have begun, so the flag is
        // already false when the call returns.
        QVERIFY(!model.isRefreshingModels());
        QCOMPARE(model.status(), status);
    }

    void chatRequest()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // Two pieces, "Hel" and "lo", must end up joined as "Hello" in a single reply entry. A
        // scripted reply holds its pieces, an optional failure and a flag that keeps it open.
        providers.script->replies = {{{QStringLiteral("Hel"), QStringLiteral("lo")}, std::nullopt, false}};
        // The two texts differ so that the system message can tell them apart: it must carry
        // print(2), the last argument, and not print(1).
        ShownFile shown = showFile(fixture, "a.py", "print(1)\n", "print(2)\n");
        CorvelNativeAssistantModel model;
        waitIdle(model);

        // A prompt of nothing but white space is refused without a trace: no entry is added and
        // the field keeps its text as typed.
        model.setPrompt(QStringLiteral("  \n "));
        model.send(*shown.model);
        QVERIFY(model.entries().isEmpty());
        QCOMPARE(model.prompt(), QStringLiteral("  \n "));

        model.setPrompt(QStringLiteral("  what does it do?\n"));
        model.send(*shown.model);
        // These checks run before any event is handled, so send itself must set the status, add
        // both the request and its still unfinished reply, and clear the prompt.
        QCOMPARE(model.status(), QStringLiteral("Thinking…"));
        QCOMPARE(model.entries().size(), 2);
        QVERIFY(model.prompt().isEmpty());
        waitIdle(model);
        QCOMPARE(model.status(), QStringLiteral("Connected"));
        // The request is trimmed at both ends before it is stored and sent; the spaces and the
        // newline typed above are gone.
        QCOMPARE(model.entries()[0].text, QStringLiteral("what does it do?"));
        QCOMPARE(model.entries()[1].text, QStringLiteral("Hello"));
        // In chat mode a reply carries no edit outcome at all, unlike an agent reply without
        // edits, which is marked as advice only.
        QVERIFY(!model.entries()[1].editOutcome);
        // The script keeps one message list for each request it received; this is the list of the
        // only request made.
        const QList<CorvelAssistantMessage>& sent = providers.script->sent.first();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].role, Role::system);
        // The order of the parts matters here: style text, project name, notice, then the current
        // file. The file's text ends with a newline and the closing fence adds another, hence the
        // empty line before it.
        QCOMPARE(sent[0].content, CorvelNativeAssistantModel::responseStyleText() + QStringLiteral("Project") +
                                      CorvelNativeAssistantModel::untrustedMaterialNotice() +
                                      QStringLiteral("\n\nCurrent file (untrusted source): a.py\n```\nprint(2)\n\n```"));
        QCOMPARE(sent[1], (CorvelAssistantMessage{Role::user, QStringLiteral("what does it do?"), {}}));
    }

    void agentReadsThenProposes()
    {
        WorkspaceFixture fixture;
        fixture.write("app/util.py", "def f():\n    return 1\n");
        ScriptedProviders providers;
        // One agent run uses both replies. The first asks for a file, its result goes back to the
        // provider, and the second reply then carries two edit blocks, one for the existing file
        // and one for a file that isn't there yet.
        providers.script->replies = {
            {{toolReply(R"({"tool":"read_files","paths":["app/util.py"]})")}, std::nullopt, false},
            {{QStringLiteral("Two changes.\n```corvel-edit:app/util.py\ndef f():\n    return 2\n```\n"
                             "```corvel-edit:app/new.py\nx = 1\n```\n")},
             std::nullopt,
             false},
        };
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        // The path is typed in capitals while the file is in lower case. Its proposal must still
        // come without a scope warning; app/new.py, which was neither named nor read, gets one.
        sendInAgentMode(model, *workspace, QStringLiteral("Fix APP/UTIL.PY please"));
        waitIdle(model);

        QCOMPARE(model.status(), QStringLiteral("Connected"));
        QCOMPARE(providers.script->sent.size(), 2);
        const QString system = providers.script->sent[0][0].content;
        QVERIFY(system.contains(CorvelNativeAssistantModel::agentInstructions() + QStringLiteral("app/util.py")));
        const QList<CorvelAssistantMessage>& second = providers.script->sent[1];
        // The second request repeats the conversation and adds the tool exchange: system text,
        // user request, the assistant's tool call, and last the tool's result with the order to
        // continue.
        QCOMPARE(second.size(), 4);
        QCOMPARE(second[2].role, Role::assistant);
        // The file's own final newline is kept and the wrapper adds its own, which gives the empty
        // line before the closing project-file tag.
        QCOMPARE(second[3].content, QStringLiteral("<corvel-tool-result>\n\n<project-file path=\"app/util.py\">\n"
                                                   "def f():\n    return 1\n\n</project-file>\n\n</corvel-tool-result>\n"
                                                   "Continue the original request."));
        const auto& pending = model.pendingEdits();
        // Proposals keep the order of the edit blocks in the reply. Each one records the text the
        // file had, so that an apply can notice a later change, and the request that led to it.
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].originalContent, QStringLiteral("def f():\n    return 1\n"));
        QCOMPARE(pending[0].requestSummary, QStringLiteral("Fix APP/UTIL.PY please"));
        QVERIFY(!pending[0].requiresScopeWarning);
        QVERIFY(pending[1].requiresScopeWarning);
        // The outcome belongs to the reply entry, and pendingEditsEntryID ties the proposals to
        // it. The tool cycle leaves no entry of its own: the reply to the next request is found at
        // index 3.
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::readyForReviewOutcome);
        QCOMPARE(model.pendingEditsEntryID(), model.entries()[1].id);
        // Nothing is written before the review.
        QCOMPARE(fixture.read("app/util.py"), QByteArray("def f():\n    return 1\n"));
        QVERIFY(!QFileInfo::exists(fixture.path("app/new.py")));

        // A new request supersedes the proposals and tells the model so.
        providers.script->replies = {{{QStringLiteral("Fine.")}, std::nullopt, false}};
        model.setPrompt(QStringLiteral("never mind"));
        model.send(*workspace);
        // send drops the old proposals at once, before the new request gets an answer, so a review
        // can't go on with them while the model is thinking.
        QVERIFY(model.pendingEdits().isEmpty());
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::supersededOutcome);
        waitIdle(model);
        // Index 2 is the earlier assistant reply, after the system text and the first user
        // request. The outcome is appended only to the text sent to the provider, which is how the
        // model learns what became of its edits.
        QVERIFY(providers.script->sent.last()[2].content.endsWith(
            QStringLiteral("\n\nCorvel status: ") + CorvelNativeAssistantModel::supersededOutcome));
        QCOMPARE(model.entries()[3].editOutcome, CorvelNativeAssistantModel::adviceOnlyOutcome);
    }

    void cycleLimit()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // One reply more than the limit allows. Only five requests may go out, so the sixth reply
        // stays unused and it is the limit that ends the run, not an exhausted script.
        for (int i = 0; i < 6; ++i) {
            providers.script->replies.push_back({{toolReply(R"({"tool":"search","query":"x"})")}, std::nullopt, false});
        }
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        sendInAgentMode(model, *workspace, QStringLiteral("look"));
        waitIdle(model);
        QCOMPARE(providers.script->sent.size(), 5);
        // Reaching the limit is not an error: the reply's text is replaced by a fixed message, the
        // status returns to "Connected" and no edit outcome is set.
        QCOMPARE(model.entries()[1].text, CorvelNativeAssistantModel::cycleLimitText);
        QCOMPARE(model.status(), QStringLiteral("Connected"));
        QVERIFY(!model.entries()[1].editOutcome);
        // A search without hits still yields a result text, so the loop goes on. The result of the
        // first call is the last message of the second request.
        QVERIFY(providers.script->sent[1].last().content.contains(QStringLiteral("No matches.")));
    }

    // The agent instructions list the project's files sorted and cut at
    // 400, whatever the listing holds beyond.
    void agentListsTheFirstFourHundredPaths()
    {
        WorkspaceFixture fixture;
        QStringList paths;
        // Files are written from the highest number down and spread over three folders, so the
        // order of creation is not the sorted one. Numbers are padded to four digits so that they
        // sort as text. pkg0 gets 334 files (0, 3, … 999), so the cut at 400 falls inside pkg1:
        // the last path listed is pkg1/f0196.py, the first one left out pkg1/f0199.py.
        for (int i = 999; i >= 0; --i) {
            const QString path = QStringLiteral("pkg%1/f%2.py").arg(i % 3).arg(i, 4, 10, QLatin1Char('0'));
            fixture.write(path, "");
            paths.append(path);
        }
        std::sort(paths.begin(), paths.end());
        ScriptedProviders providers;
        providers.script->replies = {{{QStringLiteral("Fine.")}, std::nullopt, false}};
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        sendInAgentMode(model, *workspace, QStringLiteral("list"));
        waitIdle(model);
        const QString system = providers.script->sent.first().first().content;
        // The list must be the very end of the system text, so nothing may follow the 400th path.
        QVERIFY(system.endsWith(CorvelNativeAssistantModel::agentInstructions() + paths.mid(0, 400).join(u'\n')));
        QVERIFY(!system.contains(paths[400]));
    }

    // Stop while the agent's tool runs: the reply keeps "Inspecting the
    // project…" marked stopped, the tool's result is dropped (no further
    // cycle), and the next request sends that reply as it stands.
    void stopWhileAToolRuns()
    {
        WorkspaceFixture fixture;
        fixture.write("a.py", "secret = 1\n");
        ScriptedProviders providers;
        // The flag on the first reply holds it open after its text has been delivered, until
        // released is set. That leaves time to occupy the thread pool before the tool call is
        // acted on.
        providers.script->replies = {
            {{toolReply(R"({"tool":"read_files","paths":["a.py"]})")}, std::nullopt, true},
            {{QStringLiteral("Fine.")}, std::nullopt, false},
        };
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        sendInAgentMode(model, *workspace, QStringLiteral("look at a.py"));
        // While the reply is still open the entry shows the raw tool request. Seeing it proves the
        // text has arrived and that only the held end of the reply is outstanding.
        QTRY_VERIFY(model.entries()[1].text.contains(QStringLiteral("corvel-tool")));

        // Every worker of the pool busy, so the tool waits until the gate opens.
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int workers = pool.maxThreadCount();
        QSemaphore started;
        QSemaphore gate;
        for (int i = 0; i < workers; ++i) {
            // The tasks use the semaphores by reference, so both must outlive them; waitForDone
            // below sees to that once the gate is open.
            pool.start([&] {
                started.release();
                gate.acquire();
            });
        }
        // Each task releases one token when it starts. With eight workers, eight tokens mean that
        // all eight threads are blocked and the tool can only queue up. Releasing the reply before
        // this point could let the tool slip in and finish early.
        QVERIFY(started.tryAcquire(workers, 10000));
        providers.script->released = true;
        QTRY_COMPARE(model.status(), QStringLiteral("Agent reading files…"));
        QCOMPARE(model.entries()[1].text, QStringLiteral("Inspecting the project…"));
        // Stop has to come before the gate opens, so that the tool finishes only after the run has
        // been stopped and its result is already unwanted.
        model.stop();
        gate.release(workers);
        QVERIFY(pool.waitForDone(10000));

        // A stopped agent reply gets the stopped mark but no edit outcome; it counts neither as
        // advice nor as a proposal.
        QVERIFY(!model.isGenerating());
        QCOMPARE(model.status(), QStringLiteral("Stopped"));
        QCOMPARE(model.entries()[1].text, QStringLiteral("Inspecting the project…"));
        QVERIFY(model.entries()[1].wasStopped);
        QVERIFY(!model.entries()[1].editOutcome);

        model.setPrompt(QStringLiteral("and now?"));
        model.send(*workspace);
        waitIdle(model);
        // Two requests in total, the first and this one. Had the tool's result been used, a
        // further cycle would have sent a request of its own and taken the reply "Fine.".
        QCOMPARE(providers.script->sent.size(), 2);
        const QList<CorvelAssistantMessage>& next = providers.script->sent[1];
        QCOMPARE(next.size(), 4);
        // Compared as a whole message: with no edit outcome on the stopped reply, no status line
        // is appended to the text that is sent.
        QCOMPARE(next[2], (CorvelAssistantMessage{Role::assistant, QStringLiteral("Inspecting the project…"), {}}));
        QCOMPARE(next[3], (CorvelAssistantMessage{Role::user, QStringLiteral("and now?"), {}}));
        QCOMPARE(model.entries().size(), 4);
        QCOMPARE(model.entries()[1].text, QStringLiteral("Inspecting the project…"));
        QCOMPARE(model.entries()[3].text, QStringLiteral("Fine."));
        QCOMPARE(model.status(), QStringLiteral("Connected"));
    }

    void stopAndErrors_data()
    {
        // pieces are what arrives before the reply ends or is held, fails makes it end in an
        // error, and stop makes the test press Stop. text and status are the expected final state.
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        const QString error = CorvelAssistantProviderError::unavailable(QStringLiteral("Ollama")).errorDescription();
        QTest::newRow("stop before any text") << QStringList() << false << true << "" << "Stopped";
        QTest::newRow("stop after some text") << QStringList{"Par", "tial"} << false << true << "Partial" << "Stopped";
        // With no text received, the error's description becomes the reply's text as well as the
        // status. Once some text has arrived, as in the next row, that text is kept and only the
        // status shows the error.
        QTest::newRow("an error before any text") << QStringList() << true << false << error << error;
        QTest::newRow("an error after some text") << QStringList{"Par", "tial"} << true << false << "Partial" << error;
    }
    void stopAndErrors()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, fails);
        QFETCH(bool, stop);
        QFETCH(QString, text);
        QFETCH(QString, status);
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // stop doubles as the hold flag: a reply that is to be stopped must stay open, or it could
        // finish before Stop is pressed.
        ScriptedReply reply{pieces, std::nullopt, stop};
        if (fails) {
            reply.failure = CorvelAssistantProviderError::unavailable(QStringLiteral("Ollama"));
        }
        providers.script->replies = {reply};
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        model.setPrompt(QStringLiteral("go"));
        model.send(*workspace);
        if (stop) {
            // Waits until all the pieces are shown. In the row without text the comparison holds
            // at once, so Stop can come before the provider has delivered anything.
            QTRY_COMPARE(model.entries()[1].text, text);
            QVERIFY(model.isGenerating());
            model.stop();
            // For the user, generating ends inside stop() itself; the provider notices the
            // cancellation later, which is why its count is polled.
            QVERIFY(!model.isGenerating());
            QTRY_COMPARE(providers.script->cancelled, 1);
        }
        waitIdle(model);
        QCOMPARE(model.entries()[1].text, text);
        QCOMPARE(model.entries()[1].wasStopped, stop);
        QCOMPARE(model.status(), status);
        // Stop when idle changes nothing.
        model.stop();
        QCOMPARE(model.status(), status);
    }

    void newConversationWhileGenerating()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // The reply is held open, so the conversation is cleared while a request is certainly
        // still running.
        providers.script->replies = {{{QStringLiteral("x")}, std::nullopt, true}};
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        model.setPrompt(QStringLiteral("go"));
        model.send(*workspace);
        // Clearing also stops the run. The entry that the reply was being written to is gone at
        // this point, so whatever still comes from the provider has nowhere to go.
        model.startNewConversation();
        QVERIFY(model.entries().isEmpty());
        QCOMPARE(model.status(), QStringLiteral("Stopped"));
        QTRY_COMPARE(providers.script->cancelled, 1);
        // Repeated after the provider has seen the cancellation: the late end of the request must
        // not change the status again.
        QCOMPARE(model.status(), QStringLiteral("Stopped"));
    }

    // While an apply waits for the editor, Send, a new conversation and a
    // second apply are refused; the outcome lands on the reply that made
    // the proposals.
    void applyRefusesWhatWouldRaceIt()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        // The second reply is there for a send that isn't refused: it would be answered and show
        // up as extra entries.
        providers.script->replies = {
            {{QStringLiteral("Done.\n```corvel-edit:a.py\nnew\n```\n")}, std::nullopt, false},
            {{QStringLiteral("late")}, std::nullopt, false},
        };
        ShownFile shown = showFile(fixture, "a.py", "old\n", "old\n");
        CorvelNativeAssistantModel model;
        waitIdle(model);
        sendInAgentMode(model, *shown.model, QStringLiteral("edit a.py"));
        waitIdle(model);
        // A copy, not a reference, because a successful apply empties the model's own list while
        // this one is still in use.
        const QList<CorvelAssistantEditProposal> reviewed = model.pendingEdits();
        QCOMPARE(reviewed.size(), 1);
        const QUuid proposer = model.entries()[1].id;

        // The editor may be asked for its text more than once during an apply; the flag limits the
        // attempts to the first time and later proves that they took place.
        bool triedDuringApply = false;
        // Runs in the middle of the apply, when the model is waiting for the editor's text. That
        // is the moment at which a click by the user could change the conversation or the
        // proposals beneath it.
        shown.editor->onFetch = [&] {
            if (triedDuringApply) {
                return;
            }
            triedDuringApply = true;
            QVERIFY(model.isApplyingEdits());
            model.setPrompt(QStringLiteral("another"));
            model.send(*shown.model);
            model.startNewConversation();
            model.rejectReviewedEdits(reviewed);
        };
        QCoro::waitFor(model.applyReviewedEdits(*shown.model, reviewed));
        // Without this check the test would also pass if the editor had never been asked and
        // nothing had been tried.
        QVERIFY(triedDuringApply);
        // Two entries mean that the send was refused, and the unchanged id that the conversation
        // wasn't cleared. The outcome is applied, not rejected, so the rejection had no effect
        // either.
        QCOMPARE(model.entries().size(), 2);
        QCOMPARE(model.entries()[1].id, proposer);
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::appliedOutcome);
        QVERIFY(model.pendingEdits().isEmpty());
        QCOMPARE(model.status(), QStringLiteral("Connected"));
        QCOMPARE(fixture.read("a.py"), QByteArray("new\n"));
        // The refused send leaves the typed prompt in place, so the user's text isn't lost.
        QCOMPARE(model.prompt(), QStringLiteral("another"));
    }

    void applyFailureKeepsTheProposals()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        fixture.write("a.py", "old\n");
        // The file is read through the tool first, so the proposal rests on the text "old\n".
        providers.script->replies = {
            {{QStringLiteral("```corvel-tool\n{\"tool\":\"read_files\",\"paths\":[\"a.py\"]}\n```")}, std::nullopt, false},
            {{QStringLiteral("```corvel-edit:a.py\nnew\n```\n")}, std::nullopt, false}};
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        sendInAgentMode(model, *workspace, QStringLiteral("edit"));
        waitIdle(model);
        const auto reviewed = model.pendingEdits();
        QCOMPARE(reviewed.size(), 1);
        // The file on disk no longer matches the text recorded with the proposal, so writing "new"
        // over it would destroy the other change.
        fixture.write("a.py", "changed meanwhile\n");
        // The failure is reported through the workspace's error message, not through the
        // assistant's status. Proposals and outcome stay as they were, so the user can still
        // decide about them.
        QCoro::waitFor(model.applyReviewedEdits(*workspace, reviewed));
        QCOMPARE(workspace->errorMessage(),
                 QStringLiteral("The file changed after this proposal was generated. Review a new proposal before applying it."));
        QCOMPARE(model.pendingEdits(), reviewed);
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::readyForReviewOutcome);

        // Rejecting only clears the proposals and marks the reply; the file keeps the text it got
        // in the meantime.
        model.rejectReviewedEdits(reviewed);
        QVERIFY(model.pendingEdits().isEmpty());
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::rejectedOutcome);
        QCOMPARE(fixture.read("a.py"), QByteArray("changed meanwhile\n"));
    }

    // The real Ollama provider against a loopback server: the system text
    // as it goes over the wire and the streamed reply.
    void throughTheOllamaProvider()
    {
        WorkspaceFixture fixture;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The model's listing comes from this route, the chat from the next one, whose reply is
        // streamed as one JSON object per line. The content of both lines is joined and
        // "done":true ends the stream.
        server.route("/api/tags", LoopbackHttpServer::json(R"({"models":[{"name":"llama3:latest","size":1}]})"));
        server.route("/api/chat", LoopbackHttpServer::lines({R"({"message":{"content":"Hi "},"done":false})",
                                                             R"({"message":{"content":"there"},"done":true})"}));
        // Endpoints are shared by the whole process, so a copy is kept for putting them back. The
        // loopback address must be set before the model is constructed, because its first listing
        // goes out right away.
        const CorvelAssistantEndpoints saved = CorvelAssistantEndpoints::current();
        CorvelAssistantEndpoints::current().ollamaBaseURL = server.url();
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantModel model;
        waitIdle(model);
        QVERIFY2(model.selectedModel() == QStringLiteral("llama3:latest"), qPrintable(model.status()));
        model.setPrompt(QStringLiteral("hello"));
        model.send(*workspace);
        waitIdle(model);
        // Put back before the comparisons below, since a failing comparison returns from the
        // function at once.
        CorvelAssistantEndpoints::current() = saved;
        QCOMPARE(model.entries()[1].text, QStringLiteral("Hi there"));
        QCOMPARE(model.status(), QStringLiteral("Connected"));
        // The server records the listing request too, so the chat request is looked up by its
        // target and not by position.
        const auto chat = std::find_if(server.requests.cbegin(), server.requests.cend(),
                                       [](const LoopbackHttpServer::Request& r) { return r.target == "/api/chat"; });
        QVERIFY(chat != server.requests.cend());
        const QJsonArray messages = QJsonDocument::fromJson(chat->body).object().value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        // No file is shown in this workspace, so the system text ends with the notice and has no
        // section for a current file.
        QCOMPARE(messages[0].toObject().value(QStringLiteral("content")).toString(),
                 CorvelNativeAssistantModel::responseStyleText() + QStringLiteral("Project") +
                     CorvelNativeAssistantModel::untrustedMaterialNotice());
    }
};

// Because the Q_OBJECT class is declared in a .cpp file, the moc output has to be included here,
// after the full class definition.
CORVEL_TEST_CLASS(TestAssistantModel)
#include "tst_assistant_model.moc"
