// Bookmarks and breakpoints: the gutter and menu actions, conditions,
// following edits, the stored list, and going to a line of a large file.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelDebugController.h"
#include "CorvelUserDefaults.h"

#include <algorithm>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;

// The sort is stable, so entries that lessThan treats as equal keep their relative order.
// breakpointConditions depends on that order when two breakpoints share a line.
void sortBookmarks(QList<CorvelBookmark>& bookmarks)
{
    std::stable_sort(bookmarks.begin(), bookmarks.end(), &CorvelBookmark::lessThan);
}

}  // namespace

// Standardizes the URL before comparing, and refuses the project folder itself as well as anything
// outside it. The marks actions call this before relativePath, because the relative path is what
// gets stored.
bool CorvelNativeWorkspaceModel::isMarkableFile(const QUrl& url) const
{
    // A file outside the project would be stored under its bare name and
    // later point at whatever project file has that name.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    return isURL(file, m_projectURL) && file != m_projectURL;
}

// The common way for every edit of the list: sort, publish, store, then capture the editor text.
// It does not tell the debugger, so callers that change a breakpoint call updateBreakpoints
// afterwards.
void CorvelNativeWorkspaceModel::setBookmarks(QList<CorvelBookmark> bookmarks)
{
    sortBookmarks(bookmarks);
    updateMarks([&](CorvelWorkspaceMarksState& marks) { marks.bookmarks = std::move(bookmarks); });
    // Must follow updateMarks, because saveBookmarks writes m_marks.bookmarks and the parameter
    // has been moved from by now.
    saveBookmarks();
    keepEditorTextForBookmarks();
}

// Breakpoints do not count here, so a file that has only breakpoints gives false and
// shiftBookmarks leaves its marks alone.
bool CorvelNativeWorkspaceModel::hasPlainBookmarks(const QUrl& file) const
{
    if (!isMarkableFile(file)) {
        return false;
    }
    const QString path = relativePath(file);
    return std::any_of(m_marks.bookmarks.begin(), m_marks.bookmarks.end(), [&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path;
    });
}

void CorvelNativeWorkspaceModel::keepEditorTextForBookmarks()
{
    // The next edit moves the new bookmarks from the text as it is now: the
    // native editor's buffer, which no edit has changed since it was last seen.
    if (!m_lastEditorContent || m_lastEditorContent->text || !hasPlainBookmarks(m_lastEditorContent->url)) {
        return;
    }
    CorvelNativeEditorCoordinator* editor = m_editorBridge->nativeCoordinator();
    // The loaded URL has to match, since the editor may already show another file and its text
    // would then be the wrong base for the next shift. A large document is left out because it is
    // shown in pages, and a page is not the whole text.
    if (editor && editor->hasTextView() && !editor->largeDocument() && editor->loadedURL() == m_lastEditorContent->url) {
        m_lastEditorContent->text = editor->text();
    }
}

QList<CorvelBookmark> CorvelNativeWorkspaceModel::breakpoints() const
{
    QList<CorvelBookmark> found;
    for (const CorvelBookmark& bookmark : m_marks.bookmarks) {
        if (bookmark.kind == CorvelBookmark::Kind::breakpoint) {
            found.append(bookmark);
        }
    }
    return found;
}

// Removes the first breakpoint found on the line, or appends one at column 1 without a condition.
void CorvelNativeWorkspaceModel::toggleBreakpoint(const QUrl& url, qint64 line)
{
    if (!isMarkableFile(url)) {
        return;
    }
    // Lines count from 1, so 0 or a negative number means the first line.
    line = std::max<qint64>(line, 1);
    const QString path = relativePath(url);
    // breakpoints() returns a new list, so the loop variable stays valid while removeBookmark
    // replaces the published one.
    for (const CorvelBookmark& breakpoint : breakpoints()) {
        if (breakpoint.relativePath == path && breakpoint.line == line) {
            // removeBookmark informs the debugger itself, so this branch returns without a second
            // update.
            removeBookmark(breakpoint);
            return;
        }
    }
    QList<CorvelBookmark> bookmarks = m_marks.bookmarks;
    bookmarks.append(CorvelBookmark{path, line, 1, CorvelBookmark::Kind::breakpoint, std::nullopt});
    setBookmarks(std::move(bookmarks));
    // Comes after setBookmarks because breakpoints() reads the published list, which must already
    // hold the new entry.
    m_debugging->updateBreakpoints(breakpoints(), url);
}

