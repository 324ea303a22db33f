#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "CorvelExternalHelperClient.h"

// The version-control preference section's model: the GitHub accounts the
// GitHub CLI holds and the Git commit identity, as Corvel Helper reports
// them. Every operation is one helper request whose reply replaces the
// whole state; an operation asked for while one is in flight is dropped.
// Main thread only.
class CorvelGitHubAccountsViewModel : public QObject {
    Q_OBJECT
public:
    enum class HelperState { ready, unavailable, updateRequired };
    using Status = CorvelExternalHelperClient::GitHubAccountsStatus;

    explicit CorvelGitHubAccountsViewModel(CorvelExternalHelperClient& helper = CorvelExternalHelperClient::shared(),
                                           QObject* parent = nullptr);

    const std::optional<Status>& status() const { return m_status; }
    HelperState helperState() const { return m_helperState; }
    bool isWorking() const { return m_isWorking; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& gitUserName() const { return m_gitUserName; }
    const QString& gitUserEmail() const { return m_gitUserEmail; }
    // The Name and Email fields edit these; nothing is sent until saved.
    void setGitUserName(const QString& name);
    void setGitUserEmail(const QString& email);

    bool canEditIdentity() const;
    bool canSaveIdentity() const;

    QCoro::Task<> refresh();
    QCoro::Task<> signIn();
    QCoro::Task<> switchAccount(QString login);
    QCoro::Task<> signOut(QString login);
    QCoro::Task<> saveIdentity();

Q_SIGNALS:
    // Any published property changed.
    void changed();

private:
    using Request = std::function<QCoro::Task<CorvelExternalHelperClient::Result<Status>>()>;
    QCoro::Task<> perform(Request request);
    void applyStatus(const Status& status);
    void applyFailure(const CorvelExternalHelperError& error);

    CorvelExternalHelperClient& m_helper;
    std::optional<Status> m_status;
    HelperState m_helperState = HelperState::ready;
    bool m_isWorking = false;
    std::optional<QString> m_errorMessage;
    QString m_gitUserName;
    QString m_gitUserEmail;
};
