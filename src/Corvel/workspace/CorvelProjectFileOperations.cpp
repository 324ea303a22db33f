// The navigator's file operations: create, rename, duplicate, copy, cut,
// paste, trash and reload; the window keeps its tabs and per-file state in
// step. Anything outside the project is refused without a message.
#include "CorvelProjectFileOperations.h"

#include "CorvelDocumentDirtyTracker.h"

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

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// Whether anything, a dangling link included, is at `url`.
bool itemExists(const QUrl& url)
{
    return CorvelFileManager::fileExists(url.toLocalFile());
}

// Joins by plain text, so a name holding "/" would reach into another folder. Names typed by the
// user go through validatedItemName before the result is used on disk.
QUrl child(const QUrl& folder, const QString& name)
{
    return QUrl::fromLocalFile(standardized(folder).toLocalFile() + u'/' + name);
}

const QString kInvalidName = QStringLiteral("Enter a valid file or folder name.");

}  // namespace

// The callbacks are called without a test for being set, and an empty std::function throws when
// called, so the window has to fill in those that the operations use.
CorvelProjectFileOperations::CorvelProjectFileOperations(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

bool CorvelProjectFileOperations::isInside(const QUrl& url, const QUrl& folder)
{
    // Both sides are standardized first, since the test compares text. The added slash keeps
    // siblings apart: "/p/app2/x.py" starts with "/p/app" but not with "/p/app/", so it is
    // outside. The folder counts as inside itself, which is why callers that must spare the
    // project folder test for it separately.
    const QString path = standardized(url).toLocalFile();
    const QString folderPath = standardized(folder).toLocalFile();
    return path == folderPath || path.startsWith(folderPath + u'/');
}

bool CorvelProjectFileOperations::isInProject(const QUrl& url) const
{
    // The project folder is asked for on each call and not stored, so the answer follows the
    // window's current project.
    return isInside(url, m_window.projectURL());
}

std::optional<QString> CorvelProjectFileOperations::validatedItemName(const QString& name)
{
    // Callers must go on with the returned text, not their own argument: " a.py " comes back as
    // "a.py". Refusing "/" and ".." keeps the new item a direct child of the folder it is meant
    // for.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        trimmed.contains(u'/')) {
        return std::nullopt;
    }
    return trimmed;
}

QUrl CorvelProjectFileOperations::availableItemURL(const QUrl& url)
{
    // A free name is handed back unchanged. The answer holds only at this moment, so the operation
    // that follows still has to cope with the name being taken.
    if (!itemExists(url)) {
        return url;
    }
    return QelFSUtility::uniqueFileURL(url);
}

// ---- Creating -----------------------------------------------------------

void CorvelProjectFileOperations::createUntitledPythonFile()
{
    QString name = QStringLiteral("untitled.py");
    // Counting starts at 2: with untitled.py and untitled2.py present, the loop stops at
    // untitled3.py.
    for (int number = 2; itemExists(child(m_window.projectURL(), name)); ++number) {
        name = QStringLiteral("untitled%1.py").arg(number);
    }
    // Write errors come back from createPythonFile without being shown, so they are put into words
    // here.
    if (const auto created = createPythonFile(name); !created) {
        m_window.setErrorMessage(created.error().localizedDescription());
    }
}

tl::expected<QUrl, CorvelError> CorvelProjectFileOperations::createPythonFile(const QString& name)
{
    const auto valid = validatedItemName(name);
    // Built before validation because two refusals share it: an unusable name and a wrong suffix.
    // It carries the path that was asked for.
    const CorvelError invalidName =
        CorvelError::fileError(CorvelError::FileWriteInvalidFileName, child(m_window.projectURL(), name.trimmed()).toLocalFile());
    if (!valid) {
        m_window.setErrorMessage(kInvalidName);
        return tl::unexpected(invalidName);
    }
    // Lowercased, so "Tool.PY" is accepted. Only the part after the last dot counts: "a.py.txt"
    // has the suffix "txt" and is refused.
    const QString extension = QFileInfo(*valid).suffix().toLower();
    if (extension != QLatin1String("py") && extension != QLatin1String("pyw")) {
        return tl::unexpected(invalidName);
    }
    // A taken name does not fail but moves on to a free one, so the returned URL can differ from
    // the name asked for.
    const QUrl url = availableItemURL(child(m_window.projectURL(), *valid));
    if (auto written = CorvelJSONFile::writeAtomically(url.toLocalFile(), QByteArrayLiteral("# New Python file\n"));
        !written) {
        return tl::unexpected(written.error());
    }
    m_window.reloadProjectTree();
    m_window.openFile(url);
    return url;
}

