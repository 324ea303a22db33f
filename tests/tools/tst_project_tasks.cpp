// The project tasks' names and arguments, the record of a finished task and
// its texts, the argument check of the settings, and the two task views.
#include "CorvelPixelTestSupport.h"
#include "CorvelProjectTaskOverviewView.h"
#include "CorvelProjectTaskRecordValues.h"
#include "CorvelProjectTaskSettingsView.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelRunArgumentsValidation.h"
#include "CorvelShellArguments.h"
#include "CorvelTest.h"
#include "ToolsTestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

namespace {

using Values = CorvelProjectTask;
namespace Record = CorvelProjectTaskRecordValues;
using ValueColor = CorvelProjectOverviewDetailRow::ValueColor;
using Overview = CorvelProjectTaskOverviewView;

// The exit code follows ok: 0 for true, 1 for false. The optional fields stay unset, and
// minimalRecordRoundTrip relies on that when it expects just four JSON keys and three lines of
// detail text.
CorvelProjectTaskRecord minimalRecord(bool ok = false)
{
    CorvelProjectTaskRecord record;
    record.task = CorvelProjectTask::test;
    record.ok = ok;
    record.exitCode = ok ? 0 : 1;
    record.finishedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 41), Qt::UTC);
    return record;
}

// Leaves relativePath and rule unset, so a listing has to fall back to the file name app.py and
// print no rule. The severity goes in unchanged, which lets the tests pass mixed case and unknown
// words.
CorvelProjectDiagnostic diagnostic(const QString& severity, int line = 3)
{
    CorvelProjectDiagnostic value;
    value.filePath = QStringLiteral("/p/src/app.py");
    value.line = line;
    value.column = 5;
    value.severity = severity;
    value.message = QStringLiteral("bad");
    return value;
}

// A project with every tool, no helper, nothing running.
CorvelProjectSnapshot readySnapshot()
{
    CorvelProjectSnapshot snapshot;
    snapshot.projectName = QStringLiteral("demo");
    // The task buttons depend on this path: buttonsFollowTheProjectAndActivity resets it and
    // expects them all to go off.
    snapshot.projectPath = QStringLiteral("/p");
    return snapshot;
}

QString rowValue(const QList<CorvelProjectOverviewDetailRow::Data>& rows, const QString& title)
{
    for (const auto& row : rows) {
        if (row.title == title) {
            return row.value;
        }
    }
    return QStringLiteral("<none>");
}

// Returns a pointer into the given list, or null when no title matches. It is valid only while
// that list lives; taskRunners may pass the list of a temporary because it reads the pointer
// within the same full expression.
const CorvelProjectOverviewDetailRow::Data* row(const QList<CorvelProjectOverviewDetailRow::Data>& rows, const QString& title)
{
    for (const auto& each : rows) {
        if (each.title == title) {
            return &each;
        }
    }
    return nullptr;
}

}  // namespace

class TestProjectTaskRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before interpreterArguments and then runs that slot once per row, with
    // the columns fetched by name.
    void interpreterArguments_data()
    {
        // The task travels as an int, so the enum itself needs no meta-type registration to serve
        // as a column; the test casts it back.
        QTest::addColumn<int>("task");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("expected");
        const QStringList src{"src"};
        // In the C++ literal each double backslash is one backslash, so the pattern matches a
        // literal dot in .venv and .git. compileall takes it after -x as a regular expression for
        // the paths to skip.
        const QString skip = QStringLiteral("\\.venv|\\.git|__pycache__");
        QTest::newRow("compile") << int(Values::compile) << QStringList{}
                                 << QStringList{"-m", "compileall", "-q", "-x", skip, "."};
        // Extra arguments come after the dot here, so the whole project is still compiled. Ruff
        // differs below: its dot is only a default, and "src" replaces it.
        QTest::newRow("compile keeps the dot") << int(Values::compile) << src
                                               << QStringList{"-m", "compileall", "-q", "-x", skip, ".", "src"};
        QTest::newRow("test") << int(Values::test) << QStringList{} << QStringList{"-m", "pytest"};
        QTest::newRow("ruff") << int(Values::ruff) << QStringList{} << QStringList{"-m", "ruff", "check", "."};
        QTest::newRow("ruff src") << int(Values::ruff) << src << QStringList{"-m", "ruff", "check", "src"};
        QTest::newRow("mypy src") << int(Values::mypy) << src << QStringList{"-m", "mypy", "src"};
        QTest::newRow("analyze") << int(Values::analyze) << QStringList{} << QStringList{"-m", "pyright", "--outputjson", "."};
        QTest::newRow("package") << int(Values::package) << QStringList{} << QStringList{"-m", "build"};
        // Guards the escaping of the pattern: 6 characters for the .venv part, 5 for .git, 11 for
        // __pycache__ and 2 bars make 24.
        QCOMPARE(skip.size(), 24);
    }
    void interpreterArguments()
    {
        QFETCH(int, task);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, expected);
        QCOMPARE(CorvelProjectTaskValues::interpreterArguments(CorvelProjectTask(task), extra), expected);
    }

    void taskNames()
    {
        QCOMPARE(CorvelProjectTaskValues::shortTitle(Values::compile), QStringLiteral("Build"));
        QCOMPARE(CorvelProjectTaskValues::title(Values::analyze), QStringLiteral("Analyze Project"));
        // The outer parentheses are needed because the preprocessor does not treat braces as
        // grouping; the comma inside them would otherwise split the macro's arguments.
        QCOMPARE(CorvelProjectTaskValues::buttonLabel(Values::analyze),
                 (CorvelProjectTaskValues::ButtonLabel{"Analyze", "waveform.path.ecg"}));
        // Raw names are matched with their case, so "mypy" gives a task and "Mypy" gives none.
        QVERIFY(corvelProjectTaskFromRaw(QStringLiteral("mypy")));
        QVERIFY(!corvelProjectTaskFromRaw(QStringLiteral("Mypy")));
    }

    void minimalRecordRoundTrip()
    {
        const CorvelProjectTaskRecord record = minimalRecord();
        const QJsonObject json = record.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Optional
        // fields that are unset must leave no key behind, not even a null.
        QCOMPARE(json.keys(), (QStringList{"exitCode", "finishedAt", "ok", "task"}));
        const auto decoded = CorvelProjectTaskRecord::decodeJson(json);
        QVERIFY(decoded);
        QCOMPARE(*decoded, record);
        QCOMPARE(Record::detailText(record).count(QLatin1Char('\n')), 2);
        // With no duration set, the summary goes straight from the exit code to the finish time.
        // That time comes from the same helper, so its format is not fixed here.
        QCOMPARE(Record::summaryText(record), QStringLiteral("Test Failed, exit 1, ") + Record::finishTimeText(record.finishedAt));

        QJsonObject capital = json;
        // One unknown task name makes the whole decode fail; no record with a substitute task
        // comes back.
        capital.insert(QStringLiteral("task"), QStringLiteral("Test"));
        QVERIFY(!CorvelProjectTaskRecord::decodeJson(capital));
    }

    void resultTexts()
    {
        CorvelProjectTaskRecord record = minimalRecord(true);
        // Stopped outranks success: although ok is true and the exit code is 0, the colour is
        // orange and the texts say "Stopped".
        record.stopped = true;
        record.duration = 2.4;
        record.pythonExecutable = QStringLiteral("/p/.venv/bin/python");
        record.virtualEnvironment = QStringLiteral("/p/.venv");
        // Covers three cases of quoting: -k stays bare, it's needs double quotes because of its
        // single quote, and the empty argument must appear as a pair of quotes to be visible at
        // all.
        record.arguments = QStringList{"-k", "it's", ""};
        record.commandLine = QStringLiteral("python -m pytest");
        record.stdoutPreview = QStringLiteral("out");
        QCOMPARE(Record::resultColor(record), Record::Tint::orange);
        QVERIFY(Record::summaryText(record).startsWith(QStringLiteral("Test Stopped, exit 0, 2.4 s, ")));
        const QStringList lines = Record::detailText(record).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Run Tests stopped"));
        QVERIFY(lines.contains(QStringLiteral("Arguments: -k \"it's\" \"\"")));
        QVERIFY(lines.contains(QStringLiteral(".venv: /p/.venv")));
        QVERIFY(Record::detailText(record).endsWith(QStringLiteral("Command: python -m pytest\n\nstdout:\nout")));

        // The list is now set but empty, which differs from unset; in both states there is nothing
        // to show, so the line must disappear.
        record.arguments = QStringList{};
        QVERIFY(!Record::detailText(record).contains(QStringLiteral("Arguments:")));
    }

    void diagnostics_data()
    {
        QTest::addColumn<QStringList>("severities");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("color");
        // With no severities the test leaves the record's diagnostics unset, so this row covers
        // the missing list and not an empty one.
        QTest::newRow("none") << QStringList{} << "No diagnostics" << int(Record::Tint::orange);
        // Severities are counted without regard to case: ERROR is 1 error, and warning, Warning,
        // warning are 3 warnings. A single error is enough for red.
        QTest::newRow("one error, three warnings") << QStringList{"ERROR", "warning", "Warning", "warning"} << "1 error, 3 warnings"
                                                   << int(Record::Tint::red);
        QTest::newRow("two errors, one warning") << QStringList{"error", "Error", "warning"} << "2 errors, 1 warning"
                                                 << int(Record::Tint::red);
        // Whatever is neither error nor warning counts as info, even an empty severity. The three
        // entries give "3 info", with no plural s.
        QTest::newRow("info is never plural") << QStringList{"information", "", "hint"} << "3 info" << int(Record::Tint::orange);
    }
    void diagnostics()
    {
        QFETCH(QStringList, severities);
        QFETCH(QString, summary);
        QFETCH(int, color);
        CorvelProjectTaskRecord record = minimalRecord();
        if (!severities.isEmpty()) {
            // The optional needs a list before the loop appends, since using the arrow on an empty
            // optional is undefined.
            record.diagnostics = QList<CorvelProjectDiagnostic>{};
            for (const QString& severity : severities) {
                record.diagnostics->append(diagnostic(severity));
            }
        }
        QCOMPARE(Record::diagnosticSummary(record), summary);
        QCOMPARE(int(Record::diagnosticColor(record)), color);
    }

    // Checks the limit of eight listed diagnostics from both sides: eight fit without a trailer,
    // and a ninth is only counted.
    void diagnosticListing()
    {
        CorvelProjectTaskRecord record = minimalRecord();
        QCOMPARE(Record::diagnosticDetailText(record), QStringLiteral("No diagnostics."));
        record.diagnostics = QList<CorvelProjectDiagnostic>{};
        // The index becomes the line number, so each listed line can be traced to its entry: i = 2
        // gives "app.py:2:5".
        for (int i = 1; i <= 8; ++i) {
            record.diagnostics->append(diagnostic(QStringLiteral("warning"), i));
        }
        // Only the first entry gets a relative path and a rule. It prints "src/app.py" and
        // "(reportX)", while the second falls back to the bare file name and has no parentheses.
        record.diagnostics->first().relativePath = QStringLiteral("src/app.py");
        record.diagnostics->first().rule = QStringLiteral("reportX");
        QStringList lines = Record::diagnosticDetailText(record).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.first(), QStringLiteral("Warning: src/app.py:1:5 bad (reportX)"));
        QCOMPARE(lines.at(1), QStringLiteral("Warning: app.py:2:5 bad"));
        // Nine entries give eight listed lines plus "+1 more", so the split still has nine parts,
        // but the last is the trailer. The new error is therefore not shown itself.
        record.diagnostics->append(diagnostic(QStringLiteral("error"), 9));
        lines = Record::diagnosticDetailText(record).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.last(), QStringLiteral("+1 more"));
    }

    void recordOfARun()
    {
        CorvelExternalHelperClient::ProjectTaskResult result;
        result.ok = false;
        result.exitCode = 2;
        // Longer than the preview allows, with blanks at both ends. The final line break must be
        // trimmed, or the preview could not end in "xEND".
        result.stdoutText = QStringLiteral("  \n") + QString(5000, QLatin1Char('x')) + QStringLiteral("END\n");
        result.pythonExecutable = QStringLiteral("Bundled Python 3.11");
        const auto record = Record::makeRecord(Values::mypy, {QStringLiteral("my src")}, result, QDateTime::currentDateTime(), 1.5,
                                               std::nullopt);
        // The command line starts with the plain word python and not with the label in
        // pythonExecutable. The argument with a blank is quoted so that it still reads as one.
        QCOMPARE(record.commandLine, std::optional<QString>(QStringLiteral("python -m mypy \"my src\"")));
        QVERIFY(record.stdoutPreview->startsWith(QStringLiteral("...\n")));
        QVERIFY(record.stdoutPreview->endsWith(QStringLiteral("xEND")));
        // The end of the output is kept, not its start: 3997 x and END make 4000 characters, and
        // the three dots with their line break add 4.
        QCOMPARE(record.stdoutPreview->size(), 4 + 4000);
        // The result was given no stderr text, so its preview stays unset instead of becoming an
        // empty string.
        QVERIFY(!record.stderrPreview);
        // The record keeps the raw arguments; quoting belongs only to the command line text.
        QCOMPARE(record.arguments, std::optional<QStringList>(QStringList{"my src"}));
    }
};

