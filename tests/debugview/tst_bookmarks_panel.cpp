// The bookmarks panel: what a row shows, when the bar's commands are
// enabled, and the panel over a workspace model (toggle, open, remove, the
// empty state).
#include "CorvelTest.h"

#include "CorvelActionEmptyState.h"
#include "CorvelBookmarksPanel.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPlainText.h"
#include "WorkspaceTestSupport.h"

#include <QTextDocumentFragment>
#include <QToolButton>

// Lets a bookmark be a table column, which QTest stores in a QVariant.
Q_DECLARE_METATYPE(CorvelBookmark)

namespace {

using Bookmark = CorvelBookmark;
using Kind = CorvelBookmark::Kind;

// The gold is fixed and differs from the breakpoint red, so a row drawn in the wrong one of the
// two colours is noticed.
CorvelInk ink()
{
    CorvelInk ink;
    ink.palette.gold = QColor(200, 160, 40);
    return ink;
}

// The rows in the order the panel shows them, as "a.py:2". The column is left out, so a check with
// this covers file, line and order.
QStringList paths(const CorvelBookmarksPanel& panel)
{
    QStringList shown;
    for (const CorvelBookmarkRow* row : panel.rows()) {
        shown.append(row->bookmark().relativePath + u':' + QString::number(row->bookmark().line));
    }
    return shown;
}

// Writes the caret into the model's editor state, from which the panel's commands take their
// place. No editor widget has to exist.
void caretAt(CorvelNativeWorkspaceModel& model, qint64 line, qint64 column)
{
    model.updateEditor([&](CorvelWorkspaceEditorState& editor) {
        editor.editorStatus.line = line;
        editor.editorStatus.column = column;
    });
}

}  // namespace

