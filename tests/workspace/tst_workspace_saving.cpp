// Saving documents against real files and the real local-history folder:
// refusals, the snapshot of the text on disk, edits during a save, Save As
// and running the selected file.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include "CorvelFileWriter.h"
#include "CorvelJSONFile.h"
#include "CorvelStandardPaths.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/stat.h>

namespace {

// The versions local history keeps of a project file, newest first.
QStringList historyOf(CorvelNativeWorkspaceModel& model, const QUrl& file)
{
    // A listing that fails counts as an empty history, as if no version had been kept.
    const auto listed = QCoro::waitFor(model.localHistoryStore().snapshots(file, model.projectURL()));
    QStringList hashes;
    for (const CorvelLocalHistorySnapshot& snapshot : listed.value_or(QList<CorvelLocalHistorySnapshot>())) {
        // Hashes are enough here: a version is identified by its content, and the tests know which
        // text they expect.
        hashes.append(snapshot.contentHash);
    }
    return hashes;
}

// Uses the store's own hash function, so an expected text can be compared directly with what
// historyOf returns.
QString hashOf(const QByteArray& text)
{
    return CorvelLocalHistoryStore::sha256Hex(text);
}

}  // namespace

// The tests drive the model's save calls with a fake editor and then compare three things that
// must agree after a save: the bytes on disk, the model's idea of them (modified mark and known
// date) and the versions in local history.
class TestWorkspaceSaving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savingWritesAndKeepsTheOldText()
    {
        WorkspaceFixture fixture;
        // The third argument goes to disk, the fourth is what the editor holds. The tab therefore
        // starts out modified.
        auto file = showFile(fixture, QStringLiteral("a.py"), "old = 1\n", QStringLiteral("new = 2\n"));
        QVERIFY(file.model->isDirty());
        QCoro::waitFor(file.model->saveSelectedFile(false));
        QVERIFY(!file.model->errorMessage());
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("new = 2\n"));
        QVERIFY(!file.model->isDirty());
        // The version kept is the text that was overwritten, not the one just written, which can
        // be read from the file itself.
        QCOMPARE(historyOf(*file.model, file.url), QStringList{hashOf("old = 1\n")});
        // The model must know the time of its own write, or the next save would ask about a change
        // from outside.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*file.model).value(file.url),
                 *CorvelWorkspaceFiles::modificationDate(file.url.toLocalFile()));
        QVERIFY(fixture.analysis->saved.contains(file.url));

        // Saving what is already on disk keeps no second version.
        QCoro::waitFor(file.model->saveSelectedFile(false));
        QCOMPARE(historyOf(*file.model, file.url).size(), 1);
    }

    void overwritingAFileThatIsNotUTF8KeepsNoVersion()
    {
        WorkspaceFixture fixture;
        // 0xE9 followed by a newline is é in Latin-1 but not valid UTF-8, so there is no text here
        // that history could keep.
        fixture.write(QStringLiteral("latin.txt"), QByteArray("caf\xe9\n"));
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("café\n"));
        const QUrl latin = fixture.url(QStringLiteral("latin.txt"));
        // Save As is the way to this case: the text comes from the open a.py and overwrites a file
        // that was never opened.
        QCoro::waitFor(file.model->saveAs(latin));
        QVERIFY(!file.model->errorMessage());
        // é is now the two bytes C3 A9, because a save writes UTF-8 whatever the old file used.
        QCOMPARE(fixture.read(QStringLiteral("latin.txt")), QString(QStringLiteral("café\n")).toUtf8());
        // The missing version does not stop the save. This differs from a history that fails to
        // store a text, which does.
        QVERIFY(historyOf(*file.model, latin).isEmpty());
    }

    void refusals()
    {
        WorkspaceFixture fixture;
        // The temporary model lives until the end of the whole expression, so it outlasts the save
        // that is waited for.
        QCoro::waitFor(fixture.makeModel()->saveSelectedFile(false));  // nothing selected: no message

        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("b\n"));
        CorvelNativeWorkspaceModel& model = *file.model;
        QVERIFY(!model.errorMessage());
        // Sets the pending question by hand, as if Git had updated the file under the open editor.
        model.updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL = file.url; });
        QCoro::waitFor(model.saveSelectedFile(true));  // the flag does not lift it
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral(
                                           "Choose whether to reload the Git-updated file or keep your editor changes before saving.")));
        // The refusal comes before the write: the disk has the old text and the editor keeps b.
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a\n"));

        // The length is given because these are bytes, not text. 0x89 cannot start a UTF-8
        // character.
        fixture.write(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
        // The refused save has left the tab modified, so the mark is cleared before another file
        // is opened.
        model.setDirty(false);
        model.openFile(fixture.url(QStringLiteral("picture.png")));
        QCoro::waitFor(model.saveSelectedFile(false));
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(QStringLiteral("picture.png is not a text file. Corvel opens it read-only so saving "
                                                       "cannot re-encode and corrupt it.")));
        // The attached editor still has text to offer, and none of it may reach the picture.
        QCOMPARE(fixture.read(QStringLiteral("picture.png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
    }

    void changedOnDiskAsksFirst()
    {
        WorkspaceFixture fixture;
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("mine\n"));
        fixture.write(QStringLiteral("a.py"), "theirs\n");
        // Two writes close together can carry the same time. Moving it makes the file differ from
        // the known date for certain.
        WorkspaceFixture::touch(file.url.toLocalFile(), 5);
        QCoro::waitFor(file.model->saveSelectedFile(false));
        // The save turns into a question and ends there, with the outside text still on disk.
        QCOMPARE(file.model->prompts().externalChangeConfirmationURL, std::optional<QUrl>(file.url));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("theirs\n"));

        // "Overwrite": the save goes through and the outside text is kept in history.
        const auto confirmed = file.model->takeExternalChangeConfirmation();
        // The answer works on the URL the prompt held, so it concerns the file that was asked
        // about.
        QCOMPARE(confirmed, std::optional<QUrl>(file.url));
        // saveFile goes ahead without asking again, although the date still differs from the known
        // one. It is meant for a confirmed overwrite.
        QCoro::waitFor(file.model->saveFile(*confirmed));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("mine\n"));
        // The version comes from the disk at the moment of writing. The a that was loaded at first
        // had already been replaced from outside and is not what gets lost here.
        QCOMPARE(historyOf(*file.model, file.url), QStringList{hashOf("theirs\n")});
        // The overwrite has also brought the known date up to date, so the same question does not
        // come back.
        QVERIFY(!file.model->fileChangedOnDisk(file.url));
    }

    void aFileWithoutAKnownDateIsSavedWithoutAQuestion()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        const auto model = fixture.makeModel();
        // The editor is attached by hand instead of through showFile, which would report the file
        // as loaded and so give the model a date to compare with.
        attachWebEditor(*model, QStringLiteral("typed\n"));
        model->openFile(fixture.url(QStringLiteral("a.py")));  // never reported as loaded
        QCoro::waitFor(model->saveSelectedFile(false));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("typed\n"));
        // Without a known date there is nothing to call changed, and the save takes the editor's
        // text as it is.
        QVERIFY(!model->prompts().externalChangeConfirmationURL);
    }

    // What the editor tells while a save writes decides the tab's mark
    // against the text written: typing more keeps it modified; the page's
    // late word of the last keystroke, the text Ctrl+S already fetched,
    // leaves it clean.
    void editsToldDuringASave_data()
    {
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("dirty");
        // The save writes ab, the editor has moved on to abc, so the tab is still modified.
        QTest::newRow("typing during the save") << QStringLiteral("abc\n") << true;
        // The text told is the very text being written. Marking the tab on each message, without
        // comparing, would leave it modified after a complete save.
        QTest::newRow("the last edit told late") << QStringLiteral("ab\n") << false;
    }
    void editsToldDuringASave()
    {
        QFETCH(QString, told);
        QFETCH(bool, dirty);
        WorkspaceFixture fixture;
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("ab\n"));
        CorvelNativeWorkspaceModel* model = file.model.get();
        const QUrl url = file.url;
        // Runs when the save asks the editor for its text, so the edit arrives while the save is
        // under way. The captures are copies, and the model pointer stays valid because file owns
        // the model for the whole test.
        file.editor->onFetch = [model, url, told] { model->editorContentDidChange(told, url); };
        QCoro::waitFor(model->saveSelectedFile(false));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("ab\n"));  // the text fetched at the start
        // The mark depends on comparing the last text told with the text written, not on whether a
        // message came during the save.
        QCOMPARE(model->isDirty(), dirty);
        // The known date is taken over in both rows. A tab that is still modified must not ask
        // about a change from outside that was this very save.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*model).value(url),
                 *CorvelWorkspaceFiles::modificationDate(url.toLocalFile()));
    }

    void aFailingHistoryLeavesTheFileAlone()
    {
        WorkspaceFixture fixture;
        auto file = showFile(fixture, QStringLiteral("a.py"), "kept\n", QStringLiteral("lost\n"));
        // A file where the history's folder belongs: no version can be kept.
        const auto root = file.model->localHistoryStore().rootDirectory();
        // The path is dereferenced below to remove what is there, so a missing one has to end the
        // test here.
        QVERIFY(root);
        QDir(*root).removeRecursively();
        WorkspaceFixture::writeAt(*root, "not a folder");
        QCoro::waitFor(file.model->saveSelectedFile(false));
        // Keeping the old text comes first. If that fails, the write is not attempted, since the
        // old text would be gone for good.
        QVERIFY(file.model->errorMessage());
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("kept\n"));
        // The typed text exists in the editor alone, so the tab must go on showing it as unsaved.
        QVERIFY(file.model->isDirty());
        // Frees the place again, so that the history's folder can be created there later.
        QFile::remove(*root);
    }

    void noEditorNoSave()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        const auto model = fixture.makeModel();
        // The file is selected but no editor is attached, so there is no text to fetch. An empty
        // text in its place would empty the file.
        model->openFile(fixture.url(QStringLiteral("a.py")));
        QCoro::waitFor(model->saveSelectedFile(false));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("The active editor is not ready. No file was saved.")));
    }

    void largeTextIsSavedPageByPage()
    {
        WorkspaceFixture fixture;
        const QUrl url = fixture.url(QStringLiteral("big.log"));
        {
            // Text lines, then a sparse tail: above the paging threshold, cheap to make.
            QByteArray lines;
            // Lines of 5 bytes are added until 8192 is reached, which takes 1639 lines or 8195
            // bytes.
            while (lines.size() < 8192) {
                lines += "line\n";
            }
            fixture.write(QStringLiteral("big.log"), lines);
            QFile file(url.toLocalFile());
            // ReadWrite keeps what has just been written, whereas WriteOnly alone would truncate
            // the file on opening.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // One byte above the threshold is enough to make the file large. Growing it by resize
            // writes no data, so file systems with sparse files store next to nothing. The file is
            // closed at the end of this block, before the model opens it.
            QVERIFY(file.resize(CorvelNativeWorkspaceModel::largeFileThreshold + 1));
        }
        const auto model = fixture.makeModel();
        model->openFile(url);
        QCOMPARE(model->documentKind(url), CorvelDocumentKind::largeText);
        auto* native = new FakeNativeCoordinator(model.get());
        native->document = *CorvelLargeFileDocument::open(url);
        // Stands for the edited page, which is what a save of a large file has to write.
        native->content = QStringLiteral("ONE\n");
        model->editorBridge().setNativeCoordinator(native);
        // The native engine has to be the active one, or the save would ask the web editor for the
        // whole text.
        model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
        // Gives the model a clean start and a known date, as the load of a document would.
        model->markDocumentSaved(url);

        QCoro::waitFor(model->saveSelectedFile(false));  // not dirty: nothing written
        QVERIFY(native->pageSaves.isEmpty());
        // The native editor reports an edit without handing over the text, because passing
        // hundreds of megabytes for each keystroke is out of the question. The tab counts as
        // modified on its word alone.
        model->editorContentDidChange(std::nullopt, url);
        QCoro::waitFor(model->saveSelectedFile(false));
        // One request for the earlier two saves together: the first found nothing to do.
        QCOMPARE(native->pageSaves, QList<QUrl>{url});
        // The page's text stands at the start of the real file, so the save reached the disk
        // through the coordinator.
        QVERIFY(fixture.read(QStringLiteral("big.log")).startsWith("ONE\n"));
        QVERIFY(!model->isDirty());
        QVERIFY(historyOf(*model, url).isEmpty());  // no snapshot for large files
        // Analysis is not told about a large file either, unlike after an ordinary save.
        QVERIFY(!fixture.analysis->saved.contains(url));
    }

    void saveAsRetargetsTheTab()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        fixture.write(QStringLiteral("b.py"), "b\n");
        fixture.write(QStringLiteral("copy.py"), "older copy\n");
        const auto model = fixture.makeModel();
        attachWebEditor(*model, QStringLiteral("edited\n"));
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        const QUrl copy = fixture.url(QStringLiteral("copy.py"));
        // The tabs are opened in the order copy, b, a, so the destination is already open and
        // stands before the source.
        model->openFile(copy);
        model->openFile(fixture.url(QStringLiteral("b.py")));
        WorkspaceFixture::openLoaded(*model, a, QStringLiteral("a\n"));
        model->editorContentDidChange(QStringLiteral("edited\n"), a);
        // A view mode is stored under the source's URL to see whether it follows the tab to its
        // new file.
        model->updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
            documents.viewModes.insert(a, CorvelEditorViewMode::editor);
        });

        // The tab of a.py becomes one for copy.py, which would then be listed twice. The two are
        // joined at the earlier place: copy, b, a turns into copy, b.
        QCoro::waitFor(model->saveAs(copy));
        QVERIFY(!model->errorMessage());
        QCOMPARE(fixture.read(QStringLiteral("copy.py")), QByteArray("edited\n"));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a\n"));  // the source is never changed
        // One tab for the destination, where the first of the two stood.
        QCOMPARE(model->documents().openFiles, (QList<QUrl>{copy, fixture.url(QStringLiteral("b.py"))}));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(copy));
        QVERIFY(model->documents().viewModes.contains(copy));
        QVERIFY(!model->isDirty());
        // The text that counts as unmodified has to be stored under the new URL, or the next word
        // from the editor would mark the tab as changed.
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*model).isDirty(QStringLiteral("edited\n"), copy));
        // The destination's old text is the one overwritten, so it is the one kept.
        QCOMPARE(historyOf(*model, copy), QStringList{hashOf("older copy\n")});
        // State files are written in the background. Without this wait the file read below could
        // still be the previous one.
        CorvelFileWriter::waitForPendingWrites();
        QFile state(QelUrlUtility::mcpStateURL->toLocalFile());
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(state.readAll().contains("copy.py"));
    }

    void saveAsToTheSamePathIsSave()
    {
        WorkspaceFixture fixture;
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("b\n"));
        // The path is spelled differently but names the open file. Compared as plain text it would
        // look like another destination and get a second tab.
        QCoro::waitFor(file.model->saveAs(QUrl::fromLocalFile(fixture.projectPath() + QStringLiteral("/./a.py"))));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("b\n"));
        QCOMPARE(file.model->documents().openFiles, QList<QUrl>{file.url});
    }

    void saveAsOvertakenByASwitchLeavesTheTab()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("b.py"), "b\n");
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("x\n"));
        CorvelNativeWorkspaceModel* model = file.model.get();
        const QUrl b = fixture.url(QStringLiteral("b.py"));
        // Switches to b.py while Save As is fetching the text of a.py, so the tab that asked is no
        // longer the selected one when the write is done.
        file.editor->onFetch = [model, b] {
            model->setDirty(false);
            model->openFile(b);
        };
        QCoro::waitFor(model->saveAs(fixture.url(QStringLiteral("c.py"))));
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(QStringLiteral("The file changed while Save As was running. A copy was written, "
                                                       "but the current tab was left unchanged.")));
        // The copy holds the text fetched from a.py, not that of the file now shown.
        QCOMPARE(fixture.read(QStringLiteral("c.py")), QByteArray("x\n"));
        // Pointing the selected tab at c.py now would hit b.py, which has nothing to do with the
        // copy.
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(b));
        QVERIFY(!model->documents().openFiles.contains(fixture.url(QStringLiteral("c.py"))));
    }

    void saveAsOfABinaryDocumentCopiesItsBytes()
    {
        WorkspaceFixture fixture;
        // The length is needed because the bytes contain zeros, at which a C string would end: 8
        // for the signature, 3 zeros, the CR, 4 letters and 2 more make 18.
        const QByteArray image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
        fixture.write(QStringLiteral("picture.png"), image);
        fixture.write(QStringLiteral("data.bin"), QByteArray("\x01\x02\xff\x00\x80", 5));
        const auto model = fixture.makeModel();
        // Whatever text an editor would hand over must never reach the copy.
        attachWebEditor(*model, QStringLiteral("\uFFFDPNG garbled"));
        // One file has a known picture suffix and one does not. Both must be copied from disk byte
        // for byte.
        for (const QString& name : {QStringLiteral("picture.png"), QStringLiteral("data.bin")}) {
            model->openFile(fixture.url(name));
            const QUrl copy = fixture.url(QStringLiteral("copy-") + name);
            QCoro::waitFor(model->saveAs(copy));
            QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString())));
            QCOMPARE(fixture.read(QStringLiteral("copy-") + name), fixture.read(name));
            QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(copy));
            QCOMPARE(model->documentKind(copy), model->documentKind(fixture.url(name)));  // still read-only
        }
        // Over an existing text file, the text it held is kept in history.
        fixture.write(QStringLiteral("notes.txt"), "notes\n");
        // The loop has left the copy selected, so the source is opened again first.
        model->openFile(fixture.url(QStringLiteral("data.bin")));
        QCoro::waitFor(model->saveAs(fixture.url(QStringLiteral("notes.txt"))));
        QCOMPARE(fixture.read(QStringLiteral("notes.txt")), fixture.read(QStringLiteral("data.bin")));
        // What is copied is binary, but what gets overwritten is text, and that decides whether a
        // version is kept.
        QCOMPARE(historyOf(*model, fixture.url(QStringLiteral("notes.txt"))), QStringList{hashOf("notes\n")});
    }

    void saveAsOfAPipeRefusesWithoutReading()
    {
        // A FIFO opens as a binary document; copying it would wait for a
        // writer for ever (or read without end) and freeze the window.
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("keep.bin"), "x");
        const auto model = fixture.makeModel();
        const QString pipe = fixture.path(QStringLiteral("pipe.bin"));
        TestFifo fifo(pipe);
        QVERIFY(fifo.made());
        model->openFile(QUrl::fromLocalFile(pipe));
        QCOMPARE(model->documentKind(QUrl::fromLocalFile(pipe)), CorvelDocumentKind::binary);
        const QUrl copy = fixture.url(QStringLiteral("copy.bin"));
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(model->saveAs(copy));
        // The limit is scaled for slow machines. A copy that waited for a writer would go past it.
        QVERIFY(timer.elapsed() < CorvelTest::scaled(TestFifo::answerWithinMs));
        QVERIFY(model->errorMessage());
        // The refusal comes before the destination is created, so no empty file is left behind.
        QVERIFY(!QFileInfo::exists(copy.toLocalFile()));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(pipe)));
        // Over an existing file: refused before its text is kept or replaced.
        fixture.write(QStringLiteral("notes.txt"), "notes\n");
        // Clears the first refusal's message, so that the check below can be met by the second
        // attempt alone.
        model->setErrorMessage(std::nullopt);
        QCoro::waitFor(model->saveAs(fixture.url(QStringLiteral("notes.txt"))));
        QVERIFY(model->errorMessage());
        QCOMPARE(fixture.read(QStringLiteral("notes.txt")), QByteArray("notes\n"));
        QVERIFY(historyOf(*model, fixture.url(QStringLiteral("notes.txt"))).isEmpty());
    }

    // Before a file on disk is overwritten its text is kept in the history:
    // reading a FIFO there would block the window, and a file of hundreds of
    // megabytes would be read whole on the main thread for nothing (the
    // history keeps no text above 2 MiB). Either is passed over and the
    // write goes on.
    void overwritingReadsNeitherAFifoNorAHugeFile_data()
    {
        QTest::addColumn<bool>("saveAs");  // else the overwrite answer's save of the selected file
        QTest::addColumn<bool>("fifo");    // else a sparse huge file
        QTest::newRow("Save As onto a FIFO") << true << true;
        QTest::newRow("Save As onto a huge file") << true << false;
        QTest::newRow("overwriting the file, now a FIFO") << false << true;
        QTest::newRow("overwriting the file, grown huge") << false << false;
    }

    void overwritingReadsNeitherAFifoNorAHugeFile()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, fifo);
        WorkspaceFixture fixture;
        auto file = showFile(fixture, QStringLiteral("a.py"), "a\n", QStringLiteral("mine\n"));
        // Save As goes to a second file, while the overwrite rows use the open file's own path.
        const QString name = saveAs ? QStringLiteral("there.py") : QStringLiteral("a.py");
        // Declared out here so that a FIFO made by the helper stays in place until the test has
        // ended.
        std::optional<TestFifo> pipe;
        QVERIFY(makeUnreadable(fixture.path(name), fifo, pipe, "theirs\n"));

        // Started after the setup, so that time and bytes belong to the save alone.
        const ReadWatch watch;
        if (saveAs) {
            QCoro::waitFor(file.model->saveAs(fixture.url(name)));
        } else {
            // The call the answer "Overwrite" leads to, which does not stop to ask about the
            // changed file.
            QCoro::waitFor(file.model->saveFile(file.url));
        }
        QVERIFY(watch.elapsedMs() < CorvelTest::scaled(TestFifo::answerWithinMs));
        // A negative count would pass the upper limit below without having measured anything.
        QVERIFY(watch.bytesRead() >= 0);
        // 4 MiB is twice the largest text the history keeps, which leaves room for other reads,
        // yet it is far below the size of the huge file.
        QVERIFY2(watch.bytesRead() < 4 * 1024 * 1024, qPrintable(QString::number(watch.bytesRead())));
        QVERIFY2(!file.model->errorMessage(), qPrintable(file.model->errorMessage().value_or(QString())));
        QCOMPARE(fixture.read(name), QByteArray("mine\n"));
        // Passing over the old content is not a failure: there is no version, no message, and the
        // new text is in place.
        QVERIFY(historyOf(*file.model, fixture.url(name)).isEmpty());
    }

    void markDocumentSaved()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("big.log"), "x\n");
        const auto model = fixture.makeModel();
        const QUrl url = fixture.url(QStringLiteral("big.log"));
        model->openFile(url);
        // Sets the mark by hand, without an editor, because this call is told that a save has
        // happened and does not write anything itself.
        model->setDirty(true);
        model->markDocumentSaved(url);
        QVERIFY(!model->isDirty());
        // The date is noted along with the mark. A clean tab without one could not notice a later
        // change from outside.
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*model).contains(url));
    }

    void runningTheSelectedFile()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("notes.txt"), "n\n");
        // The capital suffix checks that a Python file is recognised whatever the case of its
        // name.
        fixture.write(QStringLiteral("tool.PY"), "print(1)\n");
        const auto model = fixture.makeModel();
        // With nothing selected the explanation goes to the run output, where the user who pressed
        // Run is looking.
        QCoro::waitFor(model->runs().runSelectedFile());
        QCOMPARE(model->runs().state().output, QStringLiteral("Select a Python file in the Project tree before running.\n"));

        model->openFile(fixture.url(QStringLiteral("notes.txt")));
        // Hides the results first, so that finding the run surface open afterwards proves that the
        // refused run opened it.
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface = std::nullopt; });
        QCoro::waitFor(model->runs().runSelectedFile());
        QCOMPARE(model->runs().state().output, QStringLiteral("notes.txt is not a Python file, so there is nothing to run.\n"));
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::run));
        // Neither refusal so far has reached the runner.
        QVERIFY(fixture.runActions->runs.isEmpty());

        model->openFile(fixture.url(QStringLiteral("tool.PY")));
        QCoro::waitFor(model->runs().runSelectedFile());
        QCOMPARE(fixture.runActions->runs.size(), 1);
        // The recorded pair holds the file first and the configuration second, and the file keeps
        // its capital suffix.
        QCOMPARE(fixture.runActions->runs.first().first, fixture.url(QStringLiteral("tool.PY")));
        QCOMPARE(fixture.runActions->runs.first().second.id, QStringLiteral("current-editor"));
    }
};

CORVEL_TEST_CLASS(TestWorkspaceSaving)
#include "tst_workspace_saving.moc"
