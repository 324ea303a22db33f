// Debugger commands from the workspace: where each goes by the visual
// session's state and the debug surface's pdb shell, what Debug reports or
// starts, and the Evaluate Expression dialog.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "DebugViewTestSupport.h"

#include "CorvelBundledToolchain.h"
#include "CorvelDebugViews.h"
#include "CorvelEvaluateExpressionDialog.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "WorkspaceTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


namespace {

using State = CorvelWorkspaceDebugSession::State;

// Puts a shell session into the model's terminal state without starting a shell. The location text
// tracked afterwards stops before its closing bracket, so it gives pdbReportTail() an unfinished
// report to hold, which routing() later checks. The id pdb-1 is the one routing() expects on the
// queued input.
void givePdbSession(CorvelNativeWorkspaceModel& model)
{
    updateTerminals(model, [](CorvelWorkspaceTerminalState& terminals) {
        CorvelTerminalModeState& debug = terminals.terminalStates[CorvelResultsSurface::debug];
        debug.session = CorvelExternalHelperClient::TerminalSession{QStringLiteral("pdb-1"), QStringLiteral("/bin/bash"),
                                                                    QStringLiteral("/p")};
        // The mode's state is written by hand here, so the revision is raised by hand too, in the
        // same update.
        ++terminals.terminalRevision;
    });
    // pdb has printed the start of a report.
    model.debugging().trackDebugLocation(QStringLiteral("> /p/a.py(3"));
}

// Writes the location straight into the debug state, with no session or pdb output behind it.
// routing() needs one to see whether a command clears it, and prompt() needs one for its row that
// runs with a known location.
void standAt(CorvelNativeWorkspaceModel& model, const QUrl& file, qint64 line)
{
    updateDebugging(model, [&](CorvelWorkspaceDebugState& debug) {
        debug.location = CorvelDebugLocation{file, line};
    });
}

// The dialog now open, if any.
CorvelEvaluateExpressionDialog* openDialog()
{
    // The model's prompt call hands back no dialog, so it is looked up among the top-level
    // widgets. The visibility test matters because a closed dialog can stay in that list until it
    // is destroyed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CorvelEvaluateExpressionDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace

// The workspace tests build a fresh WorkspaceFixture, act through the model and then read what the
// fake debugger and terminals recorded. A slot ending in _data fills the rows for the slot of the
// same name, and the names given to QFETCH must match its columns.
class TestDebugCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routing_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("pdb");  // the debug surface has a shell session
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("toSession");  // what the visual session was given
        QTest::addColumn<QByteArray>("typed");       // what was queued for the shell
        QTest::addColumn<bool>("locationKept");
        QTest::addColumn<bool>("debugStarted");

        // A shell session is present in these 21 rows as well, which shows that a live visual
        // session goes before the shell: nothing is typed, and even next leaves the location
        // alone.
        for (const State state : {State::paused, State::starting, State::running}) {
            // The state's number keeps the row names distinct. The bytes are held in a variable
            // because addRow reads them through constData().
            const QByteArray name = QByteArray::number(int(state));
            // The text is handed on as it stands, where included, although
            // CorvelWorkspaceDebugger::request makes no request of that one.
            for (const char* command : {"continue", "step", "next", "return", "quit", "p locals()", "where"}) {
                QTest::addRow("visual %s: %s", name.constData(), command)
                    << state << true << QString::fromLatin1(command) << QStringList{QString::fromLatin1(command)}
                    << QByteArray() << true << false;
            }
        }
        // In these states the visual session is not live, so the shell decides: with one the
        // command is typed there, without one Debug is started.
        for (const State state : {State::idle, State::finished, State::failed}) {
            const QByteArray name = QByteArray::number(int(state));
            // The carriage return stands for the Enter key in a terminal. next moves the program
            // on, so the old location and the unfinished report are dropped.
            QTest::addRow("pdb %s: next clears the location", name.constData())
                << state << true << "next" << QStringList{} << QByteArray("next\r") << false << false;
            // Printing a value does not move the program, so the location still holds.
            QTest::addRow("pdb %s: p x keeps it", name.constData())
                << state << true << "p x" << QStringList{} << QByteArray("p x\r") << true << false;
            // The command itself is dropped: it reaches neither the session nor a shell. The start
            // shows through its report, and the location stays.
            QTest::addRow("no shell %s: the command starts Debug", name.constData())
                << state << false << "next" << QStringList{} << QByteArray() << true << true;
        }
        // Together with next above, these are the commands expected to clear the location. One
        // state is enough here, since the loop above covers the three states with next.
        for (const char* command : {"continue", "step", "return", "quit"}) {
            QTest::addRow("pdb: %s clears the location", command)
                << State::idle << true << QString::fromLatin1(command) << QStringList{}
                << QByteArray(command).append('\r') << false << false;
        }
        QTest::newRow("pdb: where as typed") << State::idle << true << "where" << QStringList{} << QByteArray("where\r")
                                             << true << false;
        // A command with an argument is typed like the others, and the location is expected to
        // stay.
        QTest::newRow("pdb: until a line") << State::idle << true << "until 12" << QStringList{}
                                           << QByteArray("until 12\r") << true << false;
        // The shell gets UTF-8: é is the two bytes C3 A9. The quote right after them also ends the
        // hex escape, which would otherwise take in a following hex digit.
        QTest::newRow("pdb: unicode expression") << State::idle << true << "p 'é'" << QStringList{}
                                                 << QByteArray("p '\xc3\xa9'\r") << true << false;
    }
    void routing()
    {
        QFETCH(State, state);
        QFETCH(bool, pdb);
        QFETCH(QString, command);
        QFETCH(QStringList, toSession);
        QFETCH(QByteArray, typed);
        QFETCH(bool, locationKept);
        QFETCH(bool, debugStarted);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // Must be set before sendCommand(), as the route depends on the session's state.
        fixture.debugger->current = state;
        if (pdb) {
            givePdbSession(*model);
        }
        standAt(*model, fixture.url(QStringLiteral("a.py")), 3);

        model->debugging().sendCommand(command);

        QCOMPARE(fixture.debugger->commands, toSession);
        // An empty value means that nothing was queued at all, not that an empty input was.
        if (typed.isEmpty()) {
            QVERIFY(fixture.terminals->enqueued.isEmpty());
        } else {
            using Input = FakeTerminals::Input;
            // Comparing the whole list also checks that the input was queued once, for this
            // session and on the debug surface.
            QCOMPARE(fixture.terminals->enqueued,
                     (QList<Input>{Input{typed, QStringLiteral("pdb-1"), CorvelResultsSurface::debug}}));
        }
        QCOMPARE(model->debugging().state().location.has_value(), locationKept);
        const QString tail = model->debugging().pdbReportTail();
        // The tail is empty if no shell was given, as nothing was tracked then, or if the command
        // cleared the location. With a shell, p x gives false || false, so the tail must still be
        // there; next gives false || true, so it must be gone.
        QCOMPARE(tail.isEmpty(), !pdb || !locationKept);
        // Nothing is selected: a start reports that on the debug surface.
        QCOMPARE(fixture.terminals->debugReports,
                 debugStarted ? QStringList{QStringLiteral("Select a Python file before starting Debug.\n")}
                              : QStringList{});
    }

