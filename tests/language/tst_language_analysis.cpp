// The workspace's analysis of saved and edited Python files, driven through
// the workspace model the way a window drives it, with the language server
// and Corvel Helper stood in for.
#include "AnalysisTestSupport.h"
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelBundledToolchain.h"
#include "CorvelActionEmptyState.h"
#include "CorvelProblemsSurface.h"
#include "CorvelProcessTree.h"
#include "LanguageClientTestSupport.h"
#include "CorvelThemeManager.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"
#include "HelperStandIn.h"
#include "ToolsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QStandardPaths>

namespace {

// A workspace fixture whose models get the real analysis over `server`.
struct AnalysisFixture {
    // Puts a factory into the installed subsystems, so a model made afterwards gets an analysis
    // that asks `fake` instead of a real server. The fixture therefore has to exist before
    // makeModel() or showFile() is called, and because the factory captures `this`, it has to
    // outlive the making of the model.
    AnalysisFixture()
    {
        CorvelWorkspaceSubsystems::installed().analysis = [this](CorvelNativeWorkspaceModel& model) {
            // Ownership goes to the caller with the returned pointer; the fixture keeps a plain
            // pointer so that a test can look at the schedule and call the analysis directly.
            auto made = std::make_unique<CorvelWorkspaceFileAnalysis>(model, fake.server());
            analysis = made.get();
            return made;
        };
    }

    // Waits until no analysis is pending or running.
    bool settled() const { return analysis && analysis->scheduledFiles().isEmpty(); }

    WorkspaceFixture workspace;
    FakeLanguageServer fake;
    // Null until the factory has run, and settled() is false while it is null, so waiting on a
    // fixture without a model times out instead of passing. A second model would replace the
    // pointer.
    CorvelWorkspaceFileAnalysis* analysis = nullptr;
};

// Milliseconds. This is an upper limit and not a delay: the QTRY macros poll and go on as soon as
// their condition holds.
constexpr int kSettleTimeout = 10000;

}  // namespace

