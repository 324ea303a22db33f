/*
 * Stores, reads and deletes the providers' API keys through a replaceable vault. The usual vault
 * wraps the callback-based Secret Service jobs in coroutines and translates their errors into the
 * vault's own outcomes; another keeps its items in memory. Separately, a process-wide fallback map
 * holds keys that could not be written because no Secret Service answered. Reading looks in that
 * map before the vault, so saving and deleting have to keep it in step with the vault. The store's
 * methods touch no member after their co_await, just locals.
 */
#include "CorvelAssistantCredentialStore.h"

#include <QCoro/QCoroFuture>
#include <QDBusConnection>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStringDecoder>

#include "CorvelSecretService.h"
#include "KoLogger.h"

namespace {

using Outcome = CorvelAssistantSecretVault::Outcome;

// Keys saved while no Secret Service answered, until the application quits.
QHash<QString, QString>& memoryFallback()
{
    // One map for the whole process: stores with the same service name see each other's fallback
    // keys, whichever vault they use.
    static QHash<QString, QString> keys;
    return keys;
}

QString fallbackKey(const CorvelAssistantCredentialStore::BaseQuery& query)
{
    // The line feed keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // share one entry.
    return query.service + u'\n' + query.account;
}

const QString kNoSecretServiceMessage = QStringLiteral(
    "no Secret Service is available, so the key is kept only until Corvel quits");

// Splits the service's errors into the four cases the store acts on. Success and a missing entry
// return early without a message; the others leave through the end, where the service's message is
// attached for the log and the error.
Outcome outcomeOf(const CorvelSecretService::Outcome& answer)
{
    using Error = CorvelSecretService::Outcome::Error;
    Outcome outcome;
    switch (answer.error) {
    case Error::none:
        outcome.code = Outcome::Code::ok;
        outcome.data = answer.data;
        return outcome;
    case Error::entryNotFound:
        outcome.code = Outcome::Code::notFound;
        return outcome;
    // Kept apart from `failed` because saveAPIKey answers this case by keeping the key in memory.
    case Error::noBackend:
        outcome.code = Outcome::Code::noBackend;
        outcome.status = CorvelAssistantCredentialError::statusNotAvailable;
        break;
    case Error::accessDeniedByUser:
        outcome.code = Outcome::Code::failed;
        outcome.status = CorvelAssistantCredentialError::statusUserCanceled;
        break;
    case Error::accessDenied:
        outcome.code = Outcome::Code::failed;
        outcome.status = CorvelAssistantCredentialError::statusAuthFailed;
        break;
    case Error::notImplemented:
        outcome.code = Outcome::Code::failed;
        outcome.status = CorvelAssistantCredentialError::statusUnimplemented;
        break;
    case Error::couldNotDeleteEntry:
    case Error::other:
        outcome.code = Outcome::Code::failed;
        outcome.status = CorvelAssistantCredentialError::statusInternal;
        break;
    }
    outcome.message = answer.message;
    return outcome;
}

// Runs a job of the Secret Service to its end without blocking the thread
// (an unlock prompt may show meanwhile).
QCoro::Task<Outcome> run(CorvelSecretService::Operation operation, QString service, QString account,
                         QByteArray data = {})
{
    // Without a session bus there is no Secret Service to ask.
    if (!QDBusConnection::sessionBus().isConnected()) {
        // Reported with the same code and status as a missing backend, so callers handle both
        // alike.
        co_return Outcome{Outcome::Code::noBackend, CorvelAssistantCredentialError::statusNotAvailable,
                          QStringLiteral("No D-Bus session bus is available."), {}};
    }
    // QPromise can be moved but not copied. Sharing it lets the callback be copied and keeps the
    // promise alive until the callback has run.
    auto promise = std::make_shared<QPromise<CorvelSecretService::Outcome>>();
    QFuture<CorvelSecretService::Outcome> answer = promise->future();
    promise->start();
    // The future was taken and the promise started beforehand, so an answer that arrives during
    // this very call is not lost: the co_await finds it ready.
    CorvelSecretService::start(operation, service, account, data,
                               [promise](const CorvelSecretService::Outcome& outcome) {
                                   // The result has to be added before finish, because a finished
                                   // promise ignores further results.
                                   promise->addResult(outcome);
                                   promise->finish();
                               });
    // Resumed from the loop, once the job's own signal is over.
    const CorvelSecretService::Outcome outcome = co_await answer;
    co_return outcomeOf(outcome);
}

// Holds no state; the methods differ only in the operation they start. The arguments are taken by
// value so that they live in the coroutine frame while the job is pending.
class SecretServiceVault final : public CorvelAssistantSecretVault {
public:
    QCoro::Task<Outcome> read(QString service, QString account) override
    {
        const Outcome outcome = co_await run(CorvelSecretService::Operation::read, service, account);
        co_return outcome;
    }
    QCoro::Task<Outcome> write(QString service, QString account, QByteArray data) override
    {
        const Outcome outcome = co_await run(CorvelSecretService::Operation::write, service, account, data);
        co_return outcome;
    }
    QCoro::Task<Outcome> remove(QString service, QString account) override
    {
        const Outcome outcome = co_await run(CorvelSecretService::Operation::remove, service, account);
        co_return outcome;
    }
};

// Items belong to the instance, so two such vaults share nothing. It answers without suspending
// and reports only `ok` or `notFound`.
class MemoryVault final : public CorvelAssistantSecretVault {
public:
    QCoro::Task<Outcome> read(QString service, QString account) override
    {
        const auto it = m_items.constFind(service + u'\n' + account);
        if (it == m_items.constEnd()) {
            co_return Outcome{Outcome::Code::notFound, 0, {}, {}};
        }
        co_return Outcome{Outcome::Code::ok, 0, {}, *it};
    }
    QCoro::Task<Outcome> write(QString service, QString account, QByteArray data) override
    {
        // An existing item under the same service and account is replaced.
        m_items.insert(service + u'\n' + account, data);
        co_return Outcome{};
    }
    QCoro::Task<Outcome> remove(QString service, QString account) override
    {
        const bool removed = m_items.remove(service + u'\n' + account) > 0;
        co_return Outcome{removed ? Outcome::Code::ok : Outcome::Code::notFound, 0, {}, {}};
    }

private:
    QHash<QString, QByteArray> m_items;
};

// Returns a reference so that setDefaultVault can replace the pointer in place. The Secret Service
// vault is created at the first call.
std::shared_ptr<CorvelAssistantSecretVault>& installedVault()
{
    static std::shared_ptr<CorvelAssistantSecretVault> vault = CorvelAssistantSecretVault::secretService();
    return vault;
}

}  // namespace

