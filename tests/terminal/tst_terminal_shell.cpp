// The Terminal surface end to end: a login bash in the real corvel-helper
// under our terminal description, typed into through the text view's key
// handling and read back through the read loop, the model's output and the
// transcript, each step checked against the text the view shows.
#include "CorvelConsoleLayout.h"
#include "CorvelConsoleTargetBar.h"
#include "CorvelConsoleVariablesView.h"
#include "CorvelDebugSurface.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelProcessTree.h"
#include "CorvelProjectStore.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeStatusBar.h"
#include "CorvelTerminalController.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "TerminalTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 20000;
const QString kPrompt = u"prompt> "_s;

// The login shell's own start-up file gives a prompt of our own and a
// history that starts empty.
void writeProfile()
{
    // The login shell (Terminal) and the others (Debug, Python Console).
    for (const QString& name : {u"/.bash_profile"_s, u"/.bashrc"_s}) {
        QFile profile(QDir::homePath() + name);
        QVERIFY(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        profile.write("PS1='prompt> '\nunset PROMPT_COMMAND\nHISTFILE=/dev/null\n");
    }
}

}  // namespace

// Each class runs its shells in a helper of its own, started with it.
class HelperShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        writeProfile();
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanupTestCase()
    {
        CorvelHelperProgramProcess::stop(m_helper);
        // A killed helper leaves its socket file: the next class's helper
        // must not take it for its own.
        QFile::remove(CorvelXPCWire::defaultSocketPath());
    }

protected:
    QProcess m_helper;
};

