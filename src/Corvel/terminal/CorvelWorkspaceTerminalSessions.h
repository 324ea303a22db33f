#pragma once

#include "CorvelTerminalState.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CorvelNativeWorkspaceModel;

// The helper shell sessions of a project window's terminal, Python Console
// and debug surfaces: starting and replacing them, the read loop that pulls
// a session's output into the surface's published state, the input queue,
// resizing, interrupting and stopping. The views' state (session, output,
// running) lives in the terminal controller's state; the tasks and the input
// queue live here. Main thread only.
class CorvelWorkspaceTerminalSessions : public QObject, public CorvelWorkspaceTerminals {
    Q_OBJECT
public:
    // A surface's output is cut to its last kOutputKeepCharacters characters
    // (grapheme clusters) once it holds more than kOutputLimitBytes of UTF-8.
    static constexpr qsizetype kOutputLimitBytes = 524288;
    static constexpr qsizetype kOutputKeepCharacters = 393216;
    static constexpr int kStartColumns = 120;
    static constexpr int kStartRows = 30;
    static constexpr int kEmptyReadPauseMilliseconds = 50;
    static constexpr int kResizeDelayMilliseconds = 100;

    explicit CorvelWorkspaceTerminalSessions(CorvelNativeWorkspaceModel& model);
    ~CorvelWorkspaceTerminalSessions() override;

    // Makes every new workspace model use these sessions.
    static void install();

    void startTerminalSession(CorvelResultsSurface surface, bool restart) override;
    void startTerminalSession(CorvelResultsSurface surface, bool restart,
                              const std::optional<CorvelConfiguredExecution>& execution,
                              const std::optional<QString>& message);
    void restartTerminalSession(CorvelResultsSurface surface, const CorvelConfiguredExecution& execution) override
    {
        startTerminalSession(surface, true, execution, std::nullopt);
    }
    std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) override;
    void reportOnDebugSurface(const QString& text) override;
    void startPdb(const CorvelConfiguredExecution& execution, const QString& message) override
    {
        startTerminalSession(CorvelResultsSurface::debug, true, execution, message);
    }
    void debugSessionDidEnd(const std::optional<QString>& message) override;
    bool terminalIsRunning(CorvelResultsSurface surface) const override;
    void interruptTerminalSession(CorvelResultsSurface surface) override;
    void clearTerminalOutput(CorvelResultsSurface surface) override;
    void sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface) override;
    void resizeTerminal(int columns, int rows, CorvelResultsSurface surface) override;

    // What the Python Console types into and reads from.
    std::optional<QString> terminalSessionID(CorvelResultsSurface surface) const override;
    QCoro::Task<> awaitTerminalStart(CorvelResultsSurface surface) override;
    QCoro::Task<std::optional<QString>> writeTerminalInput(QByteArray bytes, QString sessionID) override;
    QString terminalOutput(CorvelResultsSurface surface) const override;
    // Queues bytes for the session when it is still the surface's current one.
    void enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID, CorvelResultsSurface surface) override;
    // The read position when `sessionID` is the surface's current session.
    std::optional<qint64> terminalCursor(const QString& sessionID, CorvelResultsSurface surface) const;
    // Appends to the surface's output, keeping it within its limit.
    void appendTerminalOutput(const QString& text, CorvelResultsSurface surface) override;
    // The size last sent to the helper for the surface's session ((0, 0) after a start).
    QPair<int, int> terminalSize(CorvelResultsSurface surface) const;
    bool retriedMissingSession(CorvelResultsSurface surface) const;
    // A size is waiting to be sent or being sent to the helper.
    bool isResizing(CorvelResultsSurface surface) const;

    // The text kept of `output` after appending: unchanged within the limit,
    // else its last kOutputKeepCharacters grapheme clusters.
    static QString boundedOutput(const QString& output, qsizetype utf8Bytes);

protected:
    CorvelNativeWorkspaceModel& model() const { return *m_model; }
    // Types the pdb launch line for `execution` into the debug surface's new
    // session (after saving the target's unsaved edits).
    virtual QCoro::Task<> setUpDebugSession(QString sessionID, std::optional<CorvelConfiguredExecution> execution,
                                            QUuid generation);
    // Writes `text` to the session in one request; false (with the failure
    // in the output) when it failed while the start is still current.
    QCoro::Task<bool> writeFromStart(QString sessionID, CorvelResultsSurface surface, QString text, QUuid generation);
    bool isCurrentStart(CorvelResultsSurface surface, const QUuid& generation) const;
    void failStart(CorvelResultsSurface surface, const QUuid& generation, const QString& description);
    // A visual debug start takes the debug surface: its session ends (closed
    // in the background), "Starting visual debugger…" is shown, running, and
    // the debug location is cleared. Returns the start's generation.
    QUuid beginVisualDebugStart();
    // The visual start of `generation` is over (nothing when a newer start or
    // a stop replaced it): `output`, when given, replaces the text.
    void endVisualDebugStart(const QUuid& generation, const std::optional<QString>& output, bool running);

Q_SIGNALS:
    // A surface's last resize reached the helper (typed input waits for it).
    void resizeAnswered();

private:
    // A task's cancellation flag; a surface's slot holds none when no such task runs.
    using Flag = std::shared_ptr<bool>;
    struct Runtime {
        QByteArray pendingInput;
        qint64 cursor = 0;
        int columns = 0;
        int rows = 0;
        QUuid startGeneration = QUuid::createUuid();
        bool retriedMissingSession = false;
        qsizetype outputBytes = 0;  // UTF-8 length of the published output
        Flag startTask;
        Flag readTask;
        Flag writeTask;
        Flag resizeTask;
        void cancelTasks();
    };

    Runtime& runtime(CorvelResultsSurface surface) { return m_runtime[surface]; }
    std::optional<QString> currentSessionID(CorvelResultsSurface surface) const;
    void editState(CorvelResultsSurface surface, const std::function<void(CorvelTerminalModeState&)>& change);
    void setOutput(CorvelResultsSurface surface, const QString& output);
    void setRunning(CorvelResultsSurface surface, bool running);
    void startTerminalReader(const QString& sessionID, CorvelResultsSurface surface);

    static QCoro::Task<> runStart(QPointer<CorvelWorkspaceTerminalSessions> self, CorvelResultsSurface surface,
                                  std::optional<CorvelConfiguredExecution> execution, std::optional<QString> message,
                                  QUuid generation, Flag cancelled);
    static QCoro::Task<> readTerminalOutput(QPointer<CorvelWorkspaceTerminalSessions> self, QString sessionID,
                                            CorvelResultsSurface surface, Flag cancelled);
    static QCoro::Task<> drainTerminalInput(QPointer<CorvelWorkspaceTerminalSessions> self, QString sessionID,
                                            CorvelResultsSurface surface, Flag cancelled);
    static QCoro::Task<> sendResize(QPointer<CorvelWorkspaceTerminalSessions> self, QString sessionID,
                                    CorvelResultsSurface surface, int columns, int rows, bool first, Flag cancelled);
    QCoro::Task<> activateVirtualEnvironment(QString sessionID, QUuid generation);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    QHash<CorvelResultsSurface, Runtime> m_runtime;
};
