// The debug session model against scripted adapters run by the real
// corvel-helper: the handshake and its sequence numbers, start failures and
// time-outs, adapter events, the inspection of a paused program, evaluation,
// stale variable loads, breakpoint updates, stopping, and the model's
// destruction while requests wait.
#include "CorvelTest.h"
#include "DebuggerTestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for the polling checks. They return as soon as their condition
// holds, so a generous value costs time only when a test fails; it has to cover the start of a
// Python process and round trips through the helper.
constexpr int kWait = 15000;

// The body is always present, if only as an empty object, so an event built without one tests
// missing fields rather than a missing body.
QJsonObject adapterEvent(const QString& name, const QJsonObject& body = {})
{
    return {{"type"_L1, u"event"_s}, {"event"_L1, name}, {"body"_L1, body}};
}

// The two keys are the ones the scripted adapter looks up. A command without a rule here gets the
// adapter's default answer, which is success with an empty body.
QJsonObject scenario(const QJsonObject& commands, const QJsonArray& atStart = {})
{
    return {{"commands"_L1, commands}, {"atStart"_L1, atStart}};
}

// No condition and an empty condition are different inputs here; the handshake test passes both
// and expects neither to reach the adapter.
CorvelBookmark breakpoint(const QString& path, qint64 line, std::optional<QString> condition = std::nullopt)
{
    CorvelBookmark bookmark;
    bookmark.relativePath = path;
    bookmark.line = line;
    bookmark.kind = CorvelBookmark::Kind::breakpoint;
    bookmark.condition = std::move(condition);
    return bookmark;
}

// Shared between a test and a coroutine it does not await. `done` tells a request still waiting
// from one that succeeded, since both have no error; the shared pointer keeps the result alive
// whichever of the two finishes first.
struct Outcome {
    bool done = false;
    std::optional<CorvelDebugSessionError> error;
};

// Awaits a request on its own, as an operation of the model would.
QCoro::Task<> awaitRequest(CorvelDebugSessionModel* model, QString command, std::shared_ptr<Outcome> outcome)
{
    // The model may be destroyed during this wait, so after it only `outcome` is touched, never
    // `model`. The command is taken by value because the coroutine can outlive the caller's
    // argument.
    const auto answered = co_await model->request(command, {});
    // Nothing suspends between here and the end, so a test that polls `done` cannot see it set
    // before the error is filled in.
    outcome->done = true;
    if (!answered) {
        outcome->error = answered.error();
    }
}

QCoro::Task<> awaitStart(CorvelDebugSessionModel* model, const ScriptedAdapter* adapter, std::shared_ptr<Outcome> outcome)
{
    // As with a single request, the model may be gone when this resumes, and only `outcome` is
    // used from then on.
    const auto started = co_await startOn(*model, *adapter);
    outcome->done = true;
    if (!started) {
        outcome->error = started.error();
    }
}

QStringList commandsOf(const QList<QJsonObject>& requests)
{
    QStringList commands;
    for (const QJsonObject& request : requests) {
        commands.append(request.value("command"_L1).toString());
    }
    return commands;
}

}  // namespace

