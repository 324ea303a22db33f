// The status bar: its texts as rules, and the bar over the real model of a
// temporary project.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"

#include "CorvelHelperSetupController.h"
#include "WindowTestSupport.h"

#include "CorvelNativeStatusBar.h"
#include "CorvelProjectStore.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

namespace Rules = CorvelStatusBarRules;
using Mode = CorvelInterpreterMode;

// The test tables below carry these types in columns, and addColumn and QFETCH find a column's
// type through Qt's meta-type system. The macro has to stand at global scope, outside any
// namespace, and ahead of the first table that uses the type.
Q_DECLARE_METATYPE(Rules::Inputs)
Q_DECLARE_METATYPE(Rules::EnvironmentAction)
Q_DECLARE_METATYPE(CorvelInterpreterMode)

namespace {

// Starts from default Inputs and lets the caller change only the fields a row is about, so each
// row leans on the defaults for the rest: "dirty, no file" sets isDirty and thereby also says that
// nothing runs and no file is named. The std::function signature fixes the argument type, which
// lets the rows pass lambdas taking auto&.
Rules::Inputs inputs(const std::function<void(Rules::Inputs&)>& change)
{
    Rules::Inputs made;
    change(made);
    return made;
}

// A shown bar over the fixture's model.
struct ShownBar {
    // The order counts: the model comes from the fixture, the bar is built on the model, and the
    // constructor then waits until the window is exposed, so tests can click, grab and count
    // paints at once.
    ShownBar()
    {
        model = fixture.makeModel();
        bar = std::make_unique<CorvelNativeStatusBar>(*model, WindowTest::ink());
        bar->resize(900, CorvelNativeStatusBar::barHeight);
        // Room above it for the popovers.
        bar->move(60, 400);
        bar->show();
        QVERIFY(CorvelTest::waitForWindowExposed(bar.get()));
    }
    // Switches the interpreter mode as the bar will see it. The mode is written straight into the
    // project store, so the project slice is published afterwards with an empty change to make the
    // bar read it.
    void setMode(Mode mode)
    {
        model->projectStore().project.interpreterMode = mode;
        // The bar reads the project when the project slice is published.
        model->updateProject([](CorvelWorkspaceProjectState&) {});
        // The added space makes the status text differ from the one before, so the packages slice
        // is published with a real change. The other package fields, such as environmentPreparing,
        // keep what a test set earlier.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.environmentStatus += u' '; });
    }
    // Members are destroyed in reverse order, so the bar goes before the model it was built on,
    // and the model before the fixture that made it. Reordering these fields would break that.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelNativeStatusBar> bar;
};

}  // namespace

