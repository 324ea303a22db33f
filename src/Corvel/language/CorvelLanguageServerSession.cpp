/*
 * Keeps one node process per project that answers language questions over its standard input and
 * output, one JSON line each way. A question finds the project's session, or replaces it when its
 * configuration differs, then gets a number and a timer in the session's map and suspends its
 * coroutine. An answer line, the time limit, a cancellation and the end of the process or session
 * all lead to `complete`, which takes the question out of the map before answering it. Waiters
 * resume through the application's event queue until quit begins, and in place after that.
 */
#include "CorvelLanguageServerSession.h"

#include "CorvelBoundedProcessRunner.h"
#include "CorvelProcessEnvironment.h"
#include "KoJsonable.h"
#include "KoLogger.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <coroutine>
#include <csignal>
#include <limits>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in bytes: the newest end of standard error is kept, so a talkative server does not grow
// the buffer without bound.
constexpr qsizetype kErrorsKept = 4000;
// Serves both as the grace between SIGTERM and SIGKILL and as the longest blocking wait for a
// process when no event loop is left to do the waiting.
constexpr int kKillDelayMilliseconds = 2000;

// Works on the text of the path only: "/p/a/" and "/p/b/../a" both give "/p/a", while a symbolic
// link to the same folder keeps a key of its own.
QString projectKey(const QString& projectPath)
{
    return QDir::cleanPath(projectPath);
}

void logServer(const QString& message, kolog_level level = kolog_level::base)
{
    ALog.generic_log(QStringLiteral("[Language] ") + message, level);
}

// The servers shut down whose processes have not ended yet. Each process
// object goes once its process has; those left when the application ends go
// with it, their groups killed first (a process object deleted while its
// process runs waits for it).
class EndingServers : public QObject {
public:
    using QObject::QObject;
    ~EndingServers() override
    {
        // Done here and not left to QObject's own clean-up of children, which runs after this body
        // and would meet processes still running.
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            // The id is 0 when nothing runs, and a group number of 0 would make kill() signal the
            // application's own group.
            if (const qint64 group = process->processId(); group > 0) {
                ::kill(-pid_t(group), SIGKILL);
                process->waitForFinished(kKillDelayMilliseconds);
            }
            delete process;
        }
    }

    // None once the application is being destroyed.
    static EndingServers* shared()
    {
        // The application owns the object, so this pointer clears itself when the application is
        // destroyed.
        static QPointer<EndingServers> servers;
        if (!servers && QCoreApplication::instance()) {
            servers = new EndingServers(QCoreApplication::instance());
        }
        return servers;
    }
};

// SIGTERM to the process's group now, SIGKILL to what is left of it a little
// later; the process object, kept by the application meanwhile, goes once it
// finished.
void endGroup(QProcess* process)
{
    // The child made itself the leader of a group, so its process id is the group's id too. It is
    // read first because QProcess reports 0 once the process has ended.
    const qint64 group = process->processId();
    EndingServers* owner = EndingServers::shared();
    if (!owner) {
        // Without an application neither the timer nor deleteLater would ever run, so the group is
        // killed at once and the wait blocks.
        if (group > 0) {
            ::kill(-pid_t(group), SIGKILL);
        }
        process->waitForFinished(kKillDelayMilliseconds);
        delete process;
        return;
    }
    // The session that started the process may be in its destructor; without a new parent the
    // running process would be deleted along with the session's other children.
    process->setParent(owner);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    if (group <= 0) {
        return;
    }
    ::kill(-pid_t(group), SIGTERM);
    // The timer is a child of the process object. A process that finishes within the 2000 ms is
    // deleted with its timer, and the lambda does not signal a number the system may have given to
    // another group.
    auto* kill = new QTimer(process);
    kill->setSingleShot(true);
    QObject::connect(kill, &QTimer::timeout, process, [group] { ::kill(-pid_t(group), SIGKILL); });
    kill->start(kKillDelayMilliseconds);
}

