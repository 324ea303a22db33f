// The sections of the settings sheet: the editor group's states, the
// interpreter group's rows, the run editor's statuses, the header's access
// line, the sheet's picker and footer, and pictures of the four sections.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "CorvelCompactLocationView.h"
#include "CorvelProjectSettingsModel.h"
#include "CorvelProjectSettingsSections.h"
#include "CorvelProjectSettingsView.h"
#include "CorvelProjectTaskSettingsView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Color = CorvelProjectOverviewDetailRow::ValueColor;
using Kind = CorvelEditorLanguageState::Kind;
using Editor = CorvelProjectEditorSettingsView;
using Row = CorvelProjectInterpreterSettingsPresentation::Row;

// Test columns carry their values through Qt's meta-type system, so both enums are declared here
// for use with addColumn and QFETCH. The macro specialises a Qt template and therefore has to stay
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(Color)
Q_DECLARE_METATYPE(Kind)

namespace {

// Builds the input for the tests that open the whole sheet: a helper-backed project with an
// existing .venv, tools inspected, and two run configurations. The root folder must already exist,
// because an empty main.py is created in it. Tests rely on the order and names of the
// configurations, so a change here reaches their assertions.
CorvelProjectSettingsViewFields sampleFields(const QString& root)
{
    QFile script(root + u"/main.py"_s);
    script.open(QIODevice::WriteOnly);
    script.close();
    CorvelProject project;
    CorvelRunConfiguration main;
    main.id = u"main"_s;
    main.name = u"Main"_s;
    main.scriptPath = root + u"/main.py"_s;
    main.scriptRelativePath = u"main.py"_s;
    // The typing test replaces these arguments through the arguments field and then reads them
    // back from the first saved configuration.
    main.arguments = {u"--port"_s, u"8000"_s};
    main.environmentVariables = {{u"DEBUG"_s, u"1"_s}};
    CorvelRunConfiguration tool;
    // This configuration has only an id and a name, and leaves script, arguments and environment
    // at their defaults. The rename test looks it up by the id "tool".
    tool.id = u"tool"_s;
    tool.name = u"Tool"_s;
    project.runConfigurations = {main, tool};
    // The sheet starts in a mode other than custom, which the picker test needs in order to see
    // the custom path field disabled first and enabled after the mode changes.
    project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    CorvelProjectSnapshot snapshot;
    snapshot.helperAvailable = true;
    snapshot.helperVersion = u"1.4.0"_s;
    snapshot.virtualEnvironmentExists = true;
    snapshot.virtualEnvironmentPath = root + u"/.venv"_s;
    snapshot.interpreterPath = root + u"/.venv/bin/python"_s;
    snapshot.pythonVersion = u"Python 3.11.2"_s;
    snapshot.projectAccessStatus = CorvelProjectAccessStatus::active;
    CorvelProjectToolStatus tools;
    tools.toolsInspected = true;
    snapshot.projectToolStatus = tools;
    return CorvelProjectSettingsViewFields::make(project, QUrl::fromLocalFile(root), snapshot,
                                                 CorvelProjectSettingsSection::interpreter);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and pairs each test with the slot
// of the same name ending in _data. That slot runs first, and the test body then runs once for
// each row it added.
class TestSettingsSections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editorStates_data();
    void editorStates();
    void interpreterRows_data();
    void interpreterRows();
    void symlinkedInterpreterIsNotPending();
    void runStatuses_data();
    void runStatuses();
    void accessLine_data();
    void accessLine();
    void sheetPickerFooterAndTyping();
    void runListActionsAndRename();
    void valueRowForms();
    void pictures();
};

// Each row starts from a state that is fully ready and breaks one or more conditions. Where a row
// breaks several, it fixes which condition wins. The analysis colour and text are separate columns
// because they don't follow the status label in every case.
void TestSettingsSections::editorStates_data()
{
    QTest::addColumn<Editor::Inputs>("in");
    QTest::addColumn<QString>("label");
    QTest::addColumn<Color>("color");
    QTest::addColumn<Color>("analysisColor");
    QTest::addColumn<QString>("analysisText");
    // The interpreter mode is left at its default here, and rows that don't change it expect the
    // text "Embedded runtime".
    Editor::Inputs base;
    base.languageServerEnabled = true;
    base.projectPath = u"/p"_s;
    base.helperAvailable = true;
    base.virtualEnvironmentExists = true;
    CorvelProjectToolStatus ready;
    ready.toolsInspected = true;
    ready.pyrightAvailable = true;
    base.projectToolStatus = ready;
    // Copies base before applying the change, so one row's edits can't leak into the next. It
    // holds base by reference, so base must be complete before the first call.
    const auto with = [&base](auto change) {
        Editor::Inputs in = base;
        change(in);
        return in;
    };
    QTest::newRow("off") << with([](Editor::Inputs& in) { in.languageServerEnabled = false; }) << u"Off"_s
                         << Color::secondary << Color::secondary << u"Embedded runtime"_s;
    QTest::newRow("no project") << with([](Editor::Inputs& in) { in.projectPath.clear(); }) << u"No Project"_s
                                << Color::secondary << Color::secondary << u"Embedded runtime"_s;
    // The custom path is empty here too, yet the missing helper decides the label. The analysis
    // text still reports the unset path, so the two outputs describe different problems in the
    // same state.
    QTest::newRow("custom without helper") << with([](Editor::Inputs& in) {
        in.interpreterMode = CorvelInterpreterMode::custom;
        in.helperAvailable = false;
    }) << u"Helper required"_s << Color::red << Color::red << u"Custom interpreter not set"_s;
    // With the helper available again, the empty path becomes the deciding problem.
    QTest::newRow("custom empty path") << with([](Editor::Inputs& in) { in.interpreterMode = CorvelInterpreterMode::custom; })
                                       << u"Interpreter issue"_s << Color::red << Color::red
                                       << u"Custom interpreter not set"_s;
    // The expected interpreter path is derived from the project path: "/p" gives
    // "/p/.venv/bin/python", even though the environment is flagged as not existing.
    QTest::newRow("venv missing") << with([](Editor::Inputs& in) {
        in.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        in.virtualEnvironmentExists = false;
    }) << u"Needs .venv"_s << Color::orange << Color::orange << u"/p/.venv/bin/python"_s;
    // Both the helper and the .venv are missing. The red helper state has to win over the orange
    // "Needs .venv".
    QTest::newRow("venv helper first") << with([](Editor::Inputs& in) {
        in.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        in.virtualEnvironmentExists = false;
        in.helperAvailable = false;
    }) << u"Helper required"_s << Color::red << Color::red << u"/p/.venv/bin/python"_s;
    // A pending selection outranks the tool status: base says the tools were inspected and Pyright
    // is available, but the label is still "Not inspected". The orange colour separates it from
    // the secondary-coloured row of the same label further down.
    QTest::newRow("pending") << with([](Editor::Inputs& in) { in.isPendingInterpreterSelection = true; })
                             << u"Not inspected"_s << Color::orange << Color::orange << u"Embedded runtime"_s;
    // No tool status at all means loading, while a status whose toolsInspected is false means not
    // inspected. In both, the analysis interpreter keeps its primary colour, since only the tools
    // are unknown and not the interpreter.
    QTest::newRow("loading") << with([](Editor::Inputs& in) { in.projectToolStatus.reset(); }) << u"Loading"_s
                             << Color::secondary << Color::primary << u"Embedded runtime"_s;
    QTest::newRow("not inspected") << with([](Editor::Inputs& in) { in.projectToolStatus->toolsInspected = false; })
                                   << u"Not inspected"_s << Color::secondary << Color::primary << u"Embedded runtime"_s;
    QTest::newRow("pyright missing") << with([](Editor::Inputs& in) { in.projectToolStatus->pyrightAvailable = false; })
                                     << u"Setup required"_s << Color::orange << Color::primary << u"Embedded runtime"_s;
    QTest::newRow("ready") << base << u"Ready"_s << Color::green << Color::primary << u"Embedded runtime"_s;
    // The toolchain's Pyright answers: nothing to install in the environment.
    QTest::newRow("pyright missing, the toolchain answers") << with([](Editor::Inputs& in) {
        in.projectToolStatus->pyrightAvailable = false;
        in.toolchainAnswers = true;
    }) << u"Ready"_s << Color::green << Color::primary << u"Embedded runtime"_s;
    // Readiness doesn't have to wait for a tool status when the toolchain answers: the status is
    // empty here, which without that flag gives "Loading".
    QTest::newRow("not inspected, the toolchain answers") << with([](Editor::Inputs& in) {
        in.projectToolStatus.reset();
        in.toolchainAnswers = true;
    }) << u"Ready"_s << Color::green << Color::primary << u"Embedded runtime"_s;
    // The toolchain replaces only the Pyright check. A missing project environment still blocks,
    // so the result equals the plain "venv missing" row.
    QTest::newRow("venv missing whatever the toolchain") << with([](Editor::Inputs& in) {
        in.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        in.virtualEnvironmentExists = false;
        in.toolchainAnswers = true;
    }) << u"Needs .venv"_s << Color::orange << Color::orange << u"/p/.venv/bin/python"_s;
}

// Compares the label and analysis columns for every row, then checks help texts only for the two
// kinds of state whose wording is fixed here.
void TestSettingsSections::editorStates()
{
    QFETCH(Editor::Inputs, in);
    QFETCH(QString, label);
    QFETCH(Color, color);
    QFETCH(Color, analysisColor);
    QFETCH(QString, analysisText);
    QCOMPARE(Editor::status(in).text, label);
    QCOMPARE(Editor::status(in).color, color);
    QCOMPARE(Editor::analysisInterpreter(in).color, analysisColor);
    QCOMPARE(Editor::analysisInterpreter(in).text, analysisText);
    // The kind is tested as well as the flag, because one row sets toolchainAnswers but expects
    // "Needs .venv" and so must not be held to this help text.
    if (in.toolchainAnswers && Editor::languageState(in).kind == Kind::ready) {
        QCOMPARE(Editor::status(in).help, u"The application's Pyright answers language feature requests and checks saved files."_s);
    }
    if (Editor::languageState(in).kind == Kind::interpreterIssue) {
        QCOMPARE(Editor::status(in).help, u"Choose a custom Python executable before using project language features."_s);
        // The status and the analysis line must give the same advice, so the second text is
        // compared with the first instead of being written out again.
        QCOMPARE(Editor::analysisInterpreter(in).help, Editor::status(in).help);
    }
}

// The presentations are built up by copying: custom, venv and inspected start from embedded, and
// usable starts from custom. A field changed in embedded therefore reaches every row below. The
// rowName column picks which method the test body calls.
void TestSettingsSections::interpreterRows_data()
{
    QTest::addColumn<CorvelProjectInterpreterSettingsPresentation>("p");
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<Row>("expected");
    CorvelProjectInterpreterSettingsPresentation embedded;
    embedded.projectPath = u"/p"_s;
    embedded.displayedActiveInterpreterPath = u"Embedded runtime"_s;
    embedded.displayedActivePythonVersion = u"Python 3.11"_s;
    QTest::newRow("embedded status") << embedded << u"status"_s
                                     << Row{u"Embedded runtime is selected."_s, Color::secondary,
                                            u"The embedded runtime works without Corvel Helper but cannot install arbitrary project packages."_s};
    QTest::newRow("embedded venv") << embedded << u"venv"_s
                                   << Row{u"Not used by embedded runtime"_s, Color::secondary,
                                          u"Embedded mode uses the bundled runtime and does not use the project .venv."_s};
    QTest::newRow("embedded python") << embedded << u"python"_s
                                     << Row{u"Python 3.11"_s, Color::primary, u"Python 3.11"_s};
    // The copy keeps "Embedded runtime" as the displayed active interpreter while the selection is
    // now custom. That mismatch is what makes the Python and check rows report "Not inspected"
    // states instead of the Python 3.11 still held in the displayed version.
    auto custom = embedded;
    custom.interpreterMode = CorvelInterpreterMode::custom;
    custom.customInterpreterPath = u"python3"_s;
    custom.displayedHelperAvailable = true;
    QTest::newRow("custom pending python") << custom << u"python"_s
                                           << Row{u"Custom Python (not inspected)"_s, Color::orange,
                                                  u"Save or refresh after applying this interpreter selection to inspect the exact Python version."_s};
    // "python3" has no leading slash, so the status asks for a full path even though the helper is
    // available.
    QTest::newRow("custom bare name") << custom << u"status"_s
                                      << Row{u"Enter a full path, starting with \u201c/\u201d."_s, Color::red,
                                             u"Custom interpreters run through Corvel Helper so pip, tools, and language features can use the selected environment."_s};
    QTest::newRow("custom pending check") << custom << u"check"_s
                                          << Row{u"Not inspected"_s, Color::orange,
                                                 u"The selected interpreter has changed in this sheet. Save or refresh after applying it to verify requires-python."_s};
    // The spaces around the path must be ignored for the row to come out ready. The path names a
    // program present on Unix systems, so the test needs no interpreter of its own. The helper
    // version "2.0" has to appear in both the text and the help.
    auto usable = custom;
    usable.customInterpreterPath = u"  /bin/sh  "_s;
    usable.displayedHelperVersion = u"2.0"_s;
    QTest::newRow("custom usable") << usable << u"status"_s
                                   << Row{u"Ready for Helper-backed Python 2.0."_s, Color::green,
                                          u"Custom interpreters run through Corvel Helper 2.0 so pip, tools, and language features can use the selected environment."_s};
    auto venv = embedded;
    venv.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    QTest::newRow("venv not created") << venv << u"python"_s
                                      << Row{u"Not created"_s, Color::orange,
                                             u"Save or refresh after applying this interpreter selection to inspect the exact Python version."_s};
    // The same presentation gives "Not created" for the Python row and "Helper required" for the
    // environment row, because helper availability was never set on the embedded copy it came
    // from.
    QTest::newRow("venv no helper") << venv << u"venv"_s
                                    << Row{u"Helper required"_s, Color::orange,
                                           u"Start Corvel Helper to inspect or create the project .venv."_s};
    auto inspected = embedded;
    // Only the requirement is known here; the current version and the verdict are both empty. An
    // empty verdict must be shown as not verified, in orange, and not as a failure.
    inspected.displayedPythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, std::nullopt, std::nullopt};
    QTest::newRow("undecided requirement") << inspected << u"check"_s
                                           << Row{u"Requires >=3.10"_s, Color::orange,
                                                  u"Requires Python >=3.10. Current version: not inspected. Requirement could not be fully verified."_s};
    // Reassigning the status is harmless to the row above, because the test table took its own
    // copy when the value was streamed in.
    inspected.displayedPythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, u"3.11"_s, true};
    QTest::newRow("satisfied requirement") << inspected << u"check"_s
                                           << Row{u"3.11 OK"_s, Color::green,
                                                  u"Requires Python >=3.10. Current version: 3.11. Requirement is satisfied."_s};
}

