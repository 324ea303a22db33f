#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelMarksState.h"
#include "CorvelWorkspaceState.h"

class CorvelWorkspaceWindowStateStore;

// The bookmarks and breakpoints of one project window: the gutter's and the
// menus' actions, breakpoint conditions, plain bookmarks following the edits
// of their file, the list stored per project in the user defaults, and the
// opening of the bookmarks panel. Its state is the marks list (`changed`
// fires only when it really changed); the debugger hears of each breakpoint
// change through the window. A child of the workspace model; main thread only.
class CorvelMarksController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window and asks it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        // The path a mark of a project file is stored under.
        std::function<QString(const QUrl&)> relativePath;
        // The file is the project folder or inside it.
        std::function<bool(const QUrl&)> isInProject;
        std::function<std::optional<QUrl>()> selectedFileURL;
        // The editor's status, whose line and column are the caret's.
        std::function<const QelACEEditorStatus&()> editorStatus;
        // The native editor's whole text while it shows `file` in full; none otherwise.
        std::function<std::optional<QString>(const QUrl& file)> shownEditorText;
        // The project's whole breakpoint list and the file whose breakpoints changed.
        std::function<void(const QList<CorvelBookmark>&, const QUrl& file)> breakpointsChanged;
        std::function<void(const std::function<void(CorvelWorkspaceLayoutState&)>&)> updateLayout;
        std::function<CorvelWorkspaceWindowStateStore&()> workspaceState;
    };

    explicit CorvelMarksController(Window window, QObject* parent = nullptr);

    const CorvelWorkspaceMarksState& state() const { return m_state; }
    const QList<CorvelBookmark>& bookmarks() const { return m_state.bookmarks; }

    // ---- Bookmarks and breakpoints -------------------------------------
    void toggleBreakpoint(const QUrl& url, qint64 line);
    void toggleBreakpointAtCursor();
    void addBookmarkAtCursor();
    // Adds a plain bookmark on the caret line of the selected file, or
    // removes the ones already on that line.
    void toggleBookmarkAtCursor();
    void removeBookmark(const CorvelBookmark& bookmark);
    void setBreakpointCondition(const CorvelBookmark& bookmark, const std::optional<QString>& condition);
    void updateBreakpointCondition(const QUrl& url, qint64 line, const std::optional<QString>& condition);
    QList<CorvelBookmark> breakpoints() const;
    QMap<qint64, QString> breakpointConditions(const std::optional<QUrl>& url) const;
    void shiftBookmarks(const QString& oldText, const QString& newText, const QUrl& url);
    void saveBookmarks();
    void loadBookmarks();
    QString bookmarksDefaultsKey() const;
    void showBookmarksPanel();

    // ---- Following the editor's text -------------------------------------
    // The last buffer seen of a file. Its text is kept only while the file
    // has plain bookmarks, which follow each edit from the text before it;
    // otherwise the editor is read when the text is needed.
    struct EditorContent {
        QUrl url;
        std::optional<QString> text;
        bool operator==(const EditorContent&) const = default;
    };
    const std::optional<EditorContent>& lastEditorContent() const { return m_lastEditorContent; }
    // The buffer of `file` was seen holding `text` (none: not read), with no
    // edit to follow: a load, or an edit while the file has no plain bookmarks.
    void setLastEditorContent(const QUrl& file, const std::optional<QString>& text);
    bool hasPlainBookmarks(const QUrl& file) const;
    // Moves the file's plain bookmarks from the text last seen to `text`, and keeps `text`.
    void followEditorText(const QUrl& file, const QString& text);

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(CorvelWorkspaceMarksState&)>& change);
    void setBookmarks(QList<CorvelBookmark> bookmarks);
    bool isMarkableFile(const QUrl& url) const;
    // Keeps the text of the shown buffer once its file has plain bookmarks.
    void keepEditorTextForBookmarks();
    // The project file a stored mark stands in.
    QUrl fileURL(const CorvelBookmark& bookmark) const;

    Window m_window;
    CorvelWorkspaceMarksState m_state;
    std::optional<EditorContent> m_lastEditorContent;
};