// The application's event loop has ended (it quits): no event will be
// handled again, and no server is started.
bool& eventLoopEnded()
{
    // Raised by the aboutToQuit handler. It decides whether a waiter is resumed in place and
    // whether a new question is refused.
    static bool ended = false;
    return ended;
}

}  // namespace

// One question's answer and the coroutine waiting for it. The waiter is
// resumed from the event loop, never inside the process's signal that
// brought the answer: the code it resumes may ask again or end the session.
// Once the loop has ended, the questions still open end where they fail.
struct CorvelLanguageServerSession::Answer {
    // May be filled before anyone waits; `await_ready` then sees it and the coroutine goes on
    // without suspending.
    std::optional<Result> result;
    // Null until the coroutine suspends, and emptied again by `set`.
    std::coroutine_handle<> waiter;

    void set(Result value)
    {
        result = std::move(value);
        if (!waiter) {
            return;
        }
        // Moved to a local first, so that a second `set` finds no waiter and cannot resume the
        // same coroutine twice.
        const std::coroutine_handle<> handle = std::exchange(waiter, {});
        QCoreApplication* application = QCoreApplication::instance();
        if (eventLoopEnded() || !application || QCoreApplication::closingDown() ||
            !QMetaObject::invokeMethod(application, [handle] { handle.resume(); }, Qt::QueuedConnection)) {
            // Also reached when the call could not be queued: a handle that is never resumed would
            // leave its coroutine suspended for good.
            handle.resume();
        }
    }
};

namespace {

// Shares ownership of the answer, which therefore outlives both the `Pending` entry and the
// session while the coroutine waits.
struct AnswerAwaiter {
    std::shared_ptr<CorvelLanguageServerSession::Answer> answer;

    bool await_ready() const { return answer->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { answer->waiter = handle; }
    // Moves the result out, so one answer serves one awaiter.
    CorvelLanguageServerSession::Result await_resume() { return std::move(*answer->result); }
};

}  // namespace

struct CorvelLanguageServerSession::Pending {
    std::shared_ptr<Answer> answer;
    // The time limit; the session's timer event finds the question by it.
    QBasicTimer timer;
    // Kept in seconds for the log line and the error text; the timer itself runs in milliseconds.
    double timeLimitSeconds = 0;
};

// Names the first difference in a fixed order: when both the interpreter and the extra paths
// changed, only the interpreter is reported. The last text covers the fields not compared here,
// such as the node, script and server paths.
QString CorvelLanguageServerSession::Configuration::differenceFrom(const Configuration& other) const
{
    if (pythonPath != other.pythonPath) {
        return QStringLiteral("the interpreter changed");
    }
    if (projectSettings != other.projectSettings) {
        return QStringLiteral("the project's pyright settings changed");
    }
    if (extraPaths != other.extraPaths) {
        return QStringLiteral("the extra import paths changed");
    }
    return QStringLiteral("the toolchain changed");
}

CorvelLanguageServerSession::CorvelLanguageServerSession(Configuration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration))
{
    // Returns before the process is up. QProcess buffers what is written while it is starting, so
    // a question may follow at once.
    start();
}

CorvelLanguageServerSession::~CorvelLanguageServerSession()
{
    // `shutDown` leaves the open questions in the map. They are failed one by one afterwards,
    // since dropping the map alone would leave their coroutines suspended; each `complete` erases
    // its entry, which ends the loop.
    shutDown();
    while (!m_pending.empty()) {
        complete(m_pending.begin()->first, tl::unexpected(CorvelBoundedProcessError::cancelled().toCorvelError()));
    }
}

