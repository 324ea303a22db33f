// Saving documents: Save, the overwrite answer, Save As, the local-history
// snapshot before an overwrite.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelAtomicFile.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelMarksController.h"
#include "CorvelProjectStore.h"
#include "CorvelRegularFile.h"
#include "CorvelURLBookmarks.h"

#include <QFileInfo>

#include <memory>

namespace {

// A byte-order mark is no part of the text the history measures.
constexpr qint64 kByteOrderMarkSize = 3;

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

tl::unexpected<CorvelError> editorUnavailable()
{
    return tl::unexpected(CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError());
}

// Security-scoped access to a destination for as long as a save runs.
class ScopedAccess {
public:
    explicit ScopedAccess(const QUrl& url) : m_url(url), m_platform(CorvelURLBookmarks::system())
    {
        m_granted = m_platform->startAccessingSecurityScopedResource(m_url);
    }
    ~ScopedAccess()
    {
        if (m_granted) {
            m_platform->stopAccessingSecurityScopedResource(m_url);
        }
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    QUrl m_url;
    std::shared_ptr<CorvelURLBookmarks> m_platform;
    bool m_granted = false;
};

// Has the native editor write its shown page of a large file into `target`;
// the failure's sentence, or none.
std::optional<QString> saveLargeFilePage(CorvelACEBridgeModel& bridge, const QUrl& target)
{
    CorvelNativeEditorCoordinator* native = bridge.nativeCoordinator();
    if (!native) {
        return editorUnavailable().value().localizedDescription();
    }
    if (const auto saved = native->saveLargeFilePage(target); !saved) {
        return saved.error().localizedDescription();
    }
    return std::nullopt;
}

// Copies the rest of `source` to `target` through a temporary file that then
// replaces it, a chunk at a time: a binary file may be far larger than what
// should be held in memory.
tl::expected<void, CorvelError> copyBytesAtomically(const CorvelRegularFile& source, const QString& sourcePath,
                                                    const QString& target)
{
    CorvelAtomicFile file(target);
    if (!file.open()) {
        return tl::unexpected(file.error());
    }
    static constexpr qsizetype kChunk = 1 << 20;
    for (;;) {
        const std::optional<QByteArray> chunk = source.read(kChunk);
        if (!chunk) {
            return tl::unexpected(CorvelError::fileError(CorvelError::FileReadUnknown, sourcePath));
        }
        if (chunk->isEmpty()) {
            break;
        }
        if (!file.write(*chunk)) {
            return tl::unexpected(file.error());
        }
    }
    if (!file.commit()) {
        return tl::unexpected(file.error());
    }
    return {};
}

}  // namespace

void CorvelNativeWorkspaceModel::Private::recordModificationDate(const QUrl& url)
{
    const QUrl file = standardized(url);
    if (const auto date = CorvelWorkspaceFiles::modificationDate(file.toLocalFile())) {
        m_knownModificationDates.insert(file, *date);
    } else {
        m_knownModificationDates.remove(file);
    }
}

QCoro::Task<> CorvelNativeWorkspaceModel::saveSelectedFile(bool overwritingGitChanges)
{
    if (!d->m_documents.selectedFileURL) {
        co_return;
    }
    const QUrl file = standardized(*d->m_documents.selectedFileURL);
    if (d->m_prompts.gitFileReloadConflictURL && standardized(*d->m_prompts.gitFileReloadConflictURL) == file) {
        setErrorMessage(QStringLiteral(
            "Choose whether to reload the Git-updated file or keep your editor changes before saving."));
        co_return;
    }
    const CorvelDocumentKind kind = documentKind(file);
    if (kind == CorvelDocumentKind::image || kind == CorvelDocumentKind::binary) {
        setErrorMessage(CorvelFileURL::lastPathComponent(file) +
                        QStringLiteral(" is not a text file. Corvel opens it read-only so saving cannot re-encode "
                                       "and corrupt it."));
        co_return;
    }
    if (!overwritingGitChanges && fileChangedOnDisk(file)) {
        updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = file; });
        co_return;
    }
    const CorvelDocumentSaveSnapshot snapshot{file, d->m_editGeneration};

    if (kind == CorvelDocumentKind::largeText) {
        if (!d->m_editor.isDirty) {
            co_return;
        }
        if (const auto failure = saveLargeFilePage(*d->m_editorBridge, file)) {
            setErrorMessage(*failure);
            co_return;
        }
        d->recordModificationDate(file);
        if (snapshot.matches(d->m_documents.selectedFileURL, d->m_editGeneration)) {
            setDirty(false);
        }
        reloadProjectTree();
        co_return;
    }

    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto written = co_await d->writeEditorText(file);
    if (!self) {
        co_return;
    }
    if (!written) {
        setErrorMessage(written.error().localizedDescription());
        co_return;
    }
    d->m_dirtyTracker.markPersisted(*written, file);
    d->recordModificationDate(file);
    if (snapshot.matches(d->m_documents.selectedFileURL, d->m_editGeneration)) {
        setDirty(false);
    } else if (const auto& seen = d->m_marks->lastEditorContent();
               d->m_documents.selectedFileURL && standardized(*d->m_documents.selectedFileURL) == file && seen &&
               seen->url == file && seen->text) {
        // An edit was told while the text was written; the default editor
        // tells its last keystroke late, often after Ctrl+S fetched it. What
        // the editor holds now decides, against the text just written.
        setDirty(d->m_dirtyTracker.isDirty(*seen->text, file));
    }
    d->scheduleSavedFileAnalysis(file);
    reloadProjectTree();
}

