// Bookmarks and breakpoints: gutter and menu actions, the order, conditions,
// following edits, the stored list, files outside the project, go-to-line.
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

using Bookmark = CorvelBookmark;
using MarkKind = CorvelBookmark::Kind;

namespace {

Bookmark plain(const QString& path, qint64 line, qint64 column = 1)
{
    return Bookmark{path, line, column, MarkKind::bookmark, std::nullopt};
}

Bookmark breakpoint(const QString& path, qint64 line, qint64 column = 1,
                    std::optional<QString> condition = std::nullopt)
{
    return Bookmark{path, line, column, MarkKind::breakpoint, std::move(condition)};
}

void storeBookmarks(CorvelNativeWorkspaceModel& model, const QList<Bookmark>& bookmarks)
{
    CorvelUserDefaults::standard().setValue(model.bookmarksDefaultsKey(), Bookmark::arrayJsonBytes(bookmarks));
    model.loadBookmarks();
}

}  // namespace

class TestWorkspaceBookmarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void togglingBreakpoints()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        model->toggleBreakpoint(a, 0);
        QCOMPARE(model->bookmarks(), QList<Bookmark>{breakpoint(QStringLiteral("a.py"), 1)});
        QCOMPARE(fixture.debugger->updates.size(), 1);
        QCOMPARE(fixture.debugger->updates.last().second, a);
        model->toggleBreakpoint(a, 1);
        QVERIFY(model->bookmarks().isEmpty());
        QCOMPARE(fixture.debugger->updates.size(), 2);
        QVERIFY(fixture.debugger->updates.last().first.isEmpty());

        // Toggling ignores the column: a stored breakpoint at column 3 goes.
        storeBookmarks(*model, {breakpoint(QStringLiteral("a.py"), 5, 3)});
        model->toggleBreakpoint(a, 5);
        QVERIFY(model->bookmarks().isEmpty());

        // At the caret: column 1 whatever the caret's column.
        model->openFile(a);
        model->updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus.line = 4;
            editor.editorStatus.column = 9;
        });
        model->toggleBreakpointAtCursor();
        QCOMPARE(model->bookmarks(), QList<Bookmark>{breakpoint(QStringLiteral("a.py"), 4)});
    }

    void orderAndTheBookmarkAction()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x\n");
        const auto model = fixture.makeModel();
        model->toggleBreakpoint(fixture.url(QStringLiteral("b.py")), 9);
        model->toggleBreakpoint(fixture.url(QStringLiteral("a.py")), 10);
        model->toggleBreakpoint(fixture.url(QStringLiteral("a.py")), 2);
        model->openFile(fixture.url(QStringLiteral("a.py")));
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 2; });
        model->addBookmarkAtCursor();
        model->addBookmarkAtCursor();  // the same one is not added twice, nor removed
        QCOMPARE(model->bookmarks(),
                 (QList<Bookmark>{plain(QStringLiteral("a.py"), 2), breakpoint(QStringLiteral("a.py"), 2),
                                  breakpoint(QStringLiteral("a.py"), 10), breakpoint(QStringLiteral("b.py"), 9)}));
        const int told = fixture.debugger->updates.size();
        model->removeBookmark(plain(QStringLiteral("a.py"), 2));
        QCOMPARE(fixture.debugger->updates.size(), told);  // plain bookmarks are not the debugger's

        // A conditioned entry of kind bookmark (stored data) is a different place.
        storeBookmarks(*model, {Bookmark{QStringLiteral("a.py"), 2, 1, MarkKind::bookmark, QStringLiteral("c")}});
        model->addBookmarkAtCursor();
        QCOMPARE(model->bookmarks().size(), 2);
    }

    void conditions()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        model->toggleBreakpoint(a, 3);
        model->toggleBreakpoint(a, 4);
        QVERIFY(model->breakpointConditions(a).isEmpty());
        QVERIFY(model->breakpointConditions(std::nullopt).isEmpty());

        model->updateBreakpointCondition(a, 3, QStringLiteral("  x > 1\n"));
        QCOMPARE(model->breakpointConditions(a), (QMap<qint64, QString>{{3, QStringLiteral("x > 1")}}));
        QCOMPARE(fixture.debugger->updates.last().second, a);
        model->setBreakpointCondition(breakpoint(QStringLiteral("a.py"), 3), QStringLiteral(" \n\t"));
        QVERIFY(model->breakpointConditions(a).isEmpty());

        storeBookmarks(*model, {plain(QStringLiteral("a.py"), 3)});
        model->setBreakpointCondition(plain(QStringLiteral("a.py"), 3), QStringLiteral("x"));
        QCOMPARE(model->bookmarks(), QList<Bookmark>{plain(QStringLiteral("a.py"), 3)});
    }

    void followingEdits_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QList<Bookmark>>("before");
        QTest::addColumn<QList<Bookmark>>("after");
        const QString path = QStringLiteral("a.py");
        QTest::newRow("two lines inserted")
            << QStringLiteral("l1\nl2\nl3") << QStringLiteral("l1\nn1\nn2\nl2\nl3")
            << QList<Bookmark>{plain(path, 1), plain(path, 2), breakpoint(path, 2)}
            << QList<Bookmark>{plain(path, 1), breakpoint(path, 2), plain(path, 4)};
        QTest::newRow("lines deleted")
            << QStringLiteral("a\nb\nc\nd") << QStringLiteral("a\nd")
            << QList<Bookmark>{plain(path, 2), plain(path, 4)} << QList<Bookmark>{plain(path, 2)};
        QTest::newRow("three lines become one")
            << QStringLiteral("a\nb\nc\nd\ne") << QStringLiteral("a\nX\ne")
            << QList<Bookmark>{plain(path, 2), plain(path, 3), plain(path, 5)}
            << QList<Bookmark>{plain(path, 2), plain(path, 3)};
        QTest::newRow("typing within a line")
            << QStringLiteral("a\nb") << QStringLiteral("a\nbc") << QList<Bookmark>{plain(path, 2)}
            << QList<Bookmark>{plain(path, 2)};
        QTest::newRow("other file untouched")
            << QStringLiteral("a") << QStringLiteral("n\na") << QList<Bookmark>{plain(QStringLiteral("b.py"), 1)}
            << QList<Bookmark>{plain(QStringLiteral("b.py"), 1)};
    }

    void followingEdits()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QList<Bookmark>, before);
        QFETCH(QList<Bookmark>, after);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        storeBookmarks(*model, before);
        model->shiftBookmarks(oldText, newText, fixture.url(QStringLiteral("a.py")));
        QCOMPARE(model->bookmarks(), after);
    }

    void editsReachTheBookmarksThroughTheEditor()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\nb\n");
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        WorkspaceFixture::openLoaded(*model, a, QStringLiteral("a\nb\n"));
        storeBookmarks(*model, {plain(QStringLiteral("a.py"), 2)});
        model->editorContentDidChange(QStringLiteral("new\na\nb\n"), a);
        QCOMPARE(model->bookmarks(), QList<Bookmark>{plain(QStringLiteral("a.py"), 3)});
    }

    void storedPerProject()
    {
        WorkspaceFixture fixture;
        {
            const auto model = fixture.makeModel();
            QCOMPARE(model->bookmarksDefaultsKey(),
                     QStringLiteral("Corvel.Workspace.Bookmarks.") +
                         QString::fromLatin1(fixture.projectPath().toUtf8().toBase64()));
            model->toggleBreakpoint(fixture.url(QStringLiteral("z.py")), 1);
            model->toggleBreakpoint(fixture.url(QStringLiteral("deleted.py")), 1);
            model->updateBreakpointCondition(fixture.url(QStringLiteral("z.py")), 1, QStringLiteral("ok"));
            const QByteArray stored = CorvelUserDefaults::standard().value(model->bookmarksDefaultsKey()).toByteArray();
            QVERIFY(stored.startsWith("[{\"relativePath\":\"deleted.py\",\"line\":1,\"column\":1,\"kind\":\"breakpoint\"}"));
        }
        // Reopened: back in order, the entry of a file that never existed included.
        const auto model = fixture.makeModel();
        QCOMPARE(model->bookmarks(), (QList<Bookmark>{breakpoint(QStringLiteral("deleted.py"), 1),
                                                      breakpoint(QStringLiteral("z.py"), 1, 1, QStringLiteral("ok"))}));
        CorvelUserDefaults::standard().setValue(model->bookmarksDefaultsKey(), QByteArray("[{\"kind\":\"x\"}]"));
        model->loadBookmarks();
        QVERIFY(model->bookmarks().isEmpty());
    }

    void filesOutsideTheProjectAreRefused()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("util.py"), "x\n");
        WorkspaceFixture::writeAt(fixture.root() + QStringLiteral("/elsewhere/util.py"), "y\n");
        const auto model = fixture.makeModel();
        const QUrl outside = QUrl::fromLocalFile(fixture.root() + QStringLiteral("/elsewhere/util.py"));
        // Stored under the bare name "util.py", such a mark would later
        // point at the project's own util.py.
        model->toggleBreakpoint(outside, 3);
        QVERIFY(model->bookmarks().isEmpty());
        model->openFile(outside);
        model->addBookmarkAtCursor();
        model->toggleBreakpointAtCursor();
        QVERIFY(model->bookmarks().isEmpty());

        model->toggleBreakpoint(fixture.url(QStringLiteral("util.py")), 3);
        storeBookmarks(*model, {plain(QStringLiteral("util.py"), 1), breakpoint(QStringLiteral("util.py"), 3, 1, QStringLiteral("c"))});
        model->shiftBookmarks(QStringLiteral("a"), QStringLiteral("n\na"), outside);
        QCOMPARE(model->bookmarks().first(), plain(QStringLiteral("util.py"), 1));
        QVERIFY(model->breakpointConditions(outside).isEmpty());
        model->updateBreakpointCondition(outside, 3, QStringLiteral("other"));
        QCOMPARE(model->breakpointConditions(fixture.url(QStringLiteral("util.py"))).value(3), QStringLiteral("c"));
    }

    void bookmarksPanel()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) {
            layout.leftBottomTool = std::nullopt;
            layout.sidebarVisible = false;
        });
        model->showBookmarksPanel();
        QCOMPARE(model->layout().leftBottomTool, std::optional<CorvelToolWindowID>(CorvelToolWindowID::bookmarks));
        QCOMPARE(model->layout().focusedLeftSlot, CorvelLeftSlot(CorvelLeftSlot::bottom));
        QVERIFY(model->layout().sidebarVisible);
        using Key = CorvelWorkspaceWindowStateStore::Key;
        QCOMPARE(model->workspaceState().string(Key::leftBottomTool), std::optional<QString>(QStringLiteral("bookmarks")));
        QVERIFY(model->workspaceState().boolValue(Key::leftBottomVisible, false));
        QVERIFY(model->workspaceState().boolValue(Key::leftContentVisible, false));
    }

    void goToLineOfALargeFile()
    {
        WorkspaceFixture fixture;
        QByteArray lines;
        for (int i = 1; i <= 30; ++i) {
            lines += "line " + QByteArray::number(i) + '\n';
        }
        fixture.write(QStringLiteral("big.log"), lines);
        const auto model = fixture.makeModel();
        model->goToLine(5);  // no native editor: nothing
        auto* native = new FakeNativeCoordinator(model.get());
        native->document = *CorvelLargeFileDocument::open(fixture.url(QStringLiteral("big.log")));
        model->editorBridge().setNativeCoordinator(native);

        model->goToLine(12);
        QTRY_COMPARE(native->shownPages.size(), 1);
        QCOMPARE(native->shownPages.first()->startLine, 12);
        QVERIFY(native->shownPages.first()->text.startsWith(QStringLiteral("line 12\n")));
        model->goToLine(1000);  // clamped to the last line (the empty one after the last line feed)
        QTRY_COMPARE(native->shownPages.size(), 2);
        QCOMPARE(native->shownPages.last()->startLine, 31);
        model->goToLine(-3);
        QTRY_COMPARE(native->shownPages.size(), 3);
        QCOMPARE(native->shownPages.last()->startLine, 1);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceBookmarks)
#include "tst_workspace_bookmarks.moc"