std::shared_ptr<CorvelAssistantSecretVault> CorvelAssistantSecretVault::secretService()
{
    return std::make_shared<SecretServiceVault>();
}

std::shared_ptr<CorvelAssistantSecretVault> CorvelAssistantSecretVault::inMemory()
{
    return std::make_shared<MemoryVault>();
}

std::shared_ptr<CorvelAssistantSecretVault> CorvelAssistantCredentialStore::defaultVault()
{
    return installedVault();
}

void CorvelAssistantCredentialStore::setDefaultVault(std::shared_ptr<CorvelAssistantSecretVault> vault)
{
    // Affects stores created from now on; existing ones hold their own pointer to the vault they
    // were built with. Null brings back a new Secret Service vault.
    installedVault() = vault ? std::move(vault) : CorvelAssistantSecretVault::secretService();
}

void CorvelAssistantCredentialStore::clearMemoryFallback()
{
    memoryFallback().clear();
}

// The default is looked up here, at construction, not at each request.
CorvelAssistantCredentialStore::CorvelAssistantCredentialStore(QString service,
                                                               std::shared_ptr<CorvelAssistantSecretVault> vault)
    : m_service(std::move(service)), m_vault(vault ? std::move(vault) : defaultVault())
{
}

CorvelAssistantCredentialStore::BaseQuery CorvelAssistantCredentialStore::baseQuery(
    CorvelAssistantProviderID provider) const
{
    return {m_service, provider.rawValue()};
}

