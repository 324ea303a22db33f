// The console target bar over a real workspace model of a temporary
// project: its target and status in each console state, as texts and as
// drawn pixels, and its fixed height under long names.
#include "CorvelConsoleTargetBar.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelElidedLabel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelSymbols.h"
#include "CorvelTest.h"
#include "ChromeTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QVBoxLayout>

namespace {

// Changes the console's entry in the model's terminal state and touches no other terminal. An
// empty `loaded` clears the loaded file, which is how the tests describe a fresh or stopped
// console.
void setConsole(CorvelNativeWorkspaceModel& model, bool running, const std::optional<QUrl>& loaded)
{
    updateTerminals(model, [&](CorvelWorkspaceTerminalState& terminals) {
        CorvelTerminalModeState& console = terminals.terminalStates[CorvelResultsSurface::console];
        console.executionRunning = running;
        console.loadedFileURL = loaded;
        // The revision goes up on each call, so the new state differs from the old one even when
        // both fields are set to the values they already had.
        ++terminals.terminalRevision;
    });
}

// The pixel drawn most strongly in `frame` over `ground`.
QColor strongestPixel(const QImage& image, const QRect& frame, const QColor& ground)
{
    QColor strongest = ground;
    // Starting below zero lets the first pixel win even when it equals the ground, so a later
    // pixel must really differ more to replace it.
    int best = -1;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green()) +
                                 std::abs(pixel.blue() - ground.blue());
            if (distance > best) {
                best = distance;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// Whether `pixel` is `colour` over `ground` at a coverage of at least 0.6
// (small glyphs and thin strokes seldom cover a whole pixel): the same
// mix in every channel, never beyond the colour itself.
bool drawnIn(const QColor& pixel, const QColor& ground, const QColor& colour)
{
    // The colour may be translucent, such as white at 0.5, so full coverage means the colour
    // already mixed with the ground, not its raw channels.
    const QColor full = ChromeTest::blended(ground, colour);
    const int channels[3][3] = {{pixel.red(), ground.red(), full.red()},
                                {pixel.green(), ground.green(), full.green()},
                                {pixel.blue(), ground.blue(), full.blue()}};
    // The channel with the widest span gives the steadiest estimate: an error of 1 shifts the
    // coverage by 0.005 over a span of 200, but by 0.1 over a span of 10.
    int widest = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::abs(channels[i][2] - channels[i][1]) > std::abs(channels[widest][2] - channels[widest][1])) {
            widest = i;
        }
    }
    const double coverage = double(channels[widest][0] - channels[widest][1]) /
                            double(channels[widest][2] - channels[widest][1]);
    // The upper bound leaves a little room for rounding. A pixel on the other side of the ground
    // has a negative coverage and fails the lower bound.
    if (coverage < 0.6 || coverage > 1.05) {
        return false;
    }
    // The widest channel matches by construction, so this tests the other two. At coverage 0.7, a
    // channel with ground 20 and full colour 120 should read 90, and values from 86 to 94 pass.
    for (const auto& channel : channels) {
        if (std::abs(channel[1] + coverage * (channel[2] - channel[1]) - channel[0]) > 4) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each test that needs a model makes its own project fixture and model, so no selection,
// configuration or console state is carried from one test to the next.
class TestConsoleTargetBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty `configuredScript` leaves the run target to the selected file, and an empty
    // `loadedFile` means that the console has loaded nothing.
    void states_data()
    {
        QTest::addColumn<QString>("selectedFile");
        QTest::addColumn<QString>("configuredScript");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("loadedFile");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");  // gold, or secondary (white at 0.5)
        QTest::addColumn<QString>("dot");     // none, gold or green

        QTest::newRow("a fresh console") << "main.py" << "" << false << "" << "main.py"
                                         << "Not loaded — press Run" << "gold" << "none";
        // A loaded file is set here as well, so the row fails if the loaded state wins over the
        // running one in the text or in the dot.
        QTest::newRow("running names the target, not the loaded file")
            << "main.py" << "" << true << "tools/old.py" << "main.py"
            << "Running: main.py · complete input in console" << "gold" << "gold";
        // Target and loaded file have different names, so a status built from the target by
        // mistake would be noticed.
        QTest::newRow("a loaded file by its last component")
            << "main.py" << "" << false << "tools/helper.py" << "main.py" << "Loaded: helper.py" << "secondary"
            << "green";
        QTest::newRow("no Python target") << "notes.txt" << "" << false << "" << "No Python target"
                                          << "Not loaded — press Run" << "gold" << "none";
        QTest::newRow("running without a Python target")
            << "notes.txt" << "" << true << "" << "No Python target"
            << "Running: No Python target · complete input in console" << "gold" << "gold";
        // The selected file is no Python file and would give "No Python target", so "serve.py" can
        // come only from the configuration. Its folder is dropped, as it is for a loaded file.
        QTest::newRow("the configured script is the target")
            << "notes.txt" << "tools/serve.py" << false << "tools/serve.py" << "serve.py" << "Loaded: serve.py"
            << "secondary" << "green";
        QTest::newRow("a file name that looks like markup stays text")
            << "<b>x.py" << "" << false << "<b>x.py" << "<b>x.py" << "Loaded: <b>x.py" << "secondary" << "green";
    }
    void states()
    {
        QFETCH(QString, selectedFile);
        QFETCH(QString, configuredScript);
        QFETCH(bool, running);
        QFETCH(QString, loadedFile);
        QFETCH(QString, target);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(QString, dot);

        WorkspaceFixture fixture;
        // The test itself writes just the selected file. The loaded file and the configured script
        // are passed on as paths.
        fixture.write(selectedFile, "x = 1\n");
        auto model = fixture.makeModel();
        const CorvelInk ink = ChromeTest::ink();
        // Built on a fresh console, so the row's state reaches it as a change.
        auto* bar = new CorvelConsoleTargetBar(*model, ink);
        ChromeTest::Host host(bar, QSize(640, CorvelConsoleTargetBar::barHeight));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(bar->statusLabel()->text(), QStringLiteral("Not loaded — press Run"));

        WorkspaceFixture::openLoaded(*model, fixture.url(selectedFile), QStringLiteral("x = 1\n"));
        // The selection may arrive after the call returns, so the test waits for it here. The text
        // comparisons further down do not wait and need it in place.
        QTRY_COMPARE(model->selectedFileURL(), std::optional(fixture.url(selectedFile)));
        if (!configuredScript.isEmpty()) {
            CorvelRunConfiguration configuration;
            configuration.id = QStringLiteral("serve");
            configuration.name = QStringLiteral("Serve");
            configuration.scriptRelativePath = configuredScript;
            // The configuration must be in the project before it is selected, because the
            // selection names it by its id alone.
            model->projectStore().project.runConfigurations = {configuration};
            model->runs().refreshToolbarRunConfigurations();
            model->runs().selectToolbarRunConfiguration(QStringLiteral("serve"));
        }
        // The console state comes last, and the comparisons after it read the bar at once: the bar
        // has to follow the model within this call, without a turn of the event loop.
        setConsole(*model, running, loadedFile.isEmpty() ? std::nullopt : std::optional(fixture.url(loadedFile)));

        QCOMPARE(bar->targetLabel()->text(), target);
        QCOMPARE(bar->statusLabel()->text(), status);
        const QColor textColour = colour == u"gold" ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
        QCOMPARE(bar->statusLabel()->colour(), textColour);
        QCOMPARE(bar->dotFrame().has_value(), dot != u"none");
        QCOMPARE(bar->height(), CorvelConsoleTargetBar::barHeight);

        const QImage image = host.picture();
        const QColor panel = ink.palette.panel;
        // x = 630 is near the right end of the 640 wide host, away from the symbol and the texts,
        // so the bare panel shows there. The lowest row at the same x carries the hairline
        // instead.
        CHROME_VERIFY_COLOUR(image.pixelColor(630, 3), panel);
        CHROME_VERIFY_COLOUR(image.pixelColor(630, CorvelConsoleTargetBar::barHeight - 1),
                             ChromeTest::blended(panel, CorvelWhite::at(CorvelWhite::hairline)));
        const QRect separator = bar->separatorFrame();
        QCOMPARE(separator.size(), QSize(1, 13));
        // The separator is one pixel wide, so its centre always lies on the line itself.
        CHROME_VERIFY_COLOUR(image.pixelColor(separator.center()),
                             ChromeTest::blended(panel, CorvelWhite::at(CorvelWhite::hairline)));
        // The symbol's thin strokes leave no fixed point that is sure to be covered, so the
        // strongest pixel in its frame stands for it.
        const QColor symbolPixel = strongestPixel(image, bar->symbolFrame(), panel);
        QVERIFY2(drawnIn(symbolPixel, panel, CorvelWhite::at(CorvelWhite::secondary)), qPrintable(symbolPixel.name()));
        if (const auto frame = bar->dotFrame()) {
            QCOMPARE(frame->size(), QSize(6, 6));
            // The dot stands before the status text, 7 points from it.
            QCOMPARE(bar->statusLabel()->geometry().left(), frame->right() + 1 + 7);
            // The centre of a 6 by 6 frame is two pixels in from its left and top edges, clear of
            // the smoothed rim, so the plain colour can be expected there.
            const QColor expected = dot == u"gold" ? ink.palette.gold : QColor(74, 222, 128);
            CHROME_VERIFY_COLOUR(image.pixelColor(frame->center()), expected);
        } else {
            // Without a dot the text moves up to the separator with the same gap of 7. right() is
            // the last pixel inside the frame, hence the + 1: a separator at x = 100 puts the
            // label at 108.
            QCOMPARE(bar->statusLabel()->geometry().left(), separator.right() + 1 + 7);
        }
        // The status text is drawn in its colour.
        const QColor textPixel = strongestPixel(image, bar->statusLabel()->geometry(), panel);
        QVERIFY2(drawnIn(textPixel, panel, textColour), qPrintable(textPixel.name()));
    }

    // A stopped console forgets its file: the status goes back, in place.
    void followsTheConsoleBackToNothing()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        auto model = fixture.makeModel();
        CorvelConsoleTargetBar bar(*model, ChromeTest::ink());
        // Kept to prove that the label is updated and not replaced, which would leave this pointer
        // stale.
        CorvelElidedLabel* const label = bar.statusLabel();
        setConsole(*model, false, fixture.url(QStringLiteral("main.py")));
        QCOMPARE(label->text(), QStringLiteral("Loaded: main.py"));
        QVERIFY(bar.dotFrame());
        setConsole(*model, false, std::nullopt);
        QCOMPARE(bar.statusLabel(), label);
        QCOMPARE(label->text(), QStringLiteral("Not loaded — press Run"));
        QVERIFY(!bar.dotFrame());
    }

