#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <functional>

#include "CorvelGitState.h"
#include "CorvelInk.h"

class CorvelElidedLabel;
class CorvelGitWorkingTreeDiffView;
class CorvelIconButton;
class CorvelSpinner;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

// The saved versions as list rows: the save time and the first ten
// characters of the hash; the selected one marked.
class CorvelLocalHistoryRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HashRole = Qt::UserRole + 1, SelectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setSnapshots(const QList<CorvelLocalHistorySnapshot>& snapshots, const std::optional<QString>& selectedID);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The two lines of a row.
    static QString dateLine(const CorvelLocalHistorySnapshot& snapshot);
    static QString hashLine(const CorvelLocalHistorySnapshot& snapshot);

private:
    QList<CorvelLocalHistorySnapshot> m_snapshots;
    std::optional<QString> m_selectedID;
};

// The Local History pane: the saved versions of one file, most recent
// first, the picked one compared with the file's current text, and Copy and
// Restore once its text has been read. Everything it shows comes from the
// state; everything it does goes through the four actions.
class CorvelLocalHistoryView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& contentHash)> selectSnapshot;
        std::function<void()> copySnapshot;
        std::function<void()> restoreSnapshot;
        std::function<void()> close;
    };

    CorvelLocalHistoryView(const CorvelInk& ink, Actions actions, QWidget* parent = nullptr);

    void setState(const CorvelLocalHistoryState& state);
    const CorvelLocalHistoryState& state() const { return m_state; }
    // Whether Copy and Restore are offered for a state.
    static bool offersCopyAndRestore(const CorvelLocalHistoryState& state);

    // What is shown (for tests and accessibility).
    CorvelElidedLabel* headerPath() const { return m_path; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* restoreButton() const { return m_restore; }
    CorvelIconButton* closeButton() const { return m_closeButton; }
    QWidget* message() const { return m_message; }
    CorvelSpinner* spinner() const { return m_spinner; }
    QLabel* messageSymbol() const { return m_messageSymbol; }
    QLabel* messageTitle() const { return m_messageTitle; }
    QLabel* messageDetail() const { return m_messageDetail; }
    QWidget* split() const;
    QListView* list() const { return m_list; }
    CorvelLocalHistoryRows* rows() const { return m_rows; }
    CorvelGitWorkingTreeDiffView* diffView() const { return m_diff; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage(bool loading, const QString& title, const QString& detail);

    CorvelInk m_ink;
    Actions m_actions;
    CorvelLocalHistoryState m_state;
    CorvelElidedLabel* m_path = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_restore = nullptr;
    CorvelIconButton* m_closeButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_message = nullptr;
    CorvelSpinner* m_spinner = nullptr;
    QLabel* m_messageSymbol = nullptr;
    QLabel* m_messageTitle = nullptr;
    QLabel* m_messageDetail = nullptr;
    QSplitter* m_split = nullptr;
    QListView* m_list = nullptr;
    CorvelLocalHistoryRows* m_rows = nullptr;
    CorvelGitWorkingTreeDiffView* m_diff = nullptr;
};
