/*
 * Runs Python programs, project tasks and coverage as child processes for the helper's clients. A
 * plan function checks the request and builds the launch, then startJob() registers a Job and
 * starts its process. Buffered work answers once, from finishBuffered(), when the process ends. A
 * streaming run answers at once with a run id, which the client then uses to read output by
 * cursors, send input and close the run. Signal handlers and waiting reads keep a job's key, not
 * its pointer, and look it up in m_jobs again, because the job may have been discarded meanwhile.
 * A timer closes streaming runs that no client has touched for too long.
 */
#include "CorvelHelperRunService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperCoverageRun.h"
#include "CorvelHelperLongPoll.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelXPCWireJson.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>

// One child process and what is needed to answer for it. m_jobs owns the Job, while `process` and
// `reads` are Qt children of the service and are released in discard(), not by the destructor
// below.
struct CorvelHelperRunService::Job {
    quint64 key = 0;
    // Chosen by the client and empty when it sent none; stopProcess() finds the job by it.
    QString requestID;
    QString runID;  // streaming runs only
    bool streaming = false;
    // Set by closeJob(). It hides the run from findStreaming() while its process is still ending,
    // and tells the finished handler to discard the job.
    bool closed = false;
    CorvelHelperInterpreter interpreter;
    CorvelHelperResponder responder;  // buffered work: whom to answer at the end
    CorvelHelperProcess* process = nullptr;
    CorvelHelperLongPoll* reads = nullptr;  // streaming runs only
    QTimer* gathering = nullptr;             // streaming runs only; wakes `reads`
    qint64 waitingFrom = 0;                  // the cursors of the read waiting, summed
    // Restarted when a read or an input finds the run; sweepIdleRuns() measures idleness by it.
    QElapsedTimer touched;
    QString coverageReportFolder;  // coverage runs only; removed with the job

    // Runs whenever the job leaves m_jobs, also when the service itself is destroyed, so the
    // report folder doesn't depend on the run ending normally.
    ~Job()
    {
        if (!coverageReportFolder.isEmpty()) {
            QDir(coverageReportFolder).removeRecursively();
        }
    }
};

namespace {

const QString kDroppedMarker = QStringLiteral("… earlier output was dropped …\n");

// A start offset above 0 means that the buffer no longer holds the beginning. With an offset of
// 4096 the marker line comes before the text; with 0 the text stands alone. Bytes that aren't
// valid UTF-8 become replacement characters.
QString outputText(const CorvelHelperOutputBuffer& buffer)
{
    const QString text = QString::fromUtf8(buffer.kept());
    return buffer.startOffset() > 0 ? kDroppedMarker + text : text;
}

using PlanResult = tl::expected<CorvelHelperRunService::Plan, CorvelHelperRunService::PlanError>;

// The false marks a well-formed request that can't be carried out. Body-table failures pass true
// instead, and the callers turn that into a 400.
PlanResult userError(const QString& message)
{
    return tl::unexpected(CorvelHelperRunService::PlanError{false, message});
}

// What every plan shares: the project folder, the interpreter, the folder
// the child starts in and its environment.
PlanResult commonPlan(const QString& projectPath, const std::optional<QString>& customInterpreterPath,
                      const std::optional<QString>& workingDirectory, const QMap<QString, QString>& variables,
                      const QStringList& arguments)
{
    // The first problem found is the one reported. The caller still has to fill in
    // launch.arguments, which stay empty here.
    if (auto problem = CorvelHelperRequestBody::folderProblem(projectPath, QStringLiteral("project folder"))) {
        return userError(*problem);
    }
    if (workingDirectory) {
        if (auto problem = CorvelHelperRequestBody::folderProblem(*workingDirectory, QStringLiteral("working directory"))) {
            return userError(*problem);
        }
    }
    std::optional<QString> custom;
    if (customInterpreterPath) {
        custom = CorvelHelperRequestBody::absolutePath(*customInterpreterPath);
        if (!custom) {
            return userError(QStringLiteral("The custom interpreter path \"%1\" is not an absolute path.").arg(*customInterpreterPath));
        }
    }
    if (auto problem = CorvelHelperChildEnvironment::invalidVariable(variables)) {
        return userError(*problem);
    }
    // Program arguments reach a process as NUL-terminated strings, so a NUL inside one would cut
    // it short.
    if (std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) { return argument.contains(QChar(0)); })) {
        return userError(QStringLiteral("A program argument contains a NUL character."));
    }
    // cleanPath gives the resolver one spelling of the folder: "/a/b/../c/" becomes "/a/c".
    // `custom` is none when the request named no interpreter.
    auto interpreter = CorvelHelperPythonEnvironment::resolve(QDir::cleanPath(projectPath), custom);
    if (!interpreter) {
        return userError(interpreter.error());
    }
    CorvelHelperRunService::Plan plan;
    plan.interpreter = *interpreter;
    plan.launch.program = interpreter->pythonExecutable;
    // Without a working directory of its own the program starts in the project folder.
    plan.launch.workingDirectory = QDir::cleanPath(workingDirectory.value_or(projectPath));
    plan.launch.environment = CorvelHelperChildEnvironment::forPython(interpreter->virtualEnvironment, variables);
    return plan;
}

}  // namespace

