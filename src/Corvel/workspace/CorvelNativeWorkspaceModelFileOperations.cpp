// The navigator's file operations: create, rename, duplicate, copy, cut,
// paste, trash and reload, keeping the tabs and per-file state in step.
// Anything outside the project is refused without a message.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelPasteboard.h"
#include "QelFSUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Carries out the navigator's actions on disk and then brings the workspace into line with the
// result. An operation checks names, project bounds and unsaved edits before it touches the disk.
// After a successful move, retargetMovedItem carries tabs and view state to the new path, and
// after trashing, closeDocuments drops them; the tree is then reloaded. Copy and cut only park the
// item in m_projectClipboard, and nothing moves until pasteItem takes it up.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// Whether anything, a dangling link included, is at `url`.
bool itemExists(const QUrl& url)
{
    return CorvelFileManager::fileExists(url.toLocalFile());
}

QUrl child(const QUrl& folder, const QString& name)
{
    // The name is appended as it stands, so a name typed by the user has to pass validatedItemName
    // before the result is used on disk.
    return QUrl::fromLocalFile(standardized(folder).toLocalFile() + u'/' + name);
}

const QString kInvalidName = QStringLiteral("Enter a valid file or folder name.");

// Drops the entries of a per-file table that lie in `item`.
template <typename T>
void removeEntriesInside(QHash<QUrl, T>& table, const QUrl& item)
{
    // The iterator moves on through erase() or std::next(), so removing an entry neither skips the
    // one after it nor uses an invalid iterator.
    for (auto it = table.begin(); it != table.end();) {
        it = CorvelNativeWorkspaceModel::isURL(it.key(), item) ? table.erase(it) : std::next(it);
    }
}

// The per-file tables keyed by a URL, with `map` applied to every key.
template <typename T>
QHash<QUrl, T> remapped(const QHash<QUrl, T>& table, const std::function<QUrl(const QUrl&)>& map)
{
    // A new table is filled because inserting changed keys while walking the same QHash could
    // rehash it under the iterator.
    QHash<QUrl, T> result;
    for (auto it = table.begin(); it != table.end(); ++it) {
        result.insert(map(it.key()), it.value());
    }
    return result;
}

}  // namespace

std::optional<QString> CorvelNativeWorkspaceModel::validatedItemName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // An empty name or a single dot would mean the folder itself, two dots its parent, and a slash
    // some other folder. Callers must go on with the returned text, not their own: " a.py " comes
    // back as "a.py".
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        trimmed.contains(u'/')) {
        return std::nullopt;
    }
    return trimmed;
}

QUrl CorvelNativeWorkspaceModel::availableItemURL(const QUrl& url) const
{
    // The free name is not reserved. If something takes it before the item is made, createItem's
    // mkdir and NewOnly fail rather than replace it.
    if (!itemExists(url)) {
        return url;
    }
    return QelFSUtility::uniqueFileURL(url);
}

bool CorvelNativeWorkspaceModel::hasUnsavedEdits(const QUrl& item) const
{
    // The dirty flag speaks only of the selected file, so this one test also covers a folder: it
    // is true when that file lies anywhere inside.
    return m_editor.isDirty && m_documents.selectedFileURL && isURL(*m_documents.selectedFileURL, item);
}

// ---- Creating -----------------------------------------------------------

void CorvelNativeWorkspaceModel::createUntitledPythonFile()
{
    QString name = QStringLiteral("untitled.py");
    // Counts up from 2 until a name is free: untitled.py, then untitled2.py, then untitled3.py.
    for (int number = 2; itemExists(child(m_projectURL, name)); ++number) {
        name = QStringLiteral("untitled%1.py").arg(number);
    }
    if (const auto created = createPythonFile(name); !created) {
        setErrorMessage(created.error().localizedDescription());
    }
}

tl::expected<QUrl, CorvelError> CorvelNativeWorkspaceModel::createPythonFile(const QString& name)
{
    const auto valid = validatedItemName(name);
    // Built ahead because a bad name and a wrong extension are refused with the same error.
    const CorvelError invalidName =
        CorvelError::fileError(CorvelError::FileWriteInvalidFileName, child(m_projectURL, name.trimmed()).toLocalFile());
    if (!valid) {
        setErrorMessage(kInvalidName);
        return tl::unexpected(invalidName);
    }
    const QString extension = QFileInfo(*valid).suffix().toLower();
    // The case of the extension does not matter, so Tool.PY passes; a name without an extension is
    // refused, none being added. This refusal sets no message, only the returned error.
    if (extension != QLatin1String("py") && extension != QLatin1String("pyw")) {
        return tl::unexpected(invalidName);
    }
    const QUrl url = availableItemURL(child(m_projectURL, *valid));
    // The file has to be on disk before openFile, which classifies it by looking at it there.
    if (auto written = CorvelJSONFile::writeAtomically(url.toLocalFile(), QByteArrayLiteral("# New Python file\n"));
        !written) {
        return tl::unexpected(written.error());
    }
    reloadProjectTree();
    openFile(url);
    return url;
}