    // The target follows the toolbar's run target when only the runs
    // announce it: no document or console change comes with it.
    void followsTheRunTargetAlone()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        fixture.write(QStringLiteral("tools/serve.py"), "y = 2\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
        QTRY_COMPARE(model->selectedFileURL(), std::optional(fixture.url(QStringLiteral("main.py"))));
        CorvelConsoleTargetBar bar(*model, ChromeTest::ink());
        QCOMPARE(bar.targetLabel()->text(), QStringLiteral("main.py"));

        CorvelRunConfiguration configuration;
        configuration.id = QStringLiteral("serve");
        configuration.name = QStringLiteral("Serve");
        configuration.scriptRelativePath = QStringLiteral("tools/serve.py");
        // Putting the configuration into the project does not choose it. Unlike states(), this
        // test does not refresh the toolbar's list, so the selection that follows is the one call
        // expected to move the target.
        model->projectStore().project.runConfigurations = {configuration};
        model->runs().selectToolbarRunConfiguration(QStringLiteral("serve"));
        QCOMPARE(bar.targetLabel()->text(), QStringLiteral("serve.py"));
        // Goes back from the configuration to the selected file, which has stayed main.py
        // throughout, so again no document change helps the bar.
        model->runs().useCurrentSelectedFile();
        QCOMPARE(bar.targetLabel()->text(), QStringLiteral("main.py"));
    }

