#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <utility>

#include "CorvelError.h"

struct CorvelProjectReplaceTarget;

// The file operations of one project window: the navigator's create,
// rename, duplicate, copy, cut, paste, trash and reload, and the find
// panel's replace on disk. Anything outside the project is refused (the
// navigator's without a message). The open documents an operation
// touches (tabs following a moved item, tabs of a trashed one closing) are
// the window's, which does that part. Its one state is the item kept for
// Paste; the menus read it when they open, so it has no change signal. A
// child of the workspace model; main thread only.
class CorvelProjectFileOperations : public QObject {
    Q_OBJECT
public:
    // What the operations read of their window and ask it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<void(const QString&)> setErrorMessage;
        std::function<void()> reloadProjectTree;
        std::function<void(const QUrl&)> openFile;
        // The selected file has unsaved edits and is `item` or lies in it.
        std::function<bool(const QUrl& item)> hasUnsavedEdits;
        // What is open in `from` was moved to `to`, unsaved edits and all.
        std::function<void(const QUrl& from, const QUrl& to)> retargetMovedItem;
        // What is open in `item` is gone.
        std::function<void(const QUrl& item)> closeDocuments;
        std::function<std::optional<QUrl>()> selectedFileURL;
        // Reads the selected file again (after the question when it is edited).
        std::function<void()> reloadSelectedDocument;
        // The replace's part: the selected file's unsaved mark, the count of
        // its edits, the snapshot before an overwrite, and the selected file
        // rewritten on disk with `text` (its buffer takes it as one undoable
        // edit, unless it was edited meanwhile: then the outside-change
        // question is asked).
        std::function<bool()> isDirty;
        std::function<int()> editGeneration;
        std::function<QCoro::Task<tl::expected<void, CorvelError>>(QUrl, QString)> recordLocalHistorySnapshot;
        std::function<QCoro::Task<>(QUrl file, QString text, bool editedMeanwhile)> adoptReplacedText;
        // The largest file read whole; a larger one is not replaced in.
        qint64 largestFileRead = 0;
    };

    explicit CorvelProjectFileOperations(Window window, QObject* parent = nullptr);

    // The item Copy or Cut (`second`) kept for Paste; none once a cut item
    // was pasted, text was copied or the item was found gone.
    const std::optional<std::pair<QUrl, bool>>& clipboard() const { return m_clipboard; }

    void createUntitledPythonFile();
    // Creates and opens a new Python file in the project folder. A name
    // without a .py or .pyw suffix is refused with no message.
    tl::expected<QUrl, CorvelError> createPythonFile(const QString& name);
    void createItem(const QUrl& parentFolder, const QString& name, bool isFolder);
    void renameItem(const QUrl& item, const QString& newName);
    void duplicateItem(const QUrl& item);
    void copyItem(const QUrl& item, bool cutting);
    void pasteItem(const QUrl& targetFolder);
    void moveItemsToTrash(const QList<QUrl>& items);
    void copyTextToPasteboard(const QString& text);
    void copyRelativePath(const QUrl& item);
    void reloadItemFromDisk(const QUrl& item);
    // The name trimmed; none when it is empty, ".", ".." or holds "/".
    static std::optional<QString> validatedItemName(const QString& name);
    static QUrl availableItemURL(const QUrl& url);

    // Replaces the literal `query` in `targets` on disk: every file planned
    // in memory first, checked again before its write, kept in local history
    // and rolled back together on failure. Answers the replacements made.
    QCoro::Task<tl::expected<qint64, CorvelError>> replaceInProject(QString query, QString replacement,
                                                                    QList<CorvelProjectReplaceTarget> targets,
                                                                    bool caseSensitive, bool wholeWord);

private:
    // `url` is `folder` or lies in it.
    static bool isInside(const QUrl& url, const QUrl& folder);
    bool isInProject(const QUrl& url) const;

    Window m_window;
    std::optional<std::pair<QUrl, bool>> m_clipboard;
};
