// Noticing outside changes to the selected file and the folders around it,
// and taking in a file Git rewrote.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelGitController.h"
#include "CorvelRegularFile.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

}  // namespace

bool CorvelNativeWorkspaceModel::fileChangedOnDisk(const QUrl& url) const
{
    const QUrl file = standardized(url);
    const auto known = d->m_knownModificationDates.constFind(file);
    if (known == d->m_knownModificationDates.constEnd()) {
        return false;
    }
    const auto current = CorvelWorkspaceFiles::modificationDate(file.toLocalFile());
    return current && *current != *known;
}

QCoro::Task<> CorvelNativeWorkspaceModel::checkSelectedFileForExternalChange()
{
    if (d->m_checkingExternalChanges) {
        co_return;
    }
    d->m_checkingExternalChanges = true;
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // Every way out clears the flag (unless the model itself is gone).
    const auto finish = [self] {
        if (self) {
            self->d->m_checkingExternalChanges = false;
        }
    };

    QList<QUrl> folders{d->m_projectURL};
    if (d->m_documents.selectedFileURL) {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(standardized(*d->m_documents.selectedFileURL).toLocalFile()).path());
        if (folder != d->m_projectURL) {
            folders.append(folder);
        }
    }
    for (const QUrl& folder : folders) {
        const auto current = CorvelWorkspaceFiles::modificationDate(folder.toLocalFile());
        const auto known = d->m_knownDirectoryDates.constFind(folder);
        if (known != d->m_knownDirectoryDates.constEnd() && (!current || *current != *known)) {
            reloadProjectTree();
        }
        if (current) {
            d->m_knownDirectoryDates.insert(folder, *current);
        } else {
            d->m_knownDirectoryDates.remove(folder);
        }
    }

    // A Git operation that rewrites the working tree takes the selected file
    // in itself when it ends, asking first if the buffer holds edits: seen
    // here midway, its change would be asked about as an outside one.
    if (!d->m_documents.selectedFileURL || git().state().gitOperationInProgress) {
        finish();
        co_return;
    }
    const QUrl file = standardized(*d->m_documents.selectedFileURL);
    const CorvelDocumentKind kind = documentKind(file);
    const auto diskDate = CorvelWorkspaceFiles::modificationDate(file.toLocalFile());
    if (kind == CorvelDocumentKind::image || kind == CorvelDocumentKind::binary || !fileChangedOnDisk(file) ||
        !diskDate) {
        finish();
        co_return;
    }
    const int generation = d->m_editGeneration;
    bool differs = d->m_editor.isDirty;
    if (kind == CorvelDocumentKind::text) {
        const auto text = co_await d->m_editorBridge->editorText();
        if (!self) {
            co_return;
        }
        if (!text || !d->m_documents.selectedFileURL || standardized(*d->m_documents.selectedFileURL) != file ||
            d->m_editGeneration != generation) {
            finish();  // a later check starts over
            co_return;
        }
        differs = d->m_dirtyTracker.isDirty(*text, file);
    }

    if (!differs) {
        updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = file; });
        reloadAfterExternalChange();
    } else if (d->m_externalChangeNoticeDates.value(file, -1) != *diskDate) {
        d->m_externalChangeNoticeDates.insert(file, *diskDate);
        updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = file; });
    }
    finish();
}

std::optional<QUrl> CorvelNativeWorkspaceModel::takeExternalChangeConfirmation()
{
    const std::optional<QUrl> asked = d->m_prompts.externalChangeConfirmationURL;
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = std::nullopt; });
    if (!asked || !d->m_documents.selectedFileURL || standardized(*asked) != standardized(*d->m_documents.selectedFileURL)) {
        return std::nullopt;
    }
    return standardized(*asked);
}

void CorvelNativeWorkspaceModel::reloadAfterExternalChange()
{
    if (const auto file = takeExternalChangeConfirmation()) {
        d->reloadAfterReading(*file);
    }
}