void CorvelProjectFileOperations::createItem(const QUrl& parentFolder, const QString& name, bool isFolder)
{
    const auto valid = validatedItemName(name);
    if (!valid) {
        m_window.setErrorMessage(kInvalidName);
        return;
    }
    // Checked after the name, so a bad name is reported even when the folder would be refused
    // silently.
    if (!isInProject(parentFolder)) {
        return;
    }
    const QUrl url = availableItemURL(child(parentFolder, *valid));
    const QString path = url.toLocalFile();
    if (isFolder) {
        // No missing intermediate folder is made.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            // errno is still the one mkdir left. Refused access gets its own code; other causes,
            // such as a missing parent folder, share the unknown one.
            const CorvelError::FileCode code =
                errno == EACCES || errno == EPERM ? CorvelError::FileWriteNoPermission : CorvelError::FileWriteUnknown;
            m_window.setErrorMessage(CorvelError::fileError(code, path).localizedDescription());
            return;
        }
        m_window.reloadProjectTree();
        return;
    }
    QFile file(path);
    // NewOnly makes the open fail if something took the name after availableItemURL looked, so an
    // existing file is not truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_window.setErrorMessage(CorvelError::fileError(CorvelError::FileWriteUnknown, path).localizedDescription());
        return;
    }
    file.close();
    m_window.reloadProjectTree();
    m_window.openFile(url);
}

// ---- Rename, duplicate ----------------------------------------------------

void CorvelProjectFileOperations::renameItem(const QUrl& item, const QString& newName)
{
    const QUrl renamed = standardized(item);
    if (renamed == m_window.projectURL() || !isInProject(renamed)) {
        return;
    }
    const auto valid = validatedItemName(newName);
    if (!valid) {
        m_window.setErrorMessage(kInvalidName);
        return;
    }
    // This comes before the disk is touched, so a refusal leaves both the item and its tab as they
    // were.
    if (m_window.hasUnsavedEdits(renamed)) {
        m_window.setErrorMessage(QStringLiteral("Save the open file before renaming this item."));
        return;
    }
    const QUrl destination = child(CorvelFileURL::deletingLastPathComponent(renamed), *valid);
    // An unchanged name ends here quietly. Further down, the item would be found at its own
    // destination and reported as a conflict with itself.
    if (standardized(destination) == renamed) {
        return;
    }
    if (itemExists(destination)) {
        m_window.setErrorMessage(QStringLiteral("An item named “") + *valid + QStringLiteral("” already exists."));
        return;
    }
    if (const auto moved = CorvelFileManager::moveItem(renamed.toLocalFile(), destination.toLocalFile()); !moved) {
        m_window.setErrorMessage(moved.error().localizedDescription());
        return;
    }
    // Runs only after the move succeeded; after a failed one the tabs must stay on the old path,
    // where the file still is.
    m_window.retargetMovedItem(renamed, destination);
    m_window.reloadProjectTree();
}

void CorvelProjectFileOperations::duplicateItem(const QUrl& item)
{
    const QUrl source = standardized(item);
    if (source == m_window.projectURL() || !isInProject(source)) {
        return;
    }
    // While the source exists its own name is taken, so this yields a different, free name beside
    // it.
    const QUrl copy = availableItemURL(source);
    if (const auto copied = CorvelFileManager::copyItem(source.toLocalFile(), copy.toLocalFile()); !copied) {
        m_window.setErrorMessage(copied.error().localizedDescription());
        return;
    }
    m_window.reloadProjectTree();
    if (!QFileInfo(copy.toLocalFile()).isDir()) {
        m_window.openFile(copy);
    }
}

// ---- Copy, cut and paste ---------------------------------------------------

void CorvelProjectFileOperations::copyItem(const QUrl& item, bool cutting)
{
    const QUrl copied = standardized(item);
    if (copied == m_window.projectURL() || !isInProject(copied)) {
        return;
    }
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeFileURLs({copied});
    // Cutting moves nothing yet: the item stays in place until pasteItem runs. The pasteboard
    // receives just the URL, so the cut flag lives here alone, and pasteItem reads this pair and
    // not the pasteboard.
    m_clipboard = std::pair<QUrl, bool>(copied, cutting);
}