class TestTerminalShell : public HelperShellTest {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<TerminalFixture>();
        QVERIFY(m_fixture->model->helper().helperAvailable);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 500);
        m_view = new CorvelInteractiveTerminalView(*m_fixture->model, CorvelResultsSurface::terminal, CorvelInk{},
                                                   m_window.get());
        m_view->resize(900, 500);
        m_window->show();
        m_fixture->model->terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).endsWith(kPrompt), kWait);
    }
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // History, cursor moves and inserting in the middle of the line, as
    // readline draws them under our terminal description.
    void editsTheLine()
    {
        type("echo helo");
        key(Qt::Key_Left);
        type("l");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 3) == u"prompt> echo hello\nhello\nprompt> "_s, kWait);
        // Back through the history, then into the middle of the old line.
        key(Qt::Key_Up);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 1) == u"prompt> echo hello"_s, kWait);
        for (int i = 0; i < 5; ++i) {
            key(Qt::Key_Left);
        }
        type("big ");
        key(Qt::Key_Right);
        key(Qt::Key_Backspace);
        type("H");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 3) == u"prompt> echo big Hello\nbig Hello\nprompt> "_s, kWait);
        QVERIFY(!shown(*m_view).contains(QChar(0x1b)));
    }

    // Ctrl+C from the keyboard ends the program in the foreground and the
    // rest of its line.
    void controlCEndsTheForegroundProgram()
    {
        type("sleep 47; echo not-interrupted");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(CorvelProcessTree::runsBelow(m_helper.processId(), QByteArrayLiteral("sleep\0" "47\0")), kWait);
        key(Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).endsWith(kPrompt), kWait);
        type("echo status=$?");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 2) == u"status=130\nprompt> "_s, kWait);
        QVERIFY(!shown(*m_view).contains(u"\nnot-interrupted"_s));
    }

    // The view's size becomes the terminal's: what `stty size` says.
    void resizingTheViewResizesTheTerminal()
    {
        m_view->resize(640, 300);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->pendingSize() && m_view->lastSize().columns > 0, kWait);
        const auto size = m_view->lastSize();
        const QPair<int, int> cells(size.columns, size.rows);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sessions().terminalSize(CorvelResultsSurface::terminal), cells, kWait);
        QCOMPARE(m_view->transcript().columns(), size.columns);
        // The helper is told 100 ms after the model stores the size.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->sessions().isResizing(CorvelResultsSurface::terminal), kWait);
        type("stty size");
        key(Qt::Key_Return);
        const QString expected = QString::number(size.rows) + u' ' + QString::number(size.columns);
        QTRY_COMPARE_WITH_TIMEOUT(lastLines(*m_view, 3), u"prompt> stty size\n"_s + expected + u"\nprompt> "_s, kWait);
    }

    // Ctrl+D at an empty line ends the shell; the surface stops running.
    void controlDEndsTheShell()
    {
        QVERIFY(m_fixture->model->terminals().terminalIsRunning(CorvelResultsSurface::terminal));
        key(Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->model->terminals().terminalIsRunning(CorvelResultsSurface::terminal), kWait);
        QVERIFY2(shown(*m_view).endsWith(u"prompt> \nlogout\n"_s), qPrintable(shown(*m_view)));
        // The session stays (only a restart opens a new one); typing goes nowhere.
        QVERIFY(m_fixture->sessionID(CorvelResultsSurface::terminal));
    }

    // A pager on the alternate screen, and `ls` asked for colours: the view
    // shows their text and nothing of the sequences.
    void pagerAndColoursShowCleanText()
    {
        QFile file(m_fixture->workspace.path(u"notes.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("first line\nsecond line\nthird line\n");
        file.close();
        QDir().mkpath(m_fixture->workspace.path(u"folder"_s));

        type("ls --color=auto");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 3) == u"prompt> ls --color=auto\nfolder  notes.txt\nprompt> "_s, kWait);

        type("less notes.txt");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->transcript().showsAlternateScreen() && shown(*m_view).contains(u"(END)"_s), kWait);
        QVERIFY2(shown(*m_view).startsWith(u"first line\nsecond line\nthird line\n"_s), qPrintable(shown(*m_view)));
        QVERIFY(!shown(*m_view).contains(u"prompt>"_s));
        type("q");
        QTRY_VERIFY2_WITH_TIMEOUT(!m_view->transcript().showsAlternateScreen() && shown(*m_view).endsWith(kPrompt),
                                  qPrintable(QStringLiteral("alternate screen %1, shown: %2")
                                                 .arg(m_view->transcript().showsAlternateScreen())
                                                 .arg(shown(*m_view))),
                                  kWait);
        QVERIFY2(lastLines(*m_view, 2).startsWith(u"prompt> less notes.txt\n"_s), qPrintable(shown(*m_view)));
        QVERIFY(!shown(*m_view).contains(QChar(0x1b)));
        QVERIFY(!shown(*m_view).contains(u"first line"_s));
    }

    // A pager fills the rows the pty was told, and the view shows every one
    // of them: its first line at the top of the view, its prompt whole at
    // the bottom, whatever the view's height; a page forward and a search
    // draw the new page in place of the old one.
    void pagerFillsExactlyTheShownRows_data()
    {
        // The view's text area: whole lines and the points left over.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("remainder");
        QTest::newRow("short") << 7 << 5;
        // The text view cannot show the last of them whole.
        QTest::newRow("an exact multiple of the line") << 13 << 0;
        QTest::newRow("just past a multiple") << 13 << 1;
        QTest::newRow("tall") << 24 << 9;
    }
    void pagerFillsExactlyTheShownRows()
    {
        QFETCH(int, lines);
        QFETCH(int, remainder);
        const QMargins insets = m_view->textView()->insets();
        const int height =
            insets.top() + insets.bottom() + int(std::ceil(lines * m_view->lineHeight())) + remainder;
        QFile file(m_fixture->workspace.path(u"long.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 300; ++i) {
            file.write("line " + QByteArray::number(i) + "\n");
        }
        file.close();
        // Earlier output scrolled the screen: the rows the pager addresses
        // are the screen's, not the first kept line's.
        type("seq 1 120");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).endsWith(u"120\n"_s + kPrompt), kWait);
        m_view->resize(640, height);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->pendingSize() && m_view->lastSize().rows > 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->sessions().isResizing(CorvelResultsSurface::terminal), kWait);
        const int rows = m_view->lastSize().rows;
        QCOMPARE(m_view->transcript().rows(), rows);
        // The pty has the size before the pager starts.
        type("stty size");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(*m_view, 2).startsWith(QString::number(rows) + u' '), kWait);

        CorvelTerminalTextView* text = m_view->textView();
        // The text of the view's first and last wholly visible lines.
        const auto visibleEnds = [text]() -> QPair<QString, QString> {
            const QTextBlock first = text->cursorForPosition(QPoint(1, 1)).block();
            QTextBlock last = first;
            for (QTextBlock block = first; block.isValid(); block = block.next()) {
                if (text->cursorRect(QTextCursor(block)).bottom() >= text->viewport()->height()) {
                    break;
                }
                last = block;
            }
            const bool firstWhole = text->cursorRect(QTextCursor(first)).top() >= 0;
            return {firstWhole ? first.text() : QString(), last.text()};
        };
        type("less long.txt");
        key(Qt::Key_Return);
        // The first page's prompt is the file's name.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->transcript().showsAlternateScreen() && lastLines(*m_view, 1) == u"long.txt"_s,
                                 kWait);
        QTRY_COMPARE_WITH_TIMEOUT(visibleEnds(), (QPair<QString, QString>(u"line 1"_s, u"long.txt"_s)), kWait);
        QCOMPARE(shown(*m_view).count(u'\n'), rows - 1);

        type(" ");
        const QString second = u"line "_s + QString::number(rows);
        QTRY_COMPARE_WITH_TIMEOUT(visibleEnds(), (QPair<QString, QString>(second, u":"_s)), kWait);
        QCOMPARE(shown(*m_view).count(u"line 1\n"_s), 0);
        type("/line 200");
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(visibleEnds(), (QPair<QString, QString>(u"line 200"_s, u":"_s)), kWait);
        // Nothing of the earlier pages is mixed into the new one.
        const QStringList page = shown(*m_view).split(u'\n');
        for (int row = 0; row + 1 < page.size(); ++row) {
            QCOMPARE(page.at(row), u"line "_s + QString::number(200 + row));
        }
        type("q");
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->transcript().showsAlternateScreen() && shown(*m_view).endsWith(kPrompt), kWait);
    }

    // The helper forgets the session: the read loop starts a new one, once.
    void lostSessionIsRestartedOnce()
    {
        auto& client = CorvelExternalHelperClient::shared();
        const QString first = *m_fixture->sessionID(CorvelResultsSurface::terminal);
        QCoro::waitFor(client.closeTerminal(first));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->sessionID(CorvelResultsSurface::terminal).value_or(first) != first, kWait);
        QVERIFY(m_fixture->sessions().retriedMissingSession(CorvelResultsSurface::terminal));
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).endsWith(kPrompt), kWait);
        const QString second = *m_fixture->sessionID(CorvelResultsSurface::terminal);
        QCoro::waitFor(client.closeTerminal(second));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->model->terminals().terminalIsRunning(CorvelResultsSurface::terminal), kWait);
        QCOMPARE(*m_fixture->sessionID(CorvelResultsSurface::terminal), second);
        QVERIFY(m_fixture->model->terminals().terminalOutput(CorvelResultsSurface::terminal).endsWith(u"Terminal session was not found\n"_s));
    }

    // A restart clears the view and sends the size again for the new session.
    void restartResendsTheSize()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_view->lastSize().columns > 0, kWait);
        type("echo before-restart");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).contains(u"\nbefore-restart\n"_s), kWait);
        const QString first = *m_fixture->sessionID(CorvelResultsSurface::terminal);
        m_fixture->model->terminals().restartTerminalSession(CorvelResultsSurface::terminal);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->sessionID(CorvelResultsSurface::terminal).value_or(first) != first, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).endsWith(kPrompt), kWait);
        QVERIFY(!shown(*m_view).contains(u"before-restart"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->sessions().terminalSize(CorvelResultsSurface::terminal).first ==
                                     m_view->lastSize().columns,
                                 kWait);
    }

    // Keys typed right after the view changed size reach the program after
    // the change, as in a terminal window (a full-screen program that gets
    // a change of size just after a key drops the keys waiting).
    void keysTypedAfterAResizeFollowIt()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->pendingSize() && !m_fixture->sessions().isResizing(CorvelResultsSurface::terminal),
                                 kWait);
        const auto before = m_view->lastSize();
        m_view->resize(640, 300);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->pendingSize() && m_view->lastSize() != before, kWait);
        const auto size = m_view->lastSize();
        // No wait for the helper: the keys go while the change is on its way.
        type("stty size");
        key(Qt::Key_Return);
        const QString expected = QString::number(size.rows) + u' ' + QString::number(size.columns);
        QTRY_COMPARE_WITH_TIMEOUT(lastLines(*m_view, 3), u"prompt> stty size\n"_s + expected + u"\nprompt> "_s, kWait);
    }

    // The model clamps a size to 20…400 columns and 5…200 rows; a start
    // without restart leaves a running session alone.
    void resizeIsClampedAndAStartKeepsTheSession()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_view->lastSize().columns > 0 && !m_view->pendingSize(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->sessions().isResizing(CorvelResultsSurface::terminal), kWait);
        m_fixture->model->terminals().resizeTerminal(10, 300, CorvelResultsSurface::terminal);
        QCOMPARE(m_fixture->sessions().terminalSize(CorvelResultsSurface::terminal), (QPair<int, int>(20, 200)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->sessions().isResizing(CorvelResultsSurface::terminal), kWait);
        type("stty size");
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lastLines(*m_view, 2), u"200 20\nprompt> "_s, kWait);

        const QString session = *m_fixture->sessionID(CorvelResultsSurface::terminal);
        const QString output = m_fixture->model->terminals().terminalOutput(CorvelResultsSurface::terminal);
        m_fixture->model->terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        QCOMPARE(*m_fixture->sessionID(CorvelResultsSurface::terminal), session);
        QCOMPARE(m_fixture->model->terminals().terminalOutput(CorvelResultsSurface::terminal), output);

        // After a stop, typed input goes nowhere and the size is not stored.
        m_fixture->model->terminals().stopTerminalSession(CorvelResultsSurface::terminal);
        QVERIFY(!m_fixture->model->terminals().terminalIsRunning(CorvelResultsSurface::terminal));
        m_fixture->model->terminals().resizeTerminal(80, 24, CorvelResultsSurface::terminal);
        QCOMPARE(m_fixture->sessions().terminalSize(CorvelResultsSurface::terminal), (QPair<int, int>(0, 0)));
        type("echo lost");
        QVERIFY(!m_fixture->sessions().terminalCursor(session, CorvelResultsSurface::terminal));
    }

    // Without a visual debug session, Debug runs the file under pdb in the
    // debug surface's shell and a debugger command is typed into it; one that
    // moves the debugger forgets where it stood until pdb tells again.
    void debugCommandsTypeIntoTheDebugTerminal()
    {
        m_fixture->workspace.write(u"main.py"_s, "print('hi')\n");
        const QUrl main = m_fixture->workspace.url(u"main.py"_s);
        m_fixture->model->openFile(main);
        CorvelInteractiveTerminalView debugView(*m_fixture->model, CorvelResultsSurface::debug, CorvelInk{});
        m_fixture->model->terminals().startTerminalSession(CorvelResultsSurface::debug, false);
        QTRY_VERIFY_WITH_TIMEOUT(shown(debugView).contains(u"(Pdb) "_s), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->model->debugging().state().location, kWait);
        QCOMPARE(m_fixture->model->debugging().state().location->line, 1);
        m_fixture->model->debugging().sendCommand(u"next"_s);
        QVERIFY(!m_fixture->model->debugging().state().location);
        QTRY_VERIFY_WITH_TIMEOUT(shown(debugView).contains(u"\nhi\n"_s), kWait);
        QVERIFY(!shown(debugView).contains(u"command not found"_s));
    }

    // A file of a cloned repository named so that the shell's line editor
    // would erase the quoted start of the launch line (Ctrl-U) and run the
    // rest: Debug refuses to type it, and nothing runs.
    void aHostileFileNameIsNeverTypedIntoTheDebugShell()
    {
        const QString name = u"a"_s + QChar(0x15) + u"touch INJECTED #.py"_s;
        m_fixture->workspace.write(name, "print('hi')\n");
        m_fixture->model->openFile(m_fixture->workspace.url(name));
        m_fixture->model->terminals().startTerminalSession(CorvelResultsSurface::debug, false);
        // The model's output: the view wraps it at its width.
        const auto output = [this] { return m_fixture->state(CorvelResultsSurface::debug).output; };
        QTRY_VERIFY_WITH_TIMEOUT(output().contains(u"Debug was not started: the file name"_s), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->state(CorvelResultsSurface::debug).isRunning, kWait);
        // The shell is still there to have run it: ask it, and wait for its answer.
        m_fixture->model->terminals().sendTerminalInput("echo shell-$((6*7))\r", CorvelResultsSurface::debug);
        QTRY_VERIFY_WITH_TIMEOUT(output().contains(u"shell-42"_s), kWait);
        // The shell's output does not make the refused start a running one
        // (which would keep Run and Debug blocked).
        QVERIFY(!m_fixture->state(CorvelResultsSurface::debug).isRunning);
        QVERIFY(!QFile::exists(m_fixture->workspace.path(u"INJECTED"_s)));
        QVERIFY(!output().contains(u"(Pdb)"_s));
    }

    // A stream of many reads (several characters of more than one byte and
    // escape sequences on every line, written in pieces of every size from 1
    // to 997 bytes, so that reads end at every place in a line) arrives
    // whole, once and in order, whether the shell prompts again or ends
    // right after it with a read still under way.
    void streamedOutputArrivesWholeAndInOrder_data()
    {
        QTest::addColumn<bool>("shellEnds");
        QTest::newRow("the shell prompts again") << false;
        QTest::newRow("the shell ends after it") << true;
    }
    void streamedOutputArrivesWholeAndInOrder()
    {
        QFETCH(bool, shellEnds);
        QByteArray stream = "BEGIN-STREAM\n";
        for (int line = 0; line < 3000; ++line) {
            stream += QByteArray::number(line).rightJustified(5, '0')
                      + " \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \x1b[1mbold\x1b[0m \x1b]0;title\x07 "
                      + QByteArray(line % 40, 'x') + '\n';
        }
        stream += "END-STREAM\n";
        m_fixture->workspace.write(u"stream.bin"_s, stream);
        m_fixture->workspace.write(u"pieces.py"_s,
                                   "import sys\n"
                                   "data = open(sys.argv[1], 'rb').read()\n"
                                   "at, size = 0, 1\n"
                                   "while at < len(data):\n"
                                   "    sys.stdout.buffer.write(data[at:at + size])\n"
                                   "    sys.stdout.buffer.flush()\n"
                                   "    at, size = at + size, size % 997 + 1\n");
        const QByteArray command = "/usr/bin/python3 pieces.py stream.bin" + QByteArray(shellEnds ? "; exit" : "");
        m_fixture->model->terminals().sendTerminalInput(command + '\r', CorvelResultsSurface::terminal);
        const auto output = [this] { return m_fixture->model->terminals().terminalOutput(CorvelResultsSurface::terminal); };
        if (shellEnds) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->model->terminals().terminalIsRunning(CorvelResultsSurface::terminal), kWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(output().contains(u"END-STREAM\r\n"_s) && output().endsWith(kPrompt), kWait);
        }
        // The terminal turns each line feed into CR LF.
        const QString expected = QString::fromUtf8(stream.replace("\n", "\r\n"));
        const QString text = output();
        QCOMPARE(text.count(u"BEGIN-STREAM"_s), 1);
        QCOMPARE(text.count(u"END-STREAM"_s), 1);
        const qsizetype begin = text.indexOf(u"BEGIN-STREAM"_s);
        QVERIFY2(text.mid(begin, expected.size()) == expected, "the stream arrived changed");
        // The last lines as the view draws them: no sequence shown.
        QTRY_VERIFY_WITH_TIMEOUT(shown(*m_view).contains(u"END-STREAM"_s), kWait);
        QVERIFY2(lastLines(*m_view, 6).contains(u"02999 \u00e9\u20ac"_s), qPrintable(lastLines(*m_view, 6)));
        QVERIFY(!shown(*m_view).contains(QChar(0x1b)));
    }