CorvelHelperRunService::CorvelHelperRunService(QObject* parent)
    : QObject(parent)
{
    // One look a minute is enough, but a run can stay up to about a minute past its idle limit.
    m_sweep.setInterval(60 * 1000);
    connect(&m_sweep, &QTimer::timeout, this, &CorvelHelperRunService::sweepIdleRuns);
    m_sweep.start();
}

// Defined here because destroying m_jobs deletes Jobs, which needs the complete type, and Job is
// defined in this file.
CorvelHelperRunService::~CorvelHelperRunService() = default;

// Turns a task name into the arguments for "python -m ...". The names are a fixed list, so a
// client can't name another module through `task`; an unknown name gives none.
std::optional<QStringList> CorvelHelperRunService::projectTaskArguments(const QString& task, const QStringList& extra)
{
    // For the tools that want a path. "ruff" without extras becomes "-m ruff check ."; with "src"
    // it becomes "-m ruff check src". Extras replace the dot even when they are options and not
    // paths.
    const QStringList orDot = extra.isEmpty() ? QStringList{QStringLiteral(".")} : extra;
    if (task == QLatin1String("compile")) {
        // The value after -x is a regular expression, and compileall skips files whose path
        // matches it. Here the extras are added after the dot and don't replace it.
        return QStringList{QStringLiteral("-m"), QStringLiteral("compileall"), QStringLiteral("-q"), QStringLiteral("-x"),
                           QStringLiteral("\\.venv|\\.git|__pycache__"), QStringLiteral(".")}
             + extra;
    }
    if (task == QLatin1String("test")) {
        return QStringList{QStringLiteral("-m"), QStringLiteral("pytest")} + extra;
    }
    if (task == QLatin1String("ruff")) {
        return QStringList{QStringLiteral("-m"), QStringLiteral("ruff"), QStringLiteral("check")} + orDot;
    }
    if (task == QLatin1String("mypy")) {
        return QStringList{QStringLiteral("-m"), QStringLiteral("mypy")} + orDot;
    }
    if (task == QLatin1String("analyze")) {
        return QStringList{QStringLiteral("-m"), QStringLiteral("pyright"), QStringLiteral("--outputjson")} + orDot;
    }
    if (task == QLatin1String("package")) {
        return QStringList{QStringLiteral("-m"), QStringLiteral("build")} + extra;
    }
    return std::nullopt;
}

