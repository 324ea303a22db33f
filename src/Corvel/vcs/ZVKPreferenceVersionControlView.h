#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelGitHubAccountsViewModel.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

// The preference window's version-control section ("Source Accounts"): the
// GitHub accounts and the Git commit identity of its model, the sign-out
// confirmation, and the way to Corvel Helper or the GitHub CLI page when
// one is missing. Shown, it refreshes its model once.
class ZVKPreferenceVersionControlView : public QWidget {
    Q_OBJECT
public:
    // The GitHub CLI project's page.
    static QUrl defaultGitHubCLIURL();

    struct Hooks {
        // Opens a web page (the desktop's browser by default).
        std::function<void(const QUrl&)> openURL;
        // Downloads Corvel Helper (the update coordinator's by default).
        std::function<void()> startHelperDownload;
    };

    explicit ZVKPreferenceVersionControlView(QUrl githubCLIURL = defaultGitHubCLIURL(), QWidget* parent = nullptr,
                                             CorvelGitHubAccountsViewModel* model = nullptr, Hooks hooks = {});

    CorvelGitHubAccountsViewModel& model() const { return *m_model; }
    const std::optional<CorvelExternalHelperClient::GitHubAccount>& accountToSignOut() const { return m_accountToSignOut; }

    // The controls shown now (for tests and accessibility); none when absent.
    QLabel* checkingLine() const { return m_checking; }
    QLabel* blockTitle() const { return m_blockTitle; }
    QLabel* blockCaption() const { return m_blockCaption; }
    QPushButton* blockAction() const { return m_blockAction; }
    QPushButton* blockRefresh() const { return m_blockRefresh; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* noAccountLabel() const { return m_noAccount; }
    QLabel* infoLabel() const { return m_info; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* workingNote() const { return m_workingNote; }
    struct AccountRow {
        QString login;
        QLabel* symbol = nullptr;
        QLabel* name = nullptr;
        QLabel* badge = nullptr;  // the active account's only
        QLabel* connection = nullptr;
        QPushButton* use = nullptr;  // inactive accounts only
        QPushButton* signOut = nullptr;
    };
    const QList<AccountRow>& accountRows() const { return m_rows; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    QLabel* identityCaption() const { return m_identityCaption; }
    QPushButton* saveIdentityButton() const { return m_save; }
    QMessageBox* signOutAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildAccounts();
    void updateIdentity();
    void askSignOut(const CorvelExternalHelperClient::GitHubAccount& account);
    void addBlock(const QString& title, const QString& caption, const QString& action, std::function<void()> run);
    QWidget* accountRow(const CorvelExternalHelperClient::GitHubAccount& account);
    void run(QCoro::Task<> task);

    CorvelGitHubAccountsViewModel* m_model = nullptr;
    QUrl m_githubCLIURL;
    Hooks m_hooks;
    std::optional<CorvelExternalHelperClient::GitHubAccount> m_accountToSignOut;

    QWidget* m_accounts = nullptr;
    QVBoxLayout* m_accountsLayout = nullptr;
    QLabel* m_checking = nullptr;
    QLabel* m_blockTitle = nullptr;
    QLabel* m_blockCaption = nullptr;
    QPushButton* m_blockAction = nullptr;
    QPushButton* m_blockRefresh = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_noAccount = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_workingNote = nullptr;
    QList<AccountRow> m_rows;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_identityCaption = nullptr;
    QPushButton* m_save = nullptr;
    QMessageBox* m_alert = nullptr;
};
