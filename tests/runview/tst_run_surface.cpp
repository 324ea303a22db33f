// The Run surface over a model's run slice, offscreen.
#include "CorvelActionEmptyState.h"
#include "CorvelRecoveryCard.h"
#include "CorvelRunSurface.h"
#include "CorvelTest.h"
#include "RunViewTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace {

CorvelInk ink()
{
    return CorvelInk{CorvelAppThemes::palette(CorvelAppTheme::obsidian)};
}

void settle(CorvelRunSurface& surface)
{
    // Refreshes run from a timer (33 ms while a run streams).
    QTest::qWait(60);
    QCoreApplication::processEvents();
}

}  // namespace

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
        QTest::newRow("nothing selected") << QString() << other << QStringList{} << std::optional<QString>();
        QTest::newRow("text file") << QStringLiteral("notes.txt") << other << QStringList{}
                                   << std::optional<QString>(QStringLiteral("notes.txt is not a Python file."));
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
        for (const auto& action : surface.emptyState()->actions()) {
            titles.append(action.title);
            QCOMPARE(action.shortcut, std::optional<QString>(QStringLiteral("⇧⌘R")));
        }
        QCOMPARE(titles, actions);
        QCOMPARE(surface.emptyState()->footnote(), footnote);
    }

    void runningInputAndFinish()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(640, 300);
        surface.show();

        // A run that starts with no output shows the output area at once.
        model->updateRun([](CorvelWorkspaceRunState& run) {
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
        model->updateRun([](CorvelWorkspaceRunState& run) {
            run.output = QStringLiteral("Running greet.py…\nName? ");
            run.runSegments = {{0, "Running greet.py…", false}, {1, ">>> 1 + 1", false}, {2, "", false},
                               {3, "Traceback (most recent call last):", true}, {4, "Name? ", false}};
            run.runInputPrompt = QStringLiteral("Name?");
            run.lastRunDuration = 3.0;  // of an earlier run: no finish line while running
        });
        settle(surface);
        QVERIFY(surface.showsInputRow());
        QVERIFY(!surface.showsRunningBar());
        QCOMPARE(surface.promptText(), QStringLiteral("Name?"));
        QVERIFY(surface.inputField()->hasFocus() || !surface.isActiveWindow());
        QVERIFY(!surface.displayedLines().last().text.startsWith(QStringLiteral("Process finished")));
        QTextDocument* document = surface.outputView()->document();
        const auto colourOf = [&](int block) {
            return document->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(colourOf(1), CorvelRunSurface::colour(CorvelRunLine::Kind::prompt));
        QCOMPARE(colourOf(1), QColor::fromRgb(74, 222, 128));
        QCOMPARE(colourOf(3), QColor::fromRgb(229, 115, 90));
        QCOMPARE(document->findBlockByNumber(2).text(), QStringLiteral(" "));  // a blank line keeps its height

        // A picture of the surface for a person to look at, when asked for.
        if (const QString picture = qEnvironmentVariable("CORVEL_RUN_SURFACE_PICTURE"); !picture.isEmpty()) {
            QVERIFY(surface.grab().save(picture));
        }

        // An empty submission sends an empty line and clears the prompt.
        surface.inputField()->clear();
        QTest::keyClick(surface.inputField(), Qt::Key_Return);
        QVERIFY(!model->run().runInputPrompt);
        QCOMPARE(model->run().output, QStringLiteral("Running greet.py…\nName? \n"));

        // The run ends: the finish line with its time, no running section.
        model->updateRun([](CorvelWorkspaceRunState& run) {
            run.isRunning = false;
            run.lastRunDuration = 0.24;
        });
        settle(surface);
        QVERIFY(!surface.showsRunningBar() && !surface.showsInputRow());
        QCOMPARE(surface.displayedLines().last().text, QStringLiteral("Process finished · 0.2s"));
    }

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
        model->updateRun([&](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("x");
            run.runSegments = segments;
        });
        settle(surface);
        QScrollBar* bar = surface.outputView()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());  // first shown
        bar->setValue(0);
        // At 2,000 segments new output leaves the position alone…
        model->updateRun([](CorvelWorkspaceRunState& run) {
            run.runSegments.removeFirst();
            run.runSegments.append({2000, "2000", false});
            run.output += u'y';
        });
        settle(surface);
        QCOMPARE(bar->value(), 0);
        // …the token always scrolls, and so does the end of the run.
        model->updateRun([](CorvelWorkspaceRunState& run) { ++run.scrollOutputToken; });
        settle(surface);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(0);
        model->updateRun([](CorvelWorkspaceRunState& run) { run.isRunning = false; });
        settle(surface);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void recoveryCardFollowsAFailedRun()
    {
        RunFixture fixture;
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        model->updateRun([](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("Error: Corvel Helper is not running\n");
        });
        settle(surface);
        QVERIFY(!surface.recoveryCard());  // not while running
        model->updateRun([](CorvelWorkspaceRunState& run) { run.isRunning = false; });
        settle(surface);
        QVERIFY(surface.recoveryCard());
        QCOMPARE(surface.recoveryCard()->requirement()->kind(), CorvelProjectNeed::Case::helper);
        QCOMPARE(surface.recoveryCard()->title(), surface.recoveryCard()->requirement()->title());
    }
};

CORVEL_TEST_CLASS(TestRunSurface)
#include "tst_run_surface.moc"
