// The console protocol without a shell: the output filter fed in every
// split, the echo it hides, the held-back marker prefixes, the cap on a
// block that never ends, the launch line and its refusals, the typed calls,
// the decoded blocks' status texts and the pdb stop reports.
#include "CorvelConsoleProtocol.h"
#include "CorvelProjectStore.h"
#include "CorvelShellText.h"
#include "CorvelTest.h"

#include <QTest>

#include <QJsonArray>
#include <QJsonDocument>

using namespace CorvelConsoleProtocol;

namespace {

// What is left after a run of chunks: the text the filter let through, the raw JSON of each block
// in order of arrival, and the state as it stands after the last chunk, with the unfinished rest
// in parserTail.
struct Fed {
    QString shown;
    QList<QString> blocks;
    CorvelTerminalModeState state;
};

// Feeds the chunks in order; the blocks are collected, not applied.
Fed feed(const QStringList& chunks, bool suppressing = false)
{
    // Only the state lives across the chunks; the effects start fresh for each one. A marker cut
    // in two can therefore be recognised only through what the state kept of its first half.
    Fed fed;
    fed.state.suppressesCommandEcho = suppressing;
    for (const QString& chunk : chunks) {
        FilterEffects effects;
        fed.shown += consumeConsoleOutput(
            fed.state, chunk, [&](const QString& json) { fed.blocks.append(json); }, effects);
    }
    return fed;
}

// Undoes the typed form of a call, function('base64') and a carriage return, and gives the payload
// text. Any other shape gives an empty string, which parses to an empty JSON object, so the
// comparison in the caller fails instead of reading a wrong slice.
QString decodedCall(const QByteArray& call, const QString& function)
{
    const QString text = QString::fromUtf8(call);
    const QString prefix = function + QStringLiteral("('");
    if (!text.startsWith(prefix) || !text.endsWith(QStringLiteral("')\r"))) {
        return {};
    }
    // The 3 is the closing quote, bracket and carriage return. For __corvel_set_var('e30=') and
    // its return the prefix is 18 characters of 25, so mid(18, 4) leaves e30=.
    const QString base64 = text.mid(prefix.size(), text.size() - prefix.size() - 3);
    return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1()));
}

// Holds a flag marker pair, a whole variables block, characters outside ASCII and, at the end,
// three characters that could begin another marker. The markers vanish but the line breaks around
// them stay, which is why the expected text has runs of empty lines.
const QString sample = QStringLiteral("out\r\n__CORVEL_EXECUTION_BEGIN__\r\nhello é 😀\r\n"
                                      "__CORVEL_VARIABLES_BEGIN__[{\"name\": \"x\", \"type\": \"int\", \"value\": \"1\"}]"
                                      "__CORVEL_VARIABLES_END__\r\n__CORVEL_EXECUTION_END__\r\n__C");

}  // namespace

