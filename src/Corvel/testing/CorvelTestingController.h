#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelProjectTask.h"
#include "CorvelTestingState.h"

// The runs behind a project window's tests, coverage and profiler (and its
// project tasks): what does the work, which tests replace. It publishes
// what it finds through the testing controller's run entries.
class CorvelWorkspaceTests {
public:
    virtual ~CorvelWorkspaceTests() = default;
    // Runs pytest with the arguments in order; a non-empty selection runs
    // only those node ids.
    virtual void runTests(const QStringList& arguments, const QSet<QString>& selectedTests) = 0;
    // Stops the test run under way; completes when it has stopped.
    virtual QCoro::Task<> stopTests() = 0;
    // Coverage of the whole project, or of the selected file only.
    virtual void runCoverage(bool wholeProject) { Q_UNUSED(wholeProject) }
    virtual QCoro::Task<> stopCoverage() { co_return; }
    // Profiles the active run configuration.
    virtual void runProfiler() {}
    virtual QCoro::Task<> stopProfiler() { co_return; }
    // Runs a project task; false when this subsystem does not run them (the
    // analysis subsystem then runs analyze).
    virtual bool runProjectTask(CorvelProjectTask task)
    {
        Q_UNUSED(task)
        return false;
    }
    // Stops the project task this window runs, never another's; true when
    // the stop was confirmed.
    virtual QCoro::Task<bool> stopProjectTask() { co_return false; }
};

// The tests, coverage and profiler of one project window, owned by its
// workspace model: the actions the surfaces, menus and editors call, and
// the state the runs publish (`changed` fires only when it really changed).
// The actions hand the work to the runs; without runs they do nothing.
// Main thread only.
class CorvelTestingController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window, asked when needed.
    struct Window {
        std::function<QUrl()> projectURL;
        // The editor's text revision: coverage marks are shown only on the
        // text they were measured on.
        std::function<int()> editorRevision;
    };

    CorvelTestingController(Window window, QObject* parent = nullptr);
    ~CorvelTestingController() override;

    const CorvelWorkspaceTestingState& state() const { return m_state; }
    // The runs, none until the model installs them.
    CorvelWorkspaceTests* runs() const { return m_runs.get(); }
    void setRuns(std::unique_ptr<CorvelWorkspaceTests> runs);

    // ---- Tests -------------------------------------------------------------
    // Runs pytest (`arguments` after "python -m pytest"); a selection merges
    // the run's rows for those node ids into the current results.
    void runTests(const QStringList& arguments, const QSet<QString>& selectedTests);
    // The project run of the Tests surface, the menu and the window:
    // "-vv", "--tb=short", "--durations=0", no selection.
    void runProjectTests();
    static QStringList projectTestArguments();
    // One test (or file, class, parameter set) by its node id.
    void runSingleTest(const QString& nodeID);
    // Some result's state is a failure ("FAILED" or "ERROR", exactly).
    bool hasFailedTests() const;
    // The failed and erroring tests again, with "--last-failed"; nothing
    // when there are none.
    void rerunFailedTests();
    QCoro::Task<> stopTests();

    // ---- Coverage ----------------------------------------------------------
    void runCoverage(bool wholeProject);
    QCoro::Task<> stopCoverage();
    // The Coverage surface's switch of the editor's coverage marks.
    void setShowCoverageInEditor(bool show);
    // The marks of a file of the project while they are shown and the text
    // is the one measured; none otherwise.
    CorvelCoverageLineData coverageLineData(const QUrl& fileURL) const;
    // The editor revision the shown coverage was measured on.
    std::optional<int> coverageEditorRevision() const { return m_coverageEditorRevision; }

    // ---- Profiler ----------------------------------------------------------
    void runProfiler();
    QCoro::Task<> stopProfiler();
    // Clears the profiler rows and output and zeroes its counters.
    void clearProfilerResults();

    // ---- What the runs publish -----------------------------------------
    // A line in place of the output: a need of the project, the live output
    // so far, a stop's progress or failure.
    void reportTestOutput(const QString& text);
    // A run starts: a selection keeps the rows shown.
    void beginTestRun(bool selection);
    // The run could not run (or was stopped before it reported).
    void failTestRun(const QString& message);
    // The run's report: its rows replace the results, or for a selection
    // are merged into them (`CorvelTestStates::merge`). No exit code for a
    // stopped run.
    void finishTestRun(std::optional<qint64> exitCode, const QString& output, const QList<CorvelTestCaseResult>& rows,
                       const QSet<QString>& selection);

    void reportCoverageOutput(const QString& text);
    void beginCoverageRun(bool wholeProject);
    void failCoverageRun(const QString& message);
    void finishStoppedCoverageRun();
    // The marks belong to the text of `editorRevision`.
    void finishCoverageRun(qint64 exitCode, const QString& output, const QList<CorvelCoverageEntry>& entries,
                           const QHash<QString, CorvelCoverageLineData>& lineData, int editorRevision);

    struct ProfilerReport {
        QList<CorvelProfilerEntry> entries;
        QString output;
        std::optional<qint64> exitCode;
        std::optional<double> duration;
        qint64 totalCalls = 0;
        qint64 primitiveCalls = 0;
    };
    void reportProfilerOutput(const QString& text);
    // `targetName` is the profiled file's name.
    void beginProfilerRun(const QString& targetName);
    void failProfilerRun(const QString& message);
    void finishProfilerRun(ProfilerReport report);

Q_SIGNALS:
    void changed();

private:
    // Tests set up a state through it.
    friend struct CorvelTestingControllerTestAccess;
    void update(const std::function<void(CorvelWorkspaceTestingState&)>& change);

    Window m_window;
    CorvelWorkspaceTestingState m_state;
    std::unique_ptr<CorvelWorkspaceTests> m_runs;
    // Plain state: set with the coverage it belongs to, before the change
    // is announced.
    std::optional<int> m_coverageEditorRevision;
};
