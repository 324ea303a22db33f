// The Run surface over a model's run slice, offscreen.
#include "CorvelActionEmptyState.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelRecoveryCard.h"
#include "CorvelRunSurface.h"
#include "CorvelTest.h"
#include "RunViewTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <cstdlib>

namespace {

// Drives a CorvelRunSurface through the run slice of a model and checks what it shows: empty
// state, output text and colours, running bar, input row, finish line, scrolling, selection and
// recovery card. Each test builds its own RunFixture, model and surface, changes the slice through
// updateRun, and lets the surface catch up, mostly with settle, before reading it. Colours are
// checked both in the text formats of the document and in a grabbed picture of the surface,
// against the obsidian palette made here. The tests with many lines use segments whose ids count
// upwards, because the first id tells whether older lines were cut off.
CorvelInk ink()
{
    return CorvelInk{CorvelAppThemes::palette(CorvelAppTheme::obsidian)};
}

// Waits until the surface shows what the model holds (it refreshes from a
// timer, every 33 ms while a run streams).
void settle(CorvelRunSurface& surface)
{
    // The macro keeps the event loop running between tries, which is what lets the refresh timer
    // fire. On a timeout it records the failure and leaves settle only, so the calling test goes
    // on to its next check.
    QTRY_VERIFY_WITH_TIMEOUT(!surface.hasPendingRefresh(), 5000);
}

// Two colours within `tolerance` per channel (antialiasing and blending).
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    // With the default tolerance, 100 against 102 passes and 100 against 103 does not. Alpha is
    // not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& colour)
{
    return colour.name();
}

// `over` at `alpha` on `under`.
QColor blended(const QColor& under, const QColor& over, double alpha)
{
    // Mixes each channel on its own, on the scale from 0 to 1. White at 0.085 over a channel of 0
    // gives 0.085, about 22 of 255. The result is opaque.
    return QColor::fromRgbF(under.redF() * (1 - alpha) + over.redF() * alpha,
                            under.greenF() * (1 - alpha) + over.greenF() * alpha,
                            under.blueF() * (1 - alpha) + over.blueF() * alpha);
}

QList<CorvelRunSegment> numbered(int first, int last)
{
    QList<CorvelRunSegment> segments;
    for (int i = first; i <= last; ++i) {
        segments.append({i, QStringLiteral("line %1").arg(i), false});
    }
    return segments;
}

}  // namespace

