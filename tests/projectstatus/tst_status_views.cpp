// The status strip, its action section and the project overview window,
// offscreen: what they show for a state and what their controls call.
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "CorvelInk.h"
#include "StatusTestSupport.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelProjectOverviewSection.h"
#include "CorvelProjectOverviewWindow.h"
#include "CorvelProjectStatusStripView.h"
#include "CorvelProjectStatusViewController.h"
#include "CorvelProjectTaskOutputBlock.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Tint = CorvelProjectStatusLabel::Tint;
using Section = CorvelProjectStatusActionSection;
using Flags = CorvelProjectSnapshotStatus::RunningFlags;

// Gives the baseline most tests start from: a project with a path, a Python version and an
// interpreter, and the other fields at their defaults. Those defaults matter, since tests read
// them as health "Ready", no project access and no dependency status. Each call builds a new
// snapshot, so a test can change its own freely.
CorvelProjectSnapshot sample()
{
    CorvelProjectSnapshot snapshot;
    snapshot.projectName = u"demo"_s;
    snapshot.projectPath = u"/p"_s;
    snapshot.pythonVersion = u"3.11.4"_s;
    snapshot.interpreterPath = u"Embedded runtime"_s;
    return snapshot;
}

// Reads each label's data, not the text it draws, so shortening a text on screen cannot change the
// comparison. The order is that of the labels, which the callers compare as well.
QStringList values(const QList<const CorvelProjectStatusLabel*>& labels)
{
    QStringList list;
    for (const auto* label : labels) {
        list.append(label->data().value);
    }
    return list;
}

QStringList titles(const QList<Section::MoreItem>& items)
{
    QStringList list;
    for (const auto& item : items) {
        list.append(item.title);
    }
    return list;
}

CorvelProjectDiagnostic finding(int n, const QString& severity = u"warning"_s)
{
    CorvelProjectDiagnostic d;
    d.id = u"d%1"_s.arg(n);
    d.filePath = u"/p/app.py"_s;
    d.relativePath = u"app.py"_s;
    d.line = n;
    d.column = 2;
    d.severity = severity;
    // The tags are there on purpose: a view that treats messages as rich text would drop them,
    // while the tests expect them letter for letter.
    d.message = u"<b>not markup</b> %1"_s.arg(n);
    return d;
}

}  // namespace