void CorvelNativeWorkspaceModel::createItem(const QUrl& parentFolder, const QString& name, bool isFolder)
{
    const auto valid = validatedItemName(name);
    if (!valid) {
        setErrorMessage(kInvalidName);
        return;
    }
    // The project folder itself is a valid parent; a folder outside it ends the call before
    // anything is made.
    if (!isURL(parentFolder, m_projectURL)) {
        return;
    }
    const QUrl url = availableItemURL(child(parentFolder, *valid));
    const QString path = url.toLocalFile();
    if (isFolder) {
        // No missing intermediate folder is made.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            // errno is read straight after the failed mkdir, before another call can change it.
            const CorvelError::FileCode code =
                errno == EACCES || errno == EPERM ? CorvelError::FileWriteNoPermission : CorvelError::FileWriteUnknown;
            setErrorMessage(CorvelError::fileError(code, path).localizedDescription());
            return;
        }
        reloadProjectTree();
        return;
    }
    QFile file(path);
    // NewOnly makes the open fail if the file already exists, so no content is ever overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setErrorMessage(CorvelError::fileError(CorvelError::FileWriteUnknown, path).localizedDescription());
        return;
    }
    file.close();
    reloadProjectTree();
    openFile(url);
}

// ---- Rename, duplicate ----------------------------------------------------

void CorvelNativeWorkspaceModel::renameItem(const QUrl& item, const QString& newName)
{
    const QUrl renamed = standardized(item);
    // The project folder cannot be renamed from here: its path is the base against which the items
    // are checked.
    if (renamed == m_projectURL || !isURL(renamed, m_projectURL)) {
        return;
    }
    const auto valid = validatedItemName(newName);
    if (!valid) {
        setErrorMessage(kInvalidName);
        return;
    }
    if (hasUnsavedEdits(renamed)) {
        setErrorMessage(QStringLiteral("Save the open file before renaming this item."));
        return;
    }
    const QUrl destination = child(CorvelFileURL::deletingLastPathComponent(renamed), *valid);
    // An unchanged name ends quietly. This has to come before the next check, which would find the
    // item itself and report its name as taken.
    if (standardized(destination) == renamed) {
        return;
    }
    if (itemExists(destination)) {
        setErrorMessage(QStringLiteral("An item named “") + *valid + QStringLiteral("” already exists."));
        return;
    }
    if (const auto moved = CorvelFileManager::moveItem(renamed.toLocalFile(), destination.toLocalFile()); !moved) {
        setErrorMessage(moved.error().localizedDescription());
        return;
    }
    // Only after the move has succeeded; on a failure the tabs still point at the old path, where
    // the item remains.
    retargetMovedItem(renamed, destination);
    reloadProjectTree();
}

void CorvelNativeWorkspaceModel::duplicateItem(const QUrl& item)
{
    const QUrl source = standardized(item);
    if (source == m_projectURL || !isURL(source, m_projectURL)) {
        return;
    }
    // The source occupies its own name, so this yields a free one for the copy.
    const QUrl copy = availableItemURL(source);
    if (const auto copied = CorvelFileManager::copyItem(source.toLocalFile(), copy.toLocalFile()); !copied) {
        setErrorMessage(copied.error().localizedDescription());
        return;
    }
    reloadProjectTree();
    // A copied folder only appears in the tree, while a copied file is opened as well.
    if (!QFileInfo(copy.toLocalFile()).isDir()) {
        openFile(copy);
    }
}

// ---- Copy, cut and paste ---------------------------------------------------

void CorvelNativeWorkspaceModel::copyItem(const QUrl& item, bool cutting)
{
    const QUrl copied = standardized(item);
    if (copied == m_projectURL || !isURL(copied, m_projectURL)) {
        return;
    }
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeFileURLs({copied});
    // The pasteboard receives just the file's URL. Whether the item was cut is known only here, so
    // the move happens only when it is pasted through pasteItem.
    m_projectClipboard = std::pair<QUrl, bool>(copied, cutting);
    updateTree([](CorvelWorkspaceTreeState& tree) { tree.canPasteProjectItem = true; });
}