void CorvelNativeWorkspaceModel::toggleBreakpointAtCursor()
{
    if (m_documents.selectedFileURL) {
        toggleBreakpoint(*m_documents.selectedFileURL, std::max<qint64>(m_editor.editorStatus.line, 1));
    }
}

void CorvelNativeWorkspaceModel::addBookmarkAtCursor()
{
    if (!m_documents.selectedFileURL || !isMarkableFile(*m_documents.selectedFileURL)) {
        return;
    }
    // The caret's column is stored too, and a line or column below 1 becomes 1.
    const CorvelBookmark added{relativePath(*m_documents.selectedFileURL),
                               std::max<qint64>(m_editor.editorStatus.line, 1),
                               std::max<qint64>(m_editor.editorStatus.column, 1), CorvelBookmark::Kind::bookmark,
                               std::nullopt};
    if (m_marks.bookmarks.contains(added)) {
        return;  // never removes: that is removeBookmark's
    }
    QList<CorvelBookmark> bookmarks = m_marks.bookmarks;
    bookmarks.append(added);
    setBookmarks(std::move(bookmarks));
}

void CorvelNativeWorkspaceModel::toggleBookmarkAtCursor()
{
    if (!m_documents.selectedFileURL || !isMarkableFile(*m_documents.selectedFileURL)) {
        return;
    }
    const QString path = relativePath(*m_documents.selectedFileURL);
    const qint64 line = std::max<qint64>(m_editor.editorStatus.line, 1);
    QList<CorvelBookmark> bookmarks = m_marks.bookmarks;
    const qsizetype removed = bookmarks.removeIf([&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path && bookmark.line == line;
    });
    if (removed == 0) {
        bookmarks.append(CorvelBookmark{path, line, std::max<qint64>(m_editor.editorStatus.column, 1),
                                        CorvelBookmark::Kind::bookmark, std::nullopt});
    }
    setBookmarks(std::move(bookmarks));
}

// Removes every entry with the same id. When none matches, the unchanged list is still published
// and stored again.
void CorvelNativeWorkspaceModel::removeBookmark(const CorvelBookmark& bookmark)
{
    const QString id = bookmark.id();
    QList<CorvelBookmark> bookmarks = m_marks.bookmarks;
    bookmarks.removeIf([&](const CorvelBookmark& entry) { return entry.id() == id; });
    setBookmarks(std::move(bookmarks));
    if (bookmark.kind == CorvelBookmark::Kind::breakpoint) {
        // A bookmark holds only its path relative to the project, so the file's URL is rebuilt
        // from the project folder.
        m_debugging->updateBreakpoints(breakpoints(), QUrl::fromLocalFile(m_projectURL.toLocalFile() + u'/' + bookmark.relativePath));
    }
}

// Replaces the stored entry with one that carries the trimmed condition: "  x > 3 " is kept as "x
// > 3", while blank text or no value clears the condition. Plain bookmarks are ignored.
void CorvelNativeWorkspaceModel::setBreakpointCondition(const CorvelBookmark& bookmark,
                                                        const std::optional<QString>& condition)
{
    if (bookmark.kind != CorvelBookmark::Kind::breakpoint) {
        return;
    }
    const QString id = bookmark.id();
    QList<CorvelBookmark> bookmarks = m_marks.bookmarks;
    const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                    [&](const CorvelBookmark& entry) { return entry.id() == id; });
    // The breakpoint may have gone from the list since the caller got it; then nothing is stored
    // and the debugger is not told.
    if (found == bookmarks.end()) {
        return;
    }
    std::optional<QString> trimmed;
    if (condition) {
        const QString text = condition->trimmed();
        if (!text.isEmpty()) {
            trimmed = text;
        }
    }
    *found = CorvelBookmark{bookmark.relativePath, bookmark.line, bookmark.column, CorvelBookmark::Kind::breakpoint,
                            trimmed};
    setBookmarks(std::move(bookmarks));
    m_debugging->updateBreakpoints(breakpoints(), QUrl::fromLocalFile(m_projectURL.toLocalFile() + u'/' + bookmark.relativePath));
}