QCoro::Task<tl::expected<QString, CorvelError>> CorvelNativeWorkspaceModel::Private::writeEditorText(QUrl url)
{
    const QPointer<CorvelNativeWorkspaceModel> self(&q);
    const auto text = co_await m_editorBridge->editorText();
    if (!text) {
        co_return tl::unexpected(text.error());
    }
    if (!self) {
        co_return editorUnavailable();
    }
    // Touches no field after this wait: a save goes through even when the
    // window closed meanwhile.
    const auto recorded = co_await q.recordLocalHistorySnapshot(url, *text);
    if (!recorded) {
        co_return tl::unexpected(recorded.error());  // the old text could not be kept: nothing is written
    }
    if (auto written = CorvelJSONFile::writeAtomically(url.toLocalFile(), text->toUtf8()); !written) {
        co_return tl::unexpected(written.error());
    }
    const QString writtenText = *text;
    co_return writtenText;
}

QCoro::Task<> CorvelNativeWorkspaceModel::saveFile(QUrl url)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    if (!d->m_documents.selectedFileURL || standardized(*d->m_documents.selectedFileURL) != standardized(url)) {
        co_return;
    }
    QCoro::Task<> saving = saveSelectedFile(true);
    co_await saving;
}

QCoro::Task<tl::expected<void, CorvelError>> CorvelNativeWorkspaceModel::recordLocalHistorySnapshot(QUrl url,
                                                                                                      QString text)
{
    auto recorded = co_await d->snapshotBeforeOverwriting(url, text);
    co_return recorded;
}

QCoro::Task<tl::expected<void, CorvelError>> CorvelNativeWorkspaceModel::Private::snapshotBeforeOverwriting(
    QUrl url, std::optional<QString> text)
{
    // Only a regular file's UTF-8 text is kept, and none larger than the
    // history keeps: a FIFO would block the window, and a file of gigabytes
    // would be read whole for nothing. A missing or unreadable file has no
    // version to keep.
    const auto bytes = CorvelRegularFile::contents(standardized(url).toLocalFile(),
                                                   CorvelLocalHistoryStore::maximumSnapshotBytes + kByteOrderMarkSize);
    const std::optional<QString> onDisk = bytes ? CorvelRegularFile::utf8Text(*bytes) : std::nullopt;
    if (!onDisk || (text && *onDisk == *text)) {
        co_return tl::expected<void, CorvelError>{};
    }
    auto recorded = co_await m_localHistoryStore->record(*onDisk, standardized(url), m_projectURL);
    co_return recorded;
}

