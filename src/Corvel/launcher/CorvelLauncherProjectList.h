#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "CorvelMenuRows.h"
#include "CorvelRecentProjectStore.h"

class CorvelProjectLauncherModel;
class CorvelThemeManager;
class QLabel;
class QStackedWidget;

// The launcher's rows: the model's visible projects, in order, and which
// one the keyboard selection is on.
class CorvelLauncherProjectRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        // The description, else the shortened path.
        DetailRole,
        BookmarkIDRole,
        URLRole,
        SelectedRole,
    };

    explicit CorvelLauncherProjectRows(CorvelProjectLauncherModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<CorvelRecentProject>& projects() const { return m_projects; }
    // Takes the model's visible projects again.
    void refresh();
    void setSelectedIndex(int index);

private:
    CorvelProjectLauncherModel& m_model;
    QList<CorvelRecentProject> m_projects;
    int m_selectedIndex = 0;
};

// Draws a row: the glyph, name and detail, the arrow, and the blue fill and
// border of the keyboard selection.
class CorvelLauncherProjectDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    static constexpr int kRowSpacing = 4;

    explicit CorvelLauncherProjectDelegate(CorvelThemeManager& themeManager, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the row of `itemRect` draws its rounded rectangle.
    static QRect rowRect(const QRect& itemRect);
    // The images of a row's symbols, drawn for a first frame at `devicePixelRatio`.
    static void drawSymbolsAhead(CorvelThemeManager& themeManager, qreal devicePixelRatio);

private:
    CorvelThemeManager& m_themeManager;
};

// The lower half of the launcher: the caption with its count, then the rows
// or, when none is visible, what to do instead.
class CorvelLauncherProjectList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    CorvelLauncherProjectList(CorvelProjectLauncherModel& model, CorvelThemeManager& themeManager,
                              QWidget* parent = nullptr);

    // "3 of 12", "4 available", "6 of 12 · type to search all".
    static QString countText(const CorvelProjectLauncherModel& model);
    // The path with the home folder written "~".
    static QString displayPath(const QString& path);

    // Takes the model's state again.
    void refresh();
    // Marks the keyboard selection and scrolls it to the centre.
    void setSelectedIndex(int index);
    void scrollToSelection(int index);

    QListView* listView() const { return m_list; }
    CorvelLauncherProjectRows* rows() const { return m_rows; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* countLabel() const { return m_count; }
    // The empty state and its parts: nullptr until no row was visible once.
    QWidget* emptyState() const { return m_empty; }
    QLabel* emptySymbolLabel() const { return m_emptySymbol; }
    QLabel* emptyTitleLabel() const { return m_emptyTitle; }
    QLabel* emptyMessageLabel() const { return m_emptyMessage; }
    // The symbol the empty state shows now.
    QString emptySymbol() const { return m_emptySymbolName; }
    // The rows of a project row's context menu.
    QList<CorvelMenuRow> contextMenuRows(int row) const;

private:
    void makeEmptyState();
    void restyle();

    CorvelProjectLauncherModel& m_model;
    CorvelThemeManager& m_themeManager;
    CorvelLauncherProjectRows* m_rows = nullptr;
    QListView* m_list = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QString m_emptySymbolName;
};