// Each test builds its own state, so none depends on another. The filter tests call
// consumeConsoleOutput directly or through feed; the rest check the pure functions that build the
// lines and calls typed into the terminal, mostly by decoding them again.
class TestConsoleProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everySplitGivesTheSameResult()
    {
        const Fed whole = feed({sample});
        QCOMPARE(whole.shown, QStringLiteral("out\r\n\r\nhello é 😀\r\n\r\n\r\n"));
        QCOMPARE(whole.state.parserTail, QStringLiteral("__C"));
        QCOMPARE(whole.blocks, QList<QString>{R"([{"name": "x", "type": "int", "value": "1"}])"});
        // Runs from 0 to size inclusive, so the first and last rounds also feed an empty chunk.
        // The size counts UTF-16 units, so one cut falls inside the emoji's surrogate pair, and
        // both halves must come out in order.
        for (qsizetype at = 0; at <= sample.size(); ++at) {
            const Fed split = feed({sample.left(at), sample.mid(at)});
            QCOMPARE(split.shown, whole.shown);
            QCOMPARE(split.blocks, whole.blocks);
            QCOMPARE(split.state.parserTail, whole.state.parserTail);
        }
        // The hardest split: each marker now spans as many calls as it has characters, so the
        // held-back tail has to grow over many calls and not just survive one.
        QStringList characters;
        for (const QChar c : sample) {
            characters.append(QString(c));
        }
        const Fed oneByOne = feed(characters);
        QCOMPARE(oneByOne.shown, whole.shown);
        QCOMPARE(oneByOne.blocks, whole.blocks);
    }

    // Cuts the shell's marker after __CORVEL_SHELL_ and the bracketed paste switch, ESC[?2004h,
    // after its 20. Both must set their flag although neither chunk holds them whole, and both
    // must be missing from the shown text.
    void markersSetTheirFlags()
    {
        Fed fed = feed({QStringLiteral("__CORVEL_SHELL_"), QStringLiteral("READY__$ \x1b[?20"),
                        QStringLiteral("04hpython\r\n__CORVEL_CONSOLE_READY__\r\n>>> ")});
        QVERIFY(fed.state.shellReady);
        QVERIFY(fed.state.lineEditorReady);
        QVERIFY(fed.state.bootstrapReady);
        QCOMPARE(fed.state.variablesStatus, QStringLiteral("Python Console ready. Run a Python file to inspect its globals."));
        QCOMPARE(fed.shown, QStringLiteral("$ python\r\n\r\n>>> "));
        // Set by hand because no run was started here; the end marker alone has to clear it again
        // and report the change through effects.bumped.
        fed.state.executionRunning = true;
        FilterEffects effects;
        consumeConsoleOutput(fed.state, QStringLiteral("__CORVEL_EXECUTION_END__"), [](const QString&) {}, effects);
        QVERIFY(!fed.state.executionRunning);
        QVERIFY(effects.bumped);
    }

    // A tail that may still become a marker is withheld, but must not be lost. From a__C only a is
    // shown; the next x makes __Cx, which begins no marker, so all four characters come out in
    // order and the tail is empty.
    void heldBackPrefixShowsOnceDisproved()
    {
        CorvelTerminalModeState state;
        FilterEffects effects;
        const auto none = [](const QString&) {};
        QCOMPARE(consumeConsoleOutput(state, QStringLiteral("a__C"), none, effects), QStringLiteral("a"));
        QCOMPARE(consumeConsoleOutput(state, QStringLiteral("x"), none, effects), QStringLiteral("__Cx"));
        QCOMPARE(state.parserTail, QString());
    }

    // While suppression is on, text ahead of a marker is dropped as echo. The first chunk ends
    // inside a marker, which is not enough to end suppression; once the second completes it, the
    // block is delivered and the text after it shows.
    void echoIsDroppedUntilAMarker()
    {
        const Fed fed = feed({QStringLiteral("__corvel_vars()\r\n__CORVEL_VARI"),
                              QStringLiteral("ABLES_BEGIN__[]__CORVEL_VARIABLES_END__\r\n>>> ")},
                             true);
        QCOMPARE(fed.shown, QStringLiteral("\r\n>>> "));
        QVERIFY(!fed.state.suppressesCommandEcho);
        QCOMPARE(fed.blocks, QList<QString>{QStringLiteral("[]")});

        // With no complete marker the echo is still dropped, the possible start of one stays in
        // the tail, and suppression remains on for the next chunk.
        const Fed echoOnly = feed({QStringLiteral("__corvel_set_var('e30=')\r\n__CORVEL_")}, true);
        QCOMPARE(echoOnly.shown, QString());
        QCOMPARE(echoOnly.state.parserTail, QStringLiteral("__CORVEL_"));
        QVERIFY(echoOnly.state.suppressesCommandEcho);
    }

    // The callback applies each block as it is found, in text order. The first sets one variable
    // and the second, an empty list, replaces it, so blocks are not merged; the text around them
    // joins up to abc.
    void twoBlocksInOneChunkTheLaterWins()
    {
        CorvelTerminalModeState state;
        FilterEffects effects;
        const QString text = QStringLiteral("a__CORVEL_VARIABLES_BEGIN__[{\"name\":\"x\",\"type\":\"int\",\"value\":\"1\"}]"
                                            "__CORVEL_VARIABLES_END__b__CORVEL_VARIABLES_BEGIN__[]__CORVEL_VARIABLES_END__c");
        QCOMPARE(consumeConsoleOutput(state, text, [&](const QString& json) { applyVariablesBlock(state, json); }, effects),
                 QStringLiteral("abc"));
        QVERIFY(state.variables.isEmpty());
        QCOMPARE(state.variablesStatus, QStringLiteral("No user variables are defined."));
    }

    void anEndlessBlockIsReleasedAsText()
    {
        CorvelTerminalModeState state;
        FilterEffects effects;
        const auto none = [](const QString&) {};
        // From here the tail holds the 26 characters of the begin marker and [1, 28 in all, since
        // no end marker has come.
        QCOMPARE(consumeConsoleOutput(state, QStringLiteral("a__CORVEL_VARIABLES_BEGIN__[1"), none, effects),
                 QStringLiteral("a"));
        // Four quarters of the limit reach it to within the remainder of the division, and the 28
        // characters already held take the tail past it. Three quarters still leave it below, so
        // nothing may show until the fourth.
        const QString filler(parserTailLimit / 4, QLatin1Char('y'));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(consumeConsoleOutput(state, filler, none, effects), QString());
        }
        const QString released = consumeConsoleOutput(state, filler, none, effects);
        // The release gives back the begin marker and everything after it, so no output is lost:
        // 28 characters plus the four fillers.
        QVERIFY(released.startsWith(QStringLiteral("__CORVEL_VARIABLES_BEGIN__[1yyy")));
        QCOMPARE(released.size(), 28 + 4 * filler.size());
        QCOMPARE(state.parserTail, QString());
        // Output after the release shows at once.
        QCOMPARE(consumeConsoleOutput(state, QStringLiteral("next"), none, effects), QStringLiteral("next"));
    }

    void blocksSetTheStatus_data()
    {
        QTest::addColumn<QString>("json");
        // True when a file is pending before the block arrives; its name then ends the status, as
        // /p/demo.py gives demo.py.
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("status");
        const QString one = QStringLiteral(R"([{"name":"x","type":"int","value":"1"}])");
        // The same name in two scopes counts as two variables, since the scope is part of a
        // variable's identity.
        const QString two = QStringLiteral(R"([{"name":"x","type":"int","value":"1","scope":"global"},)"
                                           R"({"name":"x","type":"int","value":"1","scope":"local"}])");
        QTest::newRow("empty, loaded") << "[]" << true << "No user variables are defined in demo.py.";
        QTest::newRow("empty") << "[]" << false << "No user variables are defined.";
        QTest::newRow("one") << one << false << "1 variable";
        QTest::newRow("two, loaded") << two << true << "2 variables in demo.py";
        // One entry without a name rejects the whole block; the loaded row also shows that the
        // pending file is then kept.
        QTest::newRow("missing name") << R"([{"type":"int","value":"1"}])" << true
                                      << "Variables could not be decoded. Try Refresh.";
        QTest::newRow("not JSON") << "[{" << false << "Variables could not be decoded. Try Refresh.";
    }
    void blocksSetTheStatus()
    {
        QFETCH(QString, json);
        QFETCH(bool, loaded);
        QFETCH(QString, status);
        CorvelTerminalModeState state;
        // A list that is there beforehand, to tell a rejected block from an empty one: a rejected
        // block must leave it as it was, an empty one must clear it.
        const QList<CorvelConsoleVariable> before{{QStringLiteral("old"), QStringLiteral("int"), QStringLiteral("0"), std::nullopt, std::nullopt}};
        state.variables = before;
        if (loaded) {
            state.pendingFileURL = QUrl::fromLocalFile(QStringLiteral("/p/demo.py"));
        }
        applyVariablesBlock(state, json);
        QCOMPARE(state.variablesStatus, status);
        if (status.startsWith(QStringLiteral("Variables could not"))) {
            QCOMPARE(state.variables, before);
            QCOMPARE(state.pendingFileURL.has_value(), loaded);
        } else {
            // A decoded block moves the file from pending to loaded. With no file pending,
            // loadedFileURL stays unset, so both sides follow the loaded column.
            QVERIFY(!state.pendingFileURL);
            QCOMPARE(state.loadedFileURL.has_value(), loaded);
        }
    }

    // The id is scope, colon, name, and a missing scope counts as global. Editing needs a global
    // that is neither function, class nor module, and either the type or the category can rule it
    // out: type with category value is still refused.
    void variableIdsAndEditing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("editable");
        QTest::newRow("value without scope") << "int" << "" << "" << "global:x" << true;
        QTest::newRow("global value") << "list" << "global" << "value" << "global:x" << true;
        QTest::newRow("local value") << "int" << "local" << "value" << "local:x" << false;
        QTest::newRow("function") << "function" << "global" << "function" << "global:x" << false;
        QTest::newRow("builtin by type") << "builtin_function_or_method" << "global" << "value" << "global:x" << false;
        QTest::newRow("method by type") << "method" << "" << "" << "global:x" << false;
        QTest::newRow("class") << "type" << "global" << "class" << "global:x" << false;
        QTest::newRow("type by name") << "type" << "global" << "value" << "global:x" << false;
        QTest::newRow("module") << "module" << "global" << "module" << "global:x" << false;
    }
    void variableIdsAndEditing()
    {
        QFETCH(QString, type);
        QFETCH(QString, scope);
        QFETCH(QString, category);
        QFETCH(QString, id);
        QFETCH(bool, editable);
        // The columns are plain strings, so an empty one stands for a field that was absent from
        // the JSON and becomes nullopt here.
        const CorvelConsoleVariable variable{QStringLiteral("x"), type, QStringLiteral("1"),
                                             scope.isEmpty() ? std::nullopt : std::optional<QString>(scope),
                                             category.isEmpty() ? std::nullopt : std::optional<QString>(category)};
        QCOMPARE(variable.id(), id);
        QCOMPARE(variable.isEditableGlobal(), editable);
    }

    // The rows give only the part of the line before -c, as the bootstrap is the same for each.
    // Names come out sorted whatever order they went in.
    void launchLines_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QVariantMap>("execution");
        QTest::addColumn<QString>("prefix");
        const QString bootstrap = QStringLiteral(" -c ") + CorvelShellText::quoted(consoleBootstrapCommand());
        QTest::newRow("no variables") << QVariantMap{} << QVariantMap{} << "env '/venv/bin/python' -i";
        QTest::newRow("sorted, quoted")
            << QVariantMap{{"B", "two words"}, {"A", "1"}} << QVariantMap{} << "env A='1' B='two words' '/venv/bin/python' -i";
        // Inside single quotes a shell has no escape, so the quote is closed, an escaped quote is
        // added and the quoting opens again: it's becomes 'it'\''s'.
        QTest::newRow("single quote") << QVariantMap{{"Q", "it's"}} << QVariantMap{} << "env Q='it'\\''s' '/venv/bin/python' -i";
        // Both sets are merged by name before sorting. A is in both and takes the value run, while
        // E and R come from one side each, giving A, E, R.
        QTest::newRow("execution wins")
            << QVariantMap{{"A", "reply"}, {"R", "r"}} << QVariantMap{{"A", "run"}, {"E", "e"}}
            << "env A='run' E='e' R='r' '/venv/bin/python' -i";
        QTest::newRow("dollar stays quoted") << QVariantMap{} << QVariantMap{{"X", "$(id)"}} << "env X='$(id)' '/venv/bin/python' -i";
    }
    void launchLines()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QVariantMap, execution);
        QFETCH(QString, prefix);
        CorvelHelperRecords::ProjectEnvironment environment;
        environment.pythonExecutable = QStringLiteral("/venv/bin/python");
        // An empty column leaves the optional unset instead of holding an empty map, so these rows
        // also cover a reply without variables.
        if (!reply.isEmpty()) {
            QMap<QString, QString> variables;
            for (auto it = reply.begin(); it != reply.end(); ++it) {
                variables.insert(it.key(), it.value().toString());
            }
            environment.runEnvironmentVariables = variables;
        }
        QMap<QString, QString> executionVariables;
        for (auto it = execution.begin(); it != execution.end(); ++it) {
            executionVariables.insert(it.key(), it.value().toString());
        }
        const LaunchLine launch = launchLine(environment, executionVariables);
        // A launch carries either a line or a refusal, so the refusal is ruled out before the line
        // is dereferenced.
        QVERIFY(!launch.refusal);
        QCOMPARE(*launch.line, prefix + QStringLiteral(" -c ") + CorvelShellText::quoted(consoleBootstrapCommand()));
    }

    // A name stands unquoted in the env line, so a semicolon in it would be shell syntax. Quoting
    // does not help against ESC[201~ either: it ends the bracketed paste, and what follows would
    // count as typed keys. Hence values are checked as well as names.
    void unsafeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("command in name") << "A;touch /tmp/owned;B" << "1";
        QTest::newRow("leading digit") << "1A" << "1";
        QTest::newRow("escape in name") << "A\x1b[201~" << "1";
        QTest::newRow("escape in value") << "A" << "x\x1b[201~; id";
        QTest::newRow("line break in value") << "A" << "x\ny";
        QTest::newRow("empty name") << "" << "1";
    }
    void unsafeNamesAreRefused()
    {
        QFETCH(QString, name);
        // Built from the name alone, so the text is the same whether the name or the value was at
        // fault. It must not repeat an escape character from the name, as the A row with ESC[201~
        // checks.
        QFETCH(QString, value);
        // The one line naming the variable, as for every shell line typed.
        const QString refusal = CorvelShellText::refusedVariableLine(name);
        QVERIFY(refusal.contains(QStringLiteral("environment variable")));
        QVERIFY(!refusal.contains(QChar(0x1b)));
        CorvelHelperRecords::ProjectEnvironment environment;
        environment.pythonExecutable = QStringLiteral("/venv/bin/python");
        // From the reply and from the run configuration alike.
        for (const bool fromReply : {true, false}) {
            QMap<QString, QString> variables{{name, value}};
            // Only one source holds the variable in each pass and the other is emptied, so a
            // refusal can come only from the source being tried.
            if (fromReply) {
                environment.runEnvironmentVariables = variables;
                variables.clear();
            } else {
                environment.runEnvironmentVariables = std::nullopt;
            }
            const LaunchLine launch = launchLine(environment, variables);
            QVERIFY(!launch.line);
            QCOMPARE(*launch.refusal, refusal);
            QCOMPARE(launch.refusal->count(QLatin1Char('\n')), 1);
        }
    }

    void bootstrapCallDecodesToTheProgram()
    {
        const QString command = consoleBootstrapCommand();
        QVERIFY(command.startsWith(QStringLiteral("exec(__import__('base64').b64decode('")));
        QVERIFY(!command.contains(QLatin1Char('\n')));
        // Two quotes surround base64 and two surround the payload; a fifth would mean that the
        // payload had broken out of its string literal.
        QCOMPARE(command.count(QLatin1Char('\'')), 4);
        // The opening, up to and including the payload's first quote, is 37 characters, and the
        // closing quote with two brackets is 3. What lies between is the encoded program.
        const QString base64 = command.mid(37, command.size() - 37 - 3);
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())), bootstrapProgram());
        // The carriage return comes after the end of the paste, so it acts as the Enter key and is
        // not pasted text.
        QCOMPARE(bracketedPasteInput(QStringLiteral("ab")), QByteArray("\x1b[200~ab\x1b[201~\r"));
    }

    void typedCallsCarryTheirPayloads()
    {
        QCOMPARE(refreshCall(), QByteArray("__corvel_vars()\r"));
        // The expression starts with a quote that would end the Python string if typed as it is.
        // Base64 carries it through, and the decoded object must hold it unchanged.
        const QJsonObject set = QJsonDocument::fromJson(decodedCall(setVariableCall(QStringLiteral("x"), QStringLiteral("'; import os")),
                                                                    QStringLiteral("__corvel_set_var"))
                                                            .toUtf8())
                                    .object();
        QCOMPARE(set, (QJsonObject{{"name", "x"}, {"expression", "'; import os"}}));

        CorvelConfiguredExecution execution;
        execution.targetURL = QUrl::fromLocalFile(QStringLiteral("/p/main.py"));
        // With nothing configured the directory passed in is used, and the arguments and
        // environment are present but empty instead of left out.
        const QJsonObject payload = runPayload(execution, QStringLiteral("/p"));
        QCOMPARE(payload, (QJsonObject{{"path", "/p/main.py"}, {"workingDirectory", "/p"},
                                       {"arguments", QJsonArray{}}, {"environment", QJsonObject{}}}));
        // A configured working directory takes precedence over the /p passed in below.
        execution.configuration.workingDirectoryPath = QStringLiteral("/elsewhere");
        execution.configuration.arguments = {QStringLiteral("-v")};
        execution.configuration.environmentVariables = {{QStringLiteral("K"), QStringLiteral("v")}};
        const QJsonObject run = QJsonDocument::fromJson(
                                    decodedCall(runCall(runPayload(execution, QStringLiteral("/p"))), QStringLiteral("__corvel_run")).toUtf8())
                                    .object();
        QCOMPARE(run, (QJsonObject{{"path", "/p/main.py"}, {"workingDirectory", "/elsewhere"},
                                   {"arguments", QJsonArray{"-v"}}, {"environment", QJsonObject{{"K", "v"}}}}));
    }
};

CORVEL_TEST_CLASS(TestConsoleProtocol)
#include "tst_console_protocol.moc"
