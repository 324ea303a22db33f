#include "CorvelAssistantWorkspace.h"

#include "CorvelNativeWorkspaceModel.h"

#include "CorvelAssistantActionLog.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelRegularFile.h"
#include "KoLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace {

using EditError = CorvelAssistantEditError;

CorvelAssistantWorkspace::ModelFactory& assistantFactory()
{
    static CorvelAssistantWorkspace::ModelFactory factory;
    return factory;
}

// The workspace's assistant model: a child of the workspace by this name.
const QString kModelName = QStringLiteral("CorvelNativeAssistantModel");

tl::unexpected<CorvelError> editFailure(EditError::Kind kind, const QString& name = {})
{
    return tl::unexpected(EditError(kind, name).toCorvelError());
}

// One proposal that passed the checks.
struct ValidatedEdit {
    CorvelAssistantEditProposal proposal;
    QString standardizedPath;  // as the proposal names it: matched against the editor
    QString realPath;          // where its bytes are: read, checked and written there
    QUrl historyURL;           // that file under the project folder, for local history
    bool fileExisted = false;
};

// A file's whole text when it exists as a regular file that decodes as
// UTF-8; the error that says why not otherwise.
tl::expected<QString, CorvelError> readTargetText(const QString& path)
{
    auto bytes = CorvelRegularFile::contents(path, CorvelNativeWorkspaceModel::largeFileThreshold);
    if (!bytes) {
        return tl::unexpected(bytes.error().error);
    }
    std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept);
    if (!text) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileReadCorruptFile, path));
    }
    return *text;
}

bool itemExists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

}  // namespace

