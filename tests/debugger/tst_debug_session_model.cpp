// The debug session model without a session: its records and error texts,
// the console's bound, frames from adapter objects, breakpoint paths and the
// console's traceback filter.
#include "CorvelDebugSessionModel.h"
#include "CorvelTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// JSON that does not parse gives an empty object rather than an error, so a slip in a row's text
// shows up as missing fields, not as a parse failure.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

// Every model built here gets the one client from unusedClient(), so no slot may depend on a
// reply. Qt Test calls a slot ending in _data first, then the slot of the same name once per row;
// column names and types must match between the two.
class TestDebugSessionModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshModelIsReady()
    {
        CorvelDebugSessionModel model(unusedClient());
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::idle());
        QCOMPARE(model.statusMessage(), u"Debugger ready"_s);
        QVERIFY(model.consoleOutput().isEmpty());
        QVERIFY(model.frames().isEmpty());
        QVERIFY(model.variables().isEmpty());
        QVERIFY(!model.selectedFrameID());
        QVERIFY(!model.hasVisualSession());
        // The number the next request would carry. It moves when a request is really sent, so
        // operationsWithoutASession() reads it again to show that a refused request used none up.
        QCOMPARE(model.nextSequence(), 1);
    }

    void errorDescriptions_data()
    {
        // The kind travels as an int and is cast back in the test. The text has a different part
        // in each kind: for a timeout it is the thing waited for and is set into the sentence, for
        // a rejection it is the whole description, and for an unavailable session it is left
        // empty.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        using Kind = CorvelDebugSessionError::Kind;
        QTest::newRow("timed out") << int(Kind::timedOut) << u"threads"_s
                                   << u"The debugger timed out while waiting for threads."_s;
        QTest::newRow("initialization") << int(Kind::timedOut) << u"debugger initialization"_s
                                        << u"The debugger timed out while waiting for debugger initialization."_s;
        QTest::newRow("unavailable") << int(Kind::unavailable) << QString()
                                     << u"The visual debugger session is no longer available."_s;
        QTest::newRow("rejected") << int(Kind::rejected) << u"No such frame"_s << u"No such frame"_s;
    }
    void errorDescriptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, description);
        const CorvelDebugSessionError error{CorvelDebugSessionError::Kind(kind), text};
        QCOMPARE(error.description(), description);
    }

    void variableIdentities()
    {
        // Two variables that differ in scope alone. Both are named x with the value 1, so an
        // identity built from the name would merge them in a list.
        const CorvelDebugVariable local{u"Locals"_s, u"x"_s, u"1"_s, std::nullopt, 0};
        const CorvelDebugVariable global{u"Globals"_s, u"x"_s, u"1"_s, std::nullopt, 0};
        QCOMPARE(local.id(), u"Locals:x:0"_s);
        QVERIFY(local.id() != global.id());
        // The identity joins scope, name and the last number with colons. The value and the type
        // stay out of it: "[…]" and "list" leave no trace in "Locals:items:12".
        QCOMPARE((CorvelDebugVariable{u"Locals"_s, u"items"_s, u"[…]"_s, u"list"_s, 12}).id(), u"Locals:items:12"_s);
    }

    // The console keeps a bounded tail, cut in user-perceived characters.
    void consoleBound_data()
    {
        QTest::addColumn<QString>("unit");      // one user-perceived character
        QTest::addColumn<int>("count");         // how many of them are there first
        QTest::addColumn<QString>("appended");
        QTest::addColumn<int>("keptCharacters");  // -1: nothing is cut
        // The limit is counted in UTF-8 bytes but the kept tail in characters. Here 524,287 + 1 =
        // 524,288 bytes just fit; one more byte in the next row cuts the text to 393,216
        // characters, three quarters of the limit.
        QTest::newRow("at the limit") << u"a"_s << 524'287 << u"b"_s << -1;
        QTest::newRow("one byte over") << u"a"_s << 524'288 << u"b"_s << 393'216;
        // Two bytes each: 262,144 of them fill the limit exactly.
        QTest::newRow("two-byte at the limit") << u"\u00e9"_s << 262'143 << u"\u00e9"_s << -1;
        // 262,145 characters take 524,290 bytes, which is over the limit, yet there are fewer than
        // 393,216 of them. The cut therefore removes nothing, and the test's std::min expects the
        // whole text.
        QTest::newRow("two-byte over") << u"\u00e9"_s << 262'144 << u"\u00e9"_s << 393'216;
        // An e with a combining accent is one character of two code units.
        QTest::newRow("combining") << u"e\u0301"_s << 393'300 << u"e\u0301"_s << 393'216;
        // A character outside the basic plane (four bytes, two code units).
        QTest::newRow("astral") << u"\U0001F600"_s << 262'144 << u"\U0001F600"_s << 393'216;
    }
    void consoleBound()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(QString, appended);
        QFETCH(int, keptCharacters);
        CorvelDebugSessionModel model(unusedClient());
        // Two appends, so that the second has to be judged together with what the first left
        // behind, and not by its own length.
        model.appendConsole(unit.repeated(count));
        model.appendConsole(appended);
        const QString whole = unit.repeated(count) + appended;
        if (keptCharacters < 0) {
            QCOMPARE(model.consoleOutput(), whole);
            return;
        }
        // Sizes of a QString are in UTF-16 code units, so the character count is scaled by the
        // unit's length: 393,216 combining characters make 786,432 code units.
        const qsizetype units = keptCharacters * unit.size();
        QCOMPARE(model.consoleOutput().size(), std::min<qsizetype>(units, whole.size()));
        // What is kept must be the end of the text, including the piece appended last.
        QCOMPARE(model.consoleOutput(), whole.right(model.consoleOutput().size()));
        // A cut between an e and its accent, or between two surrogates, would leave a tail that
        // starts with half a character.
        QVERIFY(model.consoleOutput().startsWith(unit));
    }

    // The console's running byte count agrees with the text's encoding.
    void utf8Length_data()
    {
        QTest::addColumn<QString>("text");
        // The expected value is not a column: QString::toUtf8() is the reference. "é€" gives 2 + 3
        // = 5 bytes, and the astral row gives 1 + 4 + 1 = 6 bytes from four code units.
        QTest::newRow("ascii") << u"abc\n"_s;
        QTest::newRow("two and three bytes") << u"\u00e9\u20ac"_s;
        QTest::newRow("astral") << u"a\U0001F600b"_s;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u"x"_s;
        QTest::newRow("lone low surrogate") << u"x"_s + QString(QChar(0xDE00));
        QTest::newRow("empty") << QString();
    }
    void utf8Length()
    {
        QFETCH(QString, text);
        QCOMPARE(CorvelDebugSessionModel::utf8Length(text), text.toUtf8().size());
    }

    void emptyConsoleTextPublishesNothing()
    {
        CorvelDebugSessionModel model(unusedClient());
        // The spy is connected before the first append, so a signal sent for the empty text would
        // be counted.
        QSignalSpy changed(&model, &CorvelDebugSessionModel::consoleOutputChanged);
        model.appendConsole(QString());
        QCOMPARE(changed.count(), 0);
        model.appendConsole(u"x"_s);
        QCOMPARE(changed.count(), 1);
    }

    void clearingThePausedDisplayWithoutACallback()
    {
        CorvelDebugSessionModel model(unusedClient());
        model.setSelectedFrameID(4);
        // No callback is set yet, so this call shows that onLocationChange may be left unset. The
        // selected frame must be dropped all the same.
        model.clearPausedState();
        QVERIFY(!model.selectedFrameID());
        int calls = 0;
        model.onLocationChange = [&](const std::optional<CorvelDebugLocation>& location) {
            // A failed check returns from the lambda before the count goes up, so the comparison
            // after the second clear fails as well.
            QVERIFY(!location);
            ++calls;
        };
        // The display is already clear, and the callback still runs, with no location. Clearing
        // does not look for a change first.
        model.clearPausedState();
        QCOMPARE(calls, 1);
    }

    void framesFromAdapterObjects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("sourcePath");  // "-": none
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        // A frame needs a whole-number id, a text name and a line. The path may be missing, and a
        // missing column becomes 1.
        QTest::newRow("whole") << QByteArray(R"({"id":1,"name":"f","source":{"path":"/p/a.py"},"line":3,"column":5})")
                               << true << u"/p/a.py"_s << 3 << 5;
        QTest::newRow("no column") << QByteArray(R"({"id":1,"name":"f","line":3})") << true << u"-"_s << 3 << 1;
        QTest::newRow("source without path") << QByteArray(R"({"id":1,"name":"f","source":{"name":"a"},"line":3})")
                                             << true << u"-"_s << 3 << 1;
        // Zero is a line the adapter gave, so the frame keeps it. Turning it into a usable editor
        // line is left to reportLocation(), which reportedLocations() checks.
        QTest::newRow("line zero kept") << QByteArray(R"({"id":1,"name":"f","line":0})") << true << u"-"_s << 0 << 1;
        // In rows where no frame is made, the path, line and column are placeholders; the test
        // returns before it reads them.
        QTest::newRow("no line") << QByteArray(R"({"id":1,"name":"f"})") << false << u"-"_s << 0 << 0;
        QTest::newRow("name not text") << QByteArray(R"({"id":1,"name":2,"line":1})") << false << u"-"_s << 0 << 0;
        // A fractional id refuses the frame instead of being rounded to 1, which could be the id
        // of another frame.
        QTest::newRow("id fraction") << QByteArray(R"({"id":1.5,"name":"f","line":1})") << false << u"-"_s << 0 << 0;
    }
    void framesFromAdapterObjects()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, made);
        QFETCH(QString, sourcePath);
        QFETCH(int, line);
        QFETCH(int, column);
        const auto frame = CorvelDebugSessionModel::frame(object(json));
        // Compared before the early return, so a frame made from a bad object fails here and a
        // missing one is never dereferenced.
        QCOMPARE(frame.has_value(), made);
        if (!frame) {
            return;
        }
        QCOMPARE(frame->sourcePath, sourcePath == u"-"_s ? std::nullopt : std::optional<QString>(sourcePath));
        QCOMPARE(frame->line, line);
        QCOMPARE(frame->column, column);
    }

    void reportedLocations()
    {
        CorvelDebugSessionModel model(unusedClient());
        QList<std::optional<CorvelDebugLocation>> seen;
        model.onLocationChange = [&](const std::optional<CorvelDebugLocation>& location) { seen.append(location); };
        model.reportLocation({1, u"f"_s, u"/p/a.py"_s, 0, 1});
        // Without a path there is no place to open, whatever the line says. The callback still
        // runs with an empty location, so a place shown earlier does not linger.
        model.reportLocation({1, u"f"_s, std::nullopt, 9, 1});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], (CorvelDebugLocation{QUrl::fromLocalFile(u"/p/a.py"_s), 1}));
        QVERIFY(!seen[1]);
    }

    // Without a session nothing is sent and nothing changes.
    void operationsWithoutASession()
    {
        CorvelDebugSessionModel model(unusedClient());
        // Leaves no console text: the full comparison after loadVariables() would show it.
        model.evaluate(u"x"_s);
        model.updateBreakpoints({}, QUrl::fromLocalFile(u"/p/a.py"_s));
        QVERIFY(model.launchBreakpoints().isEmpty());
        // waitFor() runs the event loop until the coroutine ends. The request comes back with an
        // error as its result, and the sequence number stays at 1.
        const auto failed = QCoro::waitFor(model.request(u"threads"_s, {}));
        QCOMPARE(failed.error().description(), u"The visual debugger session is no longer available."_s);
        QCOMPARE(model.nextSequence(), 1);
        // Here the same failure is not returned but written to the console, as one line with its
        // own newline. Comparing the whole console also shows that evaluate() and request() wrote
        // nothing.
        QCoro::waitFor(model.loadVariables(1));
        QCOMPARE(model.consoleOutput(),
                 u"Could not load variables: The visual debugger session is no longer available.\n"_s);
        // With no session to end, the text stays "Debugger ready" and does not become "Debugger
        // stopped".
        QCoro::waitFor(model.stop());
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::idle());
        QCOMPARE(model.statusMessage(), u"Debugger ready"_s);
    }

    void failedStaysVisibleAcrossStop()
    {
        CorvelDebugSessionModel model(unusedClient());
        model.failSession(u"Corvel Helper is not running"_s);
        // A stop normally replaces the status text. After a failure it must leave both state and
        // text alone, or the reason would vanish before the user has read it.
        QCoro::waitFor(model.stop());
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::failed(u"Corvel Helper is not running"_s));
        QCOMPARE(model.statusMessage(), u"Corvel Helper is not running"_s);
    }

