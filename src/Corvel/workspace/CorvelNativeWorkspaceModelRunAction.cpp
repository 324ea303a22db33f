// The Run action: the toolbar's run target resolved, then one script run with
// its guards, saving, start state, the runner call and the completion.
#include "CorvelNativeWorkspaceModel.h"

#include "CRVTExe.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileURL.h"
#include "CorvelProjectStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace {

const QString kBusy = QStringLiteral("A script is already running. Stop it before starting another Run.");
const QString kAccessAdvice = QStringLiteral(
    "If access was denied, check that you may read and write the project folder, then run again.");
// Ends in a space because kAccessAdvice is appended directly to it.
const QString kStillStarting =
    QStringLiteral("Run is still starting. ");
// Eight seconds without any output before runScript() shows the notice.
constexpr int kNoticeDelayMilliseconds = 8000;

// One spelling for file URLs, so that comparing the script with the selected file in runScript()
// does not fail over two forms of the same path.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// A file in a home folder's Documents: "/Users/<name>/Documents/…".
bool isInDocumentsFolder(const QUrl& url)
{
    // "/Users/me/Documents/a.py" splits into four parts, counted as 5, and passes. The folder
    // "/Users/me/Documents" itself counts 4 and does not.
    const QStringList parts = standardized(url).path().split(u'/', Qt::SkipEmptyParts);
    // The path components count the leading "/" as the first.
    return parts.size() + 1 >= 5 && parts.at(0) == QLatin1String("Users") && parts.at(2) == QLatin1String("Documents");
}

}  // namespace

// Builds the execution for the selected file, or nothing when that file is not Python. The
// configuration's own working folder is preferred, and an unset or empty one falls back to the
// project folder.
std::optional<CorvelConfiguredExecution> CorvelNativeWorkspaceModel::resolveConfiguredExecution()
{
    if (!selectedFileIsPython()) {
        return std::nullopt;
    }
    const QUrl file = standardized(*m_documents.selectedFileURL);
    CorvelConfiguredExecution execution;
    execution.configuration = m_projectStore->currentEditorRunConfiguration(file, CorvelFileURL::lastPathComponent(file));
    execution.targetURL = file;
    // A reference into execution.configuration, so it must be read after that field is assigned
    // and before execution is returned.
    const std::optional<QString>& folder = execution.configuration.workingDirectoryPath;
    execution.workingDirectoryURL =
        standardized(folder && !folder->isEmpty() ? QUrl::fromLocalFile(*folder) : m_projectURL);
    return execution;
}

// Three sources in turn: the selected file when the toolbar says so, the selected file again when
// the store has no active configuration, and otherwise the active configuration resolved against
// the project.
std::optional<CorvelConfiguredExecution> CorvelNativeWorkspaceModel::activeConfiguredExecution()
{
    if (m_run.usesCurrentSelectedFileRunConfiguration) {
        return resolveConfiguredExecution();
    }
    const std::optional<CorvelRunConfiguration> active = m_projectStore->activeRunConfiguration();
    if (!active) {
        if (!selectedFileIsPython()) {
            return std::nullopt;
        }
        const QUrl file = standardized(*m_documents.selectedFileURL);
        CorvelConfiguredExecution execution;
        execution.configuration =
            m_projectStore->currentEditorRunConfiguration(file, CorvelFileURL::lastPathComponent(file));
        execution.targetURL = file;
        // This branch uses the project folder without looking at the configuration's working
        // folder, unlike resolveConfiguredExecution().
        execution.workingDirectoryURL = standardized(m_projectURL);
        return execution;
    }
    return CorvelConfiguredExecution::resolve(*active, m_projectURL, m_documents.selectedFileURL);
}

QCoro::Task<> CorvelNativeWorkspaceModel::runActiveConfiguration()
{
    const std::optional<CorvelConfiguredExecution> execution = activeConfiguredExecution();
    if (!execution) {
        setErrorMessage(noRunTargetMessage);
        co_return;
    }
    // The copy of the shared pointer holds the actions object for the whole run. Without one, the
    // call ends quietly.
    if (const std::shared_ptr<CorvelWorkspaceRunActions> actions = m_runActions) {
        QCoro::Task<> running = actions->runScript(execution->targetURL, execution->configuration);
        co_await running;
    }
}

