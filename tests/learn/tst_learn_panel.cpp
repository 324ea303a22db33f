// The Learn panel: its course, completion, examples and product guides over a
// real workspace model, and the welcome page.
#include "CorvelHelperSetupController.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"
#include "LearnTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelLearnPanel.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"
#include "CorvelWelcomeView.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace LearnTest;

namespace {

// Built at each call from the shared theme manager's palette, so a panel gets the palette that
// holds at the moment the test creates it.
CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

QStringList storedLessons()
{
    return CorvelUserDefaults::standard().stringArray(CorvelLearnPanel::completedLessonsKey).value_or(QStringList{QStringLiteral("<none>")});
}

}  // namespace

// Each panel test goes the same way: write lesson and example files under the fixture's root,
// build a model, build a panel on it, click what a user would click, then read the outcome from
// the panel's rows, the model or the user defaults. Files and seeded defaults have to be in place
// before the panel is made. The completion list lives in the user defaults and not in the model,
// so panels over different models share it. The welcome page needs neither model nor fixture.
class TestLearnPanel : public QObject {
    Q_OBJECT

private:
    // A shown panel over `model`, its sections as they start.
    static std::unique_ptr<CorvelLearnPanel> shownPanel(CorvelNativeWorkspaceModel& model)
    {
        // The callers declare the model before the panel, so the panel is destroyed first and
        // never outlives the model it was given.
        auto panel = std::make_unique<CorvelLearnPanel>(model, ink());
        // Sized before show(), so the first layout already uses this width and height and not the
        // panel's size hint.
        panel->resize(320, 900);
        panel->show();
        return panel;
    }

private Q_SLOTS:
    void courseAndExamples_data()
    {
        // `entries` is what goes on disk; the other four columns are what the panel must make of
        // it. `titles` runs parallel to `examples`, index by index, and `details` holds the texts
        // of the three section headers: course, guides, examples.
        QTest::addColumn<QStringList>("entries");  // empty: no examples folder
        QTest::addColumn<QStringList>("lessons");
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("details");
        QStringList all = lessonNames();
        // Of the five extra entries just sample.py becomes an example: the name with "Test" in it,
        // the text file, the dot file and the folder appear in neither list. The count is not
        // inflected, so a single example reads "1 examples".
        QTest::newRow("lessons and one example")
            << (all + QStringList{"sample.py", "Loops_Test_check.py", "notes.txt", ".scratch.py", "sub/"}) << all
            << QStringList{"sample.py"} << QStringList{"sample"} << QStringList{"0/6", "7 guides", "1 examples"};
        // Index 1 is L02 because lessonNames() is in course order. The total follows the lessons
        // found on disk: with one gone the header reads 0/5 and not 0/6, and the others keep their
        // order.
        QStringList withoutL02 = all;
        withoutL02.removeAt(1);
        QTest::newRow("L02 missing") << withoutL02 << withoutL02 << QStringList{} << QStringList{}
                                     << QStringList{"0/5", "7 guides", "0 examples"};
        // Six files give five examples, as My_test_run.py is left out. Numbers sort by value:
        // 9_a.py comes before 10_b.py, although a plain text comparison would put "1" before "9".
        // The extension matches in either case, so EXAMPLE.PY is listed, and 2024.py keeps its row
        // with an empty title.
        QTest::newRow("names, case and numeric order")
            << QStringList{"10_b.py", "9_a.py", "EXAMPLE.PY", "My_test_run.py", "hello_world.py", "2024.py"}
            << QStringList{} << QStringList{"9_a.py", "10_b.py", "2024.py", "EXAMPLE.PY", "hello_world.py"}
            << QStringList{"a", "b", "", "EXAMPLE", "hello world"} << QStringList{"0/0", "7 guides", "5 examples"};
        // With no entries the test body creates no Examples folder. The panel must treat that as
        // empty lists, while the guides, which don't come from the folder, still count seven.
        QTest::newRow("no folder") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                   << QStringList{"0/0", "7 guides", "0 examples"};
    }
    void courseAndExamples()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lessons);
        QFETCH(QStringList, examples);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, details);
        WorkspaceFixture fixture;
        // The files have to exist before the panel is built, since nothing below asks it to scan
        // the folder again.
        if (!entries.isEmpty()) {
            makeExamples(fixture.root() + QStringLiteral("/Examples"), entries);
        }
        auto model = fixture.makeModel();
        auto panel = shownPanel(*model);

        // The course is there in every row, even when none of its lessons is installed; then it
        // has an empty lesson list and is not dropped.
        QCOMPARE(panel->courses().size(), 1);
        QCOMPARE(panel->courses()[0].title, QStringLiteral("Python Basics"));
        QStringList courseNames;
        for (const auto& lesson : panel->courses()[0].lessons) {
            courseNames.append(lesson.fileName);
        }
        QCOMPARE(courseNames, lessons);
        QStringList exampleNames, exampleTitles;
        for (const auto& example : panel->examples()) {
            exampleNames.append(example.fileName);
            exampleTitles.append(example.title);
        }
        QCOMPARE(exampleNames, examples);
        // An empty title still takes its place: for 2024.py the third entry is "", so the two
        // lists keep the same length.
        QCOMPARE(exampleTitles, titles);
        // The qualifier is needed: QFETCH declared a local variable `details`, which hides the
        // helper of the same name from the using directive.
        QCOMPARE(LearnTest::details(*panel), details);

        // The course starts open, the other two sections closed.
        QCOMPARE(rowNames(*panel), lessons);
        // Comparing with isEmpty() tests both directions at once: the notice must show when no
        // lesson was found and must be absent when there is one.
        QCOMPARE(showsText(*panel, QStringLiteral("The lessons for this course are not installed in this copy of Corvel.")),
                 lessons.isEmpty());
        header(*panel, QStringLiteral("Example Scripts"))->click();
        QVERIFY(panel->examplesExpanded());
        // The rows of both open sections come in panel order, so the course's lessons stand before
        // the examples.
        QCOMPARE(rowNames(*panel), lessons + examples);
        QCOMPARE(showsText(*panel, QStringLiteral("The example scripts are not installed in this copy of Corvel.")),
                 examples.isEmpty());
        // The opposite condition to the notice above: an open examples section shows either the
        // notice or this introduction, never both.
        QCOMPARE(showsText(*panel, QStringLiteral("Ready-to-run scripts included with Corvel. Opening one loads its "
                                                  "editable local copy.")),
                 !examples.isEmpty());
        for (const QString& name : examples) {
            // An example's accessible name is its bare title, with no completion percentage. File
            // names are unique within a row of test data, so indexOf() finds the matching title.
            QCOMPARE(row(*panel, name)->accessibleName(), titles[examples.indexOf(name)]);
            QCOMPARE(row(*panel, name)->toolTip(), QStringLiteral("Open ") + name);
        }
        // Collapsing the course hides its rows.
        header(*panel, QStringLiteral("Python Basics"))->click();
        // Closing the course leaves the examples section open: each section keeps its own state.
        QCOMPARE(rowNames(*panel), examples);
    }

    void exampleTitles_data()
    {
        // The expected rule: the name without its extension is cut at underscores, a leading piece
        // that is purely a number goes, empty pieces go, and the rest is joined by spaces.
        // "01_read_a_file.py" gives 01, read, a, file and so "read a file". "A1" mixes letter and
        // digit and stays; "2024" is nothing but a number, which leaves an empty title.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::newRow("numbered") << "01_read_a_file.py" << "read a file";
        QTest::newRow("plain") << "hello_world.py" << "hello world";
        QTest::newRow("letters and digits") << "A1_intro.py" << "A1 intro";
        QTest::newRow("number only") << "2024.py" << "";
        // Unicode classes this character as a letter with a numeric value, so a test for decimal
        // digits alone would keep it in the title.
        QTest::newRow("Han numeral") << QStringLiteral("五_x.py") << "x";
        // A decimal digit outside ASCII: a check for the range 0 to 9 would miss it.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٣_sums.py") << "sums";
        QTest::newRow("empty pieces") << "__a__B.py" << "a B";
    }
    void exampleTitles()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        // A static call on a URL alone, with no panel or model; the test never creates the folder
        // /x/, so the title has to come from the name.
        QCOMPARE(CorvelLearnPanel::exampleTitle(QUrl::fromLocalFile(QStringLiteral("/x/") + fileName)), title);
    }

    void completionAndCurrentLesson()
    {
        WorkspaceFixture fixture;
        const QString folder = fixture.root() + QStringLiteral("/Examples");
        makeExamples(folder, lessonNames());
        // Seeded before the panel exists, so it is the state the panel starts from. other.py is no
        // lesson of the course: it must not be counted, which is why the header reads 1/6, yet it
        // has to survive each later save.
        CorvelUserDefaults::standard().setValue(CorvelLearnPanel::completedLessonsKey,
                                                QStringList{QStringLiteral("L03_Loops.py"), QStringLiteral("other.py")});
        auto model = fixture.makeModel();
        auto panel = shownPanel(*model);

        // Entry 0 is the course's header. value() gives an empty string if the list is short, so
        // the comparison fails and the test does not abort.
        QCOMPARE(LearnTest::details(*panel).value(0), QStringLiteral("1/6"));
        QAbstractButton* loops = row(*panel, QStringLiteral("L03_Loops.py"));
        QVERIFY(loops->property("isComplete").toBool());
        // The number prefix L03 is not part of the title. A lesson is either 0 or 100 percent
        // complete in these names; the text carries the state for screen readers.
        QCOMPARE(loops->accessibleName(), QStringLiteral("Loops, 100 percent complete"));
        QCOMPARE(row(*panel, QStringLiteral("L02_Conditions.py"))->accessibleName(),
                 QStringLiteral("Conditions, 0 percent complete"));
        // Nothing open: the first lesson is current and the footer acts on it.
        QVERIFY(row(*panel, lessonNames()[0])->property("isCurrent").toBool());
        QCOMPARE(button(*panel, QStringLiteral("markButton"))->text(), QStringLiteral("Mark complete"));
        QVERIFY(showsText(*panel, QStringLiteral("Opening a lesson loads its script in the editor. Mark it complete when "
                                                 "you finish the exercises.")));

        button(*panel, QStringLiteral("markButton"))->click();
        // The new entry is stored in sorted position, before L03, and not appended at the end; the
        // foreign entry is kept.
        QCOMPARE(storedLessons(), (QStringList{"L01_Output_and_Variables.py", "L03_Loops.py", "other.py"}));
        QCOMPARE(button(*panel, QStringLiteral("markButton"))->text(), QStringLiteral("Mark incomplete"));
        QCOMPARE(LearnTest::details(*panel).value(0), QStringLiteral("2/6"));
        // The first lesson stays current while complete.
        QVERIFY(row(*panel, lessonNames()[0])->property("isCurrent").toBool());

        // Opening a lesson from its row makes it current; Continue and the
        // toggle act on it.
        row(*panel, QStringLiteral("L04_Functions.py"))->click();
        const QUrl functions = QUrl::fromLocalFile(folder + QStringLiteral("/L04_Functions.py"));
        // Opening may finish only after control returns to the event loop, so the selection is
        // polled. The panel reacts to it in turn, which the next line waits for separately.
        QTRY_COMPARE(model->selectedFileURL().value_or(QUrl()), functions);
        QTRY_VERIFY(row(*panel, QStringLiteral("L04_Functions.py"))->property("isCurrent").toBool());
        QVERIFY(!row(*panel, lessonNames()[0])->property("isCurrent").toBool());
        // The label is back to "Mark complete" because the button now speaks for L04, which is not
        // complete, and no longer for L01, which is.
        QCOMPARE(button(*panel, QStringLiteral("markButton"))->text(), QStringLiteral("Mark complete"));
        button(*panel, QStringLiteral("markButton"))->click();
        QCOMPARE(storedLessons(),
                 (QStringList{"L01_Output_and_Variables.py", "L03_Loops.py", "L04_Functions.py", "other.py"}));
        button(*panel, QStringLiteral("markButton"))->click();
        // The second click undoes just the first: L04 goes, and the other three entries stay as
        // they were.
        QCOMPARE(storedLessons(), (QStringList{"L01_Output_and_Variables.py", "L03_Loops.py", "other.py"}));
        // Continue opens the current lesson again after another file was shown.
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        model->openFile(fixture.url(QStringLiteral("main.py")));
        QTRY_COMPARE(model->selectedFileURL().value_or(QUrl()), fixture.url(QStringLiteral("main.py")));
        // main.py belongs to no lesson, so the panel falls back to the first lesson, even though
        // that one is already complete.
        QTRY_VERIFY(row(*panel, lessonNames()[0])->property("isCurrent").toBool());
        button(*panel, QStringLiteral("continueButton"))->click();
        QTRY_COMPARE(model->selectedFileURL().value_or(QUrl()), QUrl::fromLocalFile(folder + u'/' + lessonNames()[0]));
    }

    // Completions made in another window since this panel appeared survive
    // this panel's toggles.
    void twoWindowsShareCompletions()
    {
        WorkspaceFixture fixture;
        const QString folder = fixture.root() + QStringLiteral("/Examples");
        makeExamples(folder, lessonNames());
        // A value of the wrong type, text where a list belongs. The panel must read it as nothing
        // completed, and the first toggle replaces it with a proper list.
        CorvelUserDefaults::standard().setValue(CorvelLearnPanel::completedLessonsKey, QStringLiteral("not a list"));
        // Two models over one fixture act as two windows: each panel has its own model, while both
        // use the same stored completions.
        auto first = fixture.makeModel();
        auto second = fixture.makeModel();
        auto a = shownPanel(*first);
        auto b = shownPanel(*second);
        QCOMPARE(LearnTest::details(*a).value(0), QStringLiteral("0/6"));

        // From here the store holds L05, which panel `a` has not shown: it appeared when nothing
        // was complete.
        b->toggleCompletion(QUrl::fromLocalFile(folder + QStringLiteral("/L05_Collections.py")));
        QCOMPARE(storedLessons(), QStringList{"L05_Collections.py"});
        // The toggle has to start from the stored list. If `a` saved the state it had when it
        // appeared, the result would be L02 alone and the completion made in `b` would be lost.
        a->toggleCompletion(QUrl::fromLocalFile(folder + QStringLiteral("/L02_Conditions.py")));
        QCOMPARE(storedLessons(), (QStringList{"L02_Conditions.py", "L05_Collections.py"}));
        a->toggleCompletion(QUrl::fromLocalFile(folder + QStringLiteral("/L02_Conditions.py")));
        QCOMPARE(storedLessons(), QStringList{"L05_Collections.py"});
        // The other panel shows the change when it appears again.
        a->hide();
        // Being shown again makes the panel reread the store; the count of 1 is L05, completed in
        // the other window.
        a->show();
        QCOMPARE(LearnTest::details(*a).value(0), QStringLiteral("1/6"));
    }

    void exampleReachedThroughDotsIsCurrent()
    {
        WorkspaceFixture fixture;
        const QString folder = fixture.root() + QStringLiteral("/Examples");
        // The folder `sub` is there so that the path sub/../sample.py leads through a real
        // directory.
        makeExamples(folder, QStringList{"sample.py", "sub/"});
        auto model = fixture.makeModel();
        auto panel = shownPanel(*model);
        // The examples section starts closed, and a closed section has no rows, so it is opened
        // before looking up the row.
        panel->setExamplesExpanded(true);
        QVERIFY(!row(*panel, QStringLiteral("sample.py"))->property("isCurrent").toBool());
        // The same file under another spelling: Examples/./sub/../sample.py cleans to
        // Examples/sample.py. A plain comparison of the two URLs would not match, and the row
        // would not be marked.
        model->openFile(QUrl::fromLocalFile(folder + QStringLiteral("/./sub/../sample.py")));
        // Waits for a selection without checking its spelling, which leaves open whether the model
        // keeps the dotted form; what counts is the row below.
        QTRY_VERIFY(model->selectedFileURL());
        QTRY_VERIFY(row(*panel, QStringLiteral("sample.py"))->property("isCurrent").toBool());
        QVERIFY(!row(*panel, QStringLiteral("sample.py"))->property("showsProgress").toBool());
        QCOMPARE(row(*panel, QStringLiteral("sample.py"))->accessibleName(), QStringLiteral("sample"));
    }

    void guides_data()
    {
        // One row for each of the seven guides. `id` is both the suffix of the card's object name
        // and the key by which the test picks the expected effect; the other columns are the
        // user's wording, compared exactly. Of the three steps just the last is compared.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("lastStep");
        QTest::addColumn<QString>("actionTitle");
        QTest::newRow("project") << "product-project" << "Create or Open a Project"
                                 << "A Corvel project is a folder that opens as its own workspace."
                                 << "Use the Project browser to create and open files." << "Open Project Browser";
        // This guide and the one before it share a button title and lead to the same browser.
        QTest::newRow("files") << "product-files" << "Find and Edit Files"
                               << "Create, open, organize, and save files in the current project."
                               << "Select a file to edit it and press Ctrl+S to save." << "Open Project Browser";
        QTest::newRow("run") << "product-run" << "Run a Python File"
                             << "Execute the active Python file and read its output inside the workspace."
                             << "Read the output in the Run panel." << "Open Run Output";
        QTest::newRow("console") << "product-console" << "Use the Python Console"
                                 << "Try short expressions interactively before adding them to a file."
                                 << "Press Return to evaluate it." << "Open Python Console";
        QTest::newRow("helper") << "product-helper" << "Install Corvel Helper"
                                << "The optional Helper enables project environments, Terminal, and additional "
                                   "local tools."
                                << "Return to Corvel and choose Check Again." << "Open Helper Setup";
        QTest::newRow("packages") << "product-packages" << "Install Python Packages"
                                  << "Inspect packages and install the dependencies declared by the project."
                                  << "Install the declared dependencies or search for a package." << "Open Packages";
        QTest::newRow("settings") << "product-settings" << "Configure the Project"
                                  << "Choose the interpreter, run target, environment, and project-specific settings."
                                  << "Choose the run target and save the settings." << "Open Project Settings";
    }
    // Each guide's card and what its button does to a real window model.
    void guides()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QString, lastStep);
        QFETCH(QString, actionTitle);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // Puts Learn in the left top slot first, so that finding the project browser there later
        // proves the button replaced it.
        model->showToolWindow(CorvelToolWindowID::learn);
        QCOMPARE(model->layout().leftTopTool, CorvelToolWindowID::learn);
        auto panel = shownPanel(*model);
        QVERIFY(!showsText(*panel, QStringLiteral("Short guides to the essential Corvel workflows.")));
        header(*panel, QStringLiteral("Using Corvel"))->click();
        QVERIFY(showsText(*panel, QStringLiteral("Short guides to the essential Corvel workflows.")));

        QWidget* card = panel->findChild<QWidget*>(QStringLiteral("productGuide:") + id);
        QVERIFY(card);
        auto* cardHeader = card->findChild<QAbstractButton*>(QStringLiteral("guideHeader"));
        QCOMPARE(cardHeader->text(), title);
        // Checked before the click as well, so that the text found afterwards must come from
        // expanding the card.
        QVERIFY(!showsText(*panel, summary));
        cardHeader->click();
        QVERIFY(panel->expandedGuideIDs().contains(id));
        // Looked up again, so the checks don't depend on the card widget staying the same one when
        // it expands.
        card = panel->findChild<QWidget*>(QStringLiteral("productGuide:") + id);
        QVERIFY(showsText(*card, summary));
        QList<QLabel*> steps;
        for (auto* label : card->findChildren<QLabel*>(QStringLiteral("step"))) {
            steps.append(label);
        }
        QCOMPARE(steps.size(), 3);
        // The labels come back in the order of the widget tree, so last() is the final step.
        QCOMPARE(steps.last()->text(), lastStep);
        auto* action = card->findChild<QPushButton*>(QStringLiteral("guideAction"));
        QCOMPARE(action->text(), actionTitle);
        action->click();

        // Each id names the part of the model its button must change. The last branch takes
        // whatever is left, which is now the settings guide alone; a further guide needs a branch
        // of its own, or it will be checked as if it opened the settings.
        if (id == QLatin1String("product-project") || id == QLatin1String("product-files")) {
            // The project browser takes the Learn panel's slot.
            QCOMPARE(model->layout().leftTopTool, CorvelToolWindowID::project);
        } else if (id == QLatin1String("product-run")) {
            // The surface is optional, so the expected value is wrapped too: an unset surface then
            // compares unequal and is never dereferenced.
            QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::run));
        } else if (id == QLatin1String("product-console")) {
            QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::console));
        } else if (id == QLatin1String("product-helper")) {
            QVERIFY(model->helperSetup().state().presented);
        } else if (id == QLatin1String("product-packages")) {
            QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::packages));
        } else {
            QVERIFY(model->projectSetup().state().projectSettingsPresented);
            // The guide speaks of choosing the interpreter, so the settings must open at that
            // section and not merely open.
            QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::interpreter);
        }
        // Collapsing the card hides its content again.
        card->findChild<QAbstractButton*>(QStringLiteral("guideHeader"))->click();
        QVERIFY(!showsText(*panel, summary));
        QVERIFY(!panel->expandedGuideIDs().contains(id));
    }

    void guideWithoutActionDoesNothing()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelLearnPanel panel(*model, ink());
        // `auto` makes a copy, so the comparison is against the layout as it was before the call.
        const auto layout = model->layout();
        panel.perform(std::nullopt);
        QCOMPARE(model->layout(), layout);
        // The helper setup is not part of the layout, so an unwanted effect there needs its own
        // check.
        QVERIFY(!model->helperSetup().state().presented);
    }

    void welcomePage()
    {
        // The callbacks capture these counters by reference; declared before the page, they
        // outlive it.
        int created = 0;
        int selected = 0;
        CorvelWelcomeView page([&] { ++created; }, [&] { ++selected; });
        page.resize(700, 600);
        page.show();
        QVERIFY(CorvelWelcomeView::logoPath().isEmpty());
        // Without a logo path the label is left out altogether, not created empty.
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("logo")));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("welcomeTitle"))->text(), QStringLiteral("Welcome to Corvel"));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("welcomeHint"))->text(),
                 QStringLiteral("Select or create a file to start coding"));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("welcomeFooter"))->text(),
                 QStringLiteral("Python 3.11 • Pandas • NumPy • Matplotlib"));
        QVERIFY(showsText(page, QStringLiteral("Ctrl+N")));
        QVERIFY(showsText(page, QStringLiteral("Import project")));
        auto* create = page.findChild<QPushButton*>(QStringLiteral("createFileButton"));
        auto* select = page.findChild<QPushButton*>(QStringLiteral("selectFolderButton"));
        QCOMPARE(create->text(), QStringLiteral("Create New File"));
        QCOMPARE(select->text(), QStringLiteral("Select Folder"));
        create->click();
        QCOMPARE(created, 1);
        // Checking the other counter too shows that the two buttons are not wired to each other's
        // callbacks.
        QCOMPARE(selected, 0);
        select->click();
        // Clicked twice to show that a button works again after use and calls back once for each
        // click.
        select->click();
        QCOMPARE(selected, 2);
        QVERIFY(create->isEnabled());

        // As narrow as it goes: the title keeps to one line.
        auto* title = page.findChild<QLabel*>(QStringLiteral("welcomeTitle"));
        // The smallest width the layout allows, taken from the page itself so the check follows
        // the fonts in use. The window system may apply the resize later, hence the polling below.
        const int narrowest = page.minimumSizeHint().width();
        page.resize(narrowest, 600);
        QTRY_COMPARE(page.width(), narrowest);
        QVERIFY(!title->wordWrap());
        // Two lines of text need at least twice the line spacing. With a spacing of 30, for
        // example, a height under 60 leaves room for one line.
        QVERIFY(title->height() < 2 * title->fontMetrics().lineSpacing());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included below it,
// where the class is already complete.
CORVEL_TEST_CLASS(TestLearnPanel)
#include "tst_learn_panel.moc"