void CorvelLanguageServerSession::start()
{
    m_process = new QProcess(this);
    QStringList arguments{m_configuration.script, QStringLiteral("--serve")};
    if (m_configuration.pythonPath) {
        arguments << QStringLiteral("--python") << *m_configuration.pythonPath;
    }
    m_process->setProgram(m_configuration.node);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(m_configuration.projectPath);
    m_process->setProcessEnvironment(CorvelProcessEnvironment::scrubbed());
    // A group of its own, so that pyright ends with it; and no server outlives the application.
    m_process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CorvelLanguageServerSession::readAnswers);
    connect(m_process, &QProcess::readyReadStandardError, this, &CorvelLanguageServerSession::readErrors);
    connect(m_process, &QProcess::started, this, [this] {
        // Copied because QProcess gives 0 after the process ended. The copy is not reset, so
        // `processId` still names the last process.
        m_processID = m_process->processId();
        logServer(QStringLiteral("Started the language server of %1 (process %2)")
                .arg(m_configuration.projectPath)
                .arg(m_processID));
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        processEnded(status == QProcess::CrashExit ? QStringLiteral("was ended by a signal")
                                                   : QStringLiteral("exited with status %1").arg(code));
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A failed start brings no `finished` signal, so it is handled here. Other errors are left
        // alone: a crash, for one, is reported through `finished` as well.
        if (error == QProcess::FailedToStart) {
            processEnded(QStringLiteral("could not be started (%1)").arg(m_process->errorString()));
        }
    });
    m_process->start();
}

void CorvelLanguageServerSession::shutDown()
{
    if (!m_process) {
        return;
    }
    QProcess* process = m_process;
    // Cleared before the process is ended, so a second call returns at the top, as happens when
    // the destructor follows an explicit shutdown. Disconnecting then keeps late signals of the
    // dying process away from this session.
    m_process = nullptr;
    disconnect(process, nullptr, this, nullptr);
    const bool wasRunning = !m_ended;
    m_ended = true;
    if (process->state() != QProcess::NotRunning) {
        // The process object goes when its process has: deleting a running
        // one would block on it.
        endGroup(process);
    } else {
        process->deleteLater();
    }
    // `ended` is not emitted again when `processEnded` has already marked the end.
    if (wasRunning) {
        logServer(QStringLiteral("Shut down the language server of %1").arg(m_configuration.projectPath));
        Q_EMIT ended();
    }
}

void CorvelLanguageServerSession::processEnded(const QString& how)
{
    if (m_ended) {
        return;
    }
    // Answers and errors it wrote before it ended are read first.
    readAnswers();
    readErrors();
    // Set before the questions are completed: code resumed by one of them that asks again takes
    // the ended branch of `ask` and does not write to a dead process.
    m_ended = true;
    logServer(QStringLiteral("The language server of %1 %2").arg(m_configuration.projectPath, how), kolog_level::warning);
    // What the script left on standard error stands for the answers it did not give.
    const QString errors = KoJson::utf8OrEmpty(m_errors).trimmed();
    while (!m_pending.empty()) {
        complete(m_pending.begin()->first, Outcome{QByteArray(), errors});
    }
    if (m_process) {
        // This runs inside one of the process's own signals, so the object may go only after
        // control has returned to the event loop.
        m_process->deleteLater();
        m_process = nullptr;
    }
    Q_EMIT ended();
}