// All tests share one helper process, while each makes its own adapter folder and model.
// Scenarios, request logs and sequence numbers therefore do not mix between tests.
class TestDebugSessionAdapter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<DebugHelper>(u"debugger"_s);
        // If the helper does not start, Qt Test runs none of the tests, which matters because
        // `client()` needs the client that `start()` creates. The helper's log serves as the
        // failure message.
        QVERIFY2(m_helper->start(), qPrintable(m_helper->program.log()));
    }
    void cleanupTestCase() { m_helper.reset(); }

    void handshakeNumbersRequestsAcrossSessions()
    {
        ScriptedAdapter adapter;
        CorvelDebugSessionModel model(client());
        // Deliberately out of order: b.py comes before a.py, and its lines are 30, 4, 12. The
        // requests below must come out as a.py with 7, b.py with 4, 12, 30, and c.py with none.
        const QList<CorvelBookmark> breakpoints{breakpoint(u"b.py"_s, 30, u"x > 1"_s), breakpoint(u"b.py"_s, 4, u""_s),
                                                breakpoint(u"b.py"_s, 12), breakpoint(u"a.py"_s, 7, u" y == 2 "_s),
                                                CorvelBookmark{u"c.py"_s, 2, 1, CorvelBookmark::Kind::bookmark, {}}};
        const auto started = QCoro::waitFor(startOn(model, adapter, breakpoints));
        // `error()` may be read only when the start failed, so the message falls back to an empty
        // string on success.
        QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::running());
        QCOMPARE(model.statusMessage(), u"Running \u00B7 main.py"_s);
        QVERIFY(model.hasVisualSession());

        // The adapter writes and flushes each request before answering it. Since the start has
        // returned, its last request was answered, and all seven are in the log by now.
        const QList<QJsonObject> requests = adapter.requests();
        QCOMPARE(commandsOf(requests), (QStringList{u"initialize"_s, u"launch"_s, u"setBreakpoints"_s, u"setBreakpoints"_s,
                                                    u"setBreakpoints"_s, u"setExceptionBreakpoints"_s,
                                                    u"configurationDone"_s}));
        for (int i = 0; i < requests.size(); ++i) {
            // Numbers start at 1 and leave no gaps: "initialize" is 1 and "configurationDone" is
            // 7.
            QCOMPARE(requests[i].value("seq"_L1).toInt(), i + 1);
            QCOMPARE(requests[i].value("type"_L1).toString(), u"request"_s);
        }
        // Whole objects are compared, so an added argument fails the test just as a missing or
        // changed one does.
        QCOMPARE(requests[0].value("arguments"_L1).toObject(),
                 QJsonObject({{"adapterID"_L1, u"corvel"_s},
                              {"clientID"_L1, u"corvel-linux"_s},
                              {"clientName"_L1, u"Corvel"_s},
                              {"pathFormat"_L1, u"path"_s},
                              {"linesStartAt1"_L1, true},
                              {"columnsStartAt1"_L1, true},
                              {"supportsVariableType"_L1, true},
                              {"supportsVariablePaging"_L1, true},
                              {"supportsRunInTerminalRequest"_L1, false}}));
        const QString main = adapter.project.filePath(u"main.py"_s);
        QCOMPARE(requests[1].value("arguments"_L1).toObject(),
                 QJsonObject({{"name"_L1, u"main.py"_s},
                              {"type"_L1, u"python"_s},
                              {"request"_L1, u"launch"_s},
                              {"program"_L1, main},
                              {"cwd"_L1, adapter.project.path()},
                              {"args"_L1, QJsonArray()},
                              {"env"_L1, QJsonObject{{"A"_L1, u"1"_s}}},
                              {"console"_L1, u"internalConsole"_s},
                              {"redirectOutput"_L1, true},
                              {"justMyCode"_L1, true},
                              {"stopOnEntry"_L1, false}}));
        // Files in order, lines ascending, conditions only when given, untrimmed.
        const auto source = [&](int index) {
            // The index is a position in the full request log: 0 and 1 are "initialize" and
            // "launch", so the three files are at 2, 3 and 4.
            return requests[index].value("arguments"_L1).toObject().value("source"_L1).toObject();
        };
        const auto lines = [&](int index) {
            return requests[index].value("arguments"_L1).toObject().value("breakpoints"_L1).toArray();
        };
        QCOMPARE(source(2), QJsonObject({{"name"_L1, u"a.py"_s}, {"path"_L1, adapter.project.filePath(u"a.py"_s)}}));
        QCOMPARE(lines(2), QJsonArray({QJsonObject{{"line"_L1, 7}, {"condition"_L1, u" y == 2 "_s}}}));
        QCOMPARE(source(3).value("name"_L1).toString(), u"b.py"_s);
        QCOMPARE(lines(3), QJsonArray({QJsonObject{{"line"_L1, 4}}, QJsonObject{{"line"_L1, 12}},
                                       QJsonObject{{"line"_L1, 30}, {"condition"_L1, u"x > 1"_s}}}));
        QCOMPARE(requests[3].value("arguments"_L1).toObject().value("sourceModified"_L1), QJsonValue(false));
        // A file with only a plain bookmark is sent with no breakpoints.
        QCOMPARE(source(4).value("name"_L1).toString(), u"c.py"_s);
        // In the debug adapter protocol "setBreakpoints" replaces everything set for its source,
        // so an empty list clears the file.
        QCOMPARE(lines(4), QJsonArray());
        QCOMPARE(requests[5].value("arguments"_L1).toObject(),
                 QJsonObject({{"filters"_L1, QJsonArray{u"uncaught"_s}}}));

        QCoro::waitFor(model.stop());
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::finished(std::nullopt));
        QCOMPARE(model.statusMessage(), u"Debugger stopped"_s);
        QVERIFY(!model.hasVisualSession());

        // The next session of the same model goes on counting ("disconnect"
        // took 8); without breakpoints no "setBreakpoints" is sent.
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // The adapter opens its log for appending, so both sessions are in one list; the first
        // seven entries belong to the first handshake.
        QList<QJsonObject> second = adapter.requests().mid(7);
        // Dropping "disconnect" lets the comparison hold whether or not the first adapter managed
        // to log it before ending. Its number is used up either way, which is why the next request
        // has 9.
        second.removeIf([](const QJsonObject& request) { return request.value("command"_L1) == u"disconnect"_s; });
        QCOMPARE(commandsOf(second), (QStringList{u"initialize"_s, u"launch"_s, u"setExceptionBreakpoints"_s,
                                                  u"configurationDone"_s}));
        QCOMPARE(second.first().value("seq"_L1).toInt(), 9);
        QCoro::waitFor(model.stop());
    }

    void startFailures_data()
    {
        QTest::addColumn<QJsonObject>("commands");
        QTest::addColumn<QString>("text");
        QTest::newRow("initialize rejected") << QJsonObject{{"initialize"_L1, QJsonObject{{"reject"_L1, u"Adapter says no"_s}}}}
                                             << u"Adapter says no"_s;
        // A null "reject" makes the adapter leave "message" out of its failure, so the model has
        // to supply a text of its own. The request refused here is the last of the handshake, so a
        // late failure is covered too.
        QTest::newRow("rejected without a message")
            << QJsonObject{{"configurationDone"_L1, QJsonObject{{"reject"_L1, QJsonValue::Null}}}}
            << u"The debugger rejected the request."_s;
        // This row depends on the one breakpoint the test passes to the start; without breakpoints
        // the request would not be sent at all.
        QTest::newRow("breakpoints rejected") << QJsonObject{{"setBreakpoints"_L1, QJsonObject{{"reject"_L1, u"bad line"_s}}}}
                                              << u"bad line"_s;
        // The empty rule replaces the adapter's default for "launch", and that default is what
        // sends "initialized". The launch itself succeeds, and the start then waits for the event
        // until its own time limit, so this row lasts as long as that limit.
        QTest::newRow("no initialized event") << QJsonObject{{"launch"_L1, QJsonObject{}}}
                                              << u"The debugger timed out while waiting for debugger initialization."_s;
    }
    void startFailures()
    {
        QFETCH(QJsonObject, commands);
        QFETCH(QString, text);
        ScriptedAdapter adapter(scenario(commands));
        CorvelDebugSessionModel model(client());
        std::optional<QString> ended;
        model.onSessionEnd = [&](const std::optional<QString>& message) { ended = message.value_or(u"-"_s); };
        const auto started = QCoro::waitFor(startOn(model, adapter, {breakpoint(u"main.py"_s, 1)}));
        QVERIFY(!started);
        QCOMPARE(started.error().description(), text);
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::failed(text));
        QCOMPARE(model.statusMessage(), text);
        QVERIFY(!model.hasVisualSession());
        // After a failed start the model must hold neither a helper session nor a waiting request;
        // otherwise a later start or a late answer could meet leftovers of this one.
        QVERIFY(!model.sessionID());
        QCOMPARE(model.pendingResponseCount(), 0);
        // A stop keeps the failure visible.
        QCoro::waitFor(model.stop());
        QCOMPARE(model.statusMessage(), text);
    }

    void requestTimesOutAndLateAnswerIsIgnored()
    {
        // The delays fix the order of the answers. "loadedSources" is sent after "threads" and
        // waits 1.5 seconds against 1.0, so its answer comes after the late one however long the
        // time-outs between them take.
        ScriptedAdapter adapter(scenario({{"threads"_L1, QJsonObject{{"delay"_L1, 1.0},
                                                                     {"body"_L1, QJsonObject{{"threads"_L1, QJsonArray()}}}}},
                                          {"modules"_L1, QJsonObject{{"silent"_L1, true}}},
                                          {"loadedSources"_L1, QJsonObject{{"delay"_L1, 1.5}}}}));
        CorvelDebugSessionModel model(client());
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // The limit has to stay below the one-second delay of this answer, or the request would
        // succeed.
        const auto late = QCoro::waitFor(model.request(u"threads"_s, {}, 200'000'000ULL));
        QCOMPARE(late.error().description(), u"The debugger timed out while waiting for threads."_s);
        const auto silent = QCoro::waitFor(model.request(u"modules"_s, {}, 200'000'000ULL));
        QCOMPARE(silent.error(), CorvelDebugSessionError::timedOut(u"modules"_s));
        // A request that timed out is taken off the waiting list at once, without waiting for its
        // answer; for "modules" none would ever come.
        QCOMPARE(model.pendingResponseCount(), 0);
        // The late answer (before this later one) finds nothing waiting and changes nothing.
        const auto after = QCoro::waitFor(model.request(u"loadedSources"_s, {}));
        QVERIFY(after);
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::running());
        QCoro::waitFor(model.stop());
    }

    void events_data()
    {
        QTest::addColumn<QJsonArray>("events");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("console");
        using Kind = CorvelDebugSessionState::Kind;
        // The description wins over the reason when both are given; the next two rows fall back to
        // the reason and then to the plain word "paused".
        QTest::newRow("stopped with description")
            << QJsonArray{adapterEvent(u"stopped"_s, {{"reason"_L1, u"breakpoint"_s}, {"description"_L1, u"Paused on breakpoint"_s}})}
            << int(Kind::paused) << u"Paused \u00B7 Paused on breakpoint"_s << QString();
        QTest::newRow("stopped with reason") << QJsonArray{adapterEvent(u"stopped"_s, {{"reason"_L1, u"step"_s}})}
                                             << int(Kind::paused) << u"Paused \u00B7 step"_s << QString();
        QTest::newRow("stopped with neither") << QJsonArray{adapterEvent(u"stopped"_s)} << int(Kind::paused)
                                              << u"Paused \u00B7 paused"_s << QString();
        QTest::newRow("continued") << QJsonArray{adapterEvent(u"stopped"_s), adapterEvent(u"continued"_s)} << int(Kind::running)
                                   << u"Running"_s << QString();
        // Output is kept whatever its category, or without one. The third event has no text and
        // adds nothing, which leaves "x\ny\n".
        QTest::newRow("output, any category")
            << QJsonArray{adapterEvent(u"output"_s, {{"category"_L1, u"stderr"_s}, {"output"_L1, u"x\n"_s}}),
                          adapterEvent(u"output"_s, {{"output"_L1, u"y\n"_s}}), adapterEvent(u"output"_s)}
            << int(Kind::running) << u"Running"_s << u"x\ny\n"_s;
        QTest::newRow("exited 0") << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, 0}})} << int(Kind::finished)
                                  << u"Process finished with exit code 0"_s << QString();
        QTest::newRow("exited negative") << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, -2}})} << int(Kind::finished)
                                         << u"Process finished with exit code -2"_s << QString();
        // Only a whole number that fits 32 bits counts as an exit code. For any other value the
        // session still finishes, but the status names no code.
        QTest::newRow("exit code a fraction") << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, 3.7}})}
                                              << int(Kind::finished) << u"Debug session finished"_s << QString();
        // This is 2 to the power of 32. Cut down to 32 bits it would become 0 and show as a
        // successful exit, so it has to be refused rather than converted.
        QTest::newRow("exit code past 32 bits") << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, 4294967296.0}})}
                                                << int(Kind::finished) << u"Debug session finished"_s << QString();
        QTest::newRow("exit code as text") << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, u"1"_s}})}
                                           << int(Kind::finished) << u"Debug session finished"_s << QString();
        QTest::newRow("terminated") << QJsonArray{adapterEvent(u"terminated"_s)} << int(Kind::finished)
                                    << u"Debug session finished"_s << QString();
        // Adapters usually send both events at the end of a program. The second must not replace
        // the status that carries the exit code, nor report the end again.
        QTest::newRow("exited then terminated")
            << QJsonArray{adapterEvent(u"exited"_s, {{"exitCode"_L1, 5}}), adapterEvent(u"terminated"_s)} << int(Kind::finished)
            << u"Process finished with exit code 5"_s << QString();
        // One message is not an object and the other has no type. Each adds its own line to the
        // console, and the session keeps running.
        QTest::newRow("invalid messages") << QJsonArray{u"[1]"_s, QJsonObject{{"no"_L1, u"type"_s}}}
                                          << int(Kind::running) << u"Running"_s
                                          << u"The debug adapter returned an invalid message.\n"
                                             "The debug adapter returned an invalid message.\n"_s;
    }
    void events()
    {
        QFETCH(QJsonArray, events);
        QFETCH(int, kind);
        QFETCH(QString, status);
        QFETCH(QString, console);
        // The events follow the answer to "continue"; a final output event
        // marks that all of them were handled.
        QJsonArray after = events;
        after.append(adapterEvent(u"output"_s, {{"output"_L1, u"#"_s}}));
        ScriptedAdapter adapter(scenario({{"continue"_L1, QJsonObject{{"after"_L1, after}}}}));
        CorvelDebugSessionModel model(client());
        int ends = 0;
        // A normal end passes no message; a text would mean failure. If the check fails it leaves
        // only this lambda, so the end is not counted and the comparison with 1 below fails as
        // well.
        model.onSessionEnd = [&](const std::optional<QString>& message) {
            QVERIFY(!message);
            ++ends;
        };
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // Returns without waiting for the answer, so everything that follows has to be polled for.
        model.sendExecutionRequest(u"continue"_s, {{"threadId"_L1, 1}});
        const bool finishes = kind == int(CorvelDebugSessionState::Kind::finished);
        if (finishes) {
            // Rows that finish wait for the state instead of the "#" marker, because the marker
            // comes after the end of the session and need not be taken in any more.
            QTRY_COMPARE_WITH_TIMEOUT(int(model.sessionState().kind), kind, kWait);
            QCOMPARE(ends, 1);
            QVERIFY(!model.sessionID());
            // The last stack stays visible after a normal end.
            QVERIFY(model.hasVisualSession());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().endsWith(u'#'), kWait);
            QCOMPARE(int(model.sessionState().kind), kind);
        }
        QCOMPARE(model.statusMessage(), status);
        if (!finishes) {
            // The last character is the marker, not part of the expected output.
            QCOMPARE(model.consoleOutput().chopped(1), console);
        }
        QCoro::waitFor(model.stop());
    }

    // The program may stop (or end) before the handshake's last answer is
    // taken in: the start then leaves the state the event set.
    void eventsDuringTheHandshakeAreKept_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("status");
        QTest::newRow("stopped") << adapterEvent(u"stopped"_s, {{"reason"_L1, u"breakpoint"_s}})
                                 << u"Paused \u00B7 breakpoint"_s;
        QTest::newRow("exited") << adapterEvent(u"exited"_s, {{"exitCode"_L1, 0}})
                                << u"Process finished with exit code 0"_s;
    }
    void eventsDuringTheHandshakeAreKept()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, status);
        ScriptedAdapter adapter(scenario({{"configurationDone"_L1, QJsonObject{{"after"_L1, QJsonArray{event}}}}}));
        CorvelDebugSessionModel model(client());
        // The start counts as successful even in the "exited" row, where the program is over by
        // the time it returns: the handshake itself was completed.
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // The answer and the event come in one read: the event is handled
        // before the start resumes, and the start must not undo it.
        QTRY_COMPARE_WITH_TIMEOUT(model.statusMessage(), status, kWait);
        QCoro::waitFor(model.stop());
    }

    void pausedProgramIsInspected()
    {
        // Created without a scenario because the scenario needs paths inside the project folder,
        // which exists only now. The adapter reads the file once when it starts, so `setScenario`
        // must come before the session's start.
        ScriptedAdapter adapter;
        const QString util = adapter.project.filePath(u"util.py"_s);
        QJsonArray many;
        // 800 variables are more than one page of 500, so the test can tell a limited load from a
        // full one.
        for (int i = 0; i < 800; ++i) {
            many.append(QJsonObject{{"name"_L1, u"v%1"_s.arg(i)}, {"value"_L1, QString::number(i)}, {"type"_L1, u"int"_s}});
        }
        adapter.setScenario(scenario({
            {"continue"_L1, QJsonObject{{"after"_L1, QJsonArray{adapterEvent(u"stopped"_s, {{"reason"_L1, u"breakpoint"_s},
                                                                                     {"threadId"_L1, 7}})}}}},
            {"threads"_L1, QJsonObject{{"body"_L1, QJsonObject{{"threads"_L1, QJsonArray{QJsonObject{{"id"_L1, 3}},
                                                                                         QJsonObject{{"id"_L1, 7}}}}}}}},
            {"stackTrace"_L1,
             QJsonObject{{"body"_L1,
                          QJsonObject{{"stackFrames"_L1,
                                       QJsonArray{QJsonObject{{"id"_L1, 11}, {"name"_L1, u"twice"_s},
                                                              {"source"_L1, QJsonObject{{"path"_L1, util}}},
                                                              {"line"_L1, 5}, {"column"_L1, 3}},
                                                  QJsonObject{{"id"_L1, 12}, {"name"_L1, u"no line"_s}},
                                                  QJsonObject{{"id"_L1, 13}, {"name"_L1, u"<module>"_s},
                                                              {"source"_L1, QJsonObject{{"path"_L1, adapter.project.filePath(u"main.py"_s)}}},
                                                              {"line"_L1, 9}}}}}}}},
            {"scopes#11"_L1,
             QJsonObject{{"body"_L1, QJsonObject{{"scopes"_L1, QJsonArray{QJsonObject{{"name"_L1, u"Locals"_s}, {"variablesReference"_L1, 21}},
                                                                          QJsonObject{{"name"_L1, u"Empty"_s}, {"variablesReference"_L1, 0}},
                                                                          QJsonObject{{"name"_L1, u"Globals"_s}, {"variablesReference"_L1, 22}}}}}}}},
            {"variables#21"_L1, QJsonObject{{"page"_L1, many}}},
            {"variables#22"_L1,
             QJsonObject{{"body"_L1, QJsonObject{{"variables"_L1, QJsonArray{QJsonObject{{"name"_L1, u"x"_s}, {"value"_L1, u"42"_s}},
                                                                             QJsonObject{{"name"_L1, u"lost"_s}},
                                                                             QJsonObject{{"name"_L1, u"items"_s}, {"value"_L1, u"[1]"_s},
                                                                                         {"type"_L1, u"list"_s}, {"variablesReference"_L1, 40}}}}}}}},
            // Frame 13's scopes come late: its load ends after a newer pick.
            {"scopes#13"_L1, QJsonObject{{"delay"_L1, 1.0},
                                         {"body"_L1, QJsonObject{{"scopes"_L1, QJsonArray{QJsonObject{{"name"_L1, u"Locals"_s},
                                                                                                        {"variablesReference"_L1, 31}}}}}}}},
            {"variables#31"_L1, QJsonObject{{"body"_L1, QJsonObject{{"variables"_L1, QJsonArray{QJsonObject{{"name"_L1, u"stale"_s},
                                                                                                                {"value"_L1, u"0"_s}}}}}}}},
            {"evaluate#x * 2"_L1, QJsonObject{{"body"_L1, QJsonObject{{"result"_L1, u"84"_s}}}}},
            {"evaluate#nothing"_L1, QJsonObject{{"body"_L1, QJsonObject{{"type"_L1, u"int"_s}}}}},
            {"evaluate#bad"_L1, QJsonObject{{"reject"_L1, u"NameError: bad"_s}}},
        }));
        CorvelDebugSessionModel model(client());
        QList<std::optional<CorvelDebugLocation>> locations;
        model.onLocationChange = [&](const std::optional<CorvelDebugLocation>& location) { locations.append(location); };
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        model.evaluate(u"x * 2"_s);  // not paused: nothing is sent
        model.sendExecutionRequest(u"continue"_s, {{"threadId"_L1, 1}});
        // 500 from the first page of Locals plus 2 from Globals, where "lost" is left out for want
        // of a value. Variables are the last step of the inspection, so the stack and the selected
        // frame are settled once they are there.
        QTRY_COMPARE_WITH_TIMEOUT(model.variables().size(), 502, kWait);

        QCOMPARE(model.statusMessage(), u"Paused \u00B7 breakpoint"_s);
        // The thread comes from the "stopped" event, not from the thread list, whose first entry
        // is 3.
        QCOMPARE(model.stoppedThreadID(), std::optional<qint64>(7));
        const QJsonObject stackTrace = adapter.requests(u"stackTrace"_s).first();
        QCOMPARE(stackTrace.value("arguments"_L1).toObject(),
                 QJsonObject({{"threadId"_L1, 7}, {"startFrame"_L1, 0}, {"levels"_L1, 100}}));
        // Innermost first; the frame without a line is left out.
        QCOMPARE(model.frames().size(), 2);
        QCOMPARE(model.frames()[0], (CorvelDebugFrame{11, u"twice"_s, util, 5, 3}));
        QCOMPARE(model.frames()[1].id, 13);
        // Nothing was picked by hand: a stop selects the innermost frame by itself and reports its
        // location.
        QCOMPARE(model.selectedFrameID(), std::optional<qint64>(11));
        QCOMPARE(locations.last(), (CorvelDebugLocation{QUrl::fromLocalFile(util), 5}));
        // One page of 500 per scope, the scope without variables skipped.
        const QList<QJsonObject> pages = adapter.requests(u"variables"_s);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].value("arguments"_L1).toObject(),
                 QJsonObject({{"variablesReference"_L1, 21}, {"start"_L1, 0}, {"count"_L1, 500}}));
        QCOMPARE(model.variables().first(), (CorvelDebugVariable{u"Locals"_s, u"v0"_s, u"0"_s, u"int"_s, 0}));
        // Index 499 is the last entry of the page; the next one already belongs to Globals.
        QCOMPARE(model.variables()[499].name, u"v499"_s);
        // A missing type stays unset instead of becoming an empty text, and a missing reference
        // becomes 0, meaning there is nothing to expand.
        QCOMPARE(model.variables()[500], (CorvelDebugVariable{u"Globals"_s, u"x"_s, u"42"_s, std::nullopt, 0}));
        QCOMPARE(model.variables()[501], (CorvelDebugVariable{u"Globals"_s, u"items"_s, u"[1]"_s, u"list"_s, 40}));

        // Evaluation in the selected frame.
        model.evaluate(QString());
        model.evaluate(u"x * 2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().endsWith(u"> x * 2\n84\n"_s), kWait);
        QCOMPARE(adapter.requests(u"evaluate"_s).first().value("arguments"_L1).toObject(),
                 QJsonObject({{"expression"_L1, u"x * 2"_s}, {"context"_L1, u"repl"_s}, {"frameId"_L1, 11}}));
        // The answer succeeds without a "result", so an empty line is printed after the
        // expression.
        model.evaluate(u"nothing"_s);
        QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().endsWith(u"> nothing\n\n"_s), kWait);
        // A refused evaluation is printed like a result and leaves the session paused, unlike a
        // refused execution request, which ends it.
        model.evaluate(u"bad"_s);
        QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().endsWith(u"> bad\nNameError: bad\n"_s), kWait);
        // Five calls were made but only three were sent: the one before the pause and the empty
        // expression never left the model.
        QCOMPARE(adapter.requests(u"evaluate"_s).size(), 3);

        // Frame 13 picked, then frame 11 at once: frame 13's load ends last
        // and is dropped.
        model.selectFrame(model.frames()[1]);
        QCOMPARE(locations.last(), (CorvelDebugLocation{QUrl::fromLocalFile(adapter.project.filePath(u"main.py"_s)), 9}));
        model.selectFrame(model.frames()[0]);
        // Two requests from the stop, two for frame 11 picked again and one for frame 13 make 5.
        // Frame 13's load goes on to ask for its variables although it is already outdated; only
        // its result is dropped. The adapter logs a request before answering it, hence the second
        // condition.
        QTRY_VERIFY_WITH_TIMEOUT(adapter.requests(u"variables"_s).size() == 5 && model.pendingResponseCount() == 0, kWait);
        // One more round trip: its answer comes after the stale one, so the
        // stale load has ended when it returns.
        QVERIFY(QCoro::waitFor(model.request(u"configurationDone"_s, {})));
        QCOMPARE(model.selectedFrameID(), std::optional<qint64>(11));
        QCOMPARE(model.variables().size(), 502);
        QVERIFY(!model.consoleOutput().contains(u"stale"_s));

        // A breakpoint change while paused goes out for that file alone.
        const int before = adapter.requests(u"setBreakpoints"_s).size();
        model.updateBreakpoints({breakpoint(u"a.py"_s, 3), breakpoint(u"util.py"_s, 5, u"x > 40"_s)},
                                QUrl::fromLocalFile(util));
        QCOMPARE(model.launchBreakpoints().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(adapter.requests(u"setBreakpoints"_s).size(), before + 1, kWait);
        QCOMPARE(adapter.requests(u"setBreakpoints"_s).last().value("arguments"_L1).toObject().value("breakpoints"_L1),
                 QJsonValue(QJsonArray{QJsonObject{{"line"_L1, 5}, {"condition"_L1, u"x > 40"_s}}}));

        // Stop while paused: finished without exit code.
        QCoro::waitFor(model.stop());
        QCOMPARE(model.sessionState(), CorvelDebugSessionState::finished(std::nullopt));
        QCOMPARE(model.statusMessage(), u"Debugger stopped"_s);
        // Unlike a program that ends by itself, a stop clears the stack and the variables, and the
        // last reported location is empty so that observers drop their marker.
        QVERIFY(model.frames().isEmpty() && model.variables().isEmpty());
        QVERIFY(!locations.last());
        // After the end a breakpoint change is not sent, not even kept.
        model.updateBreakpoints({}, QUrl::fromLocalFile(util));
        QCOMPARE(model.launchBreakpoints().size(), 2);
    }

    void failedExecutionRequestEndsTheSession()
    {
        ScriptedAdapter adapter(scenario({{"next"_L1, QJsonObject{{"reject"_L1, u"not now"_s}}}}));
        CorvelDebugSessionModel model(client());
        std::optional<QString> ended;
        model.onSessionEnd = [&](const std::optional<QString>& message) { ended = message; };
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // The status changes to "Running" as soon as the request is made. No event loop has run
        // before the next check, so the refusal cannot have been seen yet.
        model.sendExecutionRequest(u"next"_s, {{"threadId"_L1, 1}});
        QCOMPARE(model.statusMessage(), u"Running"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model.sessionState(), CorvelDebugSessionState::failed(u"not now"_s), kWait);
        QCOMPARE(ended, std::optional<QString>(u"not now"_s));
        QVERIFY(!model.hasVisualSession());
        QVERIFY(!model.sessionID());
    }

    void lostHelperSessionFailsTheSession()
    {
        ScriptedAdapter adapter;
        CorvelDebugSessionModel model(client());
        QVERIFY(QCoro::waitFor(startOn(model, adapter)));
        // Closes the helper's session behind the model's back. The model sends nothing afterwards,
        // so it has to notice the loss through its own reading of the session's output.
        QCoro::waitFor(client()->closeDebugSession(*model.sessionID()));
        QTRY_COMPARE_WITH_TIMEOUT(model.sessionState(), CorvelDebugSessionState::failed(u"Debug session was not found"_s),
                                  kWait);
        QCOMPARE(model.statusMessage(), u"Debug session was not found"_s);
    }

    // A model dies with its window: waiting requests end, the helper
    // session is closed, and a start in progress gives up.
    void destructionEndsWaitingRequestsAndTheSession()
    {
        ScriptedAdapter adapter(scenario({{"threads"_L1, QJsonObject{{"silent"_L1, true}}}}));
        auto model = std::make_unique<CorvelDebugSessionModel>(client());
        QVERIFY(QCoro::waitFor(startOn(*model, adapter)));
        // Copied now because the model will be gone when the helper is asked about this session.
        const QString sessionID = *model->sessionID();
        auto outcome = std::make_shared<Outcome>();
        // A QCoro task starts running when called and goes on when its handle is dropped, so the
        // request is on its way without blocking the test.
        awaitRequest(model.get(), u"threads"_s, outcome);
        // Waits until the adapter has logged the request. It never answers, so from here on the
        // request is certain to be waiting when the model is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(adapter.requests(u"threads"_s).size(), 1, kWait);
        model.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
        QCOMPARE(outcome->error, std::optional<CorvelDebugSessionError>(CorvelDebugSessionError::unavailable()));
        // Reading a session the helper no longer has returns an error, which shows that it was
        // closed. The check is repeated because closing goes on after the model's destructor has
        // returned.
        QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(client()->readDebugOutput(sessionID, 0, 0)), kWait);
    }

    void destructionDuringAStart_data()
    {
        QTest::addColumn<QString>("when");  // the request the start waits on when the model goes
        // The two rows are the first and the last request of the handshake, so the start is cut
        // off both before and after the launch.
        QTest::newRow("initialize") << u"initialize"_s;
        QTest::newRow("configurationDone") << u"configurationDone"_s;
    }
    void destructionDuringAStart()
    {
        QFETCH(QString, when);
        ScriptedAdapter adapter(scenario({{when, QJsonObject{{"silent"_L1, true}}}}));
        auto model = std::make_unique<CorvelDebugSessionModel>(client());
        auto outcome = std::make_shared<Outcome>();
        awaitStart(model.get(), &adapter, outcome);
        QTRY_COMPARE_WITH_TIMEOUT(adapter.requests(when).size(), 1, kWait);
        model.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
        // Which error the start ends with is left open; it only has to finish, and not as a
        // success.
        QVERIFY(outcome->error);
    }

private:
    // Valid between `initTestCase` and `cleanupTestCase`. The helper fixture keeps ownership, and
    // the models only borrow the pointer, so each must be gone before the cleanup.
    CorvelExternalHelperClient* client() { return m_helper->client.get(); }

    std::unique_ptr<DebugHelper> m_helper;
};

CORVEL_TEST_CLASS(TestDebugSessionAdapter)
#include "tst_debug_session_adapter.moc"