void CorvelProjectFileOperations::pasteItem(const QUrl& targetFolder)
{
    const QUrl target = standardized(targetFolder);
    const auto forget = [this] { m_clipboard = std::nullopt; };
    // With the item gone or the target unusable, the kept item is dropped too, so a later Paste
    // does nothing until something is copied again.
    if (!m_clipboard || !itemExists(m_clipboard->first) || !isInProject(target) ||
        !QFileInfo(target.toLocalFile()).isDir()) {
        forget();
        return;
    }
    // A copy of the pair, so both values outlive forget(), which empties m_clipboard.
    const auto [item, cutting] = *m_clipboard;
    // Covers the folder itself and whatever lies below it: "/p/a" can go into neither "/p/a" nor
    // "/p/a/b". The kept item stays, so another target can be tried.
    if (QFileInfo(item.toLocalFile()).isDir() && isInside(target, item)) {
        m_window.setErrorMessage(QStringLiteral("A folder cannot be pasted inside itself."));
        return;
    }
    // Copying "/p/a.py" back into "/p" finds the name taken by the item itself, so the copy gets a
    // free name instead of overwriting it.
    const QUrl destination = availableItemURL(child(target, CorvelFileURL::lastPathComponent(item)));
    if (!cutting) {
        if (const auto copied = CorvelFileManager::copyItem(item.toLocalFile(), destination.toLocalFile()); !copied) {
            m_window.setErrorMessage(copied.error().localizedDescription());
            return;
        }
        m_window.reloadProjectTree();  // the same item may be pasted again
        return;
    }
    // Asked for a move only, since a copy leaves the original and its tab alone. The cut item is
    // kept on refusal and on a failed move, so Paste can be repeated after saving.
    if (m_window.hasUnsavedEdits(item)) {
        m_window.setErrorMessage(QStringLiteral("Save the open file before moving this item."));
        return;
    }
    if (const auto moved = CorvelFileManager::moveItem(item.toLocalFile(), destination.toLocalFile()); !moved) {
        m_window.setErrorMessage(moved.error().localizedDescription());
        return;
    }
    m_window.retargetMovedItem(item, destination);
    // The old path no longer holds the item, so a cut item is good for one successful paste.
    forget();
    m_window.reloadProjectTree();
}

void CorvelProjectFileOperations::copyTextToPasteboard(const QString& text)
{
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(text);
    // The text has replaced the file on the pasteboard, so Paste must not go on offering the
    // earlier item.
    m_clipboard = std::nullopt;
}

void CorvelProjectFileOperations::copyRelativePath(const QUrl& item)
{
    const QUrl copied = standardized(item);
    if (copied == m_window.projectURL()) {
        copyTextToPasteboard(QStringLiteral("."));
    } else if (isInProject(copied)) {
        // The extra 1 skips the separator: for the project "/home/p" (7 characters),
        // "/home/p/src/a.py" is cut at 8 and gives "src/a.py".
        copyTextToPasteboard(copied.toLocalFile().mid(m_window.projectURL().toLocalFile().size() + 1));
    }
}

// ---- Trash ---------------------------------------------------------------

void CorvelProjectFileOperations::moveItemsToTrash(const QList<QUrl>& items)
{
    QList<QUrl> trashed;
    for (const QUrl& item : items) {
        trashed.append(standardized(item));
    }
    if (trashed.isEmpty()) {
        return;
    }
    // One item outside the project, or the project folder itself, refuses the whole selection
    // before anything is moved.
    const bool outside = std::any_of(trashed.begin(), trashed.end(), [this](const QUrl& item) {
        return item == m_window.projectURL() || !isInProject(item);
    });
    if (outside) {
        return;
    }
    // Also settled for the whole selection first, so unsaved edits in the last item do not leave
    // the earlier ones already trashed.
    if (std::any_of(trashed.begin(), trashed.end(), [this](const QUrl& item) { return m_window.hasUnsavedEdits(item); })) {
        m_window.setErrorMessage(trashed.size() == 1
                            ? QStringLiteral("Save the open file before moving this item to the Trash.")
                            : QStringLiteral("Save the open file before moving the selected files to the Trash."));
        return;
    }
    for (const QUrl& item : trashed) {
        // Never deleted outright: the item goes to the desktop's trash.
        if (!QFile::moveToTrash(item.toLocalFile())) {
            m_window.setErrorMessage(QStringLiteral("“") + CorvelFileURL::lastPathComponent(item) +
                            QStringLiteral("” couldn’t be moved to the Trash."));
            // The loop stops at the first failure without bringing back earlier items. They are in
            // the trash with their documents closed, so the tree has to be read again here as
            // well.
            m_window.reloadProjectTree();
            return;
        }
        // Closed one by one after each success, so an item that could not be trashed keeps its
        // tabs.
        m_window.closeDocuments(item);
    }
    m_window.reloadProjectTree();
}

// ---- Reloading from disk -------------------------------------------------

void CorvelProjectFileOperations::reloadItemFromDisk(const QUrl& item)
{
    const QUrl reloaded = standardized(item);
    if (!isInProject(reloaded)) {
        return;
    }
    m_window.reloadProjectTree();
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    // Reloading a folder, or a file that is not the selected one, refreshes the tree only; no
    // document is read again for it.
    if (selected && standardized(*selected) == reloaded && !QFileInfo(reloaded.toLocalFile()).isDir()) {
        m_window.reloadSelectedDocument();
    }
}

#include "moc_CorvelProjectFileOperations.cpp"