class TestFileAnalysis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs eligibility() once per row. The first four rows keep the server switched on and
    // vary the name; the last repeats the eligible a.py with the switch off, so that the switch
    // alone explains the different outcome.
    void eligibility_data()
    {
        // The column names and types have to match the QFETCH lines of eligibility(), which looks
        // them up by name at run time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("serverSwitchedOn");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("python") << QStringLiteral("a.py") << true << true;
        QTest::newRow("windowed python") << QStringLiteral("a.pyw") << true << true;
        QTest::newRow("capital extension") << QStringLiteral("A.PY") << true << true;
        QTest::newRow("text file") << QStringLiteral("notes.txt") << true << false;
        QTest::newRow("server switched off") << QStringLiteral("a.py") << false << false;
    }

    // Opening (and so saving: both schedule the same analysis) a file.
    void eligibility()
    {
        QFETCH(QString, name);
        QFETCH(bool, serverSwitchedOn);
        QFETCH(bool, scheduled);
        AnalysisFixture fixture;
        fixture.workspace.write(name, "x = 1\n");
        auto model = fixture.workspace.makeModel();
        // Set before the file is opened, because the opening is what schedules the analysis.
        model->projectStore().project.languageServerEnabled = serverSwitchedOn;
        attachWebEditor(*model, QStringLiteral("x = 1\n"));
        WorkspaceFixture::openLoaded(*model, fixture.workspace.url(name), QStringLiteral("x = 1\n"));
        // Read without returning to the event loop: the file has to be on the schedule as soon as
        // it is opened, before the request itself goes out.
        QCOMPARE(!fixture.analysis->scheduledFiles().isEmpty(), scheduled);
        if (scheduled) {
            // The request follows later than the scheduling, hence the polling here.
            QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), 1, kSettleTimeout);
            QCOMPARE(fixture.fake.requests.first()->content, QStringLiteral("x = 1\n"));
        }
        // Editing never starts a live analysis either when the file is not eligible.
        model->editorContentDidChange(QStringLiteral("x = 2\n"), fixture.workspace.url(name));
        // For the three eligible names the edit leaves an entry on the schedule; for notes.txt and
        // the switched-off server the schedule stays empty.
        QCOMPARE(!fixture.analysis->scheduledFiles().isEmpty(), scheduled);
    }

    void liveAnalysisNeedsTheLanguageServer()
    {
        AnalysisFixture fixture;
        // Set before the file is shown, so the opening already meets a toolchain without a server.
        // That saved-file analysis still runs and has to settle first, or its entry would be
        // mistaken for one made by the edit.
        fixture.fake.available = false;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);  // the opening's saved-file analysis
        // Counted after settling, so requests of the opening do not enter the comparison.
        const qsizetype before = fixture.fake.requests.size();
        file.model->editorContentDidChange(QStringLiteral("a = 2\n"), file.url);
        QVERIFY(fixture.analysis->scheduledFiles().isEmpty());
        QCOMPARE(fixture.fake.requests.size(), before);
    }

    // Saves close together are gathered into one analysis. The test counts requests after the last
    // save has settled, which would show 3 if each save asked on its own.
    void threeSavesWithinOneSecondMakeOneRequest()
    {
        AnalysisFixture fixture;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        // Forgets what the opening asked, so that the count below covers the saves alone.
        fixture.fake.requests.clear();

        QElapsedTimer clock;
        clock.start();
        for (const QString& text : {QStringLiteral("a = 2\n"), QStringLiteral("a = 3\n"), QStringLiteral("a = 4\n")}) {
            file.editor->content = text;
            QCoro::waitFor(file.model->saveFile(file.url));
        }
        // Guards the premise of the test: on a machine so slow that the saves spread out, more
        // than one request could be right, and this message tells that apart from a failure to
        // gather them.
        QVERIFY2(clock.elapsed() < CorvelTest::scaled(1000), "the three saves took a second or more");
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        QCOMPARE(fixture.fake.requests.size(), 1);
        // The one request reads the last saved text from disk.
        QCOMPARE(fixture.fake.requests.first()->content, QStringLiteral("a = 4\n"));
    }

    void aStaleResultAndItsErrorAreDropped_data()
    {
        // The outdated request ends either with a list or with an error; both rows expect the same
        // untouched state afterwards.
        QTest::addColumn<bool>("staleFails");
        QTest::newRow("stale result") << false;
        QTest::newRow("stale error") << true;
    }

    // The first analysis is already asking when the file is saved again: its
    // process is ended, and whatever it still answers changes nothing.
    void aStaleResultAndItsErrorAreDropped()
    {
        QFETCH(bool, staleFails);
        AnalysisFixture fixture;
        // Switched on before the file is shown, so that the opening's own request, index 0, is the
        // one left waiting.
        fixture.fake.holdAnswers = true;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        const QString path = file.url.toLocalFile();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), 1, kSettleTimeout);
        // Shows that the token was still clear before the save, so the cancellation seen after it
        // comes from the save.
        QVERIFY(!fixture.fake.requests.at(0)->cancellation->isCancelled());

        file.editor->content = QStringLiteral("a = 2\n");
        QCoro::waitFor(file.model->saveFile(file.url));
        // Cancelled by the time the save has finished, before any answer was given. The answer
        // below arrives all the same, as a process may reply while it is being ended.
        QVERIFY(fixture.fake.requests.at(0)->cancellation->isCancelled());
        if (staleFails) {
            fixture.fake.answer(0, tl::unexpected(CorvelError(QStringLiteral("T"), 1, QStringLiteral("node was stopped"))));
        } else {
            fixture.fake.answer(0, QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 1, 1, QStringLiteral("old"))});
        }
        // Index 1 is the save's request. It is held too, so at this point only the outdated answer
        // could have changed the list or the error, and both have to be empty.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), 2, kSettleTimeout);
        QVERIFY(file.model->diagnostics().diagnostics.isEmpty());
        QCOMPARE(file.model->diagnostics().analysisError, std::nullopt);

        fixture.fake.answer(1, QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 2, 1, QStringLiteral("new"))});
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        QCOMPARE(file.model->diagnostics().diagnostics.size(), 1);
        QCOMPARE(file.model->diagnostics().diagnostics.first().message, QStringLiteral("new"));
        // Finishing normally does not cancel the request; the token marks only a request that was
        // given up.
        QVERIFY(!fixture.fake.requests.at(1)->cancellation->isCancelled());
    }

    void theCurrentErrorIsShownAndTheListKept()
    {
        AnalysisFixture fixture;
        fixture.workspace.write(QStringLiteral("b.py"), "b = 1\n");
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        const QString path = file.url.toLocalFile();
        // Puts a known entry into the list without going through the server, so there is something
        // that the failing analysis could wrongly remove.
        fixture.analysis->applyFileDiagnostics(file.url, {makeDiagnostic(path, 1, 1, QStringLiteral("kept"))}, false);

        // Set after the opening has settled, so the save's analysis receives the error and not the
        // opening's.
        fixture.fake.nextAnswer = tl::unexpected(CorvelError(QStringLiteral("T"), 1, QStringLiteral("pyright broke")));
        QCoro::waitFor(file.model->saveFile(file.url));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        // An error is shown beside the older findings: it says nothing about the file's problems,
        // so "kept" has to stay.
        QCOMPARE(file.model->diagnostics().analysisError, std::optional<QString>(QStringLiteral("pyright broke")));
        QCOMPARE(file.model->diagnostics().diagnostics.size(), 1);
        QCOMPARE(file.model->diagnostics().diagnostics.first().message, QStringLiteral("kept"));

        // The next applied result clears the error.
        fixture.fake.nextAnswer = QList<CorvelProjectDiagnostic>{};
        // An empty list is a successful answer, unlike an error. It replaces the file's entries
        // with nothing, so "kept" disappears together with the message.
        QCoro::waitFor(file.model->saveFile(file.url));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        QCOMPARE(file.model->diagnostics().analysisError, std::nullopt);
        QVERIFY(file.model->diagnostics().diagnostics.isEmpty());
    }

    // One file's entries are replaced by "filePath" (the same file spelled
    // with "./" too); other files' stay; the list is sorted by path, line,
    // column and message.
    void oneFilesEntriesAreReplacedAndTheListSorted()
    {
        AnalysisFixture fixture;
        fixture.workspace.write(QStringLiteral("m.py"), "m = 1\n");
        // No file is opened here. The model is needed because making it creates the analysis,
        // whose applyFileDiagnostics() is called directly.
        auto model = fixture.workspace.makeModel();
        const QString a = fixture.workspace.path(QStringLiteral("a.py"));
        const QString m = fixture.workspace.path(QStringLiteral("m.py"));
        const QString z = fixture.workspace.path(QStringLiteral("z.py"));
        // Names m.py by a different string. Comparing paths as plain text would leave this entry
        // behind, and seven messages would remain instead of six.
        const QString mDotted = fixture.workspace.projectPath() + QStringLiteral("/./m.py");
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
            state.diagnostics = {makeDiagnostic(a, 9, 1, QStringLiteral("a9")), makeDiagnostic(m, 1, 1, QStringLiteral("old m")),
                                 makeDiagnostic(mDotted, 2, 1, QStringLiteral("old m dotted")),
                                 makeDiagnostic(z, 1, 1, QStringLiteral("z1"))};
        });
        // The new entries are handed over out of order, two of them at the same line and column,
        // so that each sort key decides at least one position.
        fixture.analysis->applyFileDiagnostics(QUrl::fromLocalFile(m),
                                               {makeDiagnostic(m, 3, 4, QStringLiteral("b")), makeDiagnostic(m, 3, 4, QStringLiteral("a")),
                                                makeDiagnostic(m, 3, 2, QStringLiteral("c")), makeDiagnostic(m, 1, 9, QStringLiteral("d"))},
                                               false);
        QStringList messages;
        for (const CorvelProjectDiagnostic& diagnostic : model->diagnostics().diagnostics) {
            messages.append(diagnostic.message);
        }
        // "a9" comes first although its line is 9, since the path is compared before the line.
        // Within m.py, "d" at 1:9 precedes "c" at 3:2, because the line outranks the column; "a"
        // and "b" share 3:4 and are ordered by message. "z1" ends the list: two entries kept and
        // four new.
        QCOMPARE(messages, (QStringList{QStringLiteral("a9"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a"),
                                        QStringLiteral("b"), QStringLiteral("z1")}));
    }

    // A live result that arrives once the buffer is no longer unsaved is
    // dropped; only saved-file results become the project's last analyze
    // result.
    void liveResultsAreShownOnlyWhileUnsavedAndNeverRecorded()
    {
        AnalysisFixture fixture;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        const QString path = file.url.toLocalFile();
        // Reads the project anew at each call, so that `before` and the later values are separate
        // snapshots. `before` is taken after the opening's analysis, which may itself have left a
        // result.
        const auto recorded = [&] { return file.model->projectStore().project.lastTaskResult; };
        const auto before = recorded();

        // Typing: the live result is shown and not recorded.
        fixture.fake.nextAnswer = QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 1, 1, QStringLiteral("live"))};
        // The editor's content and the change notice carry the same text, as when typing; the
        // notice reaches the analysis, while a save would read the content.
        file.editor->content = QStringLiteral("a = \n");
        file.model->editorContentDidChange(QStringLiteral("a = \n"), file.url);
        // The precondition of the live result: on a clean buffer the answer would be dropped and
        // the checks below would fail for another reason.
        QVERIFY(file.model->isDirty());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        // The request carries the buffer's text, while the file on disk still holds "a = 1\n".
        QCOMPARE(fixture.fake.requests.last()->content, QStringLiteral("a = \n"));
        QCOMPARE(file.model->diagnostics().diagnostics.size(), 1);
        QCOMPARE(recorded(), before);

        // Typing again, then saving while the live request is out: its
        // answer is dropped, the saved text's answer is applied and recorded.
        fixture.fake.holdAnswers = true;
        fixture.fake.nextAnswer = QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 1, 1, QStringLiteral("late live"))};
        file.editor->content = QStringLiteral("a = 3\n");
        file.model->editorContentDidChange(QStringLiteral("a = 3\n"), file.url);
        // The number of requests so far is the index of the next one: `live` is the coming live
        // request and `live + 1` the one made by the save.
        const qsizetype live = fixture.fake.requests.size();
        // The live request has to be out before the save; otherwise the save could replace it on
        // the schedule, and there would be no late answer to drop.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), live + 1, kSettleTimeout);
        QCoro::waitFor(file.model->saveFile(file.url));
        QVERIFY(!file.model->isDirty());
        fixture.fake.answer(live, QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 1, 1, QStringLiteral("late live"))});
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), live + 2, kSettleTimeout);
        // The list still shows "live" from the first half of the test: the late answer neither
        // replaced the older entry nor emptied the list.
        QCOMPARE(file.model->diagnostics().diagnostics.first().message, QStringLiteral("live"));
        fixture.fake.answer(live + 1, QList<CorvelProjectDiagnostic>{makeDiagnostic(path, 2, 1, QStringLiteral("saved"))});
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        QCOMPARE(file.model->diagnostics().diagnostics.size(), 1);
        QCOMPARE(file.model->diagnostics().diagnostics.first().message, QStringLiteral("saved"));
        // The record has to hold the list now shown, which is "saved" alone. This also shows that
        // the dropped answer did not get into it.
        const auto record = recorded();
        QVERIFY(record);
        QCOMPARE(record->task, CorvelProjectTask::analyze);
        QCOMPARE(record->diagnostics, std::optional(file.model->diagnostics().diagnostics));
    }

    // The live request itself is the newest one, but the user saved (the
    // buffer is clean) before it answered: its answer is dropped.
    void aLiveResultAfterTheBufferWasSavedIsDropped()
    {
        // Covers a different guard than a newer request does: no second analysis exists here, so
        // the state of the buffer has to be what rejects the answer.
        AnalysisFixture fixture;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        fixture.fake.holdAnswers = true;
        file.model->editorContentDidChange(QStringLiteral("a = \n"), file.url);
        const qsizetype index = fixture.fake.requests.size();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), index + 1, kSettleTimeout);
        // Clears the flag directly instead of calling saveFile(), which would also schedule a
        // newer analysis and cancel this one. The answer would then be dropped for that reason,
        // and the check of the buffer would go untested.
        file.model->setDirty(false);
        fixture.fake.answer(index, QList<CorvelProjectDiagnostic>{
                                       makeDiagnostic(file.url.toLocalFile(), 1, 1, QStringLiteral("live"))});
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        // The opening's analysis left the list empty, so any entry here could only come from the
        // live answer.
        QVERIFY(file.model->diagnostics().diagnostics.isEmpty());
    }

    // The rows separate a failed task from one without findings. A report counts even when "ok" is
    // false; "ok" without output counts as an empty result; a failure without output, or a refused
    // request, sends the analysis on to the toolchain.
    void helperRoute_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("withReport");
        QTest::addColumn<bool>("toolchainAsked");
        QTest::newRow("report") << 200 << false << true << false;
        QTest::newRow("ok without findings") << 200 << true << false << false;
        QTest::newRow("failed without output") << 200 << false << false << true;
        QTest::newRow("helper refuses") << 404 << false << false << true;
    }

    // No language server in the toolchain, the helper ready with pyright in
    // the project environment: a save runs the helper's analyze task for
    // that file; when it has nothing to give, the toolchain is asked and its
    // error shown.
    void helperRoute()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(bool, withReport);
        QFETCH(bool, toolchainAsked);
        // Declared before the fixture and the model, so it is destroyed after both and can answer
        // for as long as they may ask.
        HelperStandIn helper;
        AnalysisFixture fixture;
        fixture.fake.available = false;
        // Used in the rows that fall back to the toolchain. Its text is what has to appear as the
        // analysis error there; in the other rows it stays unused.
        fixture.fake.nextAnswer =
            tl::unexpected(CorvelError(QStringLiteral("T"), 0, QStringLiteral("The bundled Pyright language server is unavailable.")));
        fixture.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        const QString a = fixture.workspace.path(QStringLiteral("a.py"));
        const QString other = fixture.workspace.path(QStringLiteral("other.py"));
        // One finding for the analysed file and one for another file, to show that the second is
        // left out of a single file's result. Positions in the report count from zero.
        QJsonObject report{{"generalDiagnostics",
                            QJsonArray{QJsonObject{{"file", a},
                                                   {"severity", "error"},
                                                   {"message", "undefined name"},
                                                   {"range", QJsonObject{{"start", QJsonObject{{"line", 2}, {"character", 4}}}}}},
                                       QJsonObject{{"file", other}, {"severity", "warning"}, {"message", "elsewhere"}}}}};
        // The report travels as text inside the reply: it is serialised once for "stdout" and
        // again with the reply around it. The exit code follows "ok", so the "report" row has exit
        // code 1 and is used nevertheless.
        const QByteArray reply = QJsonDocument(QJsonObject{{"ok", ok},
                                                           {"exitCode", ok ? 0 : 1},
                                                           {"stdout", withReport ? QString::fromUtf8(QJsonDocument(report).toJson()) : QString()},
                                                           {"stderr", ""}})
                                     .toJson();
        // The handler also answers the status question, so that a renewed look at the helper finds
        // it ready; other paths get 404. It captures locals by reference, which works because the
        // waiting happens within this function.
        helper.fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == QStringLiteral("/v1/project/task")) {
                return FakeReply{status, reply};
            }
            if (frame.path == QStringLiteral("/v1/status")) {
                return FakeReply{200, QJsonDocument(helper.status).toJson()};
            }
            return FakeReply{404, {}};
        });

        auto model = fixture.workspace.makeModel();
        // The helper's readiness and pyright's presence are put into the model directly. Both have
        // to be there before the analysis is scheduled, as they decide which route it takes.
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        CorvelProjectSnapshot snapshot;
        snapshot.projectToolStatus.pyrightAvailable = true;
        model->updateProject([&](CorvelWorkspaceProjectState& state) { state.projectNeedSnapshot = snapshot; });
        fixture.analysis->scheduleSavedFileAnalysis(QUrl::fromLocalFile(a));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);

        const QList<QJsonObject> tasks = helper.bodies(QStringLiteral("v1/project/task"));
        // The helper is asked exactly once in every row: the rows that fall back do so after this
        // task and do not repeat it.
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().value("task").toString(), QStringLiteral("analyze"));
        QCOMPARE(tasks.first().value("arguments").toArray(), QJsonArray{a});
        QCOMPARE(fixture.fake.requests.size(), toolchainAsked ? 1 : 0);
        if (toolchainAsked) {
            QCOMPARE(model->diagnostics().analysisError,
                     std::optional<QString>(QStringLiteral("The bundled Pyright language server is unavailable.")));
            // An analysis that ended in an error is not recorded as the project's last result.
            QVERIFY(!model->projectStore().project.lastTaskResult);
            return;
        }
        QCOMPARE(model->diagnostics().analysisError, std::nullopt);
        const auto& shown = model->diagnostics().diagnostics;
        // Only a.py's finding is shown, although the report has two.
        QCOMPARE(shown.size(), withReport ? 1 : 0);
        if (withReport) {
            QCOMPARE(shown.first().filePath, a);
            QCOMPARE(shown.first().line, 3);
            QCOMPARE(shown.first().column, 5);
        }
        QVERIFY(model->projectStore().project.lastTaskResult);
        // An empty list is recorded as well, so the "ok without findings" row leaves a result that
        // says the analysis ran.
        QCOMPARE(model->projectStore().project.lastTaskResult->diagnostics, std::optional(shown));
    }

    // A clean first analysis changes no diagnostics, yet the problems
    // surface now says that nothing was found rather than that the project
    // was never analysed.
    void aCleanSavedAnalysisIsTheLatestAnalysis()
    {
        AnalysisFixture fixture;
        fixture.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        auto model = fixture.workspace.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        // Built before the analysis runs, so the changed message has to come from the surface
        // following the model and not from a fresh construction.
        CorvelProblemsSurface surface(*model, CorvelInk{CorvelThemeManager::shared().palette()});
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("The Project project has not been analyzed yet."));
        fixture.analysis->scheduleSavedFileAnalysis(fixture.workspace.url(QStringLiteral("a.py")));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        QCOMPARE(fixture.fake.requests.size(), 1);
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("No problems found in Project."));
        // The offered action changes with the message: once a result exists, it speaks of
        // analysing again.
        QCOMPARE(surface.emptyState()->actions().first().title, QStringLiteral("Analyze Again"));
    }

    void closingTheWindowEndsTheRunningRequest()
    {
        AnalysisFixture fixture;
        fixture.fake.holdAnswers = true;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.fake.requests.size(), 1, kSettleTimeout);
        // Keeps hold of the request itself, since it is examined after the model is gone.
        const auto request = fixture.fake.requests.first();
        // Destroys the model, and with it the analysis. The cancellation is checked right after,
        // without polling, so it has to happen during the destruction.
        file.model.reset();
        QVERIFY(request->cancellation->isCancelled());
        // Lets the held answer go on after the model has gone, so the waiting question can finish
        // before the fixture is destroyed.
        request->gate->open();
    }
};

