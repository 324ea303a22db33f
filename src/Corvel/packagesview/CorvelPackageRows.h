#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>
#include <variant>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

// One row of the installed list.
struct CorvelPackageEntry {
    QString id;
    QString name;
    std::optional<QString> installedVersion;
    std::optional<QString> latestVersion;

    // An entry from one line of the model's installed-package text: "name
    // version" or "name-version" when the version starts with a digit,
    // otherwise the whole line is the name. `id` is the line as given.
    static CorvelPackageEntry fromLine(const QString& line);
    // An entry from an installed record; without a reported latest version
    // both columns show the installed one.
    static CorvelPackageEntry fromPackage(const CorvelExternalHelperClient::PythonPackage& package);
    // Both versions known and different as texts (no version parsing).
    bool hasUpgrade() const;

    bool operator==(const CorvelPackageEntry&) const = default;
};

// A row of the installed list, painted: the package symbol, the name, the
// installed and latest versions in two columns and the trailing action slot
// (a spinner while updating, else the upgrade button when one is due).
struct CorvelPackageRow {
    static constexpr int rowHeight = 21;
    static constexpr int slotWidth = 18;
    static constexpr qreal cornerRadius = 5;

    CorvelPackageEntry entry;
    CorvelInk ink;
    qreal versionColumn = 70;
    qreal columnGap = 22;
    bool selected = false;
    bool isUpdating = false;
    bool hovering = false;

    // "Update requests to 2.32.3".
    static QString upgradeToolTip(const CorvelPackageEntry& entry);
    // The trailing slot of a row drawn in `row`.
    static QRect slotRect(const QRect& row);
    bool showsUpgradeButton() const { return !isUpdating && entry.hasUpgrade(); }
    QColor latestColour() const;
    QColor installedColour() const;
    QColor symbolColour() const;
    std::optional<QColor> background() const;

    void paint(QPainter& painter, const QRect& row, int spinnerStep) const;
};

// A row of the package-index results: the package symbol, the name over the
// summary (when there is one) and the latest version.
struct CorvelPackageSearchRow {
    static constexpr int oneLineHeight = 21;
    static constexpr int twoLineHeight = 38;

    CorvelExternalHelperClient::PythonPackageSearchResult result;
    CorvelInk ink;
    bool selected = false;

    int height() const { return result.summary.isEmpty() ? oneLineHeight : twoLineHeight; }
    void paint(QPainter& painter, const QRect& row) const;
};

// The rows of one list of the Packages surface: search results or installed
// entries, with the marks the surface derives from the model.
class CorvelPackageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SelectedRole, UpdatingRole };

    using QAbstractListModel::QAbstractListModel;

    // Search results; `selectedName` marks rows case-insensitively.
    void setResults(const QList<CorvelExternalHelperClient::PythonPackageSearchResult>& results,
                    const std::optional<QString>& selectedName);
    // Installed entries; `updatingName` marks a row only when equal exactly.
    void setEntries(const QList<CorvelPackageEntry>& entries, const std::optional<QString>& selectedName,
                    const std::optional<QString>& updatingName);

    bool holdsResults() const { return std::holds_alternative<Results>(m_rows); }
    const CorvelExternalHelperClient::PythonPackageSearchResult* result(int row) const;
    const CorvelPackageEntry* entry(int row) const;
    bool isSelected(int row) const;
    bool isUpdating(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    using Results = QList<CorvelExternalHelperClient::PythonPackageSearchResult>;
    using Entries = QList<CorvelPackageEntry>;
    void replace(std::variant<Results, Entries> rows, QList<bool> selected, QList<bool> updating);

    std::variant<Results, Entries> m_rows;
    QList<bool> m_selected;
    QList<bool> m_updating;
};

// Paints the rows of a `CorvelPackageListModel`; the view makes only the
// rows that scroll into sight. The upgrade button's tooltip is its own.
class CorvelPackageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CorvelPackageRowDelegate(const CorvelInk& ink, QObject* parent = nullptr);

    void setInk(const CorvelInk& ink) { m_ink = ink; }
    void setSpinnerStep(int step) { m_spinnerStep = step; }
    CorvelPackageRow packageRow(const CorvelPackageListModel& model, int row, bool hovering) const;
    CorvelPackageSearchRow searchRow(const CorvelPackageListModel& model, int row) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    CorvelInk m_ink;
    int m_spinnerStep = 0;
};

// The list of a tab: clicks on a row select it; a click on an installed
// row's upgrade button upgrades without selecting; a right click asks for
// the row's menu.
class CorvelPackageListView : public QListView {
    Q_OBJECT
public:
    CorvelPackageListView(const CorvelInk& ink, QWidget* parent = nullptr);

    CorvelPackageListModel* packageModel() const { return m_model; }
    CorvelPackageRowDelegate* rowDelegate() const { return m_delegate; }
    // What a left click at `point` (viewport coordinates) does.
    void clickAt(const QPoint& point);
    // The row the pointer is over, if any.
    int hoveredRow() const { return m_hovered; }

Q_SIGNALS:
    void rowClicked(int row);
    void upgradeClicked(int row);
    void menuRequested(int row, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(int row);
    void followSpinner();

    CorvelPackageListModel* m_model = nullptr;
    CorvelPackageRowDelegate* m_delegate = nullptr;
    QTimer* m_spinner = nullptr;
    int m_hovered = -1;
    int m_step = 0;
};