QCoro::Task<CorvelAssistantCredentialStore::Result<std::optional<QString>>> CorvelAssistantCredentialStore::readAPIKey(
    CorvelAssistantProviderID provider) const
{
    if (!provider.hasAPIKey()) {
        // An empty optional is a success that means "no key", distinct from the error results
        // below; a provider without keys never reaches the vault.
        co_return std::optional<QString>();
    }
    const BaseQuery query = baseQuery(provider);
    // The fallback goes first because a key in it was saved while the vault could not be reached,
    // so an entry in the vault may be older. The value is copied out and the iterator is not used
    // past this point.
    if (const auto it = memoryFallback().constFind(fallbackKey(query)); it != memoryFallback().constEnd()) {
        co_return std::optional<QString>(*it);
    }
    // A local copy keeps the vault alive across the suspension even if the store is destroyed
    // meanwhile.
    const auto vault = m_vault;
    const Outcome outcome = co_await vault->read(query.service, query.account);
    switch (outcome.code) {
    case Outcome::Code::ok: {
        // Stateless makes a sequence cut off at the end of the data an error instead of being held
        // back for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode converts lazily, when its result is turned into a QString, so hasError is
        // meaningful only after this assignment.
        QString key = decoder.decode(outcome.data);
        if (decoder.hasError()) {
            co_return tl::make_unexpected(CredentialError::invalidData());
        }
        co_return std::optional<QString>(std::move(key));
    }
    case Outcome::Code::notFound:
        co_return std::optional<QString>();
    // The fallback was already searched above, so a missing backend is an ordinary failure here.
    case Outcome::Code::noBackend:
    case Outcome::Code::failed:
        break;
    }
    ALog.xwarning(QStringLiteral("[Keychain] reading the %1 key failed: %2").arg(query.account, outcome.message));
    co_return tl::make_unexpected(CredentialError::keychain(outcome.status, outcome.message));
}

QCoro::Task<CorvelAssistantCredentialStore::Result<void>> CorvelAssistantCredentialStore::saveAPIKey(
    QString key, CorvelAssistantProviderID provider) const
{
    if (!provider.hasAPIKey()) {
        // Ends the program, unlike reading and deleting, which quietly accept such a provider.
        // Callers have to check hasAPIKey before saving.
        qFatal("An API key was saved for a provider that has none");
    }
    const BaseQuery query = baseQuery(provider);
    const auto vault = m_vault;
    const Outcome outcome = co_await vault->write(query.service, query.account, key.toUtf8());
    switch (outcome.code) {
    case Outcome::Code::ok:
        // Once the vault holds the new key, a leftover fallback entry has to go, or readAPIKey
        // would keep returning the old one.
        memoryFallback().remove(fallbackKey(query));
        ALog.xdebug(QStringLiteral("[Keychain] saved the %1 key").arg(query.account));
        co_return {};
    case Outcome::Code::noBackend:
        // The key is usable in this session, since readAPIKey will find it, yet the call still
        // returns an error so that the caller can tell the user it will not last.
        memoryFallback().insert(fallbackKey(query), key);
        ALog.xwarning(QStringLiteral("[Keychain] no Secret Service: the %1 key is kept in memory").arg(query.account));
        co_return tl::make_unexpected(CredentialError::keychain(outcome.status, kNoSecretServiceMessage));
    case Outcome::Code::notFound:
    case Outcome::Code::failed:
        break;
    }
    ALog.xwarning(QStringLiteral("[Keychain] saving the %1 key failed: %2").arg(query.account, outcome.message));
    co_return tl::make_unexpected(CredentialError::keychain(outcome.status, outcome.message));
}

QCoro::Task<CorvelAssistantCredentialStore::Result<void>> CorvelAssistantCredentialStore::deleteAPIKey(
    CorvelAssistantProviderID provider) const
{
    if (!provider.hasAPIKey()) {
        co_return {};
    }
    const BaseQuery query = baseQuery(provider);
    // Dropped before the vault is asked, so the key is gone from memory even if the vault then
    // fails. Whether there was one decides the outcome when no backend answers.
    const bool heldInMemory = memoryFallback().remove(fallbackKey(query)) > 0;
    const auto vault = m_vault;
    const Outcome outcome = co_await vault->remove(query.service, query.account);
    switch (outcome.code) {
    case Outcome::Code::ok:
    // A missing entry counts as success: the key is absent afterwards either way, and deleting
    // twice does no harm.
    case Outcome::Code::notFound:
        ALog.xdebug(QStringLiteral("[Keychain] deleted the %1 key").arg(query.account));
        co_return {};
    case Outcome::Code::noBackend:
        // With no backend, removing the copy in memory is a complete deletion of what this session
        // saved. If nothing was held there, the missing backend is reported as an error.
        if (heldInMemory) {
            co_return {};
        }
        break;
    case Outcome::Code::failed:
        break;
    }
    ALog.xwarning(QStringLiteral("[Keychain] deleting the %1 key failed: %2").arg(query.account, outcome.message));
    co_return tl::make_unexpected(CredentialError::keychain(outcome.status, outcome.message));
}
