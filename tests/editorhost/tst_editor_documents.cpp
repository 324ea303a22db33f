// The editor host and its coordinator's documents: following the selected
// file, loading and decoding, the view state kept across switches,
// revealing positions, whole-text replacement and failed loads.
#include "CorvelTest.h"

#include "EditorHostTestSupport.h"

#include <QScrollBar>

// Drives a real editor host over a temporary workspace and checks what passes between the files on
// disk, the text view and the workspace model. Most tests write files, start the fixture, open one
// of them and then act through the view, the coordinator or the editor bridge. The view holds text
// with plain newlines, so offsets here are view offsets and not byte offsets in the file; the
// original breaks come back when text is saved. Carets, folds and scroll position are kept per
// file URL. A load that fails leaves the view empty and read-only, and saving is refused until a
// later load succeeds.
class TestEditorDocuments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostBuildsItsViewsAndRegisters()
    {
        EditorFixture f;
        f.start();
        QCOMPARE(f.view().accessibleName(), QStringLiteral("Code Editor"));
        QCOMPARE(f.view().objectName(), QStringLiteral("Corvel.NativeCodeEditor"));
        QCOMPARE(f.model->editorBridge().nativeCoordinator(), &f.coordinator());
        QVERIFY(f.ruler().x() < f.view().x());

        // Dismantling a host whose bridge routes to a newer coordinator leaves the newer one.
        auto newer = std::make_unique<CorvelNativeTextEditor>(f.model.get());
        // Building a second host on the same model is enough to take over the bridge; the first
        // one is still alive at this point.
        QCOMPARE(f.model->editorBridge().nativeCoordinator(), newer->coordinator());
        f.editor.reset();
        QCOMPARE(f.model->editorBridge().nativeCoordinator(), newer->coordinator());
        newer.reset();
        // When the host that the bridge does route to goes away, the route is cleared, so the
        // bridge keeps no pointer to a destroyed coordinator.
        QVERIFY(!f.model->editorBridge().nativeCoordinator());
    }

    void loadsTheSelectedFileAndReportsEdits()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "x = 1\r\ny = 2\r\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        // The carriage returns are gone from the view. The line ending is remembered in the editor
        // status instead, and loading this way leaves neither a dirty flag nor an undo step.
        QCOMPARE(f.view().string(), QStringLiteral("x = 1\ny = 2\n"));
        QCOMPARE(f.view().language(), CorvelNativeLanguage(CorvelNativeLanguage::python));
        QCOMPARE(f.model->editor().editorStatus.lineEnding, QStringLiteral("CRLF"));
        QVERIFY(!f.model->isDirty());
        QVERIFY(!f.view().document()->isUndoAvailable());

        f.view().setSelectedRange({6, 0});
        QTest::keyClicks(&f.view(), QStringLiteral("z"));
        QCOMPARE(f.view().string(), QStringLiteral("x = 1\nzy = 2\n"));
        QVERIFY(f.model->isDirty());
        QCOMPARE(f.model->editor().editorStatus.line, 2);
        // Columns are one-based and name the caret's place: after one typed character it stands at
        // column 2.
        QCOMPARE(f.model->editor().editorStatus.column, 2);
        // What the workspace saves keeps the file's line ending.
        const auto text = QCoro::waitFor(f.model->editorBridge().editorText());
        QCOMPARE(*text, QStringLiteral("x = 1\r\nzy = 2\r\n"));

        // Selecting the same file again neither reloads it nor drops its undo history.
        const int revision = f.coordinator().documentRevision();
        f.coordinator().showDocument(f.url(QStringLiteral("a.py")));
        // An unchanged revision shows that the text was not loaded again, and the undo check after
        // it that the typed "z" can still be taken back.
        QCOMPARE(f.coordinator().documentRevision(), revision);
        QVERIFY(f.view().document()->isUndoAvailable());
    }

    // Saving writes back every line the user left alone with the break it
    // had; only an edited or new line may change.
    void savingKeepsTheBreaksOfUntouchedLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Each break counts as one unit here, also where the file has CR LF: in "a\r\nb" the
        // letter b is at 2.
        QTest::addColumn<int>("at");  // view offset of the edit; -1 for none
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QByteArray>("saved");

        const QString none;
        QTest::newRow("CR only, untouched") << QByteArray("a\rb\rc\r") << -1 << 0 << none << QByteArray("a\rb\rc\r");
        QTest::newRow("CR only, a line typed into")
            << QByteArray("a\rb\rc\r") << 2 << 0 << QStringLiteral("x") << QByteArray("a\rxb\rc\r");
        // The inserted text has a plain newline, as typing gives it. The file has only CR, so the
        // new break is written as CR and the two old ones stay.
        QTest::newRow("CR only, a new line gets CR")
            << QByteArray("a\rb\r") << 2 << 0 << QStringLiteral("n\n") << QByteArray("a\rn\rb\r");
        QTest::newRow("mixed CR LF and LF, untouched")
            << QByteArray("a\r\nb\nc\r\nd\n") << -1 << 0 << none << QByteArray("a\r\nb\nc\r\nd\n");
        QTest::newRow("mixed, an edit in the middle line")
            << QByteArray("a\r\nb\nc\r\nd\n") << 2 << 0 << QStringLiteral("x") << QByteArray("a\r\nxb\nc\r\nd\n");
        // Two breaks of each kind make a tie. CR LF comes first in the file, so the new line gets
        // it, while the LF after b and the CR LF after c stay with their lines.
        QTest::newRow("mixed, a new line gets the ending met first on a tie")
            << QByteArray("a\r\nb\nc\r\nd\n") << 4 << 0 << QStringLiteral("new\n")
            << QByteArray("a\r\nb\nnew\r\nc\r\nd\n");
        // Removing two units at offset 2 takes out b with its own LF. The breaks of the other
        // lines must not shift up by one: a and c keep CR LF and d keeps LF.
        QTest::newRow("mixed, a line removed")
            << QByteArray("a\r\nb\nc\r\nd\n") << 2 << 2 << none << QByteArray("a\r\nc\r\nd\n");
        QTest::newRow("a lone CR in an LF file, untouched")
            << QByteArray("a\nb\rc\n") << -1 << 0 << none << QByteArray("a\nb\rc\n");
        QTest::newRow("a lone CR in an LF file, another line edited")
            << QByteArray("a\nb\rc\n") << 0 << 0 << QStringLiteral("x") << QByteArray("xa\nb\rc\n");
        // QTextDocument uses U+2029 itself to separate blocks, so this character has to be told
        // apart from a real line break when saving. The literal is split because "b" is a hex
        // digit and would otherwise be read as part of the escape.
        QTest::newRow("U+2029 in a line, untouched")
            << QByteArray("a\xe2\x80\xa9" "b\nc\n") << -1 << 0 << none << QByteArray("a\xe2\x80\xa9" "b\nc\n");
        // U+2029 is three bytes in the file but one unit in the view, which puts c at offset 4.
        QTest::newRow("U+2029 in a line, another line edited")
            << QByteArray("a\xe2\x80\xa9" "b\nc\n") << 4 << 0 << QStringLiteral("x")
            << QByteArray("a\xe2\x80\xa9" "b\nxc\n");
        QTest::newRow("no final newline, untouched") << QByteArray("a\r\nb") << -1 << 0 << none << QByteArray("a\r\nb");
        QTest::newRow("no final newline, last line edited")
            << QByteArray("a\r\nb") << 3 << 0 << QStringLiteral("x") << QByteArray("a\r\nbx");
        // The last line had no break, so the one added after b is new and takes the file's only
        // kind, CR LF. The appended line again ends without one.
        QTest::newRow("no final newline, a line appended")
            << QByteArray("a\r\nb") << 3 << 0 << QStringLiteral("\nc") << QByteArray("a\r\nb\r\nc");
        // Offset 3 is the last break, a single unit in the view. Deleting it must remove both of
        // its bytes from the file.
        QTest::newRow("the final newline removed")
            << QByteArray("a\r\nb\r\n") << 3 << 1 << none << QByteArray("a\r\nb");
        QTest::newRow("CR LF throughout, edited")
            << QByteArray("a\r\nb\r\n") << 0 << 0 << QStringLiteral("x") << QByteArray("xa\r\nb\r\n");
    }

    void savingKeepsTheBreaksOfUntouchedLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, at);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(QByteArray, saved);
        EditorFixture f;
        f.workspace.write(QStringLiteral("notes.txt"), file);
        f.start();
        QVERIFY(f.open(QStringLiteral("notes.txt")));
        // Rows with -1 save without any edit, so they show that loading and saving alone give back
        // the same bytes.
        if (at >= 0) {
            QTextCursor cursor(f.view().document());
            cursor.setPosition(at);
            // The selection covers what is removed, and insertText replaces it; an empty inserted
            // text makes it a plain deletion.
            cursor.setPosition(at + removed, QTextCursor::KeepAnchor);
            cursor.insertText(inserted);
            QVERIFY(f.model->isDirty());
        }
        QCoro::waitFor(f.model->saveSelectedFile(false));
        // Checked before the bytes, so that a failed save reports its own message and not just a
        // difference in content.
        QVERIFY2(!f.model->errorMessage(), qPrintable(f.model->errorMessage().value_or(QString())));
        QCOMPARE(f.workspace.read(QStringLiteral("notes.txt")), saved);
        QVERIFY(!f.model->isDirty());
    }

    void switchingBackRestoresCaretsScrollAndFolds()
    {
        EditorFixture f;
        QByteArray a = "def f():\n    x = 1\n    y = 2\n\n";
        // The 200 extra lines make the text taller than the view; without them there would be
        // nothing to scroll and nothing to restore.
        for (int i = 0; i < 200; ++i) {
            a += "value_" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
        }
        f.workspace.write(QStringLiteral("a.py"), a);
        f.workspace.write(QStringLiteral("b.py"), "b = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().toggleFold(1);
        QCOMPARE(f.coordinator().foldedRegionKeys().size(), 1);
        // The lines folded above end before offset 29, so both the caret at 40 and the selection
        // at 60 lie in visible text.
        f.view().applySelectionRanges({{40, 0}, {60, 3}});
        f.view().verticalScrollBar()->setValue(50);
        // Read back and not assumed to be 50, because a scroll bar clamps the value to its range.
        const int scrolled = f.view().verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        QVERIFY(f.open(QStringLiteral("b.py")));
        QCOMPARE(f.view().string(), QStringLiteral("b = 1\n"));
        // Folds belong to a file: the one made in a.py must not show up in b.py.
        QVERIFY(f.coordinator().foldedRegionKeys().isEmpty());
        QVERIFY(f.open(QStringLiteral("a.py")));
        QCOMPARE(f.view().effectiveSelectionRanges(), (QList<CorvelTextRange>{{40, 0}, {60, 3}}));
        QCOMPARE(f.coordinator().foldedRegionKeys().size(), 1);
        // Blocks are numbered from 0 and fold lines from 1, so block 1 is the line under the
        // folded def. It has to be hidden again, not merely listed as folded.
        QVERIFY(!f.view().document()->findBlockByNumber(1).isVisible());
        // Polled, since the scroll position need not be back the moment the file is open.
        QTRY_COMPARE(f.view().verticalScrollBar()->value(), scrolled);
    }

    void anEmptyStoredSelectionReopensAtTheStart()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "abc\n");
        f.start();
        // A default view state holds no selection at all. Opening must then put the caret at
        // offset 0 and not expect a first entry in the list.
        f.model->nativeDocumentViewStates().insert(f.url(QStringLiteral("a.py")), CorvelNativeDocumentViewState{});
        QVERIFY(f.open(QStringLiteral("a.py")));
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{0, 0}));
    }

    void revealingAPosition_data()
    {
        QTest::addColumn<qint64>("line");
        QTest::addColumn<qint64>("column");
        QTest::addColumn<int>("caret");
        // "line one\nline two\n..." : each line is 9 units with its break.
        QTest::newRow("line 3, column 5") << qint64(3) << qint64(5) << 18 + 4;
        QTest::newRow("column 1 is the line start") << qint64(2) << qint64(1) << 9;
        QTest::newRow("column 0 too") << qint64(2) << qint64(0) << 9;
        QTest::newRow("past the line end: before its break") << qint64(2) << qint64(40) << 17;
        // Four lines of 9 units make 36, the end of the text.
        QTest::newRow("past the last line: the end") << qint64(99) << qint64(1) << 36;
    }

    void revealingAPosition()
    {
        QFETCH(qint64, line);
        QFETCH(qint64, column);
        QFETCH(int, caret);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.workspace.write(QStringLiteral("b.txt"), "line one\nline two\nline 333\nline 444\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        // A stored selection of b.txt is ignored when a position is asked for.
        f.model->nativeDocumentViewStates().insert(f.url(QStringLiteral("b.txt")),
                                                   CorvelNativeDocumentViewState{{{3, 2}}, {}});
        // b.txt is not open yet, so this one call has to load the file and place the caret. The
        // caret must come from line and column, not from the stored selection at 3.
        f.model->editorBridge().revealLocation(f.workspace.url(QStringLiteral("b.txt")), line, column);
        QCOMPARE(f.coordinator().loadedURL(), f.url(QStringLiteral("b.txt")));
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{caret, 0}));
    }

    void decodingFiles()
    {
        EditorFixture f;
        const QString text = QString::fromUtf8("Le café crème était déjà prêt à l'été, garçon.\n"
                                               "Où est la forêt? Là-bas, près du château élevé.\n");
        // In Latin-1 an accented letter is a single byte, and one followed by a plain letter, as
        // in "déjà", is not valid UTF-8. The loader must choose another encoding and still give
        // back the same characters.
        f.workspace.write(QStringLiteral("latin.txt"), text.toLatin1());
        f.start();
        QVERIFY(f.open(QStringLiteral("latin.txt")));
        QCOMPARE(f.view().string(), text);
        QVERIFY(!f.view().isReadOnly());
    }

    // A failed load must not leave the previous file's text editable under
    // the new name: a save would write that text over the file that failed.
    void aFailedLoadEmptiesTheViewAndLocksIt()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "secret = 'a'\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        const QUrl missing = f.workspace.url(QStringLiteral("gone.py"));
        f.model->editorBridge().reloadActiveDocument();  // nothing odd yet
        // Loads directly through the coordinator, so the model's selected file stays a.py while
        // the view belongs to the missing file. The save checks below depend on that difference.
        f.coordinator().loadDocument(missing, std::nullopt, 1);

        QCOMPARE(f.coordinator().loadedURL(), CorvelDocumentDirtyTracker::standardized(missing));
        QCOMPARE(f.view().string(), QString());
        QVERIFY(f.view().isReadOnly());
        QVERIFY(f.model->errorMessage());
        // The keys go to the view as a user's would, so this tests the lock itself and not only
        // the read-only flag.
        QTest::keyClicks(&f.view(), QStringLiteral("typed"));
        QCOMPARE(f.view().string(), QString());
        const auto text = QCoro::waitFor(f.model->editorBridge().editorText());
        // The bridge returns an error and not an empty string. An empty string would look like a
        // valid empty document, and a save could write it over a file.
        QVERIFY(!text);
        QVERIFY(CorvelEditorBridgeError::matches(text.error(), CorvelEditorBridgeError::Kind::editorUnavailable));
        QVERIFY(!QCoro::waitFor(f.model->editorBridge().replaceEditorText(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(missing.toLocalFile()));

        // Neither Save nor Save As writes anything while the view holds no file.
        const QString notReady = QStringLiteral("The active editor is not ready. No file was saved.");
        // Comparing the content alone would miss a save that wrote the same bytes again; the date
        // shows that a.py was not written at all.
        const auto aDate = CorvelWorkspaceFiles::modificationDate(f.workspace.path(QStringLiteral("a.py")));
        // Cleared before each attempt, so that the message checked afterwards comes from that
        // attempt and not from the failed load or the save before it.
        f.model->setErrorMessage(std::nullopt);
        QCoro::waitFor(f.model->saveSelectedFile(false));
        QCOMPARE(f.model->errorMessage(), std::optional<QString>(notReady));
        QCOMPARE(f.workspace.read(QStringLiteral("a.py")), QByteArray("secret = 'a'\n"));
        QCOMPARE(CorvelWorkspaceFiles::modificationDate(f.workspace.path(QStringLiteral("a.py"))), aDate);
        f.model->setErrorMessage(std::nullopt);
        QCoro::waitFor(f.model->saveAs(missing));
        QCOMPARE(f.model->errorMessage(), std::optional<QString>(notReady));
        QVERIFY(!QFileInfo::exists(missing.toLocalFile()));
        f.model->setErrorMessage(std::nullopt);
        QCoro::waitFor(f.model->saveAs(f.workspace.url(QStringLiteral("copy.py"))));
        QCOMPARE(f.model->errorMessage(), std::optional<QString>(notReady));
        QVERIFY(!QFileInfo::exists(f.workspace.path(QStringLiteral("copy.py"))));
        // A refused Save As must not move the selection to the new name either.
        QCOMPARE(f.model->selectedFileURL(), std::optional<QUrl>(f.url(QStringLiteral("a.py"))));

        // Once the file can be read, the next load shows it and unlocks the view.
        WorkspaceFixture::writeAt(missing.toLocalFile(), "back = 1\n");
        // Reloads the file the view was last asked for, not the selected a.py, as the text checked
        // next shows.
        f.model->editorBridge().reloadActiveDocument();
        QCOMPARE(f.view().string(), QStringLiteral("back = 1\n"));
        QVERIFY(!f.view().isReadOnly());
        QVERIFY(QCoro::waitFor(f.model->editorBridge().editorText()));
    }

    // The editor reads only a regular file: a FIFO would block the window
    // until a writer came. It fails like a file that cannot be opened, and
    // the view stays empty and locked.
    void aFifoIsNeverRead_data()
    {
        QTest::addColumn<bool>("replacesTheOpenFile");  // else opened from the tree
        QTest::newRow("opened") << false;
        QTest::newRow("the open file replaced by one, then reloaded") << true;
    }

    void aFifoIsNeverRead()
    {
        QFETCH(bool, replacesTheOpenFile);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.txt"), "text\n");
        f.start();
        const QString name = replacesTheOpenFile ? QStringLiteral("a.txt") : QStringLiteral("pipe.txt");
        if (replacesTheOpenFile) {
            QVERIFY(f.open(QStringLiteral("a.txt")));
            // A FIFO cannot be made at a path that already exists, so the regular file has to go
            // first.
            QVERIFY(QFile::remove(f.workspace.path(name)));
        }
        TestFifo pipe(f.workspace.path(name));
        QVERIFY(pipe.made());
        WorkspaceFixture::touch(f.workspace.path(name), 5);

        // Made before either way of opening, so the time checked below includes the load itself; a
        // read that blocked would show up here.
        const ReadWatch watch;
        if (replacesTheOpenFile) {
            QCoro::waitFor(f.model->checkSelectedFileForExternalChange());
        } else {
            f.model->openFile(f.workspace.url(name));
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.coordinator().isShowingFailedLoad(), TestFifo::answerWithinMs);
        QVERIFY(watch.elapsedMs() < CorvelTest::scaled(TestFifo::answerWithinMs));
        // The failed file still becomes the loaded one, so a later reload tries this path again.
        QCOMPARE(f.coordinator().loadedURL(), f.url(name));
        QCOMPARE(f.view().string(), QString());
        QVERIFY(f.view().isReadOnly());
        QCOMPARE(f.model->errorMessage(),
                 std::optional<QString>(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened.").arg(name)));
    }

    void replacingTheWholeTextIsOneUndoStep()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "first = 1\nsecond = 2\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        // Offset 20 lies beyond the end of the replacement, which has only 6 units in the view, so
        // the caret must be brought back to 6.
        f.view().setSelectedRange({20, 0});
        QVERIFY(QCoro::waitFor(f.model->editorBridge().replaceEditorText(QStringLiteral("x = 1\r\n"))));
        QCOMPARE(f.view().string(), QStringLiteral("x = 1\n"));
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{6, 0}));
        QVERIFY(f.model->isDirty());
        // A single undo has to bring back both old lines; if removing and inserting were separate
        // steps, it would stop at an empty text.
        f.view().undo();
        QCOMPARE(f.view().string(), QStringLiteral("first = 1\nsecond = 2\n"));
    }

    void saveAsCarriesTheViewState()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "def f():\n    return 1\n\nx = 2\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().toggleFold(1);
        // The fold covers the function at the top, and offset 25 is in the last line, so the caret
        // is in visible text when the state is carried over.
        f.view().setSelectedRange({25, 0});
        // Only the bridge is told of the move; no b.py is written. The state must therefore come
        // from the open view and not from loading the new file.
        f.model->editorBridge().documentDidMove(f.workspace.url(QStringLiteral("a.py")),
                                                f.workspace.url(QStringLiteral("b.py")));
        const auto& states = f.model->nativeDocumentViewStates();
        QCOMPARE(states.value(f.url(QStringLiteral("b.py"))).selections, (QList<std::pair<qint64, qint64>>{{25, 0}}));
        // The state is copied and not moved: the old file still exists after a Save As and keeps
        // its own entry.
        QVERIFY(states.contains(f.url(QStringLiteral("a.py"))));
        QCOMPARE(f.model->nativeFoldKeysByFile().value(f.url(QStringLiteral("b.py"))),
                 f.coordinator().foldedRegionKeys());
    }
};

CORVEL_TEST_CLASS(TestEditorDocuments)
#include "tst_editor_documents.moc"