// Turns the row name into a method call and compares the three parts separately, so a failure
// shows whether text, colour or help differs.
void TestSettingsSections::interpreterRows()
{
    QFETCH(CorvelProjectInterpreterSettingsPresentation, p);
    QFETCH(QString, rowName);
    QFETCH(Row, expected);
    Row got;
    if (rowName == u"status"_s) {
        got = p.customInterpreterStatus();
    } else if (rowName == u"python"_s) {
        got = p.settingsPythonVersion();
    } else if (rowName == u"check"_s) {
        // Names other than "status", "python" and "check" fall through to the environment row, so
        // a new kind of row needs its own branch before the final else.
        got = p.settingsPythonRequirement();
    } else {
        got = p.virtualEnvironmentStatus();
    }
    QCOMPARE(got.text, expected.text);
    QCOMPARE(got.color, expected.color);
    QCOMPARE(got.help, expected.help);
}

// The same interpreter can be written in different ways. This test demands that the selection and
// the active interpreter are compared after spaces, ".." and symbolic links have been resolved, so
// that an equivalent path isn't reported as a change.
void TestSettingsSections::symlinkedInterpreterIsNotPending()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + u"/real/bin"_s);
    QFile python(dir.path() + u"/real/bin/python3"_s);
    QVERIFY(python.open(QIODevice::WriteOnly));
    python.close();
    QVERIFY(QFile::link(dir.path() + u"/real/bin/python3"_s, dir.path() + u"/python"_s));
    CorvelProjectInterpreterSettingsPresentation p;
    p.interpreterMode = CorvelInterpreterMode::custom;
    // The path needs three steps to match: trimming removes the outer spaces, "real/.." collapses
    // to the temporary folder, and the "python" link there leads to real/bin/python3, which is the
    // displayed active path.
    p.customInterpreterPath = u" "_s + dir.path() + u"/real/../python "_s;
    p.displayedActiveInterpreterPath = dir.path() + u"/real/bin/python3"_s;
    QVERIFY(!p.isPendingInterpreterSelection());
    // The counter-check: with a displayed interpreter that is not this file, the same selection
    // must be pending. Without it, a method that returned false in every case would pass.
    p.displayedActiveInterpreterPath = u"Embedded runtime"_s;
    QVERIFY(p.isPendingInterpreterSelection());
}