// Tests the strip at two levels. The static labels() and content() functions turn a snapshot or
// state into plain values, which are checked without any widget; narrowing() and buttonsCall()
// build the real widgets to check layout, menus and callbacks.
class TestStatusStrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadingTexts()
    {
        // std::nullopt means that no snapshot has arrived yet, which must read as loading and not
        // as an empty or failing project.
        const auto labels = CorvelProjectStatusInfoSection::labels(std::nullopt);
        QCOMPARE(labels.project.value, u"Project: Loading"_s);
        QCOMPARE(labels.health.value, u"Health: Loading"_s);
        QCOMPARE(labels.interpreter.value, u"Interpreter: Loading"_s);
        QCOMPARE(labels.interpreter.help, QString());  // empty, not a loading sentence
        QCOMPARE(labels.languageServer.value, u"LSP: Loading"_s);
        QCOMPARE(labels.packages.value, u"Packages: Loading"_s);
        QCOMPARE(labels.run.value, u"Run: Loading"_s);
        for (const auto& l : {labels.project, labels.health, labels.interpreter, labels.languageServer, labels.packages, labels.run}) {
            QCOMPARE(l.color, Tint::secondary);
        }
    }

    // Takes one snapshot through several states and recomputes the labels after each. The changes
    // add up, so a later check also rests on the fields set before it, and moving a block changes
    // what the following ones test.
    void colours()
    {
        auto s = sample();
        auto labels = CorvelProjectStatusInfoSection::labels(s);
        QCOMPARE(labels.health.value, u"Health: Ready"_s);
        QCOMPARE(labels.health.color, Tint::green);
        QCOMPARE(labels.project.color, Tint::secondary);  // access none
        QCOMPARE(labels.packages.color, Tint::secondary);
        QCOMPARE(labels.run.color, Tint::secondary);

        s.health.severity = CorvelProjectHealthSeverity::warning;
        // The text counts the issues and the colour follows the severity, which are separate
        // fields. One warning in the list gives "1 warning".
        s.health.issues = {{u"a"_s, u"A."_s, CorvelProjectHealthSeverity::warning}};
        s.projectAccessStatus = CorvelProjectAccessStatus::savedPath;
        // Two of two with an empty missing list is complete and gives green; the later {2, 1,
        // {"x"}} has one missing and gives orange. Without a dependency status the label stays in
        // the secondary colour.
        s.dependencyStatus = CorvelDependencyStatus{2, 2, {}};
        labels = CorvelProjectStatusInfoSection::labels(s);
        QCOMPARE(labels.health.value, u"Health: 1 warning"_s);
        QCOMPARE(labels.health.color, Tint::orange);
        QCOMPARE(labels.project.color, Tint::orange);
        QCOMPARE(labels.packages.color, Tint::green);

        // Only the severity changes here and the issue list still holds a single warning, so a red
        // label proves that the colour comes from the severity and not from the issues.
        s.health.severity = CorvelProjectHealthSeverity::error;
        s.projectAccessStatus = CorvelProjectAccessStatus::active;
        s.dependencyStatus = CorvelDependencyStatus{2, 1, {u"x"_s}};
        s.helperAvailable = true;
        labels = CorvelProjectStatusInfoSection::labels(s);
        QCOMPARE(labels.health.color, Tint::red);  // whatever its text
        QCOMPARE(labels.project.color, Tint::green);
        QCOMPARE(labels.packages.color, Tint::orange);
        // The built toolchain's Pyright answers, whatever the environment has.
        QCOMPARE(labels.languageServer.value, u"LSP: Pyright ready"_s);
        QCOMPARE(labels.languageServer.color, Tint::green);
        {
            // Without it, the project environment decides.
            QTemporaryDir noToolchain;
            // An empty folder takes the place of the resource directory. The reload has to come
            // after the change, because it is what makes the toolchain look in the new place.
            CorvelBundle::setResourceDirectory(noToolchain.path());
            CorvelBundledToolchain::reloadForTesting();
            // A failed QCOMPARE returns from the test at once, so the restoring is left to a scope
            // guard; otherwise later tests would run without the toolchain. The guard is declared
            // after the temporary folder and so runs before that folder is removed.
            const auto restore = qScopeGuard([] {
                CorvelBundle::setResourceDirectory(QString());
                CorvelBundledToolchain::reloadForTesting();
            });
            labels = CorvelProjectStatusInfoSection::labels(s);
            QCOMPARE(labels.languageServer.value, u"LSP: Not inspected"_s);
            QCOMPARE(labels.languageServer.color, Tint::secondary);
            // Until the tools are inspected, a missing Pyright is unknown and not a problem, hence
            // the secondary colour. Once they are, the same unset Pyright field turns into a need,
            // shown in orange.
            s.projectToolStatus.toolsInspected = true;
            QCOMPARE(CorvelProjectStatusInfoSection::labels(s).languageServer.value, u"LSP: Needs Pyright"_s);
            QCOMPARE(CorvelProjectStatusInfoSection::labels(s).languageServer.color, Tint::orange);
        }
    }

    // The strip's texts are 11 points of the chrome, the size the bars
    // around it convert to pixels, not 11 Qt points (a third larger).
    void labelFontIsTheChromes()
    {
        CorvelProjectStatusLabel label;
        QCOMPARE(label.font().pointSizeF(), CorvelChromeFonts::system(11).pointSizeF());
        // Compares resolved pixel sizes, since point sizes alone don't show what is drawn. At 96
        // dots per inch, 11 Qt points are 11 * 96 / 72, about 14.7 pixels, and the strip's font
        // has to come out smaller than that.
        QVERIFY(QFontInfo(label.font()).pixelSize() < QFontInfo(QFont(label.font().family(), 11)).pixelSize());
    }

    // Narrowing the window: five labels, then health, interpreter and run,
    // then health alone, while the actions keep their width.
    void narrowing()
    {
        CorvelProjectStatusStripView strip({});
        strip.setState({sample(), {}});
        strip.resize(1400, 33);
        strip.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&strip));
        auto* info = strip.infoSection();
        // The variant follows from the width the layout hands out, which may settle only after
        // events have run, so this waits for it. The same holds after each resize below.
        QTRY_COMPARE(info->shownVariant(), CorvelProjectStatusInfoSection::Variant::full);
        QCOMPARE(values(info->shownLabels()).size(), 5);
        // Measured while there is plenty of room; the last check of this test compares the width
        // of the narrowest strip with it.
        const int actionsWidth = strip.actionSection()->width();
        const int compact = info->naturalWidth(CorvelProjectStatusInfoSection::Variant::compact);
        QVERIFY(compact < info->naturalWidth(CorvelProjectStatusInfoSection::Variant::full));
        // The width is put together from the measured widths of the actions and of the compact
        // labels plus 50 fixed pixels, so it follows the font in use. The compact labels just fit,
        // and the full set, wider by the check above, has to give way.
        strip.resize(20 + 10 + 6 + 10 + actionsWidth + compact + 4, 33);
        QTRY_COMPARE(info->shownVariant(), CorvelProjectStatusInfoSection::Variant::compact);
        QCOMPARE(values(info->shownLabels()), (QStringList{u"Health: Ready"_s, u"Interpreter: Embedded"_s, u"Run: Current Editor"_s}));
        // Leaves at most 80 pixels beside the actions, too few for the three compact labels, so
        // the section falls back to health alone.
        strip.resize(actionsWidth + 80, 33);
        QTRY_COMPARE(info->shownVariant(), CorvelProjectStatusInfoSection::Variant::minimal);
        QCOMPARE(values(info->shownLabels()), QStringList{u"Health: Ready"_s});
        QCOMPARE(strip.actionSection()->width(), actionsWidth);
    }

    void actionSectionWithoutSnapshot()
    {
        // An empty state has neither a snapshot nor a flag set. The task menu still lists its five
        // tasks, all disabled, so its shape does not change once the snapshot arrives; the more
        // menu has nothing to offer yet.
        const auto c = Section::content({});
        QVERIFY(!c.showsProgress && !c.stopRunConfiguration && !c.stopProjectTask);
        QCOMPARE(c.taskItems.size(), 5);
        for (const auto& item : c.taskItems) {
            QVERIFY(!item.enabled);
        }
        QCOMPARE(c.taskMenuHelp, u"Loading project task status."_s);
        QVERIFY(c.moreItems.isEmpty());

        CorvelProjectStatusState state;
        // The progress mark follows the flag alone, but stopping a task also depends on the
        // helper, which only a snapshot can report. So work can show as running here without a way
        // to stop it.
        state.flags.runningProjectTask = CorvelProjectTask::test;
        const auto running = Section::content(state);
        QVERIFY(running.showsProgress);
        QVERIFY(!running.stopProjectTask);  // no snapshot: no stop
    }

    // Each row sets the flags and the helper, then gives the stop buttons expected. A button is
    // there only while its work runs, and the stopping flag merely disables it and changes its
    // help.
    void actionSectionFlags_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("stoppingRun");
        QTest::addColumn<bool>("task");
        QTest::addColumn<bool>("stoppingTask");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<QString>("runStop");  // "" absent, else help and "+" enabled / "-" disabled
        QTest::addColumn<QString>("taskStop");
        QTest::newRow("idle") << false << false << false << false << true << u""_s << u""_s;
        // A stopping flag without its running flag must not bring up a button by itself.
        QTest::newRow("stopping without a run shows nothing") << false << true << false << false << true << u""_s << u""_s;
        QTest::newRow("run") << true << false << false << false << true << u"+Stop run configuration"_s << u""_s;
        QTest::newRow("run stopping") << true << true << false << false << true << u"-Stopping run configuration"_s << u""_s;
        QTest::newRow("task with helper") << false << false << true << false << true << u""_s << u"+Stop running project task"_s;
        QTest::newRow("task stopping") << false << false << true << true << true << u""_s << u"-Stopping project task"_s;
        // The same running task as two rows above, but without the helper there is no stop button.
        // The progress mark still shows, as the test checks it against the running flags alone.
        QTest::newRow("task without helper") << false << false << true << false << false << u""_s << u""_s;
        // The run configuration and the project task are independent: both stop buttons can be
        // there at once, each with its own help.
        QTest::newRow("both") << true << false << true << false << true << u"+Stop run configuration"_s
                              << u"+Stop running project task"_s;
    }
    void actionSectionFlags()
    {
        CorvelProjectStatusState state{sample(), {}};
        state.snapshot->helperAvailable = QFETCH_VALUE(bool, helper);
        state.flags.isRunningRunConfiguration = QFETCH_VALUE(bool, running);
        state.flags.isStoppingRunConfiguration = QFETCH_VALUE(bool, stoppingRun);
        // The running task is an optional, so a row without a task leaves it unset. Which task it
        // holds does not matter to the expected values; ruff stands for any of them.
        if (QFETCH_VALUE(bool, task)) {
            state.flags.runningProjectTask = CorvelProjectTask::ruff;
        }
        state.flags.isStoppingProjectTask = QFETCH_VALUE(bool, stoppingTask);
        const auto c = Section::content(state);
        // Packs an optional button into one string to match the table: an enabled one gives "+Stop
        // run configuration", an absent one a null string. QString compares null and empty as
        // equal, so this matches the table's empty text.
        const auto text = [](const std::optional<Section::StopButton>& b) {
            return b ? (b->enabled ? u"+"_s : u"-"_s) + b->help : QString();
        };
        QCOMPARE(text(c.stopRunConfiguration), QFETCH_VALUE(QString, runStop));
        QCOMPARE(text(c.stopProjectTask), QFETCH_VALUE(QString, taskStop));
        // The stopping flags are left out on purpose: the row that has only a stopping flag
        // expects no progress mark.
        QCOMPARE(c.showsProgress, state.flags.isRunningRunConfiguration || state.flags.runningProjectTask.has_value());
        if (state.flags.anyWorkRunning()) {
            for (const auto& item : c.taskItems) {
                QVERIFY(!item.enabled);
            }
            // While work runs, no task can start, and the menu as a whole explains why with the
            // help of the compile task. The expected text comes from the same helper function, so
            // this checks the choice of text and not its wording.
            QCOMPARE(c.taskMenuHelp, CorvelProjectSnapshotStatus::projectTaskHelp(*state.snapshot, CorvelProjectTask::compile, state.flags));
        }
    }

    void moreMenu()
    {
        auto none = sample();
        // Without a path and with a custom interpreter nothing can be done to a project, so
        // opening one is the only item left.
        none.projectPath.reset();
        none.interpreterMode = CorvelInterpreterMode::custom;
        QCOMPARE(titles(Section::content({none, {}}).moreItems), QStringList{u"Open Project"_s});

        auto s = sample();
        s.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        s.virtualEnvironmentExists = true;
        s.canInstallProjectDependencies = true;
        s.canCreateVirtualEnvironment = true;
        CorvelProjectStatusState state{s, {}};
        // Installing disables only the install item, at index 1; creating an environment, at index
        // 3, stays enabled. The progress mark shows for this work too, not just for runs and
        // tasks.
        state.flags.isInstallingProjectDependencies = true;
        const auto c = Section::content(state);
        QCOMPARE(titles(c.moreItems), (QStringList{u".venv"_s, u"Install Dependencies"_s, u"Get Helper"_s, u"Create .venv"_s}));
        QVERIFY(!c.moreItems[1].enabled);
        QVERIFY(c.moreItems[3].enabled);
        QVERIFY(c.showsProgress);
        // Only the interpreter mode changes, so the item's going away shows that it is offered for
        // the helper's mode and not for the embedded one.
        s.interpreterMode = CorvelInterpreterMode::embedded;
        QVERIFY(!titles(Section::content({s, {}}).moreItems).contains(u"Get Helper"_s));
    }

    // The menus are built when they open, and each item calls its action once.
    void buttonsCall()
    {
        // The counters are declared before the section, so they outlive it and the references the
        // callbacks hold stay valid for as long as the section can call them.
        int overview = 0, refresh = 0, settings = 0, create = 0;
        QList<CorvelProjectTask> tasks;
        CorvelProjectStatusActions actions;
        actions.onOpenOverview = [&] { ++overview; };
        actions.onRefreshStatus = [&] { ++refresh; };
        actions.onOpenSettings = [&] { ++settings; };
        actions.onCreateVirtualEnvironment = [&] { ++create; };
        actions.onRunProjectTask = [&](CorvelProjectTask t) { tasks.append(t); };
        Section section(actions);
        auto s = sample();
        s.helperAvailable = true;
        s.canCreateVirtualEnvironment = true;
        section.setState({s, {}});
        section.overviewButton()->click();
        section.refreshButton()->click();
        section.settingsButton()->click();
        QCOMPARE(section.overviewButton()->toolTip(), u"Project Overview"_s);
        QCOMPARE(section.refreshButton()->toolTip(), u"Refresh Project Status"_s);
        QCOMPARE(section.settingsButton()->toolTip(), u"Project Settings"_s);
        QCOMPARE(section.moreButton()->toolTip(), u"More Project Actions"_s);
        // The menu is filled in answer to aboutToShow, so the signal is emitted by hand instead of
        // opening a popup. Reading actions() before this would miss the items.
        Q_EMIT section.moreButton()->menu()->aboutToShow();
        const auto moreActions = section.moreButton()->menu()->actions();
        // The snapshot allows creating an environment and sets nothing else that the menu offers
        // an item for, so exactly one is expected.
        QCOMPARE(moreActions.size(), 1);
        QCOMPARE(moreActions[0]->text(), u"Create .venv"_s);
        moreActions[0]->trigger();
        Q_EMIT section.taskMenuButton()->menu()->aboutToShow();
        const auto taskActions = section.taskMenuButton()->menu()->actions();
        QCOMPARE(taskActions.size(), 5);
        QCOMPARE(taskActions[0]->text(), u"Build"_s);
        QVERIFY(taskActions[0]->isEnabled());  // compile always runs with the helper
        QCOMPARE(section.taskMenuButton()->toolTip(), u"Project Tasks"_s);
        taskActions[0]->trigger();
        // Exactly one each: a zero would mean a control that is not connected, a two one that is
        // connected twice, for instance by filling a menu again.
        QCOMPARE(std::tuple(overview, refresh, settings, create), std::tuple(1, 1, 1, 1));
        QCOMPARE(tasks, QList<CorvelProjectTask>{CorvelProjectTask::compile});
    }
};

