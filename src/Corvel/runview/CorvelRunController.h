#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelProjectNeed.h"
#include "CorvelRunConfiguration.h"
#include "CorvelRunState.h"

class CorvelProjectStore;
class CorvelWorkspaceRunActions;
struct CorvelProjectStructure;

// The runs of one project window, owned by its workspace model: the
// toolbar's run target, the Run action of a Python script with its guards,
// its streamed output, input and Stop, and the Run surface's output that
// the project tasks and the environment set-up write. `changed` fires only
// when the state really changed, streamed output at most once per turn of
// the event loop. Main thread only; every task holds the controller weakly.
class CorvelRunController : public QObject {
    Q_OBJECT
public:
    // What a run of the active configuration says when it names no Python target.
    static inline const QString noRunTargetMessage =
        QStringLiteral("Choose a Python script in the active run configuration.");
    static constexpr qsizetype runOutputLimit = 131072;    // characters
    static constexpr qsizetype runOutputKeptTail = 65536;  // characters
    static constexpr qsizetype runSegmentLimit = 2000;
    static inline const QString droppedOutputMarker = QStringLiteral("… earlier output was dropped …\n");
    static inline const QString defaultRunInputPrompt = QStringLiteral("Program input");

    // What the controller reads of its window and asks it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        // The folder's structure as the last tree walk found it.
        std::function<const std::optional<CorvelProjectStructure>&()> projectStructure;
        std::function<std::optional<QUrl>()> selectedFileURL;
        std::function<bool()> selectedFileIsPython;
        std::function<QString()> selectedFileDisplayName;
        std::function<bool()> isDirty;
        std::function<std::optional<QString>()> errorMessage;
        std::function<void(const QString&)> setErrorMessage;
        std::function<QCoro::Task<>()> saveSelectedFile;
        std::function<void()> showRunSurface;
        // The first thing the project lacks for a run of the active configuration.
        std::function<std::optional<CorvelProjectNeed>()> runNeed;
        // The window's run actions seam (shared: a Stop awaits it).
        std::function<std::shared_ptr<CorvelWorkspaceRunActions>()> runActions;
        // A script run has ended: the helper's status is asked for again.
        std::function<void()> recheckHelper;
    };

    // A run's output as delivered, shared by its handlers and its completion.
    struct RunBoxes {
        struct Chunk {
            QString text;
            bool isStderr = false;
            qsizetype characters = 0;
        };
        QList<Chunk> chunks;  // within runOutputLimit characters
        qsizetype chunkCharacters = 0;
        bool outputDropped = false;
        bool lineOpen = false;
        // A run through Corvel Helper streams its output as one text (both
        // streams as they came) and returns the two streams apart at its end;
        // what the user typed is only in the streamed record.
        bool recordsHelperStream = false;
        bool typedInput = false;
    };

    explicit CorvelRunController(Window window, QObject* parent = nullptr);

    // The published state. Streamed text is split into `runSegments` when
    // it is read (the Run surface reads it a few times a second), not per
    // chunk; `isRunning()` reads the flag without splitting anything.
    const CorvelWorkspaceRunState& state() const
    {
        if (!m_pendingRunText.isEmpty()) {
            const_cast<CorvelRunController*>(this)->makePendingRunSegments();
        }
        return m_state;
    }
    bool isRunning() const { return m_state.isRunning; }

    const QUuid& runGeneration() const { return m_runGeneration; }
    bool runStopInProgress() const { return m_runStopInProgress; }
    // Why the last run that started could not run the script (its file
    // unreadable, the runner's error); none when it ran.
    const std::optional<QString>& lastRunFailure() const { return m_lastRunFailure; }
    std::function<void(const QString&)>& runInputTranscriptHandler() { return m_runInputTranscriptHandler; }

    // Takes the toolbar's target as the project last ran it (at the window's start).
    void readStoredTarget();

    // ---- Run target and Stop -----------------------------------------
    QString toolbarRunConfigurationTitle() const;
    QString runTargetName() const;
    bool canRun() const;
    void selectToolbarRunConfiguration(const QString& id);
    // The toolbar's "Current Selected File".
    void useCurrentSelectedFile();
    void refreshToolbarRunConfigurations();
    // The store's selected configuration was saved as the active one: the
    // toolbar's "Current Selected File" gives way to it.
    void adoptStoredRunConfiguration();
    QCoro::Task<> stopRun();

    // ---- The Run action ------------------------------------------------
    // The toolbar's run target resolved; none without a Python target.
    std::optional<CorvelConfiguredExecution> activeConfiguredExecution();
    // The selected Python file with its run configuration; none otherwise.
    std::optional<CorvelConfiguredExecution> resolveConfiguredExecution();
    QCoro::Task<> runActiveConfiguration();
    // The selected Python file with its editor run configuration; else the
    // Run surface says why nothing runs.
    QCoro::Task<> runSelectedFile();
    // Runs one Python file: guards, the Run surface, project needs, saving,
    // the start state, the runner, and the result.
    QCoro::Task<> runScript(QUrl scriptURL, CorvelRunConfiguration configuration);
    // The handlers of a run; each does nothing once `generation` is stale.
    void receiveRunOutput(const QString& chunk, std::optional<bool> isStderr, const QUuid& generation, RunBoxes& boxes);
    void appendRunTranscript(const QString& text, const QUuid& generation, RunBoxes& boxes);
    void receiveRunInputPrompt(const QString& prompt, const QUuid& generation);
    void setRunInput(const QString& text);
    void submitRunInput();
    // The returned texts of a finished run as `output` and `runSegments`.
    void assembleFinishedRun(const std::optional<QString>& standardOutput, const std::optional<QString>& standardError,
                             const RunBoxes& boxes);
    // Ends the published run state; `elapsedMilliseconds` since it started.
    void finishRun(const QUuid& generation, qint64 elapsedMilliseconds);
    void clearRunOutput();

    // ---- The Run surface's output of the project tasks and set-up ---------
    // `text` as the whole output, without segments or a last duration.
    void showMessage(const QString& text);
    // Drops the segments and the last duration; the output stays.
    void clearSegments();
    void setOutput(const QString& text);
    void appendOutput(const QString& text);
    void showFinishedOutput(const QString& output, const QList<CorvelRunSegment>& segments);
    void setLastRunDuration(double seconds);

    // The run output's and the terminals' soft wrap, and the output views'
    // scroll to the end.
    void setSoftWrapRunOutput(bool wrap);
    void setSoftWrapOutput(bool wrap);
    void scrollOutputToEnd();

    // ---- Output text -----------------------------------------------------
    static QString capRunOutput(const QString& text);
    static void appendRunSegments(const QString& text, bool isStderr, QList<CorvelRunSegment>& segments);
    // Any list of chunks with `text` and `isStderr` (the embedded output).
    template <typename Chunks>
    static QList<CorvelRunSegment> makeRunSegments(const Chunks& chunks);
    // Leaves at most `keep` segments (the last ones): lines that would be
    // cut at once are counted in the ids but never made.
    static void appendStreamedRunSegments(const QString& chunk, bool isStderr, QList<CorvelRunSegment>& segments,
                                          bool& lineOpen, qsizetype keep = std::numeric_limits<qsizetype>::max());