// The temporary folder doesn't exist yet when the rows are built, so paths use the marker <root>,
// which the test body replaces. The help value "EMPTY" is a second marker, standing for the text
// the body passes in as the empty-directory help.
void TestSettingsSections::runStatuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Color>("color");
    QTest::addColumn<QString>("help");
    const auto row = [](const char* tag, const char* kind, const QString& text, const QString& value, Color color,
                        const QString& help) { QTest::newRow(tag) << QString::fromUtf8(kind) << text << value << color << help; };
    row("empty script", "script", QString(), u"Current editor"_s, Color::secondary, u"When empty, Run uses the active Corvel file."_s);
    // Covers two things at once: the surrounding spaces are dropped, as the help shows the bare
    // path, and the extension matches in upper case.
    row("PY script", "script", u"  <root>/TOOL.PY "_s, u"Ready"_s, Color::green, u"<root>/TOOL.PY"_s);
    row("pyw script", "script", u"<root>/gui.pyw"_s, u"Ready"_s, Color::green, u"<root>/gui.pyw"_s);
    // This file exists, so it is the extension alone that turns the status red.
    row("text file", "script", u"<root>/notes.txt"_s, u"Not a Python script"_s, Color::red,
        u"Run, Debug and Python Console require a .py or .pyw file."_s);
    // The name ends in .py but it is a folder, and a folder must count as a missing script.
    row("folder .py", "script", u"<root>/pkg.py"_s, u"Missing"_s, Color::red, u"Choose an existing Python script."_s);
    row("empty dir with project", "dir", QString(), u"Uses project folder"_s, Color::secondary, u"EMPTY"_s);
    row("empty dir without project", "dirNoProject", QString(), u"No project folder"_s, Color::red,
        u"Open a project folder or choose a directory."_s);
    row("missing dir", "dir", u"<root>/nope"_s, u"Missing"_s, Color::red, u"<root>/nope does not exist."_s);
    row("file as dir", "dir", u"<root>/notes.txt"_s, u"Not a directory"_s, Color::red,
        u"<root>/notes.txt exists but is not a directory."_s);
    // The quotes group "a b" into one argument, so the line counts as two: --name and a b. The
    // next row checks the singular wording.
    row("two arguments", "arguments", u"--name \"a b\""_s, u"2 arguments"_s, Color::green,
        u"Arguments will be saved using shell-style quote parsing."_s);
    row("one argument", "arguments", u"x"_s, u"1 argument"_s, Color::green,
        u"Arguments will be saved using shell-style quote parsing."_s);
    row("open quote", "arguments", u"--name \"a b"_s, u"Invalid"_s, Color::red,
        u"Fix the unterminated \" in run arguments before saving."_s);
    row("no arguments", "arguments", u"  "_s, u"None"_s, Color::secondary,
        u"No extra arguments will be saved for this run configuration."_s);
    row("two bad lines", "environment", u"A=1\nbad\nB=2\nC=3\n=x"_s, u"Invalid"_s, Color::red,
        u"Fix invalid environment variable entries on lines 2, 5. Use KEY=value."_s);
    row("one bad line", "environment", u"A=1\n\nbad"_s, u"Invalid"_s, Color::red,
        u"Fix invalid environment variable entries on line 3. Use KEY=value."_s);
    row("one variable", "environment", u"A=1"_s, u"1 variable"_s, Color::green,
        u"Environment variables will be saved as KEY=value entries."_s);
}

