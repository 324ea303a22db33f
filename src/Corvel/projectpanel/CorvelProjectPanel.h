#pragma once

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <variant>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class QListView;
class QStackedLayout;

// The file navigator of a project window: the project folder's tree over
// the workspace model, folders opened in place and listed on first
// opening, the model's search text as filter, single, toggle (Ctrl) and
// range (Shift) selection of files, git and unsaved badges, a context menu
// per row with its Git submenu, and one dialog at a time for names and
// confirmations. Selection, open folders and listed folders are the
// panel's own state; every change of files goes through the model.
//
// The rows are one list model drawn by a delegate. One event filter on the
// list's viewport takes the presses: a left click activates its row, a
// right press selects before the menu opens, a Ctrl press on a file toggles
// it and is swallowed with its release and its context menu. The panel
// takes no keys of its own. Main thread only.
class CorvelProjectPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 21;
    static constexpr int rowPadding = 5;       // outside the row, both sides
    static constexpr int depthIndent = 18;
    static constexpr int leadingInset = 6;
    static constexpr int verticalPadding = 3;  // above and below the rows

    // One visible line: a node (a file or folder, open or not) or the
    // "Empty" line of an open folder without entries.
    struct Row {
        enum class Kind { node, empty };
        Kind kind = Kind::node;
        CorvelFileNode node;   // of a node line
        bool isOpen = false;   // of a node line
        QString parentID;      // of an empty line: the folder's path key
        int depth = 0;
        // The node's path key, or the folder's followed by "/·empty".
        QString id() const;
        bool operator==(const Row&) const = default;
    };

    // The question on screen.
    struct ProjectDialog {
        enum class Kind { newPythonFile, newFile, newFolder, rename, delete_, discardGit };
        Kind kind = Kind::newFile;
        QUrl folder;                                            // the "new" kinds
        QUrl item;                                              // rename
        QList<QUrl> items;                                      // delete
        std::optional<CorvelExternalHelperClient::GitChange> change;  // discardGit
    };

    CorvelProjectPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    ~CorvelProjectPanel() override;

    void setInk(const CorvelInk& ink);
    const CorvelInk& ink() const { return m_ink; }

    // The path key of a URL: the path of its standardized file URL.
    static QString pathKey(const QUrl& url);
    static QUrl standardized(const QUrl& url);

    // ---- The tree ------------------------------------------------------
    // The visible rows of the model's filtered tree.
    QList<Row> visibleRows() const;
    void flattenRows(const QList<CorvelFileNode>& nodes, int depth, QList<Row>& rows) const;
    bool isOpen(const CorvelFileNode& node, int depth) const;
    bool isSelected(const CorvelFileNode& node) const;
    // Whether the row of a file shows its unsaved mark.
    bool hasUnsavedChanges(const CorvelFileNode& node) const;

    // ---- Clicks ----------------------------------------------------------
    // A click on a row with the click's modifiers (Ctrl stands for both
    // Command and Control).
    void activate(const CorvelFileNode& node, bool isOpen, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void selectForContextMenu(const CorvelFileNode& node);
    // A Ctrl press: toggles a file and answers true (the press is taken);
    // false for a folder.
    bool controlSelect(const CorvelFileNode& node);
    void toggleSelection(const CorvelFileNode& node);
    // What "Delete…" acts on: the node, or every visible selected file when
    // the node is one of two or more.
    QList<QUrl> actionTargets(const CorvelFileNode& node) const;

    // ---- Dialogs ---------------------------------------------------------
    void presentDialog(const ProjectDialog& dialog);
    // A "new" dialog for the node's folder (the node itself when a folder).
    void beginNewItem(ProjectDialog::Kind kind, const CorvelFileNode& node);
    const std::optional<ProjectDialog>& projectDialog() const { return m_projectDialog; }
    const QString& projectDialogName() const { return m_projectDialogName; }
    void setProjectDialogName(const QString& name) { m_projectDialogName = name; }
    QString dialogTitle() const;
    QString dialogMessage() const;
    // The dialog's window while it is on screen.
    CorvelAlertDialog* dialogWindow() const { return m_dialogWindow; }

    // ---- Menus -----------------------------------------------------------
    QList<CorvelMenuRow> contextMenu(const CorvelFileNode& node);
    QList<CorvelMenuRow> gitSubmenu(const std::optional<CorvelExternalHelperClient::GitChange>& change,
                                    const CorvelFileNode& node);
    // The context menu on screen (a popup), if any.
    QMenu* contextMenuWindow() const { return m_contextMenu; }

    // ---- View state (read by the tests and the pictures) -----------------
    const QHash<QString, bool>& openState() const { return m_openState; }
    const std::optional<QUrl>& selectedDirectoryURL() const { return m_selectedDirectoryURL; }
    const std::optional<QSet<QUrl>>& selectedFileURLs() const { return m_selectedFileURLs; }
    const std::optional<QUrl>& selectionAnchorURL() const { return m_selectionAnchorURL; }
    const QHash<QString, QList<CorvelFileNode>>& lazyChildren() const { return m_lazyChildren; }
    // The rows as drawn now, and where each is.
    const QList<Row>& rows() const { return m_rows; }
    QListView* listView() const { return m_list; }
    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    // The row of a path key in the list's viewport; invalid when not shown.
    QRect rowRect(const QString& id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RowModel;
    class RowDelegate;

    // Rebuilds the rows (and the empty state) from the model and the state.
    void refresh();
    void modelTreeChanged();
    void modelDocumentsChanged();
    void showContextMenu(const QPoint& position);
    void showDialog();
    void answerDialog(std::optional<int> answer, const QString& name);
    void toggleCommitInclusion(const CorvelExternalHelperClient::GitChange& change);
    void selectForCommit(const CorvelExternalHelperClient::GitChange& change);
    void requestDiscard(const CorvelExternalHelperClient::GitChange& change);
    void saveForGitStatus();
    QList<CorvelMenuRow> shareMenu(const CorvelFileNode& node);
    const Row* rowAt(const QPoint& viewportPosition) const;
    std::optional<QUrl> editorFileURL() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;

    QHash<QString, bool> m_openState;
    std::optional<QUrl> m_selectedDirectoryURL;
    std::optional<QSet<QUrl>> m_selectedFileURLs;
    std::optional<QUrl> m_selectionAnchorURL;
    QHash<QString, QList<CorvelFileNode>> m_lazyChildren;
    std::optional<ProjectDialog> m_projectDialog;
    QString m_projectDialogName;

    // What the handlers compare with.
    int m_treeCollapseToken = 0;
    int m_treeReloadToken = 0;
    std::optional<QUrl> m_editorFileURL;

    QList<Row> m_rows;
    QStackedLayout* m_stack = nullptr;
    QListView* m_list = nullptr;
    RowModel* m_rowModel = nullptr;
    RowDelegate* m_delegate = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    QPointer<CorvelAlertDialog> m_dialogWindow;
    QPointer<QMenu> m_contextMenu;
    // The press the filter saw last: the row's id, for the click on release.
    std::optional<QString> m_pressedRowID;
    // A Ctrl press taken: its release and context menu are taken too.
    bool m_swallowRelease = false;
    bool m_swallowContextMenu = false;
};
