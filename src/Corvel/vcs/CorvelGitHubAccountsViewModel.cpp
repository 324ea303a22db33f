/*
 * Turns each GitHub account or Git identity request into the state the preference section shows.
 * The operations differ only in the helper call they build; perform() runs that call and hands the
 * reply to applyStatus() or applyFailure(), which store the outcome, end the busy state and emit
 * changed(). A request that completes thus emits changed() twice, once when it starts and once
 * when it ends.
 */
#include "CorvelGitHubAccountsViewModel.h"

#include "CorvelHelperProtocol.h"

#include <QPointer>

CorvelGitHubAccountsViewModel::CorvelGitHubAccountsViewModel(CorvelExternalHelperClient& helper, QObject* parent)
    : QObject(parent), m_helper(helper)
{
}

void CorvelGitHubAccountsViewModel::setGitUserName(const QString& name)
{
    // Silent when the value is the same, so a field that writes back what it was just given starts
    // no signal loop.
    if (m_gitUserName != name) {
        m_gitUserName = name;
        Q_EMIT changed();
    }
}

void CorvelGitHubAccountsViewModel::setGitUserEmail(const QString& email)
{
    if (m_gitUserEmail != email) {
        m_gitUserEmail = email;
        Q_EMIT changed();
    }
}

bool CorvelGitHubAccountsViewModel::canEditIdentity() const
{
    return m_helperState == HelperState::ready && m_status.has_value();
}

bool CorvelGitHubAccountsViewModel::canSaveIdentity() const
{
    return !m_isWorking && canEditIdentity() && !m_gitUserName.trimmed().isEmpty() && !m_gitUserEmail.trimmed().isEmpty();
}

QCoro::Task<> CorvelGitHubAccountsViewModel::perform(Request request)
{
    // Tested and set before the first suspension: never two in flight.
    if (m_isWorking) {
        co_return;
    }
    m_isWorking = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const QPointer<CorvelGitHubAccountsViewModel> self(this);
    QCoro::Task<CorvelExternalHelperClient::Result<Status>> sending = request();
    auto reply = co_await sending;
    // The model may have been destroyed while the reply was pending; then not even m_isWorking may
    // be touched.
    if (!self) {
        co_return;
    }
    if (reply) {
        applyStatus(*reply);
    } else {
        applyFailure(reply.error());
    }
}

// Overwrites the name and email too, so text typed while the request ran gives way to the reply. A
// value missing from the reply empties its field.
void CorvelGitHubAccountsViewModel::applyStatus(const Status& status)
{
    m_status = status;
    m_helperState = HelperState::ready;
    m_gitUserName = status.gitUserName.value_or(QString());
    m_gitUserEmail = status.gitUserEmail.value_or(QString());
    m_isWorking = false;
    Q_EMIT changed();
}

void CorvelGitHubAccountsViewModel::applyFailure(const CorvelExternalHelperError& error)
{
    using Kind = CorvelExternalHelperError::Kind;
    switch (error.kind()) {
    case Kind::unavailable:
    case Kind::unauthorized:
        // Without a status canEditIdentity() is false. No message is set here; m_helperState alone
        // tells the view why.
        m_status.reset();
        m_helperState = HelperState::unavailable;
        break;
    case Kind::updateRequired:
        m_status.reset();
        m_helperState = HelperState::updateRequired;
        break;
    default:
        // Status and helper state stay as they were, so after a failed save the typed identity is
        // still there and can be sent again.
        m_errorMessage = error.message();
        break;
    }
    m_isWorking = false;
    Q_EMIT changed();
}

QCoro::Task<> CorvelGitHubAccountsViewModel::refresh()
{
    return perform([this] {
        return m_helper.sendGitHubRequest(CorvelHelperProtocol::path(CorvelHelperRoute::githubAccounts),
                                          CorvelHelperProtocol::method(CorvelHelperRoute::githubAccounts), {}, std::nullopt);
    });
}

QCoro::Task<> CorvelGitHubAccountsViewModel::signIn()
{
    return perform([this] {
        return m_helper.sendGitHubRequest(CorvelHelperProtocol::path(CorvelHelperRoute::githubLogin),
                                          CorvelHelperProtocol::method(CorvelHelperRoute::githubLogin), {}, 600.0);
    });
}

QCoro::Task<> CorvelGitHubAccountsViewModel::switchAccount(QString login)
{
    return perform([this, login] { return m_helper.switchGitHubAccount(login); });
}

QCoro::Task<> CorvelGitHubAccountsViewModel::signOut(QString login)
{
    return perform([this, login] { return m_helper.logoutGitHubAccount(login); });
}

QCoro::Task<> CorvelGitHubAccountsViewModel::saveIdentity()
{
    // Read when the request is made, and sent as typed.
    return perform([this] { return m_helper.setGitIdentity(m_gitUserName, m_gitUserEmail); });
}

#include "moc_CorvelGitHubAccountsViewModel.cpp"
