#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelActionEmptyState;
class CorvelLocalCommand;
class CorvelNativeWorkspaceModel;
class CorvelThemedScrollView;
class QToolButton;
class QVBoxLayout;

// One entry of the bookmarks panel: opens its place when clicked; its remove
// button takes the entry out of the project's list.
class CorvelBookmarkRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 21;

    // What a row shows for an entry.
    struct Content {
        QString symbol;
        QColor symbolColour;
        QString path;
        QString label;  // breakpoints only: "Breakpoint" or "if " + condition
        QString position;  // line:column
        QString help;  // path:line:column
        QString removeHelp;
        bool operator==(const Content&) const = default;
    };
    static Content content(const CorvelBookmark& bookmark, const CorvelInk& ink);

    CorvelBookmarkRow(const CorvelBookmark& bookmark, const CorvelInk& ink, QWidget* parent = nullptr);

    const CorvelBookmark& bookmark() const { return m_bookmark; }
    QAbstractButton* openButton() const { return m_open; }
    QToolButton* removeButton() const { return m_remove; }

Q_SIGNALS:
    void openRequested(const CorvelBookmark& bookmark);
    void removeRequested(const CorvelBookmark& bookmark);

private:
    CorvelBookmark m_bookmark;
    QAbstractButton* m_open = nullptr;
    QToolButton* m_remove = nullptr;
};

// The bookmarks tool of the sidebar: a local bar ("Add bookmark",
// "Breakpoint") over the project's bookmarks and breakpoints in the order
// the model keeps them, or an empty state. It keeps nothing of its own;
// every change goes through the workspace model.
class CorvelBookmarksPanel : public QWidget {
    Q_OBJECT
public:
    // The breakpoint red.
    static QColor breakpointRed() { return QColor::fromRgbF(1.0f, 95.0f / 255, 87.0f / 255); }

    // Which bar commands are enabled for the selected file.
    struct Enabling {
        bool addBookmark = false;
        bool breakpoint = false;
        bool operator==(const Enabling&) const = default;
    };
    static Enabling enabling(const std::optional<QUrl>& selectedFile);

    CorvelBookmarksPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    CorvelLocalCommand* addBookmarkCommand() const { return m_addBookmark; }
    CorvelLocalCommand* breakpointCommand() const { return m_breakpoint; }
    // The empty state while the list is empty, else null.
    CorvelActionEmptyState* emptyState() const;
    QList<CorvelBookmarkRow*> rows() const { return m_rows; }
    void setInk(const CorvelInk& ink);

    static void install();

private:
    void refresh();
    void rebuildRows();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    CorvelLocalCommand* m_addBookmark = nullptr;
    CorvelLocalCommand* m_breakpoint = nullptr;
    CorvelActionEmptyState* m_empty = nullptr;
    CorvelThemedScrollView* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<CorvelBookmarkRow*> m_rows;
    QList<CorvelBookmark> m_shown;
};
