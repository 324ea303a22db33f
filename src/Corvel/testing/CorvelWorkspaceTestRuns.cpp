/*
 * Carries out a window's test, coverage, profiler and project task runs and publishes their
 * progress and results to the window's model. Each run method refuses a second run of its kind,
 * checks what the project needs, marks the state as running, stores a new request id and starts a
 * coroutine that awaits the executor. After each wait the coroutine checks that this object and
 * its model still exist. Test, coverage and profiler results are also dropped when their id is no
 * longer the current one. The stop methods only ask for an end; the run's own coroutine publishes
 * the outcome.
 */
#include "CorvelWorkspaceTestRuns.h"

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledToolchain.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExecutionActivity.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelMenuOperations.h"
#include "CorvelNavigatorGit.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskRecordValues.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTestReports.h"
#include "CorvelTestingController.h"
#include "CorvelToolOutput.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

namespace {

using Executor = CorvelProjectToolExecutor;
using Tool = CorvelExecutionSubject::Tool;

// Empty streams are left out, so the separator appears only between two real texts: "a" and ""
// give "a", "a" and "b" give two lines. Two empty streams give an empty string, which
// performProjectTask tests for.
QString joinedOutput(const QString& standardOutput, const QString& standardError)
{
    QStringList kept;
    for (const QString& text : {standardOutput, standardError}) {
        if (!text.isEmpty()) {
            kept.append(text);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

double secondsSince(const QDateTime& start)
{
    return double(start.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// The values are matched by position, so their order must follow the fields of
// CorvelProfilerEntry. Swapping neighbours of one type, such as calls and primitiveCalls, would
// still compile.
CorvelProfilerEntry profilerEntry(const Executor::ProfilerEntry& entry)
{
    return {entry.file,           entry.line,      entry.function,      entry.calls,
            entry.primitiveCalls, entry.totalTime, entry.cumulativeTime};
}

}  // namespace

// The live output of a test run, handed from the executor's threads to the
// main thread as what is new since the last delivery; one delivery at a time
// is scheduled.
struct CorvelWorkspaceTestRuns::ProgressMailbox {
    // Guards every field here except shown, which only the main thread uses.
    QMutex lock;
    // The text read since the last delivery, and how much of the run's text
    // that is past: a chunk copies only what is new, where keeping the whole
    // text made the reader copy all of it again at its next read.
    QString unseen;
    // A length within the executor's growing text. With seen at 5 and a text of 8 characters, the
    // last 3 go to unseen and seen becomes 8.
    qsizetype seen = 0;
    // The text the window was given (main thread only).
    QString shown;
    // Set by each chunk and cleared by the delivery that takes the text.
    bool pending = false;
    // True from the moment a hop is posted until deliverTestProgress runs; chunks arriving in
    // between only add to unseen.
    bool scheduled = false;
    // Not started until the first delivery, so the first output is passed on without a delay.
    QElapsedTimer sinceDelivery;
};

// Without a client of its own the object uses the shared one, which client() looks up at each
// call.
CorvelWorkspaceTestRuns::CorvelWorkspaceTestRuns(CorvelNativeWorkspaceModel& model, CorvelExternalHelperClient* client)
    : m_model(&model)
    , m_client(client)
{
}

CorvelWorkspaceTestRuns::~CorvelWorkspaceTestRuns()
{
    // A local run must not outlive its window.
    if (m_testProcessCancellation) {
        m_testProcessCancellation->cancel();
    }
}

void CorvelWorkspaceTestRuns::install()
{
    // Runs made by this factory get no client argument and therefore use the shared one.
    CorvelWorkspaceSubsystems::installed().tests = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceTestRuns>(model);
    };
    CorvelMenuOperations::installed().editRunConfigurations = [](CorvelNativeWorkspaceModel& model) {
        model.projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run);
    };
}

CorvelExternalHelperClient& CorvelWorkspaceTestRuns::client() const
{
    return m_client ? *m_client : CorvelExternalHelperClient::shared();
}

// ---- Test runs ------------------------------------------------------------------------

void CorvelWorkspaceTestRuns::runTests(const QStringList& arguments, const QSet<QString>& selectedTests)
{
    // The ids, the cancellation and the mailbox exist once per window, so a second request during
    // a run is ignored, not queued.
    if (!m_model || m_model->testing().state().testsRunning) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    CorvelTestingController& testing = model.testing();
    // An unmet need is shown as the test output and the run never begins, so the rows and the exit
    // code of the last run stay.
    if (const auto need = model.needs().projectNeed(CorvelExecutionSubject{Tool::tests}, testing.state().testOutput)) {
        model.showResultsSurface(CorvelResultsSurface::tests);
        testing.reportTestOutput(need->message());
        return;
    }
    model.showResultsSurface(CorvelResultsSurface::tests);
    // Sets testsRunning before the coroutine starts, so a further call is turned away by the check
    // above.
    testing.beginTestRun(!selectedTests.isEmpty());
    const bool embedded = model.projectStore().project.interpreterMode == CorvelInterpreterMode::embedded;
    // Only embedded mode gets a cancellation object. stopTests takes its presence as the sign of a
    // local process and otherwise stops the run by request id.
    m_testProcessCancellation = embedded ? std::make_shared<CorvelProcessCancellation>() : nullptr;
    // All four members must be set before performTestRun is called, because the coroutine starts
    // at once and copies the cancellation and the mailbox in its first lines.
    m_testRunID = QUuid::createUuid();
    m_testRequestID = CorvelExternalHelperClient::makeRequestID();
    m_progress = std::make_shared<ProgressMailbox>();
    performTestRun(this, arguments, selectedTests, *m_testRunID, *m_testRequestID, QDateTime::currentDateTimeUtc());
}

// Runs on the main thread when the timer of a hop fires. The run id is compared first, so a hop
// left over from an ended run cannot write into the output of the next.
void CorvelWorkspaceTestRuns::deliverTestProgress(const QUuid& runID)
{
    if (!m_model || m_testRunID != runID || !m_model->testing().state().testsRunning || !m_progress) {
        return;
    }
    QString text;
    {
        QMutexLocker locker(&m_progress->lock);
        // Cleared even if there is nothing to deliver; otherwise the reader would think a hop is
        // still coming and never schedule another.
        m_progress->scheduled = false;
        if (!m_progress->pending) {
            return;
        }
        m_progress->pending = false;
        m_progress->sinceDelivery.start();
        // The text is taken under the lock but published after it is released, so listeners of the
        // change do not hold up the reading thread.
        text = std::move(m_progress->unseen);
        m_progress->unseen.clear();
    }
    // reportTestOutput replaces the whole output, so the new part is joined to what was shown
    // before and the full text is handed over.
    m_progress->shown += text;
    m_model->testing().reportTestOutput(m_progress->shown);
}

// Must come before the result is published: a listener may start the next run from the change
// signal, and a later reset would wipe that run's ids. Dropping the mailbox also makes late chunks
// fail to lock their weak pointer.
void CorvelWorkspaceTestRuns::endTestRun()
{
    m_testProcessCancellation.reset();
    m_testRunID.reset();
    m_testRequestID.reset();
    m_progress.reset();
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's objects would dangle after the first wait.
QCoro::Task<> CorvelWorkspaceTestRuns::performTestRun(Self self, QStringList arguments, QSet<QString> selection,
                                                      QUuid runID, QString requestID, QDateTime start)
{
    CorvelNativeWorkspaceModel& model = *self->m_model;
    CorvelProjectStore& store = model.projectStore();
    const std::optional<QString> customInterpreter = store.selectedCustomInterpreterPath();
    const bool embedded = store.project.interpreterMode == CorvelInterpreterMode::embedded;
    // A copy of its own, so the check for a stopped run does not depend on the member.
    const std::shared_ptr<CorvelProcessCancellation> cancellation = self->m_testProcessCancellation;
    // Weak, so the callback does not keep the mailbox alive once endTestRun has let go of it.
    const std::weak_ptr<ProgressMailbox> mailbox = self->m_progress;

    // Any thread: keeps the newest text and schedules one hop to the main
    // thread, spaced by `progressInterval`; the hop drops it unless this run
    // is still the window's current one.
    auto progress = [self, runID, mailbox](const QString& soFar) {
        const std::shared_ptr<ProgressMailbox> box = mailbox.lock();
        if (!box) {
            return;
        }
        int delay = 0;
        {
            QMutexLocker locker(&box->lock);
            // The text so far only grows at its end: what is past was handed on.
            box->unseen += QStringView(soFar).sliced(std::min(box->seen, soFar.size()));
            box->seen = std::max(box->seen, soFar.size());
            box->pending = true;
            // A hop is already on its way and will take this text too, so a burst of chunks costs
            // one delivery.
            if (box->scheduled) {
                return;
            }
            box->scheduled = true;
            if (box->sinceDelivery.isValid()) {
                // With an interval of 100 ms, for example, a chunk 30 ms after the last delivery
                // waits 70 ms, and one after 250 ms waits 0.
                delay = std::max<int>(0, progressInterval - int(box->sinceDelivery.elapsed()));
            }
        }
        // Posted after the lock is released. The hop goes to the application's thread first, as
        // self may be examined and the timer started only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, runID, delay] {
                if (!self) {
                    return;
                }
                // With self as its context the timer does not fire once this object has been
                // destroyed.
                QTimer::singleShot(delay, self.data(), [self, runID] {
                    if (self) {
                        self->deliverTestProgress(runID);
                    }
                });
            },
            Qt::QueuedConnection);
    };

    auto result = co_await Executor::runProjectTask(CorvelProjectTask::test, model.projectURL(), arguments, true,
                                                    customInterpreter, embedded, false, cancellation, progress,
                                                    self ? self->m_client.data() : nullptr, requestID);
    // The window may have closed during the wait, or another run may have taken over; in both
    // cases this result belongs to nobody and is dropped.
    if (!self || !self->m_model || self->m_testRunID != runID) {
        co_return;
    }
    CorvelNativeWorkspaceModel& current = *self->m_model;
    if (!result) {
        // A cancelled local run can come back as an error. The cancellation object tells the two
        // apart, so the user reads that the run stopped instead of an error text.
        const bool stopped = cancellation && cancellation->isCancelled();
        const QString message = stopped ? QStringLiteral("Test run stopped.") : result.error().localizedDescription();
        self->endTestRun();
        current.testing().failTestRun(message);
        co_return;
    }

    const double duration = secondsSince(start);
    CorvelProjectStore& projectStore = current.projectStore();
    // "python -m pytest" and the arguments, as a shell line.
    const CorvelProjectTaskRecord record = CorvelProjectTaskRecordValues::makeRecord(
        CorvelProjectTask::test, arguments, *result, QDateTime::currentDateTimeUtc(), duration,
        projectStore.parseDiagnostics(CorvelProjectTask::test, result->stdoutText, result->stderrText));
    // The record is stored and saved before the stop is looked at, so a stopped run that returned
    // a result also becomes the project's last task.
    projectStore.project.lastTaskResult = record;
    projectStore.save();

    QString output = joinedOutput(result->stdoutText, result->stderrText);
    if (result->wasStopped) {
        output += QStringLiteral("\nTest run stopped.");
    }
    // Partial output of a stopped run is parsed as well, so tests that finished before the stop
    // still update their rows.
    const QList<CorvelTestCaseResult> rows = CorvelTestReports::parseTestResults(output);
    const bool stopped = result->wasStopped;
    const qint64 exitCode = result->exitCode;
    self->endTestRun();
    // The selection the run began with decides between merging and replacing, so it is carried
    // through the coroutine unchanged.
    current.testing().finishTestRun(stopped ? std::nullopt : std::optional<qint64>(exitCode), output, rows, selection);
}

QCoro::Task<> CorvelWorkspaceTestRuns::stopTests()
{
    if (!m_model || !m_model->testing().state().testsRunning) {
        co_return;
    }
    m_model->testing().reportTestOutput(QStringLiteral("Stopping tests…"));
    if (m_testProcessCancellation) {
        // The run's own completion publishes the outcome.
        m_testProcessCancellation->cancel();
        co_return;
    }
    if (!m_testRequestID) {
        co_return;
    }
    // This object can be destroyed while the answer is awaited, so members are reached only
    // through the guarded pointer afterwards.
    Self self(this);
    const std::optional<QUuid> runID = m_testRunID;
    // A confirmed stop publishes nothing here, since performTestRun reports the end. Only a
    // refusal needs a message, and only while the same run is still going.
    const bool stopped = co_await client().stopRun(*m_testRequestID);
    // Only this run's state: a run that ended meanwhile keeps its outcome.
    if (!stopped && self && self->m_model && self->m_testRunID == runID &&
        self->m_model->testing().state().testsRunning) {
        self->m_model->testing().reportTestOutput(QStringLiteral("Tests could not be stopped."));
    }
}

// ---- Coverage ---------------------------------------------------------------------------

void CorvelWorkspaceTestRuns::runCoverage(bool wholeProject)
{
    if (!m_model || m_model->testing().state().coverageRunning) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    CorvelTestingController& testing = model.testing();
    if (const auto need = model.needs().projectNeed(CorvelExecutionSubject{Tool::coverage}, testing.state().coverageOutput)) {
        model.showResultsSurface(CorvelResultsSurface::coverage);
        testing.reportCoverageOutput(need->message());
        return;
    }
    model.showResultsSurface(CorvelResultsSurface::coverage);
    testing.beginCoverageRun(wholeProject);
    m_coverageRequestID = CorvelExternalHelperClient::makeRequestID();
    // The editor's revision is read now, before the wait, and travels with the run. The controller
    // later compares it with the current one to decide whether the marks still fit the text.
    performCoverageRun(this, wholeProject, model.editor().editorRevision, *m_coverageRequestID);
}

QCoro::Task<> CorvelWorkspaceTestRuns::performCoverageRun(Self self, bool wholeProject, int editorRevision,
                                                          QString requestID)
{
    CorvelNativeWorkspaceModel& model = *self->m_model;
    // Read before the wait, so a change of selection during the run does not change which file is
    // measured.
    const std::optional<QUrl> selectedFile = model.selectedFileURL();
    const QUrl projectURL = model.projectURL();
    auto result = co_await Executor::runCoverage(projectURL, selectedFile, wholeProject,
                                                 model.projectStore().selectedCustomInterpreterPath(),
                                                 self ? self->m_client.data() : nullptr, requestID);
    if (!self || !self->m_model || self->m_coverageRequestID != requestID) {
        co_return;
    }
    // Cleared before publishing, so a stopCoverage still waiting for its answer sees that the run
    // is over and leaves the outcome alone.
    self->m_coverageRequestID.reset();
    CorvelNativeWorkspaceModel& current = *self->m_model;
    if (!result) {
        current.testing().failCoverageRun(result.error().localizedDescription());
        co_return;
    }
    if (result->wasStopped) {
        current.testing().finishStoppedCoverageRun();
        co_return;
    }
    // The rows are parsed from the capped text, the same one that is shown.
    QString output = CorvelTestReports::capCoverageOutput(result->output);
    const QList<CorvelCoverageEntry> entries = CorvelTestReports::parseCoverageReport(output, projectURL);
    auto lineData = CorvelTestReports::decodeCoverageLineData(result->coverageJSON, projectURL);
    // When the detailed data cannot be decoded, the marks are built from the rows of the text
    // report. The notice is added only if there are rows, as without them no lines are shown at
    // all.
    if (!lineData) {
        lineData = CorvelTestReports::coverageLineDataInProject(entries, current.projectURL());
        if (!entries.isEmpty()) {
            output += QStringLiteral(
                "\n\nDetailed coverage data was unavailable; the editor is showing missing lines only.");
        }
    }
    current.testing().finishCoverageRun(result->exitCode, output, entries, *lineData, editorRevision);
}

QCoro::Task<> CorvelWorkspaceTestRuns::stopCoverage()
{
    if (!m_model || !m_model->testing().state().coverageRunning || !m_coverageRequestID) {
        co_return;
    }
    m_model->testing().reportCoverageOutput(QStringLiteral("Stopping coverage…"));
    Self self(this);
    // A copy, because the member is reset if the run completes during the wait; comparing the two
    // afterwards keeps a late refusal from overwriting a finished report.
    const QString requestID = *m_coverageRequestID;
    const bool stopped = co_await client().stopRun(requestID);
    if (!stopped && self && self->m_model && self->m_coverageRequestID == requestID) {
        self->m_model->testing().reportCoverageOutput(QStringLiteral("Coverage could not be stopped."));
    }
}

// ---- Profiler ---------------------------------------------------------------------------

void CorvelWorkspaceTestRuns::runProfiler()
{
    if (!m_model || m_model->testing().state().profilerRunning) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    CorvelTestingController& testing = model.testing();
    // Shown before the checks, so the reason is visible when there is no run target or a need is
    // unmet.
    model.showResultsSurface(CorvelResultsSurface::profiler);
    const std::optional<CorvelConfiguredExecution> execution = model.activity().runTargetExecution();
    if (!execution) {
        testing.reportProfilerOutput(model.activity().noRunTargetMessage());
        return;
    }
    if (const auto need = model.needs().projectNeed(CorvelExecutionSubject{Tool::profiler}, testing.state().profilerOutput)) {
        testing.reportProfilerOutput(need->message());
        return;
    }
    // Only the last part of the path is used: /work/app/main.py is announced as main.py.
    testing.beginProfilerRun(execution->targetURL.fileName());
    m_profilerRequestID = CorvelExternalHelperClient::makeRequestID();
    performProfilerRun(this, *execution, *m_profilerRequestID);
}

QCoro::Task<> CorvelWorkspaceTestRuns::performProfilerRun(Self self, CorvelConfiguredExecution execution,
                                                          QString requestID)
{
    {
        // This reference is confined to the block because the save below suspends and the model
        // may be gone afterwards; it is fetched anew once that has been checked.
        CorvelNativeWorkspaceModel& model = *self->m_model;
        const auto selected = model.selectedFileURL();
        // The profiler works on the file, not on the editor's text, so unsaved edits to the target
        // are written first. Both URLs are standardized so that two spellings of one path compare
        // equal.
        if (selected && model.isDirty() &&
            CorvelDocumentDirtyTracker::standardized(*selected) ==
                CorvelDocumentDirtyTracker::standardized(execution.targetURL)) {
            // Its outcome does not stop the profile.
            co_await model.saveSelectedFile(false);
            if (!self || !self->m_model) {
                co_return;
            }
        }
    }
    CorvelNativeWorkspaceModel& model = *self->m_model;
    CorvelRunConfiguration configuration = execution.configuration;
    // The working directory resolved for this execution replaces the one in the copied
    // configuration; the stored configuration is not changed.
    configuration.workingDirectoryPath = execution.workingDirectoryURL.toLocalFile();
    auto result = co_await Executor::runProfiler(model.projectURL(), execution.targetURL, configuration,
                                                 model.projectStore().selectedCustomInterpreterPath(),
                                                 self ? self->m_client.data() : nullptr, requestID);
    if (!self || !self->m_model || self->m_profilerRequestID != requestID) {
        co_return;
    }
    self->m_profilerRequestID.reset();
    CorvelNativeWorkspaceModel& current = *self->m_model;
    if (!result) {
        current.testing().failProfilerRun(result.error().localizedDescription());
        co_return;
    }
    QList<CorvelProfilerEntry> entries;
    entries.reserve(result->entries.size());
    for (const Executor::ProfilerEntry& entry : std::as_const(result->entries)) {
        entries.append(profilerEntry(entry));
    }
    // Longest cumulative time first. The sort is stable, so rows with equal times keep the
    // profiler's order: 0.5, 2.0, 0.5 becomes 2.0 followed by the two 0.5 rows as they came.
    std::stable_sort(entries.begin(), entries.end(), [](const CorvelProfilerEntry& a, const CorvelProfilerEntry& b) {
        return a.cumulativeTime > b.cumulativeTime;
    });
    // The values fill ProfilerReport by position, so they must follow the order of its fields.
    current.testing().finishProfilerRun({std::move(entries), result->output, result->exitCode, result->duration,
                                         result->totalCalls, result->primitiveCalls});
}

// Works like stopCoverage: the progress text is shown at once, and a refusal is reported only if
// the same request is still the current one.
QCoro::Task<> CorvelWorkspaceTestRuns::stopProfiler()
{
    if (!m_model || !m_model->testing().state().profilerRunning || !m_profilerRequestID) {
        co_return;
    }
    m_model->testing().reportProfilerOutput(QStringLiteral("Stopping profiler…"));
    Self self(this);
    const QString requestID = *m_profilerRequestID;
    const bool stopped = co_await client().stopRun(requestID);
    if (!stopped && self && self->m_model && self->m_profilerRequestID == requestID) {
        self->m_model->testing().reportProfilerOutput(QStringLiteral("The profiler could not be stopped."));
    }
}

// ---- Project tasks ----------------------------------------------------------------------

bool CorvelWorkspaceTestRuns::runProjectTask(CorvelProjectTask task)
{
    // True means the task was dealt with here, even when it is refused; false would make the
    // caller hand an analyze task to another subsystem.
    if (!m_model) {
        return true;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    if (model.diagnostics().runningProjectTask) {
        return true;
    }
    const bool analyze = task == CorvelProjectTask::analyze;
    model.showResultsSurface(analyze ? CorvelResultsSurface::problems : CorvelResultsSurface::run);
    CorvelExecutionActivity& activity = model.activity();
    activity.clearRunSegments();
    if (const auto need = model.needs().projectNeed(CorvelExecutionSubject{task}, activity.runOutput())) {
        const QString message = need->message();
        activity.setRunOutput(message);
        // Analyze shows the problems surface, so the reason is also stored as the analysis error
        // besides the run output.
        if (analyze) {
            model.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.analysisError = message; });
        }
        return true;
    }
    activity.setRunOutput(QStringLiteral("Running ") + CorvelProjectTaskValues::title(task) + QStringLiteral("…\n"));
    // Started before the coroutine, so the recorded duration includes preparing the task.
    QElapsedTimer clock;
    clock.start();
    const QStringList arguments = model.projectStore().projectTaskArguments(task);
    // Marks the task as running before the coroutine starts, which is what the check at the top
    // relies on. An old analysis error is cleared only when analyze runs again.
    model.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
        if (analyze) {
            state.analysisError = std::nullopt;
        }
        state.runningProjectTask = task;
    });
    m_taskRequestID = CorvelExternalHelperClient::makeRequestID();
    m_taskCancellation = std::make_shared<CorvelProcessCancellation>();
    performProjectTask(this, task, arguments, clock, *m_taskRequestID);
    return true;
}

