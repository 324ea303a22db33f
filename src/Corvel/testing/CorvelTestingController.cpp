// The tests, coverage and profiler of a project window: the actions, handed
// to the runs, and the state the runs publish through their entries.
#include "CorvelTestingController.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelStateChange.h"
#include "CorvelTestStates.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

CorvelTestingController::CorvelTestingController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

CorvelTestingController::~CorvelTestingController() = default;

void CorvelTestingController::setRuns(std::unique_ptr<CorvelWorkspaceTests> runs)
{
    // Taking ownership destroys the runs installed before, so a pointer got earlier from runs()
    // must not be kept across this call.
    m_runs = std::move(runs);
}

// Every write to the shared state in this class goes through here. A change is a function over the
// whole state, so several fields set in one call reach listeners as one signal.
void CorvelTestingController::update(const std::function<void(CorvelWorkspaceTestingState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

// ---- Tests ----------------------------------------------------------------------------

QStringList CorvelTestingController::projectTestArguments()
{
    // The same list serves the full run, the single test and the rerun, so the output these runs
    // produce has one format for the result parser.
    return {u"-vv"_s, u"--tb=short"_s, u"--durations=0"_s};
}

void CorvelTestingController::runTests(const QStringList& arguments, const QSet<QString>& selectedTests)
{
    if (m_runs) {
        m_runs->runTests(arguments, selectedTests);
    }
}

// The empty selection means the whole project: the old rows are cleared at the start and replaced,
// not merged, at the end.
void CorvelTestingController::runProjectTests()
{
    runTests(projectTestArguments(), {});
}

// The node id goes in twice: as the last argument it tells pytest what to run, and as the
// selection it tells finishTestRun which old rows the new ones may replace.
void CorvelTestingController::runSingleTest(const QString& nodeID)
{
    // After "--" a node id of a file such as "-x.py" is never read as an option.
    runTests(projectTestArguments() + QStringList{u"--"_s, nodeID}, {nodeID});
}

bool CorvelTestingController::hasFailedTests() const
{
    return std::any_of(m_state.testResults.cbegin(), m_state.testResults.cend(),
                       [](const CorvelTestCaseResult& result) { return CorvelTestStates::isFailed(result.status); });
}

void CorvelTestingController::rerunFailedTests()
{
    // A set, so an id with several failing rows is asked for once.
    QSet<QString> failed;
    for (const CorvelTestCaseResult& result : std::as_const(m_state.testResults)) {
        if (CorvelTestStates::isFailed(result.status)) {
            failed.insert(result.id);
        }
    }
    // An empty selection would be taken for a whole project run, which clears the results, so the
    // call ends here when nothing failed.
    if (failed.isEmpty()) {
        return;
    }
    runTests(QStringList{u"--last-failed"_s} + projectTestArguments(), failed);
}

QCoro::Task<> CorvelTestingController::stopTests()
{
    if (m_runs) {
        // The task is kept in a local of this coroutine, so it lives until the stop has completed.
        QCoro::Task<> stopping = m_runs->stopTests();
        co_await stopping;
    }
}

void CorvelTestingController::reportTestOutput(const QString& text)
{
    update([&](CorvelWorkspaceTestingState& testing) { testing.testOutput = text; });
}

void CorvelTestingController::beginTestRun(bool selection)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.testsRunning = true;
        if (selection) {
            testing.testOutput = u"Running selected tests…"_s;
        } else {
            // Only a whole project run empties the list. For a selection the old rows must stay,
            // since finishTestRun merges the new ones into them.
            testing.testResults.clear();
            testing.testOutput = u"Discovering tests…"_s;
        }
        testing.testExitCode = std::nullopt;
    });
}

// The rows are left alone: after a selection the earlier results are still shown, after a project
// run the list is already empty. The exit code stays unset from beginTestRun.
void CorvelTestingController::failTestRun(const QString& message)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.testOutput = message;
        testing.testsRunning = false;
    });
}

void CorvelTestingController::finishTestRun(std::optional<qint64> exitCode, const QString& output,
                                            const QList<CorvelTestCaseResult>& rows, const QSet<QString>& selection)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.testExitCode = exitCode;
        testing.testOutput = output;
        // With rows A PASSED and B FAILED, a selection of B and a new row B PASSED, the merge
        // keeps A in first place and puts the new B where the old one stood. With an empty
        // selection the list would become just the new rows.
        testing.testResults =
            selection.isEmpty() ? rows : CorvelTestStates::merge(std::move(testing.testResults), rows, selection);
        testing.testsRunning = false;
    });
}

// ---- Coverage -------------------------------------------------------------------------

void CorvelTestingController::runCoverage(bool wholeProject)
{
    if (m_runs) {
        m_runs->runCoverage(wholeProject);
    }
}

QCoro::Task<> CorvelTestingController::stopCoverage()
{
    if (m_runs) {
        co_await m_runs->stopCoverage();
    }
}

void CorvelTestingController::setShowCoverageInEditor(bool show)
{
    update([show](CorvelWorkspaceTestingState& testing) { testing.showCoverageInEditor = show; });
}

