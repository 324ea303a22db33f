// The run target of the toolbar and stopping a run.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelFileURL.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskValues.h"

namespace {

// True when either script field is set and not empty. An empty string counts the same as no value,
// so canRun() and runTargetName() treat a configuration with blank paths as one without a script.
bool namesScript(const CorvelRunConfiguration& configuration)
{
    return (configuration.scriptPath && !configuration.scriptPath->isEmpty()) ||
           (configuration.scriptRelativePath && !configuration.scriptRelativePath->isEmpty());
}

// Works on the text alone, so the path need not exist. "/work/app/main.py" gives "main.py",
// "src/tests//" gives "tests", and a bare "main.py" comes back as it is.
QString lastComponentOfPath(const QString& path)
{
    QString trimmed = path;
    // Stopping at one character keeps the root "/" from being trimmed to nothing.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // The size test returns "/" itself; without it the root would yield an empty name.
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

}  // namespace

QString CorvelNativeWorkspaceModel::toolbarRunConfigurationTitle() const
{
    // The flag wins over whatever the store holds as active, here as in runTargetName() and
    // canRun().
    if (m_run.usesCurrentSelectedFileRunConfiguration) {
        return QStringLiteral("Current Selected File");
    }
    const auto active = m_projectStore->activeRunConfiguration();
    return active ? active->name : QStringLiteral("Current File");
}

// Tries the configuration's absolute script path, then its relative one, then the selected file.
// The order matches canRun(), so "No Python target" is the answer exactly when canRun() is false.
QString CorvelNativeWorkspaceModel::runTargetName() const
{
    const auto selectedFileTarget = [this]() -> QString {
        // Dereferencing the URL relies on selectedFileIsPython() being false when no file is
        // selected.
        return selectedFileIsPython() ? CorvelFileURL::lastPathComponent(*m_documents.selectedFileURL)
                                      : QStringLiteral("No Python target");
    };
    if (m_run.usesCurrentSelectedFileRunConfiguration) {
        return selectedFileTarget();
    }
    if (const auto active = m_projectStore->activeRunConfiguration()) {
        if (active->scriptPath && !active->scriptPath->isEmpty()) {
            return lastComponentOfPath(*active->scriptPath);
        }
        if (active->scriptRelativePath && !active->scriptRelativePath->isEmpty()) {
            return lastComponentOfPath(*active->scriptRelativePath);
        }
    }
    return selectedFileTarget();
}

bool CorvelNativeWorkspaceModel::canRun() const
{
    if (m_run.usesCurrentSelectedFileRunConfiguration) {
        return selectedFileIsPython();
    }
    const auto active = m_projectStore->activeRunConfiguration();
    // An active configuration without a script still allows a run when a Python file is selected.
    return (active && namesScript(*active)) || selectedFileIsPython();
}

// Two kinds of id are accepted: one the store can select by itself, and one that stands only in
// the toolbar's offered list, which is saved to the store first. An id found in neither changes
// nothing, not even the current-file flag.
void CorvelNativeWorkspaceModel::selectToolbarRunConfiguration(const QString& id)
{
    if (m_projectStore->selectRunConfiguration(id)) {
        updateRun([](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = false; });
        // The derived labels read the store: tell the observers even when
        // the slice itself did not change.
        Q_EMIT runChanged();
        return;
    }
    const auto& offered = m_run.toolbarRunConfigurations;
    const auto found = std::find_if(offered.begin(), offered.end(),
                                    [&](const CorvelRunConfiguration& configuration) { return configuration.id == id; });
    if (found == offered.end()) {
        return;
    }
    // A copy, because the iterator points into m_run.toolbarRunConfigurations and
    // refreshToolbarRunConfigurations() below replaces that list.
    const CorvelRunConfiguration adopted = *found;
    m_projectStore->saveRunConfiguration(adopted, adopted.workingDirectoryPath, adopted.arguments,
                                         adopted.environmentVariables);
    updateRun([](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = false; });
    refreshToolbarRunConfigurations();
    Q_EMIT runChanged();
}

void CorvelNativeWorkspaceModel::refreshToolbarRunConfigurations()
{
    QList<CorvelRunConfiguration> offered = m_projectStore->availableRunConfigurations(m_projectStructure);
    // The entry for the current editor's file is left out of the offered list, so
    // selectToolbarRunConfiguration() cannot adopt it from there.
    offered.removeIf([](const CorvelRunConfiguration& configuration) {
        return configuration.id == currentEditorConfigurationID;
    });
    updateRun([&](CorvelWorkspaceRunState& run) { run.toolbarRunConfigurations = offered; });
}

// Ends the run in stages: ask the helper if it hosts the script, make late output stale, wait for
// the embedded thread, then write the final state in one update. A failed helper stop leaves the
// run marked as running, with its output still accepted.
QCoro::Task<> CorvelNativeWorkspaceModel::stopRun()
{
    // The second flag turns away another Stop while this coroutine is suspended in one of its
    // awaits.
    if (!m_run.isRunning || m_runStopInProgress) {
        co_return;
    }
    m_runStopInProgress = true;
    updateRun([](CorvelWorkspaceRunState& run) { run.isStopping = true; });
    // The model can be destroyed during an await, so each one is followed by a check of this
    // pointer before a member is touched.
    const QPointer<CorvelNativeWorkspaceModel> self(this);

    if (m_projectStore->project.interpreterMode != CorvelInterpreterMode::embedded) {
        // The script runs in Corvel Helper, by the name this window gave it:
        // the helper's active run may be another window's tool.
        bool stopped = false;
        // Without a request id there is nothing to address, so stopped stays false and the failure
        // branch below reports it.
        if (const std::optional<QString> requestID = m_helperRunRequestID) {
            auto stopping = CorvelExternalHelperClient::shared().stopRun(*requestID);
            stopped = co_await stopping;
        }
        if (!self) {
            co_return;
        }
        if (!stopped) {
            setErrorMessage(QStringLiteral("Could not stop the running script. Try Stop again before starting another Run."));
            // Both flags go back so that Stop can be tried again; m_runGeneration is untouched,
            // and the script's output keeps arriving.
            m_runStopInProgress = false;
            updateRun([](CorvelWorkspaceRunState& run) { run.isStopping = false; });
            co_return;
        }
    }

    // Output and completion of the stopped run that still arrive are dropped.
    m_runGeneration = QUuid::createUuid();
    // The local shared pointer keeps the actions object alive across the await even if
    // m_runActions is replaced meanwhile.
    if (const std::shared_ptr<CorvelWorkspaceRunActions> actions = m_runActions) {
        // The embedded script ends on its own thread once interrupted; the
        // run counts as stopped only when that thread has really ended.
        QCoro::Task<> stopping = actions->forceStopEmbeddedRun();
        co_await stopping;
        if (!self) {
            co_return;
        }
    }

    m_runInputTranscriptHandler = nullptr;
    // The surface draws the segments: what streamed so far is split first,
    // then the stop's line follows on a line of its own, and the finish line
    // with the time the run took.
    makePendingRunSegments();
    const qint64 elapsed = m_runClock.isValid() ? m_runClock.elapsed() : 0;
    updateRun([elapsed](CorvelWorkspaceRunState& run) {
        run.isRunning = false;
        run.isStopping = false;
        run.runningFileName = std::nullopt;
        run.runPermissionNotice = std::nullopt;
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
        // Output "abc" becomes "abc", a line break, then the stop line. Empty output also gets the
        // line break, since it does not end with one.
        if (!run.output.endsWith(u'\n')) {
            run.output += u'\n';
        }
        const QString stopped = QStringLiteral("Process stopped.\n");
        run.output += stopped;
        bool lineOpen = false;
        appendStreamedRunSegments(stopped, false, run.runSegments, lineOpen, runSegmentLimit);
        // Milliseconds to seconds, converted before dividing so the fraction survives: 2500 gives
        // 2.5.
        run.lastRunDuration = double(elapsed) / 1000.0;
    });
    m_runStopInProgress = false;
}

QString CorvelNativeWorkspaceModel::executionSubjectName(const CorvelExecutionSubject& subject)
{
    if (const auto* configuration = std::get_if<CorvelRunConfiguration>(&subject.value)) {
        return configuration->name;
    }
    if (const auto* task = std::get_if<CorvelProjectTask>(&subject.value)) {
        return CorvelProjectTaskValues::title(*task);
    }
    switch (std::get<CorvelExecutionSubject::Tool>(subject.value)) {
    case CorvelExecutionSubject::Tool::activeRunConfiguration:
        return QStringLiteral("this run configuration");
    case CorvelExecutionSubject::Tool::tests:
        return QStringLiteral("project tests");
    case CorvelExecutionSubject::Tool::coverage:
        return QStringLiteral("code coverage");
    case CorvelExecutionSubject::Tool::profiler:
        return QStringLiteral("the Python profiler");
    }
    return {};
}