private:
    // A client whose socket nobody listens on: every request fails.
    CorvelExternalHelperClient* unusedClient()
    {
        // Made on first use and kept by the test object, so it outlives the models, which are
        // locals of the slots and hold a plain pointer to it.
        if (!m_client) {
            m_client = std::make_unique<CorvelExternalHelperClient>(m_socketFolder.filePath(u"none.sock"_s));
        }
        return m_client.get();
    }

    // Declared before the client, so it is destroyed after it: the folder is still there while the
    // client shuts down.
    QTemporaryDir m_socketFolder;
    std::unique_ptr<CorvelExternalHelperClient> m_client;
};

CORVEL_TEST_CLASS(TestDebugSessionModel)

// The console without the adapter's start-up frames at each traceback's head.
class TestDebugTracebackFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The temporary path may itself contain links. Resolving it here and again in filter()
        // gives both the same root.
        const QString root = QDir(m_root.path()).canonicalPath();
        QVERIFY(QDir().mkpath(root + u"/app"_s));
        QVERIFY(QDir().mkpath(root + u"/app2"_s));
        // A second name for the app folder. The rows use it once as the project and once in a
        // traceback path, so both sides of the comparison have to be resolved.
        QVERIFY(QFile::link(root + u"/app"_s, root + u"/link"_s));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("project");  // "app", "link" or "" for none
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("shown");
        // Debugger frames are dropped when nothing but such frames and empty lines stands between
        // the header and the first project frame. The @ in paths stands for the temporary root and
        // is replaced in filter(). Most frames here are two lines, the place and its source text.
        const QString header = u"Traceback (most recent call last):\n"_s;
        const QString debugpy = u"  File \"/usr/lib/x/debugpy/server/cli.py\", line 1, in <module>\n    run()\n"_s;
        const QString runpy = u"  File \"/usr/lib/python3.11/runpy.py\", line 88, in _run_code\n    exec(code)\n"_s;
        const QString project = u"  File \"@/app/main.py\", line 3, in <module>\n    f()\n"_s;
        const QString library = u"  File \"/usr/lib/python3/dist-packages/lib.py\", line 2, in g\n    h()\n"_s;
        const QString error = u"ZeroDivisionError: division by zero\n"_s;
        QTest::newRow("no project folder") << QString() << header + debugpy + project + error
                                           << header + debugpy + project + error;
        QTest::newRow("debugger frames dropped") << u"app"_s << u"out\n"_s + header + debugpy + debugpy + project + error
                                                 << u"out\n"_s + header + project + error;
        QTest::newRow("runpy counts as the debugger") << u"app"_s << header + runpy + project + error
                                                      << header + project + error;
        QTest::newRow("project first: unchanged") << u"app"_s << header + project + error << header + project + error;
        // No project frame follows, so hiding the debugger's frames would leave an error without a
        // place. The error line ends the scan and the text stays whole.
        QTest::newRow("only debugger frames") << u"app"_s << header + debugpy + error << header + debugpy + error;
        // A library frame in front of the project's also ends the scan, and even the debugger
        // frame before it is kept.
        QTest::newRow("library before project") << u"app"_s << header + debugpy + library + project + error
                                                << header + debugpy + library + project + error;
        QTest::newRow("project reached through a link") << u"link"_s << header + debugpy + project + error
                                                        << header + project + error;
        QTest::newRow("traceback names the link") << u"app"_s
                                                  << header + debugpy + u"  File \"@/link/main.py\", line 3\n"_s
                                                  << header + u"  File \"@/link/main.py\", line 3\n"_s;
        // The path of app2 begins with the path of app as plain text, so a prefix test has to
        // include the separator.
        QTest::newRow("sibling folder is not the project")
            << u"app"_s << header + debugpy + u"  File \"@/app2/main.py\", line 1\n"_s + error
            << header + debugpy + u"  File \"@/app2/main.py\", line 1\n"_s + error;
        QTest::newRow("header then empty line") << u"app"_s << header + u"\n"_s << header + u"\n"_s;
        // An empty line between dropped frames goes with them; in the row above, where no project
        // frame follows, it stays.
        QTest::newRow("empty lines among debugger frames") << u"app"_s << header + debugpy + u"\n"_s + project
                                                           << header + project;
        // Each header starts a scan of its own: the first drops a debugpy frame and the second a
        // runpy frame, and the error between them is kept.
        QTest::newRow("two tracebacks") << u"app"_s << header + debugpy + project + error + header + runpy + project
                                        << header + project + error + header + project;
        // The header has to match to the end of its line. With a trailing space, or a carriage
        // return as in the next row, it is ordinary output and nothing after it is dropped.
        QTest::newRow("header with trailing space") << u"app"_s
                                                    << u"Traceback (most recent call last): \n"_s + debugpy + project
                                                    << u"Traceback (most recent call last): \n"_s + debugpy + project;
        QTest::newRow("header with carriage return") << u"app"_s
                                                     << u"Traceback (most recent call last):\r\n"_s + debugpy + project
                                                     << u"Traceback (most recent call last):\r\n"_s + debugpy + project;
        QTest::newRow("other line ends the scan") << u"app"_s << header + debugpy + u"noise\n"_s + project
                                                  << header + debugpy + u"noise\n"_s + project;
        // An empty path belongs neither to the debugger nor to the project, so it ends the scan
        // although a project frame follows.
        QTest::newRow("frame line without a path") << u"app"_s << header + debugpy + u"  File \"\"\n"_s + project
                                                   << header + debugpy + u"  File \"\"\n"_s + project;
    }
    void filter()
    {
        QFETCH(QString, project);
        QFETCH(QString, console);
        QFETCH(QString, shown);
        const QString root = QDir(m_root.path()).canonicalPath();
        // Done on the expected text as well, so both sides name the same real folder.
        console.replace(u'@', root);
        shown.replace(u'@', root);
        const std::optional<QUrl> projectURL =
            project.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(root + u'/' + project));
        QCOMPARE(CorvelDebugSessionModel::filterTracebacks(console, projectURL), shown);
    }

private:
    QTemporaryDir m_root;
};

CORVEL_TEST_CLASS(TestDebugTracebackFilter)
#include "tst_debug_session_model.moc"
