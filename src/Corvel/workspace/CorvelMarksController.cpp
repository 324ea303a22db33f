// Bookmarks and breakpoints: the gutter and menu actions, conditions,
// following edits and the stored list.
#include "CorvelMarksController.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelStateChange.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceWindowStateStore.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;

void sortBookmarks(QList<CorvelBookmark>& bookmarks)
{
    // Stable, so marks that lessThan ranks equal keep their list order. breakpointConditions and
    // shiftBookmarks choose by position among such marks.
    std::stable_sort(bookmarks.begin(), bookmarks.end(), &CorvelBookmark::lessThan);
}

}  // namespace

// The window's functions are called later without a test for empty ones, so the owner has to set
// those that are used.
CorvelMarksController::CorvelMarksController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

// The one way m_state is written. Handlers of changed run inside this call, so they see the new
// list before setBookmarks has stored it and before breakpointsChanged is called.
void CorvelMarksController::update(const std::function<void(CorvelWorkspaceMarksState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

QUrl CorvelMarksController::fileURL(const CorvelBookmark& bookmark) const
{
    // Turns a stored path back into a URL: project /p and src/a.py give /p/src/a.py.
    return QUrl::fromLocalFile(m_window.projectURL().toLocalFile() + u'/' + bookmark.relativePath);
}

bool CorvelMarksController::isMarkableFile(const QUrl& url) const
{
    // A file outside the project would be stored under its bare name and
    // later point at whatever project file has that name.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    // The project folder itself counts as inside the project, so it is excluded separately.
    return m_window.isInProject(file) && file != m_window.projectURL();
}

// Every edit of the list ends here. The state comes first because the save and the text keeping
// both read m_state. The save runs even when the list came out equal and changed was not emitted.
// Breakpoint listeners are not told here; callers that touch breakpoints do that afterwards.
void CorvelMarksController::setBookmarks(QList<CorvelBookmark> bookmarks)
{
    sortBookmarks(bookmarks);
    update([&](CorvelWorkspaceMarksState& marks) { marks.bookmarks = std::move(bookmarks); });
    saveBookmarks();
    keepEditorTextForBookmarks();
}

bool CorvelMarksController::hasPlainBookmarks(const QUrl& file) const
{
    if (!isMarkableFile(file)) {
        return false;
    }
    const QString path = m_window.relativePath(file);
    return std::any_of(m_state.bookmarks.begin(), m_state.bookmarks.end(), [&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path;
    });
}

void CorvelMarksController::keepEditorTextForBookmarks()
{
    // The next edit moves the new bookmarks from the text as it is now: the
    // native editor's buffer, which no edit has changed since it was last seen.
    if (!m_lastEditorContent || m_lastEditorContent->text || !hasPlainBookmarks(m_lastEditorContent->url)) {
        return;
    }
    // Without this text followEditorText would have nothing to compare the next edit with and
    // would only record it, leaving the bookmarks on their old lines. If the editor has no full
    // text to give, the text stays none.
    m_lastEditorContent->text = m_window.shownEditorText(m_lastEditorContent->url);
}

// Returns copies in bookmark order, so callers can loop over the result while they change m_state.
QList<CorvelBookmark> CorvelMarksController::breakpoints() const
{
    QList<CorvelBookmark> found;
    for (const CorvelBookmark& bookmark : m_state.bookmarks) {
        if (bookmark.kind == CorvelBookmark::Kind::breakpoint) {
            found.append(bookmark);
        }
    }
    return found;
}

void CorvelMarksController::toggleBreakpoint(const QUrl& url, qint64 line)
{
    if (!isMarkableFile(url)) {
        return;
    }
    line = std::max<qint64>(line, 1);
    const QString path = m_window.relativePath(url);
    for (const CorvelBookmark& breakpoint : breakpoints()) {
        // Column and condition play no part: a breakpoint anywhere on the line is removed, along
        // with its condition.
        if (breakpoint.relativePath == path && breakpoint.line == line) {
            // removeBookmark stores the list and reports the change itself, hence the return right
            // after it.
            removeBookmark(breakpoint);
            return;
        }
    }
    QList<CorvelBookmark> bookmarks = m_state.bookmarks;
    bookmarks.append(CorvelBookmark{path, line, 1, CorvelBookmark::Kind::breakpoint, std::nullopt});
    setBookmarks(std::move(bookmarks));
    // Called after setBookmarks so that breakpoints() already includes the new one.
    m_window.breakpointsChanged(breakpoints(), url);
}

void CorvelMarksController::toggleBreakpointAtCursor()
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    if (selected) {
        toggleBreakpoint(*selected, std::max<qint64>(m_window.editorStatus().line, 1));
    }
}

void CorvelMarksController::addBookmarkAtCursor()
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    if (!selected || !isMarkableFile(*selected)) {
        return;
    }
    // Marks are 1-based, so a status line or column of 0 is stored as 1.
    const CorvelBookmark added{m_window.relativePath(*selected),
                               std::max<qint64>(m_window.editorStatus().line, 1),
                               std::max<qint64>(m_window.editorStatus().column, 1), CorvelBookmark::Kind::bookmark,
                               std::nullopt};
    if (m_state.bookmarks.contains(added)) {
        return;  // never removes: that is removeBookmark's
    }
    QList<CorvelBookmark> bookmarks = m_state.bookmarks;
    bookmarks.append(added);
    setBookmarks(std::move(bookmarks));
}

