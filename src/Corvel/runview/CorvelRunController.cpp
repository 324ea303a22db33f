// The runs of a project window: the toolbar's run target and Stop, the Run
// action with its guards, saving, start state, the runner call and the
// completion, and the output of a streaming run with its caps and segments.
#include "CorvelRunController.h"

#include "CRVTExe.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileURL.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructure.h"
#include "CorvelRunActions.h"
#include "CorvelStateChange.h"
#include "CorvelToolOutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace {

bool namesScript(const CorvelRunConfiguration& configuration)
{
    return (configuration.scriptPath && !configuration.scriptPath->isEmpty()) ||
           (configuration.scriptRelativePath && !configuration.scriptRelativePath->isEmpty());
}

QString lastComponentOfPath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

}  // namespace

CorvelRunController::CorvelRunController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window)), m_runGeneration(QUuid::createUuid())
{
}

void CorvelRunController::update(const std::function<void(CorvelWorkspaceRunState&)>& change)
{
    makePendingRunSegments();
    m_runOutputComplexUnits.reset();
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

void CorvelRunController::readStoredTarget()
{
    const auto lastRunConfiguration = store().project.lastRunConfigurationID;
    m_state.usesCurrentSelectedFileRunConfiguration =
        !lastRunConfiguration || *lastRunConfiguration == CorvelProjectStore::currentEditorConfigurationID;
}

QString CorvelRunController::toolbarRunConfigurationTitle() const
{
    if (m_state.usesCurrentSelectedFileRunConfiguration) {
        return QStringLiteral("Current Selected File");
    }
    const auto active = store().activeRunConfiguration();
    return active ? active->name : QStringLiteral("Current File");
}

QString CorvelRunController::runTargetName() const
{
    const auto selectedFileTarget = [this]() -> QString {
        return m_window.selectedFileIsPython() ? CorvelFileURL::lastPathComponent(*m_window.selectedFileURL())
                                      : QStringLiteral("No Python target");
    };
    if (m_state.usesCurrentSelectedFileRunConfiguration) {
        return selectedFileTarget();
    }
    if (const auto active = store().activeRunConfiguration()) {
        if (active->scriptPath && !active->scriptPath->isEmpty()) {
            return lastComponentOfPath(*active->scriptPath);
        }
        if (active->scriptRelativePath && !active->scriptRelativePath->isEmpty()) {
            return lastComponentOfPath(*active->scriptRelativePath);
        }
    }
    return selectedFileTarget();
}

bool CorvelRunController::canRun() const
{
    if (m_state.usesCurrentSelectedFileRunConfiguration) {
        return m_window.selectedFileIsPython();
    }
    const auto active = store().activeRunConfiguration();
    return (active && namesScript(*active)) || m_window.selectedFileIsPython();
}

void CorvelRunController::selectToolbarRunConfiguration(const QString& id)
{
    if (store().selectRunConfiguration(id)) {
        update([](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = false; });
        // The derived labels read the store: tell the observers even when
        // the slice itself did not change.
        Q_EMIT changed();
        return;
    }
    const auto& offered = m_state.toolbarRunConfigurations;
    const auto found = std::find_if(offered.begin(), offered.end(),
                                    [&](const CorvelRunConfiguration& configuration) { return configuration.id == id; });
    if (found == offered.end()) {
        return;
    }
    const CorvelRunConfiguration adopted = *found;
    store().saveRunConfiguration(adopted, adopted.workingDirectoryPath, adopted.arguments,
                                 adopted.environmentVariables);
    adoptStoredRunConfiguration();
}

void CorvelRunController::useCurrentSelectedFile()
{
    update([](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = true; });
}

void CorvelRunController::adoptStoredRunConfiguration()
{
    update([](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = false; });
    refreshToolbarRunConfigurations();
    // The derived labels read the store: observers hear of it even when the
    // state itself did not change.
    Q_EMIT changed();
}

void CorvelRunController::refreshToolbarRunConfigurations()
{
    QList<CorvelRunConfiguration> offered = store().availableRunConfigurations(m_window.projectStructure());
    offered.removeIf([](const CorvelRunConfiguration& configuration) {
        return configuration.id == CorvelProjectStore::currentEditorConfigurationID;
    });
    update([&](CorvelWorkspaceRunState& run) { run.toolbarRunConfigurations = offered; });
}

QCoro::Task<> CorvelRunController::stopRun()
{
    if (!m_state.isRunning || m_runStopInProgress) {
        co_return;
    }
    m_runStopInProgress = true;
    update([](CorvelWorkspaceRunState& run) { run.isStopping = true; });
    const QPointer<CorvelRunController> self(this);

    if (store().project.interpreterMode != CorvelInterpreterMode::embedded) {
        // The script runs in Corvel Helper, by the name this window gave it:
        // the helper's active run may be another window's tool.
        bool stopped = false;
        if (const std::optional<QString> requestID = m_helperRunRequestID) {
            auto stopping = CorvelExternalHelperClient::shared().stopRun(*requestID);
            stopped = co_await stopping;
        }
        if (!self) {
            co_return;
        }
        if (!stopped) {
            m_window.setErrorMessage(
                QStringLiteral("Could not stop the running script. Try Stop again before starting another Run."));
            m_runStopInProgress = false;
            update([](CorvelWorkspaceRunState& run) { run.isStopping = false; });
            co_return;
        }
    }

    // Output and completion of the stopped run that still arrive are dropped.
    m_runGeneration = QUuid::createUuid();
    if (const std::shared_ptr<CorvelWorkspaceRunActions> actions = m_window.runActions()) {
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
    update([elapsed](CorvelWorkspaceRunState& run) {
        run.isRunning = false;
        run.isStopping = false;
        run.runningFileName = std::nullopt;
        run.runPermissionNotice = std::nullopt;
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
        if (!run.output.endsWith(u'\n')) {
            run.output += u'\n';
        }
        const QString stopped = QStringLiteral("Process stopped.\n");
        run.output += stopped;
        bool lineOpen = false;
        appendStreamedRunSegments(stopped, false, run.runSegments, lineOpen, runSegmentLimit);
        run.lastRunDuration = double(elapsed) / 1000.0;
    });
    m_runStopInProgress = false;
}


namespace {

const QString kBusy = QStringLiteral("A script is already running. Stop it before starting another Run.");
const QString kAccessAdvice = QStringLiteral(
    "If access was denied, check that you may read and write the project folder, then run again.");
const QString kStillStarting =
    QStringLiteral("Run is still starting. ");
constexpr int kNoticeDelayMilliseconds = 8000;

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// A file in a home folder's Documents: "/Users/<name>/Documents/…".
bool isInDocumentsFolder(const QUrl& url)
{
    const QStringList parts = standardized(url).path().split(u'/', Qt::SkipEmptyParts);
    // The path components count the leading "/" as the first.
    return parts.size() + 1 >= 5 && parts.at(0) == QLatin1String("Users") && parts.at(2) == QLatin1String("Documents");
}

}  // namespace

std::optional<CorvelConfiguredExecution> CorvelRunController::resolveConfiguredExecution()
{
    if (!m_window.selectedFileIsPython()) {
        return std::nullopt;
    }
    const QUrl file = standardized(*m_window.selectedFileURL());
    CorvelConfiguredExecution execution;
    execution.configuration = store().currentEditorRunConfiguration(file, CorvelFileURL::lastPathComponent(file));
    execution.targetURL = file;
    const std::optional<QString>& folder = execution.configuration.workingDirectoryPath;
    execution.workingDirectoryURL =
        standardized(folder && !folder->isEmpty() ? QUrl::fromLocalFile(*folder) : m_window.projectURL());
    return execution;
}

std::optional<CorvelConfiguredExecution> CorvelRunController::activeConfiguredExecution()
{
    if (m_state.usesCurrentSelectedFileRunConfiguration) {
        return resolveConfiguredExecution();
    }
    const std::optional<CorvelRunConfiguration> active = store().activeRunConfiguration();
    if (!active) {
        if (!m_window.selectedFileIsPython()) {
            return std::nullopt;
        }
        const QUrl file = standardized(*m_window.selectedFileURL());
        CorvelConfiguredExecution execution;
        execution.configuration =
            store().currentEditorRunConfiguration(file, CorvelFileURL::lastPathComponent(file));
        execution.targetURL = file;
        execution.workingDirectoryURL = standardized(m_window.projectURL());
        return execution;
    }
    return CorvelConfiguredExecution::resolve(*active, m_window.projectURL(), m_window.selectedFileURL());
}

QCoro::Task<> CorvelRunController::runActiveConfiguration()
{
    const std::optional<CorvelConfiguredExecution> execution = activeConfiguredExecution();
    if (!execution) {
        m_window.setErrorMessage(noRunTargetMessage);
        co_return;
    }
    if (const std::shared_ptr<CorvelWorkspaceRunActions> actions = m_window.runActions()) {
        QCoro::Task<> running = actions->runScript(execution->targetURL, execution->configuration);
        co_await running;
    }
}

QCoro::Task<> CorvelRunController::runSelectedFile()
{
    if (m_window.selectedFileIsPython()) {
        const QUrl file = standardized(*m_window.selectedFileURL());
        const CorvelRunConfiguration configuration =
            store().currentEditorRunConfiguration(file, CorvelFileURL::lastPathComponent(file));
        if (const std::shared_ptr<CorvelWorkspaceRunActions> actions = m_window.runActions()) {
            QCoro::Task<> running = actions->runScript(file, configuration);
            co_await running;
        }
        co_return;
    }
    m_window.showRunSurface();
    const QString message =
        m_window.selectedFileURL()
            ? m_window.selectedFileDisplayName() +
                  QStringLiteral(" is not a Python file, so there is nothing to run.\n")
            : QStringLiteral("Select a Python file in the Project tree before running.\n");
    showMessage(message);
}

QCoro::Task<> CorvelRunController::runScript(QUrl scriptURL, CorvelRunConfiguration configuration)
{
    const auto busy = [this] {
        return m_state.isRunning || CRVTExe::shared().isExecuting() ||
               CorvelExternalHelperClient::shared().activeRunID().has_value();
    };
    if (busy()) {
        m_window.setErrorMessage(kBusy);
        co_return;
    }
    m_window.showRunSurface();
    if (const std::optional<CorvelProjectNeed> need =
            m_window.runNeed()) {
        const QString message = need->message();
        update([&](CorvelWorkspaceRunState& run) { run.output = message; });
        co_return;
    }

    const QPointer<CorvelRunController> self(this);
    const QUrl script = standardized(scriptURL);
    if (m_window.selectedFileURL() && standardized(*m_window.selectedFileURL()) == script && m_window.isDirty()) {
        QCoro::Task<> saving = m_window.saveSelectedFile();
        co_await saving;
        if (!self) {
            co_return;
        }
        if (m_window.isDirty()) {
            const QString message =
                m_window.errorMessage().value_or(QStringLiteral("Save the file before running it."));
            update([&](CorvelWorkspaceRunState& run) { run.output = message; });
            co_return;
        }
    }
    if (busy()) {
        m_window.setErrorMessage(kBusy);
        co_return;
    }

    // The start state.
    const QString name = CorvelFileURL::lastPathComponent(script);
    const QString startText = QStringLiteral("Running ") + name + QStringLiteral("…\n");
    const QUuid generation = QUuid::createUuid();
    m_runGeneration = generation;
    m_lastRunFailure = std::nullopt;
    update([&](CorvelWorkspaceRunState& run) {
        run.output = startText;
        run.runSegments.clear();
        run.runPermissionNotice = std::nullopt;
        run.lastRunDuration = std::nullopt;
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
        run.isRunning = true;
        run.runningFileName = name;
    });

    const bool embedded = store().project.interpreterMode == CorvelInterpreterMode::embedded;
    const bool documentsNotice = !embedded && isInDocumentsFolder(script);
    if (documentsNotice) {
        QTimer::singleShot(kNoticeDelayMilliseconds, this, [this, generation, startText] {
            if (m_state.isRunning && m_runGeneration == generation && m_state.output == startText &&
                !m_state.runInputPrompt) {
                update([](CorvelWorkspaceRunState& run) { run.runPermissionNotice = kStillStarting + kAccessAdvice; });
            }
        });
    }

    QElapsedTimer startedAt;
    startedAt.start();
    m_runClock = startedAt;
    const auto boxes = std::make_shared<RunBoxes>();
    boxes->recordsHelperStream = !embedded;
    // Typed input is shown where it was typed, as a terminal echoes it.
    m_runInputTranscriptHandler = [self, generation, boxes, embedded](const QString& text) {
        if (self) {
            boxes->typedInput = boxes->typedInput || !embedded;
            self->appendRunTranscript(text, generation, *boxes);
        }
    };

    // The completions: the runner's texts, or the failure's description.
    const auto adviseOnPermission = [this, documentsNotice, boxes](const QString& checked) {
        if (!documentsNotice) {
            return;
        }
        if (!checked.contains(QStringLiteral("Operation not permitted"), Qt::CaseInsensitive) &&
            !checked.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive)) {
            return;
        }
        const QString advice =
            (m_state.output.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + kAccessAdvice + u'\n';
        update([&](CorvelWorkspaceRunState& run) {
            run.output += advice;
            appendStreamedRunSegments(advice, false, run.runSegments, boxes->lineOpen);
        });
    };
    const auto complete = [this, generation, &startedAt] {
        m_window.recheckHelper();
        finishRun(generation, startedAt.elapsed());
    };

    QFile file(script.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        const CorvelError::FileCode code =
            file.exists() ? CorvelError::FileReadUnknown : CorvelError::FileReadNoSuchFile;
        const QString description = CorvelError::fileError(code, script.toLocalFile()).localizedDescription();
        m_lastRunFailure = description;
        if (m_runGeneration != generation) {
            finishRun(generation, startedAt.elapsed());
            co_return;
        }
        update([&](CorvelWorkspaceRunState& run) { run.output += u'\n' + description + u'\n'; });
        adviseOnPermission(description);
        complete();
        co_return;
    }
    const QString code = QString::fromUtf8(file.readAll());
    file.close();

    CorvelScriptRunRequest request;
    request.code = code;
    request.scriptName = name;
    request.configuration = configuration;
    request.includeEntryPoint = true;
    request.projectStore = &store();
    m_helperRunRequestID = embedded ? std::nullopt : std::optional(CorvelExternalHelperClient::makeRequestID());
    request.helperRequestID = m_helperRunRequestID;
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
    if (m_runGeneration != generation) {
        // Stopped, or another run has started: the result is nobody's.
        finishRun(generation, startedAt.elapsed());
        co_return;
    }
    if (result) {
        assembleFinishedRun(result->first, result->second, *boxes);
        if (m_state.output.isEmpty()) {
            update([](CorvelWorkspaceRunState& run) { run.output = QStringLiteral("Process finished without output.\n"); });
        }
        adviseOnPermission(result->second);
    } else {
        const QString description = result.error().localizedDescription();
        m_lastRunFailure = description;
        update([&](CorvelWorkspaceRunState& run) { run.output += u'\n' + description + u'\n'; });
        adviseOnPermission(description);
    }
    complete();
}

namespace {

const QString kDroppedMarker = QStringLiteral("… earlier output was dropped …");

// The units of `text` that are not simple. A simple unit is a user-perceived
// character of its own whatever stands beside it: below U+0300 (where
// combining marks and every other extending character begin, surrogates
// too) and not a carriage return (CR LF is one character). Two simple units
// always have a character boundary between them.
//
// Streaming output is scanned many times a second: the units are tested in
// blocks of a fixed size, which the compilers turn into vector code.
template <typename Test>
qsizetype countUnits(QStringView text, Test test)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    constexpr qsizetype block = 64;
    qsizetype count = 0;
    qsizetype index = 0;
    for (; index + block <= size; index += block) {
        unsigned found = 0;
        for (qsizetype offset = 0; offset < block; ++offset) {
            found += unsigned(test(units[index + offset]));
        }
        count += found;
    }
    for (; index < size; ++index) {
        count += unsigned(test(units[index]));
    }
    return count;
}

qsizetype complexUnitCount(QStringView text)
{
    return countUnits(text, [](char16_t unit) { return unsigned(unit >= 0x300) | unsigned(unit == u'\r'); });
}

qsizetype lineFeedCount(QStringView text)
{
    return countUnits(text, [](char16_t unit) { return unit == u'\n'; });
}

// Whether every unit of `text` is a character of its own.
bool hasOneUnitPerCharacter(QStringView text)
{
    return complexUnitCount(text) == 0;
}

// The offset where the last `count` user-perceived characters begin (0
// when the text has no more than that).
qsizetype offsetOfLastCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) {
            return 0;
        }
        position = previous;
    }
    return position;
}

}  // namespace

