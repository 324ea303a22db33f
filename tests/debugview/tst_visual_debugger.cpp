// The visual debugger in the workspace: commands turned into the session's
// requests, the fallback message, the view's titles, rows and console, and
// the debug surface's body following the session.
#include "CorvelTest.h"

#include "DebugViewTestSupport.h"

#include "CorvelDebugSurface.h"
#include "CorvelVisualDebuggerBody.h"
#include "CorvelWorkspaceDebugTerminals.h"
#include "CorvelWorkspaceDebugger.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>

namespace {

using Request = CorvelWorkspaceDebugger::Request;
using State = CorvelWorkspaceDebugSession::State;
using OptionalRequest = std::optional<Request>;
using OptionalThread = std::optional<qint64>;

// Builds the expected request for a command that moves the program. The thread goes in as a
// double, JSON's kind of number, which holds ids such as 7 and 3 exactly.
OptionalRequest execution(const char* command, qint64 thread)
{
    return Request{Request::Kind::execution, QString::fromLatin1(command),
                   QJsonObject{{QStringLiteral("threadId"), double(thread)}}};
}

}  // namespace

// Test columns are stored through Qt's meta-type system, which these optional types have to pass
// through. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(OptionalRequest)
Q_DECLARE_METATYPE(OptionalThread)