// Checks the status bar at three levels. The first slots call the rule functions directly with
// made-up inputs, the middle ones change slices of a real model and read or click the shown bar,
// and the drawing slots compare pixels with a picture painted here by plain means. A slot whose
// name ends in _data fills the table for the slot of the same name, which Qt Test then runs once
// per row. Each test that needs a bar builds its own ShownBar, so no state passes between rows.
class TestStatusBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix which text wins when several apply: an editor action's status beats a running
    // file, a running file beats unsaved changes, and unsaved changes beat the text for a helper
    // that is off.
    void statusText_data()
    {
        QTest::addColumn<Rules::Inputs>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<int>("action");
        // StatusAction travels as an int, so unlike the types declared at the top it needs no
        // meta-type of its own.
        const int nothing = int(Rules::StatusAction::nothing), dock = int(Rules::StatusAction::dockRunSurface),
                  setup = int(Rules::StatusAction::presentHelperSetup);
        // With no selected name, "Current File" stands in for it. The click leads to the helper
        // set-up, as it does for the plain helper texts.
        QTest::newRow("dirty, no file") << inputs([](auto& s) { s.isDirty = true; })
                                        << QStringLiteral("Current File — modified") << QStringLiteral("Open Corvel Helper")
                                        << setup;
        // runningFileName stays empty, so the selected file's name is used instead. isDirty is set
        // as well, to show that running hides the modified text.
        QTest::newRow("running, name unknown") << inputs([](auto& s) {
            s.isRunning = true;
            s.isDirty = true;
            s.selectedFileDisplayName = QStringLiteral("main.py");
        }) << QStringLiteral("Running main.py…") << QStringLiteral("Open Run results") << dock;
        QTest::newRow("running a named file") << inputs([](auto& s) {
            s.isRunning = true;
            s.runningFileName = QStringLiteral("tool.py");
        }) << QStringLiteral("Running tool.py…") << QStringLiteral("Open Run results") << dock;
        // The action's text is its own tooltip and a click does nothing, even though a run is
        // going on that would otherwise offer the Run results.
        QTest::newRow("action status wins") << inputs([](auto& s) {
            s.isRunning = true;
            s.editorActionStatus = QStringLiteral("Formatted with ruff");
        }) << QStringLiteral("Formatted with ruff") << QStringLiteral("Formatted with ruff") << nothing;
        QTest::newRow("helper on") << inputs([](auto& s) { s.helperAvailable = true; })
                                   << QStringLiteral("Corvel Helper is running") << QStringLiteral("Open Corvel Helper")
                                   << setup;
        // Plain defaults are the idle case: nothing runs, nothing is modified and the helper is
        // off.
        QTest::newRow("helper off") << Rules::Inputs{} << QStringLiteral("Corvel Helper is not running")
                                    << QStringLiteral("Open Corvel Helper") << setup;
    }
    void statusText()
    {
        QFETCH(Rules::Inputs, state);
        const Rules::Bar bar = Rules::describe(state, QStringLiteral("1.4"), QStringLiteral("77"));
        QTEST(bar.status, "text");
        QTEST(bar.statusTooltip, "tooltip");
        QTEST(int(bar.statusAction), "action");
    }

    void editorItems_data()
    {
        QTest::addColumn<Rules::Inputs>("state");
        QTest::addColumn<QString>("caret");
        QTest::addColumn<QString>("indentation");
        QTest::addColumn<QString>("indentationDetail");
        // The braces fill line, column, line ending, whether spaces are used, and the indentation
        // width, in that order. So {12, 5, LF, true, 4} gives "12:5" and "4 spaces".
        QTest::newRow("spaces") << inputs([](auto& s) { s.editorStatus = {12, 5, QStringLiteral("LF"), true, 4}; })
                                << QStringLiteral("12:5") << QStringLiteral("4 spaces")
                                << QStringLiteral("Indentation · 4 spaces");
        // With tabs the number is the tab width and not a count of tabs: a width of 8 gives the
        // title "8 tabs" and the detail "tab width 8".
        QTest::newRow("tabs") << inputs([](auto& s) { s.editorStatus = {1, 1, QStringLiteral("CRLF"), false, 8}; })
                              << QStringLiteral("1:1") << QStringLiteral("8 tabs")
                              << QStringLiteral("Indentation · tab width 8");
    }
    void editorItems()
    {
        QFETCH(Rules::Inputs, state);
        const Rules::Bar bar = Rules::describe(state, std::nullopt, std::nullopt);
        QTEST(bar.caret.title, "caret");
        // The expected detail is built from the row's own inputs, so a swapped line and column
        // would show in the first row, where 12 and 5 differ. The second row, with 1 and 1, could
        // not tell.
        QCOMPARE(bar.caret.detail, QStringLiteral("Cursor position · line %1, column %2")
                                       .arg(state.editorStatus.line)
                                       .arg(state.editorStatus.column));
        QCOMPARE(bar.lineEnding.title, state.editorStatus.lineEnding);
        QCOMPARE(bar.lineEnding.detail, QStringLiteral("Line endings · ") + state.editorStatus.lineEnding);
        QCOMPARE(bar.encoding.title, QStringLiteral("UTF-8"));
        QCOMPARE(bar.encoding.detail, QStringLiteral("Document encoding · UTF-8"));
        QTEST(bar.indentation.title, "indentation");
        QTEST(bar.indentation.detail, "indentationDetail");
        // Without bundle values the version shows em dashes.
        QCOMPARE(bar.version.title, QStringLiteral("Corvel —"));
        QCOMPARE(bar.version.detail, QStringLiteral("Corvel — · build —"));
        // Each missing value falls back by itself: a known version still shows beside a dash for
        // the build.
        QCOMPARE(Rules::version(QStringLiteral("2.0"), std::nullopt).detail, QStringLiteral("Corvel 2.0 · build —"));
    }

    // The status is taken apart at " · ". Exactly two parts give a short label, the last name of
    // the path with the version in brackets; another number of parts is shown unchanged. The mode
    // can override this before the status is looked at.
    void environmentText_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("hasVenv");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        // The embedded interpreter ignores the status, which names 3.12 here while the text says
        // 3.11.
        QTest::newRow("embedded") << Mode::embedded << false << QStringLiteral("Python 3.12 · /p/.venv")
                                  << QStringLiteral("Embedded [3.11]");
        // A missing environment outranks a status that would split well into two parts.
        QTest::newRow(".venv missing") << Mode::helperVirtualEnvironment << false
                                       << QStringLiteral("Python 3.12 · /p/.venv") << QStringLiteral(".venv missing");
        // "Python 3.12.1" loses its first word and becomes [3.12.1], and "/p/.venv" is cut to
        // ".venv".
        QTest::newRow("two parts") << Mode::helperVirtualEnvironment << true << QStringLiteral("Python 3.12.1 · /p/.venv")
                                   << QStringLiteral(".venv [3.12.1]");
        // hasVenv is false here too, but it matters only in the .venv mode; a custom interpreter
        // is still named from its path, "/usr/bin/python3" giving "python3".
        QTest::newRow("custom, two parts") << Mode::custom << false << QStringLiteral("Python 3.10 · /usr/bin/python3")
                                           << QStringLiteral("python3 [3.10]");
        // A progress message has no separator, so it must come through whole.
        QTest::newRow("one part") << Mode::custom << false << QStringLiteral("Checking project environment…")
                                  << QStringLiteral("Checking project environment…");
        // Two separators make three parts, so it is unclear which part is the path and the text
        // stays whole.
        QTest::newRow("three parts") << Mode::custom << false << QStringLiteral("Python 3.10 · /a · /b")
                                     << QStringLiteral("Python 3.10 · /a · /b");
    }
    void environmentText()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, hasVenv);
        QFETCH(QString, status);
        QTEST(Rules::environmentText(mode, hasVenv, status), "text");
    }

    // The four tooltips and actions, clicked on the bar over the model.
    void environmentButton_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("preparing");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<Rules::EnvironmentAction>("action");
        using Action = Rules::EnvironmentAction;
        // Preparing wins over the missing-.venv warning: the helper is on and the mode is the same
        // as in the third row, yet no action is offered.
        QTest::newRow("preparing") << Mode::helperVirtualEnvironment << true << true
                                   << QStringLiteral("Preparing the project .venv") << Action::nothing;
        QTest::newRow("embedded") << Mode::embedded << false << false << QStringLiteral("Open project Interpreter settings")
                                  << Action::presentProjectSettings;
        // These last two rows differ only in the helper, which decides whether a click creates the
        // environment or first leads to the helper set-up.
        QTest::newRow("warning, helper on")
            << Mode::helperVirtualEnvironment << false << true
            << QStringLiteral("Create the project .venv and install pytest, coverage, and editor tools")
            << Action::prepareProjectEnvironment;
        QTest::newRow("warning, helper off") << Mode::helperVirtualEnvironment << false << false
                                             << QStringLiteral("Set up Corvel Helper to create the project .venv")
                                             << Action::presentHelperSetup;
    }
    // Sets up the three inputs, checks how the button looks, then clicks it and checks all three
    // possible effects. Comparing every effect in every row means a click that does the wrong
    // thing, or one thing too many, fails as well.
    void environmentButton()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, preparing);
        QFETCH(bool, helper);
        QFETCH(Rules::EnvironmentAction, action);
        ShownBar shown;
        CorvelNativeWorkspaceModel& model = *shown.model;
        model.updateHelper([&](CorvelWorkspaceHelperState& state) { state.helperAvailable = helper; });
        updatePackages(model, [&](CorvelWorkspacePackagesState& packages) { packages.environmentPreparing = preparing; });
        // The mode comes last because setMode publishes the project and packages slices again, so
        // the bar is read after it has seen all three inputs.
        shown.setMode(mode);
        CorvelStatusItem* button = shown.bar->environmentButton();
        QTEST(button->toolTip(), "tooltip");
        QCOMPARE(button->isEnabled(), !preparing);
        QCOMPARE(shown.bar->shown().environmentAction, action);
        const QColor gold = WindowTest::ink().palette.gold;
        // The fixture's project has no .venv, so the .venv mode by itself means a warning, also
        // while the environment is being prepared. Gold text and a filled tile have to appear
        // together or not at all.
        const bool warning = mode == Mode::helperVirtualEnvironment;
        QCOMPARE(button->colour() == gold, warning);
        QCOMPARE(button->fill().has_value(), warning);
        if (mode == Mode::embedded) {
            QCOMPARE(button->text(), QStringLiteral("Embedded [3.11]"));
        } else {
            QCOMPARE(button->text(), QStringLiteral(".venv missing"));
        }

        // In the preparing row the button is disabled, so the click must leave all three effects
        // below untouched.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(model.projectSetup().state().projectSettingsPresented, action == Rules::EnvironmentAction::presentProjectSettings);
        // The fixture's set-up records its calls. The whole list is compared, so a second
        // "prepare" would fail as surely as a missing one.
        QCOMPARE(shown.fixture.environmentSetup->calls,
                 action == Rules::EnvironmentAction::prepareProjectEnvironment ? QStringList{QStringLiteral("prepare")}
                                                                                : QStringList{});
        QCOMPARE(model.helperSetup().state().presented, action == Rules::EnvironmentAction::presentHelperSetup);
    }

    // Changes one slice after another and reads the buttons straight after each update, without
    // running the event loop. The bar therefore has to take in a change before the update call
    // returns.
    void barFollowsModel()
    {
        ShownBar shown;
        CorvelNativeWorkspaceModel& model = *shown.model;
        CorvelNativeStatusBar& bar = *shown.bar;
        model.updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus = {12, 5, QStringLiteral("LF"), true, 4};
            editor.isDirty = true;
        });
        QCOMPARE(bar.caretButton()->text(), QStringLiteral("12:5"));
        QCOMPARE(bar.indentationButton()->text(), QStringLiteral("4 spaces"));
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Current File — modified"));
        QCOMPARE(bar.helperButton()->text(), QStringLiteral("Helper off"));
        QCOMPARE(bar.helperButton()->toolTip(), QStringLiteral("Open Corvel Helper setup"));

        // A caret move reaches the caret's item; one that comes with another
        // change of the slice reaches that change's items too.
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 30; });
        QCOMPARE(bar.caretButton()->text(), QStringLiteral("30:5"));
        QCOMPARE(bar.caretButton()->toolTip(), QStringLiteral("Cursor position · line 30, column 5"));
        // The description the bar keeps must follow a pure caret move too, and not just the
        // button's text and tooltip.
        QCOMPARE(bar.shown().caret.title, QStringLiteral("30:5"));
        // Caret, line ending and unsaved mark change in one update. If the bar treated this as a
        // caret move only, "LF" and the modified text would stay behind.
        model.updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus.column = 2;
            editor.editorStatus.lineEnding = QStringLiteral("CRLF");
            editor.isDirty = false;
        });
        QCOMPARE(bar.caretButton()->text(), QStringLiteral("30:2"));
        QCOMPARE(bar.lineEndingButton()->text(), QStringLiteral("CRLF"));
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Corvel Helper is not running"));
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.isDirty = true; });
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Current File — modified"));

        // The Results button only while the dock is closed; it reopens the last surface.
        model.showResultsSurface(CorvelResultsSurface::tests);
        QVERIFY(!bar.resultsButton()->isVisible());
        // An empty optional stands for a closed dock.
        model.updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface.reset(); });
        QVERIFY(bar.resultsButton()->isVisible());
        QCOMPARE(bar.resultsButton()->toolTip(), QStringLiteral("Show Results"));
        QTest::mouseClick(bar.resultsButton(), Qt::LeftButton);
        // Both sides have to be the same optional type for QCOMPARE, hence the explicit conversion
        // to CorvelResultsSurface.
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::tests)));
        QVERIFY(!bar.resultsButton()->isVisible());

        // Helper on: the green dot's text; the status button opens the set-up.
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.isDirty = false; });
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        QCOMPARE(bar.helperButton()->text(), QStringLiteral("Helper on"));
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Corvel Helper is running"));
        QTest::mouseClick(bar.statusButton(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(model.helperSetup().state().presented);
    }

    // Follows one popover through open, close by its own button, open again and close by code,
    // then checks wrapping on a popover made by hand.
    void popover()
    {
        ShownBar shown;
        CorvelStatusInfoButton* caret = shown.bar->caretButton();
        QVERIFY(!caret->isPresented());
        QTest::mouseClick(caret, Qt::LeftButton);
        QVERIFY(caret->isPresented());
        CorvelStatusPopover* popover = caret->popover();
        QVERIFY(CorvelTest::waitForWindowExposed(popover));
        QVERIFY(popover->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(popover->label()->text(), QStringLiteral("Cursor position · line 1, column 1"));
        // Plain text keeps anything that looks like markup in a detail from being interpreted.
        QCOMPARE(popover->label()->textFormat(), Qt::PlainText);
        // Above its button.
        QVERIFY(popover->geometry().bottom() < caret->mapToGlobal(QPoint(0, 0)).y());
        // A click on its button closes it, and it stays closed.
        QTest::mouseClick(popover->windowHandle(), Qt::LeftButton, {},
                          popover->mapFromGlobal(caret->mapToGlobal(caret->rect().center())));
        QTRY_VERIFY(!caret->isPresented());
        // Lets events already queued run, so that a reopening caused by the same click would show
        // before the next check.
        QTest::qWait(0);
        QVERIFY(!caret->isPresented());
        // And a second click opens it again.
        QTest::mouseClick(caret, Qt::LeftButton);
        QVERIFY(caret->isPresented());
        caret->popover()->close();
        QTRY_VERIFY(!caret->isPresented());

        // A long text wraps at 300.
        CorvelStatusPopover wide(QString(40, u'w') + u' ' + QString(40, u'w') + u' ' + QString(40, u'w'),
                                 WindowTest::ink());
        wide.showAbove(shown.bar->versionButton());
        QVERIFY(CorvelTest::waitForWindowExposed(&wide));
        QCOMPARE(wide.label()->width(), CorvelStatusPopover::maximumTextWidth);
        // Three long words parted by spaces give the label places to break; a height above two
        // lines shows that it did wrap.
        QVERIFY(wide.label()->height() > 2 * wide.label()->fontMetrics().height());
        wide.close();
    }

    // A caret move lays the bar out again only when the caret's text needs
    // more room than it had in this file (a column of more digits), not at
    // every key, nor when it goes back to fewer digits ("11:9" to "5:1");
    // another file gives it its own width again.
    void caretLaysOutOnlyWhenWider()
    {
        ShownBar shown;
        const auto moveTo = [&](qint64 column) {
            shown.model->updateEditor([&](CorvelWorkspaceEditorState& editor) {
                editor.editorStatus = {12, column, QStringLiteral("LF"), true, 4};
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        // Counts layout requests that reach the bar. It returns false so the bar still receives
        // them and really lays itself out.
        struct Requests : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::LayoutRequest;
                return false;
            }
        } requests;
        // Sets the starting width, that of "12:9", before the filter is installed, so the first
        // layout is not counted.
        moveTo(9);
        shown.bar->installEventFilter(&requests);
        CorvelStatusInfoButton* caret = shown.bar->caretButton();
        // The width an item asks for: the advance of its text plus one pixel.
        const auto textWidth = [&](qint64 column) {
            return caret->fontMetrics().horizontalAdvance(QStringLiteral("12:") + QString::number(column)) + 1;
        };
        // From "12:9", column 10 needs another digit and lays out; 11 and 12 fit the same room; 9
        // and 8 leave room over. 100 is wider than anything so far and lays out again, and 7 then
        // fits easily.
        const QList<std::pair<qint64, bool>> moves{{10, true}, {11, false}, {12, false}, {9, false}, {8, false},
                                                   {100, true}, {7, false}};
        for (const auto& [column, laidOut] : moves) {
            requests.count = 0;
            moveTo(column);
            QCOMPARE(caret->text(), QStringLiteral("12:") + QString::number(column));
            // Only whether a request came is checked, since one change may cause several.
            QCOMPARE(requests.count > 0, laidOut);
        }
        // The caret now reads "12:7" but still asks for the width of "12:100", the widest text
        // shown in this file.
        QCOMPARE(caret->sizeHint().width(), textWidth(100));

        requests.count = 0;
        // Only the selected file changes and the caret stays at 12:7, so the new layout can come
        // only from the kept width being dropped, down to that of "12:7".
        const QString other = shown.fixture.path(QStringLiteral("other.py"));
        shown.model->updateDocuments(
            [&](CorvelWorkspaceDocumentsState& documents) { documents.selectedFileURL = QUrl::fromLocalFile(other); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(requests.count > 0);
        QCOMPARE(caret->sizeHint().width(), textWidth(7));
    }

    // The bar's card, drawn from its corners and whole pixels, is the card
    // its paths draw: whole, under the caret's text (redrawn at every key)
    // and at a corner.
    void cardDrawnInPieces_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("whole bar") << QStringLiteral("whole");
        QTest::newRow("caret text") << QStringLiteral("caret");
        QTest::newRow("left end") << QStringLiteral("left");
        QTest::newRow("right end") << QStringLiteral("right");
    }

    // Paints the expected card with one filled and one stroked path, lets the bar draw just the
    // region under test, and compares the two inside that region.
    void cardDrawnInPieces()
    {
        QFETCH(QString, part);
        ShownBar shown;
        CorvelNativeStatusBar& bar = *shown.bar;
        const QRect whole = bar.rect();
        // Each end is 14 pixels wide, enough to hold the whole corner of radius 9 and some of the
        // straight edge beside it.
        const QRect region = part == QLatin1String("caret")  ? bar.caretButton()->geometry()
                             : part == QLatin1String("left")  ? QRect(0, 0, 14, whole.height())
                             : part == QLatin1String("right") ? QRect(whole.width() - 14, 0, 14, whole.height())
                                                              : whole;
        QVERIFY(!region.isEmpty());
        const CorvelInk ink = WindowTest::ink();
        QImage drawn(whole.size(), QImage::Format_ARGB32_Premultiplied);
        // Both images start with the canvas colour, because the card leaves the area outside its
        // rounded corners uncovered.
        drawn.fill(ink.palette.canvas);
        // Empty flags leave out the child items and the window background, so only the bar's own
        // painting is compared. The offset equals the region's corner, which keeps every pixel at
        // the same coordinates as in the expected image.
        bar.render(&drawn, region.topLeft(), QRegion(region), QWidget::RenderFlags());

        QImage expected(whole.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(ink.palette.canvas);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath card;
            card.addRoundedRect(QRectF(whole), 9, 9);
            painter.fillPath(card, ink.palette.panel);
            painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
            painter.setBrush(Qt::NoBrush);
            // A pen one pixel wide is centred on its path. Moving the path in by 0.5 makes the
            // left line cover exactly 0 to 1, and the radius shrinks by the same half, from 9 to
            // 8.5, to stay concentric with the fill.
            painter.drawRoundedRect(QRectF(whole).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        }
        int differing = 0;
        // Pixels outside the region hold only the canvas fill in the drawn image, so they are not
        // compared. QRect's bottom() and right() are the last pixels inside, hence the inclusive
        // loops.
        for (int y = region.top(); y <= region.bottom(); ++y) {
            for (int x = region.left(); x <= region.right(); ++x) {
                if (!WindowTest::near(drawn.pixelColor(x, y), expected.pixelColor(x, y), 1)) {
                    ++differing;
                }
            }
        }
        QCOMPARE(differing, 0);
    }

    // The caret's item, repainted at every move, paints the card's colour
    // under its text itself: a move repaints it alone, and it looks as it
    // does drawn with the bar, in every theme's ink.
    void theCaretRepaintsAlone()
    {
        ShownBar shown;
        CorvelNativeStatusBar& bar = *shown.bar;
        CorvelStatusInfoButton* caret = bar.caretButton();
        // Installed on the application, the filter sees the paints of every widget and counts them
        // by receiver. Returning false lets each paint go ahead.
        struct Paints : QObject {
            QHash<QObject*, int> count;
            bool eventFilter(QObject* object, QEvent* event) override
            {
                count[object] += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        // A move to a line of two digits widens it once; one among them is the move of every key.
        QCoreApplication::instance()->installEventFilter(&paints);
        // From "1:1" to "40:1" the item has to grow, which may repaint the bar too. That paint is
        // waited for and the counts cleared, so that only the next move is measured.
        shown.model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 40; });
        QTRY_VERIFY(paints.count.value(caret) > 0);
        paints.count.clear();
        // "41:1" has as many characters as "40:1", so no new layout is needed: exactly one paint
        // of the caret and none of the bar.
        shown.model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 41; });
        QTRY_COMPARE(paints.count.value(caret), 1);
        QCOMPARE(paints.count.value(&bar), 0);
        // The filter has to go before the grabs below, which paint as well, and before the local
        // object it points to ends.
        QCoreApplication::instance()->removeEventFilter(&paints);

        for (const CorvelAppTheme theme : CorvelAppThemes::allCases()) {
            bar.setInk(CorvelInk{CorvelAppThemes::palette(theme)});
            // Grabbed alone, the item has no bar behind it, so the pictures match only if it
            // paints the card's colour itself. setInk must therefore also reach the ground colour
            // that the item keeps.
            const QImage alone = caret->grab().toImage();
            const QImage within = bar.grab(caret->geometry()).toImage();
            QCOMPARE(alone.size(), within.size());
            int differing = 0;
            for (int y = 0; y < alone.height(); ++y) {
                for (int x = 0; x < alone.width(); ++x) {
                    differing += !WindowTest::near(alone.pixelColor(x, y), within.pixelColor(x, y), 1);
                }
            }
            QCOMPARE(differing, 0);
        }
    }

    // An item keeps the shaping of its text for its width and its drawing,
    // and draws it as the text drawn centred on one line in the room:
    // placed, cut and elided alike, in the font it has when drawn.
    void itemDrawsItsTextAsATextLine_data()
    {
        // In these rows a width of 0 means the width the item asks for, and 0.0 points means the
        // font is left as it is.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("elide");
        QTest::addColumn<qreal>("points");
        QTest::newRow("the caret's text") << QStringLiteral("128:17") << 0 << int(Qt::ElideNone) << 0.0;
        // Too narrow and without eliding, the text is simply cut at the edge of the item.
        QTest::newRow("wider than its room") << QStringLiteral("Python 3.11 (project environment)") << 60
                                             << int(Qt::ElideNone) << 0.0;
        QTest::newRow("elided") << QStringLiteral("Python 3.11 (project environment)") << 80 << int(Qt::ElideRight)
                                << 0.0;
        // On a single line the break is drawn as a space, so the item must not start a second
        // line.
        QTest::newRow("a line break") << QStringLiteral("one\ntwo") << 0 << int(Qt::ElideNone) << 0.0;
        // The font changes after the text was set, so shaping kept from the old font must not be
        // used for the drawing.
        QTest::newRow("a font set after the text") << QStringLiteral("UTF-8 \u00b7 gjpq") << 0 << int(Qt::ElideNone)
                                                   << 14.0;
    }

    void itemDrawsItsTextAsATextLine()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, elide);
        QFETCH(qreal, points);
        const QColor ground(30, 32, 36);
        const QColor colour(220, 200, 120);
        CorvelStatusItem item;
        item.setElideMode(Qt::TextElideMode(elide));
        item.setOpaqueBackground(ground);
        item.setColour(colour);
        item.setText(text);
        // Measured before any font change below, so it fits the size hint only in the rows that
        // keep the font.
        const int natural = item.fontMetrics().horizontalAdvance(text);
        if (points > 0) {
            QFont font = item.font();
            font.setPointSizeF(points);
            item.setFont(font);
        }
        item.resize(width > 0 ? width : item.sizeHint().width(), 22);
        if (points == 0) {
            // The width it asks for is the text's own.
            QCOMPARE(item.sizeHint().width(), natural + 1);
        }
        // The picture is converted to the expected image's format because the two are compared as
        // whole images, exactly and with no tolerance.
        const QImage drawn = item.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage expected(item.size(), QImage::Format_RGB32);
        expected.fill(ground);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(item.font());
            painter.setPen(colour);
            // The expected text is shortened with the same metrics and width the item has when
            // drawn; without eliding the full text is passed and the rectangle cuts it.
            const QString shown = elide == Qt::ElideNone
                                      ? text
                                      : item.fontMetrics().elidedText(text, Qt::TextElideMode(elide), item.width());
            painter.drawText(QRectF(item.rect()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        }
        QCOMPARE(drawn, expected);
    }

    // The indentation button's popover over the bar, with the environment warning's tile.
    void popoverOverTheBar()
    {
        ShownBar shown;
        shown.model->updateEditor([](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus = {12, 5, QStringLiteral("LF"), true, 4};
            editor.isDirty = true;
        });
        // The project has no .venv, so this mode brings up the warning and its tile.
        shown.setMode(Mode::helperVirtualEnvironment);
        QTest::mouseClick(shown.bar->indentationButton(), Qt::LeftButton);
        CorvelStatusPopover* popover = shown.bar->indentationButton()->popover();
        QVERIFY(popover);
        QVERIFY(CorvelTest::waitForWindowExposed(popover));
        // The popover is a window of its own and does not appear in this grab, which shows the bar
        // alone while the popover is open.
        const QImage bar = shown.bar->grab().toImage();
        // The gold tile of the environment warning, at the button's middle left.
        CorvelStatusItem* environment = shown.bar->environmentButton();
        const QPoint tile = environment->mapTo(shown.bar.get(), QPoint(2, environment->height() / 2));
        const QColor panel = WindowTest::ink().palette.panel;
        // The tile is gold at 0.16 over the panel colour. The grab holds only the mixed result, so
        // the expected colour is mixed the same way before comparing, with some room for rounding.
        QVERIFY(WindowTest::near(bar.pixelColor(tile), WindowTest::blended(panel, WindowTest::ink().palette.gold, 0.16), 6));
        popover->close();
    }
};

CORVEL_TEST_CLASS(TestStatusBar)
#include "tst_status_bar.moc"