private:
    void type(const char* text) { QTest::keyClicks(m_view->textView(), QString::fromUtf8(text)); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view->textView(), key, modifiers);
    }

    std::unique_ptr<TerminalFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;
    CorvelInteractiveTerminalView* m_view = nullptr;
};

CORVEL_TEST_CLASS(TestTerminalShell)

// The Terminal's set-up line of a project whose folder name holds what the
// shell's line editor would act on: the virtual environment is not
// activated, and nothing runs.
class TestTerminalActivation : public HelperShellTest {
    Q_OBJECT
private Q_SLOTS:
    void aHostileFolderNameIsNeverTyped()
    {
        TerminalFixture fixture(u"Demo"_s + QChar(0x15) + u"touch INJECTED #"_s);
        const QString venv = fixture.workspace.path(u".venv"_s);
        QVERIFY(QDir().mkpath(venv + u"/bin"_s));
        fixture.workspace.write(u".venv/pyvenv.cfg"_s, "home = /usr/bin\n");
        QVERIFY(QFile::link(u"/usr/bin/python3"_s, venv + u"/bin/python"_s));
        fixture.model->projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        fixture.model->terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        // The model's output: the view wraps it at its width.
        const auto output = [&fixture] { return fixture.state(CorvelResultsSurface::terminal).output; };
        QTRY_VERIFY_WITH_TIMEOUT(output().contains(u"The virtual environment was not activated"_s), kWait);
        fixture.model->terminals().sendTerminalInput("echo shell-$((6*7))-\"$VIRTUAL_ENV\"-end\r", CorvelResultsSurface::terminal);
        QTRY_VERIFY_WITH_TIMEOUT(output().contains(u"shell-42--end"_s), kWait);
        QVERIFY(!QFile::exists(fixture.workspace.path(u"INJECTED"_s)));
        QVERIFY(!QFile::exists(QDir::homePath() + u"/INJECTED"_s));
    }
};