// The private slots run as separate tests, and a slot ending in _data fills the table for the slot
// it is named after, which then runs once for each row. The class has no fields, so nothing
// carries over from one test to the next.
class TestRunSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyStates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<std::optional<QString>>("footnote");
        const QString other = QStringLiteral("Run shows the output of a Python file. Select one to run it.");
        // An empty file name stands for no selection. It expects the same message as the text file
        // but no footnote, since there is no name to put in one.
        QTest::newRow("nothing selected") << QString() << other << QStringList{} << std::optional<QString>();
        QTest::newRow("text file") << QStringLiteral("notes.txt") << other << QStringList{}
                                   << std::optional<QString>(QStringLiteral("notes.txt is not a Python file."));
        // The extension is matched without regard to case, while the message and the button title
        // keep the name as it is written.
        QTest::newRow("python, any case") << QStringLiteral("Tool.PYW")
                                          << QStringLiteral("No output yet. Run Tool.PYW to see it here.")
                                          << QStringList{QStringLiteral("Run Tool.PYW")} << std::optional<QString>();
    }

    void emptyStates()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(QStringList, actions);
        QFETCH(std::optional<QString>, footnote);
        RunFixture fixture;
        // The file is on disk before the model is made, and is opened only once the model exists.
        // The row without a name skips both steps, so the model has nothing selected.
        if (!file.isEmpty()) {
            fixture.write(file, "print('x')\n");
        }
        auto model = fixture.makeModel();
        if (!file.isEmpty()) {
            RunFixture::openLoaded(*model, fixture.url(file), QStringLiteral("print('x')\n"));
        }
        CorvelRunSurface surface(model.get(), ink());
        settle(surface);
        QVERIFY(surface.showsEmptyState());
        QCOMPARE(surface.emptyState()->message(), message);
        QStringList titles;
        // The shortcut checks run once for each action, so the rows without actions pass through
        // here untested. The comparison of titles after the loop is what catches a missing or
        // extra action.
        for (const auto& action : surface.emptyState()->actions()) {
            titles.append(action.title);
            // The key the project window binds to Run, as the desktop writes it.
            QCOMPARE(action.shortcut, std::optional<QString>(QStringLiteral("Ctrl+R")));
            QCOMPARE(CorvelRunSurface::runShortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        }
        QCOMPARE(titles, actions);
        QCOMPARE(surface.emptyState()->footnote(), footnote);
    }

    // Takes one run through its whole life: started, waiting for input, answered, finished. Each
    // stage changes only some fields of the run state and builds on what the stage before left, so
    // the stages can't be reordered or split without setting up the rest again.
    void runningInputAndFinish()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(640, 300);
        surface.show();
        surface.activateWindow();
        // A widget reports focus only while its window is active, so the focus check on the input
        // field further down depends on this wait.
        QVERIFY(CorvelTest::waitForWindowActive(&surface));

        // A run that starts with no output shows the output area at once.
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.runningFileName = QStringLiteral("greet.py");
        });
        settle(surface);
        QVERIFY(!surface.showsEmptyState());
        QVERIFY(surface.showsRunningBar());
        QVERIFY(!surface.showsInputRow());
        QCOMPARE(surface.runningText(), QStringLiteral("Running greet.py"));
        QCOMPARE(surface.displayedLines().size(), 1);  // one blank row

        // A pending prompt swaps the bar for the input row, field focused.
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.output = QStringLiteral("Running greet.py…\nName? ");
            // The ids start at 0, so no marker for cut lines comes first and each segment's index
            // is also its block number: block 1 is the ">>>" line, block 2 the blank one, block 3
            // the error line. The ">>>" line gets the prompt colour from its text, as its flag is
            // false.
            run.runSegments = {{0, "Running greet.py…", false}, {1, ">>> 1 + 1", false}, {2, "", false},
                               {3, "Traceback (most recent call last):", true}, {4, "Name? ", false}};
            run.runInputPrompt = QStringLiteral("Name?");
            run.lastRunDuration = 3.0;  // of an earlier run: no finish line while running
        });
        settle(surface);
        QVERIFY(surface.showsInputRow());
        QVERIFY(!surface.showsRunningBar());
        QCOMPARE(surface.promptText(), QStringLiteral("Name?"));
        QVERIFY(surface.inputField()->hasFocus());
        QVERIFY(!surface.displayedLines().last().text.startsWith(QStringLiteral("Process finished")));
        QTextDocument* document = surface.outputView()->document();
        const auto colourOf = [&](int block) {
            // Reads the format of the first fragment only, so it must be given a block that has
            // text; an empty block has no fragment to read.
            return document->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(colourOf(1), CorvelRunSurface::colour(CorvelRunLine::Kind::prompt));
        QCOMPARE(colourOf(1), QColor::fromRgb(74, 222, 128));
        QCOMPARE(colourOf(3), QColor::fromRgb(229, 115, 90));
        QCOMPARE(document->findBlockByNumber(2).text(), QStringLiteral(" "));  // a blank line keeps its height

        // The drawn surface: the canvas behind the output, the separator
        // over the input row, the field on the panel colour.
        const QImage picture = surface.grab().toImage();
        const CorvelPalette palette = ink().palette;
        // mapTo turns a point of the view into one of the surface, which is what the picture
        // shows. These are logical pixels, so they match the pixels of the image at a device pixel
        // ratio of 1.
        const QPoint outputTop = surface.outputView()->mapTo(&surface, QPoint(surface.outputView()->width() / 2, 3));
        QVERIFY2(near(picture.pixelColor(outputTop), palette.canvas), qPrintable(describe(picture.pixelColor(outputTop))));
        QWidget* row = surface.inputField()->parentWidget();
        // The separator is the top pixel row of the input row itself. Three pixels further down,
        // the plain canvas colour has to be back, which shows that the line is thin.
        const QPoint separator = row->mapTo(&surface, QPoint(row->width() / 2, 0));
        const QColor separatorColour = blended(palette.canvas, Qt::white, 0.085);
        QVERIFY2(near(picture.pixelColor(separator), separatorColour),
                 qPrintable(describe(picture.pixelColor(separator)) + u' ' + describe(separatorColour)));
        const QPoint belowSeparator = row->mapTo(&surface, QPoint(row->width() / 2, 3));
        QVERIFY(near(picture.pixelColor(belowSeparator), palette.canvas));
        QLineEdit* field = surface.inputField();
        // Twelve pixels in from the right edge and halfway down: inside the border and away from
        // the left end, where text in the field starts.
        const QPoint fieldInside = field->mapTo(&surface, QPoint(field->width() - 12, field->height() / 2));
        QVERIFY2(near(picture.pixelColor(fieldInside), palette.panel), qPrintable(describe(picture.pixelColor(fieldInside))));
        // A copy for a person to look at, when asked for.
        if (const QString path = qEnvironmentVariable("CORVEL_RUN_SURFACE_PICTURE"); !path.isEmpty()) {
            QVERIFY(picture.save(path));
        }

        // An empty submission sends an empty line and clears the prompt.
        surface.inputField()->clear();
        // The key press is delivered before keyClick returns, and the two checks after it read the
        // model instead of the surface, so no settle is needed here.
        QTest::keyClick(surface.inputField(), Qt::Key_Return);
        QVERIFY(!model->runs().state().runInputPrompt);
        // Only the line break is added after "Name? ". The whole text is compared, so an echo of
        // anything else would show up.
        QCOMPARE(model->runs().state().output, QStringLiteral("Running greet.py…\nName? \n"));

        // The run ends: the finish line with its time, no running section.
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = false;
            // Replaces the 3.0 that was held back while the run went on. The finish line shows one
            // decimal, so 0.24 becomes "0.2s".
            run.lastRunDuration = 0.24;
        });
        settle(surface);
        QVERIFY(!surface.showsRunningBar() && !surface.showsInputRow());
        QCOMPARE(surface.displayedLines().last().text, QStringLiteral("Process finished · 0.2s"));
    }

    // The output page is made when output first shows, and shows it then
    // as one made with the surface would: the lines, scrolled to the end,
    // on the canvas.
    void outputPageWithTheFirstOutput()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(400, 200);
        surface.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&surface));
        settle(surface);
        QVERIFY(surface.showsEmptyState());
        // Looks for the widgets themselves instead of asking whether they are visible: a page that
        // was made early and kept hidden would fail here.
        QVERIFY(!surface.findChild<QPlainTextEdit*>());
        QVERIFY(!surface.findChild<QLineEdit*>());
        // These two can be asked before the output page exists, and answer with an empty text and
        // null.
        QCOMPARE(surface.runningText(), QString());
        QVERIFY(!surface.recoveryCard());

        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("x");
            // The shown lines come from the segments and not from the output text, which is just
            // "x" here. 200 lines are far more than fit into a surface 200 pixels high.
            run.runSegments = numbered(0, 199);
        });
        settle(surface);
        QVERIFY(!surface.showsEmptyState());
        QCOMPARE(surface.findChildren<QPlainTextEdit*>().size(), 1);
        QPlainTextEdit* output = surface.outputView();
        QVERIFY(output->isVisible());
        QCOMPARE(output->document()->findBlockByNumber(0).text(), QStringLiteral("line 0"));
        QCOMPARE(output->document()->blockCount(), surface.displayedLines().size());
        // Tried repeatedly, because the range of the scroll bar follows the layout of the text and
        // may settle after the lines are in place.
        QTRY_COMPARE(output->verticalScrollBar()->value(), output->verticalScrollBar()->maximum());
        // Without a real range the check before this one would prove nothing, as 0 equals 0 in a
        // view that can't scroll.
        QVERIFY(output->verticalScrollBar()->maximum() > 0);
        QVERIFY(surface.showsRunningBar());
        const QImage picture = surface.grab().toImage();
        const QPoint inside = output->mapTo(&surface, QPoint(output->width() / 2, 3));
        QVERIFY2(near(picture.pixelColor(inside), ink().palette.canvas), qPrintable(describe(picture.pixelColor(inside))));

        // A streaming run's output is shown at most every 33 ms, but its end
        // is not held back until the last refresh it scheduled comes due.
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.runSegments = numbered(0, 200); });
        // The change has to leave a refresh scheduled. The end of the run then arrives while that
        // one is still outstanding, which is the case this part is about.
        QVERIFY(surface.hasPendingRefresh());
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = false;
            run.runSegments = numbered(0, 201);
        });
        // Without waiting: what is due now, is done.
        QCoreApplication::processEvents();
        // A second round handles what the first one posted. settle would not do here: it waits up
        // to 5000 ms and would pass even if the end of the run were held back.
        QCoreApplication::processEvents();
        QVERIFY(!surface.hasPendingRefresh());
        // No duration was set for this run, so no finish line follows and the newest segment is
        // the last line shown.
        QCOMPARE(surface.displayedLines().last().text, QStringLiteral("line 201"));
        QVERIFY(!surface.showsRunningBar());
    }

    // Before each change that is checked, the bar is put back to 0, so that a scroll to the end
    // can be told from a position that was merely kept. The stages share one surface and have to
    // stay in this order.
    void scrollRules()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(400, 200);
        surface.show();
        QList<CorvelRunSegment> segments;
        for (int i = 0; i < 2000; ++i) {
            segments.append({i, QString::number(i), false});
        }
        updateRun(*model, [&](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("x");
            run.runSegments = segments;
        });
        settle(surface);
        QScrollBar* bar = surface.outputView()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());  // first shown
        bar->setValue(0);
        // At 2,000 segments new output leaves the position alone…
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            // One segment goes and one comes, so the list stays at 2,000 entries while its ids
            // move from 0–1999 to 1–2000. The number of segments alone doesn't tell that there is
            // new output.
            run.runSegments.removeFirst();
            run.runSegments.append({2000, "2000", false});
            run.output += u'y';
        });
        settle(surface);
        QCOMPARE(bar->value(), 0);
        // …the token always scrolls, and so does the end of the run.
        updateRun(*model, [](CorvelWorkspaceRunState& run) { ++run.scrollOutputToken; });
        settle(surface);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(0);
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = false; });
        settle(surface);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Output streaming in changes the shown text where it changed: what
    // the user selected stays selected.
    void selectionSurvivesStreaming_data()
    {
        QTest::addColumn<QList<CorvelRunSegment>>("before");
        QTest::addColumn<QList<CorvelRunSegment>>("after");
        QTest::addColumn<int>("selectedLine");  // index into `before`
        QTest::addColumn<bool>("toTheEnd");      // the selection runs to the end of the text
        const QList<CorvelRunSegment> first = numbered(0, 5);
        QTest::newRow("lines added") << first << numbered(0, 9) << 2 << false;
        // The selection ends where the text ends, which is exactly where new lines go in. It must
        // not stretch over them.
        QTest::newRow("last line selected, lines added") << first << numbered(0, 9) << 5 << true;
        QList<CorvelRunSegment> grown = first;
        grown.last().text += QStringLiteral(" and more");
        grown.append({6, "next", false});
        QTest::newRow("open line grows") << first << grown << 5 << false;
        QTest::newRow("oldest lines cut off") << first << numbered(2, 8) << 3 << false;
        QTest::newRow("cut off behind the marker already") << numbered(3, 8) << numbered(5, 12) << 4 << false;
        // Characters that would end a block of the shown text (a progress
        // line's carriage returns) stay inside their line's row.
        QList<CorvelRunSegment> returns = numbered(0, 5);
        returns[1].text = QStringLiteral("10%\r50%\r100%");
        returns[3].text = QStringLiteral("one\u2029two");
        QList<CorvelRunSegment> returnsCut = returns.mid(2);
        returnsCut.append({6, QStringLiteral("next\rline"), false});
        QTest::newRow("carriage returns, lines added") << returns << returns + QList<CorvelRunSegment>{{6, "x\r", false}}
                                                       << 4 << false;
        QTest::newRow("carriage returns, oldest cut off") << returns << returnsCut << 4 << false;
        QList<CorvelRunSegment> progress = numbered(0, 5);
        progress.last().text = QStringLiteral("10%");
        QList<CorvelRunSegment> progressed = progress;
        progressed.last().text += QStringLiteral("\r50%\r100%");
        progressed.append({6, "done", false});
        QTest::newRow("open line grows by carriage returns") << progress << progressed << 2 << false;
    }

    // Selects part of a line, streams the second list in and expects the same selected text. It
    // then compares the whole document with lines computed afresh from that list, so an update
    // made in place can't differ from a full rebuild in text, number of blocks or colour.
    void selectionSurvivesStreaming()
    {
        QFETCH(QList<CorvelRunSegment>, before);
        QFETCH(QList<CorvelRunSegment>, after);
        QFETCH(int, selectedLine);
        QFETCH(bool, toTheEnd);
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(500, 300);
        surface.show();
        updateRun(*model, [&](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("x");
            run.runSegments = before;
        });
        settle(surface);

        QPlainTextEdit* view = surface.outputView();
        // A first id of 1 or more means older lines were cut off, and a marker line then takes
        // block 0. Each segment sits one block further down in that case.
        const qsizetype markerLines = before.first().id >= 1 ? 1 : 0;
        QTextBlock block = view->document()->findBlockByNumber(int(markerLines + selectedLine));
        QTextCursor selection(view->document());
        selection.setPosition(block.position() + 2);
        // A block's length counts its closing separator, and characterCount counts the final one
        // too. Taking 1 off both ends the selection right behind the last visible character.
        selection.setPosition(toTheEnd ? view->document()->characterCount() - 1 : block.position() + block.length() - 1,
                              QTextCursor::KeepAnchor);
        // A view's cursor is handed over by copy, so a selection made on the local cursor counts
        // only once it is set, and has to be read back through textCursor().
        view->setTextCursor(selection);
        const QString selected = view->textCursor().selectedText();
        QVERIFY(!selected.isEmpty());
        QCOMPARE(selected, before.at(selectedLine).text.mid(2));

        updateRun(*model, [&](CorvelWorkspaceRunState& run) {
            run.runSegments = after;
            run.output += u'y';
        });
        settle(surface);
        QCOMPARE(view->textCursor().selectedText(), selected);
        // What is shown is what a fresh surface shows for the same lines:
        // one block per line, breaks inside a line shown as line breaks
        // within its row.
        QStringList expected;
        // No duration is passed because the run is still going, so no finish line is expected.
        for (const CorvelRunLine& line : CorvelRunLine::lines(after, model->runs().state().output, std::nullopt)) {
            QString text = line.text.isEmpty() ? QStringLiteral(" ") : line.text;
            // Carriage return and paragraph separator both turn into a line separator, which
            // breaks the row but not the block. "10%\r50%\r100%" stays one block with two breaks
            // in it.
            expected.append(text.replace(u'\r', QChar::LineSeparator).replace(QChar::ParagraphSeparator, QChar::LineSeparator));
        }
        QStringList blocks;
        for (QTextBlock shown = view->document()->begin(); shown.isValid(); shown = shown.next()) {
            blocks.append(shown.text());
        }
        QCOMPARE(blocks, expected);
        QCOMPARE(surface.displayedLines(), CorvelRunLine::lines(after, model->runs().state().output, std::nullopt));
        for (QTextBlock shown = view->document()->begin(); shown.isValid(); shown = shown.next()) {
            const CorvelRunLine& line = surface.displayedLines().at(shown.blockNumber());
            // Looks at each fragment and not just the first, because text added to a line in place
            // could carry a format of its own. The block number can index the shown lines since
            // the two lists were just found to match.
            for (auto it = shown.begin(); !it.atEnd(); ++it) {
                QCOMPARE(it.fragment().charFormat().foreground().color(), CorvelRunSurface::colour(line.kind));
            }
        }
    }

    // The surface is never shown here, yet it still has to follow the model. Only isRunning
    // changes between the two halves, so the same output gives no card during the run and one
    // after it.
    void recoveryCardFollowsAFailedRun()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("Error: Corvel Helper is not running\n");
        });
        settle(surface);
        QVERIFY(!surface.recoveryCard());  // not while running
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = false; });
        settle(surface);
        // Has to come first, as the checks after it follow the pointer, which is null when there
        // is no card.
        QVERIFY(surface.recoveryCard());
        QCOMPARE(surface.recoveryCard()->requirement()->kind(), CorvelProjectNeed::Case::helper);
        QCOMPARE(surface.recoveryCard()->title(), surface.recoveryCard()->requirement()->title());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
CORVEL_TEST_CLASS(TestRunSurface)
#include "tst_run_surface.moc"
