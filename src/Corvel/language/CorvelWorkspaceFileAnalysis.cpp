/*
 * Brings the diagnostics of Python files into the model after a save, during typing and for the
 * whole project on request. For a single file, schedule replaces the file's earlier attempt, a
 * timer waits for quiet, and a coroutine then asks the helper or the language server. Results pass
 * through applyFileDiagnostics, errors through setAnalysisError. The attempt whose generation is
 * stored for the file is the current one, and results of others are dropped. The coroutines test
 * their handle to this object again after a wait, since the window may have closed meanwhile. The
 * project run stands apart and is guarded by runningProjectTask.
 */
#include "CorvelWorkspaceFileAnalysis.h"

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileURL.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelRegularFile.h"
#include "CorvelToolOutput.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// One scheduled analysis of a file: its generation, the timer of its quiet
// time, and the handle that ends its language-server process.
struct CorvelWorkspaceFileAnalysis::Attempt {
    QUuid generation = QUuid::createUuid();
    // Read when the timer fires. An attempt already past its timer is recognised as overtaken by
    // its generation instead.
    bool cancelled = false;
    // Goes null once the fired timer has deleted itself, so a later cancel does not touch it.
    QPointer<QTimer> timer;
    // Shared because it is also handed to the server request.
    std::shared_ptr<CorvelProcessCancellation> process = std::make_shared<CorvelProcessCancellation>();

    // Covers both phases of an attempt: the wait, by stopping the timer, and the request, through
    // the process handle. The handle is cancelled whether or not a request uses it yet.
    void cancel()
    {
        cancelled = true;
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        process->cancel();
    }
};

