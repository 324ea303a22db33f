/*
 * Sends each editor operation to the coordinator of the active engine, web or native, and reports
 * a missing one as a bridge error or by doing nothing. The operations that return a value are
 * coroutines: the web branch waits for the page's answer, the native branch answers from the
 * coordinator directly. Both coordinators are held weakly and can vanish at any time, so every
 * operation checks its pointer first. The two raw-value functions convert the engine choice to and
 * from text.
 */
#include "CorvelACEBridgeModel.h"

#include "CorvelDocumentDirtyTracker.h"

namespace {

tl::unexpected<CorvelError> bridgeFailure(CorvelEditorBridgeError::Kind kind)
{
    // The error code is the position of the kind in its enum: 0 for an unavailable editor, 1 for a
    // large file. CorvelEditorBridgeError::matches() compares that number, so reordering the enum
    // changes the codes.
    return tl::unexpected(CorvelEditorBridgeError(kind).toCorvelError());
}

// The web command runs on its own, later; nothing waits for its answer.
QCoro::Task<> evaluateIgnoringResult(QPointer<CorvelWebEditorCoordinator> coordinator, QString script)
{
    // The pointer is a by-value parameter, kept in the coroutine, and the coordinator may already
    // be gone when the queued command gets here.
    if (!coordinator) {
        co_return;
    }
    const auto ignored = co_await coordinator->runJavaScript(script);
    Q_UNUSED(ignored);
}

}  // namespace

QString corvelEditorEngineRawValue(CorvelEditorEngine engine)
{
    return engine == CorvelEditorEngine::native ? QStringLiteral("native") : QStringLiteral("ace");
}

// The match is exact and case-sensitive: "Ace" or an empty string gives nullopt, and the caller
// chooses the fallback.
std::optional<CorvelEditorEngine> corvelEditorEngineFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("ace")) {
        return CorvelEditorEngine::ace;
    }
    if (raw == QLatin1String("native")) {
        return CorvelEditorEngine::native;
    }
    return std::nullopt;
}

CorvelACEBridgeModel::CorvelACEBridgeModel(QObject* parent) : QObject(parent) {}

void CorvelACEBridgeModel::clearCoordinator(const CorvelWebEditorCoordinator* coordinator)
{
    if (m_coordinator == coordinator) {
        m_coordinator.clear();
    }
}

void CorvelACEBridgeModel::clearNativeCoordinator(const CorvelNativeEditorCoordinator* coordinator)
{
    if (m_nativeCoordinator == coordinator) {
        m_nativeCoordinator.clear();
    }
}

QCoro::Task<CorvelACEBridgeModel::Result<QString>> CorvelACEBridgeModel::editorText()
{
    using Kind = CorvelEditorBridgeError::Kind;
    if (m_activeEngine == CorvelEditorEngine::ace) {
        const QPointer<CorvelWebEditorCoordinator> web = m_coordinator;
        if (!web) {
            co_return bridgeFailure(Kind::editorUnavailable);
        }
        auto content = co_await web->fetchContent();
        co_return content;
    }
    const CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data();
    if (!native) {
        co_return bridgeFailure(Kind::editorUnavailable);
    }
    // Checked before the text view, so a large document reports that it needs paged editing
    // whether or not a view exists.
    if (native->largeDocument()) {
        co_return bridgeFailure(Kind::largeFileRequiresPagedEditing);
    }
    if (!native->hasTextView()) {
        co_return bridgeFailure(Kind::editorUnavailable);
    }
    co_return native->text();
}

// `text` is taken by value because a coroutine outlives the call at its first suspension; a
// reference could then point to a string that is gone.
QCoro::Task<CorvelACEBridgeModel::Result<void>> CorvelACEBridgeModel::replaceEditorText(QString text)
{
    using Kind = CorvelEditorBridgeError::Kind;
    if (m_activeEngine == CorvelEditorEngine::ace) {
        const QPointer<CorvelWebEditorCoordinator> web = m_coordinator;
        if (!web) {
            co_return bridgeFailure(Kind::editorUnavailable);
        }
        auto replaced = co_await web->replaceContentUndoable(text);
        co_return replaced;
    }
    CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data();
    if (!native) {
        co_return bridgeFailure(Kind::editorUnavailable);
    }
    if (auto inserted = native->insertText(text); !inserted) {
        co_return tl::unexpected(inserted.error().toCorvelError());
    }
    co_return Result<void>{};
}