void CorvelNativeWorkspaceModel::pasteItem(const QUrl& targetFolder)
{
    const QUrl target = standardized(targetFolder);
    const auto forget = [this] {
        m_projectClipboard = std::nullopt;
        updateTree([](CorvelWorkspaceTreeState& tree) { tree.canPasteProjectItem = false; });
    };
    // If the item has vanished, or the target is outside the project or not a folder, the
    // clipboard is cleared as well, which withdraws the paste command.
    if (!m_projectClipboard || !itemExists(m_projectClipboard->first) || !isURL(target, m_projectURL) ||
        !QFileInfo(target.toLocalFile()).isDir()) {
        forget();
        return;
    }
    // Copies of the two values, so they stay usable after forget() has emptied the clipboard.
    const auto [item, cutting] = *m_projectClipboard;
    // A folder cannot go into itself or one of its own subfolders: /p/src into /p/src/lib would
    // have to contain its own destination. The clipboard is kept, so another target can be chosen.
    if (QFileInfo(item.toLocalFile()).isDir() && isURL(target, item)) {
        setErrorMessage(QStringLiteral("A folder cannot be pasted inside itself."));
        return;
    }
    // A name already taken in the target folder leads to a free one, so pasting does not replace
    // an existing item.
    const QUrl destination = availableItemURL(child(target, CorvelFileURL::lastPathComponent(item)));
    if (!cutting) {
        if (const auto copied = CorvelFileManager::copyItem(item.toLocalFile(), destination.toLocalFile()); !copied) {
            setErrorMessage(copied.error().localizedDescription());
            return;
        }
        reloadProjectTree();  // the same item may be pasted again
        return;
    }
    // Asked only for a move. A copy takes the file as it is on disk and leaves the open buffer
    // alone.
    if (hasUnsavedEdits(item)) {
        setErrorMessage(QStringLiteral("Save the open file before moving this item."));
        return;
    }
    if (const auto moved = CorvelFileManager::moveItem(item.toLocalFile(), destination.toLocalFile()); !moved) {
        setErrorMessage(moved.error().localizedDescription());
        return;
    }
    retargetMovedItem(item, destination);
    // The item is no longer at the remembered path, so a cut can be pasted only once.
    forget();
    reloadProjectTree();
}

void CorvelNativeWorkspaceModel::copyTextToPasteboard(const QString& text)
{
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(text);
    // The text has replaced the copied item on the pasteboard, so the project's own clipboard must
    // not go on offering that item.
    m_projectClipboard = std::nullopt;
    updateTree([](CorvelWorkspaceTreeState& tree) { tree.canPasteProjectItem = false; });
}

void CorvelNativeWorkspaceModel::copyRelativePath(const QUrl& item)
{
    const QUrl copied = standardized(item);
    if (copied == m_projectURL) {
        copyTextToPasteboard(QStringLiteral("."));
    } else if (isURL(copied, m_projectURL)) {
        // The extra 1 skips the slash: with the project at /a/proj, seven characters long,
        // /a/proj/src/x.py is cut at 8 and gives src/x.py.
        copyTextToPasteboard(copied.toLocalFile().mid(m_projectURL.toLocalFile().size() + 1));
    }
}

// ---- Trash ---------------------------------------------------------------

void CorvelNativeWorkspaceModel::moveItemsToTrash(const QList<QUrl>& items)
{
    QList<QUrl> trashed;
    for (const QUrl& item : items) {
        trashed.append(standardized(item));
    }
    if (trashed.isEmpty()) {
        return;
    }
    // Checked for the whole batch before anything moves: a single item outside the project, or the
    // project folder itself, refuses them all.
    const bool outside = std::any_of(trashed.begin(), trashed.end(), [this](const QUrl& item) {
        return item == m_projectURL || !isURL(item, m_projectURL);
    });
    if (outside) {
        return;
    }
    if (std::any_of(trashed.begin(), trashed.end(), [this](const QUrl& item) { return hasUnsavedEdits(item); })) {
        setErrorMessage(trashed.size() == 1
                            ? QStringLiteral("Save the open file before moving this item to the Trash.")
                            : QStringLiteral("Save the open file before moving the selected files to the Trash."));
        return;
    }
    for (const QUrl& item : trashed) {
        // Never deleted outright: the item goes to the desktop's trash.
        if (!QFile::moveToTrash(item.toLocalFile())) {
            // Stops at the first failure. Of three items with the second failing, the first stays
            // in the trash with its tabs closed and the third is not tried, so the tree is
            // reloaded here too.
            setErrorMessage(QStringLiteral("“") + CorvelFileURL::lastPathComponent(item) +
                            QStringLiteral("” couldn’t be moved to the Trash."));
            reloadProjectTree();
            return;
        }
        // Done item by item, so after a failure only the tabs of items really moved are gone.
        closeDocuments(item);
    }
    reloadProjectTree();
}