namespace {

// The form in which files are keys of m_tasks and m_generations and are compared; a URL that skips
// it could miss its entry.
QUrl standardizedFile(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// Diagnostics carry their file as path text; this brings it into the form of the keys, so that
// different spellings of a path can match.
QUrl diagnosticFile(const CorvelProjectDiagnostic& diagnostic)
{
    return standardizedFile(QUrl::fromLocalFile(diagnostic.filePath));
}

// The saved text of a file, read off the main thread: a regular file of at
// most the large-file size, as UTF-8.
tl::expected<QString, CorvelError> readSavedText(const QString& path)
{
    // The size limit is applied while reading, and the reader's own error is passed on as it is.
    const auto bytes = CorvelRegularFile::contents(path, CorvelNativeWorkspaceModel::largeFileThreshold);
    if (!bytes) {
        return tl::unexpected(bytes.error().error);
    }
    if (auto text = CorvelRegularFile::utf8Text(*bytes)) {
        return *text;
    }
    return tl::unexpected(CorvelError(QStringLiteral("CorvelWorkspaceFileAnalysis"), 1,
                                      QStringLiteral("Could not read ") + QFileInfo(path).fileName() +
                                          QStringLiteral(" as UTF-8 text.")));
}

}  // namespace

// Packs the availability test and the request as two functions, so the constructor can be given
// another server in their place.
CorvelWorkspaceFileAnalysis::LanguageServer CorvelWorkspaceFileAnalysis::LanguageServer::bundled()
{
    return {&CorvelBundledLanguageServerClient::isAvailable,
            [](QUrl projectURL, QUrl fileURL, QString content, std::shared_ptr<CorvelProcessCancellation> cancellation) {
                return CorvelBundledLanguageServerClient::diagnostics(std::move(projectURL), std::move(fileURL),
                                                                      std::move(content), std::move(cancellation));
            }};
}

CorvelWorkspaceFileAnalysis::CorvelWorkspaceFileAnalysis(CorvelNativeWorkspaceModel& model, LanguageServer server,
                                                         CorvelExternalHelperClient* helper)
    : m_model(&model)
    , m_server(std::move(server))
    , m_helper(helper ? helper : &CorvelExternalHelperClient::shared())
{
    // The model is still being made (its folder is set after its subsystems):
    // the hold is taken once it is, before any question can be asked.
    QMetaObject::invokeMethod(this, &CorvelWorkspaceFileAnalysis::holdLanguageServer, Qt::QueuedConnection);
}

// Takes the hold at most once. It does nothing while the project has no folder, and schedule calls
// it again, so a hold that could not be taken at first is taken later.
void CorvelWorkspaceFileAnalysis::holdLanguageServer()
{
    if (m_serverHold || !m_model || m_model->projectURL().isEmpty()) {
        return;
    }
    // The callback is kept with the hold and may be asked after the model is gone; the guarded
    // pointer then gives no interpreter.
    QPointer<CorvelNativeWorkspaceModel> held(m_model);
    m_serverHold = CorvelLanguageServers::shared().hold(CorvelFileURL::path(m_model->projectURL()),
                                                        [held]() -> std::optional<QString> {
                                                            return held ? languageServerInterpreter(*held) : std::nullopt;
                                                        });
}

// No value means that the project names no interpreter of its own: in embedded mode, without a
// selected custom path, or when the virtual environment has no executable Python.
std::optional<QString> CorvelWorkspaceFileAnalysis::languageServerInterpreter(CorvelNativeWorkspaceModel& model)
{
    const CorvelProjectStore& store = model.projectStore();
    switch (store.project.interpreterMode) {
    case CorvelInterpreterMode::custom:
        return store.selectedCustomInterpreterPath();
    case CorvelInterpreterMode::helperVirtualEnvironment: {
        // For a project in /work/app this is /work/app/.venv/bin/python. The absolute path keeps a
        // symbolic link as it is; resolving it would lead out of the virtual environment.
        const QFileInfo python(CorvelFileURL::path(model.projectURL()) + QStringLiteral("/.venv/bin/python"));
        return python.isExecutable() ? std::optional<QString>(python.absoluteFilePath()) : std::nullopt;
    }
    case CorvelInterpreterMode::embedded:
        break;
    }
    return std::nullopt;
}

// Stops the waiting timers and cancels the requests. Coroutines that are still suspended find
// their handle null when they resume, and end.
CorvelWorkspaceFileAnalysis::~CorvelWorkspaceFileAnalysis()
{
    // The window is gone: nothing of its analyses is wanted any more.
    for (const auto& attempt : std::as_const(m_tasks)) {
        attempt->cancel();
    }
}

void CorvelWorkspaceFileAnalysis::install()
{
    CorvelWorkspaceSubsystems::installed().analysis = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceFileAnalysis>(model);
    };
}

// The suffix is compared without letter case, so Main.PY counts while a .pyi stub does not. The
// project's language server switch governs saved and live analyses alike, the helper route
// included; runProjectTask does not ask it.
bool CorvelWorkspaceFileAnalysis::isEligible(const QUrl& fileURL) const
{
    if (!m_model) {
        return false;
    }
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (extension != QLatin1String("py") && extension != QLatin1String("pyw")) {
        return false;
    }
    return m_model->projectStore().project.languageServerEnabled;
}

// Has a value from the moment an analysis is scheduled until it finishes, so it also covers the
// quiet time.
std::optional<QUuid> CorvelWorkspaceFileAnalysis::generation(const QUrl& fileURL) const
{
    const auto found = m_generations.constFind(standardizedFile(fileURL));
    return found == m_generations.cend() ? std::nullopt : std::optional<QUuid>(*found);
}

// ---- Scheduling -------------------------------------------------------------

std::shared_ptr<CorvelWorkspaceFileAnalysis::Attempt> CorvelWorkspaceFileAnalysis::schedule(const QUrl& file)
{
    holdLanguageServer();
    // Saved and live analyses share one slot per file: a save takes over from a pending live
    // analysis, and further typing from a pending saved one.
    if (const auto previous = m_tasks.value(file)) {
        previous->cancel();
    }
    auto attempt = std::make_shared<Attempt>();
    // Overwriting the generation is what makes the earlier attempt stale, even if its request
    // still answers. Both maps are written together here and cleared together in
    // finishFileAnalysis.
    m_generations.insert(file, attempt->generation);
    m_tasks.insert(file, attempt);
    return attempt;
}