tl::expected<CorvelHelperRunService::Plan, CorvelHelperRunService::PlanError>
CorvelHelperRunService::planPythonRun(const QJsonObject& object)
{
    using Body = CorvelHelperRequestBody;
    struct Run {
        QString code;
        QString projectPath;
        QStringList arguments;
        std::optional<QString> workingDirectory;
        QMap<QString, QString> variables;
        std::optional<QString> script;
        std::optional<QString> module;
        std::optional<QString> custom;
        std::optional<QString> requestID;
        // The run's label: a file's name, never a path.
        std::optional<QString> filename;
    };
    // Static, so the table is built on the first call and reused. Its order decides which key is
    // named when several are missing.
    static const Body::Fields<Run> fields{
        Body::required("code", &Run::code),
        Body::required("projectPath", &Run::projectPath),
        Body::defaulted("arguments", &Run::arguments),
        Body::optionalText("workingDirectoryPath", &Run::workingDirectory),
        Body::defaulted("environmentVariables", &Run::variables),
        Body::optionalText("scriptRelativePath", &Run::script),
        Body::optionalText("moduleName", &Run::module),
        Body::optionalText("customInterpreterPath", &Run::custom),
        Body::optionalText("requestID", &Run::requestID),
        Body::optionalText("filename", &Run::filename)};
    const auto request = Body::decode(fields, object);
    if (!request) {
        return tl::unexpected(PlanError{true, request.error()});
    }
    // Structured bindings go by position. These names must follow the order of Run's members:
    // swapping two of the same type, such as `script` and `module`, would compile and mix up their
    // values.
    const auto& [code, projectPath, arguments, workingDirectory, variables, script, module, custom, requestID, filename] =
        *request;
    if (filename && !CorvelHelperRequestBody::isFileName(*filename)) {
        return userError(QStringLiteral("The file name \"%1\" is not the name of a file.").arg(*filename));
    }
    auto plan = commonPlan(projectPath, custom, workingDirectory, variables, arguments);
    if (!plan) {
        return plan;
    }
    // commonPlan() looks for NUL in the arguments only, and the code may become an argument of
    // "-c" below. The check applies even if a module or script ends up being run.
    if (code.contains(QChar(0))) {
        return userError(QStringLiteral("The program text contains a NUL character."));
    }
    // A module or the script file on disk when the request names one, so
    // that sys.path, __file__ and tracebacks are the program's own; the code
    // text otherwise.
    QStringList target;
    // The module wins over the script, and the script over the code. A module name that isn't
    // valid fails the request and doesn't fall back to the others.
    if (module) {
        if (!CorvelHelperRequestBody::isModuleName(*module)) {
            return userError(QStringLiteral("The module name \"%1\" is not valid.").arg(*module));
        }
        target = {QStringLiteral("-m"), *module};
    } else if (const QString file = script ? QDir(projectPath).absoluteFilePath(*script) : QString();
               !file.isEmpty() && QFileInfo(file).isFile()) {
        target = {QDir::cleanPath(file)};
    } else if (!code.isEmpty()) {
        // Also reached when a script is named but is no file on disk: the code text sent along
        // runs in its place. The error about the missing script therefore needs the code to be
        // empty as well.
        target = {QStringLiteral("-c"), code};
    } else if (script) {
        return userError(QStringLiteral("The script %1 does not exist.").arg(*script));
    } else {
        return userError(QStringLiteral("The request names no program to run."));
    }
    // The target has to come first, because Python stops reading its own options there and hands
    // the rest to the program. Module "app.main" with "--port" and "80" gives "-m app.main --port
    // 80".
    plan->launch.arguments = target + arguments;
    // A run without an id is kept with an empty one, which stopProcess() never matches.
    plan->requestID = requestID.value_or(QString());
    return plan;
}

tl::expected<CorvelHelperRunService::Plan, CorvelHelperRunService::PlanError>
CorvelHelperRunService::planProjectTask(const QJsonObject& object)
{
    using Body = CorvelHelperRequestBody;
    struct Task {
        QString projectPath;
        QString task;
        QStringList extra;
        std::optional<QString> custom;
        std::optional<QString> requestID;
    };
    static const Body::Fields<Task> fields{
        Body::required("projectPath", &Task::projectPath),
        Body::required("task", &Task::task),
        Body::defaulted("arguments", &Task::extra),
        Body::optionalText("customInterpreterPath", &Task::custom),
        Body::optionalText("requestID", &Task::requestID)};
    const auto request = Body::decode(fields, object);
    if (!request) {
        return tl::unexpected(PlanError{true, request.error()});
    }
    const auto& [projectPath, task, extra, custom, requestID] = *request;
    // An unknown task is refused before the folder and the interpreter are looked at.
    const auto arguments = projectTaskArguments(task, extra);
    if (!arguments) {
        return userError(QStringLiteral("\"%1\" is not a project task.").arg(task));
    }
    // `extra` is passed for the NUL check only; the arguments to launch are the ones built above,
    // which already contain it.
    auto plan = commonPlan(projectPath, custom, std::nullopt, {}, extra);
    if (!plan) {
        return plan;
    }
    plan->launch.arguments = *arguments;
    plan->requestID = requestID.value_or(QString());
    return plan;
}