// Finds the breakpoint by file and line and changes the first match. It never creates one, and the
// line is compared as given, without the clamp of toggleBreakpoint.
void CorvelNativeWorkspaceModel::updateBreakpointCondition(const QUrl& url, qint64 line,
                                                           const std::optional<QString>& condition)
{
    if (!isMarkableFile(url)) {
        return;
    }
    const QString path = relativePath(url);
    for (const CorvelBookmark& breakpoint : breakpoints()) {
        if (breakpoint.relativePath == path && breakpoint.line == line) {
            setBreakpointCondition(breakpoint, condition);
            return;
        }
    }
}

// Maps line to condition for one file. Breakpoints without a condition are left out, so a missing
// line does not mean that it has no breakpoint.
QMap<qint64, QString> CorvelNativeWorkspaceModel::breakpointConditions(const std::optional<QUrl>& url) const
{
    QMap<qint64, QString> conditions;
    if (!url || !isMarkableFile(*url)) {
        return conditions;
    }
    const QString path = relativePath(*url);
    for (const CorvelBookmark& breakpoint : breakpoints()) {
        // Two conditioned breakpoints on one line (only from stored data):
        // the first in the bookmark order is the one drawn.
        if (breakpoint.relativePath == path && breakpoint.condition && !breakpoint.condition->isEmpty() &&
            !conditions.contains(breakpoint.line)) {
            conditions.insert(breakpoint.line, *breakpoint.condition);
        }
    }
    return conditions;
}

// Finds the changed block by comparing whole lines from the top and from the bottom, then moves
// the file's plain bookmarks around it. Breakpoints pass through unchanged, even those of the same
// file.
void CorvelNativeWorkspaceModel::shiftBookmarks(const QString& oldText, const QString& newText, const QUrl& url)
{
    // Runs on every edit: leave as early as possible.
    if (!hasPlainBookmarks(url)) {
        return;
    }
    const QString path = relativePath(url);
    const auto isPlainOfFile = [&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path;
    };
    const qint64 oldCount = oldText.count(u'\n') + 1;
    const qint64 newCount = newText.count(u'\n') + 1;
    // An edit that keeps the number of lines moves nothing, and leaving here avoids splitting both
    // texts.
    if (oldCount == newCount) {
        return;
    }
    const QStringList oldLines = oldText.split(u'\n');
    const QStringList newLines = newText.split(u'\n');
    const qint64 delta = newCount - oldCount;
    const qint64 shorter = std::min(oldCount, newCount);
    qint64 prefix = 0;
    while (prefix < shorter && oldLines.at(prefix) == newLines.at(prefix)) {
        ++prefix;
    }
    qint64 suffix = 0;
    while (suffix < shorter - prefix && oldLines.at(oldCount - 1 - suffix) == newLines.at(newCount - 1 - suffix)) {
        ++suffix;
    }
    // oldEnd is the zero-based index of the first old line of the unchanged tail; newSize is how
    // many lines now stand in the changed block. From "A, B, C, D, E" to "A, X, E", prefix and
    // suffix are 1, delta is -2, oldEnd is 4 and newSize is 1.
    const qint64 oldEnd = oldCount - suffix;
    const qint64 newSize = newCount - prefix - suffix;

    bool changed = false;
    QList<CorvelBookmark> shifted;
    for (const CorvelBookmark& bookmark : m_marks.bookmarks) {
        if (!isPlainOfFile(bookmark)) {
            shifted.append(bookmark);
            continue;
        }
        const qint64 index = bookmark.line - 1;
        CorvelBookmark moved = bookmark;
        if (index >= oldEnd) {
            moved.line = std::max<qint64>(bookmark.line + delta, 1);
        } else if (index < prefix) {
            // above the change
        } else if (newSize > 0) {
            moved.line = prefix + std::min(index - prefix, newSize - 1) + 1;
        } else {
            changed = true;  // the lines it stood on were deleted
            continue;
        }
        changed = changed || moved.line != bookmark.line;
        shifted.append(moved);
    }
    // Without a moved or dropped bookmark, nothing is published or written to the defaults.
    if (!changed) {
        return;
    }
    // Bookmarks moved onto one place: the last of each identity stays.
    QSet<QString> seen;
    QList<CorvelBookmark> unique;
    // Walking backwards and prepending keeps the survivors in order: ids A, B, A become B, A.
    for (auto it = shifted.crbegin(); it != shifted.crend(); ++it) {
        if (!seen.contains(it->id())) {
            seen.insert(it->id());
            unique.prepend(*it);
        }
    }
    setBookmarks(std::move(unique));
}