QCoro::Task<bool> CorvelWorkspaceTestRuns::stopProjectTask()
{
    if (!m_model || !m_model->diagnostics().runningProjectTask || !m_taskRequestID) {
        co_return false;
    }
    // Both ways of stopping are used: the cancellation object for a process run locally and the
    // request id for one run by the helper. The returned value is the helper's answer.
    if (m_taskCancellation) {
        m_taskCancellation->cancel();
    }
    // By its own id: another window's run goes on.
    auto stopping = client().stopRun(*m_taskRequestID);
    const bool stopped = co_await stopping;
    co_return stopped;
}

QCoro::Task<> CorvelWorkspaceTestRuns::performProjectTask(Self self, CorvelProjectTask task, QStringList arguments,
                                                          QElapsedTimer clock, QString requestID)
{
    CorvelNativeWorkspaceModel& model = *self->m_model;
    const CorvelInterpreterMode mode = model.projectStore().project.interpreterMode;
    const bool embedded = mode == CorvelInterpreterMode::embedded;
    const bool analyze = task == CorvelProjectTask::analyze;
    using Capability = CorvelBundledToolchain::ToolCapability;
    // Analyze prefers the bundled toolchain whenever that can analyze, in either interpreter mode.
    // Test prefers it only in embedded mode, and other tasks never do.
    const bool preferToolchain =
        analyze ? CorvelBundledToolchain::isAvailable(Capability::analyze) : task == CorvelProjectTask::test && embedded;
    const bool analysisConfiguration = analyze && embedded;
    auto result = co_await Executor::runProjectTask(task, model.projectURL(), arguments, false,
                                                    model.projectStore().selectedCustomInterpreterPath(),
                                                    preferToolchain, analysisConfiguration, self->m_taskCancellation,
                                                    {}, self ? self->m_client.data() : nullptr, requestID);
    if (!self || !self->m_model) {
        co_return;
    }
    CorvelNativeWorkspaceModel& current = *self->m_model;
    // The members are cleared only if they still belong to this request, so a newer task keeps its
    // means of being stopped.
    if (self->m_taskRequestID == requestID) {
        self->m_taskRequestID.reset();
        self->m_taskCancellation.reset();
    }
    // Shared by both ways out and called last, so runProjectTask refuses a new task until the
    // results of this one are published.
    const auto finish = [&] {
        current.updateDiagnostics([](CorvelWorkspaceDiagnosticsState& state) { state.runningProjectTask = std::nullopt; });
        const double elapsed = double(clock.elapsed()) / 1000.0;
        current.activity().setLastRunDuration(elapsed);
    };
    // Without a result there is nothing to record: the last task result and the diagnostics stay
    // as they were, and the error is appended below the "Running" line.
    if (!result) {
        const QString description = result.error().localizedDescription();
        current.activity().appendRunOutput(description + QLatin1Char('\n'));
        if (analyze) {
            current.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.analysisError = description; });
        }
        finish();
        co_return;
    }
    CorvelProjectStore& store = current.projectStore();
    const CorvelProjectTaskRecord record = CorvelProjectTaskRecordValues::makeRecord(
        task, arguments, *result, QDateTime::currentDateTimeUtc(), double(clock.elapsed()) / 1000.0,
        store.parseDiagnostics(task, result->stdoutText, result->stderrText));
    store.project.lastTaskResult = record;
    store.save();

    const QList<CorvelProjectDiagnostic> diagnostics = record.diagnostics.value_or(QList<CorvelProjectDiagnostic>());
    QString output = joinedOutput(result->stdoutText, result->stderrText);
    // Used only when both streams were empty, so the run surface never ends up blank.
    if (output.isEmpty()) {
        output = CorvelProjectTaskValues::title(task) + QStringLiteral(" completed without output.\n");
    }
    current.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
        state.diagnostics = diagnostics;
        // A failed analysis without diagnostics would look the same as one that found no problems,
        // so a summary of its output is stored as the error.
        if (analyze && !result->ok && diagnostics.isEmpty()) {
            state.analysisError =
                CorvelToolOutput::analysisFailureSummary(result->stdoutText, result->stderrText);
        }
    });
    current.activity().showFinishedRunOutput(output, result->stdoutText, result->stderrText);
    // Queued, so the refresh starts from the event loop and not in the middle of this publishing.
    // The guarded pointer covers a model destroyed before then.
    QMetaObject::invokeMethod(
        &current, [model = QPointer<CorvelNativeWorkspaceModel>(&current)] {
            if (model) {
                model->projectSetup().refreshProjectEnvironment();
            }
        },
        Qt::QueuedConnection);
    CorvelNavigatorGit::refreshStatus(current);
    finish();
}

#include "moc_CorvelWorkspaceTestRuns.cpp"