// Runs once per row with a fresh temporary folder, creates the same files each time, and sends the
// text to the status function named by kind.
void TestSettingsSections::runStatuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(Color, color);
    QFETCH(QString, help);
    QTemporaryDir dir;
    for (const QString& name : {u"TOOL.PY"_s, u"gui.pyw"_s, u"notes.txt"_s}) {
        QFile file(dir.path() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A directory with a script's name, for the "folder .py" row. The path <root>/nope is
    // deliberately never created, as the "missing dir" row depends on its absence.
    QDir().mkpath(dir.path() + u"/pkg.py"_s);
    const QString input = QString(text).replace(u"<root>"_s, dir.path());
    const QString emptyHelp = u"When empty, the run configuration uses the project folder."_s;
    Row got;
    if (kind == u"script"_s) {
        got = CorvelProjectRunSettingsView::scriptStatus(input);
    } else if (kind == u"dir"_s || kind == u"dirNoProject"_s) {
        // "dirNoProject" differs from "dir" only in passing an empty project folder, which turns
        // an empty input from an acceptable default into an error.
        got = CorvelProjectRunSettingsView::directoryStatus(input, kind == u"dir"_s ? dir.path() : QString(),
                                                            u"Uses project folder"_s, emptyHelp);
    } else if (kind == u"arguments"_s) {
        got = CorvelProjectRunSettingsView::argumentsStatus(input);
    } else {
        got = CorvelProjectRunSettingsView::environmentStatus(input);
    }
    QCOMPARE(got.text, value);
    QCOMPARE(got.color, color);
    // Resolves both markers: "EMPTY" becomes the very text handed to directoryStatus, and <root>
    // becomes this run's folder.
    QCOMPARE(got.help, help == u"EMPTY"_s ? emptyHelp : QString(help).replace(u"<root>"_s, dir.path()));
}

// The button is expected wherever the folder can't be used as it stands: no project, a path only,
// or a missing folder. An active or reopened folder hides it.
void TestSettingsSections::accessLine_data()
{
    QTest::addColumn<CorvelProjectAccessStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("openProject");
    QTest::newRow("none") << CorvelProjectAccessStatus::none << u"No project"_s << true;
    QTest::newRow("active") << CorvelProjectAccessStatus::active << u"Active folder access"_s << false;
    QTest::newRow("bookmark") << CorvelProjectAccessStatus::bookmark << u"Folder reopened"_s << false;
    QTest::newRow("savedPath") << CorvelProjectAccessStatus::savedPath << u"Path only"_s << true;
    QTest::newRow("bookmarkMissing") << CorvelProjectAccessStatus::bookmarkMissing << u"Folder missing"_s << true;
}

void TestSettingsSections::accessLine()
{
    QFETCH(CorvelProjectAccessStatus, status);
    QFETCH(QString, text);
    QFETCH(bool, openProject);
    CorvelProjectSettingsHeaderView header(u"Shop"_s, u"/home/u/Shop"_s, status);
    QCOMPARE(header.accessLabel()->text(), text);
    // The header is never shown in this test, so isVisible would be false for every status.
    // isVisibleTo asks whether the button would appear if the header did.
    QCOMPARE(header.openProjectButton()->isVisibleTo(&header), openProject);
    QVERIFY(!header.accessLabel()->toolTip().isEmpty());
}

// Walks one open sheet through its sections in sequence. The steps depend on each other, since the
// text typed in one is the starting point for the next.
void TestSettingsSections::sheetPickerFooterAndTyping()
{
    QTemporaryDir dir;
    CorvelProjectSettingsViewFields fields = sampleFields(dir.path());
    int cancels = 0;
    std::optional<CorvelProjectSettingsResult> saved;
    // The callbacks write to local variables by reference. Those variables are declared before the
    // view, so they outlive it, and the callbacks are set before the fields are handed to its
    // constructor.
    fields.onCancel = [&cancels] { ++cancels; };
    fields.onSave = [&saved](const CorvelProjectSettingsResult& r) { saved = r; };
    CorvelProjectSettingsView view(fields);
    view.show();
    QCOMPARE(view.header()->titleLabel()->text(), u"Project Settings"_s);
    QTest::mouseClick(view.sectionButton(CorvelProjectSettingsSection::run), Qt::LeftButton);
    QCOMPARE(view.header()->titleLabel()->text(), u"Run/Debug Configurations"_s);
    QTest::mouseClick(view.sectionButton(CorvelProjectSettingsSection::editor), Qt::LeftButton);
    QCOMPARE(view.header()->titleLabel()->text(), u"Project Settings"_s);

    // Typing keeps the same field and updates its status in place.
    QTest::mouseClick(view.sectionButton(CorvelProjectSettingsSection::run), Qt::LeftButton);
    QLineEdit* arguments = view.runSection()->argumentsEdit();
    arguments->setFocus();
    // Selecting everything makes the first key replace the sample arguments; otherwise the new
    // text would be mixed with "--port 8000".
    arguments->selectAll();
    QTest::keyClicks(arguments, u"--name \"x"_s);
    QCOMPARE(view.runSection()->argumentsEdit(), arguments);
    QCOMPARE(view.runSection()->row(u"Arguments status"_s)->data().value, u"Invalid"_s);
    QVERIFY(!view.footer()->saveButton()->isEnabled());
    QCOMPARE(view.footer()->saveButton()->toolTip(), u"Fix invalid run arguments before saving."_s);
    // Return in a field could trigger the default button, so this checks that an invalid sheet
    // can't be saved by keyboard either.
    QTest::keyClick(arguments, Qt::Key_Return);
    QVERIFY(!saved);
    // Appends the closing quote at the cursor, giving --name "x". The text now parses into --name
    // and x, and saving becomes possible again.
    QTest::keyClicks(arguments, u"\""_s);
    QVERIFY(view.footer()->saveButton()->isEnabled());
    QCOMPARE(view.footer()->saveButton()->toolTip(), u"Save project settings"_s);
    QVERIFY(view.footer()->saveButton()->isDefault());
    QTest::mouseClick(view.footer()->saveButton(), Qt::LeftButton);
    // Must come before the next line, which dereferences the optional.
    QVERIFY(saved);
    QCOMPARE(saved->runConfigurations.first().arguments, (QStringList{u"--name"_s, u"x"_s}));
    QTest::mouseClick(view.footer()->cancelButton(), Qt::LeftButton);
    QCOMPARE(cancels, 1);

    // Task texts reach the result.
    QTest::mouseClick(view.sectionButton(CorvelProjectSettingsSection::tasks), Qt::LeftButton);
    // Picks the field by its position among the section's line edits, and the result below shows
    // that the second one belongs to "test". A line edit added ahead of it would shift the index.
    auto* test = view.tasksSection()->findChildren<QLineEdit*>().at(1);
    QTest::keyClicks(test, u"-q"_s);
    // The result is read from the model without pressing Save, so typed text has to reach the
    // model at once.
    QCOMPARE(view.model().result().projectTaskArguments.value(u"test"_s), QStringList{u"-q"_s});

    // The interpreter picker and the custom path field.
    QTest::mouseClick(view.sectionButton(CorvelProjectSettingsSection::interpreter), Qt::LeftButton);
    auto* interpreter = view.interpreterSection();
    QVERIFY(!interpreter->customPathField()->edit()->isEnabled());
    interpreter->modeButton(CorvelInterpreterMode::custom)->click();
    QVERIFY(interpreter->customPathField()->edit()->isEnabled());
    QCOMPARE(interpreter->row(u"Python"_s)->data().value, u"Custom Python (not inspected)"_s);
    // Choosing custom mode while its path is still empty must block saving, and the tooltip has to
    // give that reason.
    QCOMPARE(view.footer()->saveButton()->toolTip(), u"Choose a custom Python executable before saving."_s);
}

void TestSettingsSections::runListActionsAndRename()
{
    QTemporaryDir dir;
    CorvelProjectSettingsView view(sampleFields(dir.path()));
    view.show();
    view.selectSection(CorvelProjectSettingsSection::run);
    CorvelProjectRunSettingsView* run = view.runSection();
    QCOMPARE(run->configurationRows().size(), 2);
    run->rename(u"tool"_s);
    // Focus may arrive only after the event loop has run, so the check is retried for a while
    // instead of being made once.
    QTRY_VERIFY(run->nameEdit()->hasFocus());
    QCOMPARE(run->nameEdit()->text(), u"Tool"_s);
    // Adding also selects the new entry: the name field switches from "Tool" to "Python".
    QTest::mouseClick(run->addButton(), Qt::LeftButton);
    QCOMPARE(run->configurationRows().size(), 3);
    QCOMPARE(run->nameEdit()->text(), u"Python"_s);
    QTest::mouseClick(run->removeButton(), Qt::LeftButton);
    QTest::mouseClick(run->removeButton(), Qt::LeftButton);
    // Three removals from three entries still leave one row. The list never becomes empty; the
    // last removal yields an entry named "Current Editor", and the remove button stays enabled.
    QTest::mouseClick(run->removeButton(), Qt::LeftButton);
    QCOMPARE(run->configurationRows().size(), 1);
    QCOMPARE(run->nameEdit()->text(), u"Current Editor"_s);
    QVERIFY(run->removeButton()->isEnabled());
}

// Feeds one row widget several values in turn, so it also checks that the location view goes away
// again when new data no longer calls for it.
void TestSettingsSections::valueRowForms()
{
    CorvelProjectSettingsValueRow row;
    row.setData({u"/home/u/Shop/.venv"_s, Color::primary, u"help"_s, u"/home/u/Shop"_s, true});
    QVERIFY(row.locationView());
    QVERIFY(row.locationView()->revealButton());
    // With neither help nor a base folder, the row falls back to a plain label, and its tooltip is
    // the value itself.
    row.setData({u"/home/u/Shop/.venv"_s, Color::primary, std::nullopt, std::nullopt, true});
    QVERIFY(!row.locationView());
    QCOMPARE(row.textLabel()->toolTip(), u"/home/u/Shop/.venv"_s);
    // A relative path gets no location view even with a base folder. An empty help string is not
    // the same as no help: here the tooltip stays empty instead of repeating the value.
    row.setData({u"relative/path"_s, Color::primary, QString(), u"/home"_s, true});
    QVERIFY(!row.locationView());
    QCOMPARE(row.textLabel()->toolTip(), QString());
    // A long value keeps its beginning and end on two lines.
    CorvelTwoLineElidedLabel label;
    // The text is 414 characters long, far more than two lines of width 200 can hold, so something
    // has to be cut from the middle.
    label.setFullText(u"/start/"_s + QString(400, u'x') + u"/end.py"_s);
    const QStringList lines = label.shownLines(200);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith(u"/start/"_s));
    QVERIFY(lines.last().endsWith(u"/end.py"_s));
    QVERIFY(lines.join(QString()).contains(u"\u2026"_s));
}