CorvelCoverageLineData CorvelTestingController::coverageLineData(const QUrl& fileURL) const
{
    // Three gates come before any lookup: the switch is on, a finished coverage run has left its
    // revision, and that revision is still the editor's. If one fails, the result is empty.
    if (!m_state.showCoverageInEditor || !m_coverageEditorRevision ||
        *m_coverageEditorRevision != m_window.editorRevision()) {
        return {};  // the text changed since the coverage run
    }
    // The line data is keyed by path relative to the project. For project /work/app and file
    // /work/app/pkg/a.py the key is pkg/a.py; the slash added to the prefix keeps /work/app2/a.py
    // from matching.
    const QString path = CorvelDocumentDirtyTracker::standardized(fileURL).toLocalFile();
    const QString prefix = m_window.projectURL().toLocalFile() + u'/';
    if (!path.startsWith(prefix)) {
        return {};
    }
    // A file the run has no data for gives a default-constructed value.
    return m_state.coverageLineData.value(path.mid(prefix.size()));
}

void CorvelTestingController::reportCoverageOutput(const QString& text)
{
    update([&](CorvelWorkspaceTestingState& testing) { testing.coverageOutput = text; });
}

void CorvelTestingController::beginCoverageRun(bool wholeProject)
{
    // Reset before the update, so a listener that asks for marks while handling the change gets
    // none from the previous run.
    m_coverageEditorRevision = std::nullopt;
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.coverageIsCurrentFile = !wholeProject;
        testing.coverageRunning = true;
        testing.coverageEntries.clear();
        testing.coverageLineData.clear();
        testing.coverageOutput = u"Running coverage…"_s;
        testing.coverageExitCode = std::nullopt;
    });
}

// Also drops the revision, so coverageLineData answers empty until a later run finishes. The
// entries need no clearing here because beginCoverageRun has emptied them.
void CorvelTestingController::failCoverageRun(const QString& message)
{
    m_coverageEditorRevision = std::nullopt;
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.coverageOutput = message;
        testing.coverageLineData.clear();
        testing.coverageRunning = false;
    });
}

// A stop is an outcome of its own, not a failure: no exit code, a fixed text, and neither rows nor
// marks are kept.
void CorvelTestingController::finishStoppedCoverageRun()
{
    m_coverageEditorRevision = std::nullopt;
    update([](CorvelWorkspaceTestingState& testing) {
        testing.coverageExitCode = std::nullopt;
        testing.coverageOutput = u"Coverage stopped."_s;
        testing.coverageEntries.clear();
        testing.coverageLineData.clear();
        testing.coverageRunning = false;
    });
}

void CorvelTestingController::finishCoverageRun(qint64 exitCode, const QString& output,
                                                const QList<CorvelCoverageEntry>& entries,
                                                const QHash<QString, CorvelCoverageLineData>& lineData,
                                                int editorRevision)
{
    // This is the revision from the start of the run, not the current one. If the run began at
    // revision 12 and the user typed up to 13 meanwhile, the rows are shown but the marks stay
    // hidden.
    m_coverageEditorRevision = editorRevision;
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.coverageExitCode = exitCode;
        testing.coverageOutput = output;
        testing.coverageEntries = entries;
        testing.coverageLineData = lineData;
        testing.coverageRunning = false;
    });
}

// ---- Profiler -------------------------------------------------------------------------

void CorvelTestingController::runProfiler()
{
    if (m_runs) {
        m_runs->runProfiler();
    }
}

QCoro::Task<> CorvelTestingController::stopProfiler()
{
    if (m_runs) {
        co_await m_runs->stopProfiler();
    }
}

// The running flag is not touched, so clearing during a run does not make it look finished.
void CorvelTestingController::clearProfilerResults()
{
    update([](CorvelWorkspaceTestingState& testing) {
        testing.profilerEntries.clear();
        testing.profilerOutput.clear();
        testing.profilerExitCode = std::nullopt;
        testing.profilerDuration = std::nullopt;
        testing.profilerTotalCalls = 0;
        testing.profilerPrimitiveCalls = 0;
    });
}

void CorvelTestingController::reportProfilerOutput(const QString& text)
{
    update([&](CorvelWorkspaceTestingState& testing) { testing.profilerOutput = text; });
}

// Starts from the same blank values as clearProfilerResults, so numbers of an earlier profile
// never stand beside the new progress text.
void CorvelTestingController::beginProfilerRun(const QString& targetName)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.profilerRunning = true;
        testing.profilerEntries.clear();
        testing.profilerOutput = u"Profiling "_s + targetName + u"…"_s;
        testing.profilerExitCode = std::nullopt;
        testing.profilerDuration = std::nullopt;
        testing.profilerTotalCalls = 0;
        testing.profilerPrimitiveCalls = 0;
    });
}

// Only the text and the flag change; rows and counters keep the blank values set by
// beginProfilerRun.
void CorvelTestingController::failProfilerRun(const QString& message)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        testing.profilerOutput = message;
        testing.profilerRunning = false;
    });
}

void CorvelTestingController::finishProfilerRun(ProfilerReport report)
{
    update([&](CorvelWorkspaceTestingState& testing) {
        // The report was passed by value, so its list and text can be moved into the state without
        // a copy.
        testing.profilerEntries = std::move(report.entries);
        testing.profilerOutput = std::move(report.output);
        testing.profilerExitCode = report.exitCode;
        testing.profilerDuration = report.duration;
        testing.profilerTotalCalls = report.totalCalls;
        testing.profilerPrimitiveCalls = report.primitiveCalls;
        testing.profilerRunning = false;
    });
}

#include "moc_CorvelTestingController.cpp"
