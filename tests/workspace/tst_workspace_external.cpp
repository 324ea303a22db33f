// Outside changes to the selected file and to the folders around it.
#include "CorvelControllerTestAccess.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

namespace {

// Writes first and moves the file's date second, since a write stamps the file with the current
// time and would undo the move. The gap in seconds makes the change visible by date even when the
// test runs faster than the file system's clock ticks. A second change in the same test needs a
// different gap, such as 5 and then 10.
void changeOnDisk(WorkspaceFixture& fixture, const QString& name, const QByteArray& bytes, int secondsAhead)
{
    fixture.write(name, bytes);
    WorkspaceFixture::touch(fixture.path(name), secondsAhead);
}

}  // namespace

// An outside change has two outcomes here: a clean buffer is reloaded, seen as a step in the
// editor's content change generation, and a dirty one raises the prompt held in
// externalChangeConfirmationURL. The check is a coroutine, so the tests wait for it with
// QCoro::waitFor before looking at either.
class TestWorkspaceExternalChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCleanBufferFollowsTheDisk()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("one\n"));
        changeOnDisk(fixture, QStringLiteral("a.py"), "two\n", 5);
        // Read after the change on disk and just before the check, so the single step compared
        // below can only come from the check.
        const int revision = shown.model->editor().editorRevision;
        QCoro::waitFor(shown.model->checkSelectedFileForExternalChange());
        QVERIFY(!shown.model->prompts().externalChangeConfirmationURL);
        QVERIFY(!shown.model->isDirty());
        QCOMPARE(shown.model->editor().editorRevision, revision + 1);
        QCOMPARE(shown.editor->contentChangeGeneration(), 1);  // the editor re-reads the file
        // The reload also has to move the two baselines: the known date becomes that of the new
        // file, and the text that counts as saved becomes "two\n". With the old date, the same
        // change would look new at the next check; with the old text, an unedited buffer would
        // count as dirty.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*shown.model).value(shown.url),
                 *CorvelWorkspaceFiles::modificationDate(shown.url.toLocalFile()));
        QVERIFY(
            !CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*shown.model).isDirty(QStringLiteral("two\n"), shown.url));
        // The marker for a running check must be down again once the coroutine has finished.
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::checkingExternalChanges(*shown.model));
    }

    // While a Git operation runs, its change to the selected file is not asked about as an outside one
    // (the operation asks itself when it ends); after it, an outside change is asked about again.
    void aGitOperationMidwayIsNoOutsideChange()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("mine\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        QVERIFY(model.isDirty());
        // Sets only the progress flag in the Git state; no Git command is run. The rest of the
        // model sees an operation in progress for as long as the flag stays up.
        const auto gitRuns = [&model](bool running) {
            CorvelGitControllerTestAccess::update(
                model.git(), [running](CorvelWorkspaceVersionControlState& git) { git.gitOperationInProgress = running; });
        };
        gitRuns(true);
        changeOnDisk(fixture, QStringLiteral("a.py"), "two\n", 5);
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        gitRuns(false);
        // The file is not touched between the two checks, so this one can raise the prompt only if
        // the check made during the operation did not record the change as already asked about.
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QCOMPARE(model.prompts().externalChangeConfirmationURL, std::optional<QUrl>(shown.url));
    }

    // Taking the disk's text after an outside change reads only a regular
    // file of at most the large-file size: a FIFO would block the window, and
    // a file grown past that size is paged from now on, never read whole.
    void reloadingReadsNeitherAFifoNorAHugeFile_data()
    {
        QTest::addColumn<bool>("fifo");          // else grown to a sparse huge file
        QTest::addColumn<bool>("discardEdits");  // else a clean buffer after an outside change
        QTest::newRow("a clean buffer, the file now a FIFO") << true << false;
        QTest::newRow("a clean buffer, the file grown huge") << false << false;
        QTest::newRow("edits discarded, the file now a FIFO") << true << true;
        QTest::newRow("edits discarded, the file grown huge") << false << true;
    }

    // The two kinds of row reach the reload by different ways: a dirty buffer through the reload
    // command, its discard prompt and the confirmation, a clean one through the check for outside
    // changes. The expectations after that are shared, and differ only by what the file has
    // become.
    void reloadingReadsNeitherAFifoNorAHugeFile()
    {
        QFETCH(bool, fifo);
        QFETCH(bool, discardEdits);
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n",
                                   discardEdits ? QStringLiteral("mine\n") : QStringLiteral("one\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        const QString path = shown.url.toLocalFile();
        // Declared at test scope so that a pipe made for the FIFO rows lives until the last
        // expectation. The text passed below is 4 × 3000 = 12,000 bytes, which more than covers
        // the first 8,192.
        std::optional<TestFifo> pipe;
        // Text in the first 8 KiB of a huge file, so that it reads as text, not binary.
        QVERIFY(makeUnreadable(path, fifo, pipe, QByteArray("two\n").repeated(3000)));
        WorkspaceFixture::touch(path, 5);

        // Analyses recorded while the file was being opened are left out of the count by comparing
        // with this number.
        const qsizetype analysesBefore = fixture.analysis->saved.size();
        // Created after the set-up and right before the reload, so that the time and the bytes
        // measured belong to the reload alone.
        const ReadWatch watch;
        if (discardEdits) {
            model.reloadSelectedDocumentFromDisk();
            QCOMPARE(model.prompts().reloadDiscardConfirmationURL, std::optional<QUrl>(shown.url));
            model.confirmReloadDiscardingEdits();
        } else {
            QCoro::waitFor(model.checkSelectedFileForExternalChange());
        }
        // Opening a FIFO for reading normally blocks until a writer appears, so a quick return is
        // the evidence that the reload did not wait on it. The limit is scaled to allow for slow
        // machines.
        QVERIFY(watch.elapsedMs() < CorvelTest::scaled(TestFifo::answerWithinMs));
        // A negative count would also pass the upper limit on the next line, so it is ruled out
        // first.
        QVERIFY(watch.bytesRead() >= 0);
        QVERIFY2(watch.bytesRead() < 1024 * 1024, qPrintable(QString::number(watch.bytesRead())));
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        QVERIFY(!model.isDirty());
        QCOMPARE(shown.editor->contentChangeGeneration(), 1);  // the editor reads the file itself
        if (fifo) {
            // Nothing could be read: the empty text is the saved one.
            QVERIFY(!CorvelNativeWorkspaceModelTestAccess::dirtyTracker(model).isDirty(QString(), shown.url));
            // A FIFO does not turn the document into a paged one: it stays text, and its now empty
            // content is analysed once more.
            QCOMPARE(model.documentKind(shown.url), CorvelDocumentKind::text);
            QCOMPARE(fixture.analysis->saved.size(), analysesBefore + 1);
        } else {
            // Paged from now on, and like every paged file not analysed.
            QCOMPARE(model.documentKind(shown.url), CorvelDocumentKind::largeText);
            QCOMPARE(fixture.analysis->saved.size(), analysesBefore);
        }
    }

    // Walks one dirty buffer through two outside changes: asked, cancelled, quiet, asked again by
    // Save, then asked again for a newer date and reloaded.
    void aDirtyBufferIsAskedAboutOncePerChange()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("mine\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        changeOnDisk(fixture, QStringLiteral("a.py"), "theirs\n", 5);
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QCOMPARE(model.prompts().externalChangeConfirmationURL, std::optional<QUrl>(shown.url));

        // Cancel, then later checks for the same change stay quiet.
        model.updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = std::nullopt; });
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        // Save still finds the change and asks again.
        QCoro::waitFor(model.saveSelectedFile(false));
        QCOMPARE(model.prompts().externalChangeConfirmationURL, std::optional<QUrl>(shown.url));
        // The save stopped at the prompt: the disk still holds the other program's text and not
        // "mine\n".
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("theirs\n"));
        model.updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = std::nullopt; });

        // A newer change asks again; "Reload from Disk" takes the disk's text.
        changeOnDisk(fixture, QStringLiteral("a.py"), "theirs again\n", 10);
        // The cancelled notice belonged to the date 5 seconds ahead. The file is now dated 10
        // seconds ahead, so the earlier answer does not cover it.
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QCOMPARE(model.prompts().externalChangeConfirmationURL, std::optional<QUrl>(shown.url));
        model.reloadAfterExternalChange();
        QVERIFY(!model.isDirty());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::dirtyTracker(model).isDirty(QStringLiteral("theirs again\n"),
                                                                                  shown.url));
    }

    // Being dirty is decided by comparing texts, not by whether an edit ever took place. The
    // buffer starts as "one!\n" against a saved "one\n", and goes back to "one\n" before the disk
    // changes.
    void anEditedBufferRestoredToTheSavedTextIsClean()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("one!\n"));
        // The model is told of the edit and the fake editor's content is set to match, because the
        // check asks the editor for its text. If only one were changed, the two would disagree
        // about the buffer.
        shown.model->editorContentDidChange(QStringLiteral("one\n"), shown.url);
        shown.editor->content = QStringLiteral("one\n");
        changeOnDisk(fixture, QStringLiteral("a.py"), "two\n", 5);
        QCoro::waitFor(shown.model->checkSelectedFileForExternalChange());
        QVERIFY(!shown.model->prompts().externalChangeConfirmationURL);
        // With no edits left to lose, the file is reloaded without a question, as for a buffer
        // that was never edited.
        QCOMPARE(shown.editor->contentChangeGeneration(), 1);
    }

    // Three reasons to stay quiet, run in turn on one model whose buffer is dirty throughout. Each
    // step removes the cause used before it, so that the silence can be put down to the new one.
    void quietCases()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("mine\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;

        // Typing while the check waits for the editor's text: no decision now.
        CorvelNativeWorkspaceModel* raw = shown.model.get();
        const QUrl url = shown.url;
        // The hook runs while the check is fetching the text, so the buffer becomes "mine!\n"
        // between the start of the check and its decision.
        shown.editor->onFetch = [raw, url] { raw->editorContentDidChange(QStringLiteral("mine!\n"), url); };
        changeOnDisk(fixture, QStringLiteral("a.py"), "theirs\n", 5);
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        // No date may be noted here: a noted date would count as asked, and the user would not
        // hear of this change at the next check.
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::externalChangeNoticeDates(model).isEmpty());

        // The editor not ready: silent, retried next time.
        shown.editor->onFetch = nullptr;
        // Makes the fetch of the editor's text fail. That failure must not surface as an error
        // message either, as the user did not ask for this check.
        shown.editor->contentError = CorvelError(QStringLiteral("WKErrorDomain"), 1, QStringLiteral("gone"));
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        QVERIFY(!model.errorMessage());

        // A deleted file raises nothing.
        QVERIFY(QFile::remove(shown.url.toLocalFile()));
        // The fetch works again, so the missing file is the only reason left for silence.
        shown.editor->contentError.reset();
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
    }

    // The file is opened directly on the model and not through showFile, which leaves no date to
    // compare with. The buffer is marked dirty so that a reported change would show up as a
    // prompt.
    void aFileWithoutAKnownDateIsNeverReported()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "one\n");
        const auto model = fixture.makeModel();
        attachWebEditor(*model, QStringLiteral("mine\n"));
        model->openFile(fixture.url(QStringLiteral("a.py")));
        model->setDirty(true);
        changeOnDisk(fixture, QStringLiteral("a.py"), "two\n", 5);
        QVERIFY(!model->fileChangedOnDisk(fixture.url(QStringLiteral("a.py"))));
        QCoro::waitFor(model->checkSelectedFileForExternalChange());
        QVERIFY(!model->prompts().externalChangeConfirmationURL);
    }

    // The check also looks at the folders around the selected file. The first call takes the
    // baseline, the second proves that an unchanged folder causes no reload, and the third finds
    // the new file. The tree loads asynchronously, hence the wait before each reading of the
    // token.
    void newFilesInTheFoldersReloadTheTree()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("pkg/a.py"), "a\n");
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("pkg/a.py")));
        QCoro::waitFor(model->checkSelectedFileForExternalChange());  // the package folder is seen first
        WorkspaceFixture::waitForTree(*model);
        const int token = model->tree().treeReloadToken;
        QCoro::waitFor(model->checkSelectedFileForExternalChange());
        WorkspaceFixture::waitForTree(*model);
        QCOMPARE(model->tree().treeReloadToken, token);  // nothing changed

        fixture.write(QStringLiteral("pkg/new.py"), "n\n");
        // Adding a file updates the folder's own date, but perhaps within the same clock tick as
        // the baseline; moving it ahead makes the difference certain.
        WorkspaceFixture::touch(fixture.path(QStringLiteral("pkg")), 5);
        QCoro::waitFor(model->checkSelectedFileForExternalChange());
        WorkspaceFixture::waitForTree(*model);
        QCOMPARE(model->tree().treeReloadToken, token + 1);
    }

    // The prompt is set for a.py and then b.py is selected. An answer arriving now must not act on
    // b.py, so taking the confirmation yields nothing and leaves no prompt behind.
    void answersForAFileNoLongerSelected()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("b.py"), "b\n");
        ShownFile shown = showFile(fixture, QStringLiteral("a.py"), "one\n", QStringLiteral("one\n"));
        shown.model->updatePrompts([&](CorvelWorkspacePromptState& prompts) {
            prompts.externalChangeConfirmationURL = shown.url;
        });
        shown.model->openFile(fixture.url(QStringLiteral("b.py")));
        QVERIFY(!shown.model->takeExternalChangeConfirmation());
        QVERIFY(!shown.model->prompts().externalChangeConfirmationURL);
        // Read after the switch to b.py, because opening a file may itself change the revision.
        // The reload that follows has to leave it alone.
        const int revision = shown.model->editor().editorRevision;
        shown.model->reloadAfterExternalChange();
        QCOMPARE(shown.model->editor().editorRevision, revision);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc file has to be included after it; without
// that the slots Qt Test calls by name would have no meta-object.
CORVEL_TEST_CLASS(TestWorkspaceExternalChanges)
#include "tst_workspace_external.moc"