// Takes its arguments by value because the coroutine frame must own them. With no live process the
// answer is filled at once and nothing suspends; otherwise the question is entered in the map,
// written, and awaited.
QCoro::Task<CorvelLanguageServerSession::Result> CorvelLanguageServerSession::ask(
    QByteArray request, double timeLimitSeconds, std::shared_ptr<CorvelProcessCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled()) {
        co_return tl::unexpected(CorvelBoundedProcessError::cancelled().toCorvelError());
    }
    auto answer = std::make_shared<Answer>();
    if (m_ended || !m_process) {
        answer->set(Outcome{QByteArray(), KoJson::utf8OrEmpty(m_errors).trimmed()});
    } else {
        // Numbers start at 1 and are not reused within a session, so a late answer to a cancelled
        // question cannot be taken for the answer to a newer one.
        const qint64 id = ++m_nextID;
        auto pending = std::make_unique<Pending>();
        pending->answer = answer;
        pending->timeLimitSeconds = timeLimitSeconds;
        // 0.25 seconds becomes 250 ms. A negative limit becomes 0, and a huge one is held at the
        // largest int, because converting a double beyond that range is undefined.
        pending->timer.start(int(std::clamp(timeLimitSeconds * 1000, 0.0, double(std::numeric_limits<int>::max()))),
                             Qt::CoarseTimer, this);
        m_pending.emplace(id, std::move(pending));
        if (cancellation) {
            // The cancellation may outlive the session, so it holds it weakly. The callback only
            // queues the work; the pointer is tested when the event is handled, and a session gone
            // by then is skipped.
            QPointer<CorvelLanguageServerSession> self(this);
            cancellation->whenCancelled([self, id] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, id] {
                        if (self) {
                            self->cancelled(id);
                        }
                    },
                    Qt::QueuedConnection);
            });
        }
        // Question 7 with the request {"a":1} goes out as {"id":7,"request":{"a":1}}. The request
        // is inserted unparsed, so it must be complete JSON without a raw line break, which would
        // end the message early.
        m_process->write("{\"id\":" + QByteArray::number(id) + ",\"request\":" + request + "}\n");
        // Written now rather than at the event loop's next turn, which can be
        // tens of microseconds away: the server has nothing else to do.
        m_process->waitForBytesWritten(0);
    }
    // Nothing of the session is touched after this: it may be gone by then.
    // Awaited as a named awaiter: g++ 12 destroys a temporary one twice.
    AnswerAwaiter waiting{std::move(answer)};
    const Result result = co_await waiting;
    co_return result;
}

void CorvelLanguageServerSession::timerEvent(QTimerEvent* event)
{
    // A question's time limit ran out; a server has few open at once.
    for (const auto& [id, pending] : m_pending) {
        if (pending->timer.timerId() == event->timerId()) {
            // `timedOut` empties the map this loop is walking, so the handler must return right
            // after it.
            timedOut(id, pending->timeLimitSeconds);
            return;
        }
    }
    QObject::timerEvent(event);
}

void CorvelLanguageServerSession::readAnswers()
{
    if (!m_process) {
        return;
    }
    // Output arrives in pieces of any size: one read may bring several lines, or only part of one,
    // which then stays in the buffer.
    m_output += m_process->readAllStandardOutput();
    qsizetype start = 0;
    for (;;) {
        // Skips bytes searched before. If 50 bytes without a line end were left over and 30 more
        // arrive, the search begins at 50; once a line was cut off, `start` is the larger value
        // and takes over.
        const qsizetype end = m_output.indexOf('\n', std::max(start, m_scanned));
        if (end < 0) {
            break;
        }
        // The script writes {"id":N,"answer":{…}}: the answer's bytes are taken as they are.
        const QByteArray line = m_output.mid(start, end - start);
        start = end + 1;
        static const QByteArray prefix = "{\"id\":";
        static const QByteArray separator = ",\"answer\":";
        // The first match is the right one even if the answer contains the same text, because the
        // separator directly follows the number.
        const qsizetype at = line.indexOf(separator);
        if (!line.startsWith(prefix) || at < 0 || !line.endsWith('}')) {
            continue;
        }
        bool number = false;
        const qint64 id = line.mid(prefix.size(), at - prefix.size()).toLongLong(&number);
        if (number) {
            // For {"id":7,"answer":{"ok":true}} the prefix takes 6 bytes and `at` is 7, so the
            // number is "7". The separator's 10 bytes put `from` at 17, and of the 29 bytes the 11
            // from there are the answer, without the outer closing brace.
            const qsizetype from = at + separator.size();
            complete(id, Outcome{line.mid(from, line.size() - 1 - from), QString()});
        }
    }
    // What remains is an unfinished line already searched to its end, which is why the scan mark
    // becomes its full length.
    m_output.remove(0, start);
    m_scanned = m_output.size();
}

void CorvelLanguageServerSession::readErrors()
{
    if (!m_process) {
        return;
    }
    m_errors += m_process->readAllStandardError();
    // With 3900 bytes kept and 300 new ones, the oldest 200 are dropped.
    if (m_errors.size() > kErrorsKept) {
        m_errors = m_errors.right(kErrorsKept);
    }
}