// Does not require the server to be available, unlike the live analysis, because the helper may
// answer for a saved file.
void CorvelWorkspaceFileAnalysis::scheduleSavedFileAnalysis(const QUrl& fileURL)
{
    if (!isEligible(fileURL)) {
        return;
    }
    const QUrl file = standardizedFile(fileURL);
    const auto attempt = schedule(file);
    // Each save starts the wait anew: two saves within savedFileDelay lead to one analysis, as the
    // second cancels the first one's timer.
    attempt->timer = new QTimer(this);
    attempt->timer->setSingleShot(true);
    // The connection keeps the attempt alive until the timer is deleted. The attempt points back
    // only weakly, so the two do not hold each other.
    connect(attempt->timer, &QTimer::timeout, this, [this, file, attempt] {
        attempt->timer->deleteLater();
        if (!attempt->cancelled) {
            // The returned task is dropped on purpose: a QCoro task starts at once and runs to its
            // end without an owner.
            runSavedFileAnalysis(this, file, attempt);
        }
    });
    attempt->timer->start(savedFileDelay);
}

// Takes a reader rather than the text, so the buffer is read when the quiet time is over and not
// at the key press that scheduled this.
void CorvelWorkspaceFileAnalysis::scheduleLiveAnalysis(const QUrl& fileURL, CorvelEditorTextReader content)
{
    if (!isEligible(fileURL) || !m_server.isAvailable()) {
        return;
    }
    const QUrl file = standardizedFile(fileURL);
    const auto attempt = schedule(file);
    attempt->timer = new QTimer(this);
    attempt->timer->setSingleShot(true);
    connect(attempt->timer, &QTimer::timeout, this, [this, file, attempt, content = std::move(content)] {
        attempt->timer->deleteLater();
        if (!attempt->cancelled) {
            runLiveAnalysis(this, file, attempt, content);
        }
    });
    attempt->timer->start(liveDelay);
}

// A file without an entry gives a null id, which no attempt has, so a finished attempt is no
// longer current.
bool CorvelWorkspaceFileAnalysis::isCurrent(const QUrl& file, const QUuid& generation) const
{
    return m_generations.value(file) == generation;
}

// Has to come after the result or error was handed over: both are accepted only while the
// generation is current, and this ends that.
void CorvelWorkspaceFileAnalysis::finishFileAnalysis(const QUrl& file, const QUuid& generation)
{
    if (!isCurrent(file, generation)) {
        return;  // a newer analysis owns the entries
    }
    m_tasks.remove(file);
    m_generations.remove(file);
}

// Sets the error alone; the diagnostics found earlier stay in the list.
void CorvelWorkspaceFileAnalysis::setAnalysisError(const QUrl& file, const QUuid& generation, const QString& message)
{
    if (!m_model || !isCurrent(file, generation)) {
        return;
    }
    m_model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.analysisError = message; });
}

// ---- Applying -------------------------------------------------------------------