tl::expected<CorvelHelperRunService::Plan, CorvelHelperRunService::PlanError>
CorvelHelperRunService::planCoverage(const QJsonObject& object)
{
    using Body = CorvelHelperRequestBody;
    struct Coverage {
        QString projectPath;
        bool usePytest = false;
        std::optional<QString> currentFile;
        std::optional<QString> custom;
        std::optional<QString> requestID;
    };
    static const Body::Fields<Coverage> fields{
        Body::required("projectPath", &Coverage::projectPath),
        Body::required("usePytest", &Coverage::usePytest),
        Body::optionalText("currentFilePath", &Coverage::currentFile),
        Body::optionalText("customInterpreterPath", &Coverage::custom),
        Body::optionalText("requestID", &Coverage::requestID)};
    const auto request = Body::decode(fields, object);
    if (!request) {
        return tl::unexpected(PlanError{true, request.error()});
    }
    const auto& [projectPath, usePytest, currentFile, custom, requestID] = *request;
    auto plan = commonPlan(projectPath, custom, std::nullopt, {}, {});
    if (!plan) {
        return plan;
    }
    // The steps are worked out from the cleaned folder in the plan, which is the project folder
    // because no working directory was passed.
    const auto steps = CorvelHelperCoverageRun::steps(plan->launch.workingDirectory, usePytest, currentFile);
    if (!steps.steps) {
        return userError(steps.problem);
    }
    // Not complete yet: runCoverage() appends the argument with the steps and the report's path
    // once it has made the report folder.
    plan->launch.arguments = {QStringLiteral("-c"), CorvelHelperCoverageRun::driverProgram()};
    plan->requestID = requestID.value_or(QString());
    plan->coverageSteps = steps.steps;
    return plan;
}

// Registers and starts one job. Returns null when the job is already gone after start(), so
// callers must not assume that a job exists.
CorvelHelperRunService::Job* CorvelHelperRunService::startJob(Plan plan, bool streaming, const CorvelHelperResponder& responder)
{
    auto owned = std::make_unique<Job>();
    Job* job = owned.get();
    job->key = m_nextKey++;
    job->requestID = plan.requestID;
    job->coverageReportFolder = plan.coverageReportFolder;
    job->streaming = streaming;
    job->interpreter = plan.interpreter;
    job->responder = responder;
    job->touched.start();
    job->process = new CorvelHelperProcess(this);
    // The handlers below capture this number. A captured Job pointer could outlive the job.
    const quint64 key = job->key;
    if (streaming) {
        job->runID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        job->reads = new CorvelHelperLongPoll(this);
        // A child of `reads`, so deleting that object in discard() deletes the timer too.
        job->gathering = new QTimer(job->reads);
        // Lets small pieces of output collect for a moment and then wakes the waiting reads once,
        // instead of once for each piece.
        job->gathering->setSingleShot(true);
        job->gathering->setInterval(kGatherMilliseconds);
        connect(job->gathering, &QTimer::timeout, job->reads, &CorvelHelperLongPoll::wakeAll);
        connect(job->process, &CorvelHelperProcess::outputAvailable, this, [this, key] {
            auto found = m_jobs.find(key);
            if (found != m_jobs.end()) {
                gatherOutput(*found->second);
            }
        });
        // A finished run stays in m_jobs so that the client can still fetch the remaining output
        // and the exit code. It is discarded here only if it was closed before it ended.
        connect(job->process, &CorvelHelperProcess::finished, this, [this, key] {
            auto found = m_jobs.find(key);
            if (found == m_jobs.end()) {
                return;
            }
            found->second->gathering->stop();
            found->second->reads->wakeAll();
            if (found->second->closed) {
                discard(key);
            }
        });
    } else {
        connect(job->process, &CorvelHelperProcess::finished, this, [this, key] { finishBuffered(key); });
    }
    // Must come before start(): a signal emitted during start() finds the job only if it is in the
    // map. `job` stays valid after the move, since the unique_ptr hands over the same object.
    m_jobs.emplace(key, std::move(owned));

    // A streaming run can be sent input later through input(); a buffered one has no request for
    // that.
    plan.launch.keepsInputOpen = streaming;
    // A buffered run's result is only read within the client's request
    // limit; a streaming run lasts until it ends or is stopped.
    plan.launch.timeLimitMilliseconds = streaming ? 0 : kRunTimeLimitMilliseconds;
    ALog.generic_log(QStringLiteral("[Helper] Starting %1 in %2").arg(plan.launch.program, plan.launch.workingDirectory),
                     kolog_level::debug);
    job->process->start(plan.launch);
    // If a buffered process ends inside start(), finishBuffered() has already answered and
    // discarded the job, and `job` would dangle.
    return m_jobs.count(key) ? job : nullptr;
}

