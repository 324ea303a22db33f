// The console's views on a real workspace model: the column limits and the
// divider, the variables column's filters, search, messages and in-place
// editing, and the debugger strip's texts, commands and arrangements.
#include "CorvelControllerTestAccess.h"
#include "ConsoleTestSupport.h"
#include "CorvelConsoleLayout.h"
#include "CorvelConsoleProtocol.h"
#include "CorvelConsoleTargetBar.h"
#include "CorvelConsoleVariablesView.h"
#include "CorvelDebugSurface.h"
#include "CorvelElidedLabel.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"

#include <QTest>
#include "CorvelThemeManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

namespace {

using Filter = CorvelConsoleVariablesView::VariableFilter;

// An empty scope or category becomes an absent value, not an empty string, so the tests can
// describe a variable for which the console reported neither.
CorvelConsoleVariable row(const QString& name, const QString& type, const QString& scope, const QString& category,
                          const QString& value = QStringLiteral("1"))
{
    // The structure takes the value third, while this helper takes it last so that it can have a
    // default. Keep the two orders apart when adding a field.
    return {name, type, value, scope.isEmpty() ? std::nullopt : std::optional<QString>(scope),
            category.isEmpty() ? std::nullopt : std::optional<QString>(category)};
}

// Globals by name, then locals by name, as the console lists them.
const QList<CorvelConsoleVariable> sampleRows{
    row("Config", "type", "global", "class"),          row("count", "int", "global", "value", "3"),
    row("json", "module", "global", "module"),        row("main", "function", "global", "function"),
    row("name", "str", "", "", "'Ada'"),              row("print_it", "builtin_function_or_method", "global", "value"),
    row("count", "int", "local", "value", "4"),       row("helper", "function", "local", "function")};

// The id joins scope and name, which keeps the two variables named "count" apart as "global:count"
// and "local:count". A variable without a scope is listed as global.
QStringList ids(const QList<CorvelConsoleVariable>& variables)
{
    QStringList list;
    for (const CorvelConsoleVariable& variable : variables) {
        list.append(variable.id());
    }
    return list;
}

// Reads the shared palette on each call, so a test gets the colours of the theme in force at that
// moment.
CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// Sends the event straight to the widget and returns once it is handled. `buttons` is what is held
// after the event: the left button for a press or a drag, none for a release. The point may lie
// outside the widget, as a drag past the gutter's edge does.
void mouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// In these tests the view is declared after the fixture whose model it uses, so it is destroyed
// first. Keep that order, or the view would outlive its model.
class TestConsoleViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the rows the transcript gets the width less the column and 8 for the gutter. The column's
    // upper limit leaves the transcript 240, as in 700 - 8 - 240 = 452, but stays between 240 and
    // 520.
    void columnLimits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("stored");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("transcript");
        QTest::addColumn<qreal>("lower");
        QTest::addColumn<qreal>("upper");
        QTest::addColumn<qreal>("reset");
        QTest::newRow("400") << 400 << 420.0 << 240 << 152 << 240.0 << 240.0 << 240.0;
        // 200 - 240 - 8 would be -48, so the transcript stops at 0 while the column keeps its 240.
        QTest::newRow("200: never negative") << 200 << 420.0 << 240 << 0 << 240.0 << 240.0 << 240.0;
        // Only 600 - 8 - 240 = 352 is left for the column. That is below the usual lower limit of
        // 400, so all three limits fall to 352 and the divider has no room to move.
        QTest::newRow("600") << 600 << 420.0 << 352 << 240 << 352.0 << 352.0 << 352.0;
        QTest::newRow("700") << 700 << 420.0 << 420 << 272 << 400.0 << 452.0 << 420.0;
        QTest::newRow("700, stored 520") << 700 << 520.0 << 452 << 240 << 400.0 << 452.0 << 420.0;
        QTest::newRow("1000") << 1000 << 420.0 << 420 << 572 << 400.0 << 520.0 << 420.0;
        QTest::newRow("1000, stored 520") << 1000 << 520.0 << 520 << 472 << 400.0 << 520.0 << 420.0;
        // A stored width below the range is raised to 400, which leaves 1000 - 400 - 8 = 592 for
        // the transcript.
        QTest::newRow("1000, stored 100") << 1000 << 100.0 << 400 << 592 << 400.0 << 520.0 << 420.0;
    }
    void columnLimits()
    {
        QFETCH(int, width);
        QFETCH(qreal, stored);
        QFETCH(int, column);
        QFETCH(int, transcript);
        QFETCH(qreal, lower);
        QFETCH(qreal, upper);
        QFETCH(qreal, reset);
        // The static functions are checked first and the real widget afterwards with the same
        // numbers, so a failure tells whether the arithmetic or the layout is wrong.
        const CorvelConsoleLayout::Limits limits = CorvelConsoleLayout::limits(width);
        // The extra parentheses keep the commas inside the braces from being read as further
        // arguments of the macro.
        QCOMPARE(limits, (CorvelConsoleLayout::Limits{lower, upper, reset}));
        QCOMPARE(CorvelConsoleLayout::shownWidth(stored, limits), qreal(column));

        ConsoleFixture fixture;
        CorvelConsoleLayout layout(*fixture.model, ink());
        layout.resize(width, 300);
        layout.show();
        // A new layout already has the initial width, so the rows that use it need no drag.
        if (stored != CorvelConsoleLayout::initialVariablesWidth) {
            // Store the width through the divider at a window wide enough for it.
            layout.resize(1200, 300);
            // The double click returns the column to its reset width, 420 at this size, which
            // gives the drag below a known start.
            QTest::mouseDClick(layout.gutter(), Qt::LeftButton);
            QCOMPARE(layout.consoleVariablesWidth(), 420.0);
            // Moving left widens the column. For a stored 520 the pointer goes from x = 4 to -96,
            // 100 to the left; for a stored 100 it goes to 324, which asks for 100 and is stopped
            // at 400.
            mouse(layout.gutter(), QEvent::MouseButtonPress, QPoint(4, 10), Qt::LeftButton);
            mouse(layout.gutter(), QEvent::MouseMove, QPoint(4 - int(stored - 420), 10), Qt::LeftButton);
            mouse(layout.gutter(), QEvent::MouseButtonRelease, QPoint(4 - int(stored - 420), 10), Qt::NoButton);
            // The divider stores the limited width, not the one asked for, so the row with 100
            // really stores 400.
            QCOMPARE(layout.consoleVariablesWidth(), std::clamp(stored, 400.0, 520.0));
            layout.resize(width, 300);
        }
        QCOMPARE(layout.variablesView()->width(), column);
        QCOMPARE(layout.transcriptView()->width(), transcript);
        // The gutter starts where the transcript ends and is 8 wide. At width 200 it stands at x =
        // 0, and the 240 wide column beside it runs past the window's edge.
        QCOMPARE(layout.gutter()->geometry(), QRect(transcript, 0, 8, 300));
    }

    void narrowingKeepsTheStoredWidth()
    {
        ConsoleFixture fixture;
        CorvelConsoleLayout layout(*fixture.model, ink());
        layout.resize(1000, 200);
        layout.show();
        // Going from x = 4 to -300 asks for 420 + 304 = 724, well past the upper limit at this
        // width.
        mouse(layout.gutter(), QEvent::MouseButtonPress, QPoint(4, 10), Qt::LeftButton);
        mouse(layout.gutter(), QEvent::MouseMove, QPoint(-300, 10), Qt::LeftButton);
        mouse(layout.gutter(), QEvent::MouseButtonRelease, QPoint(-300, 10), Qt::NoButton);
        QCOMPARE(layout.consoleVariablesWidth(), 520.0);  // stopped at the limit
        // The narrow window limits what is shown, not what is stored. If the resize wrote 452
        // back, the column could not return to 520 below.
        layout.resize(700, 200);
        QCOMPARE(layout.variablesView()->width(), 452);
        QCOMPARE(layout.consoleVariablesWidth(), 520.0);
        layout.resize(1000, 200);
        QCOMPARE(layout.variablesView()->width(), 520);
        // A double click at 600 stores 352.
        layout.resize(600, 200);
        // Unlike a resize, a double click does store a width: the reset value for the present
        // window, even though it is below 400.
        QTest::mouseDClick(layout.gutter(), Qt::LeftButton);
        QCOMPARE(layout.consoleVariablesWidth(), 352.0);
    }

    // A negative translation is a drag to the left, which widens the column. Halves round up in
    // both rows: 420 + 10.5 = 430.5 gives 431, and 420 - 10.5 = 409.5 gives 410.
    void dragRounding_data()
    {
        QTest::addColumn<qreal>("translation");
        QTest::addColumn<qreal>("width");
        QTest::newRow("10.5 left") << -10.5 << 431.0;
        QTest::newRow("10.5 right") << 10.5 << 410.0;
        QTest::newRow("far left") << -500.0 << 520.0;
        QTest::newRow("far right") << 500.0 << 400.0;
    }
    void dragRounding()
    {
        QFETCH(qreal, translation);
        QFETCH(qreal, width);
        // The drag starts from 420 with limits of 400 and 520, so the two far drags end exactly on
        // a limit.
        QCOMPARE(CorvelConsoleGutter::draggedWidth(420, translation, 400, 520), width);
    }

    void dividerIsDrawnInTheCanvas()
    {
        ConsoleFixture fixture;
        CorvelConsoleLayout layout(*fixture.model, ink());
        layout.resize(1000, 100);
        layout.show();
        const QImage image = layout.grab().toImage();
        // The gutter starts at 1000 - 420 - 8 = 572, and 4 more is its middle. rgb() reduces both
        // colours to plain 8-bit channels, so a difference in how QColor stores them does not
        // count.
        QCOMPARE(image.pixelColor(572 + 4, 50).rgb(), ink().palette.canvas.rgb());
        // 572 + 8 is the left edge of the variables column; 200 further in, the column's own
        // background is expected.
        QCOMPARE(image.pixelColor(572 + 8 + 200, 80).rgb(), ink().palette.panel.rgb());
    }

    // The filter travels as an int and is cast back in the test. The expected lists keep the order
    // of `sampleRows`, so they also check that filtering does not reorder the variables.
    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << int(Filter::all) << "" << ids(sampleRows);
        // `print_it` has the category "value", yet it is left out because its type marks it as a
        // builtin function. `name` has no category at all and still counts as a value.
        QTest::newRow("values") << int(Filter::values) << ""
                                << QStringList{"global:count", "global:name", "local:count"};
        // Classes and modules belong to the globals here, but functions do not. `name` is included
        // because a missing scope counts as global.
        QTest::newRow("globals") << int(Filter::globals) << ""
                                 << QStringList{"global:Config", "global:count", "global:json", "global:name"};
        // The local function `helper` is missing here for the same reason: functions have a filter
        // of their own.
        QTest::newRow("locals") << int(Filter::locals) << "" << QStringList{"local:count"};
        QTest::newRow("functions") << int(Filter::functions) << ""
                                   << QStringList{"global:main", "global:print_it", "local:helper"};
        // A search of nothing but white space hides nothing, so the result equals the plain Values
        // row.
        QTest::newRow("blank search") << int(Filter::values) << "  \n"
                                      << QStringList{"global:count", "global:name", "local:count"};
        // The search ignores case and looks at the scope as well. It also finds `name`, whose
        // missing scope is searched as "global".
        QTest::newRow("scope in capitals") << int(Filter::all) << "GLOBAL"
                                           << QStringList{"global:Config", "global:count", "global:json", "global:main",
                                                          "global:name", "global:print_it"};
        QTest::newRow("by value") << int(Filter::values) << "ada" << QStringList{"global:name"};
        // The spaces around the word are trimmed before matching; with them kept, nothing in the
        // list would match.
        QTest::newRow("by type") << int(Filter::all) << " Module " << QStringList{"global:json"};
    }
    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        // The filter function is tested on its own first. The rest of the test goes through the
        // button and the search field, and must end with the same rows.
        QCOMPARE(ids(CorvelConsoleVariablesView::filteredVariables(sampleRows, Filter(filter), search)), shown);

        ConsoleFixture fixture;
        fixture.edit([](CorvelTerminalModeState& state) { state.variables = sampleRows; });
        CorvelConsoleVariablesView view(*fixture.model, ink());
        view.resize(300, 500);
        view.show();
        QCOMPARE(view.filter(), Filter::values);  // a new view starts at Values
        view.filterButton(Filter(filter))->click();
        view.searchField()->setText(search);
        // The cast is unchecked: the list must show the variables model directly, with no proxy
        // model in between.
        QCOMPARE(ids(static_cast<CorvelConsoleVariablesModel*>(view.list()->model())->rows()), shown);
        // The button follows the raw text, not the trimmed one, so the blank search that filters
        // nothing can still be cleared.
        QCOMPARE(view.clearSearchButton()->isVisible(), !search.isEmpty());
    }

    void emptyStates()
    {
        ConsoleFixture fixture;
        CorvelConsoleVariablesView view(*fixture.model, ink());
        view.resize(300, 400);
        // isVisible() is false for any child of a hidden window, so without this call the checks
        // for hidden parts would pass for the wrong reason.
        view.show();
        // Nothing listed: only the header and the status line.
        QVERIFY(!view.filterPicker()->isVisible());
        QVERIFY(!view.searchField()->isVisible());
        QVERIFY(!view.emptyLabel()->isVisible());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Run a Python file in this console to inspect its globals."));

        // One value is enough to bring out the filters. It is listed under Values, so the empty
        // label needs a filter that the variable does not pass.
        fixture.edit([](CorvelTerminalModeState& state) { state.variables = {row("x", "int", "global", "value")}; });
        QVERIFY(view.filterPicker()->isVisible());
        view.filterButton(Filter::functions)->click();
        QVERIFY(view.emptyLabel()->isVisible());
        QCOMPARE(view.emptyLabel()->text(), QStringLiteral("No functions to show."));
        // An active search takes over the message, although the Functions filter alone already
        // leaves the list empty.
        view.setSearchText(QStringLiteral("zzz"));
        QCOMPARE(view.emptyLabel()->text(), QStringLiteral("No variables match this search."));
        view.clearSearchButton()->click();
        QCOMPARE(view.searchText(), QString());
        QCOMPARE(CorvelConsoleVariablesView::emptyMessage(Filter::locals, QString()), QStringLiteral("No locals to show."));
        // The raw names are matched with their exact capitals, and an unknown name gives no filter
        // instead of a default one.
        QCOMPARE(CorvelConsoleVariablesView::filterFromRawValue(QStringLiteral("values")), std::nullopt);
        QCOMPARE(CorvelConsoleVariablesView::filterFromRawValue(QStringLiteral("Values")), std::optional(Filter::values));
    }

    void refreshButtonFollowsTheRun()
    {
        ConsoleFixture fixture;
        CorvelConsoleVariablesView view(*fixture.model, ink());
        // The button depends on whether a file is running, not on a session: it is enabled here
        // although none is open, and the refusal comes as a status text after the click.
        QVERIFY(view.refreshButton()->isEnabled());
        QCOMPARE(view.refreshButton()->toolTip(), QStringLiteral("Refresh variables"));
        fixture.edit([](CorvelTerminalModeState& state) { state.executionRunning = true; });
        QVERIFY(!view.refreshButton()->isEnabled());
        QCOMPARE(view.refreshButton()->toolTip(), QStringLiteral("Variables update automatically before interactive input"));
        fixture.edit([](CorvelTerminalModeState& state) { state.executionRunning = false; });
        view.refreshButton()->click();  // no session: the model refuses
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Start Python Console before refreshing variables."));
    }

    // `index` is the position in `sampleRows`. Just global values can be edited: row 5 fails by
    // its type and row 6 by its local scope, while row 4, with no scope, counts as global.
    void editingOffers_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("offered");
        QTest::newRow("class") << 0 << false;
        QTest::newRow("global value") << 1 << true;
        QTest::newRow("module") << 2 << false;
        QTest::newRow("function") << 3 << false;
        QTest::newRow("value without scope") << 4 << true;
        QTest::newRow("builtin") << 5 << false;
        QTest::newRow("local") << 6 << false;
    }
    void editingOffers()
    {
        QFETCH(int, index);
        QFETCH(bool, offered);
        ConsoleFixture fixture;
        fixture.edit([](CorvelTerminalModeState& state) { state.variables = sampleRows; });
        CorvelConsoleVariablesView view(*fixture.model, ink());
        view.resize(320, 600);
        view.show();
        // Under All the list has the same row numbers as `sampleRows`. The default Values filter
        // would shift them, and the pencil would be looked up on the wrong row.
        view.filterButton(Filter::all)->click();
        const CorvelConsoleVariable variable = sampleRows.at(index);
        // The pencil, the context menu and beginEditing() must agree. beginEditing() is called
        // even where no pencil is offered, because it has to refuse by itself.
        QCOMPARE(view.pencilFrame(index).has_value(), offered);
        QCOMPARE(view.contextMenuItems(variable), offered ? QStringList{"Edit Value…"} : QStringList{});
        view.beginEditing(variable);
        QCOMPARE(view.editingVariableID().has_value(), offered);
        if (offered) {
            // Editing starts from the variable's present value, both in the stored expression and
            // in the line editor.
            QCOMPARE(view.editedExpression(), variable.value);
            QVERIFY(view.editor());
            QCOMPARE(view.editor()->text(), variable.value);
        }
        // While a file runs nothing offers editing.
        view.endEditing();
        // The editor was closed just before, so an id found at the end could come only from the
        // new call and not from the earlier one.
        fixture.edit([](CorvelTerminalModeState& state) { state.executionRunning = true; });
        QVERIFY(!view.pencilFrame(index));
        QVERIFY(view.contextMenuItems(variable).isEmpty());
        view.beginEditing(variable);
        QVERIFY(!view.editingVariableID());
    }

    void inlineEditorSendsTheTrimmedExpression()
    {
        ConsoleFixture fixture;
        // The model refuses console requests without a session, as refreshButtonFollowsTheRun()
        // shows, so this test opens one before it edits a variable.
        fixture.openSession();
        fixture.edit([](CorvelTerminalModeState& state) {
            state.variables = sampleRows;
            state.bootstrapReady = true;
        });
        CorvelConsoleVariablesView view(*fixture.model, ink());
        view.resize(320, 600);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        // The pencil of "count" (row 0 under Values).
        const QRect pencil = *view.pencilFrame(0);
        // The pencil's frame is in the viewport's coordinates, so the click must go to the
        // viewport and not to the list around it.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, pencil.center());
        QCOMPARE(view.editingVariableID(), std::optional<QString>(QStringLiteral("global:count")));
        QLineEdit* editor = view.editor();
        QVERIFY(editor);
        // The focus may arrive after the click returns. The typing that follows stands for a user
        // at work in the editor, so the test waits here.
        QTRY_VERIFY(editor->hasFocus());
        // Spaces only: nothing is sent and the editor stays.
        editor->selectAll();
        // The old value is selected and so is replaced. Otherwise the spaces would be added to it
        // and the expression would not be blank.
        QTest::keyClicks(editor, QStringLiteral("   "));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(view.editor());
        QVERIFY(fixture.terminals->queued.isEmpty());
        // Escape closes without sending.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!view.editingVariableID());
        QVERIFY(!view.editor());
        QVERIFY(fixture.terminals->queued.isEmpty());
        // A double click opens it again; Return sends.
        QTest::mouseDClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(view.editor());
        // Escape has closed the first editor, so the old `editor` pointer must not be used any
        // more and the view is asked for the new one.
        view.editor()->selectAll();
        QTest::keyClicks(view.editor(), QStringLiteral("  count * 2 "));
        QTest::keyClick(view.editor(), Qt::Key_Return);
        // Just the outer spaces are dropped; those around the `*` stay. Comparing the whole queue
        // also shows that neither the blank attempt nor the cancelled one left a call behind.
        QCOMPARE(fixture.terminals->queued,
                 QList<QByteArray>{CorvelConsoleProtocol::setVariableCall(QStringLiteral("count"), QStringLiteral("count * 2"))});
        QVERIFY(!view.editingVariableID());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Updating count…"));
    }

    // A location decides the symbol in both modes, but the text only outside the visual debugger,
    // which shows its own message. The text is gold for a located pdb pause or a paused visual
    // session.
    void stripStatus_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("goldText");
        using State = CorvelWorkspaceDebugSession::State;
        QTest::newRow("ready") << false << int(State::idle) << false << "ant" << "Debugger ready" << false;
        // The session's own state is idle here: for pdb it is the known location that means
        // paused.
        QTest::newRow("pdb paused") << false << int(State::idle) << true << "pause.circle.fill" << "Paused · main.py:12" << true;
        QTest::newRow("visual paused") << true << int(State::paused) << false << "ant" << "Stopped at a breakpoint" << true;
        // A location left over from the last stop still changes the symbol, but it must not turn
        // the text gold while the program runs.
        QTest::newRow("visual running, stale location")
            << true << int(State::running) << true << "pause.circle.fill" << "Stopped at a breakpoint" << false;
    }
    void stripStatus()
    {
        QFETCH(bool, visual);
        QFETCH(int, state);
        QFETCH(bool, located);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(bool, goldText);
        ConsoleFixture fixture;
        fixture.debugger->visual = visual;
        // The test data holds the state as an int, so it is cast back to the session's enum here.
        fixture.debugger->current = CorvelWorkspaceDebugSession::State(state);
        fixture.debugger->message = QStringLiteral("Stopped at a breakpoint");
        if (located) {
            updateDebugging(*fixture.model, [&](CorvelWorkspaceDebugState& debug) {
                // The status text takes the last part of this URL and the line number, which gives
                // "main.py:12".
                debug.location = CorvelDebugLocation{fixture.workspace.url(QStringLiteral("main.py")), 12};
            });
        }
        // The static status is checked before a surface exists; the label of the real strip must
        // then show the same text.
        const CorvelDebugSurface::Status status = CorvelDebugSurface::status(*fixture.model, ink());
        QCOMPARE(status.symbol, symbol);
        QCOMPARE(status.text, text);
        QCOMPARE(status.textColour, goldText ? ink().palette.gold : CorvelWhite::at(CorvelWhite::secondary));

        CorvelDebugSurface surface(*fixture.model, ink());
        surface.resize(1200, 300);
        surface.show();
        surface.refresh();
        QCOMPARE(surface.statusLabel()->text(), text);
        // The visual debugger drops the two pdb commands from the strip's buttons and also from
        // the list of actions, which stays at one entry.
        QCOMPARE(surface.callStackButton()->isVisible(), !visual);
        QCOMPARE(surface.localsButton()->isVisible(), !visual);
        const QStringList items = visual ? QStringList{"Show 0 breakpoints"}
                                         : QStringList{"Show 0 breakpoints", "Call stack", "Locals"};
        QCOMPARE(surface.actionItems(), items);
        QCOMPARE(surface.breakpointsButton()->text(), QStringLiteral("0 breakpoints"));
    }

    void stripCommands()
    {
        ConsoleFixture fixture;
        // A paused session takes the strip's commands (else pdb in the debug terminal would).
        fixture.debugger->current = CorvelWorkspaceDebugSession::State::paused;
        CorvelDebugSurface surface(*fixture.model, ink());
        surface.resize(1200, 300);
        surface.show();
        surface.callStackButton()->click();
        surface.localsButton()->click();
        // These are pdb's own commands: `where` prints the stack and `p` prints an expression. The
        // list also fixes the order in which the two clicks arrive.
        QCOMPARE(fixture.debugger->commands, (QStringList{"where", "p locals()"}));
        // The breakpoints button sends no debugger command of its own to check: what counts is
        // that the bookmarks tool opens at the lower left.
        surface.breakpointsButton()->click();
        QCOMPARE(fixture.model->layout().leftBottomTool, std::optional<CorvelToolWindowID>(CorvelToolWindowID::bookmarks));
    }

    // `left` is what remains in the field after Return, and `enabled` is the button's state before
    // it.
    void evaluate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("enabled");
        // The button looks just at whether the field has text, so spaces enable it. Sending trims
        // first, finds nothing and leaves the typed spaces alone.
        QTest::newRow("spaces only") << "   " << QStringList{} << "   " << true;
        // The trimmed expression is put behind pdb's `p`, and the field is emptied once the
        // command has gone out.
        QTest::newRow("trimmed") << "  len(items) \n" << QStringList{"p len(items)"} << "" << true;
        QTest::newRow("empty") << "" << QStringList{} << "" << false;
    }
    void evaluate()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(QString, left);
        QFETCH(bool, enabled);
        ConsoleFixture fixture;
        fixture.debugger->current = CorvelWorkspaceDebugSession::State::paused;
        CorvelDebugSurface surface(*fixture.model, ink());
        surface.resize(1200, 300);
        surface.show();
        surface.setExpression(typed);
        QCOMPARE(surface.evaluateButton()->isEnabled(), enabled);
        // Return is pressed in the empty row too, where the button is disabled: the key must not
        // send a bare `p` either.
        QTest::keyClick(surface.expressionField(), Qt::Key_Return);
        QCOMPARE(fixture.debugger->commands, sent);
        // The stored expression and the field's text are compared separately, because clearing one
        // must clear the other.
        QCOMPARE(surface.expression(), left);
        QCOMPARE(surface.expressionField()->text(), left);
    }

    void wideOrCompact()
    {
        ConsoleFixture fixture;
        CorvelDebugSurface surface(*fixture.model, ink());
        surface.show();
        // The ideal width is asked for at run time since it depends on the texts and the font. A
        // fixed number here would fail on another system.
        const int ideal = surface.wideIdealWidth();
        // The switch lies exactly here: 20 more than the ideal is still wide, and 19 more is
        // already compact.
        surface.resize(ideal + 20, 200);
        QVERIFY(!surface.isCompact());
        // The strip's height may settle after the resize, so it is waited for, while isCompact()
        // must be right at once.
        QTRY_COMPARE(surface.strip()->height(), CorvelDebugSurface::wideHeight);
        QCOMPARE(surface.expressionField()->width(), CorvelDebugSurface::fieldIdealWidth);
        surface.resize(ideal + 19, 200);
        QVERIFY(surface.isCompact());
        QTRY_COMPARE(surface.strip()->height(), 2 * CorvelDebugSurface::compactRowHeight);
        // The compact field takes the second row but the button's width.
        QTRY_VERIFY(surface.expressionField()->width() > CorvelDebugSurface::fieldIdealWidth);
        surface.resize(360, 200);
        // A widget cannot be resized below its minimum, so this shows that the compact strip
        // really allows a window 360 wide.
        QCOMPARE(surface.width(), 360);
        QTRY_COMPARE(surface.strip()->width(), 360);
        // The field and the button fill the row inside the padding.
        QTRY_COMPARE(surface.expressionField()->width() + 8 + surface.evaluateButton()->width(),
                     360 - 2 * CorvelDebugSurface::padding);
        QVERIFY(surface.actionsButton()->isVisible());
        // The expression survives the switch.
        surface.setExpression(QStringLiteral("x"));
        // The expression was set in the compact form; going back to the wide one must show it
        // again.
        surface.resize(ideal + 100, 200);
        QCOMPARE(surface.expressionField()->text(), QStringLiteral("x"));
    }
};

