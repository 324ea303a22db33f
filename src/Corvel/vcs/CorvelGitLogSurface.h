#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <functional>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"
#include "CorvelWorkspaceState.h"

class CorvelActionEmptyState;
class CorvelElidedLabel;
class CorvelNativeWorkspaceModel;
class CorvelSplitter;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

// The commits as list rows, the selected one marked by hash.
class CorvelGitCommitRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubjectRole = Qt::UserRole + 1, ShortHashRole, SecondLineRole, SelectedRole, HashRole };
    using QAbstractListModel::QAbstractListModel;
    void setCommits(const QList<CorvelExternalHelperClient::GitCommit>& commits, const std::optional<QString>& selectedHash);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QList<CorvelExternalHelperClient::GitCommit>& commits() const { return m_commits; }
    // The author, then " · " and the date relative to now when there is one.
    static QString secondLine(const CorvelExternalHelperClient::GitCommit& commit,
                              const QDateTime& now = QDateTime::currentDateTime());

private:
    QList<CorvelExternalHelperClient::GitCommit> m_commits;
    std::optional<QString> m_selectedHash;
};

// The "gitLog" results surface: the project's history on the left, the
// selected commit's diff on the right, a splitter between them; an empty
// state offering a new repository or another look at the history.
class CorvelGitLogSurface : public QWidget {
    Q_OBJECT
public:
    // What the surface asks the window's model for.
    struct Actions {
        std::function<void()> loadHistory;
        std::function<void(const CorvelExternalHelperClient::GitCommit&)> selectCommit;
        std::function<void()> initializeRepository;
    };
    // The list's shown width and the detail pane's for an offered width W.
    struct Widths {
        double minimum = 0;
        double maximum = 0;
        double list = 0;
        double detail = 0;
        bool operator==(const Widths&) const = default;
    };
    static Widths widths(double offeredWidth, double commitListWidth);
    static constexpr double initialCommitListWidth = 300;

    CorvelGitLogSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, Actions actions = {},
                        QWidget* parent = nullptr);
    // The model's actions, as the window's surface uses them.
    static Actions modelActions(CorvelNativeWorkspaceModel& model);

    double commitListWidth() const { return m_commitListWidth; }
    // What is shown (for tests and accessibility).
    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    QWidget* history() const { return m_history; }
    QListView* list() const { return m_list; }
    CorvelGitCommitRows* rows() const { return m_rows; }
    CorvelSplitter* splitter() const { return m_splitter; }
    QWidget* detail() const { return m_detail; }
    CorvelActionEmptyState* detailEmptyState() const { return m_detailEmpty; }
    QLabel* detailSubject() const { return m_subject; }
    QLabel* detailShortHash() const { return m_shortHash; }
    QPlainTextEdit* diffText() const { return m_diff; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void layoutHistory();

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    Actions m_actions;
    double m_commitListWidth = initialCommitListWidth;
    std::optional<QString> m_shownHash;
    QString m_shownDiff;

    QStackedWidget* m_pages = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    QWidget* m_history = nullptr;
    QListView* m_list = nullptr;
    CorvelGitCommitRows* m_rows = nullptr;
    CorvelSplitter* m_splitter = nullptr;
    QWidget* m_detail = nullptr;
    QStackedWidget* m_detailPages = nullptr;
    CorvelActionEmptyState* m_detailEmpty = nullptr;
    QWidget* m_commitPane = nullptr;
    QLabel* m_subject = nullptr;
    QLabel* m_shortHash = nullptr;
    QPlainTextEdit* m_diff = nullptr;
};