QString CorvelNativeWorkspaceModel::bookmarksDefaultsKey() const
{
    // The path is encoded as Base64 of its UTF-8 bytes, which is plain ASCII, so fromLatin1 loses
    // nothing. The key follows the folder's path, so the same project at another path has its own
    // list.
    return QStringLiteral("Corvel.Workspace.Bookmarks.") +
           QString::fromLatin1(m_projectURL.toLocalFile().toUtf8().toBase64());
}

void CorvelNativeWorkspaceModel::saveBookmarks()
{
    CorvelUserDefaults::standard().setValue(bookmarksDefaultsKey(), CorvelBookmark::arrayJsonBytes(m_marks.bookmarks));
}

void CorvelNativeWorkspaceModel::loadBookmarks()
{
    const QVariant stored = CorvelUserDefaults::standard().value(bookmarksDefaultsKey());
    QList<CorvelBookmark> loaded;
    // The value is accepted as bytes or as a string; any other type, or no stored value, gives an
    // empty list.
    if (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString) {
        const QByteArray bytes =
            stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
        // Undecodable data gives an empty list and stays stored until the next save.
        loaded = CorvelBookmark::arrayFromJson(bytes).value_or(QList<CorvelBookmark>());
    }
    sortBookmarks(loaded);
    // Publishes directly instead of through setBookmarks, which would save at once and overwrite
    // data that could not be decoded.
    updateMarks([&](CorvelWorkspaceMarksState& marks) { marks.bookmarks = std::move(loaded); });
}

void CorvelNativeWorkspaceModel::showBookmarksPanel()
{
    // Opens the sidebar as well, since selecting the tool alone would leave a hidden sidebar
    // hidden. This changes only the published layout; the window state is stored separately below.
    updateLayout([](CorvelWorkspaceLayoutState& layout) {
        layout.leftBottomTool = CorvelToolWindowID::bookmarks;
        layout.focusedLeftSlot = CorvelLeftSlot::bottom;
        layout.sidebarVisible = true;
    });
    m_workspaceState->setString(QStringLiteral("bookmarks"), Key::leftBottomTool);
    m_workspaceState->setBool(true, Key::leftBottomVisible);
    m_workspaceState->setBool(true, Key::leftContentVisible);
}

void CorvelNativeWorkspaceModel::goToLine(qint64 line)
{
    const QPointer<CorvelNativeEditorCoordinator> coordinator = m_editorBridge->nativeCoordinator();
    if (!coordinator) {
        return;
    }
    const CorvelNativeEditorCoordinator::PageMaker makePage = [line](const CorvelLargeFileDocument& document) {
        const qint64 clampedLine = std::min(std::max<qint64>(line, 1), document.lineCount());
        return document.page(document.byteOffset(clampedLine), std::nullopt);
    };
    // The page is loaded from the event loop, after the current call has returned. The editor may
    // be destroyed before then, hence the QPointer and the second check; with this as the context
    // object, the call is dropped if the model goes first.
    QMetaObject::invokeMethod(
        this,
        [coordinator, makePage] {
            if (coordinator) {
                coordinator->loadLargeFilePage(makePage);
            }
        },
        Qt::QueuedConnection);
}