// Covers the argument text in three steps: the parser that splits it, the quoting that has to be
// its inverse, and the settings view that judges it while it is typed.
class TestTaskArguments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("arguments");
        // An empty string in this column means that no quote was left open.
        QTest::addColumn<QString>("openQuote");
        QTest::newRow("option and quoted words") << "-k \"two words\"" << QStringList{"-k", "two words"} << "";
        // An open quote is reported but loses nothing: the text read so far still comes back as
        // the argument abc.
        QTest::newRow("open single quote") << "-k 'abc" << QStringList{"-k", "abc"} << "'";
        // The text is src followed by one backslash. With nothing after it to escape, the
        // backslash stays as an ordinary character.
        QTest::newRow("trailing backslash") << "src\\" << QStringList{"src\\"} << "";
        // The parser sees a, backslash, blank, b, blank, c. The escaped blank joins a and b into
        // one argument, and the second blank separates c.
        QTest::newRow("escaped blank") << "a\\ b c" << QStringList{"a b", "c"} << "";
        QTest::newRow("other quote inside") << "\"it's\" 'say \"x\"'" << QStringList{"it's", "say \"x\""} << "";
        // Line breaks and tabs separate like blanks, runs of them count once, and the blanks at
        // the end add no empty argument.
        QTest::newRow("lines and tabs") << "a\n\tb  " << QStringList{"a", "b"} << "";
        // A pair of quotes with nothing between them is still an argument, unlike plain blanks,
        // which yield none.
        QTest::newRow("empty quoted argument") << "-k \"\"" << QStringList{"-k", ""} << "";
        QTest::newRow("nothing") << "   " << QStringList{} << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, arguments);
        QFETCH(QString, openQuote);
        const auto parsed = CorvelRunArgumentsValidation::parse(text);
        QCOMPARE(parsed.arguments, arguments);
        // The optional quote character is turned into a string, with unset as empty, so it can be
        // compared with the column and printed on failure.
        QCOMPARE(parsed.unterminatedQuote ? QString(*parsed.unterminatedQuote) : QString(), openQuote);
    }

    // What the quoting writes, the parser reads back as the same list.
    void quotingRoundTrip_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << QStringList{"-q", "tests"};
        QTest::newRow("single quote") << QStringList{"it's", "'"};
        // Empty arguments at either end would vanish in the parser if the quoting wrote them as
        // nothing.
        QTest::newRow("empty") << QStringList{"", "x", ""};
        // The path ending in a backslash is the hard case: unless that backslash is doubled, it
        // escapes the closing quote and the argument runs on into the next.
        QTest::newRow("specials") << QStringList{"a b", "say \"hi\"", "C:\\x\\", "tab\there", "line\nbreak"};
    }
    void quotingRoundTrip()
    {
        QFETCH(QStringList, arguments);
        const auto parsed = CorvelRunArgumentsValidation::parse(quoteShellArguments(arguments));
        QCOMPARE(parsed.arguments, arguments);
        QVERIFY(!parsed.unterminatedQuote);
    }

    void argumentRows_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("help");
        // The count is taken after parsing: the quoted words are one argument, so with -k the row
        // says 2 and not 3.
        QTest::newRow("two") << int(Values::test) << "-k \"two words\"" << "2 arguments" << int(ValueColor::secondary)
                             << "Run Tests will use these extra shell-style arguments.";
        QTest::newRow("one") << int(Values::ruff) << "src\\" << "1 argument" << int(ValueColor::secondary)
                             << "Ruff Check will use these extra shell-style arguments.";
        QTest::newRow("default") << int(Values::mypy) << "" << "Default" << int(ValueColor::secondary)
                                 << "Mypy Check will use its default arguments.";
        // An open quote replaces the count with "Invalid", although the parser does return src.
        // The help names the quote character and the field to correct.
        QTest::newRow("open quote") << int(Values::compile) << "'src" << "Invalid" << int(ValueColor::red)
                                    << "Fix the unterminated ' in Build arguments before saving.";
    }
    void argumentRows()
    {
        QFETCH(int, task);
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(int, color);
        QFETCH(QString, help);
        const auto row = CorvelProjectTaskSettingsView::argumentRow(CorvelProjectTask(task), text);
        QCOMPARE(row.title, CorvelProjectTaskSettingsView::fieldTitle(CorvelProjectTask(task)) + QStringLiteral(" arguments"));
        QCOMPARE(row.value, value);
        QCOMPARE(int(row.valueColor), color);
        QCOMPARE(row.help, std::optional<QString>(help));
    }

    void settingsViewChecksWhatIsTyped()
    {
        CorvelProjectTaskSettingsView view;
        QCOMPARE(CorvelProjectTaskSettingsView::tasks().size(), 5);
        // Packaging has no arguments field, though interpreterArguments does handle that task.
        QVERIFY(!CorvelProjectTaskSettingsView::tasks().contains(Values::package));
        QList<QPair<int, QString>> edits;
        connect(&view, &CorvelProjectTaskSettingsView::argumentsTextEdited, &view,
                [&](CorvelProjectTask task, const QString& text) { edits.append({int(task), text}); });
        // Text set from code must not emit argumentsTextEdited, which is kept for the user's
        // edits, yet it has to refresh the row.
        view.setArgumentsText(Values::analyze, QStringLiteral("src"));
        QVERIFY(edits.isEmpty());
        QCOMPARE(view.shownRow(Values::analyze).value, QStringLiteral("1 argument"));

        QLineEdit* analyze = nullptr;
        // The field is found by its placeholder, the dot. The loop does not stop at a match, so
        // the last matching field is used.
        for (QLineEdit* edit : view.findChildren<QLineEdit*>()) {
            if (edit->placeholderText() == QStringLiteral(".")) {
                analyze = edit;
            }
        }
        QVERIFY(analyze);
        // The keys extend the present text "src" to "src 'x". The text changes with each key,
        // which is why only the last recorded edit is compared.
        QTest::keyClicks(analyze, QStringLiteral(" 'x"));
        QCOMPARE(view.shownRow(Values::analyze).value, QStringLiteral("Invalid"));
        QCOMPARE(edits.last(), (QPair<int, QString>{int(Values::analyze), QStringLiteral("src 'x")}));
        QCOMPARE(view.argumentsText(Values::analyze), QStringLiteral("src 'x"));
    }
};