// Tests the overview window with states passed to setState, as a publish would do, and its
// sections' static content functions directly. Several tests compare widget pointers or scroll
// positions across two states, because the window has to update in place instead of being built
// anew.
class TestOverviewWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutSnapshot()
    {
        CorvelProjectOverviewWindow window({}, nullptr);
        QCOMPARE(window.windowTitle(), u"Project Overview"_s);
        QCOMPARE(window.minimumSize(), QSize(560, 420));
        QCOMPARE(window.headerProjectName(), u"Loading"_s);
        // Title and value are joined into one string per row, so a single comparison covers the
        // texts, their pairing and their order.
        QStringList interpreter;
        for (const auto& row : window.interpreterSection()->rows()) {
            interpreter.append(row.title + u"="_s + row.value);
        }
        // Most rows say "Loading", but the Python requirement, the version hint and the local
        // environments use their "not found" texts even without a snapshot.
        QCOMPARE(interpreter,
                 (QStringList{u"Mode=Loading"_s, u"Interpreter status=Loading"_s, u"Python=Loading"_s,
                              u"Language server=Loading"_s, u"Analysis Python=Loading"_s, u"Requires Python=Not declared"_s,
                              u"Version hint=Not detected"_s, u"Executable=Loading"_s, u".venv=Loading"_s,
                              u"Local envs=Not detected"_s, u"Run environment=Loading"_s}));
        QCOMPARE(window.healthSection()->rows().size(), 1);
        QStringList footer;
        for (auto* b : window.footerButtons()) {
            footer.append(b->text());
        }
        // Only the buttons that need no snapshot are there. Creating an environment, which
        // liveUpdate() sees between Refresh and Settings, is left out until a snapshot allows it.
        QCOMPARE(footer, (QStringList{u"Open Project"_s, u"Refresh"_s, u"Settings"_s}));
        QVERIFY(!window.runButton()->isEnabled());
        QCOMPARE(window.runButton()->toolTip(), u"Loading run configuration."_s);
        // The window is not shown in this test, so isVisible() would be false for every widget in
        // it. isHidden() tells whether the button itself was hidden.
        QVERIFY(window.stopButton()->isHidden());
    }

    void healthRows()
    {
        auto s = sample();
        s.health.severity = CorvelProjectHealthSeverity::error;
        s.health.issues = {{u"e"_s, u"E."_s, CorvelProjectHealthSeverity::error},
                           {u"w1"_s, u"W1."_s, CorvelProjectHealthSeverity::warning},
                           {u"w2"_s, u"W2."_s, CorvelProjectHealthSeverity::warning}};
        // Gives one summary row and then one row per issue: 1 + 3 = 4. The summary counts the
        // error alone, "1 setup issue", although there are two warnings as well.
        const auto rows = CorvelProjectHealthOverviewView::rows(s);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].value, u"1 setup issue"_s);
        QCOMPARE(rows[0].valueColor, Tint::red);
        QCOMPARE(rows[1].title, u"Needs Setup"_s);
        QCOMPARE(rows[1].valueColor, Tint::red);
        QCOMPARE(rows[2].title, u"Warnings"_s);
        QCOMPARE(rows[3].valueColor, Tint::orange);
        // Without issues there is still a second row, titled "Checks", where the issues would
        // otherwise begin.
        const auto ready = CorvelProjectHealthOverviewView::rows(sample());
        QCOMPARE(ready[1].title, u"Checks"_s);
    }

    void problems()
    {
        auto s = sample();
        CorvelProjectTaskRecord record;
        record.task = CorvelProjectTask::analyze;
        // The list is optional, and no list differs from an empty one further down. It has to be
        // set before the loop, since appending through an unset optional is undefined.
        record.diagnostics = QList<CorvelProjectDiagnostic>{};
        // Thirteen findings are one more than the twelve rows the section shows, so the rest has
        // to be summed up in a row of its own: 13 - 12 = 1. The first severity is in capitals, to
        // check that their case does not matter for the symbol.
        for (int i = 1; i <= 13; ++i) {
            record.diagnostics->append(finding(i, i == 1 ? u"ERROR"_s : u"hint"_s));
        }
        s.lastTaskResult = record;
        QList<CorvelProjectDiagnostic> opened;
        CorvelProjectStatusActions actions;
        actions.onOpenDiagnostic = [&](const CorvelProjectDiagnostic& d) { opened.append(d); };
        CorvelProjectOverviewWindow window(actions, nullptr);
        window.resize(620, 520);
        window.setState({s, {}});
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        const auto rows = window.findChildren<CorvelProjectProblemRow*>();
        QCOMPARE(rows.size(), 12);
        const auto content = CorvelProjectProblemsOverviewView::content(s);
        QCOMPARE(content.summaryRows.size(), 1);
        QCOMPARE(content.summaryRows[0].title, u"More"_s);
        QCOMPARE(content.summaryRows[0].value, u"1 additional diagnostics"_s);
        QCOMPARE(CorvelProjectProblemsOverviewView::severityFace(u"ERROR"_s).first, u"exclamationmark.octagon.fill"_s);
        QCOMPARE(CorvelProjectProblemsOverviewView::severityFace(u"hint"_s).second, Tint::secondary);
        // A click in the empty space at the row's end opens that finding, once.
        CorvelProjectProblemRow* third = rows[2];
        // The row may lie below the visible part of the scroll area, so it is scrolled into view
        // before the click.
        window.scrollArea()->ensureWidgetVisible(third);
        // Three pixels from the right edge at half height lies beyond a short message, so the
        // click meets the row itself and not one of its texts. rows[2] is the third finding, whose
        // id is "d3".
        QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(third->width() - 3, third->height() / 2));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].id, u"d3"_s);
        // The tags stay unescaped here because they come after the line break: Qt looks for markup
        // only in a text's first line, so it shows this tooltip as plain text.
        QCOMPARE(third->toolTip(), u"Open "_s + finding(3).locationText() + u"\n<b>not markup</b> 3"_s);
        // Markup that Qt would render is escaped so that it reads as written.
        QCOMPARE(CorvelProjectStatusText::toolTip(u"<b>x</b>"_s), u"<p style='white-space:pre-wrap'>&lt;b&gt;x&lt;/b&gt;</p>"_s);
        // A lone "<" does not form a tag, so the text is passed on as it is, without the paragraph
        // around it.
        QCOMPARE(CorvelProjectStatusText::toolTip(u"a < b"_s), u"a < b"_s);

        // An empty list on a successful record means that the analysis ran and found nothing. The
        // steps below tell it apart from a record without any list and from a record of another
        // task.
        record.diagnostics = QList<CorvelProjectDiagnostic>{};
        record.ok = true;
        s.lastTaskResult = record;
        QCOMPARE(CorvelProjectProblemsOverviewView::content(s).summaryRows[0].value, u"No problems found"_s);
        record.ok = false;
        // With no list at all the result cannot be called free of problems, so the text says that
        // there are no structured diagnostics.
        record.diagnostics.reset();
        s.lastTaskResult = record;
        QCOMPARE(CorvelProjectProblemsOverviewView::content(s).summaryRows[0].value, u"No structured diagnostics"_s);
        // A record of another task says nothing about problems, whatever it holds, so the section
        // asks for an analysis instead.
        record.task = CorvelProjectTask::test;
        s.lastTaskResult = record;
        QCOMPARE(CorvelProjectProblemsOverviewView::content(s).summaryRows[0].value,
                 u"Run Analyze to populate project problems."_s);
    }

    void runButtons_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("stop");
        // "+" enabled, "-" disabled; the tooltip after "|".
        QTest::newRow("none") << false << false << false << u"-Run|Loading run configuration."_s << u""_s;
        // Without a snapshot the run button cannot start anything, but its title and the stop
        // button still follow the running flag, so a run in progress can be stopped.
        QTest::newRow("none running") << false << true << false << u"-Running|Loading run configuration."_s << u"+Stop|Stop run configuration"_s;
        // sample() selects no project run configuration, so the button stays disabled even though
        // nothing runs, and its tooltip gives the reason.
        QTest::newRow("blocked") << true << false << false << u"-Run|No project run configuration is selected."_s << u""_s;
        QTest::newRow("running") << true << true << false << u"-Running|Run configuration is already running."_s
                                 << u"+Stop|Stop run configuration"_s;
        // While stopping, both buttons are there and both are disabled, so neither a second stop
        // nor a new run can be asked for.
        QTest::newRow("stopping") << true << true << true << u"-Running|Run configuration is already running."_s
                                  << u"-Stopping|Stopping run configuration"_s;
    }
    void runButtons()
    {
        CorvelProjectStatusState state;
        if (QFETCH_VALUE(bool, snapshot)) {
            state.snapshot = sample();
        }
        state.flags.isRunningRunConfiguration = QFETCH_VALUE(bool, running);
        state.flags.isStoppingRunConfiguration = QFETCH_VALUE(bool, stopping);
        const auto c = CorvelProjectRunOverviewView::content(state);
        const auto text = [](const CorvelOverviewButton& b) { return (b.enabled ? u"+"_s : u"-"_s) + b.title + u"|"_s + b.help; };
        QCOMPARE(text(c.run), QFETCH_VALUE(QString, run));
        // The stop button is optional. A missing one gives a null string, which equals the table's
        // empty text.
        QCOMPARE(c.stop ? (c.stop->enabled ? u"+"_s : u"-"_s) + c.stop->title + u"|"_s + c.stop->help : QString(),
                 QFETCH_VALUE(QString, stop));
        // The number of detail rows is the same for every row of the table, with or without a
        // snapshot, so the section does not change its shape when one arrives.
        QCOMPARE(c.rows.size(), 9);
    }

    // A publish keeps the window and its scroll position.
    void liveUpdate()
    {
        CorvelProjectOverviewWindow window({}, nullptr);
        window.resize(600, 430);
        window.setState({sample(), {}});
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        auto* bar = window.scrollArea()->verticalScrollBar();
        // The bar has no range until the contents are laid out. The window is only 430 pixels
        // high, ten above its minimum, so that there is something to scroll.
        QTRY_VERIFY(bar->maximum() > 0);
        // Half way down, a jump to the top or to the bottom would both show up as a changed value.
        bar->setValue(bar->maximum() / 2);
        const int position = bar->value();
        auto s = sample();
        s.canCreateVirtualEnvironment = true;
        CorvelProjectStatusState state{s, {}};
        state.flags.isCreatingVirtualEnvironment = true;
        // This state adds a footer button and turns on the busy mark, so the window really has
        // something to change while its scroll position must hold.
        window.setState(state);
        QVERIFY(window.headerBusy());
        QCOMPARE(bar->value(), position);
        QStringList footer;
        for (auto* b : window.footerButtons()) {
            footer.append(b->text() + (b->isEnabled() ? QString() : u"(off)"_s));
        }
        // The create button takes its place before Settings, and while the work runs it says so
        // and cannot be pressed.
        QCOMPARE(footer, (QStringList{u"Open Project"_s, u"Refresh"_s, u"Creating...(off)"_s, u"Settings"_s}));
    }

    // A running flag published while the overview is open changes the
    // controls in place: the rows and the task buttons are the same
    // widgets before and after.
    void flagChangeKeepsWidgets()
    {
        auto s = sample();
        s.projectToolStatus.toolsInspected = true;
        // The ruff button has to be enabled at first, or the busy state could not be seen to
        // disable it. For that the tools must be inspected and ruff found.
        s.projectToolStatus.ruffAvailable = true;
        CorvelProjectOverviewWindow window({}, nullptr);
        window.setState({s, {}});
        QPushButton* ruff = nullptr;
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text() == u"Ruff"_s) {
                ruff = button;
            }
        }
        QVERIFY(ruff);
        QVERIFY(ruff->isEnabled());
        const auto rows = window.findChildren<CorvelProjectOverviewDetailRow*>();

        CorvelProjectStatusState busy{s, {}};
        busy.flags.isInstallingProjectDependencies = true;
        window.setState(busy);
        QVERIFY(!ruff->isEnabled());
        window.setState({s, {}});
        // Widgets given to deleteLater() remain children until this event is handled. Without
        // handling it here, replaced widgets would still be found below and the test would pass
        // although the window had been rebuilt.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only the pointer is compared here, without using the object. The next line may use it
        // because this one has shown that it is still a child of the window.
        QVERIFY(window.findChildren<QPushButton*>().contains(ruff));
        QVERIFY(ruff->isEnabled());
        // Compares pointers in order, so rows that were replaced by equal ones would fail too.
        QCOMPARE(window.findChildren<CorvelProjectOverviewDetailRow*>(), rows);
    }

    // The header's busy mark keeps its place while it is hidden: a running
    // flag shows and hides it, and the titles beside it neither move nor
    // paint again.
    void busyMarkKeepsTheTitles()
    {
        // Counts the paint events of each watched widget. It returns false for every event, so the
        // widgets still paint as usual.
        struct Paints : QObject {
            QHash<QObject*, int> counts;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++counts[watched];
                }
                return false;
            }
        } paints;
        CorvelProjectOverviewWindow window({}, nullptr);
        window.resize(600, 430);
        const auto s = sample();
        // The third field is the snapshot revision. It stays 1 throughout, so the later states
        // differ in their flags alone and give the window no reason to draw the snapshot's part
        // again.
        window.setState({s, {}, 1});
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QLabel* title = nullptr;
        for (auto* label : window.findChildren<QLabel*>()) {
            if (label->text() == u"Project Overview"_s) {
                title = label;
            }
        }
        QVERIFY(title);
        QWidget* header = title->parentWidget();
        // Only the header's own children are searched, because sections further down could have a
        // progress bar or labels of their own.
        auto* busy = header->findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(busy);
        QVERIFY(!busy->isVisible());
        const QList<QLabel*> titles = header->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(titles.size(), 2);
        QList<QRect> places;
        for (QLabel* label : titles) {
            label->installEventFilter(&paints);
            places.append(label->geometry());
        }
        busy->installEventFilter(&paints);
        header->installEventFilter(&paints);
        // repaint() paints at once, so paints still due from showing the window are done before
        // the counters are cleared, and what is counted afterwards comes from the flag changes.
        window.repaint();  // nothing left to paint from the first frame
        paints.counts.clear();

        CorvelProjectStatusState running{s, {}, 1};
        running.flags.isInstallingProjectDependencies = true;
        window.setState(running);
        QVERIFY(window.headerBusy());
        // The mark is painted from the event loop, so this waits for it. Once it has been painted,
        // a title that had to make room would already have moved.
        QTRY_VERIFY(paints.counts.value(busy) > 0);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QCOMPARE(titles[i]->geometry(), places[i]);
        }
        window.setState({s, {}, 1});
        QVERIFY(!busy->isVisible());
        QTRY_VERIFY(paints.counts.value(header) > 0);  // where the mark was
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QCOMPARE(titles[i]->geometry(), places[i]);
            // The counters are not cleared between showing and hiding the mark, so zero covers
            // both changes.
            QCOMPARE(paints.counts.value(titles[i]), 0);
        }
    }

    // The controller's snapshot revision: a publish of the revision shown
    // follows the flags and keeps what was drawn from the snapshot; a new
    // revision, or none, draws it again. So does the strip.
    void snapshotRevision()
    {
        auto ready = sample();
        auto failing = sample();
        failing.health.severity = CorvelProjectHealthSeverity::error;
        failing.health.issues = {{u"e"_s, u"E."_s, CorvelProjectHealthSeverity::error}};
        CorvelProjectOverviewWindow window({}, nullptr);
        CorvelProjectStatusStripView strip({});
        // Reads what both widgets hold now, as a pair: the value of the window's first health row
        // and the strip's health text, which is found by its prefix and not by its position.
        const auto shown = [&] {
            QString stripHealth;
            for (const auto* label : strip.infoSection()->shownLabels()) {
                if (label->data().value.startsWith(u"Health: "_s)) {
                    stripHealth = label->data().value;
                }
            }
            return std::pair(window.healthSection()->rows().first().value, stripHealth);
        };
        window.setState({ready, {}, 1});
        strip.setState({ready, {}, 1});
        QCOMPARE(shown(), std::pair(u"Ready"_s, u"Health: Ready"_s));
        // A failing snapshot under the revision already shown: the contradiction is deliberate,
        // since a widget that drew it again would give itself away by its health text. The flag in
        // the same state still has to take effect.
        CorvelProjectStatusState sameRevision{failing, {}, 1};
        sameRevision.flags.isInstallingProjectDependencies = true;
        window.setState(sameRevision);
        strip.setState(sameRevision);
        QCOMPARE(shown(), std::pair(u"Ready"_s, u"Health: Ready"_s));  // the flags alone moved
        QVERIFY(window.headerBusy());
        QVERIFY(strip.actionSection()->shownContent().showsProgress);
        window.setState({failing, {}, 2});
        strip.setState({failing, {}, 2});
        QCOMPARE(shown(), std::pair(u"1 setup issue"_s, u"Health: 1 setup issue"_s));
        // Zero stands for no revision. Two states in a row carry it, and the second must be drawn
        // although the numbers are equal; treating 0 as a revision already shown would leave
        // "Ready" from the first pass.
        for (const auto& s : {ready, failing}) {
            window.setState({s, {}, 0});
            strip.setState({s, {}, 0});
        }
        QCOMPARE(shown(), std::pair(u"1 setup issue"_s, u"Health: 1 setup issue"_s));
        window.setState({ready, {}, 0});
        strip.setState({ready, {}, 0});
        QCOMPARE(shown(), std::pair(u"Ready"_s, u"Health: Ready"_s));
    }

    // A detail row's value: its tooltip is the help when there is one (an
    // empty help too), else the value; a value longer than two lines keeps
    // both ends and loses its middle.
    void detailRowValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("help");  // null: no help
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("cut");
        // This makes 19 + 12 * 22 + 10 = 293 characters without a space, so it cannot break
        // between words and is far too long for two lines. The row with 80 words covers text that
        // has spaces.
        const QString path = u"/home/ada/Projects/"_s + u"very-long-folder-name/"_s.repeated(12) + u"python3.11"_s;
        QTest::newRow("short, no help") << u"3.11.4"_s << QString() << u"3.11.4"_s << false;
        QTest::newRow("short, empty help") << u"3.11.4"_s << u""_s << u""_s << false;
        QTest::newRow("short, help") << u"On"_s << u"Helper is running"_s << u"Helper is running"_s << false;
        // The tooltip is expected to hold the whole path, so what the cut leaves out can still be
        // read.
        QTest::newRow("long path") << path << QString() << path << true;
        QTest::newRow("long words") << u"word "_s.repeated(80) + u"end"_s << QString() << u"word "_s.repeated(80) + u"end"_s
                                    << true;
    }
    void detailRowValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, help);
        QFETCH(QString, tooltip);
        QFETCH(bool, cut);
        CorvelProjectOverviewDetailRow::Data data{u"Executable"_s, value, Tint::primary, std::nullopt};
        // The row's help is optional, and the table uses a null string for none. An empty help is
        // passed on as set, and then the tooltip has to be empty instead of falling back to the
        // value.
        if (!help.isNull()) {
            data.help = help;
        }
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* row = new CorvelProjectOverviewDetailRow(data, &page);
        column->addWidget(row);
        // A fixed width makes the cases predictable: the short values fit on one line, the long
        // ones do not fit on two.
        page.resize(420, 200);
        page.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&page));
        const auto labels = row->findChildren<QLabel*>();
        // The title label comes first and the value label second, which the index below relies on.
        QCOMPARE(labels.size(), 2);
        QLabel* shown = labels.at(1);
        QCOMPARE(shown->toolTip(), tooltip);
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        // The row puts the line breaks into the text itself, so the lines can be counted and
        // measured one by one.
        const QStringList lines = shown->text().split(u'\n');
        QVERIFY2(lines.size() <= 2, qPrintable(shown->text()));
        for (const QString& line : lines) {
            QVERIFY2(shown->fontMetrics().horizontalAdvance(line) <= shown->width(), qPrintable(line));
        }
        // Joined without a separator, so an uncut value must come back exactly as it went in.
        const QString joined = lines.join(QString());
        QCOMPARE(joined.contains(u'…'), cut);
        if (cut) {
            // A cut value must keep both ends: the path still begins with "/" and ends in "1". An
            // ellipsis at the end, the usual way to shorten, would fail the second check.
            QCOMPARE(joined.front(), value.front());
            QCOMPARE(joined.back(), value.back());
        } else {
            QCOMPARE(joined, value);
        }
    }

    // Titles sit in a fixed column: a long title wraps there and the values
    // of a section's rows line up, each on its title's first line.
    void detailRowTitlesLineUp()
    {
        CorvelProjectOverviewSection section(u"Interpreter"_s);
        // The long title is in the middle row, so its wrapping could push its own value out of
        // line with the rows above and below.
        section.setRows({{u"Mode"_s, u"Helper"_s, Tint::primary, std::nullopt},
                         {u"A title far longer than its column allows for"_s, u"value"_s, Tint::secondary, std::nullopt},
                         {u"Python"_s, u"3.11"_s, Tint::green, std::nullopt}});
        section.resize(500, 300);
        section.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&section));
        const auto rows = section.findChildren<CorvelProjectOverviewDetailRow*>();
        QCOMPARE(rows.size(), 3);
        QList<int> valueLefts;
        for (auto* row : rows) {
            const auto labels = row->findChildren<QLabel*>();
            QCOMPARE(labels.at(0)->width(), CorvelProjectOverviewDetailRow::titleWidth);
            // Equal tops keep the value on the title's first line; centring it would move it down
            // beside a wrapped title.
            QCOMPARE(labels.at(1)->y(), labels.at(0)->y());
            // Mapped to the section, because a label's own x is relative to its parent, and values
            // in different rows could not be compared by it.
            valueLefts.append(labels.at(1)->mapTo(&section, QPoint()).x());
        }
        QCOMPARE(valueLefts.at(1), valueLefts.at(0));
        QCOMPARE(valueLefts.at(2), valueLefts.at(0));
        QLabel* longTitle = rows.at(1)->findChildren<QLabel*>().at(0);
        // The values would line up even if the title were simply clipped, so its height has to
        // show at least two lines.
        QVERIFY(longTitle->height() >= 2 * longTitle->fontMetrics().lineSpacing());
    }

    // An output of more than eight lines keeps its beginning and its end
    // around one ellipsis line, eight lines in all.
    void outputPreview_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one line, line feed") << u"ok\n"_s << u"ok"_s;
        // The line feed at the end closes the eighth line and does not start a ninth, so nothing
        // is left out.
        QTest::newRow("eight lines") << u"1\n2\n3\n4\n5\n6\n7\n8\n"_s << u"1\n2\n3\n4\n5\n6\n7\n8"_s;
        QTest::newRow("nine lines") << u"1\n2\n3\n4\n5\n6\n7\n8\n9"_s << u"1\n2\n3\n4\n…\n7\n8\n9"_s;
        // Only the last line feed goes; empty lines inside the output count as lines and stay.
        QTest::newRow("blank lines kept") << u"a\n\n\nb\n"_s << u"a\n\n\nb"_s;
    }
    void outputPreview()
    {
        QFETCH(QString, output);
        QFETCH(QString, shown);
        QCOMPARE(CorvelProjectTaskOutputBlock::preview(output), shown);
    }

    // The task section shows the last result's output in output blocks: the
    // preview as plain, unselectable text, the whole output as hover help.
    void taskOutputBlocks()
    {
        QStringList lines;
        for (int i = 1; i <= 30; ++i) {
            // The tags show whether the preview is taken as plain text: in rich text they would
            // not be visible.
            lines.append(u"<i>line %1</i>"_s.arg(i));
        }
        auto s = sample();
        CorvelProjectTaskRecord record;
        record.task = CorvelProjectTask::ruff;
        record.stdoutPreview = lines.join(u'\n');
        record.stderrPreview = u"warning: x"_s;
        s.lastTaskResult = record;
        CorvelProjectOverviewWindow window({}, nullptr);
        window.setState({s, {}});
        const auto blocks = window.findChildren<CorvelProjectTaskOutputBlock*>();
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0]->title(), u"stdout"_s);
        QCOMPARE(blocks[0]->titleLabel()->text(), u"stdout"_s);
        QCOMPARE(blocks[0]->previewLabel()->text().split(u'\n').size(), 8);
        QVERIFY(blocks[0]->previewLabel()->text().startsWith(u"<i>line 1</i>\n"_s));
        QVERIFY(blocks[0]->previewLabel()->text().endsWith(u"\n<i>line 30</i>"_s));
        QCOMPARE(blocks[0]->previewLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(blocks[0]->previewLabel()->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(blocks[0]->previewLabel()->toolTip(), *record.stdoutPreview);
        QCOMPARE(blocks[1]->title(), u"stderr"_s);
        QCOMPARE(blocks[1]->previewLabel()->text(), u"warning: x"_s);
    }

    // A theme change (a new application palette) re-tints the overview's
    // secondary texts (row titles, finding locations, output titles) and
    // its row values from the new palette, as it does the strip's labels.
    void tintsFollowTheTheme()
    {
        // The palette belongs to the whole application, so it is kept here and set again at the
        // end, for the tests that follow.
        const QPalette original = QApplication::palette();
        auto s = sample();
        CorvelProjectTaskRecord record;
        record.task = CorvelProjectTask::analyze;
        // The second finding has the severity "info", whose symbol takes the secondary colour; it
        // is the one looked up by infoIconDistance below.
        record.diagnostics = QList<CorvelProjectDiagnostic>{finding(1), finding(2, u"info"_s)};
        record.stdoutPreview = u"out"_s;
        s.lastTaskResult = record;
        CorvelProjectOverviewWindow window({}, nullptr);
        window.setState({s, {}});
        CorvelProjectStatusStripView strip({});
        strip.setState({s, {}});
        strip.resize(1100, 33);
        window.show();
        strip.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QVERIFY(CorvelTest::waitForWindowExposed(&strip));

        // Every label drawn in the secondary colour, and the primary values.
        const auto secondaryLabels = [&] {
            // Collects the labels anew on each call, since a publish may replace the rows and
            // pointers kept from before could then be stale. The first label of a detail row is
            // its title.
            QList<QLabel*> labels;
            for (auto* row : window.findChildren<CorvelProjectOverviewDetailRow*>()) {
                labels.append(row->findChildren<QLabel*>().first());
            }
            for (auto* row : window.findChildren<CorvelProjectProblemRow*>()) {
                labels.append(row->findChildren<CorvelMiddleElidedLabel*>().first());
            }
            for (auto* block : window.findChildren<CorvelProjectTaskOutputBlock*>()) {
                labels.append(block->titleLabel());
            }
            return labels;
        };
        // Takes the first row whose value has the primary colour, to check that colour as well.
        // The pointer is used only up to the later publish, which may replace the row.
        QLabel* projectValue = nullptr;
        for (auto* row : window.findChildren<CorvelProjectOverviewDetailRow*>()) {
            if (row->data().valueColor == Tint::primary) {
                projectValue = row->findChildren<QLabel*>().last();
                break;
            }
        }
        QVERIFY(projectValue);
        const auto stripSecondary = [&] {
            for (const auto* label : strip.infoSection()->shownLabels()) {
                if (label->data().color == Tint::secondary) {
                    return label;
                }
            }
            // The cast gives both return statements the same type, which a lambda without a
            // declared return type needs; a bare nullptr would not match the pointer above.
            return static_cast<const CorvelProjectStatusLabel*>(nullptr);
        };
        QTRY_VERIFY(stripSecondary());
        // The secondary colour is the application palette's PlaceholderText, set as the label's
        // own WindowText. A label with a palette of its own does not follow the application by
        // itself, which is why the theme change needs testing.
        QCOMPARE(stripSecondary()->palette().color(QPalette::WindowText), original.color(QPalette::PlaceholderText));
        // Keeps the loops over these labels from passing with next to nothing to check.
        QVERIFY(secondaryLabels().size() >= 5);
        for (QLabel* label : secondaryLabels()) {
            QCOMPARE(label->palette().color(QPalette::WindowText), original.color(QPalette::PlaceholderText));
        }

        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        // Differs from the WindowText above, so a label that took the primary colour by mistake
        // would fail.
        dark.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x90, 0x99));
        QApplication::setPalette(dark);
        const QColor secondary(0x8a, 0x90, 0x99);
        QTRY_COMPARE(projectValue->palette().color(QPalette::WindowText), QColor(0xf0, 0xf0, 0xf0));
        for (QLabel* label : secondaryLabels()) {
            QTRY_COMPARE(label->palette().color(QPalette::WindowText), secondary);
        }
        QTRY_COMPARE(stripSecondary()->palette().color(QPalette::WindowText), secondary);
        // The information finding's symbol is drawn in the new secondary colour.
        const auto infoIconDistance = [&](const QColor& colour) {
            for (auto* row : window.findChildren<CorvelProjectProblemRow*>()) {
                if (row->diagnostic().severity == u"info"_s) {
                    const QImage icon = row->severityIcon()->pixmap().toImage();
                    // Takes the pixel nearest to the wanted colour, as the symbol's smoothed edges
                    // blend into others. 256 is one more than two 8-bit channels can differ, so a
                    // missing icon or an empty list cannot pass.
                    const QList<int> d = channelDistances(icon, icon.rect(), colour);
                    return d.isEmpty() ? 256 : *std::min_element(d.begin(), d.end());
                }
            }
            return 256;
        };
        QTRY_VERIFY(infoIconDistance(secondary) <= 8);
        // A publish after the change builds its rows in the new colours too.
        auto later = s;
        later.projectName = u"later"_s;
        window.setState({later, {}});
        // Compared at once, without waiting: rows built after the change have to start in the new
        // colours and not be corrected later.
        for (QLabel* label : secondaryLabels()) {
            QCOMPARE(label->palette().color(QPalette::WindowText), secondary);
        }
        // Setting the old palette again also tests the way back, from the dark colours to the
        // first ones.
        QApplication::setPalette(original);
        for (QLabel* label : secondaryLabels()) {
            QTRY_COMPARE(label->palette().color(QPalette::WindowText), original.color(QPalette::PlaceholderText));
        }
    }
};