// Runs one script from the guards to the finished state. The arguments are taken by value because
// the coroutine suspends while saving and while executing, when a caller's references could be
// gone. The generation made here marks the run; whatever arrives under an older one no longer
// belongs to it.
QCoro::Task<> CorvelNativeWorkspaceModel::runScript(QUrl scriptURL, CorvelRunConfiguration configuration)
{
    // Checks three places: this window's state, the embedded interpreter, and the helper, whose
    // active run may belong to another window.
    const auto busy = [this] {
        return m_run.isRunning || CRVTExe::shared().isExecuting() ||
               CorvelExternalHelperClient::shared().activeRunID().has_value();
    };
    if (busy()) {
        setErrorMessage(kBusy);
        co_return;
    }
    showResultsSurface(CorvelResultsSurface::run);
    // A lack is shown as the run's output and nothing is started, so isRunning and the generation
    // stay as they were.
    if (const std::optional<CorvelProjectNeed> need =
            projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration})) {
        const QString message = need->message();
        updateRun([&](CorvelWorkspaceRunState& run) { run.output = message; });
        co_return;
    }

    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const QUrl script = standardized(scriptURL);
    // The script is read from disk further down, so unsaved edits in the editor would be missing
    // from the run. Other scripts than the selected one are not saved.
    if (m_documents.selectedFileURL && standardized(*m_documents.selectedFileURL) == script && m_editor.isDirty) {
        QCoro::Task<> saving = saveSelectedFile(false);
        co_await saving;
        if (!self) {
            co_return;
        }
        // Still dirty after saving means the edits did not reach the disk, so the run is given up
        // instead of executing the old text.
        if (m_editor.isDirty) {
            const QString message = m_prompts.errorMessage.value_or(QStringLiteral("Save the file before running it."));
            updateRun([&](CorvelWorkspaceRunState& run) { run.output = message; });
            co_return;
        }
    }
    // Asked again because another run may have started while the save was awaited.
    if (busy()) {
        setErrorMessage(kBusy);
        co_return;
    }

    // The start state.
    const QString name = CorvelFileURL::lastPathComponent(script);
    const QString startText = QStringLiteral("Running ") + name + QStringLiteral("…\n");
    const QUuid generation = QUuid::createUuid();
    m_runGeneration = generation;
    m_lastRunFailure = std::nullopt;
    updateRun([&](CorvelWorkspaceRunState& run) {
        // The timer below compares the output with this exact text to tell whether the script has
        // printed anything.
        run.output = startText;
        run.runSegments.clear();
        run.runPermissionNotice = std::nullopt;
        run.lastRunDuration = std::nullopt;
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
        run.isRunning = true;
        run.runningFileName = name;
    });

    const bool embedded = m_projectStore->project.interpreterMode == CorvelInterpreterMode::embedded;
    const bool documentsNotice = !embedded && isInDocumentsFolder(script);
    if (documentsNotice) {
        // The notice appears only if the same run is still going, has printed nothing and is not
        // waiting for input. Passing this as the context drops the timer when the model is
        // destroyed.
        QTimer::singleShot(kNoticeDelayMilliseconds, this, [this, generation, startText] {
            if (m_run.isRunning && m_runGeneration == generation && m_run.output == startText && !m_run.runInputPrompt) {
                updateRun([](CorvelWorkspaceRunState& run) { run.runPermissionNotice = kStillStarting + kAccessAdvice; });
            }
        });
    }

    QElapsedTimer startedAt;
    startedAt.start();
    // Shared, because the callbacks and the completion code must see the same streaming state,
    // such as whether the last line is still open.
    const auto boxes = std::make_shared<RunBoxes>();
    if (embedded) {
        m_runInputTranscriptHandler = [self, generation, boxes](const QString& text) {
            if (self) {
                self->appendRunTranscript(text, generation, *boxes);
            }
        };
    }

    // The completions: the runner's texts, or the failure's description.
    const auto adviseOnPermission = [this, documentsNotice, boxes](const QString& checked) {
        if (!documentsNotice) {
            return;
        }
        if (!checked.contains(QStringLiteral("Operation not permitted"), Qt::CaseInsensitive) &&
            !checked.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive)) {
            return;
        }
        // Starts a new line only when the output does not already end with one, so the advice is
        // never glued to the script's last words.
        const QString advice =
            (m_run.output.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + kAccessAdvice + u'\n';
        updateRun([&](CorvelWorkspaceRunState& run) {
            run.output += advice;
            appendStreamedRunSegments(advice, false, run.runSegments, boxes->lineOpen);
        });
    };
    // Holds startedAt by reference, which is valid because it is called only from this coroutine,
    // whose frame owns the timer.
    const auto complete = [this, generation, &startedAt] {
        updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
        refreshHelperStatus();
        finishRun(generation, startedAt.elapsed());
    };

    QFile file(script.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened gives the general read error; otherwise the
        // error says there is no such file.
        const CorvelError::FileCode code =
            file.exists() ? CorvelError::FileReadUnknown : CorvelError::FileReadNoSuchFile;
        const QString description = CorvelError::fileError(code, script.toLocalFile()).localizedDescription();
        m_lastRunFailure = description;
        if (m_runGeneration != generation) {
            finishRun(generation, startedAt.elapsed());
            co_return;
        }
        updateRun([&](CorvelWorkspaceRunState& run) { run.output += u'\n' + description + u'\n'; });
        adviseOnPermission(description);
        complete();
        co_return;
    }
    // Bytes that are not valid UTF-8 become replacement characters, so the runner would get a text
    // that differs from the file.
    const QString code = QString::fromUtf8(file.readAll());
    file.close();

    CorvelScriptRunRequest request;
    request.code = code;
    request.scriptName = name;
    request.configuration = configuration;
    request.includeEntryPoint = true;
    request.projectStore = m_projectStore.get();
    // Kept in the member as well as in the request, because stopRun() needs the same id to stop
    // this script in the helper. An embedded run has none.
    m_helperRunRequestID = embedded ? std::nullopt : std::optional(CorvelExternalHelperClient::makeRequestID());
    request.helperRequestID = m_helperRunRequestID;
    // Output can arrive after the model is gone, hence the guarded pointer; the generation lets
    // the receiver tell an old run from the current one.
    request.output = [self, generation, boxes](const QString& text, std::optional<bool> isError) {
        if (self) {
            self->receiveRunOutput(text, isError, generation, *boxes);
        }
    };
    request.inputRequest = [self, generation](const QString& prompt) {
        if (self) {
            self->receiveRunInputPrompt(prompt, generation);
        }
    };
    auto executing = CRVTExe::shared().crvt_execute_script(std::move(request));
    const tl::expected<std::pair<QString, QString>, CorvelError> result = co_await executing;
    if (!self) {
        co_return;
    }
    // stopRun() replaces the generation, so a stopped run lands here when its runner returns, and
    // the stop line already written is left alone.
    if (m_runGeneration != generation) {
        // Stopped, or another run has started: the result is nobody's.
        finishRun(generation, startedAt.elapsed());
        co_return;
    }
    if (result) {
        assembleFinishedRun(result->first, result->second, *boxes);
        if (m_run.output.isEmpty()) {
            updateRun([](CorvelWorkspaceRunState& run) { run.output = QStringLiteral("Process finished without output.\n"); });
        }
        // Only the second of the runner's two texts is searched for a permission error, so a
        // script that merely prints such words in the first does not trigger the advice.
        adviseOnPermission(result->second);
    } else {
        const QString description = result.error().localizedDescription();
        m_lastRunFailure = description;
        // The start text already ends its line, so with no output in between a blank line
        // separates it from the description.
        updateRun([&](CorvelWorkspaceRunState& run) { run.output += u'\n' + description + u'\n'; });
        adviseOnPermission(description);
    }
    complete();
}
