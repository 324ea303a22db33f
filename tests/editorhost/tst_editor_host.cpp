// The host's appearance from preferences, theme and palette, and a picture
// of the whole editor: a highlighted, folded Python file with the gutter's
// markers.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "EditorHostTestSupport.h"

#include "CorvelSystemColors.h"
#include "CorvelThemeManager.h"

#include <QImage>
#include <QScrollBar>

// Drives a real editor fixture and checks what reaches the text view and the gutter, first through
// widget properties and then through the pixels of a grabbed image. Each test builds its own
// fixture and must start it before touching the coordinator, view or ruler. Model changes such as
// a debugger location or diagnostics travel through the coordinator to the ruler, so the picture
// test lets the event loop run before it looks. The image is compared with geometry and colours
// asked of the live ruler, which keeps the checks independent of the theme in use.
class TestEditorHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each call is compared with the one before it, so the order of the steps matters: every step
    // alters one input, and a true result is put down to that input alone.
    void theAppearanceIsAppliedOnlyWhenItChanges()
    {
        EditorFixture f;
        f.start();
        Coordinator& c = f.coordinator();
        CorvelNativeEditorPreferences preferences;
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        const CorvelThemeManager& themes = CorvelThemeManager::shared();
        // The result is not checked, because it depends on what starting the editor has already
        // applied. This call only sets the baseline for the next one.
        c.applyAppearance(true, palette, preferences, themes);
        QVERIFY(!c.applyAppearance(true, palette, preferences, themes));
        QVERIFY(c.applyAppearance(false, palette, preferences, themes));
        QVERIFY(!f.ruler().isDark());
        // Going back to dark leaves the preferences as the only thing that varies from here on.
        QVERIFY(c.applyAppearance(true, palette, preferences, themes));
        QVERIFY(f.ruler().isDark());

        // A font below 8 points is shown at 8.
        preferences.fontSize = 4;
        QVERIFY(c.applyAppearance(true, palette, preferences, themes));
        QCOMPARE(f.view().font().pointSizeF(), 8.0);

        preferences.softWrap = true;
        QVERIFY(c.applyAppearance(true, palette, preferences, themes));
        QCOMPARE(f.view().lineWrapMode(), QPlainTextEdit::WidgetWidth);
        preferences.softWrap = false;
        QVERIFY(c.applyAppearance(true, palette, preferences, themes));
        QCOMPARE(f.view().lineWrapMode(), QPlainTextEdit::NoWrap);

        // Measured just before the switch, with the same font, so only the missing numbers can
        // account for a narrower gutter.
        const int withNumbers = f.ruler().sizeHint().width();
        preferences.lineNumbers = false;
        QVERIFY(c.applyAppearance(true, palette, preferences, themes));
        QVERIFY(f.ruler().sizeHint().width() < withNumbers);
    }

    void aScreenshotOfAFoldedPythonFile()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("test_shapes.py"),
                          "\"\"\"Shapes and their areas.\"\"\"\n"
                          "import math\n"
                          "\n"
                          "\n"
                          "class Circle:\n"
                          "    def __init__(self, radius: float) -> None:\n"
                          "        # keep the radius\n"
                          "        self.radius = radius\n"
                          "\n"
                          "    def area(self) -> float:\n"
                          "        return math.pi * self.radius ** 2\n"
                          "\n"
                          "\n"
                          "class TestCircle:\n"
                          "    def test_area(self):\n"
                          "        assert Circle(2).area() == 4 * math.pi\n"
                          "\n"
                          "    def test_label(self):\n"
                          "        label = f\"r={Circle(1).radius}\"\n"
                          "        assert label == 'r=1'\n"
                          "\n"
                          "\n"
                          "print(Circle(3).area(), [1, 2, 3])\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("test_shapes.py")));
        const QUrl url = f.workspace.url(QStringLiteral("test_shapes.py"));
        // Line numbers here are one-based: 11 is the return statement of area, 16 the assert of
        // test_area.
        f.model->marks().toggleBreakpoint(url, 11);
        updateDebugging(*f.model, [&](CorvelWorkspaceDebugState& debug) {
            debug.location = CorvelDebugLocation{url, 16};
        });
        CorvelProjectDiagnostic unused;
        unused.filePath = url.toLocalFile();
        unused.line = 19;
        unused.column = 9;
        unused.severity = QStringLiteral("warning");
        f.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = {unused}; });
        f.coordinator().toggleFold(6);  // __init__'s body
        f.view().setSelectedRange({int(f.view().string().lastIndexOf(u']')) + 1, 0});
        // The location arrives through the event loop, so wait for it; the plain comparisons below
        // do not retry.
        QTRY_COMPARE(f.ruler().debugLine(), std::optional<int>(16));
        f.editor->updateEditor();
        QCoreApplication::processEvents();

        QCOMPARE(f.ruler().foldedLines(), QSet<int>{6});
        QVERIFY(!f.view().document()->findBlockByNumber(6).isVisible());
        QCOMPARE(f.ruler().breakpointLines(), QSet<int>{11});
        QCOMPARE(f.ruler().runnableTests().value(14), QStringLiteral("test_shapes.py::TestCircle"));
        QCOMPARE(f.coordinator().delimiterRanges().size(), 2);

        // Later checks pair this one image with the ruler's current rectangles, so nothing after
        // it may scroll, fold or edit.
        const QImage shot = f.editor->grab().toImage();
        // The gutter's markers on their lines: the breakpoint, the warning,
        // the debugger's arrow and the run arrows of the test class and method.
        using Name = CorvelSystemColors::Name;
        CorvelLineNumberRulerView& ruler = f.ruler();
        const auto middle = [&](int line) {
            // QVERIFY2 leaves its function with a bare return, which a lambda returning a number
            // cannot contain, hence the inner one. A missing line is recorded as a failure, and
            // the outer lambda goes on with an empty rectangle.
            [&] { QVERIFY2(ruler.visibleBreakpointHitRects().contains(line), qPrintable(QString::number(line))); }();
            return ruler.visibleBreakpointHitRects().value(line).center().y();
        };
        const auto inGutter = [&](qreal x, int line) { return pixelAt(shot, f.editor.get(), &ruler, {x, middle(line)}); };
        const auto system = [&](Name name) { return CorvelSystemColors::color(name, ruler.isDark()); };
        QVERIFY(sameColour(inGutter(8, 11), system(Name::red)));
        QVERIFY(sameColour(inGutter(8, 19), system(Name::orange)));
        QVERIFY(sameColour(inGutter(7, 16), system(Name::yellow)));
        QVERIFY(sameColour(inGutter(35, 14), system(Name::green)));
        QVERIFY(sameColour(inGutter(35, 15), system(Name::green)));
        QVERIFY(sameColour(inGutter(8, 12), ruler.backgroundColor(), 2));
        QVERIFY(!ruler.visibleBreakpointHitRects().contains(7));  // folded away

        // The debugger's line is tinted yellow behind its text: within its
        // indentation the red rises above the blue, unlike the line above.
        const auto inText = [&](int line, int column) {
            QTextCursor cursor(f.view().document()->findBlockByNumber(line - 1));
            cursor.setPosition(cursor.position() + column);
            // The rectangle is in viewport coordinates, hence the viewport below. Two pixels to
            // the right keeps the sample off the caret position's edge.
            const QRect r = f.view().cursorRect(cursor);
            return pixelAt(shot, f.editor.get(), f.view().viewport(), QPointF(r.left() + 2, r.center().y()));
        };
        const QColor tinted = inText(16, 2);
        const QColor plain = inText(15, 2);
        // Comparing differences cancels the theme's own background: a plain 30, 30, 30 gives 0 and
        // a tinted 60, 55, 30 gives 30, which passes.
        QVERIFY2((tinted.red() - tinted.blue()) - (plain.red() - plain.blue()) > 12,
                 qPrintable(describe(tinted) + u' ' + describe(plain)));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3) {
            for (int x = 0; x < shot.width(); x += 3) {
                colours.insert(shot.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 20, "the editor drew next to nothing");
        QVERIFY(shot.save(QDir(CorvelTest::sandboxRoot()).filePath(QStringLiteral("editor-shot.png"))));
        // Where a developer wants to look at it.
        if (const QByteArray target = qgetenv("CORVEL_EDITOR_SHOT"); !target.isEmpty()) {
            // Qt picks the image format from the suffix, so a target without a known one fails the
            // test.
            QVERIFY(shot.save(QString::fromLocal8Bit(target)));
        }
    }

private:
    using Coordinator = CorvelNativeTextEditorCoordinator;
};

CORVEL_TEST_CLASS(TestEditorHost)
#include "tst_editor_host.moc"