void CorvelWorkspaceFileAnalysis::applyFileDiagnostics(const QUrl& fileURL,
                                                       const QList<CorvelProjectDiagnostic>& diagnostics,
                                                       bool recordAsTaskResult)
{
    if (!m_model) {
        return;
    }
    const QUrl file = standardizedFile(fileURL);
    // The model holds one list for all files, so the new list is built from a copy in which this
    // file's entries alone are exchanged. An empty result thereby clears the file.
    QList<CorvelProjectDiagnostic> merged = m_model->diagnostics().diagnostics;
    merged.removeIf([&](const CorvelProjectDiagnostic& diagnostic) { return diagnosticFile(diagnostic) == file; });
    merged.append(diagnostics);
    // Orders by path, line, column and message: a.py 3:1, then a.py 10:1, then b.py 1:1. Entries
    // equal in all four keep their order.
    std::stable_sort(merged.begin(), merged.end(), [](const CorvelProjectDiagnostic& a, const CorvelProjectDiagnostic& b) {
        if (a.filePath != b.filePath) {
            return a.filePath < b.filePath;
        }
        if (a.line != b.line) {
            return a.line < b.line;
        }
        if (a.column != b.column) {
            return a.column < b.column;
        }
        return a.message < b.message;
    });
    // The store receives the merged list of the whole project, not just this file's part. Live
    // results are not recorded, since they describe text that is not on disk.
    if (recordAsTaskResult) {
        m_model->projectStore().recordAnalysisDiagnostics(merged);
    }
    // A successful result also clears an error left by another file's analysis, because the state
    // has a single error text.
    m_model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
        state.diagnostics = merged;
        state.analysisError = std::nullopt;
    });
    // Emitted last, when the store and the model both hold the new list.
    if (recordAsTaskResult) {
        Q_EMIT projectResultRecorded();
    }
}

// ---- The analyses -----------------------------------------------------------------

bool CorvelWorkspaceFileAnalysis::usesHelperRoute() const
{
    // The helper is a substitute: it is used only while the server is unavailable, and only if the
    // project's last snapshot says that pyright can be run. Without a snapshot the answer is no.
    if (!m_model || m_server.isAvailable() || !m_model->helper().helperAvailable) {
        return false;
    }
    const auto& snapshot = m_model->project().projectNeedSnapshot;
    return snapshot && snapshot->projectToolStatus.pyrightAvailable;
}

// Reads the saved text, tries the helper where that route is open, and otherwise asks the server.
// Whether this ends in a result, an error or a stale answer, the entries are released at the end.
QCoro::Task<> CorvelWorkspaceFileAnalysis::runSavedFileAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt)
{
    if (!self || !self->m_model) {
        co_return;
    }
    const bool helperRoute = self->usesHelperRoute();
    // The worker gets its own copy of the path and uses nothing of this object, which may be
    // destroyed during the read.
    auto reading = QtConcurrent::run([path = file.toLocalFile()] { return readSavedText(path); });
    const tl::expected<QString, CorvelError> text = co_await reading;
    if (!self || !self->m_model) {
        co_return;
    }
    if (!text) {
        self->setAnalysisError(file, attempt->generation, text.error().localizedDescription());
    } else {
        // Stays false when the helper is not used or has no usable answer; the server is asked
        // then.
        bool answered = false;
        if (helperRoute) {
            answered = co_await helperAnalysis(self, file, attempt);
        }
        if (self && self->m_model && !answered) {
            co_await requestSavedDiagnostics(self, file, attempt, *text);
        }
    }
    if (self) {
        self->finishFileAnalysis(file, attempt->generation);
    }
}