    // Long names are cut to one line; the bar stays 27 points high.
    void longNamesKeepTheHeight()
    {
        WorkspaceFixture fixture;
        // The name has 53 + 150 + 3 = 206 characters: far too wide for the bar, yet below the 255
        // that common file systems allow for one name.
        const QString name = QStringLiteral("a_rather_long_module_name_that_goes_on_and_on_and_on_") +
                             QString(u'x').repeated(150) + QStringLiteral(".py");
        fixture.write(name, "x = 1\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(name), QStringLiteral("x = 1\n"));
        QTRY_COMPARE(model->selectedFileURL(), std::optional(fixture.url(name)));
        // While the console runs, the target's name stands in the status too, so this one state
        // makes both labels too long.
        setConsole(*model, true, std::nullopt);

        auto* stack = new CorvelConsoleStack(*model, ChromeTest::ink());
        ChromeTest::Host host(stack, QSize(480, 300));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        CorvelConsoleTargetBar* bar = stack->targetBar();
        QCOMPARE(bar->geometry(), QRect(0, 0, 480, CorvelConsoleTargetBar::barHeight));
        for (CorvelElidedLabel* label : {bar->targetLabel(), bar->statusLabel()}) {
            // Both labels must end before x = 470, which keeps at least ten pixels free at the
            // right edge.
            QVERIFY(label->geometry().right() < 480 - 10);
            // The ellipsis must be the last character, so the end of the text is what gets cut; a
            // cut in the middle would still show the ending.
            QVERIFY2(label->shownText().endsWith(u'…'), qPrintable(label->shownText()));
            // Exactly one line of the font: a label that wrapped its text would be taller.
            QCOMPARE(label->height(), label->fontMetrics().height());
        }
        // The console layout's slot takes the rest, right under the bar.
        QCOMPARE(stack->consoleLayout()->geometry(), QRect(0, CorvelConsoleTargetBar::barHeight, 480,
                                                           300 - CorvelConsoleTargetBar::barHeight));
    }

    // The factory puts the console's own layout under the bar.
    void stackHoldsTheConsoleLayout()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        auto* layout = new QWidget;
        // QPointer turns null when the widget is destroyed, so the test can watch for the deletion
        // without touching a dead object.
        QPointer<QWidget> watched(layout);
        QWidget* stack = makeConsoleStack(*model, ChromeTest::ink(), layout);
        ChromeTest::Host host(stack, QSize(400, 200));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(layout->parentWidget(), stack);
        // The bar takes 27 of the 200 rows, which leaves 173 for the layout.
        QCOMPARE(layout->geometry(), QRect(0, 27, 400, 173));
        // The cast is unchecked and relies on makeConsoleStack() returning a CorvelConsoleStack
        // behind the QWidget pointer.
        auto* console = static_cast<CorvelConsoleStack*>(stack);
        // Replacing the layout must also destroy the old one. Both checks below let events run,
        // since the deletion and the new widget's placement may come after this call.
        console->setConsoleLayout(new QWidget);
        QTRY_VERIFY(watched.isNull());
        QTRY_COMPARE(console->consoleLayout()->geometry(), QRect(0, 27, 400, 173));
    }

    void symbolIsInTheTable()
    {
        // Two steps: the name must be known to the table, and it must also yield an image at the
        // small size asked for here.
        QVERIFY(CorvelSymbols::contains(CorvelConsoleTargetBar::symbol));
        QVERIFY(!CorvelSymbols::pixmap(CorvelConsoleTargetBar::symbol, 9.5, Qt::white).isNull());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated meta-object code is included below,
// after the class that it needs.
CORVEL_TEST_CLASS(TestConsoleTargetBar)
#include "tst_console_target_bar.moc"