    // What Debug does with the selection, the helper, the debugger and the
    // toolchain.
    void debugStart_data()
    {
        QTest::addColumn<QString>("file");  // empty: none selected
        QTest::addColumn<bool>("helper");
        QTest::addColumn<bool>("debugger");  // the window has a visual debugger
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("started");
        QTest::newRow("nothing selected") << "" << true << true << "Select a Python file before starting Debug.\n"
                                          << false;
        // A selected file that is not Python gets the same answer as no selection.
        QTest::newRow("a text file") << "notes.txt" << true << true << "Select a Python file before starting Debug.\n"
                                     << false;
        // The file is a good one, so the helper alone holds the start back.
        QTest::newRow("helper down") << "main.py" << false << true << "Corvel Helper is required to start Debug.\n"
                                     << false;
        // The suffix is matched without regard to case.
        QTest::newRow("capitals") << "script.PY" << true << true << "" << true;
        // The .pyw suffix counts as Python too. The missing debugger is no report: its notice
        // travels with the pdb start.
        QTest::newRow("no visual debugger: pdb") << "main.pyw" << true << false << "" << true;
    }
    void debugStart()
    {
        QFETCH(QString, file);
        QFETCH(bool, helper);
        QFETCH(bool, debugger);
        QFETCH(QString, report);
        QFETCH(bool, started);
        WorkspaceFixture fixture;
        if (!debugger) {
            // Cleared after the fixture is built and before the model is made, so that the model
            // is created with no visual debugger installed.
            CorvelWorkspaceSubsystems::installed().debugSession = {};
        }
        if (!file.isEmpty()) {
            fixture.write(file, "x = 1\n");
        }
        const auto model = fixture.makeModel();
        if (!file.isEmpty()) {
            model->openFile(fixture.url(file));
            // start() looks at the selection, so it must wait until the file is selected;
            // otherwise it would report that none is.
            QTRY_VERIFY(model->documents().selectedFileURL);
        }
        // Written just before start(), so that the row's value is the one in force.
        model->updateHelper([&](CorvelWorkspaceHelperState& state) { state.helperAvailable = helper; });
        model->debugging().start();
        QCOMPARE(fixture.terminals->debugReports, report.isEmpty() ? QStringList{} : QStringList{report});
        // The visual debugger when the toolchain of this build offers it.
        const std::optional<QString> adapter = CorvelBundledToolchain::pythonPackagesPath();
        // The same row can expect either debugger, depending on the build. The row "capitals"
        // expects a visual start if the adapter path and the debug capability are both there, and
        // a pdb start if one is missing.
        const bool visual = started && debugger && adapter &&
                            CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::debug);
        // A start lands in exactly one of the two lists, and a refused one in neither.
        QCOMPARE(fixture.terminals->visualStarts.size(), visual ? 1 : 0);
        QCOMPARE(fixture.terminals->pdbStarts.size(), started && !visual ? 1 : 0);
        const auto& starts = visual ? fixture.terminals->visualStarts : fixture.terminals->pdbStarts;
        if (started) {
            QCOMPARE(starts.first().first.targetURL.toLocalFile(), fixture.path(file));
            // The second value is the adapter's path for a visual start and the notice for a pdb
            // start. The adapter is read only when visual is true, which implies that it has a
            // value.
            QCOMPARE(starts.first().second,
                     visual ? *adapter : QStringLiteral("Visual debugger unavailable; using the interactive pdb fallback."));
        }
    }

    // The toolbar's Debug item and the menu's Evaluate Expression reach the
    // workspace's Debug and prompt once the debugger is installed.
    void installedEntries()
    {
        CorvelDebugViews::install();
        WorkspaceFixture fixture;
        CorvelDebugViews::installExpressionPrompt();
        const auto model = fixture.makeModel();
        const auto& start = CorvelWorkspaceToolbarHooks::installed().startDebugging;
        QVERIFY(start);
        // With nothing selected, the report is the proof that the toolbar's function reached Debug
        // on this model.
        start(*model);
        QCOMPARE(fixture.terminals->debugReports, QStringList{QStringLiteral("Select a Python file before starting Debug.\n")});
        // Presence is enough here; prompt() goes through the dialog itself.
        QVERIFY(CorvelWorkspaceSubsystems::installed().askExpression);
    }

    void dialogTexts()
    {
        CorvelEvaluateExpressionDialog dialog;
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Evaluate Expression"));
        QCOMPARE(dialog.informativeLabel()->text(),
                 QStringLiteral("Evaluate a Python expression in the current stack frame."));
        QCOMPARE(dialog.field()->placeholderText(), QStringLiteral("Python expression"));
        // The dialog has not been shown, so the size must hold before any layout takes place.
        QCOMPARE(dialog.field()->size(), QSize(360, 24));
        QCOMPARE(dialog.evaluateButton()->text(), QStringLiteral("Evaluate"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
        // A dialog's default button is the one Return presses, so Return evaluates and does not
        // cancel.
        QVERIFY(dialog.evaluateButton()->isDefault());
        QVERIFY(!dialog.cancelButton()->isDefault());
        // Declared before the dialog, so that the dialog is destroyed first. The other way round,
        // the window would delete a child that lives on the stack.
        QWidget window;
        CorvelEvaluateExpressionDialog modal(&window);
        QCOMPARE(modal.windowModality(), Qt::WindowModal);
    }

    // The prompt from the model: only while stopped; Return evaluates the
    // trimmed text, Escape and blank text send nothing.
    void prompt_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("toSession");
        // The blanks around the text go and those inside stay: the session gets p x + 1.
        QTest::newRow("paused, Return, trimmed") << State::paused << false << "  x + 1 \t" << int(Qt::Key_Return) << true
                                                 << QStringList{"p x + 1"};
        // Text is typed first, which shows that Escape discards it.
        QTest::newRow("paused, Escape") << State::paused << false << "x" << int(Qt::Key_Escape) << true
                                        << QStringList{};
        QTest::newRow("paused, only spaces") << State::paused << false << "   " << int(Qt::Key_Return) << true
                                             << QStringList{};
        // A known location is enough for the prompt even while running, and the keypad's Enter
        // works like Return.
        QTest::newRow("running with a location") << State::running << true << "y" << int(Qt::Key_Enter) << true
                                                 << QStringList{"p y"};
        // No dialog is expected, so the text and the key are fillers that prompt() does not reach.
        QTest::newRow("running, nowhere") << State::running << false << "" << 0 << false << QStringList{};
        QTest::newRow("idle") << State::idle << false << "" << 0 << false << QStringList{};
    }
    void prompt()
    {
        QFETCH(State, state);
        QFETCH(bool, located);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, shown);
        QFETCH(QStringList, toSession);
        WorkspaceFixture fixture;
        CorvelDebugViews::installExpressionPrompt();
        const auto model = fixture.makeModel();
        fixture.debugger->current = state;
        if (located) {
            standAt(*model, fixture.url(QStringLiteral("a.py")), 2);
        }
        QWidget window;
        window.show();
        // Done before the prompt is asked for, so that there is an active window when it opens.
        QApplication::setActiveWindow(&window);
        model->debugging().promptEvaluateExpression();
        if (!shown) {
            QVERIFY(!openDialog());
            return;
        }
        QTRY_VERIFY(openDialog());
        CorvelEvaluateExpressionDialog* dialog = openDialog();
        QTest::keyClicks(dialog->field(), typed);
        QTest::keyClick(dialog->field(), Qt::Key(key));
        // The dialog may be destroyed once it closes, so the pointer must not be used after this
        // line.
        QTRY_VERIFY(!openDialog());
        QCOMPARE(fixture.debugger->commands, toSession);
    }
};

// The class is declared in a .cpp file, so its moc output is included below; without it the
// members that Q_OBJECT declares would have no definition.
CORVEL_TEST_CLASS(TestDebugCommands)
#include "tst_debug_commands.moc"