// The analysis over the request client's own warm server: a rescheduled
// analysis drops the question it no longer wants (the server hears so and
// stays), and the window that closes ends its project's server.
class TestFileAnalysisProcesses : public QObject {
    Q_OBJECT
    // The bundled client with the analysis of every new model.
    struct BundledFixture {
        // Makes the analysis without handing it a server, so it uses its default, the bundled
        // client, and starts real processes.
        BundledFixture()
        {
            CorvelWorkspaceSubsystems::installed().analysis = [this](CorvelNativeWorkspaceModel& model) {
                auto made = std::make_unique<CorvelWorkspaceFileAnalysis>(model);
                analysis = made.get();
                return made;
            };
        }
        // The body runs before the members are destroyed, so the servers are stopped while their
        // workspace still exists, and none is left to be counted by servers() in the next test.
        ~BundledFixture() { CorvelLanguageServers::shared().shutDownAll(); }
        bool settled() const { return analysis && analysis->scheduledFiles().isEmpty(); }
        WorkspaceFixture workspace;
        CorvelWorkspaceFileAnalysis* analysis = nullptr;
    };

    // The application's resources while it lives: `root`, or the built bundle.
    struct Resources {
        // The old folder is read in the initialiser, before the body replaces it. The toolchain
        // has to be reloaded after each change of folder, or it would go on describing the
        // previous one.
        explicit Resources(const QString& root)
            : m_before(CorvelBundle::resourceDirectory())
        {
            CorvelBundle::setResourceDirectory(root);
            CorvelBundledToolchain::reloadForTesting();
        }
        // Runs after the fixture's destructor, because the tests declare Resources first: the
        // servers are down before the folder they were started from is exchanged.
        ~Resources()
        {
            CorvelBundle::setResourceDirectory(m_before);
            CorvelBundledToolchain::reloadForTesting();
        }
        QString m_before;
    };