void CorvelMarksController::toggleBookmarkAtCursor()
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    if (!selected || !isMarkableFile(*selected)) {
        return;
    }
    const QString path = m_window.relativePath(*selected);
    const qint64 line = std::max<qint64>(m_window.editorStatus().line, 1);
    QList<CorvelBookmark> bookmarks = m_state.bookmarks;
    const qsizetype removed = bookmarks.removeIf([&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path && bookmark.line == line;
    });
    if (removed == 0) {
        bookmarks.append(CorvelBookmark{path, line, std::max<qint64>(m_window.editorStatus().column, 1),
                                        CorvelBookmark::Kind::bookmark, std::nullopt});
    }
    setBookmarks(std::move(bookmarks));
}

// Removes each entry with the same id, of either kind. For a breakpoint the window then gets the
// remaining list together with the file it stood in.
void CorvelMarksController::removeBookmark(const CorvelBookmark& bookmark)
{
    const QString id = bookmark.id();
    QList<CorvelBookmark> bookmarks = m_state.bookmarks;
    bookmarks.removeIf([&](const CorvelBookmark& entry) { return entry.id() == id; });
    setBookmarks(std::move(bookmarks));
    if (bookmark.kind == CorvelBookmark::Kind::breakpoint) {
        m_window.breakpointsChanged(breakpoints(), fileURL(bookmark));
    }
}

// Replaces the stored entry found by id and does nothing when there is none. Plain bookmarks are
// refused, as they carry no condition.
void CorvelMarksController::setBreakpointCondition(const CorvelBookmark& bookmark,
                                                        const std::optional<QString>& condition)
{
    if (bookmark.kind != CorvelBookmark::Kind::breakpoint) {
        return;
    }
    const QString id = bookmark.id();
    QList<CorvelBookmark> bookmarks = m_state.bookmarks;
    const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                    [&](const CorvelBookmark& entry) { return entry.id() == id; });
    if (found == bookmarks.end()) {
        return;
    }
    // Surrounding white space is dropped and blank text clears the condition: "  x > 3 " is stored
    // as "x > 3", while "   " is stored as none.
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
    m_window.breakpointsChanged(breakpoints(), fileURL(bookmark));
}

// The variant for callers that know only file and line. It changes the first breakpoint in
// bookmark order on that line and never creates one.
void CorvelMarksController::updateBreakpointCondition(const QUrl& url, qint64 line,
                                                           const std::optional<QString>& condition)
{
    if (!isMarkableFile(url)) {
        return;
    }
    const QString path = m_window.relativePath(url);
    for (const CorvelBookmark& breakpoint : breakpoints()) {
        if (breakpoint.relativePath == path && breakpoint.line == line) {
            setBreakpointCondition(breakpoint, condition);
            return;
        }
    }
}

