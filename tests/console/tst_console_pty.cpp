// The Python Console over a real pty: corvel-helper's shell session with
// /usr/bin/python3, the console's launch line, a file that waits in
// input(), setting and refreshing globals (also a failing expression), and
// a file that raises. The read loop here hands every chunk to the model's
// console filter, as the terminal subsystem's does.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelPythonConsole.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"
#include "WorkspaceTestSupport.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>

namespace {

// The terminal seam over the helper's "v1/terminal/*" routes.
class HelperTerminals final : public CorvelWorkspaceTerminals {
public:
    // The client is held by reference and must outlive this object; the test declares it ahead of
    // the model for that reason.
    explicit HelperTerminals(HelperClient& client, QString projectPath) : m_client(client), m_project(std::move(projectPath))
    {
    }
    // Does nothing for another surface, or when a session exists and no restart is asked for, so
    // repeated starts keep the same shell.
    void startTerminalSession(CorvelResultsSurface surface, bool restart) override
    {
        if (surface != CorvelResultsSurface::console || (session && !restart)) {
            return;
        }
        const HelperReply started = m_client.post(QStringLiteral("v1/terminal/start"),
                                                  {{QStringLiteral("projectPath"), m_project},
                                                   {QStringLiteral("columns"), 120},
                                                   {QStringLiteral("rows"), 30},
                                                   {QStringLiteral("loginShell"), false}});
        session = started.body.value(QStringLiteral("sessionID")).toString();
        // The cursor is a position in one session's output, so a new session has to be read from
        // the beginning.
        cursor = 0;
    }
    // Gives back the id and forgets it in one step, after which terminalIsRunning is false. No
    // request goes to the helper.
    std::optional<QString> stopTerminalSession(CorvelResultsSurface) override { return std::exchange(session, std::nullopt); }
    void debugSessionDidEnd(const std::optional<QString>&) override {}
    bool terminalIsRunning(CorvelResultsSurface) const override { return session.has_value(); }
    std::optional<QString> terminalSessionID(CorvelResultsSurface surface) const override
    {
        return surface == CorvelResultsSurface::console ? session : std::nullopt;
    }
    // Input for a session that is no longer the current one is dropped without a word, whereas
    // writeTerminalInput reports it as a failure.
    void enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID, CorvelResultsSurface) override
    {
        if (session == sessionID) {
            write(bytes);
        }
    }
    // Has no co_await, so it runs without suspending, apart from what the task type itself does.
    // An empty result means success, and a session mismatch short-circuits before anything is
    // sent.
    QCoro::Task<std::optional<QString>> writeTerminalInput(QByteArray bytes, QString sessionID) override
    {
        std::optional<QString> failure;
        if (session != sessionID || !write(bytes)) {
            failure = QStringLiteral("The write failed.");
        }
        co_return failure;
    }
    QString terminalOutput(CorvelResultsSurface) const override { return shown; }
    void appendTerminalOutput(const QString& text, CorvelResultsSurface) override { shown += text; }

    // Dereferences session, so callers need a running one. The bytes go as base64 because JSON
    // text cannot carry arbitrary bytes such as those of a paste.
    bool write(const QByteArray& bytes)
    {
        return m_client
                   .post(QStringLiteral("v1/terminal/write"),
                         {{QStringLiteral("sessionID"), *session}, {QStringLiteral("input"), base64(bytes)}})
                   .status == 200;
    }
    // One read: the chunk through the console filter into what is shown.
    void readOnce(CorvelNativeWorkspaceModel& model)
    {
        const HelperReply reply = m_client.post(QStringLiteral("v1/terminal/read"), {{QStringLiteral("sessionID"), *session},
                                                                                    {QStringLiteral("cursor"), cursor},
                                                                                    {QStringLiteral("waitMilliseconds"), 100}});
        // Falls back to the current cursor when the reply has none, so the next read asks for the
        // same place again instead of starting over.
        cursor = reply.body.value(QStringLiteral("cursor")).toInteger(cursor);
        const QByteArray bytes = QByteArray::fromBase64(reply.body.value(QStringLiteral("output")).toString().toLatin1());
        // Kept unfiltered so that a failed launch can print what the shell really sent, markers
        // included.
        raw += bytes;
        if (!bytes.isEmpty()) {
            // The filter updates the model's console state and returns only what may be seen. The
            // flags and variables the test waits for therefore change through output only when
            // this runs.
            shown += model.terminals().consumeConsoleOutput(QString::fromUtf8(bytes));
        }
    }