// An unknown number is ignored. That is the normal course for an answer that arrives after its
// question was cancelled.
void CorvelLanguageServerSession::complete(qint64 id, Result result)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end()) {
        return;
    }
    // Taken out of the map before the answer is set: during quit the waiter is resumed inside
    // `set`, and what it runs must find the map without this entry.
    std::unique_ptr<Pending> pending = std::move(found->second);
    m_pending.erase(found);
    pending->timer.stop();
    pending->answer->set(std::move(result));
}

void CorvelLanguageServerSession::timedOut(qint64 id, double seconds)
{
    if (m_pending.find(id) == m_pending.end()) {
        return;
    }
    logServer(QStringLiteral("The language server of %1 did not answer within %2 seconds; ending it")
            .arg(m_configuration.projectPath)
            .arg(seconds),
        kolog_level::warning);
    complete(id, tl::unexpected(CorvelBoundedProcessError::timedOut(QFileInfo(m_configuration.node).fileName(), seconds)
                                    .toCorvelError()));
    // Stuck on that question, it would not answer the next ones either.
    shutDown();
    // The questions behind the stuck one fail with the same error, quoting the limit of the one
    // that ran out.
    while (!m_pending.empty()) {
        complete(m_pending.begin()->first, tl::unexpected(CorvelBoundedProcessError::timedOut(
                                                              QFileInfo(m_configuration.node).fileName(), seconds)
                                                              .toCorvelError()));
    }
}

// Tells the server to drop the question but does not wait for a reply: the waiter fails right
// away. Unlike after a time limit, the process stays up for the other questions.
void CorvelLanguageServerSession::cancelled(qint64 id)
{
    if (m_pending.find(id) == m_pending.end()) {
        return;
    }
    if (m_process) {
        m_process->write("{\"cancel\":" + QByteArray::number(id) + "}\n");
    }
    complete(id, tl::unexpected(CorvelBoundedProcessError::cancelled().toCorvelError()));
}

// ---- the servers of the open projects -----------------------------------------

CorvelLanguageServers::CorvelLanguageServers(QObject* parent) : QObject(parent)
{
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // Raised before the sessions are shut down, because from here on a queued resumption
            // would find no loop to run it.
            eventLoopEnded() = true;
            shutDownAll();
        });
    }
}

CorvelLanguageServers& CorvelLanguageServers::shared()
{
    // The application has to exist at the first call: it becomes the parent, and its quit signal
    // is connected only in the constructor.
    static CorvelLanguageServers* servers = new CorvelLanguageServers(QCoreApplication::instance());
    return *servers;
}

// The token points to no object; its deleter does the work, running when the last copy goes, even
// though the pointer is null. Holding a project does not start its server, the first question
// does.
std::shared_ptr<void> CorvelLanguageServers::hold(const QString& projectPath, InterpreterSource interpreter)
{
    const QString key = projectKey(projectPath);
    Holds& holds = m_holds[key];
    holds.count += 1;
    // The newest holder's source replaces the earlier one, so two windows on one project share the
    // source given last.
    holds.interpreter = std::move(interpreter);
    QPointer<CorvelLanguageServers> self(this);
    return std::shared_ptr<void>(nullptr, [self, key](void*) {
        if (self) {
            self->release(key);
        }
    });
}

void CorvelLanguageServers::release(const QString& key)
{
    const auto found = m_holds.find(key);
    if (found == m_holds.end()) {
        return;
    }
    // With two windows open the first to close takes the count from 2 to 1 and the server stays;
    // the second takes it to 0 and ends it.
    if (--found->count > 0) {
        return;
    }
    m_holds.erase(found);
    if (CorvelLanguageServerSession* session = m_sessions.take(key)) {
        logServer(QStringLiteral("The last window of %1 closed").arg(key));
        // The session has left the map and its deletion is queued before `shutDown` emits `ended`,
        // so a listener that asks again gets a new session.
        session->deleteLater();
        session->shutDown();
    }
}