namespace CorvelAssistantWorkspace {

void setAssistantModelFactory(ModelFactory factory)
{
    assistantFactory() = std::move(factory);
}

QObject* assistantModel(CorvelNativeWorkspaceModel& workspace)
{
    if (QObject* made = workspace.findChild<QObject*>(kModelName, Qt::FindDirectChildrenOnly)) {
        return made;
    }
    if (!assistantFactory()) {
        return nullptr;
    }
    QObject* made = assistantFactory()(workspace);
    if (made) {
        made->setObjectName(kModelName);
        made->setParent(&workspace);
    }
    return made;
}

FileWriter& fileWriter()
{
    static FileWriter writer = [](const QString& path, const QByteArray& bytes) {
        return CorvelJSONFile::writeAtomically(path, bytes);
    };
    return writer;
}

QCoro::Task<tl::expected<void, CorvelError>> applyAssistantEditProposal(CorvelNativeWorkspaceModel& workspace,
                                                                        QList<CorvelAssistantEditProposal> proposals)
{
    using Kind = EditError::Kind;
    if (proposals.isEmpty() || proposals.size() > CorvelAssistantEditProposal::maximumFiles) {
        co_return editFailure(Kind::invalidTarget);
    }
    const QPointer<CorvelNativeWorkspaceModel> self(&workspace);
    const QString projectRoot = CorvelAssistantFilePolicy::resolvedPath(workspace.projectURL());
    const QUrl rootURL = QUrl::fromLocalFile(projectRoot);
    const QString projectFolder = CorvelAssistantFilePolicy::standardizedPath(workspace.projectURL());
    const auto selectedPath = [self]() -> std::optional<QString> {
        if (!self || !self->selectedFileURL()) {
            return std::nullopt;
        }
        return CorvelAssistantFilePolicy::standardizedPath(*self->selectedFileURL());
    };

    // Checking: nothing is written while any proposal can still be refused.
    QList<ValidatedEdit> edits;
    QSet<QString> seen;
    for (const CorvelAssistantEditProposal& proposal : std::as_const(proposals)) {
        if (CorvelAssistantFilePolicy::resolvedPath(proposal.projectURL) != projectRoot ||
            !CorvelAssistantFilePolicy::isActionable(proposal.fileURL, rootURL)) {
            co_return editFailure(Kind::invalidTarget);
        }
        ValidatedEdit edit;
        edit.proposal = proposal;
        edit.standardizedPath = CorvelAssistantFilePolicy::standardizedPath(proposal.fileURL);
        // Links are resolved also below a folder that does not hold the file
        // yet, so a link and its target are one file, and a new file under a
        // linked folder is where that folder really is.
        edit.realPath = CorvelAssistantFilePolicy::resolvedPath(edit.standardizedPath);
        if (!CorvelAssistantFilePolicy::isBelow(edit.realPath, projectRoot) || seen.contains(edit.realPath)) {
            co_return editFailure(Kind::invalidTarget);
        }
        seen.insert(edit.realPath);
        if (proposal.replacementContent.isEmpty() ||
            CorvelAssistantText::sameText(proposal.originalContent, proposal.replacementContent)) {
            co_return editFailure(Kind::invalidTarget);
        }
        edit.historyURL = QUrl::fromLocalFile(projectFolder + edit.realPath.mid(projectRoot.size()));
        edit.fileExisted = itemExists(edit.realPath);
        const QString name = QFileInfo(edit.standardizedPath).fileName();
        QString current;
        if (selectedPath() == edit.standardizedPath) {
            auto editorText = co_await workspace.editorBridge().editorText();
            if (!self) {
                co_return tl::unexpected(EditError(Kind::editorUnavailable).toCorvelError());
            }
            if (!editorText) {
                co_return tl::unexpected(editorText.error());
            }
            if (edit.fileExisted) {
                auto onDisk = readTargetText(edit.realPath);
                if (!onDisk) {
                    co_return tl::unexpected(onDisk.error());
                }
                if (!CorvelAssistantText::sameText(*onDisk, *editorText)) {
                    co_return editFailure(Kind::unsavedChanges, name);
                }
            }
            current = *editorText;
        } else if (edit.fileExisted) {
            auto onDisk = readTargetText(edit.realPath);
            if (!onDisk) {
                co_return editFailure(Kind::invalidTarget);
            }
            current = *onDisk;
        }
        if (!CorvelAssistantText::sameText(current, proposal.originalContent)) {
            co_return editFailure(Kind::staleContent);
        }
        if (!QFileInfo(QFileInfo(edit.realPath).path()).isDir()) {
            co_return editFailure(Kind::invalidTarget);
        }
        edits.append(edit);
    }

    // The texts about to be replaced, kept in local history.
    for (const ValidatedEdit& edit : std::as_const(edits)) {
        if (!itemExists(edit.realPath)) {
            continue;
        }
        auto onDisk = readTargetText(edit.realPath);
        if (!onDisk) {
            co_return tl::unexpected(onDisk.error());
        }
        if (CorvelAssistantText::sameText(*onDisk, edit.proposal.replacementContent)) {
            continue;
        }
        auto recorded = co_await workspace.localHistoryStore().record(*onDisk, edit.historyURL, workspace.projectURL());
        if (!self) {
            co_return tl::unexpected(EditError(Kind::editorUnavailable).toCorvelError());
        }
        if (!recorded) {
            co_return tl::unexpected(recorded.error());
        }
    }

    // The editor may have been typed into while the versions were kept.
    const std::optional<QString> shownPath = selectedPath();
    for (const ValidatedEdit& edit : std::as_const(edits)) {
        if (shownPath != edit.standardizedPath) {
            continue;
        }
        auto editorText = co_await workspace.editorBridge().editorText();
        if (!self) {
            co_return tl::unexpected(EditError(Kind::editorUnavailable).toCorvelError());
        }
        if (!editorText) {
            co_return tl::unexpected(editorText.error());
        }
        if (!CorvelAssistantText::sameText(*editorText, edit.proposal.originalContent)) {
            co_return editFailure(Kind::staleContent);
        }
        break;
    }

    // From here on nothing suspends: the last look at the disk is the one
    // the writes go by. Links are looked at again too, so a folder swapped
    // for a link since the checks cannot carry a write out of the project.
    for (const ValidatedEdit& edit : std::as_const(edits)) {
        if (CorvelAssistantFilePolicy::resolvedPath(edit.standardizedPath) != edit.realPath ||
            !CorvelAssistantFilePolicy::isActionable(QUrl::fromLocalFile(edit.realPath), rootURL)) {
            co_return editFailure(Kind::invalidTarget);
        }
        if (edit.fileExisted) {
            auto onDisk = readTargetText(edit.realPath);
            if (!onDisk) {
                co_return tl::unexpected(onDisk.error());
            }
            if (!CorvelAssistantText::sameText(*onDisk, edit.proposal.originalContent)) {
                co_return editFailure(Kind::staleContent);
            }
        } else if (itemExists(edit.realPath)) {
            co_return editFailure(Kind::staleContent);
        }
    }

    QList<const ValidatedEdit*> written;
    for (const ValidatedEdit& edit : std::as_const(edits)) {
        auto saved = fileWriter()(edit.realPath, edit.proposal.replacementContent.toUtf8());
        if (saved) {
            written.append(&edit);
            continue;
        }
        // Put back what this call wrote, the last first; a file that cannot
        // be put back is named, so the user knows it holds the new text.
        QStringList leftChanged;
        for (auto it = written.crbegin(); it != written.crend(); ++it) {
            const ValidatedEdit& done = **it;
            bool restored = false;
            if (done.fileExisted) {
                restored = static_cast<bool>(
                    fileWriter()(done.realPath, done.proposal.originalContent.toUtf8()));
            } else {
                restored = QFile::remove(done.realPath);
            }
            if (!restored) {
                leftChanged.prepend(CorvelAssistantFilePolicy::displayName(done.proposal.fileURL, rootURL));
            }
        }
        if (leftChanged.isEmpty()) {
            co_return tl::unexpected(saved.error());
        }
        const QString left = QStringLiteral("These files could not be restored and keep the proposed changes: %1.")
                                 .arg(leftChanged.join(QStringLiteral(", ")));
        ALog.xerror(QStringLiteral("Applying assistant edits failed: %1 %2").arg(saved.error().localizedDescription(), left));
        co_return tl::unexpected(CorvelError(saved.error().domain(), saved.error().code(),
                                             saved.error().localizedDescription() + u' ' + left));
    }

    if (const std::optional<QString> selected = selectedPath()) {
        for (const ValidatedEdit& edit : std::as_const(edits)) {
            if (edit.standardizedPath != *selected) {
                continue;
            }
            // The file on disk is the replacement now: its text and date are
            // the known disk state, the buffer is clean, and the editor
            // reads it again.
            const QUrl file = CorvelDocumentDirtyTracker::standardized(*workspace.selectedFileURL());
            workspace.recordGitUpdatedFile(file);
            workspace.markDocumentSaved(file);
            workspace.setDirty(false);
            workspace.editorBridge().reloadActiveDocument();
            break;
        }
    }
    for (const ValidatedEdit& edit : std::as_const(edits)) {
        CorvelAssistantActionLog::recordApprovedEdit(edit.proposal);
    }
    workspace.reloadProjectTree();
    co_return tl::expected<void, CorvelError>{};
}

}  // namespace CorvelAssistantWorkspace
