// The answers to the window's Git questions: a file Git changed under an
// edited buffer, and a new branch.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelRegularFile.h"

#include <QPointer>

void CorvelNativeWorkspaceModel::keepEditorChangesAfterGitReload()
{
    const std::optional<QUrl> asked = m_prompts.gitFileReloadConflictURL;
    if (!asked) {
        return;
    }
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*asked);
    // Only a regular file is read, and never one past the large-file size.
    QString diskText;
    if (const auto bytes = CorvelRegularFile::contents(file.toLocalFile(), largeFileThreshold)) {
        if (const std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes)) {
            diskText = *text;
            m_dirtyTracker.markPersisted(*text, file);
        }
    }
    recordModificationDate(file);
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL.reset(); });
    // The buffer is dirty exactly when it differs from the Git version now
    // taken as the saved text.
    [](QPointer<CorvelNativeWorkspaceModel> self, QUrl file, QString diskText) -> QCoro::Task<> {
        if (!self || !self->m_documents.selectedFileURL ||
            CorvelDocumentDirtyTracker::standardized(*self->m_documents.selectedFileURL) != file) {
            co_return;
        }
        const auto text = co_await self->m_editorBridge->editorText();
        if (self && text) {
            self->setDirty(*text != diskText);
        }
    }(QPointer<CorvelNativeWorkspaceModel>(this), file, diskText);
}

void CorvelNativeWorkspaceModel::reloadFileFromDisk(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL.reset(); });
    if (m_documents.selectedFileURL && CorvelDocumentDirtyTracker::standardized(*m_documents.selectedFileURL) == file) {
        reloadAfterReading(file);
    }
}

void CorvelNativeWorkspaceModel::createGitBranch()
{
    const QString name = m_versionControlState.newGitBranchName.trimmed();
    if (name.isEmpty()) {
        return;
    }
    // Every refusal leaves the prompt open with the name typed; it closes
    // only when the branch is being created.
    if (m_versionControl && !m_versionControl->ensureHelperSupportsBranchOperations()) {
        return;
    }
    if (m_editor.isDirty) {
        setErrorMessage(QStringLiteral("Save the active file before changing the Git working tree."));
        return;
    }
    updateVersionControl([](CorvelWorkspaceVersionControlState& state) { state.gitBranchCreationPresented = false; });
    if (m_versionControl) {
        m_versionControl->createBranch(name);
    }
}

void CorvelNativeWorkspaceModel::hideGitWorkingTreeDiff()
{
    ++m_gitWorkingTreeDiffGeneration;
    updateVersionControl([](CorvelWorkspaceVersionControlState& state) {
        state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState{};
    });
}

void CorvelNativeWorkspaceModel::recordGitUpdatedFile(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    const auto bytes = CorvelRegularFile::contents(file.toLocalFile(), largeFileThreshold);
    const std::optional<QString> text = bytes ? CorvelRegularFile::utf8Text(*bytes) : std::nullopt;
    m_dirtyTracker.markPersisted(text.value_or(QString()), file);
    recordModificationDate(file);
}