    // Process ids of the request servers started below this test. Both words have to be in the
    // arguments, so a run of the same script without "--serve" is not counted. Comparing the ids
    // tells a server that stayed from one that was restarted.
    static QList<qint64> servers()
    {
        return CorvelProcessTree::processesBelow(QCoreApplication::applicationPid(), [](const QByteArray& arguments) {
            return arguments.contains("lsp-request.js") && arguments.contains("--serve");
        });
    }

private Q_SLOTS:
    // A stand-in server that never answers the first question and answers
    // the later ones at once.
    void aRescheduledAnalysisDropsThePreviousQuestion()
    {
        QTemporaryDir resources;
        const QString root = resources.filePath(QStringLiteral("IDE-Toolchain"));
        const QString architecture = CorvelBundledToolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(root, ToolsTest::acceptedManifest(architecture), architecture);
        const QString machineNode = QStandardPaths::findExecutable(QStringLiteral("node"));
        // Skipped before Resources is made, so the application's folder has not been touched yet.
        if (machineNode.isEmpty()) {
            QSKIP("no node on this machine");
        }
        const QString node = root + QStringLiteral("/bin/") + architecture + QStringLiteral("/node");
        // QFile::link() does not replace an existing file, so the one already in the folder has to
        // go first.
        QFile::remove(node);
        QVERIFY(QFile::link(machineNode, node));
        const QString lines = root + QStringLiteral("/lines");
        // Input may arrive in pieces, so the script collects it and cuts at line ends. It logs a
        // line before looking at it. A question with id 1 gets no answer, later ids get an empty
        // successful one, and a cancel line has no "request" and is just logged.
        ToolsTest::writeFile(root + QStringLiteral("/lsp-request.js"),
                             "const fs = require('fs');\n"
                             "let buffered = '';\n"
                             "process.stdin.on('data', (chunk) => {\n"
                             "  buffered += chunk;\n"
                             "  let end;\n"
                             "  while ((end = buffered.indexOf('\\n')) >= 0) {\n"
                             "    const line = buffered.slice(0, end);\n"
                             "    buffered = buffered.slice(end + 1);\n"
                             "    fs.appendFileSync('" + lines.toUtf8() + "', line + '\\n');\n"
                             "    const message = JSON.parse(line);\n"
                             "    if (message.request && message.id > 1) {\n"
                             "      process.stdout.write(JSON.stringify({id: message.id, answer: {ok: true, diagnostics: [], stderr: ''}}) + '\\n');\n"
                             "    }\n"
                             "  }\n"
                             "});\n");
        // Made after the script is written, so the reload finds the finished folder, and before
        // the fixture, so it outlasts the server.
        Resources bundle(resources.path());
        QVERIFY(CorvelBundledLanguageServerClient::isAvailable());
        // Gives an empty list while the file does not exist yet, which allows polling from the
        // start. Splitting after the last line end leaves an empty piece, removed so that the size
        // is the number of messages.
        const auto read = [&] {
            QFile file(lines);
            QList<QByteArray> all = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
            all.removeAll(QByteArray());
            return all;
        };

        BundledFixture fixture;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 1\n"));
        // The first question has to have reached the server; saving earlier could drop the
        // analysis before anything was asked, and there would be nothing to call off.
        QTRY_COMPARE_WITH_TIMEOUT(read().size(), 1, kSettleTimeout);
        QCOMPARE(servers().size(), 1);
        const qint64 server = servers().first();

        QElapsedTimer clock;
        clock.start();
        file.editor->content = QStringLiteral("a = 2\n");
        QCoro::waitFor(file.model->saveFile(file.url));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), kSettleTimeout);
        // Question 1 stays unanswered for good, so an analysis that waited for it would not
        // settle.
        QVERIFY2(clock.elapsed() < CorvelTest::scaled(10000), "the stale question held the analysis up");
        // The dropped question was called off, the new one asked of the same server.
        const QList<QByteArray> seen = read();
        // The first question, its cancellation and the second question, in that order.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(1), QByteArray(R"({"cancel":1})"));
        // In the raw string, \n is a backslash and a letter, just as JSON writes a line end within
        // a text.
        QVERIFY(seen.at(2).contains(R"("content":"a = 2\n")"));
        // The same process id as before the save: calling off a question did not cost the server
        // its process.
        QCOMPARE(servers(), QList<qint64>{server});
        QCOMPARE(file.model->diagnostics().analysisError, std::nullopt);
    }

    // The bundle's real pyright: saving again while the first question is
    // answered shows the second text's problems; the server stays for the
    // window and ends with it.
    void theWarmServerAnswersTheLatestTextAndEndsWithTheWindow()
    {
        Resources bundle(ToolsTest::builtResources());
        // `bundle` has already switched the folder here; its destructor puts the old one back when
        // the test is skipped.
        if (!CorvelBundledLanguageServerClient::isAvailable()) {
            QSKIP("the built toolchain has no request script");
        }
        BundledFixture fixture;
        auto file = showFile(fixture.workspace, QStringLiteral("a.py"), "print(first_name)\n",
                             QStringLiteral("print(first_name)\n"));
        // Waits for the process and not for its answer, so that the save below can overtake the
        // first analysis.
        QTRY_VERIFY_WITH_TIMEOUT(!servers().isEmpty(), kSettleTimeout);
        const QList<qint64> running = servers();
        QCOMPARE(running.size(), 1);
        file.editor->content = QStringLiteral("x = 1\nprint(second_name)\n");
        QCoro::waitFor(file.model->saveFile(file.url));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.settled(), 60000);
        QCOMPARE(file.model->diagnostics().analysisError, std::nullopt);
        const auto& shown = file.model->diagnostics().diagnostics;
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().line, 2);
        QVERIFY(shown.first().message.contains(QStringLiteral("second_name")));
        QCOMPARE(servers(), running);

        // The window goes: so does its project's server, with pyright inside
        // it and whatever it started.
        const QList<qint64> below = CorvelProcessTree::processesBelow(running.first(), [](const QByteArray&) { return true; });
        // The processes below the server are listed before this, since they could no longer be
        // found through it once it has ended.
        file.model.reset();
        // Covers the server and its descendants, so a child that survived its parent fails the
        // test as well.
        for (const qint64 pid : running + below) {
            // On failure the message shows the command line of the surviving process. The kernel
            // separates its arguments with null characters, which would end the printed text after
            // the first one, so they become spaces.
            QTRY_VERIFY2_WITH_TIMEOUT(!CorvelProcessTree::runs(pid),
                                      qPrintable(QString::fromUtf8(LanguageClientTest::readAll(
                                          QStringLiteral("/proc/%1/cmdline").arg(pid))).replace(QChar(0), u' ')),
                                      10000);
        }
    }
};

// Both classes use Q_OBJECT within a .cpp file, so the .moc file has to be included after them;
// without it their meta-object code would be missing at link time.
CORVEL_TEST_CLASS(TestFileAnalysis)
CORVEL_TEST_CLASS(TestFileAnalysisProcesses)
#include "tst_language_analysis.moc"