Q_SIGNALS:
    void changed();

private:
    // Tests set up a state through it.
    friend struct CorvelRunControllerTestAccess;
    // Changes the state; `changed` is emitted once afterwards when it changed.
    void update(const std::function<void(CorvelWorkspaceRunState&)>& change);
    CorvelProjectStore& store() const { return m_window.projectStore(); }

    void publishStreamedRun();
    // Streamed text waits to be split into `runSegments` until the state is
    // next read: of all the lines a fast printer writes meanwhile only the
    // last `runSegmentLimit` are ever made. Neighbouring text of one stream
    // waits as one piece; what waits is bounded (`queueRunSegments`).
    struct PendingRunText {
        QString text;
        bool isStderr = false;
    };
    // Queues `text` for the segments; `lineOpen` (the run's) is updated at once.
    void queueRunSegments(const QString& text, bool isStderr, bool& lineOpen);
    void makePendingRunSegments();
    // Appends streamed text to the run's output and caps it; `complexUnits`
    // counts the text's units that are not simple (`capRunOutput`).
    void appendRunOutputText(const QString& text, qsizetype complexUnits);
    static QString capRunOutput(const QString& text, qsizetype complexUnits);
    static void capRunOutputInPlace(QString& text, qsizetype complexUnits);
    // Where the kept tail of a text to cap begins; -1 when it is kept whole.
    static qsizetype cappedTailStart(const QString& text, qsizetype complexUnits);

    Window m_window;
    CorvelWorkspaceRunState m_state;
    QUuid m_runGeneration;
    std::function<void(const QString&)> m_runInputTranscriptHandler;
    bool m_runStopInProgress = false;
    // Since the current run started: a stopped run's finish line shows it.
    QElapsedTimer m_runClock;
    // The helper's name for this window's run: Stop ends it and nothing else.
    std::optional<QString> m_helperRunRequestID;
    std::optional<QString> m_lastRunFailure;
    QList<PendingRunText> m_pendingRunText;
    qsizetype m_pendingRunTextSize = 0;
    // Whether the last segment was an open line when the first piece came.
    bool m_pendingRunLineOpen = false;
    // The count for `m_state.output` (less its leading marker), while only
    // streaming has changed it (every other change goes through `update`,
    // which forgets it).
    std::optional<qsizetype> m_runOutputComplexUnits;
    bool m_runPublishPending = false;
};

// A list of output chunks as segments: a line that runs across chunks of
// one stream is joined; a change of stream ends the pending line.
template <typename Chunks>
QList<CorvelRunSegment> CorvelRunController::makeRunSegments(const Chunks& chunks)
{
    QList<CorvelRunSegment> segments;
    QString pending;
    bool previousIsStderr = false;
    const auto flush = [&](bool isStderr) {
        segments.append(CorvelRunSegment{segments.size(), pending, isStderr});
        pending.clear();
    };
    for (const auto& chunk : chunks) {
        const QString& text = chunk.text;
        if (text.isEmpty()) {
            continue;
        }
        if (!pending.isEmpty() && chunk.isStderr != previousIsStderr) {
            flush(previousIsStderr);
        }
        const QStringList pieces = text.split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            pending += pieces.at(i);
            if (i + 1 < pieces.size()) {
                flush(chunk.isStderr);
            }
        }
        previousIsStderr = chunk.isStderr;
    }
    if (!pending.isEmpty()) {
        flush(previousIsStderr);
    }
    return segments;
}
