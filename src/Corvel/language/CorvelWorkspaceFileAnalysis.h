#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "CorvelError.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelWorkspaceSubsystems.h"

class CorvelExternalHelperClient;
class CorvelProcessCancellation;

// A workspace model's analysis of Python files: after a file is opened,
// saved or reloaded (its text on disk) and while it is edited (the editor's
// unsaved text). Both kinds share one table per file: scheduling either
// replaces the file's generation and cancels what was pending, so only the
// newest analysis of a file ever writes the model's diagnostics. A stale
// analysis that already runs has its language-server process ended, since
// its answer would be dropped anyway.
//
// A saved-file result replaces that file's entries and is recorded as the
// project's last analyze result; a live result only replaces them, and only
// while the editor still shows that file unsaved. Main thread.
class CorvelWorkspaceFileAnalysis : public QObject, public CorvelWorkspaceAnalysis {
    Q_OBJECT
public:
    using DiagnosticsResult = tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>;

    // The toolchain's language server as this analysis uses it; tests stand
    // in for it.
    struct LanguageServer {
        std::function<bool()> isAvailable;
        std::function<QCoro::Task<DiagnosticsResult>(QUrl projectURL, QUrl fileURL, QString content,
                                                     std::shared_ptr<CorvelProcessCancellation> cancellation)>
            diagnostics;
        // The bundled client.
        static LanguageServer bundled();
    };

    // Quiet time before an analysis starts: bursts of saves and of typing
    // make one request.
    static constexpr std::chrono::milliseconds savedFileDelay{1000};
    static constexpr std::chrono::milliseconds liveDelay{1200};

    explicit CorvelWorkspaceFileAnalysis(CorvelNativeWorkspaceModel& model, LanguageServer server = LanguageServer::bundled(),
                                         CorvelExternalHelperClient* helper = nullptr);
    ~CorvelWorkspaceFileAnalysis() override;

    // Every new workspace model gets one.
    static void install();

    // The interpreter the project's language server resolves packages with:
    // the custom interpreter, or the project's .venv when the project runs
    // in it; none for the application's own.
    static std::optional<QString> languageServerInterpreter(CorvelNativeWorkspaceModel& model);

    void scheduleSavedFileAnalysis(const QUrl& fileURL) override;
    void scheduleLiveAnalysis(const QUrl& fileURL, CorvelEditorTextReader content) override;
    void runProjectTask(CorvelProjectTask task) override;

    // Python by its extension ("py", "pyw") in a project whose language
    // server is switched on.
    bool isEligible(const QUrl& fileURL) const;
    // Replaces the entries of `fileURL` (by their "filePath") with
    // `diagnostics`, keeps the list sorted by path, line, column and
    // message, records it as the last analyze result when asked and clears
    // the analysis error.
    void applyFileDiagnostics(const QUrl& fileURL, const QList<CorvelProjectDiagnostic>& diagnostics,
                              bool recordAsTaskResult);

    // The analyses pending or running, by standardized file URL.
    QList<QUrl> scheduledFiles() const { return m_generations.keys(); }
    std::optional<QUuid> generation(const QUrl& fileURL) const;

Q_SIGNALS:
    // The project's last task result has been written (the model publishes
    // no change when the diagnostics stay the same).
    void projectResultRecorded();

private:
    struct Attempt;

    // Both schedulers: a new generation, the previous attempt cancelled.
    std::shared_ptr<Attempt> schedule(const QUrl& file);
    bool isCurrent(const QUrl& file, const QUuid& generation) const;
    void finishFileAnalysis(const QUrl& file, const QUuid& generation);
    void setAnalysisError(const QUrl& file, const QUuid& generation, const QString& message);

    using Self = QPointer<CorvelWorkspaceFileAnalysis>;
    static QCoro::Task<> runSavedFileAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt);
    static QCoro::Task<> runLiveAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt,
                                         CorvelEditorTextReader content);
    // The toolchain's request for a saved text: applied and recorded when
    // still current, its failure the analysis error.
    static QCoro::Task<> requestSavedDiagnostics(Self self, QUrl file, std::shared_ptr<Attempt> attempt, QString text);
    // The helper's analyze task for one file; true when it gave a result
    // (applied when current), false when the toolchain must be asked.
    static QCoro::Task<bool> helperAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt);
    bool usesHelperRoute() const;
    // Takes the window's hold on its project's language server (once).
    void holdLanguageServer();
    static QCoro::Task<> runProjectAnalysis(Self self);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    LanguageServer m_server;
    QPointer<CorvelExternalHelperClient> m_helper;
    QHash<QUrl, std::shared_ptr<Attempt>> m_tasks;
    QHash<QUrl, QUuid> m_generations;
    // The window's hold on its project's warm language server.
    std::shared_ptr<void> m_serverHold;
};