// Pictures of the strip (loading) and the overview (loading and full),
// written to CORVEL_PROJECT_STATUS_PICTURES (project-status-<name>.png) when
// it names a folder, each checked at what it is about first, and the alert,
// whose picture in docs/ is the end-to-end suite's, of the real window.
class TestStatusPictures : public QObject {
    Q_OBJECT

    static void save(QWidget& widget, const QString& name)
    {
        // Widgets added to a shown window show from the event loop, and a
        // row's layout settles a pass after its section's.
        for (int pass = 0; pass < 3; ++pass) {
            // This runs whether or not a picture is written, so the tests see the same settled
            // widget in both cases.
            QCoreApplication::processEvents();
        }
        const QString folder = qEnvironmentVariable("CORVEL_PROJECT_STATUS_PICTURES");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // A failure here returns from save() only. The test is marked as failed, but the
            // caller goes on with its next line.
            QVERIFY(widget.grab().save(folder + u"/project-status-"_s + name + u".png"_s));
        }
    }

    static CorvelProjectSnapshot full()
    {
        auto s = sample();
        s.projectName = u"weather-station"_s;
        s.projectPath = u"/home/ada/weather-station"_s;
        s.projectAccessStatus = CorvelProjectAccessStatus::active;
        s.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        s.helperAvailable = true;
        s.helperVersion = u"0.6.0"_s;
        s.interpreterPath = u"/home/ada/weather-station/.venv/bin/python"_s;
        s.virtualEnvironmentPath = u"/home/ada/weather-station/.venv"_s;
        s.virtualEnvironmentExists = true;
        s.canInstallProjectDependencies = true;
        s.dependencyInstallDisplayName = u"pyproject.toml"_s;
        s.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, u"3.11.4"_s, true};
        // Four declared, three installed and "rich" missing, which agrees with the one health
        // warning set below, so the picture does not contradict itself.
        s.dependencyStatus = CorvelDependencyStatus{4, 3, {u"rich"_s}};
        s.health.severity = CorvelProjectHealthSeverity::warning;
        s.health.issues = {{u"deps.missing"_s, u"1 declared dependency is not installed."_s, CorvelProjectHealthSeverity::warning}};
        s.projectToolStatus.toolsInspected = true;
        s.projectToolStatus.pyrightAvailable = true;
        s.projectToolStatus.pytestAvailable = true;
        s.runEnvironmentVariables = {{u"STATION"_s, u"north"_s}};
        CorvelProjectTaskRecord record;
        record.task = CorvelProjectTask::analyze;
        // finding(9) has the default severity, so there is one error and one warning, the two
        // problem rows that overview() expects.
        record.diagnostics = QList<CorvelProjectDiagnostic>{finding(4, u"error"_s), finding(9)};
        s.lastTaskResult = record;
        return s;
    }