void CorvelHelperRunService::runBuffered(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    startBuffered(planPythonRun(body), responder);
}

void CorvelHelperRunService::runProjectTask(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    startBuffered(planProjectTask(body), responder);
}

void CorvelHelperRunService::runCoverage(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    auto plan = planCoverage(body);
    if (plan) {
        // Made only after the plan has passed its checks, so a refused request leaves no folder
        // behind.
        const auto folder = CorvelHelperCoverageRun::makeReportFolder();
        if (!folder) {
            responder.send(200, CorvelHelperResponder::notStartedBody(
                                    QStringLiteral("The helper could not make a folder for the coverage report.")));
            return;
        }
        // Follows "-c" and the driver text in the arguments, so the driver program receives it as
        // its own argument.
        plan->launch.arguments.append(CorvelHelperCoverageRun::driverArgument(
            *plan->coverageSteps, *folder + QLatin1Char('/') + CorvelHelperCoverageRun::reportFileName()));
        // Hands the folder over to the job, whose destructor removes it.
        plan->coverageReportFolder = *folder;
    }
    startBuffered(std::move(plan), responder);
}

// A malformed request gets 400. One that can't be carried out gets 200 with exit code -1 and the
// message as stderr, so the client can show it like a program's own error.
void CorvelHelperRunService::startBuffered(tl::expected<Plan, PlanError> plan, const CorvelHelperResponder& responder)
{
    if (!plan) {
        if (plan.error().malformed) {
            responder.sendBadRequest(plan.error().message);
        } else {
            responder.send(200, CorvelHelperResponder::notStartedBody(plan.error().message));
        }
        return;
    }
    // The returned pointer isn't needed, as finishBuffered() sends the reply when the process
    // ends.
    startJob(std::move(*plan), false, responder);
}

void CorvelHelperRunService::finishBuffered(quint64 key)
{
    auto found = m_jobs.find(key);
    if (found == m_jobs.end()) {
        return;
    }
    const Job& job = *found->second;
    const CorvelHelperProcess& process = *job.process;
    CorvelHelperRecords::RunResponse reply;
    // -1 stands for a process that has no exit code.
    reply.exitCode = process.exitCode().value_or(-1);
    // A program that was asked to stop doesn't count as successful, even if it then exits with 0.
    reply.ok = reply.exitCode == 0 && !process.stopRequested();
    reply.stdoutText = outputText(process.standardOutput());
    reply.stderrText = outputText(process.standardError());
    reply.environmentVariables = CorvelHelperChildEnvironment::pythonRunVariables(job.interpreter.virtualEnvironment);
    CorvelHelperPythonEnvironment::setInterpreter(reply, job.interpreter);
    if (!job.coverageReportFolder.isEmpty()) {
        // Has to be read before discard(), which deletes the report folder along with the job.
        reply.coverageJSON = CorvelHelperCoverageRun::readReport(job.coverageReportFolder);
    }
    job.responder.send(200, reply.toJson());
    // Must stay last: `job` and `process` refer to what it releases.
    discard(key);
}