// Takes the file's text on disk as its saved text and makes the editor show it.
void CorvelNativeWorkspaceModel::Private::reloadAfterReading(const QUrl& file)
{
    if (q.documentKind(file) != CorvelDocumentKind::largeText) {
        // Only a regular file is read (a FIFO would block the window), and
        // one grown past the large-file size is paged rather than read whole.
        const auto bytes = CorvelRegularFile::contents(file.toLocalFile(), largeFileThreshold);
        if (!bytes && bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge) {
            q.reclassifyDocument(file);
        }
        if (q.documentKind(file) != CorvelDocumentKind::largeText) {
            const std::optional<QString> text = bytes ? CorvelRegularFile::utf8Text(*bytes) : std::nullopt;
            m_dirtyTracker.markPersisted(text.value_or(QString()), file);
        }
    }
    const bool paged = q.documentKind(file) == CorvelDocumentKind::largeText;
    recordModificationDate(file);
    q.setDirty(false);
    q.updateEditor([](CorvelWorkspaceEditorState& editor) { ++editor.editorRevision; });
    m_editorBridge->reloadActiveDocument();
    if (!paged) {
        scheduleSavedFileAnalysis(file);
    }
}

// ---- A file Git rewrote -------------------------------------------------------

void CorvelNativeWorkspaceModel::keepEditorChangesAfterGitReload()
{
    const std::optional<QUrl> asked = d->m_prompts.gitFileReloadConflictURL;
    if (!asked) {
        return;
    }
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*asked);
    // Only a regular file is read, and never one past the large-file size.
    QString diskText;
    if (const auto bytes = CorvelRegularFile::contents(file.toLocalFile(), largeFileThreshold)) {
        if (const std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes)) {
            diskText = *text;
            d->m_dirtyTracker.markPersisted(*text, file);
        }
    }
    d->recordModificationDate(file);
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL.reset(); });
    // The buffer is dirty exactly when it differs from the Git version now
    // taken as the saved text.
    [](QPointer<CorvelNativeWorkspaceModel> self, QUrl file, QString diskText) -> QCoro::Task<> {
        if (!self || !self->d->m_documents.selectedFileURL ||
            CorvelDocumentDirtyTracker::standardized(*self->d->m_documents.selectedFileURL) != file) {
            co_return;
        }
        const auto text = co_await self->d->m_editorBridge->editorText();
        if (self && text) {
            self->setDirty(*text != diskText);
        }
    }(QPointer<CorvelNativeWorkspaceModel>(this), file, diskText);
}

void CorvelNativeWorkspaceModel::reloadFileFromDisk(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL.reset(); });
    if (d->m_documents.selectedFileURL && CorvelDocumentDirtyTracker::standardized(*d->m_documents.selectedFileURL) == file) {
        d->reloadAfterReading(file);
    }
}

void CorvelNativeWorkspaceModel::recordGitUpdatedFile(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    const auto bytes = CorvelRegularFile::contents(file.toLocalFile(), largeFileThreshold);
    const std::optional<QString> text = bytes ? CorvelRegularFile::utf8Text(*bytes) : std::nullopt;
    d->m_dirtyTracker.markPersisted(text.value_or(QString()), file);
    d->recordModificationDate(file);
}

void CorvelNativeWorkspaceModel::reloadSelectedDocumentFromDisk()
{
    if (!d->m_documents.selectedFileURL) {
        return;
    }
    const QUrl file = standardized(*d->m_documents.selectedFileURL);
    d->m_reportedMissingDocuments.remove(file);  // a missing file is reported again
    if (d->m_editor.isDirty) {
        updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL = file; });
        return;
    }
    d->m_editorBridge->reloadActiveDocument();
    d->scheduleSavedFileAnalysis(file);
}

void CorvelNativeWorkspaceModel::confirmReloadDiscardingEdits()
{
    const std::optional<QUrl> pending = d->m_prompts.reloadDiscardConfirmationURL;
    if (!pending) {
        return;
    }
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL = std::nullopt; });
    if (!d->m_documents.selectedFileURL || standardized(*d->m_documents.selectedFileURL) != standardized(*pending)) {
        return;
    }
    d->reloadAfterReading(standardized(*pending));
}

QCoro::Task<> CorvelNativeWorkspaceModel::Private::adoptReplacedText(QUrl file, QString text, bool editedMeanwhile)
{
    m_dirtyTracker.markPersisted(text, file);
    recordModificationDate(file);
    if (editedMeanwhile) {
        // The buffer holds edits (or a load) the replace never saw: it is
        // left as it is, and the user is asked as for any outside change.
        q.setDirty(true);
        q.updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL = file; });
        co_return;
    }
    q.setDirty(false);
    // One undoable edit, so undo brings the old text back as an unsaved
    // change; a reload would clear the undo history.
    const QPointer<CorvelNativeWorkspaceModel> self(&q);
    const auto replaced = co_await m_editorBridge->replaceEditorText(text);
    if (self && !replaced) {
        m_editorBridge->reloadActiveDocument();
    }
}