// The first slots check the panel's static functions and single rows without a model. The later
// ones put a panel over a real workspace model, declared before the panel because the panel refers
// to it.
class TestBookmarksPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowContent_data()
    {
        QTest::addColumn<Bookmark>("bookmark");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("red");  // else gold
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("removeHelp");
        // The position is line:column, and the help text puts the path in front: 12 and 5 give
        // "12:5" and "pkg/a.py:12:5". A plain bookmark has an empty label.
        QTest::newRow("bookmark") << Bookmark{QStringLiteral("pkg/a.py"), 12, 5, Kind::bookmark, std::nullopt}
                                  << "bookmark.fill" << false << "" << "12:5" << "pkg/a.py:12:5" << "Remove bookmark";
        QTest::newRow("breakpoint") << Bookmark{QStringLiteral("main.py"), 3, 1, Kind::breakpoint, std::nullopt}
                                    << "circle.fill" << true << "Breakpoint" << "3:1" << "main.py:3:1"
                                    << "Remove breakpoint";
        // The double space and the trailing space come through untouched: the label is "if "
        // followed by the condition as it was typed.
        QTest::newRow("conditional, as stored")
            << Bookmark{QStringLiteral("main.py"), 7, 1, Kind::breakpoint, QStringLiteral("x  > 2 ")} << "circle.fill"
            << true << "if x  > 2 " << "7:1" << "main.py:7:1" << "Remove breakpoint";
        // A condition on a bookmark (stored data) is not the bookmark's to show.
        QTest::newRow("bookmark with a condition")
            << Bookmark{QStringLiteral("b.md"), 1, 1, Kind::bookmark, QStringLiteral("c")} << "bookmark.fill" << false
            << "" << "1:1" << "b.md:1:1" << "Remove bookmark";
    }
    void rowContent()
    {
        QFETCH(Bookmark, bookmark);
        // content() works out everything a row shows from the bookmark and the colours, so the
        // table can check it without a widget.
        const CorvelBookmarkRow::Content content = CorvelBookmarkRow::content(bookmark, ink());
        QTEST(content.symbol, "symbol");
        QFETCH(bool, red);
        // The table holds a flag instead of a colour, and the expected colour is looked up here.
        QCOMPARE(content.symbolColour, red ? CorvelBookmarksPanel::breakpointRed() : ink().palette.gold);
        QCOMPARE(content.path, bookmark.relativePath);
        QTEST(content.label, "label");
        QTEST(content.position, "position");
        QTEST(content.help, "help");
        QTEST(content.removeHelp, "removeHelp");

        // A real row must use the same texts. Its height is checked without showing it, so it
        // cannot come from a layout pass.
        CorvelBookmarkRow row(bookmark, ink());
        QCOMPARE(row.removeButton()->toolTip(), content.removeHelp);
        QCOMPARE(row.toolTip(), content.help);
        QCOMPARE(row.height(), CorvelBookmarkRow::rowHeight);
    }

    void breakpointRedIsTheFixedColour()
    {
        // Takes no ink, so a change of theme does not alter it.
        const QColor red = CorvelBookmarksPanel::breakpointRed();
        QCOMPARE(red.red(), 255);
        QCOMPARE(red.green(), 95);
        QCOMPARE(red.blue(), 87);
        QCOMPARE(red.alpha(), 255);
    }

    // A path that looks like markup is shown as written in the tooltip.
    void markupInAPathStaysText()
    {
        const QString path = QStringLiteral("<b>bold</b>/a&amp;b.py");
        CorvelBookmarkRow row(Bookmark{path, 2, 1, Kind::bookmark, std::nullopt}, ink());
        // Qt guesses whether a tooltip is markup. The row must hand over escaped markup, because
        // the bare path would be drawn as bold text with its tags gone.
        QVERIFY(Qt::mightBeRichText(row.toolTip()));
        // Reading the tooltip back as HTML has to return the path letter for letter, so the
        // "&amp;" in it must not shrink to "&".
        QCOMPARE(QTextDocumentFragment::fromHtml(row.toolTip()).toPlainText(), path + QStringLiteral(":2:1"));
        // A text that does not look like markup passes through unchanged.
        QCOMPARE(CorvelPlainText::toolTip(QStringLiteral("a.py:1:1")), QStringLiteral("a.py:1:1"));
    }

    void enabling_data()
    {
        QTest::addColumn<QString>("file");  // empty: nothing selected
        QTest::addColumn<bool>("addBookmark");
        QTest::addColumn<bool>("breakpoint");
        // A bookmark needs just a selected file. A breakpoint also needs the extension py or pyw,
        // in either case of letters.
        QTest::newRow("nothing selected") << "" << false << false;
        QTest::newRow("python") << "/p/a.py" << true << true;
        QTest::newRow("pyw") << "/p/a.pyw" << true << true;
        QTest::newRow("capitals") << "/p/A.PY" << true << true;
        QTest::newRow("capital PYW") << "/p/A.PYW" << true << true;
        QTest::newRow("markdown") << "/p/README.md" << true << false;
        QTest::newRow("no extension") << "/p/Makefile" << true << false;
        // The extension is taken from the file name: the folder's ".py" must not turn "notes" into
        // a Python file.
        QTest::newRow("py in a folder name only") << "/p/x.py/notes" << true << false;
    }
    void enabling()
    {
        QFETCH(QString, file);
        const std::optional<QUrl> selected = file.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(file));
        const CorvelBookmarksPanel::Enabling enabled = CorvelBookmarksPanel::enabling(selected);
        QTEST(enabled.addBookmark, "addBookmark");
        QTEST(enabled.breakpoint, "breakpoint");
    }

    // The panel over a model: commands enabled by the selection, the empty
    // state's action, rows in stored order, toggling, removing the last one.
    void panelFollowsTheModel()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "one\ntwo\nthree\n");
        fixture.write(QStringLiteral("notes.md"), "# notes\n");
        const auto model = fixture.makeModel();
        CorvelBookmarksPanel panel(*model, ink());
        panel.resize(300, 400);
        panel.show();

        // Nothing selected: both disabled, the empty state offered and idle.
        QVERIFY(!panel.addBookmarkCommand()->isEnabled());
        QVERIFY(!panel.breakpointCommand()->isEnabled());
        QVERIFY(panel.emptyState());
        QCOMPARE(panel.emptyState()->message(), QStringLiteral("No bookmarks in this project."));
        QCOMPARE(panel.emptyState()->footnote(), QStringLiteral("Bookmarks appear here with their file:line reference."));
        QCOMPARE(panel.emptyState()->actions().size(), 1);
        QCOMPARE(panel.emptyState()->actions().first().title, QStringLiteral("Add at cursor"));
        QCOMPARE(panel.emptyState()->actions().first().shortcut, QStringLiteral("Alt+F3"));
        // With no file selected there is no place to mark, so the action must do nothing, not
        // store an empty bookmark.
        panel.emptyState()->trigger(0);
        QVERIFY(model->marks().bookmarks().isEmpty());

        model->openFile(fixture.url(QStringLiteral("notes.md")));
        // Opening finishes later, so the selection is awaited. Once it is set, the commands must
        // already be enabled, without a further wait.
        QTRY_VERIFY(model->documents().selectedFileURL);
        QVERIFY(panel.addBookmarkCommand()->isEnabled());
        QVERIFY(!panel.breakpointCommand()->isEnabled());

        model->openFile(fixture.url(QStringLiteral("a.py")));
        // The selection is already set to notes.md, so the wait has to be for this particular
        // file.
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("a.py")));
        QVERIFY(panel.breakpointCommand()->isEnabled());
        QCOMPARE(panel.addBookmarkCommand()->toolTip(), QStringLiteral("Add bookmark at the current cursor · Alt+F3"));
        QCOMPARE(panel.breakpointCommand()->toolTip(), QStringLiteral("Toggle breakpoint at the current line · Ctrl+F8"));

        // "Add bookmark" toggles: added at the caret, removed on the same line
        // whatever the column.
        caretAt(*model, 2, 3);
        panel.addBookmarkCommand()->click();
        QCOMPARE(model->marks().bookmarks(), (QList<Bookmark>{Bookmark{QStringLiteral("a.py"), 2, 3, Kind::bookmark, {}}}));
        QVERIFY(!panel.emptyState());
        QCOMPARE(paths(panel), QStringList{QStringLiteral("a.py:2")});
        // Same line, other column: the mark stored at 2:3 is found by its line and removed, not
        // joined by a second one at 2:1.
        caretAt(*model, 2, 1);
        panel.addBookmarkCommand()->click();
        QVERIFY(model->marks().bookmarks().isEmpty());
        QVERIFY(panel.emptyState());
        // The empty state's action toggles too.
        panel.emptyState()->trigger(0);
        QCOMPARE(model->marks().bookmarks().size(), 1);

        caretAt(*model, 3, 1);
        panel.breakpointCommand()->click();
        // The condition is set through the model, not the panel, and the row must pick it up.
        model->marks().setBreakpointCondition(model->marks().breakpoints().first(), QStringLiteral("x > 1"));
        QCOMPARE(paths(panel), (QStringList{QStringLiteral("a.py:2"), QStringLiteral("a.py:3")}));
        QCOMPARE(CorvelBookmarkRow::content(panel.rows().at(1)->bookmark(), ink()).label, QStringLiteral("if x > 1"));

        // Removing goes through the model; removing the last shows the empty state.
        panel.rows().at(1)->removeButton()->click();
        QTRY_COMPARE(paths(panel), QStringList{QStringLiteral("a.py:2")});
        QVERIFY(model->marks().breakpoints().isEmpty());
        panel.rows().at(0)->removeButton()->click();
        QTRY_VERIFY(panel.emptyState());
        QVERIFY(model->marks().bookmarks().isEmpty());
    }

    // A row opens its file at its line, through the model's openFile, even
    // when the file has gone.
    void openingARow()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "one\n");
        fixture.write(QStringLiteral("pkg/b.py"), "1\n2\n3\n4\n5\n6\n7\n");
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("a.py")));
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("a.py")));
        // Marks a file that is not open, while a.py stays selected, so opening the row has to
        // change the selection.
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("pkg/b.py")), 6);
        // Built after the mark was set: the panel must show what the model already holds, not just
        // later changes.
        CorvelBookmarksPanel panel(*model, ink());
        QCOMPARE(panel.rows().size(), 1);
        panel.rows().first()->openButton()->click();
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("pkg/b.py")));
    }
};

CORVEL_TEST_CLASS(TestBookmarksPanel)
#include "tst_bookmarks_panel.moc"