void CorvelHelperRunService::startStreaming(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    auto plan = planPythonRun(body);
    if (!plan) {
        if (plan.error().malformed) {
            responder.sendBadRequest(plan.error().message);
        } else {
            responder.sendFailure(plan.error().message);
        }
        return;
    }
    // Copied because the plan is moved into startJob() on the next line and the reply still needs
    // the interpreter.
    const CorvelHelperInterpreter interpreter = plan->interpreter;
    Job* job = startJob(std::move(*plan), true, responder);
    if (!job) {
        responder.sendFailure(QStringLiteral("The program could not be started."));
        return;
    }
    // The run id in this reply is what read(), input() and close() look the run up by.
    QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("runID"), job->runID}};
    CorvelHelperPythonEnvironment::insertInterpreter(reply, interpreter);
    responder.send(200, reply);
}

// A closed run counts as not found even while its process is still ending.
CorvelHelperRunService::Job* CorvelHelperRunService::findStreaming(const QString& runID)
{
    for (auto& [key, job] : m_jobs) {
        if (job->streaming && !job->closed && job->runID == runID) {
            return job.get();
        }
    }
    return nullptr;
}

// The lookup for requests that show interest in a run: it answers the failure itself and restarts
// the idle clock, so a client that keeps polling keeps its run. close() uses findStreaming()
// directly, because there an unknown run is no failure.
CorvelHelperRunService::Job* CorvelHelperRunService::streamingRun(const QString& runID,
                                                                  const CorvelHelperResponder& responder)
{
    Job* job = findStreaming(runID);
    if (!job) {
        responder.sendFailure(QStringLiteral("The run was not found."));
        return nullptr;
    }
    job->touched.restart();
    return job;
}

QByteArray CorvelHelperRunService::readReply(const Job& job, const ReadRequest& read) const
{
    const qint64 stdoutCursor = read.stdoutCursor;
    const qint64 stderrCursor = read.stderrCursor;
    const CorvelHelperProcess& process = *job.process;
    // Cursors are byte offsets into each stream, and one read returns a limited piece of each.
    // Suppose the program has ended with 1500 bytes of stdout and this read reaches 1000:
    // "running" is still true. The next read, from 1000 to 1500, says false if stderr is read to
    // its end as well.
    const auto out = process.standardOutput().range(stdoutCursor, kReadChunkBytes);
    const auto err = process.standardError().range(stderrCursor, kReadChunkBytes);
    // Running until the program has ended and this read reaches the end of
    // both streams, so a reader that stops at "running": false misses nothing.
    const bool running = !process.hasFinished() || out.nextCursor < process.standardOutput().endOffset()
                      || err.nextCursor < process.standardError().endOffset();
    QJsonObject small{{QStringLiteral("ok"), true}, {QStringLiteral("running"), running}};
    // The key is left out when neither stream was truncated.
    if (out.truncated || err.truncated) {
        small.insert(QStringLiteral("truncated"), true);
    }
    CorvelHelperPythonEnvironment::insertInterpreter(small, job.interpreter);
    // Up to a megabyte of each stream: as the program wrote it after the
    // JSON when the reader asks so, else written as Base64 straight into
    // the reply, not through a QJsonObject of UTF-16 text.
    CorvelXPCWire::JsonObjectWriter reply;
    for (auto it = small.constBegin(); it != small.constEnd(); ++it) {
        reply.add(it.key(), it.value());
    }
    if (!read.outputAsBytes) {
        reply.addBase64(QStringLiteral("stdout"), process.standardOutput().bytes(out));
        reply.addBase64(QStringLiteral("stderr"), process.standardError().bytes(err));
    }
    reply.addInteger(QStringLiteral("stdoutCursor"), out.nextCursor);
    reply.addInteger(QStringLiteral("stderrCursor"), err.nextCursor);
    // Sent only together with "running": false, so it arrives with the last of the output. A
    // process without an exit code leaves the key out.
    if (!running && process.exitCode()) {
        reply.addInteger(QStringLiteral("exitCode"), *process.exitCode());
    }
    if (read.outputAsBytes) {
        // Straight from the kept pieces into the reply.
        QByteArray body = CorvelHelperRecords::OutputBytes::start(std::move(reply), out.size(), err.size());
        // stdout before stderr, the same order in which their sizes were given to start().
        process.standardOutput().appendTo(body, out);
        process.standardError().appendTo(body, err);
        return body;
    }
    return reply.write();
}

