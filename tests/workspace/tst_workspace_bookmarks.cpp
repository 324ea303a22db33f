// Bookmarks and breakpoints: gutter and menu actions, the order, conditions,
// following edits, the stored list, files outside the project.
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using Bookmark = CorvelBookmark;
using MarkKind = CorvelBookmark::Kind;

namespace {

// A mark without a condition. Column and missing condition take part in the comparison with the
// model's list, so a test that expects another column has to pass it.
Bookmark plain(const QString& path, qint64 line, qint64 column = 1)
{
    return Bookmark{path, line, column, MarkKind::bookmark, std::nullopt};
}

// The condition comes in by value and is moved into the entry. Left out, it stays std::nullopt,
// which is how the model holds a breakpoint that stops unconditionally.
Bookmark breakpoint(const QString& path, qint64 line, qint64 column = 1,
                    std::optional<QString> condition = std::nullopt)
{
    return Bookmark{path, line, column, MarkKind::breakpoint, std::move(condition)};
}

// Puts a list into the model by way of its storage: the JSON goes under the project's key and
// loadBookmarks() then replaces what the model held. This reaches states the toggles don't
// produce, such as a breakpoint at column 3 or a plain bookmark that carries a condition.
void storeBookmarks(CorvelNativeWorkspaceModel& model, const QList<Bookmark>& bookmarks)
{
    // The write has to come before the load, which reads this same key.
    CorvelUserDefaults::standard().setValue(model.marks().bookmarksDefaultsKey(), Bookmark::arrayJsonBytes(bookmarks));
    model.marks().loadBookmarks();
}

using Step = std::function<void(CorvelMarksController&, WorkspaceFixture&)>;

}  // namespace

// The macro specializes a Qt template, so it stands outside the anonymous namespace, and ahead of
// the first addColumn<Step>() and QFETCH that use the type.
Q_DECLARE_METATYPE(Step)

class TestWorkspaceBookmarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each action announces a change of the marks once when the list
    // changed and not at all when it did not, whatever it wrote or read.
    void changedOnlyOnARealChange_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("changes");
        // The steps run after this function has returned, so they capture the helper by value. It
        // takes the fixture as an argument because the fixture is made later, in the test
        // function.
        const auto a = [](WorkspaceFixture& f) { return f.url(QStringLiteral("a.py")); };
        QTest::newRow("breakpoint added") << Step([a](auto& m, auto& f) { m.toggleBreakpoint(a(f), 5); }) << 1;
        QTest::newRow("breakpoint removed") << Step([a](auto& m, auto& f) { m.toggleBreakpoint(a(f), 3); }) << 1;
        QTest::newRow("file outside the project") << Step([](auto& m, auto& f) {
            m.toggleBreakpoint(QUrl::fromLocalFile(f.root() + QStringLiteral("/elsewhere/a.py")), 1);
        }) << 0;
        // The caret stands on the stored bookmark at 2:1. Adding leaves it alone, while the toggle
        // in the next row removes it.
        QTest::newRow("bookmark already at the caret") << Step([](auto& m, auto&) { m.addBookmarkAtCursor(); }) << 0;
        QTest::newRow("bookmark toggled off") << Step([](auto& m, auto&) { m.toggleBookmarkAtCursor(); }) << 1;
        QTest::newRow("absent bookmark removed")
            << Step([](auto& m, auto&) { m.removeBookmark(plain(QStringLiteral("a.py"), 9)); }) << 0;
        // The text is trimmed before it is compared: " c\n" becomes "c", which is what the
        // breakpoint already has.
        QTest::newRow("same condition set")
            << Step([a](auto& m, auto& f) { m.updateBreakpointCondition(a(f), 3, QStringLiteral(" c\n")); }) << 0;
        QTest::newRow("condition changed")
            << Step([a](auto& m, auto& f) { m.updateBreakpointCondition(a(f), 3, QStringLiteral("d")); }) << 1;
        // The entry exists, but it is of kind bookmark and takes no condition, so the list stays
        // equal.
        QTest::newRow("condition on a plain bookmark") << Step([](auto& m, auto&) {
            m.setBreakpointCondition(plain(QStringLiteral("a.py"), 2), QStringLiteral("x"));
        }) << 0;
        // The number of lines stays at three, so no mark has to move.
        QTest::newRow("typing within a line") << Step([a](auto& m, auto& f) {
            m.shiftBookmarks(QStringLiteral("a\nb\nc"), QStringLiteral("a\nbc\nc"), a(f));
        }) << 0;
        QTest::newRow("line inserted above") << Step([a](auto& m, auto& f) {
            m.shiftBookmarks(QStringLiteral("a\nb\nc"), QStringLiteral("n\na\nb\nc"), a(f));
        }) << 1;
        // Loading does replace the list, but with an equal one, and equality decides whether the
        // signal is sent.
        QTest::newRow("same list read again") << Step([](auto& m, auto&) { m.loadBookmarks(); }) << 0;
        QTest::newRow("bookmarks panel shown") << Step([](auto& m, auto&) { m.showBookmarksPanel(); }) << 0;
    }

    void changedOnlyOnARealChange()
    {
        QFETCH(Step, step);
        QFETCH(int, changes);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\nb\nc\n");
        const auto model = fixture.makeModel();
        // The setup changes the marks too, so it has to be finished before the spy below is
        // connected. Otherwise its signals would be counted with those of the step.
        storeBookmarks(*model,
                       {plain(QStringLiteral("a.py"), 2), breakpoint(QStringLiteral("a.py"), 3, 1, QStringLiteral("c"))});
        model->openFile(fixture.url(QStringLiteral("a.py")));
        // The two caret rows need the caret exactly on the stored bookmark. At another line,
        // adding would make a new entry and the toggle would not remove the old one.
        model->updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus.line = 2;
            editor.editorStatus.column = 1;
        });
        // The copy is taken right before the step, so the last check compares the list from just
        // before it with the list just after.
        const QList<Bookmark> before = model->marks().bookmarks();
        QSignalSpy changed(&model->marks(), &CorvelMarksController::changed);
        step(model->marks(), fixture);
        QCOMPARE(changed.count(), changes);
        // Ties the signal to the data: a row with 0 changes must leave an equal list, and a row
        // with 1 must leave a different one. A signal without a change, or a change without a
        // signal, fails here.
        QCOMPARE(model->marks().bookmarks() != before, changes > 0);
    }

    void togglingBreakpoints()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        model->marks().toggleBreakpoint(a, 0);
        QCOMPARE(model->marks().bookmarks(), QList<Bookmark>{breakpoint(QStringLiteral("a.py"), 1)});
        // One toggle makes one update to the debugger. The second half of the recorded pair is the
        // file's URL; the first half is empty once the file's last breakpoint is gone.
        QCOMPARE(fixture.debugger->updates.size(), 1);
        QCOMPARE(fixture.debugger->updates.last().second, a);
        model->marks().toggleBreakpoint(a, 1);
        QVERIFY(model->marks().bookmarks().isEmpty());
        QCOMPARE(fixture.debugger->updates.size(), 2);
        QVERIFY(fixture.debugger->updates.last().first.isEmpty());

        // Toggling ignores the column: a stored breakpoint at column 3 goes.
        storeBookmarks(*model, {breakpoint(QStringLiteral("a.py"), 5, 3)});
        model->marks().toggleBreakpoint(a, 5);
        QVERIFY(model->marks().bookmarks().isEmpty());

        // At the caret: column 1 whatever the caret's column.
        model->openFile(a);
        // Column 9 differs from the expected 1 on purpose: a breakpoint that took over the caret's
        // column would fail the comparison below.
        model->updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus.line = 4;
            editor.editorStatus.column = 9;
        });
        model->marks().toggleBreakpointAtCursor();
        QCOMPARE(model->marks().bookmarks(), QList<Bookmark>{breakpoint(QStringLiteral("a.py"), 4)});
    }

    void orderAndTheBookmarkAction()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x\n");
        const auto model = fixture.makeModel();
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("b.py")), 9);
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("a.py")), 10);
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("a.py")), 2);
        model->openFile(fixture.url(QStringLiteral("a.py")));
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 2; });
        model->marks().addBookmarkAtCursor();
        model->marks().addBookmarkAtCursor();  // the same one is not added twice, nor removed
        // The order is by path, then by line as a number (2 before 10), and on the same line the
        // bookmark comes before the breakpoint.
        QCOMPARE(model->marks().bookmarks(),
                 (QList<Bookmark>{plain(QStringLiteral("a.py"), 2), breakpoint(QStringLiteral("a.py"), 2),
                                  breakpoint(QStringLiteral("a.py"), 10), breakpoint(QStringLiteral("b.py"), 9)}));
        // The count is taken after the toggles, which did tell the debugger, so that the removal
        // is measured alone.
        const int told = fixture.debugger->updates.size();
        model->marks().removeBookmark(plain(QStringLiteral("a.py"), 2));
        QCOMPARE(fixture.debugger->updates.size(), told);  // plain bookmarks are not the debugger's

        // A conditioned entry of kind bookmark (stored data) is a different place.
        storeBookmarks(*model, {Bookmark{QStringLiteral("a.py"), 2, 1, MarkKind::bookmark, QStringLiteral("c")}});
        // The stored entry has the same path, line, column and kind as the new one and differs
        // just in its condition "c". It does not count as already there, so the list grows from
        // one entry to two.
        model->marks().addBookmarkAtCursor();
        QCOMPARE(model->marks().bookmarks().size(), 2);
    }

    void conditions()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        model->marks().toggleBreakpoint(a, 3);
        model->marks().toggleBreakpoint(a, 4);
        // Breakpoints without a condition get no entry in the map, so two of them still give an
        // empty one. Without a file the answer is empty too.
        QVERIFY(model->marks().breakpointConditions(a).isEmpty());
        QVERIFY(model->marks().breakpointConditions(std::nullopt).isEmpty());

        model->marks().updateBreakpointCondition(a, 3, QStringLiteral("  x > 1\n"));
        QCOMPARE(model->marks().breakpointConditions(a), (QMap<qint64, QString>{{3, QStringLiteral("x > 1")}}));
        // A changed condition goes to the debugger like a toggle does, with the URL of the file.
        QCOMPARE(fixture.debugger->updates.last().second, a);
        // A text of nothing but white space removes the condition. The breakpoint passed here has
        // none while the stored one has "x > 1", so the entry is found without comparing
        // conditions.
        model->marks().setBreakpointCondition(breakpoint(QStringLiteral("a.py"), 3), QStringLiteral(" \n\t"));
        QVERIFY(model->marks().breakpointConditions(a).isEmpty());

        storeBookmarks(*model, {plain(QStringLiteral("a.py"), 3)});
        model->marks().setBreakpointCondition(plain(QStringLiteral("a.py"), 3), QStringLiteral("x"));
        QCOMPARE(model->marks().bookmarks(), QList<Bookmark>{plain(QStringLiteral("a.py"), 3)});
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
        // The edit is reported for a.py, so the inserted line must not move a mark of b.py.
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
        // The edit is described by the whole text before and after it, and the URL says whose
        // marks may move.
        model->marks().shiftBookmarks(oldText, newText, fixture.url(QStringLiteral("a.py")));
        QCOMPARE(model->marks().bookmarks(), after);
    }

    void editsReachTheBookmarksThroughTheEditor()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\nb\n");
        const auto model = fixture.makeModel();
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        // The edit below hands over the new text alone, so the old text to compare it with must
        // already be known from the load.
        WorkspaceFixture::openLoaded(*model, a, QStringLiteral("a\nb\n"));
        storeBookmarks(*model, {plain(QStringLiteral("a.py"), 2)});
        model->editorContentDidChange(QStringLiteral("new\na\nb\n"), a);
        QCOMPARE(model->marks().bookmarks(), QList<Bookmark>{plain(QStringLiteral("a.py"), 3)});
    }

    void storedPerProject()
    {
        WorkspaceFixture fixture;
        {
            // This model is gone at the end of the block, so the next one can have its marks from
            // nowhere but the stored settings.
            const auto model = fixture.makeModel();
            // The key contains the project's path, as Base64 of its UTF-8 bytes, so two projects
            // don't share a list. A changed key format would leave the lists stored under the old
            // keys unread.
            QCOMPARE(model->marks().bookmarksDefaultsKey(),
                     QStringLiteral("Corvel.Workspace.Bookmarks.") +
                         QString::fromLatin1(fixture.projectPath().toUtf8().toBase64()));
            model->marks().toggleBreakpoint(fixture.url(QStringLiteral("z.py")), 1);
            model->marks().toggleBreakpoint(fixture.url(QStringLiteral("deleted.py")), 1);
            model->marks().updateBreakpointCondition(fixture.url(QStringLiteral("z.py")), 1, QStringLiteral("ok"));
            const QByteArray stored = CorvelUserDefaults::standard().value(model->marks().bookmarksDefaultsKey()).toByteArray();
            // Although z.py was added first, deleted.py is stored first, so the stored list is
            // sorted as well. The object closes right after "kind": a missing condition is left
            // out, not written as null.
            QVERIFY(stored.startsWith("[{\"relativePath\":\"deleted.py\",\"line\":1,\"column\":1,\"kind\":\"breakpoint\"}"));
        }
        // Reopened: back in order, the entry of a file that never existed included.
        const auto model = fixture.makeModel();
        QCOMPARE(model->marks().bookmarks(), (QList<Bookmark>{breakpoint(QStringLiteral("deleted.py"), 1),
                                                      breakpoint(QStringLiteral("z.py"), 1, 1, QStringLiteral("ok"))}));
        // The entry has an unknown kind and lacks the other fields. Loading it must leave an empty
        // list, not the two marks from before.
        CorvelUserDefaults::standard().setValue(model->marks().bookmarksDefaultsKey(), QByteArray("[{\"kind\":\"x\"}]"));
        model->marks().loadBookmarks();
        QVERIFY(model->marks().bookmarks().isEmpty());
    }

    void filesOutsideTheProjectAreRefused()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("util.py"), "x\n");
        // The same file name as in the project but in a directory beside it, so a comparison by
        // bare name would confuse the two.
        WorkspaceFixture::writeAt(fixture.root() + QStringLiteral("/elsewhere/util.py"), "y\n");
        const auto model = fixture.makeModel();
        const QUrl outside = QUrl::fromLocalFile(fixture.root() + QStringLiteral("/elsewhere/util.py"));
        // Stored under the bare name "util.py", such a mark would later
        // point at the project's own util.py.
        model->marks().toggleBreakpoint(outside, 3);
        QVERIFY(model->marks().bookmarks().isEmpty());
        // The caret actions take their file from the selection, so the outside file has to be open
        // to show that they refuse it as well.
        model->openFile(outside);
        model->marks().addBookmarkAtCursor();
        model->marks().toggleBreakpointAtCursor();
        QVERIFY(model->marks().bookmarks().isEmpty());

        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("util.py")), 3);
        storeBookmarks(*model, {plain(QStringLiteral("util.py"), 1), breakpoint(QStringLiteral("util.py"), 3, 1, QStringLiteral("c"))});
        model->marks().shiftBookmarks(QStringLiteral("a"), QStringLiteral("n\na"), outside);
        QCOMPARE(model->marks().bookmarks().first(), plain(QStringLiteral("util.py"), 1));
        QVERIFY(model->marks().breakpointConditions(outside).isEmpty());
        model->marks().updateBreakpointCondition(outside, 3, QStringLiteral("other"));
        QCOMPARE(model->marks().breakpointConditions(fixture.url(QStringLiteral("util.py"))).value(3), QStringLiteral("c"));
    }

    void bookmarksPanel()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The sidebar starts hidden and the slot empty, so the checks below can't pass on the
        // state the window began with.
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) {
            layout.leftBottomTool = std::nullopt;
            layout.sidebarVisible = false;
        });
        model->marks().showBookmarksPanel();
        QCOMPARE(model->layout().leftBottomTool, std::optional<CorvelToolWindowID>(CorvelToolWindowID::bookmarks));
        QCOMPARE(model->layout().focusedLeftSlot, CorvelLeftSlot(CorvelLeftSlot::bottom));
        QVERIFY(model->layout().sidebarVisible);
        using Key = CorvelWorkspaceWindowStateStore::Key;
        // The panel must be written to the window state as well as shown. The fallback for both
        // flags is false, so a key that was not written fails the check.
        QCOMPARE(model->workspaceState().string(Key::leftBottomTool), std::optional<QString>(QStringLiteral("bookmarks")));
        QVERIFY(model->workspaceState().boolValue(Key::leftBottomVisible, false));
        QVERIFY(model->workspaceState().boolValue(Key::leftContentVisible, false));
    }
};

CORVEL_TEST_CLASS(TestWorkspaceBookmarks)
#include "tst_workspace_bookmarks.moc"