private Q_SLOTS:
    void strip()
    {
        CorvelProjectStatusStripView strip({});
        strip.resize(1100, 33);
        strip.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&strip));
        // No state has been set yet, so the strip has to show its loading texts by itself.
        QCOMPARE(strip.infoSection()->shownLabels().first()->data().value, u"Project: Loading"_s);
        save(strip, u"strip-loading"_s);
        strip.setState({full(), {}});
        QTRY_COMPARE(strip.infoSection()->shownVariant(), CorvelProjectStatusInfoSection::Variant::full);
        // In the full variant, health is the second label, after the project.
        QCOMPARE(strip.infoSection()->shownLabels()[1]->data().value, u"Health: 1 warning"_s);
        const int compact = strip.infoSection()->naturalWidth(CorvelProjectStatusInfoSection::Variant::compact);
        // The same sum as in narrowing(): just enough for the compact labels beside the actions,
        // but now with the longer texts of the full snapshot.
        strip.resize(20 + 10 + 6 + 10 + strip.actionSection()->width() + compact + 4, 33);
        // Its picture in docs/ is the real window's, made narrower.
        QTRY_COMPARE(strip.infoSection()->shownVariant(), CorvelProjectStatusInfoSection::Variant::compact);
    }

    void overview()
    {
        CorvelProjectOverviewWindow window({}, nullptr);
        window.resize(620, 760);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QCOMPARE(window.headerProjectName(), u"Loading"_s);
        save(window, u"overview-loading"_s);
        window.setState({full(), {}});
        QCOMPARE(window.headerProjectName(), u"weather-station"_s);
        QCOMPARE(window.findChildren<CorvelProjectProblemRow*>().size(), 2);
        // Rows added to a window that is already shown become visible from the event loop, so this
        // waits for them before the picture is taken.
        QTRY_VERIFY(window.findChildren<CorvelProjectProblemRow*>().first()->isVisible());
        save(window, u"overview-full"_s);
    }

    // The window wears the selected theme's colours, follows a change of
    // theme, and closes on Escape from any of its controls.
    void overviewThemeAndEscape()
    {
        // Created with new because closing it deletes it, which a window on the stack would not
        // survive. The QPointer turns null when that happens and is how the end of the test sees
        // it.
        auto* window = new CorvelProjectOverviewWindow({}, nullptr);
        QPointer<CorvelProjectOverviewWindow> alive(window);
        window->setState({full(), {}});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        CorvelThemeManager& themes = CorvelThemeManager::shared();
        const CorvelAppTheme original = themes.selectedTheme();
        QCOMPARE(window->palette().color(QPalette::Window), themes.palette().canvas);
        QCOMPARE(window->scrollArea()->widget()->palette().color(QPalette::Window), themes.palette().canvas);
        // Makes sure the theme's colour differs from the application's; otherwise the checks above
        // would also pass for a window that ignores the theme.
        QVERIFY(window->palette().color(QPalette::Window) != QApplication::palette().color(QPalette::Window));
        // Always picks a theme other than the selected one, so that there is a change to follow:
        // midnight if obsidian is selected, obsidian in every other case.
        const CorvelAppTheme other = original == CorvelAppTheme::obsidian ? CorvelAppTheme::midnight : CorvelAppTheme::obsidian;
        themes.selectTheme(other);
        QCOMPARE(window->palette().color(QPalette::Window), CorvelAppThemes::palette(other).canvas);
        // The selection is shared by the whole process, so it is put back as soon as it has been
        // checked.
        themes.selectTheme(original);

        window->activateWindow();
        QPushButton* button = window->footerButtons().value(0);
        QVERIFY(button);
        button->setFocus();
        // The key goes to the focused button and not to the window, so the window closes only if
        // Escape works from inside one of its controls.
        QTest::keyClick(button, Qt::Key_Escape);
        QTRY_VERIFY(!alive);
    }

    // The controller's alert: window-modal on the project window, plain text.
    void alert()
    {
        QWidget projectWindow;
        projectWindow.resize(760, 320);
        auto* layout = new QVBoxLayout(&projectWindow);
        // The test starts no helper at this socket path, so the controller works without one.
        CorvelExternalHelperClient nobody(QDir::tempPath() + u"/corvel-no-helper.sock"_s);
        auto* controller = new CorvelProjectStatusViewController(nullptr, nobody, &projectWindow);
        layout->addStretch(1);
        layout->addWidget(controller);
        projectWindow.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&projectWindow));
        const QString text = u"Add pyproject.toml, setup.py, setup.cfg, or requirements.txt before installing project dependencies."_s;
        // The call returns while the alert is still open; one that waited for an answer would
        // block the test here.
        controller->showEnvironmentError(CorvelProjectStatusViewController::projectTaskError(text));
        auto* box = projectWindow.findChild<QMessageBox*>(u"projectEnvironmentAlert"_s);
        QVERIFY(box);
        QVERIFY(CorvelTest::waitForWindowExposed(box));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), u"Project Environment"_s);
        QCOMPARE(box->informativeText(), text);
        // The message box builds its labels itself, so each one is checked: a single label left to
        // detect markup could show part of a message as formatting.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        box->close();
    }
};

// The classes above use Q_OBJECT inside a .cpp file, so the .moc file included below has to come
// after their definitions.
CORVEL_TEST_CLASS(TestStatusStrip)
CORVEL_TEST_CLASS(TestOverviewWindow)
CORVEL_TEST_CLASS(TestStatusPictures)

#include "tst_status_views.moc"