// Answers at once when there is enough to say, otherwise leaves a callback with the job's long
// poll and returns without a reply.
void CorvelHelperRunService::read(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Read {
        qint64 stdoutCursor = 0;
        qint64 stderrCursor = 0;
        qint64 wait = 0;
        QString runID;
        QString output;  // "bytes": the output after the reply's JSON (OutputBytes)
    };
    static const Body::Fields<Read> fields{
        Body::defaulted("stdoutCursor", &Read::stdoutCursor),
        Body::defaulted("stderrCursor", &Read::stderrCursor),
        Body::defaulted("waitMilliseconds", &Read::wait),
        Body::required("runID", &Read::runID),
        Body::defaulted("output", &Read::output)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    // Only the exact text "bytes" selects raw output; another value, or none, gives Base64.
    const ReadRequest reading{request->stdoutCursor, request->stderrCursor, request->output == QLatin1String("bytes")};
    const qint64 stdoutCursor = reading.stdoutCursor;
    const qint64 stderrCursor = reading.stderrCursor;
    const qint64 wait = request->wait;
    Job* job = streamingRun(request->runID, responder);
    if (!job) {
        return;
    }
    const CorvelHelperProcess& process = *job->process;
    // Each stream is held at 0 separately, so a cursor past the end of one can't hide output of
    // the other. With stdout ending at 500 and its cursor at 900, and stderr ending at 300 and its
    // cursor at 100, the sum is 0 + 200 = 200, not -200.
    const qint64 unread = std::max<qint64>(process.standardOutput().endOffset() - stdoutCursor, 0)
                        + std::max<qint64>(process.standardError().endOffset() - stderrCursor, 0);
    // A finished process must be answered here, because its finished signal has already passed and
    // would not wake a waiting read.
    if (process.hasFinished() || unread >= kGatherBytes || wait <= 0) {
        responder.sendJsonText(200, readReply(*job, reading));
        return;
    }
    const quint64 key = job->key;
    // One value per job: if two reads wait at the same time, the cursors of the later one count.
    job->waitingFrom = stdoutCursor + stderrCursor;
    // Output that is already there may not be followed by another signal, so the timer is started
    // now. Otherwise this read could wait its full time for bytes that already exist.
    if (unread > 0 && !job->gathering->isActive()) {
        job->gathering->start();
    }
    // The upper limit also keeps the cast to int in range, since the request may carry an integer
    // as large as 9e15.
    job->reads->wait(static_cast<int>(std::min<qint64>(wait, kMaxReadWaitMilliseconds)),
                     [this, key, responder, reading] {
                         auto found = m_jobs.find(key);
                         if (found == m_jobs.end()) {
                             responder.sendFailure(QStringLiteral("The run was not found."));
                             return;
                         }
                         responder.sendJsonText(200, readReply(*found->second, reading));
                     });
}

void CorvelHelperRunService::gatherOutput(Job& job)
{
    if (job.reads->waiterCount() == 0) {
        return;  // the next read finds the output itself
    }
    const CorvelHelperProcess& process = *job.process;
    // With cursors 100 and 20 waitingFrom is 120; once the streams end at 400 and 50, the new
    // output is 450 - 120 = 330 bytes. From kGatherBytes on, the readers are woken without waiting
    // for the timer.
    if (process.standardOutput().endOffset() + process.standardError().endOffset() - job.waitingFrom >= kGatherBytes) {
        job.gathering->stop();
        // A running timer is not restarted below, since a steady trickle of output would then keep
        // putting the reply off.
        job.reads->wakeAll();
    } else if (!job.gathering->isActive()) {
        job.gathering->start();
    }
}

void CorvelHelperRunService::input(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Input {
        QByteArray bytes;
        QString runID;
    };
    static const Body::Fields<Input> fields{Body::required("input", &Input::bytes), Body::required("runID", &Input::runID)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    Job* job = streamingRun(request->runID, responder);
    if (!job) {
        return;
    }
    // False is reported to the user as a program that has ended; the run itself stays readable.
    if (!job->process->writeInput(request->bytes)) {
        responder.sendFailure(QStringLiteral("The program has already ended."));
        return;
    }
    responder.sendOk();
}

void CorvelHelperRunService::close(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    const auto runID = Body::read(Body::textKey("runID"), object, responder);
    if (!runID) {
        return;
    }
    // An unknown run also gets ok, so closing twice, or after the idle sweep has closed the run,
    // is no error.
    if (Job* job = findStreaming(runID->text)) {
        closeJob(job);
    }
    responder.sendOk();
}

void CorvelHelperRunService::closeJob(Job* job)
{
    // Set before stop(), so that the finished handler sees it and discards the job even if the
    // process ends during that call.
    job->closed = true;
    // No further finished signal will come for such a process, so the job has to be discarded
    // here.
    if (job->process->hasFinished()) {
        discard(job->key);
        return;
    }
    // Readers still waiting learn the state now; the run is forgotten once it has ended.
    job->reads->wakeAll();
    // `job` must not be used after this call, because the finished handler may already have
    // discarded it.
    job->process->stop();
}

void CorvelHelperRunService::stopProcess(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    const auto request = Body::read(Body::textKey("requestID"), object, responder);
    if (!request) {
        return;
    }
    const QString requestID = request->text;
    // "ok" is true in all three answers, as the request itself was understood; the second value
    // says whether a process is being stopped.
    auto reply = [&responder](bool stopped, const QString& message) {
        responder.send(200, CorvelHelperRecords::StopResponse{true, stopped, message}.toJson());
    };
    for (auto& [key, job] : m_jobs) {
        // An empty id must match nothing, or it would stop some run that was started without one.
        if (requestID.isEmpty() || job->requestID != requestID) {
            continue;
        }
        if (job->process->hasFinished()) {
            reply(false, QStringLiteral("The process has already ended."));
        } else {
            ALog.generic_log(QStringLiteral("[Helper] Stopping the process of request %1").arg(requestID), kolog_level::base);
            job->process->stop();
            reply(true, QStringLiteral("The process is stopping."));
        }
        // The first match ends the search, so one reply is sent, and the loop doesn't go on after
        // stop() may have changed m_jobs.
        return;
    }
    reply(false, QStringLiteral("No process was started with that request ID."));
}

// Stops buffered work, whose only reply had this connection as its destination. Streaming runs go
// on, because they are found by run id and not by connection; the idle sweep closes them if nobody
// returns.
void CorvelHelperRunService::connectionClosed(quint64 connectionId)
{
    for (auto& [key, job] : m_jobs) {
        if (!job->streaming && job->responder.connectionId() == connectionId && !job->process->hasFinished()) {
            job->process->stop();
        }
    }
}

// Finished streaming runs that are still kept for reading don't count, while closed ones whose
// process is still ending do.
int CorvelHelperRunService::activeProcessCount() const
{
    return static_cast<int>(std::count_if(m_jobs.cbegin(), m_jobs.cend(),
                                           [](const auto& entry) { return !entry.second->process->hasFinished(); }));
}

void CorvelHelperRunService::sweepIdleRuns()
{
    // Collected first, because closeJob() can erase the job from m_jobs, which would invalidate
    // the loop's iterator. Runs whose program has ended are included, and that is how their kept
    // output is released when the client doesn't close them.
    QList<Job*> idle;
    for (auto& [key, job] : m_jobs) {
        if (job->streaming && !job->closed && job->touched.elapsed() > kIdleExpiryMilliseconds) {
            idle.append(job.get());
        }
    }
    for (Job* job : idle) {
        ALog.generic_log(QStringLiteral("[Helper] Closing run %1: nobody has read it for ten minutes").arg(job->runID),
                         kolog_level::base);
        closeJob(job);
    }
}

// Releases a job and what belongs to it; a key that is already gone is ignored.
void CorvelHelperRunService::discard(quint64 key)
{
    auto found = m_jobs.find(key);
    if (found == m_jobs.end()) {
        return;
    }
    Job* job = found->second.get();
    if (job->reads) {
        // Readers are woken while the job is still in m_jobs, so a callback that runs at once can
        // still build its reply.
        job->reads->wakeAll();
        job->reads->deleteLater();
    }
    // No more signals of this process may reach the service. Deletion is deferred because this
    // function can be running inside the process's own finished signal.
    job->process->disconnect(this);
    job->process->deleteLater();
    // Last, since it destroys the Job that the lines above still use.
    m_jobs.erase(found);
}

#include "moc_CorvelHelperRunService.cpp"