// The first tests call the static content function with a hand-made state and need no widget; only
// the last one builds the view and checks what it draws and emits.
class TestProjectTaskOverview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function, so no test depends on an earlier one having
    // made this call.
    void init()
    {
        ToolsTest::useBuiltBundle();
    }

    void withoutSnapshot()
    {
        // A default state has no snapshot, which stands for a project still loading: buttons are
        // present but disabled, and all give the same reason.
        const auto content = Overview::content({});
        QCOMPARE(rowValue(content.headerRows, "Tools"), QStringLiteral("Loading"));
        QCOMPARE(row(content.headerRows, "Task runners")->value, QStringLiteral("Not detected"));
        QVERIFY(!row(content.headerRows, "Task runners")->help);
        QCOMPARE(content.buttons.size(), 5);
        for (const auto& button : content.buttons) {
            QVERIFY(!button.enabled);
            QCOMPARE(button.help, QStringLiteral("Loading project task status."));
            QVERIFY(button.task != Values::package);
        }
        QVERIFY(!content.stop);
        QCOMPARE(rowValue(content.resultRows, "Last result"), QStringLiteral("None"));
    }

    void buttonsFollowTheProjectAndActivity()
    {
        Overview::State state;
        state.snapshot = readySnapshot();
        auto content = Overview::content(state);
        for (const auto& button : content.buttons) {
            QVERIFY2(button.enabled, qPrintable(button.title));
        }
        // Only the path is removed, so the change from enabled to disabled can have no other
        // cause.
        state.snapshot->projectPath.reset();
        content = Overview::content(state);
        for (const auto& button : content.buttons) {
            QVERIFY(!button.enabled);
        }
        // A fresh snapshot brings the path back; otherwise the buttons would stay off for the
        // earlier reason and the new flag would go untested.
        state.snapshot = readySnapshot();
        state.isCreatingVirtualEnvironment = true;
        // Naming the member directly in the loop header keeps the temporary content alive until
        // the loop ends.
        for (const auto& button : Overview::content(state).buttons) {
            QVERIFY(!button.enabled);
        }
    }

    void stopButton()
    {
        Overview::State state;
        state.snapshot = readySnapshot();
        state.runningProjectTask = Values::test;
        // A running task alone offers no stop button; it appears once the helper is available as
        // well.
        QVERIFY(!Overview::content(state).stop);
        state.snapshot->helperAvailable = true;
        auto stop = Overview::content(state).stop;
        QVERIFY(stop);
        QCOMPARE(stop->title, QStringLiteral("Stop"));
        QVERIFY(stop->enabled);
        // While stopping, the button stays in place but is disabled, so a second request cannot be
        // made through it.
        state.isStoppingProjectTask = true;
        stop = Overview::content(state).stop;
        QCOMPARE(stop->title, QStringLiteral("Stopping"));
        QCOMPARE(stop->help, QStringLiteral("Stopping project task"));
        QVERIFY(!stop->enabled);
    }

    void taskRunners()
    {
        Overview::State state;
        state.snapshot = readySnapshot();
        // The structure is present but empty, so the help can say that nothing was detected;
        // without a snapshot, as in withoutSnapshot, there is no help at all.
        state.snapshot->structure = CorvelProjectStructure{};
        QCOMPARE(row(Overview::content(state).headerRows, "Task runners")->help,
                 std::optional<QString>(QStringLiteral("No Makefile, justfile, Taskfile, nox, tox, doit, Invoke, Poe, PDM, Hatch, "
                                                       "or Pipenv task runner detected.")));
        // Two names but only one path: Make is paired with /p/Makefile and shown as "Make:
        // Makefile", while tox has no path and is left out of the help.
        state.snapshot->structure->taskRunnerNames = {QStringLiteral("Make"), QStringLiteral("tox")};
        state.snapshot->structure->taskRunnerPaths = {QStringLiteral("/p/Makefile")};
        QCOMPARE(row(Overview::content(state).headerRows, "Task runners")->help, std::optional<QString>(QStringLiteral("Make: Makefile")));
    }

    void lastResultRows()
    {
        Overview::State state;
        state.snapshot = readySnapshot();
        CorvelProjectTaskRecord record = minimalRecord();
        // The record has failed with exit code 1, but stopped takes precedence, so the result and
        // the exit code are both orange.
        record.stopped = true;
        record.duration = 0.25;
        record.arguments = QStringList{"-k", "a b"};
        record.pythonExecutable = QStringLiteral("Bundled Python 3.11");
        // The diagnostics row is coloured by its own content: one error makes it red even though
        // the stopped run is orange.
        record.diagnostics = QList<CorvelProjectDiagnostic>{diagnostic(QStringLiteral("error"))};
        // Only stderr has text, so there must be exactly one output block and no empty one for
        // stdout.
        record.stderrPreview = QStringLiteral("boom");
        state.snapshot->lastTaskResult = record;
        const auto content = Overview::content(state);
        QStringList titles;
        for (const auto& each : content.resultRows) {
            titles.append(each.title);
        }
        // The comparison fixes the order of the rows as well as their presence.
        QCOMPARE(titles, (QStringList{"Last result", "Exit code", "Duration", "Finished", "Diagnostics", "Last Python", "Last arguments"}));
        QCOMPARE(row(content.resultRows, "Last result")->valueColor, ValueColor::orange);
        QCOMPARE(row(content.resultRows, "Exit code")->valueColor, ValueColor::orange);
        QCOMPARE(rowValue(content.resultRows, "Duration"), QStringLiteral("250 ms"));
        QCOMPARE(row(content.resultRows, "Diagnostics")->valueColor, ValueColor::red);
        QCOMPARE(rowValue(content.resultRows, "Last arguments"), QStringLiteral("-k \"a b\""));
        QCOMPARE(content.outputs, (QList<Overview::OutputBlock>{{"stderr", "boom"}}));
    }

    // The widgets follow the content; the buttons answer with their task.
    void widgetsFollowTheState()
    {
        Overview view;
        Overview::State state;
        state.snapshot = readySnapshot();
        CorvelProjectTaskRecord record = minimalRecord();
        record.task = Values::analyze;
        record.duration = 12.3;
        record.commandLine = QStringLiteral("python -m pyright --outputjson .");
        record.diagnostics = QList<CorvelProjectDiagnostic>{diagnostic(QStringLiteral("error")), diagnostic(QStringLiteral("warning"))};
        record.stdoutPreview = QStringLiteral("{ \"generalDiagnostics\": [ … ] }");
        state.snapshot->lastTaskResult = record;
        view.setState(state);
        view.resize(640, 520);
        view.show();
        // The click and the grabbed picture below need a window that is really on screen.
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        QList<CorvelProjectTask> requested;
        connect(&view, &Overview::runProjectTaskRequested, &view, [&](CorvelProjectTask task) { requested.append(task); });
        QPushButton* mypy = nullptr;
        for (QPushButton* button : view.findChildren<QPushButton*>()) {
            if (button->text().contains(QStringLiteral("Mypy"))) {
                mypy = button;
            }
        }
        QVERIFY(mypy);
        QVERIFY(mypy->isEnabled());
        QTest::mouseClick(mypy, Qt::LeftButton);
        // Comparing the whole list also proves that one click sends one request, not several.
        QCOMPARE(requested, QList<CorvelProjectTask>{Values::mypy});

        // Each result row's value is drawn in its row's colour: the error of
        // "Diagnostics" in red, and no red in the neutral "Duration".
        const QPixmap picture = view.grab();
        const QImage image = picture.toImage();
        // The image is in device pixels while widget positions are logical. At a ratio of 2, a
        // label at (100, 50) sized 60 by 20 lies at (200, 100) and measures 120 by 40 in the
        // image.
        const qreal ratio = image.devicePixelRatio();
        const auto valueArea = [&](const QString& title) {
            for (const CorvelProjectOverviewDetailRow* each : view.findChildren<CorvelProjectOverviewDetailRow*>()) {
                if (each->data().title == title) {
                    // The value is taken to be the second label found in the row; value(1) gives
                    // null instead of failing when there are fewer.
                    const QLabel* value = each->findChildren<QLabel*>().value(1);
                    if (value) {
                        const QRect rect(value->mapTo(&view, QPoint(0, 0)), value->size());
                        return QRect(rect.topLeft() * ratio, rect.size() * ratio);
                    }
                }
            }
            return QRect();
        };
        // The red is resolved against the view's own palette, the same one the rows are drawn
        // with, so the test does not depend on a fixed shade.
        const QColor red = CorvelProjectOverviewDetailRow::color(ValueColor::red, view.palette());
        const auto nearest = [&](const QRect& area) {
            const QList<int> distances = channelDistances(image, area, red);
            // With no pixels to compare, 256 stands for no match, as 8-bit channels differ by at
            // most 255.
            return distances.isEmpty() ? 256 : *std::min_element(distances.begin(), distances.end());
        };
        QVERIFY(!valueArea(QStringLiteral("Diagnostics")).isEmpty());
        // One close pixel is enough, because smoothed glyph edges blend with the background. The
        // gap between 40 and 60 keeps a near miss from passing as either colour.
        QVERIFY(nearest(valueArea(QStringLiteral("Diagnostics"))) <= 40);
        QVERIFY(nearest(valueArea(QStringLiteral("Duration"))) > 60);
        // Pictures are saved only when this variable is set. The folder must already exist, since
        // saving does not create it and a failed save fails the test.
        const QByteArray folder = qgetenv("CORVEL_TOOLS_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QVERIFY(picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/project-task-overview.png")));
            CorvelProjectTaskSettingsView settings;
            settings.setArgumentsText(Values::test, QStringLiteral("tests -q"));
            settings.setArgumentsText(Values::mypy, QStringLiteral("src 'x"));
            settings.resize(520, 560);
            settings.show();
            QVERIFY(CorvelTest::waitForWindowExposed(&settings));
            QVERIFY(settings.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/project-task-settings.png")));
        }
    }
};

// The classes with Q_OBJECT are defined in a .cpp file, so the generated moc source has to be
// included after them, as the last line does.
CORVEL_TEST_CLASS(TestProjectTaskRecords)
CORVEL_TEST_CLASS(TestTaskArguments)
CORVEL_TEST_CLASS(TestProjectTaskOverview)
#include "tst_project_tasks.moc"
