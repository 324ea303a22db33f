// The pdb launch line of the debug surface: its exact text, and what a real
// shell makes of it (each argument arrives whole, nothing runs as a shell
// command), and real pdb stopping at a breakpoint through it.
#include "CorvelTest.h"

#include "CorvelPdbLaunch.h"
#include "CorvelShellText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using Breakpoints = QList<CorvelPdbLaunch::Breakpoint>;
using Environment = QMap<QString, QString>;

// Runs `line` in bash -c with `input` on standard input; its output.
QString runInShell(const QString& line, const QString& folder, const QByteArray& input = {})
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    // Error output is merged in, so complaints of the shell or of the program it runs show up in
    // the compared text.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line});
    if (!shell.waitForStarted(CorvelTest::scaled(30000))) {
        return QStringLiteral("<not started>");
    }
    shell.write(input);
    // Closing the input gives the program end of file, so one that reads on after the given bytes
    // ends instead of waiting for the timeout.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(CorvelTest::scaled(60000))) {
        shell.kill();
        shell.waitForFinished(CorvelTest::scaled(5000));
        // The marker comes before whatever was printed so far; it makes a compare fail and shows
        // how far the program got.
        return QStringLiteral("<timed out>") + QString::fromUtf8(shell.readAll());
    }
    return QString::fromUtf8(shell.readAll());
}

// A failed check marks the running test as failed but returns from this helper only, not from the
// caller. Empty permissions leave the file as it was created; a script that is to be executed
// needs ExeOwner.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // The file must be closed before it is run: its bytes are flushed by then, and Linux refuses
    // to execute a file that is still open for writing.
    file.close();
    if (permissions) {
        QVERIFY(file.setPermissions(permissions));
    }
}

}  // namespace

// Test columns carry their values through Qt's meta-type system, so the list must be known there
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(Breakpoints)

class TestPdbLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<Breakpoints>("breakpoints");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("bare") << "/p/main.py" << QStringList{} << Environment{} << Breakpoints{}
                              << "env '/p/.venv/bin/python' -m pdb '/p/main.py'" << QStringList{};
        // QMap iterates by key, which puts A_1 before MODE, while breakpoints keep the order
        // given. A quote inside a quoted word closes it, adds an escaped quote and opens it again:
        // it's becomes 'it'\''s'. The empty argument must stay as '' or it would vanish.
        QTest::newRow("variables sorted, arguments, breakpoints of every file in order")
            << "/p/main.py" << QStringList{QStringLiteral("a b"), QString()}
            << Environment{{QStringLiteral("MODE"), QStringLiteral("dev")}, {QStringLiteral("A_1"), QStringLiteral("it's")}}
            << Breakpoints{{QStringLiteral("/p/util.py"), 12}, {QStringLiteral("/p/main.py"), 3}}
            << "env A_1='it'\\''s' MODE='dev' '/p/.venv/bin/python' -m pdb -c 'break /p/util.py:12' -c "
               "'break /p/main.py:3' -c 'continue' '/p/main.py' 'a b' ''"
            << QStringList{};
        // Between single quotes the shell expands neither $(…), $HOME nor backquotes, so the quote
        // itself is the one character that needs special treatment.
        QTest::newRow("spaces, quotes and a command substitution in paths")
            << "/p/my dir/it's $(x).py" << QStringList{QStringLiteral("$HOME"), QStringLiteral("`id`")}
            << Environment{} << Breakpoints{{QStringLiteral("/p/my dir/it's $(x).py"), 1}}
            << "env '/p/.venv/bin/python' -m pdb -c 'break /p/my dir/it'\\''s $(x).py:1' -c 'continue' "
               "'/p/my dir/it'\\''s $(x).py' '$HOME' '`id`'"
            << QStringList{};
        // In pdb's break command a comma starts the condition, so the path would be cut at it. The
        // other breakpoint is kept.
        QTest::newRow("a comma in a path is left out, with a note")
            << "/p/main.py" << QStringList{} << Environment{}
            << Breakpoints{{QStringLiteral("/p/a,b.py"), 4}, {QStringLiteral("/p/c.py"), 5}}
            << "env '/p/.venv/bin/python' -m pdb -c 'break /p/c.py:5' -c 'continue' '/p/main.py'"
            << QStringList{QStringLiteral("Left out the breakpoint at /p/a,b.py:4: pdb cannot set a breakpoint in a "
                                          "path containing \",\".\n")};
        // With no breakpoint left, the continue goes too. Otherwise the program would run to its
        // end without stopping; this way pdb waits at the first line.
        QTest::newRow("only breakpoints with commas: no continue")
            << "/p/main.py" << QStringList{} << Environment{} << Breakpoints{{QStringLiteral("/p/a,b.py"), 4}}
            << "env '/p/.venv/bin/python' -m pdb '/p/main.py'"
            << QStringList{QStringLiteral("Left out the breakpoint at /p/a,b.py:4: pdb cannot set a breakpoint in a "
                                          "path containing \",\".\n")};
        // Four of the five variables are dropped, one note each, in key order: 1ST begins with a
        // digit, two names hold characters no shell name may have, and LINE has a good name but a
        // line break in its value. The ESC in a name is shown as U+FFFD, so the note itself
        // carries no control character.
        QTest::newRow("names that are not shell names are left out")
            << "/p/main.py" << QStringList{}
            << Environment{{QStringLiteral("OK"), QStringLiteral("1")},
                           {QStringLiteral("X;touch pwned"), QStringLiteral("1")},
                           {QStringLiteral("1ST"), QStringLiteral("1")},
                           {QStringLiteral("BAD\x1b"), QStringLiteral("1")},
                           {QStringLiteral("LINE"), QStringLiteral("a\nb")}}
            << Breakpoints{} << "env OK='1' '/p/.venv/bin/python' -m pdb '/p/main.py'"
            << QStringList{
                   QStringLiteral("Left out the environment variable \"1ST\": its name or value cannot be typed into the shell.\n"),
                   QStringLiteral("Left out the environment variable \"BAD\uFFFD\": its name or value cannot be typed into the shell.\n"),
                   QStringLiteral("Left out the environment variable \"LINE\": its name or value cannot be typed into the shell.\n"),
                   QStringLiteral("Left out the environment variable \"X;touch pwned\": its name or value cannot be typed into the shell.\n")};
    }
    void line()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, arguments);
        QFETCH(Environment, environment);
        QFETCH(Breakpoints, breakpoints);
        const CorvelPdbLaunch::Launch launch = CorvelPdbLaunch::launch(QStringLiteral("/p/.venv/bin/python"), target,
                                                                       arguments, environment, breakpoints);
        // QTEST compares with the column of that name in the current row. Nothing is run here; the
        // launch is checked as text.
        QTEST(launch.line, "line");
        QTEST(launch.notes, "notes");
    }

    // What the shell's line editor would act on before the shell reads the
    // line: Ctrl-U erases what was typed so far (the quoted start), Ctrl-W a
    // word, ESC begins a key sequence (and ends a bracketed paste), CR and
    // LF end the line. None of them is typed; a quote is, quoted.
    void controlCharactersAreNeverTyped_data()
    {
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Breakpoints>("breakpoints");
        QTest::addColumn<QString>("refusal");  // empty: started
        QTest::addColumn<QStringList>("notes");
        const QString python = QStringLiteral("/p/.venv/bin/python");
        // The expected message for a refused target. Its caller passes the name with the control
        // character already replaced by U+FFFD, as the user would see it.
        const auto refusedFile = [](const QString& shown) {
            return QStringLiteral("Debug was not started: the file name \"%1\" holds a control character, which "
                                  "cannot be typed into the shell.\n")
                .arg(shown);
        };
        struct Key {
            const char* name;
            QChar character;
        };
        // One row per key. DEL (0x7f) and the C1 character 0x9b are here because a check for codes
        // below 0x20 would let both through.
        for (const Key& key : {Key{"Ctrl-U", QChar(0x15)}, Key{"Ctrl-W", QChar(0x17)}, Key{"ESC", QChar(0x1b)},
                               Key{"CR", QChar(u'\r')}, Key{"LF", QChar(u'\n')}, Key{"NUL", QChar(0)},
                               Key{"C1 CSI", QChar(0x9b)}, Key{"DEL", QChar(0x7f)}}) {
            // Should the key act on the line, the rest would stand as a command of its own: "touch
            // INJECTED", with # turning what follows into a comment. Appending a QChar also keeps
            // the NUL, at which a C string would end.
            const QString hostile = QStringLiteral("/p/a") + key.character + QStringLiteral("touch INJECTED #.py");
            QTest::addRow("%s in the file name", key.name)
                << python << hostile << QStringList{} << Breakpoints{} << refusedFile(QStringLiteral("/p/a\uFFFDtouch INJECTED #.py"))
                << QStringList{};
        }
        // One bad argument refuses the whole launch, although "ok" before it is fine: leaving it
        // out would run the program with other arguments than asked for.
        QTest::newRow("ESC in an argument")
            << python << "/p/main.py" << QStringList{QStringLiteral("ok"), QStringLiteral("x\x1b[201~; touch INJECTED")}
            << Breakpoints{}
            << "Debug was not started: the argument \"x\uFFFD[201~; touch INJECTED\" holds a control character, which "
               "cannot be typed into the shell.\n"
            << QStringList{};
        QTest::newRow("LF in the interpreter path")
            << "/p/py\ntouch INJECTED" << "/p/main.py" << QStringList{} << Breakpoints{}
            << "Debug was not started: the interpreter path \"/p/py\uFFFDtouch INJECTED\" holds a control character, "
               "which cannot be typed into the shell.\n"
            << QStringList{};
        // Unlike the target, an argument or the interpreter, a breakpoint can be missing without
        // changing what runs. The one in main.py stays, and the refusal is empty.
        QTest::newRow("Ctrl-U in a breakpoint's path: that breakpoint is left out")
            << python << "/p/main.py" << QStringList{}
            << Breakpoints{{QStringLiteral("/p/b\x15touch INJECTED #.py"), 3}, {QStringLiteral("/p/main.py"), 1}}
            << QString()
            << QStringList{QStringLiteral("Left out the breakpoint at /p/b\uFFFDtouch INJECTED #.py:3: its path holds a "
                                          "control character, which cannot be typed into the shell.\n")};
        // Unquoted, the leading quote of the argument would close the word and let touch run. It
        // is no control character, so the launch goes ahead and relies on the quoting.
        QTest::newRow("a quote is typed, quoted")
            << python << "/p/it's.py" << QStringList{QStringLiteral("'; touch INJECTED #")} << Breakpoints{} << QString()
            << QStringList{};
    }
    void controlCharactersAreNeverTyped()
    {
        QFETCH(QString, python);
        QFETCH(QString, target);
        QFETCH(QStringList, arguments);
        QFETCH(Breakpoints, breakpoints);
        QFETCH(QString, refusal);
        QFETCH(QStringList, notes);
        const CorvelPdbLaunch::Launch launch = CorvelPdbLaunch::launch(python, target, arguments, {}, breakpoints);
        QCOMPARE(launch.refusal.value_or(QString()), refusal);
        QTEST(launch.notes, "notes");
        // A refused launch must leave no line that could be typed by mistake, and there is nothing
        // to run.
        if (!refusal.isEmpty()) {
            QVERIFY(launch.line.isEmpty());
            return;
        }
        QVERIFY(!CorvelShellText::hasControlCharacter(launch.line));
        // The real shell gets every piece whole and runs nothing else.
        QTemporaryDir dir;
        const QString stand = dir.filePath(QStringLiteral("py"));
        writeFile(stand, "#!/bin/sh\nprintf '%s\\n' \"$@\"\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const CorvelPdbLaunch::Launch real = CorvelPdbLaunch::launch(stand, target, arguments, {}, breakpoints);
        // Skipping empty parts removes the one after the last line break. An empty argument would
        // disappear too, so the rows that get here must not have one.
        const QStringList received = runInShell(real.line, dir.path()).split(u'\n', Qt::SkipEmptyParts);
        // The target and its arguments come last, after -m pdb and any -c pairs. For the quote row
        // four lines arrive and there is one argument, so 4 - 1 - 1 = 2 skips "-m" and "pdb".
        QCOMPARE(received.mid(received.size() - 1 - arguments.size()), QStringList{target} + arguments);
        // The shell runs in this folder, so a touch with a relative name would leave its file
        // here.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("INJECTED"))));
    }

    // A shell gives the interpreter each piece whole: a stand-in interpreter
    // writes its arguments and a variable, one a line.
    void shellPassesEveryPieceWhole()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/it's a $(touch pwned) dir");
        QVERIFY(QDir().mkpath(folder));
        // The interpreter path gets a space too: it follows env and the assignments, and must
        // still be a single word.
        const QString python = folder + QStringLiteral("/py thon");
        writeFile(python, "#!/bin/sh\nprintf '%s\\n' \"$@\" \"MODE=$MODE\"\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString target = folder + QStringLiteral("/main `id`.py");
        const CorvelPdbLaunch::Launch launch = CorvelPdbLaunch::launch(
            python, target, {QStringLiteral("a b"), QStringLiteral("'q'")},
            {{QStringLiteral("MODE"), QStringLiteral("x'y $z")}}, {{target, 7}});
        const QString output = runInShell(launch.line, dir.path());
        // The full list is compared, so a piece that was split, joined or expanded shows up. MODE
        // comes last because the script prints it after its arguments, which proves that the
        // assignment reached the environment.
        QCOMPARE(output.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("-m"), QStringLiteral("pdb"), QStringLiteral("-c"),
                              QStringLiteral("break ") + target + QStringLiteral(":7"), QStringLiteral("-c"),
                              QStringLiteral("continue"), target, QStringLiteral("a b"), QStringLiteral("'q'"),
                              QStringLiteral("MODE=x'y $z")}));
        // The folder's name holds the command, and the shell runs in the parent folder, so that is
        // where the file would appear.
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/pwned")));
    }

    // Real pdb stops at the breakpoint in a file whose path holds spaces,
    // quotes and "$(…)", and takes what is typed after.
    void pdbStopsAtTheBreakpoint()
    {
        const QString python3 = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python3.isEmpty()) {
            QSKIP("python3 is not installed");
        }
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/a 'b' $(touch pwned)");
        QVERIFY(QDir().mkpath(folder));
        const QString util = folder + QStringLiteral("/util's.py");
        writeFile(util, "def double(x):\n    y = x * 2\n    return y\n");
        const QString main = folder + QStringLiteral("/main.py");
        // "util's.py" is not a name that import accepts, so the module is loaded by its path. That
        // path is built from __file__, because the shell runs in another folder.
        writeFile(main, "import importlib.util, sys, os\n"
                        "spec = importlib.util.spec_from_file_location('u', os.path.join(os.path.dirname(__file__), \"util's.py\"))\n"
                        "u = importlib.util.module_from_spec(spec); spec.loader.exec_module(u)\n"
                        "print('result', u.double(int(sys.argv[1])))\n");
        const CorvelPdbLaunch::Launch launch =
            CorvelPdbLaunch::launch(python3, main, {QStringLiteral("21")}, {}, {{util, 2}});
        // Typed at the prompt after the stop: x is printed, the stack is shown, and the program
        // runs on. pdb starts a finished program again, so quit comes last to end it.
        const QString output = runInShell(launch.line, dir.path(), "p x\nwhere\ncontinue\nquit\n");
        // The line pdb prints when it stops: path, line number in brackets, function.
        QVERIFY2(output.contains(QStringLiteral("> ") + util + QStringLiteral("(2)double()")), qPrintable(output));
        // Input from a pipe is not echoed, so the answer follows the prompt directly.
        QVERIFY2(output.contains(QStringLiteral("(Pdb) 21\n")), qPrintable(output));
        // 21 goes in as sys.argv[1] and is doubled to 42, so the program did finish after the
        // stop.
        QVERIFY2(output.contains(QStringLiteral("result 42")), qPrintable(output));
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/pwned")));
    }
};

CORVEL_TEST_CLASS(TestPdbLaunch)
#include "tst_pdb_launch.moc"