void TestSettingsSections::pictures()
{
    const QString folder = qEnvironmentVariable("CORVEL_SETTINGS_PICTURES");
    // Pictures are made only on request. Without the variable the test is reported as skipped, so
    // an ordinary run writes no files.
    if (folder.isEmpty()) {
        QSKIP("CORVEL_SETTINGS_PICTURES names no folder");
    }
    QTemporaryDir dir;
    CorvelProjectSettingsView view(sampleFields(dir.path()));
    view.resize(800, 620);
    view.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&view));
    for (const auto& [section, name] :
         {std::pair{CorvelProjectSettingsSection::interpreter, u"interpreter"_s},
          std::pair{CorvelProjectSettingsSection::run, u"run"_s}, std::pair{CorvelProjectSettingsSection::tasks, u"tasks"_s},
          std::pair{CorvelProjectSettingsSection::editor, u"editor"_s}}) {
        view.selectSection(section);
        const QImage image = steadyGrab(&view);
        QVERIFY(!image.isNull());
        // Qt takes the image format from the .png suffix. It doesn't create the folder, so the
        // folder named by the variable must exist or the check fails.
        QVERIFY(image.save(folder + u"/project-settings-"_s + name + u".png"_s));
    }
}

CORVEL_TEST_CLASS(TestSettingsSections)

#include "tst_settings_sections.moc"