QString CorvelLanguageServers::projectSettings(const QString& projectPath)
{
    // Looked at before every question: a stat each, without the local-time
    // conversion of a file time.
    QStringList parts;
    for (const QString& name : {QStringLiteral("pyrightconfig.json"), QStringLiteral("pyproject.toml")}) {
        struct stat file {};
        if (::stat(QFile::encodeName(projectPath + u'/' + name).constData(), &file) != 0) {
            // A missing file has a mark of its own, so creating or deleting one changes the text
            // and thereby restarts the server.
            parts << name + QStringLiteral(":-");
            continue;
        }
        // A 120-byte file changed 5 ns after second 1700000000 gives
        // "pyproject.toml:120:1700000000.000000005"; the nanoseconds are padded to nine digits.
        parts << QStringLiteral("%1:%2:%3.%4")
                     .arg(name)
                     .arg(qint64(file.st_size))
                     .arg(qint64(file.st_mtim.tv_sec))
                     .arg(qint64(file.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'));
    }
    return parts.join(u' ');
}

CorvelLanguageServerSession* CorvelLanguageServers::session(const QString& projectPath) const
{
    CorvelLanguageServerSession* session = m_sessions.value(projectKey(projectPath));
    // An ended session can stay in the map until the next question replaces it, so being listed
    // does not mean it runs.
    return session && session->isRunning() ? session : nullptr;
}

CorvelLanguageServerSession* CorvelLanguageServers::sessionFor(const CorvelLanguageServerSession::Configuration& wanted)
{
    const QString key = projectKey(wanted.projectPath);
    QPointer<CorvelLanguageServerSession> current = m_sessions.value(key);
    if (current && current->isRunning() && current->configuration() == wanted) {
        return current;
    }
    if (current && current->isRunning()) {
        logServer(QStringLiteral("Restarting the language server of %1: %2")
                .arg(key, wanted.differenceFrom(current->configuration())));
    } else if (current || m_sessions.contains(key)) {
        // The entry exists but its session ended or is already deleted. A project's first question
        // has no entry and logs nothing.
        logServer(QStringLiteral("Restarting the language server of %1 after it ended").arg(key));
    }
    if (current) {
        // Questions still open on the old session fail as cancelled once its queued deletion runs.
        current->deleteLater();
        current->shutDown();
    }
    auto* session = new CorvelLanguageServerSession(wanted, this);
    m_sessions.insert(key, session);
    return session;
}

QCoro::Task<CorvelLanguageServers::Result> CorvelLanguageServers::ask(
    CorvelBundledLanguageServerClient::Request request, QString node, QString script,
    std::shared_ptr<CorvelProcessCancellation> cancellation)
{
    if (eventLoopEnded()) {
        co_return tl::unexpected(CorvelBoundedProcessError::cancelled().toCorvelError());
    }
    const QString key = projectKey(request.projectPath);
    CorvelLanguageServerSession::Configuration wanted;
    wanted.node = node;
    wanted.script = script;
    wanted.projectPath = key;
    wanted.serverPath = request.serverPath;
    wanted.extraPaths = request.extraPaths;
    // Asked anew for each question, so a changed setting shows up as a different configuration.
    // Without a hold the path stays unset and the server starts without "--python".
    if (const auto found = m_holds.constFind(key); found != m_holds.cend() && found->interpreter) {
        wanted.pythonPath = found->interpreter();
    }
    wanted.projectSettings = projectSettings(key);
    CorvelLanguageServerSession* session = sessionFor(wanted);
    // The task runs up to its first wait within this call, so the raw session pointer is used
    // before anything else can delete the session.
    auto asking = session->ask(request.encoded(), CorvelBundledLanguageServerClient::timeLimit(), std::move(cancellation));
    co_return co_await asking;
}

void CorvelLanguageServers::shutDownAll()
{
    const auto sessions = m_sessions.values();
    // Emptied before the loop, which walks a copy: listeners of `ended` may change the map. The
    // holds stay, so a later question still finds its interpreter source.
    m_sessions.clear();
    for (const QPointer<CorvelLanguageServerSession>& session : sessions) {
        if (session) {
            session->deleteLater();
            session->shutDown();
        }
    }
}

#include "moc_CorvelLanguageServerSession.cpp"