CORVEL_TEST_CLASS(TestTerminalActivation)

// The helper dies under a running terminal: the status bar says so as soon
// as the terminal's next request finds no helper, as the terminal does.
class TestHelperGoneIsShownAtOnce : public HelperShellTest {
    Q_OBJECT
private Q_SLOTS:
    void theStatusBarFollowsAFailedRequest()
    {
        TerminalFixture fixture;
        CorvelNativeStatusBar bar(*fixture.model, CorvelInk{});
        QCOMPARE(bar.shown().helperText, u"Helper on"_s);
        CorvelInteractiveTerminalView view(*fixture.model, CorvelResultsSurface::terminal, CorvelInk{});
        fixture.model->terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view).endsWith(kPrompt), kWait);

        m_helper.kill();
        QVERIFY(m_helper.waitForFinished(kWait));
        // Well inside the time a status refresh of its own would take.
        QTRY_COMPARE_WITH_TIMEOUT(bar.shown().helperText, u"Helper off"_s, 3000);
        QVERIFY(!fixture.model->helper().helperAvailable);
        QVERIFY(!CorvelExternalHelperClient::shared().isHelperAvailable());
    }
};

CORVEL_TEST_CLASS(TestHelperGoneIsShownAtOnce)

// The path a user takes: the results dock of a project window shows the
// Terminal surface (registered as the application registers it), and
// showing it starts the session (the end-to-end suite takes its picture in
// docs/ of the real window).
class TestTerminalInResultsDock : public HelperShellTest {
    Q_OBJECT
private Q_SLOTS:
    void showingTheTerminalStartsItsSession()
    {
        CorvelTerminalSurface::install();
        TerminalFixture fixture;
        QVERIFY(fixture.model->helper().helperAvailable);
        // The application's theme, which the registered surfaces draw in.
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        CorvelNativeResultsDock dock(*fixture.model, CorvelWorkspacePanelVisibilityStore::shared(), ink,
                                     CorvelResultsSurface::run, CorvelPanelDisplayMode::docked);
        dock.resize(760, 300);
        dock.show();
        QVERIFY(!fixture.sessionID(CorvelResultsSurface::terminal));

        fixture.model->showResultsSurface(CorvelResultsSurface::terminal);
        CorvelTerminalSurface* surface = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((surface = dock.findChild<CorvelTerminalSurface*>()) && surface->isVisible(), kWait);
        QCOMPARE(surface->surface(), CorvelResultsSurface::terminal);
        CorvelInteractiveTerminalView& view = *surface->terminalView();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sessionID(CorvelResultsSurface::terminal).has_value(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view).endsWith(kPrompt), kWait);
        QTest::keyClicks(view.textView(), u"for n in 1 2 3; do echo \"line $n\"; done"_s);
        QTest::keyClick(view.textView(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastLines(view, 4) == u"line 1\nline 2\nline 3\nprompt> "_s, kWait);
        QTest::keyClick(view.textView(), Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(lastLines(view, 1), u"prompt> for n in 1 2 3; do echo \"line $n\"; done"_s, kWait);

        // The text is drawn in the terminal's white on the palette's canvas.
        const QImage picture = dock.grab().toImage();
        const QPoint origin = view.mapTo(&dock, QPoint(0, 0));
        QCOMPARE(picture.pixelColor(origin + QPoint(view.width() - 8, view.height() - 3)).rgb(), ink.palette.canvas.rgb());
        bool lit = false;
        const QRect line = view.textView()->cursorRect().translated(view.textView()->viewport()->mapTo(&dock, QPoint(0, 0)));
        for (int x = origin.x() + 11; x < line.left() && !lit; ++x) {
            for (int y = line.top(); y <= line.bottom() && !lit; ++y) {
                lit = qGray(picture.pixel(x, y)) > 150;
            }
        }
        QVERIFY2(lit, "no text drawn on the caret's line");
    }

    // The Python Console and the Debug surface as the application registers
    // them: showing the console starts its session, the interpreter boots in
    // it, a file run in it lists its globals in the variables column; the debug
    // surface is the debugger strip over the debug terminal. Its picture in
    // docs/ is the end-to-end suite's, of the real window.
    void consoleRunsAFileAndListsItsGlobals()
    {
        constexpr int kConsoleWait = 60000;
        CorvelTerminalSurface::install();
        TerminalFixture fixture;
        QVERIFY(fixture.model->helper().helperAvailable);
        CorvelNativeWorkspaceModel& model = *fixture.model;
        // The project's interpreter is the system's python3.
        model.projectStore().project.interpreterMode = CorvelInterpreterMode::custom;
        model.projectStore().project.customInterpreterPath = u"/usr/bin/python3"_s;
        fixture.workspace.write(u"inventory.py"_s, "apples = 12\npears = apples * 2\nlabel = 'fruit'\n");

        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        CorvelNativeResultsDock dock(model, CorvelWorkspacePanelVisibilityStore::shared(), ink,
                                     CorvelResultsSurface::run, CorvelPanelDisplayMode::docked);
        dock.resize(1100, 360);
        dock.show();
        QVERIFY(!fixture.sessionID(CorvelResultsSurface::console));

        model.showResultsSurface(CorvelResultsSurface::console);
        CorvelConsoleLayout* layout = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((layout = dock.findChild<CorvelConsoleLayout*>()) && layout->isVisible(), kWait);
        // One console layout: the bar above it, the console's terminal as its transcript.
        QCOMPARE(dock.findChildren<CorvelConsoleLayout*>().size(), 1);
        QVERIFY(dock.findChild<CorvelConsoleTargetBar*>());
        auto* transcript = qobject_cast<CorvelTerminalSurface*>(layout->transcriptView());
        QVERIFY(transcript);
        QCOMPARE(transcript->surface(), CorvelResultsSurface::console);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sessionID(CorvelResultsSurface::console).has_value(), kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(fixture.state(CorvelResultsSurface::console).bootstrapReady,
                                  qPrintable(fixture.state(CorvelResultsSurface::console).output), kConsoleWait);
        QCOMPARE(fixture.state(CorvelResultsSurface::console).variablesStatus,
                 u"Python Console ready. Run a Python file to inspect its globals."_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*transcript->terminalView()).endsWith(u">>> "_s), kWait);

        const QUrl file = fixture.workspace.url(u"inventory.py"_s);
        CorvelConfiguredExecution execution;
        execution.configuration = model.projectStore().currentEditorRunConfiguration(file, file.fileName());
        execution.targetURL = file;
        model.terminals().runInPythonConsole(execution);
        const auto names = [&] {
            QStringList listed;
            for (const CorvelConsoleVariable& variable : layout->variablesView()->filteredVariables()) {
                listed.append(variable.name + u'=' + variable.value);
            }
            listed.sort();
            return listed;
        };
        QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{u"apples=12"_s, u"label='fruit'"_s, u"pears=24"_s}),
                                  kConsoleWait);
        QCOMPARE(fixture.state(CorvelResultsSurface::console).loadedFileURL, std::optional<QUrl>(file));
        // The markers and the variables block never reach the transcript.
        QVERIFY(!shown(*transcript->terminalView()).contains(u"__CORVEL"_s));


        model.showResultsSurface(CorvelResultsSurface::debug);
        CorvelDebugSurface* debug = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((debug = dock.findChild<CorvelDebugSurface*>()) && debug->isVisible(), kWait);
        auto* body = qobject_cast<CorvelTerminalSurface*>(debug->body());
        QVERIFY(body);
        QCOMPARE(body->surface(), CorvelResultsSurface::debug);
        QTRY_VERIFY_WITH_TIMEOUT(body->isVisible() && debug->strip()->isVisible(), kWait);
        // The strip spans the surface's top; the debug terminal fills what is below it.
        QCOMPARE(debug->strip()->geometry().top(), 0);
        QCOMPARE(body->geometry().top(), debug->strip()->geometry().bottom() + 1);
        QCOMPARE(body->geometry().bottom(), debug->height() - 1);
        // The debug session types its own launch line, the file under pdb, once the shell is up (a line
        // typed here as well would race it): pdb's stop report moves the debugger's location.
        fixture.sessions().startTerminalSession(CorvelResultsSurface::debug, false, execution, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(model.debugging().state().location, std::optional<CorvelDebugLocation>(CorvelDebugLocation{file, 1}),
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*body->terminalView()).endsWith(u"(Pdb) "_s), kWait);
        QCOMPARE(shown(*body->terminalView()).count(u"(Pdb) "_s), 1);
        model.terminals().sendTerminalInput("q\r", CorvelResultsSurface::debug);
        QTRY_VERIFY2_WITH_TIMEOUT(shown(*body->terminalView()).endsWith(kPrompt), qPrintable(shown(*body->terminalView())),
                                  kWait);
        QVERIFY(shown(*body->terminalView()).contains(u"-m pdb '"_s + file.toLocalFile() + u'\''));
    }
};

CORVEL_TEST_CLASS(TestTerminalInResultsDock)
#include "tst_terminal_shell.moc"
