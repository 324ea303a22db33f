#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "CorvelTestingController.h"
#include "CorvelWorkspaceSubsystems.h"

class CorvelExternalHelperClient;
class CorvelNativeWorkspaceModel;
class CorvelProcessCancellation;

// The runs behind a project window's Tests, Coverage and Profiler surfaces
// and its project tasks: pytest (on the application's toolchain as a local
// process, or streamed through Corvel Helper), coverage.py, cProfile and
// the six project tasks, through the project tool executor. They publish
// through the testing controller's run entries and into the model's run
// and diagnostics slices.
//
// Every helper run carries a request id of its own, and Stop names that id:
// one window's Stop never ends another window's run. Main thread only;
// progress from the executor's threads hops to the main thread and is
// dropped once its run is no longer the current one.
class CorvelWorkspaceTestRuns final : public QObject, public CorvelWorkspaceTests {
    Q_OBJECT
public:
    // `client` is the helper client of every run (the shared one when none).
    explicit CorvelWorkspaceTestRuns(CorvelNativeWorkspaceModel& model, CorvelExternalHelperClient* client = nullptr);
    ~CorvelWorkspaceTestRuns() override;

    // Every new workspace model gets its runs from here.
    static void install();

    void runTests(const QStringList& arguments, const QSet<QString>& selectedTests) override;
    QCoro::Task<> stopTests() override;
    void runCoverage(bool wholeProject) override;
    QCoro::Task<> stopCoverage() override;
    void runProfiler() override;
    QCoro::Task<> stopProfiler() override;
    bool runProjectTask(CorvelProjectTask task) override;
    QCoro::Task<bool> stopProjectTask() override;

    // The run in progress (none when idle) and, for a local test run, its
    // cancellation.
    const std::optional<QUuid>& testRunID() const { return m_testRunID; }
    const std::shared_ptr<CorvelProcessCancellation>& testProcessCancellation() const
    {
        return m_testProcessCancellation;
    }
    // The helper request ids of the runs in progress.
    const std::optional<QString>& testRequestID() const { return m_testRequestID; }
    const std::optional<QString>& coverageRequestID() const { return m_coverageRequestID; }
    const std::optional<QString>& profilerRequestID() const { return m_profilerRequestID; }
    const std::optional<QString>& projectTaskRequestID() const { return m_taskRequestID; }

    // Live output is published at most this often (milliseconds).
    static constexpr int progressInterval = 100;

private:
    struct ProgressMailbox;
    using Self = QPointer<CorvelWorkspaceTestRuns>;

    static QCoro::Task<> performTestRun(Self self, QStringList arguments, QSet<QString> selection, QUuid runID,
                                        QString requestID, QDateTime start);
    static QCoro::Task<> performCoverageRun(Self self, bool wholeProject, int editorRevision, QString requestID);
    static QCoro::Task<> performProfilerRun(Self self, CorvelConfiguredExecution execution, QString requestID);
    static QCoro::Task<> performProjectTask(Self self, CorvelProjectTask task, QStringList arguments,
                                            QElapsedTimer clock, QString requestID);
    // Publishes the newest live output of the run `runID` (main thread).
    void deliverTestProgress(const QUuid& runID);
    void endTestRun();
    CorvelExternalHelperClient& client() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    QPointer<CorvelExternalHelperClient> m_client;
    std::optional<QUuid> m_testRunID;
    std::shared_ptr<CorvelProcessCancellation> m_testProcessCancellation;
    std::shared_ptr<ProgressMailbox> m_progress;
    std::optional<QString> m_testRequestID;
    std::optional<QString> m_coverageRequestID;
    std::optional<QString> m_profilerRequestID;
    // The project task in progress: its helper request id, and the stop of
    // its process when it runs on the toolchain.
    std::optional<QString> m_taskRequestID;
    std::shared_ptr<CorvelProcessCancellation> m_taskCancellation;
};