// True means that no other route need be tried, not that something was shown. False hands the file
// on to requestSavedDiagnostics.
QCoro::Task<bool> CorvelWorkspaceFileAnalysis::helperAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt)
{
    // Used only before the wait; afterwards the model is reached through self again, since this
    // reference may dangle by then.
    CorvelNativeWorkspaceModel& model = *self->m_model;
    QPointer<CorvelExternalHelperClient> helper = self->m_helper;
    if (!helper) {
        co_return false;
    }
    const QUrl projectURL = model.projectURL();
    const auto customInterpreter = model.projectStore().selectedCustomInterpreterPath();
    const QString task = corvelProjectTaskRawValue(CorvelProjectTask::analyze);
    const QStringList arguments{file.toLocalFile()};
    const CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectTaskResult> result =
        co_await helper->runProjectTask(task, projectURL, arguments, false, customInterpreter);
    if (!self || !self->m_model) {
        co_return true;  // nothing is left to ask for
    }
    if (!result) {
        co_return false;  // the helper's failure gives way to the toolchain
    }
    const auto parsed = self->m_model->projectStore().parseDiagnostics(CorvelProjectTask::analyze, result->stdoutText,
                                                                        result->stderrText);
    // Output without a parsed list is treated like an empty one; the check of ok below decides
    // what that means.
    const QList<CorvelProjectDiagnostic> found = parsed.value_or(QList<CorvelProjectDiagnostic>());
    // A failed run that still lists problems counts as an answer, as checkers commonly end with a
    // failure code when they find some. A good run with none is an answer too and clears the file.
    if (!result->ok && found.isEmpty()) {
        co_return false;
    }
    QList<CorvelProjectDiagnostic> ofFile;
    // Entries for other files must not get through: applyFileDiagnostics removes the old entries
    // of this file only, so they would be added a second time.
    for (const CorvelProjectDiagnostic& diagnostic : found) {
        if (diagnosticFile(diagnostic) == file) {
            ofFile.append(diagnostic);
        }
    }
    // An overtaken attempt still returns true, so no server request is started for it.
    if (self->isCurrent(file, attempt->generation)) {
        self->applyFileDiagnostics(file, ofFile, true);
    }
    co_return true;
}

// The caller has just checked self and the model, and nothing waits before their first use here.
QCoro::Task<> CorvelWorkspaceFileAnalysis::requestSavedDiagnostics(Self self, QUrl file,
                                                                   std::shared_ptr<Attempt> attempt, QString text)
{
    const QUrl projectURL = self->m_model->projectURL();
    // The attempt's handle goes along, so scheduling the file again ends this request.
    const DiagnosticsResult result = co_await self->m_server.diagnostics(projectURL, file, text, attempt->process);
    if (!self || !self->m_model || !self->isCurrent(file, attempt->generation)) {
        co_return;  // stale: neither its result nor its error is shown
    }
    if (result) {
        self->applyFileDiagnostics(file, *result, true);
    } else {
        self->setAnalysisError(file, attempt->generation, result.error().localizedDescription());
    }
}

QCoro::Task<> CorvelWorkspaceFileAnalysis::runLiveAnalysis(Self self, QUrl file, std::shared_ptr<Attempt> attempt,
                                                           CorvelEditorTextReader content)
{
    if (!self || !self->m_model) {
        co_return;
    }
    // The buffer has moved on (or gone) since: its own analysis is scheduled.
    const std::optional<QString> text = content ? content() : std::nullopt;
    // No text is not an error: the attempt ends quietly and the shown diagnostics stay.
    if (!text) {
        self->finishFileAnalysis(file, attempt->generation);
        co_return;
    }
    const QUrl projectURL = self->m_model->projectURL();
    const DiagnosticsResult result = co_await self->m_server.diagnostics(projectURL, file, *text, attempt->process);
    if (!self || !self->m_model) {
        co_return;
    }
    CorvelNativeWorkspaceModel& model = *self->m_model;
    if (result) {
        // A live result is shown only if its attempt is current, its file is still selected and
        // the buffer still has unsaved changes; otherwise it is dropped without a message.
        const auto selected = model.selectedFileURL();
        // After a save the saved text's own analysis supplies the result.
        if (self->isCurrent(file, attempt->generation) && selected && standardizedFile(*selected) == file &&
            model.isDirty()) {
            self->applyFileDiagnostics(file, *result, false);
        }
    } else {
        // Shown even if another file has been selected since; the generation is checked inside.
        self->setAnalysisError(file, attempt->generation, result.error().localizedDescription());
    }
    self->finishFileAnalysis(file, attempt->generation);
}

// ---- The project's analysis (the analyse buttons) -----------------------------------

