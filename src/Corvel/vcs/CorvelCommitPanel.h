#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

class CorvelActionEmptyState;
class CorvelGitConflictBanner;
class CorvelNativeWorkspaceModel;
class CorvelWorkspaceGit;
class QCheckBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The Commit tool window of a project window: the working-tree changes the
// model last read, ticked for the next commit, the message, Commit or
// Amend, Push, and a file's discard after a confirmation; without a
// repository, the offer to make one; above everything, while a merge or
// rebase is stopped, the conflict banner. It owns no Git state: it shows
// the model's version-control slice and calls the model's Git actions.
class CorvelCommitPanel : public QWidget {
    Q_OBJECT
public:
    using GitChange = CorvelExternalHelperClient::GitChange;

    static inline const QColor includedGreen = QColor(74, 222, 128);

    CorvelCommitPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    ~CorvelCommitPanel() override;

    // Registers the panel as the Commit tool window of every project window.
    static void install();

    // The word a row shows for its two status letters.
    static QString statusLabel(const GitChange& change);
    // The row's tooltip: status, path, a rename's source, conflict and deleted notes.
    static QString helpText(const GitChange& change, bool exists);

    // The parts (for tests and pictures).
    CorvelGitConflictBanner* banner() const { return m_banner; }
    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    bool showsCommitForm() const;
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QLabel* statusText() const { return m_status; }
    QLabel* countText() const { return m_count; }
    QPlainTextEdit* messageEditor() const { return m_message; }
    QCheckBox* amendBox() const { return m_amend; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* commitButton() const { return m_commit; }
    QLabel* conflictHint() const { return m_conflictHint; }
    QWidget* progressIndicator() const { return m_progress; }
    QLabel* failureDetails() const { return m_failureDetails; }
    // The row of a change's path, and its parts.
    QWidget* row(const QString& path) const;
    QCheckBox* includeBox(const QString& path) const;
    QPushButton* openButton(const QString& path) const;
    QLabel* statusWord(const QString& path) const;
    // Asks to discard a row's change (its context menu's item).
    void askToDiscard(const GitChange& change);
    QMessageBox* discardConfirmation() const;
    const std::optional<GitChange>& discardCandidate() const { return m_discardCandidate; }

private:
    void refresh();
    void rebuildRows();
    // Builds the rows that are in view (and a few beyond) and drops the rest.
    void placeRows();
    void updateCommitArea();
    QWidget* makeRow(const GitChange& change);
    CorvelWorkspaceGit* git() const;

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    CorvelGitConflictBanner* m_banner = nullptr;
    QStackedWidget* m_body = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    QWidget* m_form = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_rows = nullptr;
    QScrollArea* m_rowsScroll = nullptr;
    // The rows built now, by their index in `m_shownChanges`.
    QHash<int, QWidget*> m_builtRows;
    QPlainTextEdit* m_message = nullptr;
    QCheckBox* m_amend = nullptr;
    QPushButton* m_push = nullptr;
    QPushButton* m_commit = nullptr;
    QLabel* m_conflictHint = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_failureDetails = nullptr;
    QPointer<QMessageBox> m_discardConfirmation;
    std::optional<GitChange> m_discardCandidate;
    // What the rows were last built from.
    QList<GitChange> m_shownChanges;
    QSet<QString> m_shownSelection;
    std::optional<QUrl> m_shownSelectedFile;
    bool m_shownBusy = false;
    bool m_rowsBuilt = false;
};

// The banner over the commit panel while a merge, rebase or cherry-pick is
// stopped: its kind, the count, each conflicted path (opened at line 1) with
// "Mark Resolved", and the abort of the whole operation; once the conflicts
// are resolved, until the operation ends, the hint to continue it.
class CorvelGitConflictBanner : public QWidget {
    Q_OBJECT
public:
    CorvelGitConflictBanner(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void refresh();
    QLabel* title() const { return m_title; }
    QLabel* count() const { return m_count; }
    // Shown once every conflict is resolved while the operation waits.
    QLabel* hint() const { return m_hint; }
    QPushButton* abortButton() const { return m_abort; }
    QPushButton* openButton(const QString& path) const;
    QPushButton* markResolvedButton(const QString& path) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_abort = nullptr;
    QWidget* m_listScroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QStringList m_shownPaths;
    bool m_shownBusy = false;
};