void CorvelNativeWorkspaceModel::closeDocuments(const QUrl& item)
{
    // Taken before the update, because the lambda below replaces the selection.
    const bool selectedInside = m_documents.selectedFileURL && isURL(*m_documents.selectedFileURL, item);
    updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        documents.openFiles.removeIf([&](const QUrl& tab) { return isURL(tab, item); });
        // The tabs inside the item have been removed by now, so the one chosen here is still on
        // disk as far as this operation goes.
        if (selectedInside) {
            documents.selectedFileURL = documents.openFiles.isEmpty()
                                            ? std::nullopt
                                            : std::optional<QUrl>(documents.openFiles.last());
        }
        removeEntriesInside(documents.viewModes, item);
    });
    if (selectedInside) {
        // The newly selected tab must not inherit the flag of the file that was closed.
        setDirty(false);
    }
    removeEntriesInside(m_nativeDocumentViewStates, item);
    removeEntriesInside(m_nativeFoldKeysByFile, item);
    writeMCPState();
}

void CorvelNativeWorkspaceModel::retargetMovedItem(const QUrl& from, const QUrl& to)
{
    const QUrl oldURL = standardized(from);
    const QUrl newURL = standardized(to);
    // Captures the two URLs by reference, so it must not be kept beyond this call.
    const std::function<QUrl(const QUrl&)> map = [&](const QUrl& url) -> QUrl {
        const QUrl file = standardized(url);
        if (!isURL(file, oldURL)) {
            return url;
        }
        if (file == oldURL) {
            return newURL;
        }
        // Swaps the leading path and keeps the rest: after renaming /p/old to /p/new,
        // /p/old/t/a.py becomes /p/new/t/a.py.
        return standardized(QUrl::fromLocalFile(newURL.toLocalFile() + file.toLocalFile().mid(oldURL.toLocalFile().size())));
    };
    const std::optional<QUrl> selected = m_documents.selectedFileURL;
    // The editor is told first, while the old URL is still the selected one. Nothing is sent when
    // the selected file lies outside the moved item.
    if (selected && map(*selected) != *selected) {
        // The buffer, unsaved edits and all, follows the file.
        m_editorBridge->documentDidMove(*selected, map(*selected));
    }
    updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        for (QUrl& tab : documents.openFiles) {
            tab = map(tab);
        }
        if (documents.selectedFileURL) {
            documents.selectedFileURL = map(*documents.selectedFileURL);
        }
        documents.viewModes = remapped(documents.viewModes, map);
    });
    // View states and fold keys are keyed by file, so without new keys a moved file would no
    // longer find its own.
    m_nativeDocumentViewStates = remapped(m_nativeDocumentViewStates, map);
    m_nativeFoldKeysByFile = remapped(m_nativeFoldKeysByFile, map);
    writeMCPState();
}

// ---- Reloading from disk -------------------------------------------------

void CorvelNativeWorkspaceModel::reloadItemFromDisk(const QUrl& item)
{
    const QUrl reloaded = standardized(item);
    if (!isURL(reloaded, m_projectURL)) {
        return;
    }
    reloadProjectTree();
    // Reloading a folder refreshes only the tree, even if the selected file lies inside it; a
    // file's text is reloaded only when it is the selected one.
    if (m_documents.selectedFileURL && standardized(*m_documents.selectedFileURL) == reloaded &&
        !QFileInfo(reloaded.toLocalFile()).isDir()) {
        reloadSelectedDocumentFromDisk();
    }
}

void CorvelNativeWorkspaceModel::reloadSelectedDocumentFromDisk()
{
    if (!m_documents.selectedFileURL) {
        return;
    }
    const QUrl file = standardized(*m_documents.selectedFileURL);
    m_reportedMissingDocuments.remove(file);  // a missing file is reported again
    // With unsaved edits the reload is only asked for; confirmReloadDiscardingEdits carries it out
    // once the user agrees.
    if (m_editor.isDirty) {
        updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL = file; });
        return;
    }
    m_editorBridge->reloadActiveDocument();
    scheduleSavedFileAnalysis(file);
}

void CorvelNativeWorkspaceModel::confirmReloadDiscardingEdits()
{
    const std::optional<QUrl> pending = m_prompts.reloadDiscardConfirmationURL;
    if (!pending) {
        return;
    }
    // Cleared before the check below, so the question goes away even when its answer no longer
    // applies.
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL = std::nullopt; });
    // The consent covers only the file that was asked about; if another is selected now, its edits
    // stay.
    if (!m_documents.selectedFileURL || standardized(*m_documents.selectedFileURL) != standardized(*pending)) {
        return;
    }
    // Goes through reloadAfterReading because the buffer was dirty: the text on disk has to become
    // the saved text and the flag has to be cleared along with the reload.
    reloadAfterReading(standardized(*pending));
}