void CorvelWorkspaceFileAnalysis::runProjectTask(CorvelProjectTask task)
{
    // Other tasks are ignored here. A set runningProjectTask blocks a second run until the first
    // has cleared it.
    if (!m_model || task != CorvelProjectTask::analyze || m_model->diagnostics().runningProjectTask) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    // Comes before the check of needs so that its message appears on a visible surface.
    model.showResultsSurface(CorvelResultsSurface::problems);
    // An unmet need takes the place of the run: its message becomes the error, and
    // runningProjectTask stays unset, so the button can be used again.
    if (const auto need = model.needs().projectNeed(CorvelExecutionSubject{CorvelProjectTask::analyze})) {
        model.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.analysisError = need->message(); });
        return;
    }
    // The running mark is set before the coroutine starts and removed in its final update.
    model.updateDiagnostics([](CorvelWorkspaceDiagnosticsState& state) {
        state.analysisError = std::nullopt;
        state.runningProjectTask = CorvelProjectTask::analyze;
    });
    runProjectAnalysis(this);
}

// Keeps its own pointer to the model, so the result is stored and the running mark cleared even if
// this object is gone by then. On entry both must exist.
QCoro::Task<> CorvelWorkspaceFileAnalysis::runProjectAnalysis(Self self)
{
    QPointer<CorvelNativeWorkspaceModel> model = self->m_model;
    const QUrl projectURL = model->projectURL();
    CorvelProjectStore& store = model->projectStore();
    const QStringList arguments = store.projectTaskArguments(CorvelProjectTask::analyze);
    // Measures the duration independently of changes to the system time; 2500 ms are recorded as
    // 2.5.
    QElapsedTimer clock;
    clock.start();
    const auto result = co_await CorvelProjectToolExecutor::runProjectTask(
        CorvelProjectTask::analyze, projectURL, arguments, false, store.selectedCustomInterpreterPath(), false, true,
        nullptr, {}, self ? self->m_helper.data() : nullptr);
    if (!model) {
        co_return;
    }
    // Fetched anew after the wait, once the model is known to be alive.
    CorvelProjectStore& projectStore = model->projectStore();
    CorvelProjectTaskRecord record;
    record.task = CorvelProjectTask::analyze;
    record.finishedAt = QDateTime::currentDateTimeUtc();
    record.arguments = arguments;
    record.duration = double(clock.elapsed()) / 1000.0;
    std::optional<QString> failure;
    if (result) {
        record.ok = result->ok;
        record.exitCode = result->exitCode;
        record.pythonExecutable = result->pythonExecutable;
        record.virtualEnvironment = result->virtualEnvironment;
        record.stdoutPreview = CorvelProjectStore::outputPreview(result->stdoutText);
        record.stderrPreview = CorvelProjectStore::outputPreview(result->stderrText);
        record.diagnostics =
            projectStore.parseDiagnostics(CorvelProjectTask::analyze, result->stdoutText, result->stderrText);
        // A failed run that lists problems shows these; a failure text is made only when there is
        // nothing to list.
        if (!record.ok && record.diagnostics.value_or(QList<CorvelProjectDiagnostic>()).isEmpty()) {
            failure = CorvelToolOutput::analysisFailureSummary(result->stdoutText, result->stderrText);
        }
    } else {
        // No run result exists here, so the record gets exit code 1 and the error text in place of
        // the tool's output.
        record.ok = false;
        record.exitCode = 1;
        record.stderrPreview = CorvelProjectStore::outputPreview(result.error().localizedDescription());
        failure = result.error().localizedDescription();
    }
    projectStore.project.lastTaskResult = record;
    projectStore.save();
    // Replaces the diagnostics of all files, unlike a single file's analysis; a run without any
    // leaves the list empty. The three fields change in one update, so no observer sees the run
    // ended with the old list.
    model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
        state.diagnostics = record.diagnostics.value_or(QList<CorvelProjectDiagnostic>());
        state.analysisError = failure;
        state.runningProjectTask = std::nullopt;
    });
    if (self) {
        Q_EMIT self->projectResultRecorded();
    }
}

#include "moc_CorvelWorkspaceFileAnalysis.cpp"