// The console with variables and the strip, wide and compact, checked at
// known places as drawn; the docs' pictures of both come from the real
// window in the end-to-end suite.
class TestConsolePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this once before the first test of the class. The palette is shared, so the
    // dark appearance reaches the views as well as the colours that ink() returns for comparison.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void consoleWithVariables()
    {
        ConsoleFixture fixture;
        fixture.workspace.write(QStringLiteral("ask.py"), "total = 41\n");
        fixture.edit([&](CorvelTerminalModeState& state) {
            state.pendingFileURL = fixture.workspace.url(QStringLiteral("ask.py"));
            // The variables are handed over as JSON, the way the console's protocol delivers them,
            // so the picture also depends on the real parser and not on a list filled in by hand.
            QJsonArray rows;
            const auto add = [&](const char* name, const char* type, const char* value, const char* category) {
                rows.append(QJsonObject{{"name", name}, {"type", type}, {"value", value}, {"scope", "global"},
                                        {"category", category}});
            };
            add("Point", "type", "<class '__main__.Point'>", "class");
            add("answer", "str", "'hello'", "value");
            add("greet", "function", "<function greet at 0x7f3a>", "function");
            add("history", "list", "[3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7]",
                "value");
            add("ratio", "float", "0.618", "value");
            add("total", "int", "42", "value");
            // The compact form writes the whole array without line breaks.
            CorvelConsoleProtocol::applyVariablesBlock(
                state, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        });
        // The transcript slot holds a stand-in for the terminal's view.
        auto* transcript = new QLabel(QStringLiteral(">>> \nvalue? hello\ngot hello\n\n>>> "));
        transcript->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        transcript->setFont(CorvelChromeFonts::monospaced(11));
        transcript->setStyleSheet(QStringLiteral("background: #101114; color: rgba(255,255,255,224); padding: 8px;"));
        auto* layout = new CorvelConsoleLayout(*fixture.model, ink());
        layout->setTranscriptView(transcript);
        // The stack has no parent, so the unique_ptr owns it. The layout becomes its child and
        // goes with it, so it must not be deleted separately.
        std::unique_ptr<QWidget> stack(makeConsoleStack(*fixture.model, ink(), layout));
        stack->resize(1000, 420);
        stack->show();
        QVERIFY(CorvelTest::waitForWindowExposed(stack.get()));
        // Six variables were added; `Point` and `greet` drop out, which leaves answer, history,
        // ratio and total.
        QCOMPARE(layout->variablesView()->list()->model()->rowCount(), 4);  // Values: no class, no function
        const QImage picture = stack->grab().toImage();
        // The column has its initial 420, so the gutter starts at 1000 - 420 - 8 = 572. The 27
        // added to y skips the target bar above the layout.
        QCOMPARE(picture.pixelColor(572 + 4, 27 + 200).rgb(), ink().palette.canvas.rgb());
        // x = 999 is the last column of the picture, so the panel must reach the window's right
        // edge without a gap.
        QCOMPARE(picture.pixelColor(999, 27 + 15).rgb(), ink().palette.panel.rgb());
    }

    void stripWideAndCompact()
    {
        ConsoleFixture fixture;
        // No visual session is switched on here, so the location alone gives the paused status
        // that is checked below.
        updateDebugging(*fixture.model, [&](CorvelWorkspaceDebugState& debug) {
            debug.location = CorvelDebugLocation{fixture.workspace.url(QStringLiteral("main.py")), 12};
        });
        CorvelDebugSurface surface(*fixture.model, ink());
        auto* body = new QWidget;
        body->setStyleSheet(QStringLiteral("background: #101114;"));
        body->setAutoFillBackground(true);
        surface.setBody(body);
        surface.setExpression(QStringLiteral("len(items)"));
        surface.resize(900, 120);
        surface.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&surface));
        QVERIFY(!surface.isCompact());
        QTRY_COMPARE(surface.strip()->height(), CorvelDebugSurface::wideHeight);
        QCOMPARE(surface.statusLabel()->text(), QStringLiteral("Paused · main.py:12"));
        // The same surface is narrowed instead of a new one being built, so the compact form must
        // come out of a live switch with the body and the expression in place.
        surface.resize(380, 120);
        QVERIFY(surface.isCompact());
        QTRY_COMPARE(surface.strip()->height(), 2 * CorvelDebugSurface::compactRowHeight);
        // The picture is taken after the strip has reached its final height. The last row of the
        // strip is then compared with y = 100, which lies in the body of the 120 high window.
        const QImage compact = surface.grab().toImage();
        // The line under the strip, over the body.
        QVERIFY(compact.pixelColor(200, 2 * CorvelDebugSurface::compactRowHeight - 1) != compact.pixelColor(200, 100));
    }
};

// Both test classes are defined in this .cpp file, so the one generated file included below holds
// the meta-object code for the two of them.
CORVEL_TEST_CLASS(TestConsoleViews)
CORVEL_TEST_CLASS(TestConsolePictures)
#include "tst_console_views.moc"