QCoro::Task<> CorvelNativeWorkspaceModel::saveAs(QUrl destination)
{
    if (!d->m_documents.selectedFileURL) {
        co_return;
    }
    const QUrl source = standardized(*d->m_documents.selectedFileURL);
    const QUrl target = standardized(destination);
    if (source == target) {
        QCoro::Task<> saving = saveSelectedFile(false);
        co_await saving;
        co_return;
    }
    const CorvelDocumentSaveSnapshot snapshot{source, d->m_editGeneration};
    const ScopedAccess access(target);
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const CorvelDocumentKind kind = documentKind(source);
    std::optional<QString> writtenText;

    if (kind == CorvelDocumentKind::largeText) {
        if (const auto failure = saveLargeFilePage(*d->m_editorBridge, target)) {
            setErrorMessage(*failure);
            co_return;
        }
    } else if (kind == CorvelDocumentKind::image || kind == CorvelDocumentKind::binary) {
        // The editor shows no text of such a file: the copy is the source's
        // own bytes, never an editor's rendering of them. The source is
        // checked before anything is kept or written.
        auto opened = CorvelRegularFile::open(source.toLocalFile());
        if (!opened) {
            setErrorMessage(opened.error().error.localizedDescription());
            co_return;
        }
        const auto bytes = std::make_shared<CorvelRegularFile>(std::move(*opened));
        const auto recorded = co_await d->snapshotBeforeOverwriting(target, std::nullopt);
        if (!self) {
            co_return;
        }
        if (!recorded) {
            setErrorMessage(recorded.error().localizedDescription());
            co_return;
        }
        if (const auto written = copyBytesAtomically(*bytes, source.toLocalFile(), target.toLocalFile()); !written) {
            setErrorMessage(written.error().localizedDescription());
            co_return;
        }
    } else {
        const auto written = co_await d->writeEditorText(target);
        if (!self) {
            co_return;
        }
        if (!written) {
            setErrorMessage(written.error().localizedDescription());
            co_return;
        }
        writtenText = *written;
    }

    if (!snapshot.matches(d->m_documents.selectedFileURL, d->m_editGeneration)) {
        setErrorMessage(QStringLiteral(
            "The file changed while Save As was running. A copy was written, but the current tab was left unchanged."));
        co_return;
    }
    d->retargetSavedAs(source, target, kind, writtenText);
}

void CorvelNativeWorkspaceModel::Private::retargetSavedAs(const QUrl& source, const QUrl& destination, CorvelDocumentKind kind,
                                                 const std::optional<QString>& writtenText)
{
    m_editorBridge->documentDidMove(source, destination);
    if (m_nativeDocumentViewStates.contains(source)) {
        m_nativeDocumentViewStates.insert(destination, m_nativeDocumentViewStates.value(source));
    }
    if (m_nativeFoldKeysByFile.contains(source)) {
        m_nativeFoldKeysByFile.insert(destination, m_nativeFoldKeysByFile.value(source));
    }
    q.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        if (const auto mode = documents.viewModes.constFind(source); mode != documents.viewModes.constEnd()) {
            documents.viewModes.insert(destination, *mode);
        }
        QList<QUrl> tabs;
        for (const QUrl& tab : documents.openFiles) {
            tabs.append(standardized(tab) == source ? destination : tab);
        }
        if (!tabs.contains(destination)) {
            tabs.append(destination);
        }
        QList<QUrl> unique;
        for (const QUrl& tab : tabs) {
            const bool seen = std::any_of(unique.begin(), unique.end(),
                                          [&](const QUrl& kept) { return standardized(kept) == standardized(tab); });
            if (!seen) {
                unique.append(tab);
            }
        }
        documents.openFiles = unique;
        documents.selectedFileURL = destination;
    });
    if (writtenText) {
        m_dirtyTracker.markPersisted(*writtenText, destination);
    }
    // The copy is what the source was: a paged or read-only document stays one.
    m_documentKinds.insert(destination, kind);
    recordModificationDate(destination);
    q.setDirty(false);
    writeMCPState();
    if (kind != CorvelDocumentKind::largeText) {
        scheduleSavedFileAnalysis(destination);
    }
    q.reloadProjectTree();
}

void CorvelNativeWorkspaceModel::markDocumentSaved(const QUrl& url)
{
    const QUrl file = standardized(url);
    d->m_reportedMissingDocuments.remove(file);
    d->recordModificationDate(file);
    if (d->m_documents.selectedFileURL && standardized(*d->m_documents.selectedFileURL) == file) {
        setDirty(false);
    }
}
