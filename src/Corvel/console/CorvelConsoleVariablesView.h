#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelElidedLabel;
class CorvelNativeWorkspaceModel;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

// The rows the variables list shows.
class CorvelConsoleVariablesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { VariableRole = Qt::UserRole + 1, EditingRole, EditableRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRows(const QList<CorvelConsoleVariable>& rows, bool offersEditing);
    const QList<CorvelConsoleVariable>& rows() const { return m_rows; }
    void setEditingID(const std::optional<QString>& id);
    // The row of a variable id, -1 when it is not listed.
    int rowOf(const QString& id) const;

private:
    QList<CorvelConsoleVariable> m_rows;
    bool m_offersEditing = false;
    std::optional<QString> m_editingID;
};

// The variables column at the right of the Python Console: its status line,
// a filter and a search over the last variables block, and in-place editing
// of a global's value. Presentation state only; the variables, the status
// and the commands are the workspace model's.
class CorvelConsoleVariablesView : public QWidget {
    Q_OBJECT
public:
    enum class VariableFilter { all, locals, globals, values, functions };
    static QString title(VariableFilter filter);
    static QList<VariableFilter> filters();
    static std::optional<VariableFilter> filterFromRawValue(const QString& raw);
    static bool keeps(VariableFilter filter, const CorvelConsoleVariable& variable);
    static QList<CorvelConsoleVariable> filteredVariables(const QList<CorvelConsoleVariable>& variables,
                                                          VariableFilter filter, const QString& searchText);
    // The message in place of an empty filtered list.
    static QString emptyMessage(VariableFilter filter, const QString& searchText);

    CorvelConsoleVariablesView(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);

    VariableFilter filter() const { return m_filter; }
    void setFilter(VariableFilter filter);
    QString searchText() const;
    void setSearchText(const QString& text);
    QList<CorvelConsoleVariable> filteredVariables() const;

    void beginEditing(const CorvelConsoleVariable& variable);
    void commitEdit(const CorvelConsoleVariable& variable);
    void endEditing();
    const std::optional<QString>& editingVariableID() const { return m_editingVariableID; }
    QString editedExpression() const { return m_editedExpression; }
    void setEditedExpression(const QString& text);

    // For tests and the accessibility tree.
    CorvelElidedLabel* statusLabel() const { return m_status; }
    QToolButton* refreshButton() const { return m_refresh; }
    QWidget* filterPicker() const { return m_picker; }
    QAbstractButton* filterButton(VariableFilter filter) const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clear; }
    QListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    // The inline editor of the row being edited, none when none is shown.
    QLineEdit* editor() const;
    // Where the pencil of a listed row is drawn, in the list's viewport.
    std::optional<QRect> pencilFrame(int row) const;
    // The menu's items for a row ("Edit Value…" or none).
    QStringList contextMenuItems(const CorvelConsoleVariable& variable) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshList();
    bool executionRunning() const;
    void syncEditor();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    VariableFilter m_filter = VariableFilter::values;
    std::optional<QString> m_editingVariableID;
    QString m_editedExpression;

    QWidget* m_header = nullptr;
    QToolButton* m_refresh = nullptr;
    CorvelElidedLabel* m_status = nullptr;
    QWidget* m_variablesSection = nullptr;
    QWidget* m_picker = nullptr;
    QButtonGroup* m_filterButtons = nullptr;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    CorvelConsoleVariablesModel* m_rows = nullptr;
    QPointer<QLineEdit> m_editor;
};