// ---- Output --------------------------------------------------------------
QString CorvelRunController::capRunOutput(const QString& text)
{
    // Fewer UTF-16 units than the limit means fewer characters too.
    if (text.size() <= runOutputLimit) {
        return text;
    }
    return capRunOutput(text, complexUnitCount(text));
}

qsizetype CorvelRunController::cappedTailStart(const QString& text, qsizetype complexUnits)
{
    if (text.size() <= runOutputLimit) {
        return -1;
    }
    // A streaming run caps its output many times a second: the boundary
    // finder runs only where the text needs it. Every character of several
    // units holds a unit that is not simple, so the characters number at
    // least the units less the units that are not simple.
    if (text.size() - complexUnits <= runOutputLimit &&
        CorvelToolOutput::offsetAfterCharacters(text, runOutputLimit + 1) < 0) {
        return -1;
    }
    qsizetype start = text.size() - runOutputKeptTail;
    if (complexUnits > 0 && !hasOneUnitPerCharacter(QStringView(text).sliced(start - 1))) {
        start = offsetOfLastCharacters(text, runOutputKeptTail);
    }
    const qsizetype lineFeed = text.indexOf(u'\n', start);
    if (lineFeed >= 0 && lineFeed != text.size() - 1) {
        start = lineFeed + 1;
    }
    return start;
}

