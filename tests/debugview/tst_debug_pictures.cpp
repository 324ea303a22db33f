// Pictures of the debugger's views as they are drawn, checked at known
// places and written to the folder CORVEL_DEBUG_PICTURES names (as
// docs/debug-*.png); the empty and the conditional breakpoint's lists and
// the Evaluate Expression window are the end-to-end suite's, of the real
// window.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "DebugViewTestSupport.h"

#include "CorvelBookmarksPanel.h"
#include "CorvelElidedLabel.h"
#include "CorvelDebugSurface.h"
#include "CorvelEvaluateExpressionDialog.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSymbols.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelThemeManager.h"
#include "WorkspaceTestSupport.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A widget on the canvas ground, shown.
struct Framed {
    // Owns the content as well: adding it to the layout makes it a child of the frame, so it must
    // be made with new and not be deleted elsewhere. In the tests the Framed is declared after the
    // model, so the view goes before the model it refers to.
    std::unique_ptr<QWidget> frame;
    explicit Framed(QWidget* content, QSize size, const QColor& ground) : frame(std::make_unique<QWidget>())
    {
        frame->setObjectName(QStringLiteral("frame"));
        // The selector names the frame's object name, which keeps this background from applying to
        // the content inside.
        frame->setStyleSheet(QStringLiteral("QWidget#frame { background: %1; }").arg(corvelStyleColour(ground)));
        auto* layout = new QVBoxLayout(frame.get());
        // Without margins the content starts at the frame's corner, so fixed places in the picture
        // match places in the content.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        frame->resize(size);
        frame->show();
    }
};

