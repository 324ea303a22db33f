// The navigator's file operations on a real project folder.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelPasteboard.h"
#include "CorvelProjectFileOperations.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

// Each test works in a project folder of its own and calls the operations through the model's
// files() object, then compares the disk, the open tabs and selection, and the error message. The
// message stays set until something clears it, so tests reset it before expecting silence or the
// same text again.
class TestWorkspaceFileOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newPythonFiles()
    {
        WorkspaceFixture fixture;
        // With "untitled.py" and "untitled2.py" taken, the next free name is "untitled3.py":
        // numbering starts at 2 and has no separator, unlike the "_1" used for other items. The
        // new file is also opened.
        fixture.write(QStringLiteral("untitled.py"), "");
        fixture.write(QStringLiteral("untitled2.py"), "");
        const auto model = fixture.makeModel();
        model->files().createUntitledPythonFile();
        QCOMPARE(fixture.read(QStringLiteral("untitled3.py")), QByteArray("# New Python file\n"));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("untitled3.py"))));

        // The spaces around the name are trimmed and the extension is accepted in any case, while
        // the spelling typed is kept: " Script.PY " becomes "Script.PY".
        QCOMPARE(model->files().createPythonFile(QStringLiteral(" Script.PY ")).value(), fixture.url(QStringLiteral("Script.PY")));
        // Two kinds of refusal: a wrong extension comes back only as an error value, while a name
        // with a slash also sets the model's message. The check for no message therefore has to
        // stand before the second call.
        const auto refused = model->files().createPythonFile(QStringLiteral("notes.txt"));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code(), qint64(CorvelError::FileWriteInvalidFileName));
        QVERIFY(!model->errorMessage());  // the caller gets the error, no message
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("notes.txt"))));
        QVERIFY(!model->files().createPythonFile(QStringLiteral("a/b.py")));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Enter a valid file or folder name.")));
    }

    void newItems()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.tar.gz"), "x");
        const auto model = fixture.makeModel();
        // The name is taken, so a number goes in before the last extension only: "a.tar.gz" splits
        // into "a.tar" and ".gz" and gives "a.tar_1.gz".
        model->files().createItem(fixture.projectURL(), QStringLiteral("a.tar.gz"), false);
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("a.tar_1.gz"))));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("a.tar_1.gz"))));
        // Surrounding spaces and the line break are trimmed, so the folder is called "docs".
        // Asking for "docs" again makes "docs_1", as folders are numbered like files.
        model->files().createItem(fixture.projectURL(), QStringLiteral("  docs \n"), true);
        QVERIFY(QFileInfo(fixture.path(QStringLiteral("docs"))).isDir());
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("a.tar_1.gz"))));  // a folder is not opened
        model->files().createItem(fixture.projectURL(), QStringLiteral("docs"), true);
        QVERIFY(QFileInfo(fixture.path(QStringLiteral("docs_1"))).isDir());
        for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral(" ")}) {
            // All three names lead to the same message, so it is cleared on every round; otherwise
            // the first refusal would satisfy the checks for the other two.
            model->setErrorMessage(std::nullopt);
            model->files().createItem(fixture.projectURL(), bad, false);
            QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Enter a valid file or folder name.")));
        }
        model->setErrorMessage(std::nullopt);
        // The fixture's root lies above the project folder. A target outside the project is
        // ignored without a message, unlike a bad name.
        model->files().createItem(QUrl::fromLocalFile(fixture.root()), QStringLiteral("outside.py"), false);
        QVERIFY(!QFile::exists(fixture.root() + QStringLiteral("/outside.py")));
        QVERIFY(!model->errorMessage());
    }

    // One model goes through a folder rename, a rename blocked by unsaved edits, a name clash and
    // two requests that change nothing. Later steps rely on the names left by earlier ones: "pkg"
    // becomes "lib" and "c.py" becomes "d.py".
    void renaming()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("pkg/a.py"), "a\n");
        fixture.write(QStringLiteral("pkg/b.py"), "b\n");
        fixture.write(QStringLiteral("c.py"), "c\n");
        const auto model = fixture.makeModel();
        auto* native = new FakeNativeCoordinator(model.get());
        // The fake coordinator is set and the native engine made active before any file is opened,
        // so that the rename reaches the fake and is recorded in its transfers.
        model->editorBridge().setNativeCoordinator(native);
        model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
        const QUrl a = fixture.url(QStringLiteral("pkg/a.py"));
        model->openFile(fixture.url(QStringLiteral("pkg/b.py")));
        model->openFile(a);
        // View states are keyed by file URL. The rename has to move this entry to the new URL, or
        // the view state would be lost to the renamed tab.
        model->nativeDocumentViewStates().insert(a, CorvelNativeDocumentViewState{{{3, 0}}, {}});

        // Renaming a folder carries its open tabs and their state with it.
        model->files().renameItem(fixture.url(QStringLiteral("pkg")), QStringLiteral("lib"));
        // The tabs keep their order and only their URLs change. b.py was opened first and a.py
        // last, so a.py stays the selected one.
        QCOMPARE(model->documents().openFiles,
                 (QList<QUrl>{fixture.url(QStringLiteral("lib/b.py")), fixture.url(QStringLiteral("lib/a.py"))}));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("lib/a.py"))));
        QVERIFY(model->nativeDocumentViewStates().contains(fixture.url(QStringLiteral("lib/a.py"))));
        // A single transfer is recorded although two open tabs changed their URLs.
        QCOMPARE(native->transfers.size(), 1);

        // The dirty selected file inside blocks a rename; another item goes ahead.
        model->setDirty(true);
        model->files().renameItem(fixture.url(QStringLiteral("lib")), QStringLiteral("src"));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Save the open file before renaming this item.")));
        model->files().renameItem(fixture.url(QStringLiteral("c.py")), QStringLiteral("d.py"));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("d.py"))));

        // A rename onto a taken name is refused, not numbered as a new item or a pasted copy would
        // be. The name belongs to a folder here, and that blocks a file just the same.
        model->files().renameItem(fixture.url(QStringLiteral("d.py")), QStringLiteral("lib"));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("An item named “lib” already exists.")));
        model->setErrorMessage(std::nullopt);
        // Renaming the project folder itself and giving an item the name it already has both do
        // nothing and report nothing, which is why the message from the name clash is cleared
        // first.
        model->files().renameItem(fixture.projectURL(), QStringLiteral("other"));
        model->files().renameItem(fixture.url(QStringLiteral("d.py")), QStringLiteral("d.py"));
        QVERIFY(!model->errorMessage());
        QVERIFY(QFileInfo(fixture.projectPath()).isDir());
    }

    // The clipboard state runs through the whole test: a copy stays available after a paste, even
    // a refused one, while a cut is used up by the paste, whether or not the item could still be
    // moved.
    void duplicateCopyCutAndPaste()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("notes.py"), "n\n");
        fixture.write(QStringLiteral("dir/x.py"), "x\n");
        QDir().mkpath(fixture.path(QStringLiteral("target")));
        const auto model = fixture.makeModel();
        // The duplicate lands beside the original under the next free name, "notes_1.py", and
        // becomes the selected file.
        model->files().duplicateItem(fixture.url(QStringLiteral("notes.py")));
        QCOMPARE(fixture.read(QStringLiteral("notes_1.py")), QByteArray("n\n"));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("notes_1.py"))));

        // A copy pasted twice into its own folder.
        model->files().copyItem(fixture.url(QStringLiteral("dir/x.py")), false);
        QVERIFY(model->files().clipboard());
        // The copied file is also put on the system pasteboard as a file URL, besides the
        // clipboard kept by the model.
        QCOMPARE(CorvelPasteboard::fileURLs(), QList<QUrl>{fixture.url(QStringLiteral("dir/x.py"))});
        // Both pastes start from "x.py", so the numbers count up as "x_1.py" and "x_2.py" and do
        // not pile up as "x_1_1.py".
        model->files().pasteItem(fixture.url(QStringLiteral("dir")));
        model->files().pasteItem(fixture.url(QStringLiteral("dir")));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("dir/x_1.py"))));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("dir/x_2.py"))));

        // A folder cannot go inside itself.
        model->files().copyItem(fixture.url(QStringLiteral("dir")), false);
        model->files().pasteItem(fixture.url(QStringLiteral("dir")));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("A folder cannot be pasted inside itself.")));
        QVERIFY(model->files().clipboard());

        // A cut file moves and its tab follows; Paste is then off.
        model->openFile(fixture.url(QStringLiteral("notes.py")));
        // The second argument makes this a cut. The file is open at this point, so its tab has to
        // follow it to the new folder.
        model->files().copyItem(fixture.url(QStringLiteral("notes.py")), true);
        model->files().pasteItem(fixture.url(QStringLiteral("target")));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("target/notes.py"))));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("notes.py"))));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("target/notes.py"))));
        QVERIFY(!model->files().clipboard());

        // The cut item deleted meanwhile: nothing, and Paste is off.
        model->files().copyItem(fixture.url(QStringLiteral("notes_1.py")), true);
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("notes_1.py"))));
        // The refused folder paste above left its message behind; without this line the check for
        // silence could fail on that old text.
        model->setErrorMessage(std::nullopt);
        model->files().pasteItem(fixture.url(QStringLiteral("target")));
        QVERIFY(!model->errorMessage());
        QVERIFY(!model->files().clipboard());

        model->files().copyTextToPasteboard(QStringLiteral("hello"));
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("hello"));
        // Relative paths are counted from the project folder, which itself gives "." and not an
        // empty string.
        model->files().copyRelativePath(fixture.projectURL());
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("."));
        model->files().copyRelativePath(fixture.url(QStringLiteral("dir/x.py")));
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("dir/x.py"));
    }

    // Covers the refusals first, while all files are still there, and the partly failing move
    // last, because that one really removes "pkg".
    void movingToTheTrash()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        fixture.write(QStringLiteral("pkg/b.py"), "b\n");
        fixture.write(QStringLiteral("c.py"), "c\n");
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("c.py")));
        model->openFile(fixture.url(QStringLiteral("pkg/b.py")));
        // The unsaved edits belong to pkg/b.py, the file opened last, so trashing the folder
        // around it has to be refused.
        model->setDirty(true);
        model->files().moveItemsToTrash({fixture.url(QStringLiteral("pkg"))});
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(QStringLiteral("Save the open file before moving this item to the Trash.")));
        // The edits are looked for in the whole list before anything moves: a.py comes first and
        // has none, yet it stays. With several items the message has its own wording.
        model->files().moveItemsToTrash({fixture.url(QStringLiteral("a.py")), fixture.url(QStringLiteral("pkg"))});
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(QStringLiteral("Save the open file before moving the selected files to the Trash.")));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("a.py"))));

        // Outside the project: nothing at all.
        model->setDirty(false);
        // One item outside the project drops the whole request, including a.py, which would be
        // allowed alone. The dirty flag is lowered first so that unsaved edits cannot be the
        // reason.
        model->files().moveItemsToTrash({fixture.url(QStringLiteral("a.py")), QUrl::fromLocalFile(fixture.root())});
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("a.py"))));

        // The second item fails: the first is gone, the third stays.
        model->setErrorMessage(std::nullopt);
        // Items are moved in the order given and the first failure ends the run. What was already
        // moved is not brought back, so "pkg" stays in the Trash while a.py is not tried.
        model->files().moveItemsToTrash({fixture.url(QStringLiteral("pkg")), fixture.url(QStringLiteral("missing.py")),
                                 fixture.url(QStringLiteral("a.py"))});
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("pkg/b.py"))));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("a.py"))));
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("“missing.py” couldn’t be moved to the Trash.")));
        // The tabs inside went; the last remaining tab is selected, clean.
        QCOMPARE(model->documents().openFiles, QList<QUrl>{fixture.url(QStringLiteral("c.py"))});
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("c.py"))));
        QVERIFY(!model->isDirty());
    }

    // Three different texts tell the sources apart: "old\n" as loaded, "mine\n" in the editor and
    // "disk\n" in the file.
    void reloadingFromDisk()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "disk\n");
        const auto model = fixture.makeModel();
        auto* web = attachWebEditor(*model, QStringLiteral("mine\n"));
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        WorkspaceFixture::openLoaded(*model, a, QStringLiteral("old\n"));
        model->editorContentDidChange(QStringLiteral("mine\n"), a);

        // With unsaved edits this only raises the prompt: the buffer stays dirty and the editor's
        // generation is still 0.
        model->files().reloadItemFromDisk(a);
        QCOMPARE(model->prompts().reloadDiscardConfirmationURL, std::optional<QUrl>(a));
        QVERIFY(model->isDirty());
        QCOMPARE(web->contentChangeGeneration(), 0);

        // The confirmation clears the prompt, has the editor read the file again and makes
        // "disk\n" the text that later edits are compared with.
        model->confirmReloadDiscardingEdits();
        QVERIFY(!model->prompts().reloadDiscardConfirmationURL);
        QVERIFY(!model->isDirty());
        QCOMPARE(web->contentChangeGeneration(), 1);
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*model).isDirty(QStringLiteral("disk\n"), a));

        model->reloadSelectedDocumentFromDisk();  // clean: at once
        QCOMPARE(web->contentChangeGeneration(), 2);
        model->confirmReloadDiscardingEdits();  // nothing pending
        QCOMPARE(web->contentChangeGeneration(), 2);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceFileOperations)
#include "tst_workspace_file_operations.moc"
