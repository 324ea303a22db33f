// Files above the large-file size, edited one page at a time.
#include "CorvelTest.h"

#include "CorvelHeldWorkers.h"
#include "CorvelTestFiles.h"
#include "CorvelThemeManager.h"
#include "EditorHostTestSupport.h"

#include <QScrollBar>

#include <sys/time.h>

namespace {

// Numbered lines, then a sparse tail of NULs: above the paging threshold and
// cheap to make. `firstLine` replaces line 1 when given.
void writeLargeFile(const QString& path, int lines, const QByteArray& firstLine = {})
{
    QByteArray text;
    for (int i = 1; i <= lines; ++i) {
        text += (i == 1 && !firstLine.isEmpty()) ? firstLine : "line " + QByteArray::number(i) + "\n";
    }
    WorkspaceFixture::writeAt(path, text);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(CorvelNativeWorkspaceModel::largeFileThreshold + 1));
}

QByteArray head(const QString& path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// Writes "big.log" as above, starts the editor, opens the file at `line`
// (else where the workspace opens it) and waits for its page.
[[nodiscard]] bool openLargeFile(EditorFixture& f, int lines, std::optional<qint64> line = std::nullopt,
                                 const QByteArray& firstLine = {})
{
    writeLargeFile(f.workspace.path(QStringLiteral("big.log")), lines, firstLine);
    if (QTest::currentTestFailed()) {
        return false;
    }
    f.start();
    const QUrl url = f.workspace.url(QStringLiteral("big.log"));
    if (line) {
        f.model->openFile(url, *line);
    } else {
        f.model->openFile(url);
    }
    return CorvelTest::waitFor([&] { return bool(f.coordinator().largePage()); }, 60000);
}

}  // namespace

class TestEditorLargeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensAtALineAndPages()
    {
        EditorFixture f;
        QVERIFY(openLargeFile(f, 3000, 1500));
        QCOMPARE(f.coordinator().largePage()->startLine, 1500);
        QVERIFY(f.view().string().startsWith(QStringLiteral("line 1500\n")));
        QCOMPARE(f.ruler().lineNumberOffset(), 1499);
        const auto info = f.model->documents().largeFilePageInfo;
        QVERIFY(info);
        QCOMPARE(info->startLine, 1500);
        QCOMPARE(info->totalBytes, CorvelNativeWorkspaceModel::largeFileThreshold + 1);
        QCOMPARE(f.model->editor().editorStatus.line, 1500);
        QVERIFY(f.coordinator().foldRegions().isEmpty());

        // Previous page, then next page back to where it was.
        QCoro::waitFor(f.coordinator().showAdjacentLargeFilePage(false));
        QCOMPARE(f.coordinator().largePage()->startLine, 500);
        QCoro::waitFor(f.coordinator().showAdjacentLargeFilePage(true));
        QCOMPARE(f.coordinator().largePage()->startLine, 1500);

        // Revealing a line on the current page still starts the page there.
        f.model->editorBridge().revealLocation(f.workspace.url(QStringLiteral("big.log")), 1600, 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator().largePage()->startLine, 1600, 60000);
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{0, 0}));

        // The whole-text operations refuse a paged file.
        QVERIFY(!QCoro::waitFor(f.model->editorBridge().editorText()));
        const auto replaced = QCoro::waitFor(f.model->editorBridge().replaceEditorText(QStringLiteral("x")));
        QVERIFY(CorvelEditorBridgeError::matches(replaced.error(),
                                                 CorvelEditorBridgeError::Kind::largeFileRequiresPagedEditing));
        // No decorations, and a message instead of language features.
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectGoToDefinition"));
        QCOMPARE(f.coordinator().languagePopoverText(),
                 QStringLiteral("Project language features are unavailable in large-file mode."));
    }

    // The gutter of a paged file holds nothing of the file shown before it:
    // a.py's problem on line 2 is no mark of big.log's line 2.
    void thePagedFileShowsNoMarksOfTheFileBefore()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\nb: int = 's'\n");
        writeLargeFile(f.workspace.path(QStringLiteral("big.log")), 3000);
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        CorvelProjectDiagnostic problem;
        problem.id = QStringLiteral("p");
        problem.filePath = f.workspace.path(QStringLiteral("a.py"));
        problem.line = 2;
        problem.column = 10;
        problem.severity = QStringLiteral("error");
        problem.message = QStringLiteral("not assignable");
        f.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = {problem}; });
        QTRY_COMPARE(f.ruler().diagnosticLines(),
                     (QHash<int, CorvelProjectDiagnosticSeverity>{{2, CorvelProjectDiagnosticSeverity::error}}));

        f.model->openFile(f.workspace.url(QStringLiteral("big.log")));
        QVERIFY(QTest::qWaitFor([&] { return bool(f.coordinator().largePage()); }, 60000));
        QVERIFY(f.view().string().startsWith(QStringLiteral("line 1\nline 2\n")));
        QTRY_VERIFY(f.ruler().diagnosticLines().isEmpty());
        // Back in a.py, its mark is there again.
        QVERIFY(f.open(QStringLiteral("a.py")));
        QTRY_COMPARE(f.ruler().diagnosticLines().value(2), CorvelProjectDiagnosticSeverity::error);
    }

    // A large file's pages leave the font's optional shaping out; the font
    // of a new appearance keeps that, and a file of ordinary size opened
    // after the page has its ligatures and kerning back.
    void onlyALargeFilesPagesLeaveOutOptionalShaping()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        writeLargeFile(f.workspace.path(QStringLiteral("big.log")), 3000);
        f.start();
        const auto plain = [&] { return (f.view().font().styleStrategy() & QFont::PreferNoShaping) != 0; };
        QVERIFY(f.open(QStringLiteral("a.py")));
        QVERIFY(!plain());
        f.model->openFile(f.workspace.url(QStringLiteral("big.log")));
        QVERIFY(QTest::qWaitFor([&] { return bool(f.coordinator().largePage()); }, 60000));
        QVERIFY(plain());
        CorvelNativeEditorPreferences preferences;
        preferences.fontSize = 17;
        QVERIFY(f.coordinator().applyAppearance(true, CorvelThemeManager::shared().palette(), preferences,
                                                CorvelThemeManager::shared()));
        QCOMPARE(f.view().font().pointSizeF(), 17.0);
        QVERIFY(plain());
        QVERIFY(f.open(QStringLiteral("a.py")));
        QVERIFY(!plain());
    }

    void aLineBeyondTheEndShowsTheLastLine()
    {
        EditorFixture f;
        QVERIFY(openLargeFile(f, 1000, 99999));  // text in the first 8 KiB: not taken for binary
        QCOMPARE(f.coordinator().largePage()->startLine, f.coordinator().largeDocument()->lineCount());
        // Next page on the last page: nothing changes, nothing is reported.
        QCoro::waitFor(f.coordinator().showAdjacentLargeFilePage(true));
        QCOMPARE(f.coordinator().largePage()->startLine, f.coordinator().largeDocument()->lineCount());
        QVERIFY(!f.model->errorMessage());
    }

    void aLateLoadIsIgnored()
    {
        EditorFixture f;
        writeLargeFile(f.workspace.path(QStringLiteral("big.log")), 3000);
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.start();
        // Every worker held, so the large file's load starts but cannot end
        // before the switch to the other file.
        CorvelHeldWorkers held;
        f.model->openFile(f.workspace.url(QStringLiteral("big.log")));
        QTRY_COMPARE(f.coordinator().loadedURL(), f.url(QStringLiteral("big.log")));
        QVERIFY(!f.coordinator().largePage());
        f.model->openFile(f.workspace.url(QStringLiteral("a.py")));
        QTRY_COMPARE(f.view().string(), QStringLiteral("a = 1\n"));
        held.release();
        // The abandoned load's worker has ended, and its result (posted to
        // this thread before the call queued here) has been delivered.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        bool delivered = false;
        QMetaObject::invokeMethod(qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(delivered);
        QVERIFY(!f.coordinator().largeDocument());
        QCOMPARE(f.view().string(), QStringLiteral("a = 1\n"));
        QVERIFY(!f.model->errorMessage());
    }

    // The end of a file still being indexed is shown at once, read back
    // from the end, read-only and with no line numbers; the gutter numbers
    // that same page when the count is done. With the file indexed, the end
    // is one more page.
    void theEndIsShownBeforeItsLinesAreCounted()
    {
        EditorFixture f;
        // 1000 lines (the text a large file must start with), a hole of
        // NULs (one line), then 1500 lines at the end.
        const QString path = f.workspace.path(QStringLiteral("big.log"));
        QByteArray head;
        for (int i = 1; i <= 1000; ++i) {
            head += "line " + QByteArray::number(i) + "\n";
        }
        QByteArray tail = "\n";
        QByteArray lastPage;
        for (int i = 1; i <= 1500; ++i) {
            const QByteArray line = "end " + QByteArray::number(i) + "\n";
            tail += line;
            lastPage += i > 500 ? line : QByteArray();
        }
        WorkspaceFixture::writeAt(path, head);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = CorvelNativeWorkspaceModel::largeFileThreshold + 1;
            QVERIFY(file.seek(size - tail.size()));
            QCOMPARE(file.write(tail), tail.size());
        }
        const qint64 size = QFileInfo(path).size();
        f.start();

        // Every worker held, so the file cannot be indexed before its end is asked for.
        CorvelHeldWorkers held;
        const qint64 readBefore = bytesReadByProcess();
        f.model->openFile(f.workspace.url(QStringLiteral("big.log")));
        QTRY_COMPARE(f.coordinator().loadedURL(), f.url(QStringLiteral("big.log")));
        QVERIFY(!f.coordinator().largeDocument());

        // What the editor held when the end's text came into the view.
        struct Seen {
            bool indexed;
            bool numbered;
            bool pageInfo;
            bool readOnly;
        };
        std::optional<Seen> seen;
        const QString expected = QString::fromUtf8(lastPage);
        connect(&f.view(), &QPlainTextEdit::textChanged, this, [&] {
            if (!seen && f.view().string() == expected) {
                seen = Seen{bool(f.coordinator().largeDocument()), f.ruler().lineNumbersKnown(),
                            f.model->documents().largeFilePageInfo.has_value(), f.view().isReadOnly()};
            }
        });
        f.coordinator().showLargeFileEnd();
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 60000);
        QVERIFY(!seen->indexed);
        QVERIFY(!seen->numbered);
        QVERIFY(!seen->pageInfo);
        QVERIFY(seen->readOnly);

        QTRY_VERIFY_WITH_TIMEOUT(f.model->documents().largeFilePageInfo.has_value(), 60000);
        // The end's numbers come from the index the open had begun: the file was read once.
        QVERIFY(readBefore >= 0);
        QVERIFY2(bytesReadByProcess() - readBefore < size + size / 2,
                 qPrintable(QString::number(bytesReadByProcess() - readBefore)));
        const CorvelLargeFilePageInfo info = *f.model->documents().largeFilePageInfo;
        QCOMPARE(info, (CorvelLargeFilePageInfo{1502, 2501, 2502, size - lastPage.size(), size, size}));
        QCOMPARE(f.view().string(), expected);
        QVERIFY(f.ruler().lineNumbersKnown());
        QCOMPARE(f.ruler().lineNumberOffset(), 1501);
        QVERIFY(!f.view().isReadOnly());
        QVERIFY(!f.model->errorMessage());
        // The last page: no page after it.
        QCoro::waitFor(f.coordinator().showAdjacentLargeFilePage(true));
        QCOMPARE(f.coordinator().largePage()->startLine, 1502);

        // Indexed: the end from another page, scrolled to its last line.
        f.model->editorBridge().revealLocation(f.workspace.url(QStringLiteral("big.log")), 50, 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator().largePage()->startLine, 50, 60000);
        QCoro::waitFor(f.coordinator().showLargeFileEnd());
        QCOMPARE(f.model->documents().largeFilePageInfo, info);
        QCOMPARE(f.view().string(), expected);
        QTRY_COMPARE(f.view().selectedRange(), (CorvelTextRange{int(expected.size()), 0}));
        QCOMPARE(f.view().verticalScrollBar()->value(), f.view().verticalScrollBar()->maximum());
    }

    void savingAPageInPlace()
    {
        EditorFixture f;
        const QString path = f.workspace.path(QStringLiteral("big.log"));
        QVERIFY(openLargeFile(f, 3000, 1001));
        f.view().setSelectedRange({f.view().textLength() - 1, 0});  // the end of "line 2000"
        QTest::keyClicks(&f.view(), QStringLiteral("X"));
        QVERIFY(f.model->isDirty());
        const int caret = f.view().selectedRange().location;

        QCoro::waitFor(f.model->saveSelectedFile(false));
        QVERIFY(!f.model->isDirty());
        QVERIFY(!f.model->errorMessage());
        QCOMPARE(f.coordinator().largePage()->startLine, 1001);
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{caret, 0}));
        QVERIFY(head(path, 20000).contains("line 2000X\n"));

        // An edited page is saved before paging on.
        QTest::keyClicks(&f.view(), QStringLiteral("Y"));
        QCoro::waitFor(f.coordinator().showAdjacentLargeFilePage(true));
        QVERIFY(head(path, 20000).contains("line 2000XY\n"));
        QCOMPARE(f.coordinator().largePage()->startLine, 2001);
    }

    // A file opened as ordinary text that has since grown past the
    // large-file size is paged when the editor reads it again, never loaded
    // whole into the view on the main thread.
    void aFileGrownPastTheLargeFileSizeIsPaged_data()
    {
        QTest::addColumn<bool>("afterAnOutsideChange");  // else on switching back to it
        QTest::newRow("reloaded after an outside change") << true;
        QTest::newRow("switched back to") << false;
    }

    void aFileGrownPastTheLargeFileSizeIsPaged()
    {
        QFETCH(bool, afterAnOutsideChange);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.log"), "first\n");
        f.workspace.write(QStringLiteral("b.py"), "b = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.log")));
        QCOMPARE(f.model->documentKind(f.url(QStringLiteral("a.log"))), CorvelDocumentKind::text);
        if (!afterAnOutsideChange) {
            QVERIFY(f.open(QStringLiteral("b.py")));
        }
        const QString path = f.workspace.path(QStringLiteral("a.log"));
        // Text in the first 8 KiB (else it reads as binary), then a hole.
        QVERIFY(makeSparseFile(path, CorvelNativeWorkspaceModel::largeFileThreshold + 8 * 1024 * 1024,
                               QByteArray("grown\n").repeated(2000)));
        WorkspaceFixture::touch(path, 5);

        if (afterAnOutsideChange) {
            QCoro::waitFor(f.model->checkSelectedFileForExternalChange());
        } else {
            QVERIFY(f.open(QStringLiteral("a.log")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.coordinator().largePage(), 60000);
        QCOMPARE(f.model->documentKind(f.url(QStringLiteral("a.log"))), CorvelDocumentKind::largeText);
        QVERIFY(f.view().string().startsWith(QStringLiteral("grown\ngrown\n")));
        QVERIFY(f.view().textLength() <= CorvelLargeFileDocument::bytesPerPage);
        QVERIFY(!f.model->errorMessage());
    }

    // A binary file past the large-file size has no text to show and is
    // never paged: the editor refuses it without reading it.
    void aHugeBinaryFileIsNotRead()
    {
        EditorFixture f;
        f.start();
        QVERIFY(makeSparseFile(f.workspace.path(QStringLiteral("disk.img")), kHugeFileSize, QByteArray("\x7f" "ELF\0", 5)));
        const ReadWatch watch;
        QVERIFY(f.open(QStringLiteral("disk.img")));
        QCOMPARE(f.model->documentKind(f.url(QStringLiteral("disk.img"))), CorvelDocumentKind::binary);
        QVERIFY(watch.bytesRead() >= 0);
        QVERIFY2(watch.bytesRead() < 1024 * 1024, qPrintable(QString::number(watch.bytesRead())));
        QVERIFY(f.coordinator().isShowingFailedLoad());
        QCOMPARE(f.view().string(), QString());
        QCOMPARE(f.model->errorMessage(),
                 std::optional<QString>(QStringLiteral("The file \u201cdisk.img\u201d couldn\u2019t be opened.")));
    }

    // A page's lines the user left alone go back with the breaks they had.
    void aSavedPageKeepsTheBreaksOfUntouchedLines()
    {
        EditorFixture f;
        const QString path = f.workspace.path(QStringLiteral("big.log"));
        QVERIFY(openLargeFile(f, 2000, std::nullopt, QByteArray("one\r\ntwo\rthree\n")));
        QVERIFY(f.view().string().startsWith(QStringLiteral("one\ntwo\nthree\nline 2\n")));
        f.view().setSelectedRange({0, 0});
        QTest::keyClicks(&f.view(), QStringLiteral("X"));
        QCoro::waitFor(f.model->saveSelectedFile(false));
        QVERIFY(!f.model->errorMessage());
        QCOMPARE(head(path, 36), QByteArray("Xone\r\ntwo\rthree\nline 2\nline 3\nline 4"));
    }

    // Saving a page through a symbolic link writes the file the link points
    // to and leaves the link a link, as the save of any other file does.
    void savingThroughASymbolicLink_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("savedTo");  // empty: saved in place
        QTest::addColumn<QString>("written");  // the file that gets the page
        QTest::newRow("in place, opened through a link") << "link.log" << "" << "data/big.log";
        QTest::newRow("in place, through a chain of links") << "link2.log" << "" << "data/big.log";
        QTest::newRow("Save As onto a link") << "data/big.log" << "other-link.log" << "data/other.log";
    }

    void savingThroughASymbolicLink()
    {
        QFETCH(QString, opened);
        QFETCH(QString, savedTo);
        QFETCH(QString, written);
        EditorFixture f;
        writeLargeFile(f.workspace.path(QStringLiteral("data/big.log")), 2000);
        f.workspace.write(QStringLiteral("data/other.log"), "other\n");
        const QStringList links{QStringLiteral("link.log"), QStringLiteral("link2.log"), QStringLiteral("other-link.log")};
        QVERIFY(QFile::link(QStringLiteral("data/big.log"), f.workspace.path(links[0])));
        QVERIFY(QFile::link(QStringLiteral("link.log"), f.workspace.path(links[1])));
        QVERIFY(QFile::link(QStringLiteral("data/other.log"), f.workspace.path(links[2])));
        f.start();
        f.model->openFile(f.workspace.url(opened));
        QVERIFY(CorvelTest::waitFor([&] { return bool(f.coordinator().largePage()); }, 60000));
        f.view().setSelectedRange({0, 0});
        QTest::keyClicks(&f.view(), QStringLiteral("X"));

        if (savedTo.isEmpty()) {
            QCoro::waitFor(f.model->saveSelectedFile(false));
        } else {
            QCoro::waitFor(f.model->saveAs(f.workspace.url(savedTo)));
        }
        QVERIFY2(!f.model->errorMessage(), qPrintable(f.model->errorMessage().value_or(QString())));
        for (const QString& link : links) {
            QVERIFY2(QFileInfo(f.workspace.path(link)).isSymLink(), qPrintable(link));
        }
        QCOMPARE(head(f.workspace.path(written), 14), QByteArray("Xline 1\nline 2"));
        if (!savedTo.isEmpty()) {
            QCOMPARE(head(f.workspace.path(QStringLiteral("data/big.log")), 7), QByteArray("line 1\n"));
        }
        // No temporary file is left beside the file written.
        QCOMPARE(QDir(f.workspace.path(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("big.log"), QStringLiteral("other.log")}));
    }

    // A page is written back with the bytes read at open around it: when the
    // file changed outside since, that change would be silently lost.
    void anOutsideChangeIsNotOverwritten()
    {
        EditorFixture f;
        const QString path = f.workspace.path(QStringLiteral("big.log"));
        QVERIFY(openLargeFile(f, 3000));
        QTest::keyClicks(&f.view(), QStringLiteral("mine "));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write("LINE") == 4);
        }
        WorkspaceFixture::touch(path, 7);

        const auto saved = f.coordinator().saveLargeFilePage(f.workspace.url(QStringLiteral("big.log")));
        QVERIFY(!saved);
        QCOMPARE(saved.error().code(), CorvelLargeFileDocumentError::kChangedOnDiskCode);
        QVERIFY(head(path, 10).startsWith("LINE 1\n"));
        QVERIFY(f.view().string().startsWith(QStringLiteral("mine line 1\n")));
    }

    // A page that is not UTF-8 is shown with replacement characters; saving
    // them would overwrite the original bytes, so it opens read-only.
    void aPageNotValidUtf8IsReadOnly()
    {
        EditorFixture f;
        const QString path = f.workspace.path(QStringLiteral("big.log"));
        // Text in the first 8 KiB: not taken for binary.
        QVERIFY(openLargeFile(f, 1000, std::nullopt, QByteArray("caf\xe9\n")));
        QVERIFY(f.view().string().startsWith(QStringLiteral("caf\uFFFD\n")));
        QVERIFY(f.view().isReadOnly());
        QTest::keyClicks(&f.view(), QStringLiteral("x"));
        QVERIFY(!f.model->isDirty());
        QVERIFY(!f.coordinator().saveLargeFilePage(f.workspace.url(QStringLiteral("big.log"))));
        QCOMPARE(head(path, 5), QByteArray("caf\xe9\n"));
    }
};

CORVEL_TEST_CLASS(TestEditorLargeFile)
#include "tst_editor_large_file.moc"
