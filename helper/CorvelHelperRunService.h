#pragma once

#include "CorvelHelperCoverageRun.h"
#include "CorvelHelperPythonEnvironment.h"
#include "CorvelHelperProcess.h"
#include "CorvelHelperResponder.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <tl/expected.hpp>

#include <map>
#include <memory>
#include <optional>

class CorvelHelperLongPoll;

// Python programs run for the application: buffered runs and project tasks
// answer when the program ends; streaming runs answer at once with a run id
// and are then read with cursors, fed input and closed. Any of them can be
// stopped by the request id it was started with.
class CorvelHelperRunService : public QObject {
    Q_OBJECT
public:
    // The longest a buffered run or a project task may take (the client's request limit).
    static constexpr int kRunTimeLimitMilliseconds = 1800 * 1000;
    // The most bytes of each stream one read returns.
    static constexpr qsizetype kReadChunkBytes = 1024 * 1024;
    // Reads wait at most this long, well inside the client's 30 s limit.
    static constexpr int kMaxReadWaitMilliseconds = 25000;
    // A waiting read is answered once this much output waits for it, or this
    // long after its first new byte: a program that prints line by line is
    // then read in large replies, not in one reply per line.
    static constexpr qint64 kGatherBytes = 256 * 1024;
    static constexpr int kGatherMilliseconds = 8;
    // A streaming run nobody has read or fed for this long is closed.
    static constexpr int kIdleExpiryMilliseconds = 10 * 60 * 1000;

    explicit CorvelHelperRunService(QObject* parent = nullptr);
    ~CorvelHelperRunService() override;

    void runBuffered(const QJsonObject& body, const CorvelHelperResponder& responder);
    void runProjectTask(const QJsonObject& body, const CorvelHelperResponder& responder);
    // Coverage of the project's tests or of one file ("v1/project/coverage").
    void runCoverage(const QJsonObject& body, const CorvelHelperResponder& responder);
    void startStreaming(const QJsonObject& body, const CorvelHelperResponder& responder);
    void read(const QJsonObject& body, const CorvelHelperResponder& responder);
    void input(const QJsonObject& body, const CorvelHelperResponder& responder);
    void close(const QJsonObject& body, const CorvelHelperResponder& responder);
    void stopProcess(const QJsonObject& body, const CorvelHelperResponder& responder);

    // Buffered work of a peer that went away is stopped: nobody will read its result.
    void connectionClosed(quint64 connectionId);
    int activeProcessCount() const;

    // The interpreter arguments of a project task ("compile", "test",
    // "ruff", "mypy", "analyze", "package"); none for another name.
    static std::optional<QStringList> projectTaskArguments(const QString& task, const QStringList& extraArguments);

    struct Plan {
        CorvelHelperInterpreter interpreter;
        CorvelHelperProcess::Launch launch;
        QString requestID;
        // Coverage runs: the steps, and the private folder their JSON
        // report is written to.
        std::optional<CorvelHelperCoverageRun::Steps> coverageSteps;
        QString coverageReportFolder;
    };
    struct PlanError {
        bool malformed = false;  // a body of the wrong shape (400), else a sentence for the user
        QString message;
    };
    // How a run body becomes a child: its target ("-m module", the script
    // file, else "-c code"), interpreter, folder and environment.
    static tl::expected<Plan, PlanError> planPythonRun(const QJsonObject& body);
    static tl::expected<Plan, PlanError> planProjectTask(const QJsonObject& body);
    // The coverage driver of a body; its report folder and the driver's
    // argument come when it starts (`runCoverage`).
    static tl::expected<Plan, PlanError> planCoverage(const QJsonObject& body);

private:
    struct Job;

    Job* startJob(Plan plan, bool streaming, const CorvelHelperResponder& responder);
    void startBuffered(tl::expected<Plan, PlanError> plan, const CorvelHelperResponder& responder);
    Job* findStreaming(const QString& runID);
    // The open streaming run named by the body's "runID" once every key read
    // so far is valid; otherwise the request is answered here.
    Job* streamingRun(const QString& runID, const CorvelHelperResponder& responder);
    void finishBuffered(quint64 key);
    void discard(quint64 key);
    void closeJob(Job* job);
    void sweepIdleRuns();
    // Where a read starts and how its reply carries the output.
    struct ReadRequest {
        qint64 stdoutCursor = 0;
        qint64 stderrCursor = 0;
        bool outputAsBytes = false;
    };
    // The reply of a read: JSON text with its output written straight as
    // Base64, or the output's bytes after it (outputAsBytes).
    QByteArray readReply(const Job& job, const ReadRequest& read) const;
    // New output (or a read that found some): wakes the waiting reads once
    // enough waits, else within the gathering time.
    void gatherOutput(Job& job);

    std::map<quint64, std::unique_ptr<Job>> m_jobs;
    quint64 m_nextKey = 1;
    QTimer m_sweep;
};