QCoro::Task<CorvelACEBridgeModel::Result<std::pair<qint64, qint64>>> CorvelACEBridgeModel::selectedRange()
{
    using Kind = CorvelEditorBridgeError::Kind;
    if (m_activeEngine == CorvelEditorEngine::ace) {
        const QPointer<CorvelWebEditorCoordinator> web = m_coordinator;
        if (!web) {
            co_return bridgeFailure(Kind::editorUnavailable);
        }
        auto range = co_await web->fetchSelectionRange();
        co_return range;
    }
    const CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data();
    // A large document is not refused here, unlike in editorText(): a selection makes sense within
    // the shown page, the whole text does not.
    if (!native || !native->hasTextView()) {
        co_return bridgeFailure(Kind::editorUnavailable);
    }
    co_return native->selectedRange();
}

void CorvelACEBridgeModel::runEditorCommand(const QString& name)
{
    if (m_activeEngine == CorvelEditorEngine::native) {
        if (CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data()) {
            native->performCommand(name);
        }
        return;
    }
    // The coordinator is looked up when the command runs, not now.
    const QString script = commandScript(name);
    // With `this` as context, Qt drops the queued call if the bridge is destroyed first. The
    // engine is not checked again, so a command queued for the web editor still goes there after a
    // switch to native.
    QMetaObject::invokeMethod(
        this, [this, script] { evaluateIgnoringResult(m_coordinator, script); }, Qt::QueuedConnection);
}

void CorvelACEBridgeModel::documentDidMove(const QUrl& from, const QUrl& to)
{
    if (m_activeEngine != CorvelEditorEngine::native) {
        return;
    }
    if (CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data()) {
        native->transferDocumentState(CorvelDocumentDirtyTracker::standardized(from),
                                      CorvelDocumentDirtyTracker::standardized(to));
    }
}

void CorvelACEBridgeModel::reloadActiveDocument()
{
    if (m_activeEngine == CorvelEditorEngine::ace) {
        if (CorvelWebEditorCoordinator* web = m_coordinator.data()) {
            web->setContentChangeGeneration(web->contentChangeGeneration() + 1);
            // With the loaded URL cleared, the same file is read again.
            web->setLoadedURL(std::nullopt);
            web->loadRequestedDocumentIfReady();
        }
        return;
    }
    CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data();
    if (!native) {
        return;
    }
    native->setCompletionGeneration(native->completionGeneration() + 1);
    native->setLanguageFeatureGeneration(native->languageFeatureGeneration() + 1);
    // Has to come before loadDocument(), which brings back the view state stored here; the other
    // way round, the reload would restore an older position.
    native->saveDocumentViewState();
    if (const auto loaded = native->loadedURL()) {
        // Without a target line the stored view state comes back.
        native->loadDocument(*loaded, std::nullopt, 1);
    }
}

void CorvelACEBridgeModel::revealLocation(const QUrl& url, qint64 line, qint64 column)
{
    if (m_activeEngine == CorvelEditorEngine::ace) {
        if (CorvelWebEditorCoordinator* web = m_coordinator.data()) {
            // A location asked for while no coordinator is registered is dropped, not kept for a
            // later one.
            web->requestDocument(url, line, column);
        }
        return;
    }
    if (CorvelNativeEditorCoordinator* native = m_nativeCoordinator.data()) {
        native->revealLocation(url, line, column);
    }
}

QString CorvelACEBridgeModel::commandScript(const QString& name)
{
    QString escaped = name;
    // Backslashes go first. For the name it's, the quote step gives it\'s; doubling backslashes
    // after that would give it\\'s, where the quote ends the script string early.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return QStringLiteral("main.run_commandx('") + escaped + QStringLiteral("')");
}

#include "moc_CorvelACEBridgeModel.cpp"