    std::optional<QString> session;
    qint64 cursor = 0;
    QString shown;
    QByteArray raw;

private:
    HelperClient& m_client;
    QString m_project;
};

}  // namespace

// One helper process serves the class and one test walks through a single console session. Its
// steps build on each other: the console must be ready before a value is set, and later checks
// rely on values left by earlier runs.
class TestConsolePty : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) {
            // A skip in initTestCase skips every test of the class, so no helper is started on a
            // machine without the interpreter.
            QSKIP("needs /usr/bin/python3");
        }
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("console"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
    }
    void cleanupTestCase() { m_helper.reset(); }

    void consoleRunsSetsAndRefreshes()
    {
        HelperClient client(m_helper->socketPath());
        WorkspaceFixture workspace;
        // Filled in when the factory below runs. The unique_ptr it returns owns the object, so
        // this pointer is only good for as long as that owner lives.
        HelperTerminals* terminals = nullptr;
        CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
        // Put in place before the model is made. The factory captures locals by reference, so it
        // must not stay installed after this test returns.
        installed.terminals = [&](CorvelNativeWorkspaceModel&) {
            auto made = std::make_unique<HelperTerminals>(client, workspace.projectPath());
            terminals = made.get();
            return made;
        };
        installed.console = [](CorvelNativeWorkspaceModel& model) {
            // Stands in for the environment lookup and answers at once with a fixed interpreter.
            // The apostrophe in the value makes the real shell undo the quoting of the launch
            // line.
            return std::make_unique<CorvelPythonConsole>(
                model, [](QUrl, std::optional<QString>)
                           -> QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectEnvironment>> {
                    CorvelExternalHelperClient::ProjectEnvironment environment;
                    environment.pythonExecutable = QStringLiteral("/usr/bin/python3");
                    environment.runEnvironmentVariables = QMap<QString, QString>{{"CORVEL_FROM_REPLY", "reply's"}};
                    co_return environment;
                });
        };
        // The pause in input() falls between the two assignments, so total reads 41 while the file
        // waits and 42 once it has finished.
        workspace.write(QStringLiteral("ask.py"), "total = 41\nanswer = input('value? ')\ntotal += 1\nprint('got', answer)\n");
        workspace.write(QStringLiteral("fails.py"), "x = 5\nprint('before')\nraise ValueError('boom')\n");
        const auto model = workspace.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        // Returns a copy of the state, so it has to be called again after each pump to see
        // anything new.
        const auto console = [&] { return model->terminals().state().state(CorvelResultsSurface::console); };
        // Nothing arrives unless this loop reads it, and processEvents lets queued work continue
        // between reads. A condition that already holds returns without reading; on a timeout it
        // is tested once more, so the last chunk still counts.
        const auto pump = [&](const std::function<bool()>& done) {
            QDeadlineTimer deadline(CorvelTest::scaled(20000));
            while (!done() && !deadline.hasExpired()) {
                terminals->readOnce(*model);
                QCoreApplication::processEvents();
            }
            return done();
        };
        // Looks up by id, such as global:total, and gives nullopt when it is missing, so absence
        // can be told from an empty value.
        const auto value = [&](const QString& id) -> std::optional<QString> {
            for (const CorvelConsoleVariable& variable : console().variables) {
                if (variable.id() == id) {
                    return variable.value;
                }
            }
            return std::nullopt;
        };

        // Launch: the shell's markers, the typed line, the console's marker.
        model->terminals().startTerminalSession(CorvelResultsSurface::console, false);
        QVERIFY(terminals->session);
        CorvelConfiguredExecution launchExecution;
        launchExecution.configuration.environmentVariables = {{QStringLiteral("CORVEL_FROM_RUN"), QStringLiteral("it's")}};
        // The task is kept, not waited for: the console's marker only gets in through pump, so
        // blocking here would leave nobody reading.
        QCoro::Task<> launching = model->terminals().launchPythonConsole(*terminals->session, launchExecution);
        QVERIFY2(pump([&] { return console().bootstrapReady; }), terminals->raw.right(2000).constData());
        QVERIFY(console().shellReady);
        QVERIFY(console().lineEditorReady);
        QVERIFY(!terminals->shown.contains(QStringLiteral("__CORVEL")));
        QVERIFY(!terminals->shown.contains(QStringLiteral("b64decode")));
        QCOMPARE(console().variablesStatus, QStringLiteral("Python Console ready. Run a Python file to inspect its globals."));

        // Both variable sets reach the interpreter.
        const CorvelConsoleVariable dummy{QStringLiteral("seen"), QStringLiteral("int"), QStringLiteral("0"), std::nullopt, std::nullopt};
        model->terminals().setConsoleVariable(dummy, QStringLiteral("[__import__('os').environ.get(k) for k in ('CORVEL_FROM_REPLY', 'CORVEL_FROM_RUN')]"));
        QVERIFY(pump([&] { return value(QStringLiteral("global:seen")).has_value(); }));
        // Python's repr switches to double quotes for a string holding an apostrophe, which is why
        // both elements appear that way.
        QCOMPARE(*value(QStringLiteral("global:seen")), QStringLiteral("[\"reply's\", \"it's\"]"));

        // A file that waits in input(): its globals are listed twice before the prompt.
        CorvelConfiguredExecution execution;
        execution.targetURL = workspace.url(QStringLiteral("ask.py"));
        model->terminals().runInPythonConsole(execution);
        // At module level Python's locals are its globals, so total turns up under both scopes
        // while the file is still running.
        QVERIFY(pump([&] { return value(QStringLiteral("local:total")).has_value(); }));
        QCOMPARE(*value(QStringLiteral("global:total")), QStringLiteral("41"));
        QCOMPARE(*value(QStringLiteral("local:total")), QStringLiteral("41"));
        QVERIFY(console().executionRunning);
        QCOMPARE(console().loadedFileURL, std::optional<QUrl>(workspace.url(QStringLiteral("ask.py"))));
        // A wait of its own, because the prompt is printed after the block and may come in a later
        // read.
        QVERIFY(pump([&] { return terminals->shown.contains(QStringLiteral("value? ")); }));
        terminals->write("hello\r");
        QVERIFY(pump([&] { return !console().executionRunning; }));
        QVERIFY(pump([&] { return terminals->shown.contains(QStringLiteral("got hello")); }));
        QCOMPARE(*value(QStringLiteral("global:total")), QStringLiteral("42"));
        QCOMPARE(*value(QStringLiteral("global:answer")), QStringLiteral("'hello'"));
        // Once the run is over the list has only the globals, so the local entry from the pause
        // must be gone.
        QVERIFY(!value(QStringLiteral("local:total")));
        QVERIFY(console().variablesStatus.endsWith(QStringLiteral(" variables in ask.py")));

        // Set a global.
        const CorvelConsoleVariable total{QStringLiteral("total"), QStringLiteral("int"), QStringLiteral("42"),
                                          QStringLiteral("global"), QStringLiteral("value")};
        model->terminals().setConsoleVariable(total, QStringLiteral("total * 2"));
        // An absent variable compares unequal to 84, so the loop also goes on if the list is
        // briefly without it.
        QVERIFY(pump([&] { return value(QStringLiteral("global:total")) == QStringLiteral("84"); }));

        // A failing expression still prints its block, and its traceback shows.
        const qsizetype before = terminals->shown.size();
        model->terminals().setConsoleVariable(total, QStringLiteral("1 / 0"));
        QVERIFY(pump([&] { return terminals->shown.indexOf(QStringLiteral("ZeroDivisionError"), before) >= 0; }));
        // Were suppression still on, later output would be taken for echo and dropped. The failed
        // assignment must also leave total at 84.
        QVERIFY(!console().suppressesCommandEcho);
        QCOMPARE(*value(QStringLiteral("global:total")), QStringLiteral("84"));
        QVERIFY(console().variablesStatus.endsWith(QStringLiteral(" variables in ask.py")));

        // Refresh.
        model->terminals().refreshConsoleVariables();
        // Checked before any read, so the call itself has to set this status; the wait below then
        // ends as soon as an arriving block replaces it.
        QCOMPARE(console().variablesStatus, QStringLiteral("Refreshing variables…"));
        QVERIFY(pump([&] { return console().variablesStatus != QStringLiteral("Refreshing variables…"); }));
        QVERIFY(console().variablesStatus.endsWith(QStringLiteral(" variables in ask.py")));

        // A file that raises: its output, then the traceback; the variables at the raise.
        const qsizetype runStart = terminals->shown.size();
        execution.targetURL = workspace.url(QStringLiteral("fails.py"));
        model->terminals().runInPythonConsole(execution);
        QVERIFY(pump([&] {
            // Both conditions are tested together because the end of the run and the traceback may
            // arrive in different reads.
            return !console().executionRunning && terminals->shown.indexOf(QStringLiteral("ValueError: boom"), runStart) >= 0;
        }));
        const qsizetype printed = terminals->shown.indexOf(QStringLiteral("before"), runStart);
        const qsizetype traceback = terminals->shown.indexOf(QStringLiteral("Traceback"), runStart);
        // indexOf gives -1 when nothing is found, and any traceback position would be greater than
        // that, so the printed line must be proved present before the order means anything.
        QVERIFY(printed >= 0);
        QVERIFY(traceback > printed);
        // The assignment ahead of the raise survives, and the file counts as loaded although it
        // did not finish.
        QCOMPARE(*value(QStringLiteral("global:x")), QStringLiteral("5"));
        QCOMPARE(console().loadedFileURL, std::optional<QUrl>(workspace.url(QStringLiteral("fails.py"))));
        QVERIFY(!terminals->shown.contains(QStringLiteral("__CORVEL")));
        QVERIFY(!terminals->shown.contains(QStringLiteral("__corvel_run(")));

        // A working directory that is gone: the run still ends and its error shows.
        const qsizetype goneStart = terminals->shown.size();
        // The target is still fails.py; only its directory changes, so the error must come from
        // entering the directory and not from the file.
        execution.configuration.workingDirectoryPath = workspace.path(QStringLiteral("gone"));
        model->terminals().runInPythonConsole(execution);
        // True before anything is read, so the call sets it. Without that, the wait below could
        // take the previous run's finished state for the end of this one.
        QVERIFY(console().executionRunning);
        QVERIFY(pump([&] {
            return !console().executionRunning &&
                   terminals->shown.indexOf(QStringLiteral("FileNotFoundError"), goneStart) >= 0;
        }));
        QVERIFY(!console().suppressesCommandEcho);

        // Closes the shell through the helper while the id is still at hand.
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), *terminals->session}});
        // Drops the factories that refer to this function's locals before those go out of scope.
        installed = CorvelWorkspaceSubsystems{};
    }

private:
    // Stays null when the class is skipped, and resetting a null pointer in cleanupTestCase does
    // nothing.
    std::unique_ptr<HelperProgram> m_helper;
};

CORVEL_TEST_CLASS(TestConsolePty)
#include "tst_console_pty.moc"