// Keyed by line. Breakpoints without a condition are left out, so a missing line does not mean
// that no breakpoint stands there.
QMap<qint64, QString> CorvelMarksController::breakpointConditions(const std::optional<QUrl>& url) const
{
    QMap<qint64, QString> conditions;
    if (!url || !isMarkableFile(*url)) {
        return conditions;
    }
    const QString path = m_window.relativePath(*url);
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

// Treats the edit as one changed block between the common leading and trailing lines, and moves
// plain bookmarks by where they stood relative to it. Breakpoints and marks of other files pass
// through untouched.
void CorvelMarksController::shiftBookmarks(const QString& oldText, const QString& newText, const QUrl& url)
{
    // Runs on every edit: leave as early as possible.
    if (!hasPlainBookmarks(url)) {
        return;
    }
    const QString path = m_window.relativePath(url);
    const auto isPlainOfFile = [&](const CorvelBookmark& bookmark) {
        return bookmark.kind == CorvelBookmark::Kind::bookmark && bookmark.relativePath == path;
    };
    // Splitting gives one line more than there are line feeds, so these counts equal the list
    // sizes below. Equal counts end the work before any splitting: an edit that neither adds nor
    // removes lines moves nothing.
    const qint64 oldCount = oldText.count(u'\n') + 1;
    const qint64 newCount = newText.count(u'\n') + 1;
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
    // Stopping at shorter - prefix keeps the two runs from claiming the same line twice. Going
    // from "a, a" to "a, a, a", the prefix takes both old lines, the suffix is 0 and no bookmark
    // moves.
    while (suffix < shorter - prefix && oldLines.at(oldCount - 1 - suffix) == newLines.at(newCount - 1 - suffix)) {
        ++suffix;
    }
    const qint64 oldEnd = oldCount - suffix;
    const qint64 newSize = newCount - prefix - suffix;

    bool changed = false;
    QList<CorvelBookmark> shifted;
    for (const CorvelBookmark& bookmark : m_state.bookmarks) {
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
    // Edits below all bookmarks end here, without a save or a signal.
    if (!changed) {
        return;
    }
    // Bookmarks moved onto one place: the last of each identity stays.
    QSet<QString> seen;
    QList<CorvelBookmark> unique;
    // Walking backwards meets the last entry first, and prepending restores the original order.
    for (auto it = shifted.crbegin(); it != shifted.crend(); ++it) {
        if (!seen.contains(it->id())) {
            seen.insert(it->id());
            unique.prepend(*it);
        }
    }
    setBookmarks(std::move(unique));
}

// The key depends on the project's path: project /a gives a key ending in L2E=. A project opened
// under another path therefore has its own list.
QString CorvelMarksController::bookmarksDefaultsKey() const
{
    return QStringLiteral("Corvel.Workspace.Bookmarks.") +
           QString::fromLatin1(m_window.projectURL().toLocalFile().toUtf8().toBase64());
}

// Stores both kinds of mark as one JSON array, taken from m_state, which must already hold the new
// list.
void CorvelMarksController::saveBookmarks()
{
    CorvelUserDefaults::standard().setValue(bookmarksDefaultsKey(), CorvelBookmark::arrayJsonBytes(m_state.bookmarks));
}

void CorvelMarksController::loadBookmarks()
{
    const QVariant stored = CorvelUserDefaults::standard().value(bookmarksDefaultsKey());
    QList<CorvelBookmark> loaded;
    // A missing value has neither type and gives an empty list, which replaces the current one.
    if (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString) {
        const QByteArray bytes =
            stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
        // Undecodable data gives an empty list and stays stored until the next save.
        loaded = CorvelBookmark::arrayFromJson(bytes).value_or(QList<CorvelBookmark>());
    }
    sortBookmarks(loaded);
    // Uses update and not setBookmarks, so loading writes nothing back. It does not call
    // breakpointsChanged either.
    update([&](CorvelWorkspaceMarksState& marks) { marks.bookmarks = std::move(loaded); });
}

void CorvelMarksController::showBookmarksPanel()
{
    m_window.updateLayout([](CorvelWorkspaceLayoutState& layout) {
        layout.leftBottomTool = CorvelToolWindowID::bookmarks;
        layout.focusedLeftSlot = CorvelLeftSlot::bottom;
        layout.sidebarVisible = true;
    });
    // The live layout and the stored window state are written separately, so a change to what is
    // opened here belongs in both.
    CorvelWorkspaceWindowStateStore& stored = m_window.workspaceState();
    stored.setString(QStringLiteral("bookmarks"), Key::leftBottomTool);
    stored.setBool(true, Key::leftBottomVisible);
    stored.setBool(true, Key::leftContentVisible);
}

void CorvelMarksController::setLastEditorContent(const QUrl& file, const std::optional<QString>& text)
{
    m_lastEditorContent = EditorContent{file, text};
}

// Expects to be called for each edit in turn. The first text seen of a file, or one after a record
// without text, is only remembered.
void CorvelMarksController::followEditorText(const QUrl& file, const QString& text)
{
    if (m_lastEditorContent && m_lastEditorContent->url == file && m_lastEditorContent->text &&
        *m_lastEditorContent->text != text) {
        // A copy, because shiftBookmarks emits changed while still using the old text, and a
        // handler may replace m_lastEditorContent.
        const QString oldText = *m_lastEditorContent->text;
        shiftBookmarks(oldText, text, file);
    }
    // Set only after the shift, which needs the previous text. While that is still present,
    // keepEditorTextForBookmarks returns early and does not read the editor.
    m_lastEditorContent = EditorContent{file, text};
}

#include "moc_CorvelMarksController.cpp"