QString CorvelRunController::capRunOutput(const QString& text, qsizetype complexUnits)
{
    const qsizetype start = cappedTailStart(text, complexUnits);
    if (start < 0) {
        return text;
    }
    QString capped;
    capped.reserve(droppedOutputMarker.size() + text.size() - start);
    capped.append(droppedOutputMarker);
    capped.append(QStringView(text).sliced(start));
    return capped;
}

void CorvelRunController::capRunOutputInPlace(QString& text, qsizetype complexUnits)
{
    const qsizetype start = cappedTailStart(text, complexUnits);
    if (start < 0) {
        return;
    }
    // The kept tail stays where it is: the front is let go and the marker
    // goes into the room that frees before the tail, so a streaming run's
    // output is neither copied nor allocated anew per chunk.
    text.remove(0, start);
    text.prepend(droppedOutputMarker);
}

void CorvelRunController::appendRunSegments(const QString& text, bool isStderr, QList<CorvelRunSegment>& segments)
{
    if (text.isEmpty()) {
        return;
    }
    QStringList pieces = text.split(u'\n');
    if (pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    for (const QString& piece : pieces) {
        segments.append(CorvelRunSegment{segments.size(), piece, isStderr});
    }
}

void CorvelRunController::appendStreamedRunSegments(const QString& chunk, bool isStderr,
                                                           QList<CorvelRunSegment>& segments, bool& lineOpen,
                                                           qsizetype keep)
{
    if (chunk.isEmpty()) {
        return;
    }
    // The chunk's pieces between line feeds: the first continues an open
    // line of the same stream, an empty last one only ends the chunk's line.
    // A fast printer's chunk holds many more lines than are kept: they are
    // counted (for the ids), and only the kept ones are looked for, from
    // the end.
    const qsizetype lineFeeds = lineFeedCount(chunk);
    const bool endsLine = chunk.endsWith(u'\n');
    const qsizetype pieces = lineFeeds + (endsLine ? 0 : 1);
    const qint64 nextID = segments.isEmpty() ? 0 : segments.last().id + 1;
    const bool continues = lineOpen && !segments.isEmpty() && segments.last().isStderr == isStderr;
    const qsizetype first = continues ? 1 : 0;
    if (continues) {
        const qsizetype end = chunk.indexOf(u'\n');
        segments.last().text += QStringView(chunk).first(end < 0 ? chunk.size() : end);
    }
    // Segments beyond `keep` go at once: older ones first, then the first of
    // the new ones, which are never made.
    const qsizetype made = pieces - first;
    const qsizetype skipped = std::max<qsizetype>(0, made - keep);
    segments.remove(0, std::clamp<qsizetype>(segments.size() + made - skipped - keep, 0, segments.size()));
    // Piece k (k >= 1) starts after the k-th line feed, the (lineFeeds - k
    // + 1)-th from the end.
    const qsizetype firstKept = first + skipped;
    qsizetype position = 0;
    if (firstKept > 0) {
        position = chunk.size();
        for (qsizetype found = 0; found < lineFeeds - firstKept + 1; ++found) {
            position = chunk.lastIndexOf(u'\n', position - 1);
        }
        ++position;
    }
    for (qsizetype index = firstKept; index < pieces; ++index) {
        qsizetype end = chunk.indexOf(u'\n', position);
        if (end < 0) {
            end = chunk.size();
        }
        segments.append(CorvelRunSegment{nextID + index - first, chunk.sliced(position, end - position), isStderr});
        position = end + 1;
    }
    lineOpen = !endsLine;
}

// ---- The output of a streaming run ---------------------------------------------

namespace {

// User-perceived characters of `text` (the common simple text counted
// without a boundary finder).
qsizetype characterCount(const QString& text)
{
    if (hasOneUnitPerCharacter(text)) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

void capRunSegments(QList<CorvelRunSegment>& segments)
{
    if (segments.size() > CorvelRunController::runSegmentLimit) {
        segments.remove(0, segments.size() - CorvelRunController::runSegmentLimit);
    }
}

}  // namespace

void CorvelRunController::publishStreamedRun()
{
    // Output can arrive thousands of times a second: observers hear of it
    // once per turn of the event loop, with every chunk already applied.
    if (m_runPublishPending) {
        return;
    }
    m_runPublishPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_runPublishPending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void CorvelRunController::appendRunOutputText(const QString& text, qsizetype complexUnits)
{
    QString& output = m_state.output;
    // The count of the output's units that are not simple is kept from the
    // last chunk: each chunk is scanned once, the output it joins not again.
    // It leaves out the marker in front of a capped output, whose two
    // ellipses are characters of their own, so that a simple tail is known
    // to be simple without a look.
    static const qsizetype markerComplexUnits = complexUnitCount(droppedOutputMarker);
    const auto countOf = [](const QString& counted) {
        return complexUnitCount(counted) - (counted.startsWith(droppedOutputMarker) ? markerComplexUnits : 0);
    };
    qsizetype total = (m_runOutputComplexUnits ? *m_runOutputComplexUnits : countOf(output)) + complexUnits;
    output += text;
    if (output.size() > runOutputLimit) {
        capRunOutputInPlace(output, total);
        if (total > 0) {
            total = countOf(output);
        }
    }
    m_runOutputComplexUnits = total;
}

void CorvelRunController::queueRunSegments(const QString& text, bool isStderr, bool& lineOpen)
{
    if (text.isEmpty()) {
        return;
    }
    if (m_pendingRunText.isEmpty()) {
        m_pendingRunLineOpen = lineOpen;
    }
    // Text of one stream splits into the same lines in one piece as in
    // several (an open line continues either way).
    if (!m_pendingRunText.isEmpty() && m_pendingRunText.last().isStderr == isStderr) {
        m_pendingRunText.last().text += text;
    } else {
        m_pendingRunText.append({text, isStderr});
    }
    m_pendingRunTextSize += text.size();
    lineOpen = !text.endsWith(u'\n');
    // Bounds what waits when nobody reads the state for a long time.
    if (m_pendingRunTextSize > 8 * runOutputLimit) {
        makePendingRunSegments();
    }
}

void CorvelRunController::makePendingRunSegments()
{
    bool lineOpen = m_pendingRunLineOpen;
    const QList<PendingRunText> pending = std::exchange(m_pendingRunText, {});
    m_pendingRunTextSize = 0;
    for (const PendingRunText& piece : pending) {
        appendStreamedRunSegments(piece.text, piece.isStderr, m_state.runSegments, lineOpen, runSegmentLimit);
    }
}

void CorvelRunController::receiveRunOutput(const QString& chunk, std::optional<bool> isStderr,
                                                  const QUuid& generation, RunBoxes& boxes)
{
    if (m_runGeneration != generation) {
        return;
    }
    CorvelWorkspaceRunState& run = m_state;
    run.runPermissionNotice = std::nullopt;
    const qsizetype chunkComplexUnits = complexUnitCount(chunk);
    appendRunOutputText(chunk, chunkComplexUnits);
    const qsizetype characters = chunkComplexUnits == 0 ? chunk.size() : characterCount(chunk);
    if (characters > runOutputLimit) {
        run.runSegments.clear();
        m_pendingRunText.clear();
        m_pendingRunTextSize = 0;
        boxes.lineOpen = false;
    }
    queueRunSegments(characters > runOutputLimit ? capRunOutput(chunk) : chunk, isStderr.value_or(false),
                     boxes.lineOpen);
    if (isStderr || boxes.recordsHelperStream) {
        boxes.chunks.append({chunk, isStderr.value_or(false), characters});
        boxes.chunkCharacters += characters;
        while (boxes.chunkCharacters > runOutputLimit) {
            boxes.outputDropped = true;
            if (boxes.chunks.size() == 1) {
                RunBoxes::Chunk& only = boxes.chunks.first();
                only.text = only.text.mid(hasOneUnitPerCharacter(only.text)
                                              ? only.text.size() - runOutputKeptTail
                                              : offsetOfLastCharacters(only.text, runOutputKeptTail));
                only.characters = characterCount(only.text);
                boxes.chunkCharacters = only.characters;
                break;
            }
            boxes.chunkCharacters -= boxes.chunks.first().characters;
            boxes.chunks.removeFirst();
        }
    }
    publishStreamedRun();
}

void CorvelRunController::appendRunTranscript(const QString& text, const QUuid& generation, RunBoxes& boxes)
{
    if (m_runGeneration != generation) {
        return;
    }
    const qsizetype complexUnits = complexUnitCount(text);
    appendRunOutputText(text, complexUnits);
    queueRunSegments(text, false, boxes.lineOpen);
    const qsizetype characters = complexUnits == 0 ? text.size() : characterCount(text);
    boxes.chunks.append({text, false, characters});
    boxes.chunkCharacters += characters;  // the next output chunk trims
    publishStreamedRun();
}

void CorvelRunController::receiveRunInputPrompt(const QString& prompt, const QUuid& generation)
{
    if (m_runGeneration != generation) {
        return;
    }
    if (prompt.isEmpty()) {
        update([](CorvelWorkspaceRunState& run) { run.runInputPrompt = defaultRunInputPrompt; });
        return;
    }
    update([&](CorvelWorkspaceRunState& run) { run.runInputPrompt = prompt; });
    if (m_runInputTranscriptHandler) {
        m_runInputTranscriptHandler(prompt + u' ');
    }
}

void CorvelRunController::setRunInput(const QString& text)
{
    update([&](CorvelWorkspaceRunState& run) { run.runInput = text; });
}

void CorvelRunController::submitRunInput()
{
    if (!m_state.isRunning || !m_state.runInputPrompt) {
        return;
    }
    const QString line = m_state.runInput;
    update([](CorvelWorkspaceRunState& run) {
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
    });
    if (m_runInputTranscriptHandler) {
        m_runInputTranscriptHandler(line + u'\n');
    } else {
        update([&](CorvelWorkspaceRunState& run) { run.output += line + u'\n'; });
    }
    CRVTExe::shared().provideInput(line);
}

void CorvelRunController::assembleFinishedRun(const std::optional<QString>& standardOutput,
                                                     const std::optional<QString>& standardError, const RunBoxes& boxes)
{
    // A helper run's streamed record holds both streams as one; unless the
    // user typed into it, the returned texts (the streams apart) are shown.
    QList<RunBoxes::Chunk> recorded = boxes.chunks;
    if (boxes.recordsHelperStream && boxes.typedInput) {
        // The error text the helper adds at the end (an exit status) was
        // never streamed.
        const QString err = standardError.value_or(QString());
        QString streamed;
        for (const RunBoxes::Chunk& chunk : recorded) {
            streamed += chunk.text;
        }
        if (!err.isEmpty() && !streamed.contains(err)) {
            const QString separated = streamed.isEmpty() || streamed.endsWith(u'\n') ? err : u'\n' + err;
            recorded.append({separated, true, characterCount(separated)});
        }
    } else if (boxes.recordsHelperStream) {
        recorded.clear();
    }
    update([&](CorvelWorkspaceRunState& run) {
        if (recorded.isEmpty()) {
            // Nothing was recorded while streaming (a helper run): the
            // returned texts are the output.
            const QString out = capRunOutput(standardOutput.value_or(QString()));
            const QString err = capRunOutput(standardError.value_or(QString()));
            QList<CorvelRunSegment> segments;
            appendRunSegments(out, false, segments);
            appendRunSegments(err, true, segments);
            capRunSegments(segments);
            run.runSegments = segments;
            run.output = out;
            if (!err.isEmpty()) {
                if (!run.output.isEmpty() && !run.output.endsWith(u'\n')) {
                    run.output += u'\n';
                }
                run.output += err;
            }
            return;
        }
        // Neighbouring chunks of one stream as one: the same lines, split
        // once rather than once per printed piece.
        QList<RunBoxes::Chunk> merged;
        for (const RunBoxes::Chunk& chunk : recorded) {
            if (chunk.text.isEmpty()) {
                continue;
            }
            if (!merged.isEmpty() && merged.last().isStderr == chunk.isStderr) {
                merged.last().text += chunk.text;
            } else {
                merged.append(chunk);
            }
        }
        // Chunks of alternating streams each end their lines: a chunk gives
        // one segment per line feed, and one more for an unfinished line.
        // Only the last runSegmentLimit segments are kept, so the chunks
        // before them are counted, not split.
        const auto segmentCount = [](const QString& text) -> qsizetype {
            return text.count(u'\n') + (text.endsWith(u'\n') ? 0 : 1);
        };
        qsizetype total = 0;
        for (const RunBoxes::Chunk& chunk : merged) {
            total += segmentCount(chunk.text);
        }
        qsizetype skipped = 0;
        qsizetype first = 0;
        while (first < merged.size() && total - skipped - segmentCount(merged.at(first).text) >= runSegmentLimit) {
            skipped += segmentCount(merged.at(first).text);
            ++first;
        }
        merged = merged.mid(first);
        if (!merged.isEmpty() && total - skipped > runSegmentLimit) {
            // The first chunk left still has lines before the kept ones.
            QString& text = merged.first().text;
            qsizetype cut = 0;
            for (qsizetype excess = total - skipped - runSegmentLimit; excess > 0; --excess) {
                cut = text.indexOf(u'\n', cut) + 1;
                ++skipped;
            }
            text.remove(0, cut);
        }
        run.runSegments = makeRunSegments(merged);
        for (CorvelRunSegment& segment : run.runSegments) {
            segment.id += skipped;
        }
        capRunSegments(run.runSegments);
        if (boxes.outputDropped && !run.runSegments.isEmpty() && run.runSegments.first().id == 0) {
            run.runSegments.insert(0, CorvelRunSegment{-1, kDroppedMarker, false});
        }
        QString output = boxes.outputDropped ? droppedOutputMarker : QString();
        for (const RunBoxes::Chunk& chunk : recorded) {
            output += chunk.text;
        }
        run.output = output;
    });
}

void CorvelRunController::finishRun(const QUuid& generation, qint64 elapsedMilliseconds)
{
    if (m_runGeneration != generation) {
        return;
    }
    m_runInputTranscriptHandler = nullptr;
    update([&](CorvelWorkspaceRunState& run) {
        run.lastRunDuration = double(elapsedMilliseconds) / 1000.0;
        run.runInputPrompt = std::nullopt;
        run.runPermissionNotice = std::nullopt;
        run.isRunning = false;
        run.runningFileName = std::nullopt;
    });
}

void CorvelRunController::clearRunOutput()
{
    update([](CorvelWorkspaceRunState& run) {
        run.output.clear();
        run.runSegments.clear();
        run.lastRunDuration = std::nullopt;
    });
}

// ---- The Run surface's output of the project tasks and set-up ------------------

void CorvelRunController::showMessage(const QString& text)
{
    update([&](CorvelWorkspaceRunState& run) {
        run.runSegments.clear();
        run.lastRunDuration.reset();
        run.output = text;
    });
}

void CorvelRunController::clearSegments()
{
    update([](CorvelWorkspaceRunState& run) {
        run.runSegments.clear();
        run.lastRunDuration = std::nullopt;
    });
}

void CorvelRunController::setOutput(const QString& text)
{
    update([&](CorvelWorkspaceRunState& run) { run.output = text; });
}

void CorvelRunController::appendOutput(const QString& text)
{
    update([&](CorvelWorkspaceRunState& run) { run.output += text; });
}

void CorvelRunController::showFinishedOutput(const QString& output, const QList<CorvelRunSegment>& segments)
{
    update([&](CorvelWorkspaceRunState& run) {
        run.runSegments = segments;
        run.output = output;
    });
}

void CorvelRunController::setLastRunDuration(double seconds)
{
    update([&](CorvelWorkspaceRunState& run) { run.lastRunDuration = seconds; });
}

void CorvelRunController::setSoftWrapRunOutput(bool wrap)
{
    update([wrap](CorvelWorkspaceRunState& run) { run.softWrapRunOutput = wrap; });
}

void CorvelRunController::setSoftWrapOutput(bool wrap)
{
    update([wrap](CorvelWorkspaceRunState& run) { run.softWrapOutput = wrap; });
}

void CorvelRunController::scrollOutputToEnd()
{
    update([](CorvelWorkspaceRunState& run) { ++run.scrollOutputToken; });
}

#include "moc_CorvelRunController.cpp"