class TestVisualDebugger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The thread column is the stopped thread, if there is one. Commands that move the program
    // need it, since its id is part of their request; quit and p do without it.
    void requests_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<OptionalThread>("thread");
        QTest::addColumn<OptionalRequest>("request");
        QTest::newRow("continue") << "continue" << OptionalThread(7) << execution("continue", 7);
        // The typed words are pdb's, the requests use the debug adapter's: step becomes stepIn and
        // return becomes stepOut, while continue and next keep their names.
        QTest::newRow("step is stepIn") << "step" << OptionalThread(7) << execution("stepIn", 7);
        QTest::newRow("next") << "next" << OptionalThread(3) << execution("next", 3);
        QTest::newRow("return is stepOut") << "return" << OptionalThread(3) << execution("stepOut", 3);
        // Without a stopped thread there is no id to send, so no request is made.
        QTest::newRow("continue without a stopped thread") << "continue" << OptionalThread() << OptionalRequest();
        QTest::newRow("step without a stopped thread") << "step" << OptionalThread() << OptionalRequest();
        // A stop carries neither text nor arguments, and a missing thread does not hold it back.
        QTest::newRow("quit stops, thread or not") << "quit" << OptionalThread() << OptionalRequest(Request{Request::Kind::stop, {}, {}});
        // Just the p and one space are taken off. The second space and the one at the end stay in
        // the expression; the trimming seen in the Evaluate Expression prompt happens before the
        // command gets this far.
        QTest::newRow("p evaluates the rest as given")
            << "p  x * 2 " << OptionalThread(1) << OptionalRequest(Request{Request::Kind::evaluate, QStringLiteral(" x * 2 "), {}});
        QTest::newRow("p locals()") << "p locals()" << OptionalThread() << OptionalRequest(Request{Request::Kind::evaluate, QStringLiteral("locals()"), {}});
        // A command with no counterpart gives an empty result, not an error, even with a thread
        // stopped.
        QTest::newRow("where asks nothing") << "where" << OptionalThread(1) << OptionalRequest();
        QTest::newRow("until asks nothing") << "until 12" << OptionalThread(1) << OptionalRequest();
        QTest::newRow("case counts") << "Next" << OptionalThread(1) << OptionalRequest();
        // The space belongs to the prefix, so px is an unknown command and not a request to
        // evaluate x.
        QTest::newRow("p without a space") << "px" << OptionalThread(1) << OptionalRequest();
    }
    void requests()
    {
        QFETCH(QString, command);
        QFETCH(OptionalThread, thread);
        // The mapping is a static function of the command and the thread, so no session or
        // debugger is needed. QTEST compares the result with the column of that name.
        QTEST(CorvelWorkspaceDebugger::request(command, thread), "request");
    }

    void fallbackMessage_data()
    {
        // The reason is put in brackets as given. The flag does not change the first sentence; it
        // adds a second one about conditions.
        QTest::addColumn<bool>("conditional");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << false << "Visual debugger unavailable (Corvel Helper is not running); using interactive pdb.";
        QTest::newRow("conditional breakpoints in the target")
            << true
            << "Visual debugger unavailable (Corvel Helper is not running); using interactive pdb. Conditional "
               "breakpoint expressions are not supported in the pdb fallback.";
    }
    void fallbackMessage()
    {
        QFETCH(bool, conditional);
        QTEST(CorvelWorkspaceDebugTerminals::fallbackMessage(QStringLiteral("Corvel Helper is not running"), conditional),
              "message");
    }

    void titles_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("holding");
        QTest::addColumn<QString>("callStack");
        QTest::addColumn<QString>("variables");
        QTest::newRow("paused") << State::paused << true << "Call Stack" << "Variables";
        QTest::newRow("paused, empty") << State::paused << false << "Call Stack" << "Variables";
        // "Last" needs both things: a state other than paused and rows still on show. While paused
        // the rows are current, and with no rows there is nothing old to mark.
        for (const State state : {State::running, State::starting, State::finished, State::failed, State::idle}) {
            QTest::addRow("%d with rows", int(state)) << state << true << "Last Call Stack" << "Last Variables";
            QTest::addRow("%d empty", int(state)) << state << false << "Call Stack" << "Variables";
        }
    }
    void titles()
    {
        QFETCH(State, state);
        QFETCH(bool, holding);
        // Both titles follow from the same two values, so one row checks the pair.
        QTEST(CorvelVisualDebuggerBody::callStackTitle(state, holding), "callStack");
        QTEST(CorvelVisualDebuggerBody::variablesTitle(state, holding), "variables");
    }

    void frameRows_data()
    {
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("location");
        QTest::newRow("file name only") << std::optional<QString>(QStringLiteral("/p/pkg/util.py")) << qint64(12) << "util.py:12";
        QTest::newRow("no source") << std::optional<QString>() << qint64(3) << "Unknown source:3";
        // A line of 0 is shown and not hidden or corrected, and a space in the file name stays.
        QTest::newRow("line as reported") << std::optional<QString>(QStringLiteral("/p/a b.py")) << qint64(0) << "a b.py:0";
    }
    void frameRows()
    {
        QFETCH(std::optional<QString>, source);
        QFETCH(qint64, line);
        const CorvelDebugFrame frame{5, QStringLiteral("<b>double</b>"), source, line, 1};
        QTEST(CorvelDebugFramesModel::locationText(frame), "location");
        CorvelDebugFramesModel model;
        // The selection is given by the frame's id, not by its row: 6 selects row 1. Ids that
        // differ from the row numbers would expose a mix-up of the two.
        model.setFrames({frame, CorvelDebugFrame{6, QStringLiteral("main"), std::nullopt, 1, 1}}, 6);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(Qt::DisplayRole).toString(), QStringLiteral("<b>double</b>"));
        QCOMPARE(model.index(0).data(CorvelDebugFramesModel::SelectedRole).toBool(), false);
        QCOMPARE(model.index(1).data(CorvelDebugFramesModel::SelectedRole).toBool(), true);
        // Markup in a frame's name reads as written in its tooltip.
        const QString tip = model.index(0).data(Qt::ToolTipRole).toString();
        // The tooltip is read as rich text, so the name has to be escaped in it. Turned back into
        // plain text, it must still show the tags; an unescaped name would come out as just
        // double.
        QVERIFY(QTextDocumentFragment::fromHtml(tip).toPlainText().startsWith(QStringLiteral("<b>double</b> · ")));
    }

    // A fresh session: headers, counts and placeholders, the console's
    // placeholder, and a frame pick that does nothing while not paused.
    void freshSession()
    {
        // The body works on this session, so the session is declared first and outlives it.
        CorvelDebugSessionModel session;
        CorvelVisualDebuggerBody body(session, CorvelInk{});
        body.resize(900, 400);
        // A child widget counts as visible only once its parents are shown, so the placeholder
        // checks below depend on this.
        body.show();
        QCOMPARE(body.callStackHeader()->text(), QStringLiteral("Call Stack"));
        QCOMPARE(body.callStackCount()->text(), QStringLiteral("0"));
        QCOMPARE(body.variablesHeader()->text(), QStringLiteral("Variables"));
        QVERIFY(body.framesPlaceholder()->isVisible());
        QCOMPARE(body.framesPlaceholder()->text(), QStringLiteral("Stack frames appear when execution pauses."));
        QVERIFY(body.variablesPlaceholder()->isVisible());
        QCOMPARE(body.variablesPlaceholder()->text(), QStringLiteral("Variables appear for the selected frame."));
        QCOMPARE(body.console()->placeholderText(), QStringLiteral("Program output and evaluated expressions appear here."));
        QVERIFY(body.console()->isReadOnly());
        // The placeholder is not part of the console's text, which is still empty.
        QCOMPARE(body.console()->toPlainText(), QString());
        // There is no frame at row 0 and the session is not paused; the pick must leave the
        // selection empty.
        body.pickFrame(0);
        QCOMPARE(session.selectedFrameID(), std::nullopt);
    }

    // Many console changes in one turn set the console's text once; a
    // single line feed is shown as it is.
    void consoleIsSetOncePerTurn()
    {
        CorvelDebugSessionModel session;
        CorvelVisualDebuggerBody body(session, CorvelInk{});
        // Counted after the body is made, so an update during its construction does not matter.
        const int before = body.consoleUpdates();
        // The loop does not return to the event loop, so the 200 changes fall in one turn.
        for (int i = 0; i < 200; ++i) {
            session.appendConsole(QStringLiteral("line %1\n").arg(i));
        }
        // Still unchanged: an append does not touch the console at once but leaves it to a later
        // turn.
        QCOMPARE(body.consoleUpdates(), before);
        // The wait lets the event loop run, and the whole batch must then cost one update; setting
        // the text at each append would add 200.
        QTRY_COMPARE(body.consoleUpdates(), before + 1);
        QCOMPARE(body.console()->toPlainText(), session.displayConsoleOutput());
        QVERIFY(body.console()->toPlainText().endsWith(QStringLiteral("line 199\n")));
        // Markup stays text.
        session.appendConsole(QStringLiteral("<b>bold</b>\n"));
        // This append comes after the first update is done, so it also shows that a new update is
        // scheduled for later output.
        QTRY_VERIFY(body.console()->toPlainText().endsWith(QStringLiteral("<b>bold</b>\n")));

        // A session of its own, so that the line feed is the whole output. Dropping a final line
        // feed would leave this console empty.
        CorvelDebugSessionModel lineFeed;
        CorvelVisualDebuggerBody shown(lineFeed, CorvelInk{});
        lineFeed.appendConsole(QStringLiteral("\n"));
        QTRY_COMPARE(shown.console()->toPlainText(), QStringLiteral("\n"));
    }
};

CORVEL_TEST_CLASS(TestVisualDebugger)
#include "tst_visual_debugger.moc"
