// Opening files in tabs, classifying them, the unsaved-changes question,
// navigation history, go-to-line of a large file and the editors' callbacks.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/stat.h>

using Kind = CorvelDocumentKind;

// Each test makes its own project directory and model through the fixture. Where an editor is
// needed, a fake takes its place and records what the model asks of it, so a test can tell a
// question, a jump to a line and a change of file apart.
class TestWorkspaceDocuments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An open request over unsaved edits is held back: the model sets the prompt and keeps the
    // rest of the work as a continuation. The test plays the window, which takes that continuation
    // and either drops it or runs it.
    void openingAnotherFileAsksAboutUnsavedEdits()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        fixture.write(QStringLiteral("b.py"), "b = 1\n");
        const auto model = fixture.makeModel();
        // Dirtiness is judged against the loaded text, so the file has to be loaded, not just
        // opened, before the edit.
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("a.py")), QStringLiteral("a = 1\n"));
        model->editorContentDidChange(QStringLiteral("a = 2\n"), fixture.url(QStringLiteral("a.py")));
        QVERIFY(model->isDirty());

        model->openFile(fixture.url(QStringLiteral("b.py")));
        // The prompt names the file that has the edits, a.py, not the one to be opened.
        QCOMPARE(model->prompts().unsavedChangesConfirmationURL, std::optional<QUrl>(fixture.url(QStringLiteral("a.py"))));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("a.py"))));

        // Cancel: the first file stays selected, dirty and in place.
        QVERIFY(model->takeUnsavedChangesContinuation());
        // Taking the continuation also withdraws the prompt. Cancel is nothing more than not
        // calling what was returned.
        QVERIFY(!model->prompts().unsavedChangesConfirmationURL);
        QVERIFY(model->isDirty());
        QCOMPARE(model->documents().openFiles, QList<QUrl>{fixture.url(QStringLiteral("a.py"))});

        // Don't Save: the window clears the flag and runs the action.
        model->openFile(fixture.url(QStringLiteral("b.py")));
        // The canceled request is used up, so b.py has to be requested again to get a new
        // continuation.
        const auto dontSave = model->takeUnsavedChangesContinuation();
        QVERIFY(dontSave);
        model->setDirty(false);
        dontSave();
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("b.py"))));
        // The edit "a = 2" never reached the disk: leaving the file this way discards it.
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a = 1\n"));
    }

    void anotherLineOfTheDirtyFileNeedsNoQuestion()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\nb\nc\n");
        const auto model = fixture.makeModel();
        auto* web = attachWebEditor(*model);
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("a.py")), QStringLiteral("a\nb\nc\n"));
        // Without a URL the change counts for the selected file, here a.py, and makes it dirty.
        model->editorContentDidChange(QStringLiteral("a\nb\nc\nd\n"), std::nullopt);
        model->openFile(fixture.url(QStringLiteral("a.py")), 3);
        QVERIFY(!model->prompts().unsavedChangesConfirmationURL);
        QVERIFY(model->isDirty());
        QCOMPARE(web->requests.size(), 1);
        QCOMPARE(web->requests.first().line, 3);
        // Lines below 1 are raised to 1, so the editor never sees the -4.
        model->openFile(fixture.url(QStringLiteral("a.py")), -4);
        QCOMPARE(web->requests.last().line, 1);
    }

    void autoSaveSavesThenOpens()
    {
        WorkspaceFixture fixture;
        fixture.autoSave = true;
        fixture.write(QStringLiteral("a.py"), "old\n");
        fixture.write(QStringLiteral("b.py"), "b\n");
        const auto model = fixture.makeModel();
        // The fake editor is given the text "new\n", which the save is expected to write. The old
        // text on disk differs, so the last check can tell whether the save took place.
        attachWebEditor(*model, QStringLiteral("new\n"));
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("a.py")), QStringLiteral("old\n"));
        model->editorContentDidChange(QStringLiteral("new\n"), std::nullopt);

        model->openFile(fixture.url(QStringLiteral("b.py")));
        QVERIFY(!model->prompts().unsavedChangesConfirmationURL);
        // The save finishes later, so the selection changes only after the event loop has run.
        // That a.py is checked right after this without a further wait shows that the save came
        // before the switch.
        QTRY_COMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("b.py"))));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("new\n"));
    }

    void historyTabsAndRecentFiles()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        fixture.write(QStringLiteral("b.py"), "b\n");
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        const QUrl b = fixture.url(QStringLiteral("b.py"));
        model->openFile(a);
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 7; });
        model->openFile(b);
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 1; });
        model->openFile(a);
        QCOMPARE(model->navigationBackStack(),
                 (QList<CorvelNavigationLocation>{{QStringLiteral("a.py"), 7, 1}, {QStringLiteral("b.py"), 1, 1}}));
        QVERIFY(model->navigationForwardStack().isEmpty());
        // Going back to a.py neither adds a second tab nor moves its tab. The recent files below
        // are ordered by last use instead, so a.py is in front there because it was opened last.
        QCOMPARE(model->documents().openFiles, (QList<QUrl>{a, b}));
        QCOMPARE(model->documents().recentFiles, (QList<QUrl>{a, b}));
        // Opening the place the caret already is records nothing.
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus = QelACEEditorStatus{}; });
        model->openFile(a);
        QCOMPARE(model->navigationBackStack().size(), 2);
        // The window state keeps the recent files as project-relative paths.
        QVERIFY(model->workspaceState().string(CorvelWorkspaceWindowStateStore::Key::recentFiles)->contains(
            QStringLiteral("\"relativePath\":\"a.py\"")));
    }

    void historyLimits()
    {
        WorkspaceFixture fixture;
        // More files than the recent list may hold. Three rounds of 22 make 66 opens, of which the
        // first leaves no place behind, so 65 places are offered to the back stack.
        for (int i = 0; i < 22; ++i) {
            fixture.write(QStringLiteral("f%1.py").arg(i), "x\n");
        }
        const auto model = fixture.makeModel();
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 22; ++i) {
                model->openFile(fixture.url(QStringLiteral("f%1.py").arg(i)));
            }
        }
        QCOMPARE(model->navigationBackStack().size(), CorvelNativeWorkspaceModel::maximumBackLocations);
        // At the limit the oldest places are dropped and the newest kept. The last place left was
        // f20.py, when f21.py opened.
        QCOMPARE(model->navigationBackStack().last().relativePath, QStringLiteral("f20.py"));
        QCOMPARE(model->documents().recentFiles.size(), CorvelNativeWorkspaceModel::maximumRecentFiles);
        QCOMPARE(model->documents().recentFiles.first(), fixture.url(QStringLiteral("f21.py")));
        // Counted back from f21.py, f1.py is the 21st most recent file and so already beyond the
        // limit.
        QVERIFY(!model->documents().recentFiles.contains(fixture.url(QStringLiteral("f1.py"))));
    }

    void closingTabs_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("selectedAfter");
        // The tab that moves into the closed one's position is selected. After the last tab there
        // is none, so the one before it is taken, and with a single tab nothing stays selected.
        QTest::newRow("middle") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                << QStringLiteral("b") << QStringLiteral("c");
        QTest::newRow("last") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                              << QStringLiteral("c") << QStringLiteral("b");
        QTest::newRow("only") << QStringList{QStringLiteral("a")} << QStringLiteral("a") << QString();
    }

    void closingTabs()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QString, closed);
        QFETCH(QString, selectedAfter);
        WorkspaceFixture fixture;
        for (const QString& tab : tabs) {
            fixture.write(tab, "x\n");
        }
        const auto model = fixture.makeModel();
        for (const QString& tab : tabs) {
            model->openFile(fixture.url(tab));
        }
        // Opening the tab again selects it, since the loop above left the last one selected.
        model->openFile(fixture.url(closed));
        model->setDirty(true);
        // closeFile() closes without a question even when the file is dirty, and clears the flag.
        // Asking is the part of requestCloseFile().
        model->closeFile(fixture.url(closed));
        QCOMPARE(model->selectedFileURL(),
                 selectedAfter.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(fixture.url(selectedAfter)));
        QVERIFY(!model->isDirty());
    }

    void requestCloseAndWindowClose()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        fixture.write(QStringLiteral("b.py"), "b\n");
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("b.py")));
        // With nothing unsaved the answer is yes at once, and the callback is not needed.
        QVERIFY(model->shouldCloseWindow([] {}));  // clean

        model->openFile(fixture.url(QStringLiteral("a.py")));
        model->setDirty(true);
        // The unsaved edits belong to the selected a.py, so closing b.py loses nothing and goes
        // ahead.
        model->requestCloseFile(fixture.url(QStringLiteral("b.py")));  // not the selected one: no question
        QCOMPARE(model->documents().openFiles, QList<QUrl>{fixture.url(QStringLiteral("a.py"))});

        int closes = 0;
        // "No" means not yet: the callback is kept and runs when the question has been answered.
        QVERIFY(!model->shouldCloseWindow([&] { ++closes; }));
        QVERIFY(model->prompts().unsavedChangesConfirmationURL);
        // While the question stands, a further close is refused and its callback dropped. Were it
        // kept instead of or beside the first, closes would end at 10 or 11 rather than 1.
        QVERIFY(!model->shouldCloseWindow([&] { closes += 10; }));  // no second question
        const auto close = model->takeUnsavedChangesContinuation();
        close();
        QCOMPARE(closes, 1);

        // The flag was not cleared by the answer above, so closing the selected file asks anew.
        model->requestCloseFile(fixture.url(QStringLiteral("a.py")));
        QCOMPARE(model->prompts().unsavedChangesConfirmationURL, std::optional<QUrl>(fixture.url(QStringLiteral("a.py"))));
        // Called straight away, the continuation closes the tab although the file is still dirty.
        model->takeUnsavedChangesContinuation()();
        QVERIFY(model->documents().openFiles.isEmpty());

        // Dirty with no file selected: the close is scheduled, and the close
        // it then makes (which asks again, as a window's close does) goes
        // through instead of being scheduled once more.
        model->setDirty(true);
        int windowCloses = 0;
        bool closed = false;
        // A std::function rather than auto, because the lambda passes itself on by name. It
        // captures by reference, so it and both variables have to live until the scheduled call
        // has run.
        std::function<void()> closeWindow = [&] {
            ++windowCloses;
            closed = model->shouldCloseWindow(closeWindow);
        };
        QVERIFY(!model->shouldCloseWindow(closeWindow));
        // The scheduled close needs the event loop, which this check runs while it waits. The call
        // made from inside it must get true, or the window would never close.
        QTRY_COMPARE(windowCloses, 1);
        QVERIFY(closed);
    }

    void onlyTheNewestOpenRequestTakesEffect()
    {
        WorkspaceFixture fixture;
        for (const QString& name : {QStringLiteral("a.py"), QStringLiteral("b.py"), QStringLiteral("c.py")}) {
            fixture.write(name, "x\n");
        }
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("a.py")));
        model->setDirty(true);
        // Both requests meet the dirty a.py. The second replaces the first, so there is one
        // continuation and it opens c.py; b.py does not even get a tab.
        model->openFile(fixture.url(QStringLiteral("b.py")));
        model->openFile(fixture.url(QStringLiteral("c.py")));
        const auto answer = model->takeUnsavedChangesContinuation();
        model->setDirty(false);
        answer();
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("c.py"))));
        QVERIFY(!model->documents().openFiles.contains(fixture.url(QStringLiteral("b.py"))));
    }

    void classification_data()
    {
        QTest::addColumn<QString>("name");
        // The kind is kept as an int so that a value outside the enum can stand for a file that
        // gets no entry.
        QTest::addColumn<int>("kind");  // -1: not recorded
        QTest::newRow("60 MB log") << QStringLiteral("big.log") << int(Kind::largeText);
        QTest::newRow("60 MB with a zero byte") << QStringLiteral("big.bin") << int(Kind::binary);
        // An accented letter in Latin-1 is a single byte that is not valid UTF-8 here, and text
        // that can't be decoded as UTF-8 counts as binary.
        QTest::newRow("Latin-1 text") << QStringLiteral("latin.txt") << int(Kind::binary);
        QTest::newRow("PNG") << QStringLiteral("picture.png") << int(Kind::image);
        // An SVG is a picture but also editable source, so it is opened as text, unlike the PNG
        // above.
        QTest::newRow("SVG") << QStringLiteral("drawing.svg") << int(Kind::text);
        QTest::newRow("no extension") << QStringLiteral("Makefile") << int(Kind::text);
        QTest::newRow("UTF-8 cut short") << QStringLiteral("cut.txt") << int(Kind::binary);
        QTest::newRow("FIFO") << QStringLiteral("pipe.py") << int(Kind::binary);
        // No kind is recorded for a file that isn't there. The lookup then falls back to text,
        // which the test checks separately.
        QTest::newRow("missing") << QStringLiteral("gone.py") << -1;
    }

    void classification()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        WorkspaceFixture fixture;
        const QString path = fixture.path(name);
        if (name.startsWith(QLatin1String("big"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize() fills the rest of the file with zero bytes, so big.log has them too, from
            // offset 8192 on. It is still large text, so zeros that far in don't count; the one
            // put at offset 100 of big.bin does.
            QByteArray start(8192, 'a');
            if (name.endsWith(QLatin1String(".bin"))) {
                start[100] = '\0';
            }
            file.write(start);
            QVERIFY(file.resize(60LL * 1024 * 1024));  // sparse: cheap to make
        } else if (name == QLatin1String("latin.txt")) {
            fixture.write(name, QByteArray("caf\xe9 cr\xe8me\n"));
        } else if (name == QLatin1String("picture.png")) {
            // Just the eight signature bytes with no picture after them, so the kind can't depend
            // on decoding the image.
            fixture.write(name, QByteArray("\x89PNG\r\n\x1a\n", 8));
        } else if (name == QLatin1String("drawing.svg")) {
            fixture.write(name, "<svg/>\n");
        } else if (name == QLatin1String("Makefile")) {
            fixture.write(name, "all:\n");
        } else if (name == QLatin1String("cut.txt")) {
            // The byte 0xC3 begins a two-byte UTF-8 character, and the file ends before the second
            // byte.
            fixture.write(name, QByteArray("ok \xc3"));
        }
        // Reading a FIFO without a writer would block the window for good.
        std::optional<TestFifo> pipe;
        // Kept in an optional declared outside the branch, so the pipe is made for this row alone
        // and still exists when the file is classified.
        if (name == QLatin1String("pipe.py")) {
            pipe.emplace(path);
            QVERIFY(pipe->made());
        }
        const auto model = fixture.makeModel();
        QElapsedTimer timer;
        timer.start();
        CorvelNativeWorkspaceModelTestAccess::classifyDocument(*model, fixture.url(name));
        // The time limit applies to all rows, but it matters most for the pipe, where the answer
        // has to come without waiting for a writer.
        QVERIFY(timer.elapsed() < CorvelTest::scaled(TestFifo::answerWithinMs));
        if (kind < 0) {
            // Both halves count: the map has no entry for the missing file, and asking for its
            // kind still gives a usable answer.
            QVERIFY(!CorvelNativeWorkspaceModelTestAccess::documentKinds(*model).contains(fixture.url(name)));
            QCOMPARE(model->documentKind(fixture.url(name)), Kind::text);
        } else {
            QCOMPARE(int(model->documentKind(fixture.url(name))), kind);
        }
    }

    void relativePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative");
        QTest::newRow("the project itself") << QString() << QString();
        // The "." component disappears, so two spellings of one path give the same relative path.
        QTest::newRow("nested") << QStringLiteral("/src/./app.py") << QStringLiteral("src/app.py");
        // The path is appended without a slash: a project at /tmp/p gives /tmp/p2/x.py, which
        // begins with the project's path but lies outside it. A plain prefix test would return
        // "2/x.py"; the result is the bare file name.
        QTest::newRow("sibling with the project's name as prefix") << QStringLiteral("2/x.py") << QStringLiteral("x.py");
    }

    void relativePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, relative);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QCOMPARE(model->relativePath(QUrl::fromLocalFile(fixture.projectPath() + path)), relative);
    }

    void editorCallbacks()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "one\n");
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        model->openFile(a);
        // The load callback notes the file's modification date along with the text that later
        // edits are compared with.
        model->editorDidLoadDocument(QStringLiteral("one\n"), a);
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*model).contains(a));

        model->editorContentDidChange(QStringLiteral("one!\n"), a);
        QVERIFY(model->isDirty());
        // One edit passes one live text on to the analysis.
        QCOMPARE(fixture.analysis->live.size(), 1);
        // Typed back to the saved text: clean again, by content.
        model->editorContentDidChange(QStringLiteral("one\n"), a);
        QVERIFY(!model->isDirty());
        // Both numbers count edits, not differences: typing back to the saved text makes the file
        // clean but is still the second edit.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::editGeneration(*model), 2);
        QCOMPARE(model->editor().editorRevision, 2);
        // With no text to compare, the model can't tell whether the content matches the saved one
        // and assumes that it doesn't.
        model->editorContentDidChange(std::nullopt, std::nullopt);
        QVERIFY(model->isDirty());

        // A missing file's load error is shown once.
        const QUrl gone = fixture.url(QStringLiteral("gone.py"));
        const CorvelError missing = CorvelError::fileError(CorvelError::FileReadNoSuchFile, gone.toLocalFile());
        model->reportDocumentLoadFailure(missing, gone);
        QCOMPARE(model->errorMessage(), std::optional<QString>(missing.localizedDescription()));
        // The message is cleared so that the second report would be noticed if it set it again.
        model->setErrorMessage(std::nullopt);
        model->reportDocumentLoadFailure(missing, gone);
        QVERIFY(!model->errorMessage());
        // An existing file's error is always shown.
        model->reportDocumentLoadFailure(missing, a);
        QVERIFY(model->errorMessage());
    }

    void goToLineOfALargeFile()
    {
        WorkspaceFixture fixture;
        QByteArray lines;
        for (int i = 1; i <= 30; ++i) {
            // The text carries its own line number, counted from 1, so a page's content can be
            // checked against its startLine.
            lines += "line " + QByteArray::number(i) + '\n';
        }
        fixture.write(QStringLiteral("big.log"), lines);
        const auto model = fixture.makeModel();
        model->goToLine(5);  // no native editor: nothing
        auto* native = new FakeNativeCoordinator(model.get());
        native->document = *CorvelLargeFileDocument::open(fixture.url(QStringLiteral("big.log")));
        model->editorBridge().setNativeCoordinator(native);

        model->goToLine(12);
        // Pages arrive later, through the event loop, so the test waits for each one before it
        // asks for the next.
        QTRY_COMPARE(native->shownPages.size(), 1);
        QCOMPARE(native->shownPages.first()->startLine, 12);
        QVERIFY(native->shownPages.first()->text.startsWith(QStringLiteral("line 12\n")));
        model->goToLine(1000);  // clamped to the last line (the empty one after the last line feed)
        QTRY_COMPARE(native->shownPages.size(), 2);
        QCOMPARE(native->shownPages.last()->startLine, 31);
        // At the lower end the line is raised to 1, as openFile() does with a negative line.
        model->goToLine(-3);
        QTRY_COMPARE(native->shownPages.size(), 3);
        QCOMPARE(native->shownPages.last()->startLine, 1);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceDocuments)
#include "tst_workspace_documents.moc"