// The colour most like `colour` in `area` of the picture is within `tolerance`.
bool shows(const QImage& picture, const QRect& area, const QColor& colour, int tolerance = 40)
{
    // An area wholly outside the picture becomes empty; the loops then do not run and the answer
    // is false.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            // The differences of red, green and blue are added up. At a tolerance of 40,
            // differences of 10, 20 and 10 still match, while 15, 15 and 11 make 41 and do not.
            if (std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                    std::abs(seen.blue() - colour.blue()) <=
                tolerance) {
                // One pixel is enough, so a thin symbol is found; a false result means that no
                // pixel of the area comes close.
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The tests show a view, wait until it is exposed and then grab it. Places to search are mostly
// worked out from the widgets' own geometry, mapped to the frame that was grabbed.
class TestDebugPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so the appearance is set before any of their widgets is made.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void bookmarks()
    {
        // The same panel is grabbed empty and then filled, so the red found later must come from
        // the entries.
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("app/main.py"), "import util\nprint(util.double(21))\n");
        fixture.write(QStringLiteral("app/util.py"), "def double(x):\n    y = x * 2\n    return y\n");
        const auto model = fixture.makeModel();
        auto* panel = new CorvelBookmarksPanel(*model, DebugViewTest::ink());
        Framed shown(panel, QSize(300, 200), DebugViewTest::ink().palette.panel);
        QVERIFY(CorvelTest::waitForWindowExposed(shown.frame.get()));
        const QImage empty = DebugViewTest::grab(shown.frame.get());
        // No entry: no breakpoint red anywhere under the bar.
        QVERIFY(!shows(empty, QRect(0, 30, 300, 170), CorvelBookmarksPanel::breakpointRed()));

        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("app/util.py")), 2);
        // first() is the breakpoint in util.py because it is the only one so far; the condition
        // has to be set before the one in main.py is added.
        model->marks().setBreakpointCondition(model->marks().breakpoints().first(), QStringLiteral("x > 20"));
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("app/main.py")), 2);
        model->openFile(fixture.url(QStringLiteral("app/main.py")));
        // The bookmark goes to the cursor's place in the selected file, so the selection must have
        // arrived and the line must be set before it is toggled.
        QTRY_VERIFY(model->documents().selectedFileURL);
        model->updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 1; });
        model->marks().toggleBookmarkAtCursor();
        // Two breakpoints and one bookmark.
        QCOMPARE(panel->rows().size(), 3);
        // The rows exist before they are shown; a picture taken too early would miss them.
        QTRY_VERIFY(panel->rows().last()->isVisible());
        const QImage listed = DebugViewTest::grab(shown.frame.get());
        // Each row's symbol in its kind's colour, at the row's leading edge.
        for (CorvelBookmarkRow* row : panel->rows()) {
            // Starts 8 pixels into the row. int() cuts off a fraction of the symbol's side, so one
            // pixel is added to cover it whole.
            const QRect at(row->mapTo(shown.frame.get(), QPoint(8, 0)),
                           QSize(int(CorvelSymbols::side(10)) + 1, CorvelBookmarkRow::rowHeight));
            const QColor colour = row->bookmark().kind == CorvelBookmark::Kind::breakpoint
                                      ? CorvelBookmarksPanel::breakpointRed()
                                      : DebugViewTest::ink().palette.gold;
            // The entry's id in the message tells which row failed.
            QVERIFY2(shows(listed, at, colour), qPrintable(row->bookmark().id()));
        }
    }

    void pdbBody()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "import util\nprint(util.double(21))\n");
        fixture.write(QStringLiteral("util.py"), "def double(x):\n    y = x * 2\n    return y\n");
        const auto model = fixture.makeModel();
        model->marks().toggleBreakpoint(fixture.url(QStringLiteral("util.py")), 2);
        const QString util = fixture.path(QStringLiteral("util.py"));
        const QString text =
            QStringLiteral("Visual debugger unavailable; using the interactive pdb fallback.\n/bin/bash · ") +
            fixture.projectPath() + QStringLiteral("\n$ env '/usr/bin/python3' -m pdb -c 'break ") + util +
            QStringLiteral(":2' -c 'continue' '") + fixture.path(QStringLiteral("main.py")) +
            QStringLiteral("'\nBreakpoint 1 at ") + util + QStringLiteral(":2\n> ") + util +
            QStringLiteral("(2)double()\n-> y = x * 2\n(Pdb) p x\n21\n(Pdb) ");
        updateTerminals(*model, [&](CorvelWorkspaceTerminalState& terminals) {
            CorvelTerminalModeState& debug = terminals.terminalStates[CorvelResultsSurface::debug];
            debug.output = text;
            debug.isRunning = true;
            ++terminals.terminalRevision;
        });
        // No pdb runs here, so the location is set by hand to match the stop in the transcript.
        // The status text below is made from it.
        updateDebugging(*model, [&](CorvelWorkspaceDebugState& debug) {
            debug.location = CorvelDebugLocation{fixture.url(QStringLiteral("util.py")), 2};
        });
        auto* surface = new CorvelDebugSurface(*model, DebugViewTest::ink());
        surface->setBody(new CorvelTerminalSurface(*model, CorvelResultsSurface::debug, DebugViewTest::ink()));
        Framed shown(surface, QSize(900, 300), DebugViewTest::ink().palette.canvas);
        QVERIFY(CorvelTest::waitForWindowExposed(shown.frame.get()));
        // Waiting for the text also makes sure that the picture is taken with the chip up to date.
        QTRY_COMPARE(surface->statusLabel()->text(), QStringLiteral("Paused · util.py:2"));
        QVERIFY(!surface->isCompact());
        const QImage picture = DebugViewTest::save(shown.frame.get(), QStringLiteral("pdb"));
        // The paused chip is gold.
        const QRect chip(surface->statusLabel()->mapTo(shown.frame.get(), QPoint(0, 0)),
                         surface->statusLabel()->size());
        // The wider tolerance accepts a gold that is off by up to 20 in each channel.
        QVERIFY(shows(picture, chip, DebugViewTest::ink().palette.gold, 60));
    }

    void dialog()
    {
        QWidget window;
        window.resize(700, 400);
        window.show();
        // A QPointer turns null when the dialog is destroyed, which the last check relies on; a
        // plain pointer would be left dangling.
        const QPointer<CorvelEvaluateExpressionDialog> dialog = CorvelEvaluateExpressionDialog::ask(&window, {});
        QVERIFY(CorvelTest::waitForWindowExposed(dialog));
        QTest::keyClicks(dialog->field(), QStringLiteral("len(items) * 2"));
        const QImage picture = DebugViewTest::grab(dialog);
        QVERIFY(picture.width() >= 360);
        // The field is where it is laid out, 360 by 24.
        QCOMPARE(dialog->field()->size(), QSize(360, 24));
        QTest::keyClick(dialog->field(), Qt::Key_Escape);
        // Hiding would not be enough: this passes once the dialog object has been deleted.
        QTRY_VERIFY(!dialog);  // closed, and gone with its closing
    }
};

CORVEL_TEST_CLASS(TestDebugPictures)
#include "tst_debug_pictures.moc"
