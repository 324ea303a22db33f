/*
 * Loads the keychain module on first need and passes jobs to the table of functions it returns.
 * The result of the single attempt, table or error, stays in one locked state, so a failed load is
 * not tried again.
 */
#include "CorvelSecretService.h"

#include "CorvelModule.h"

#include <QTimer>

#include <mutex>

namespace CorvelSecretService {
namespace {

struct ModuleState {
    std::mutex lock;
    bool tried = false;
    const Jobs* jobs = nullptr;
    QString error;
};

ModuleState& state()
{
    static ModuleState loaded;
    return loaded;
}

const Jobs* loadedJobs()
{
    ModuleState& loaded = state();
    // Held through the whole load, so a second thread waits for the result and does not see
    // `tried` set with no jobs yet.
    std::lock_guard guard(loaded.lock);
    if (loaded.tried)
        return loaded.jobs;
    loaded.tried = true;
    const tl::expected<void*, QString> entry =
        CorvelModule::load(QStringLiteral("corvel-secrets.so"), "corvelSecretServiceJobs",
                           QStringLiteral("The Secret Service's module"), QStringLiteral("has no jobs"));
    if (!entry) {
        loaded.error = entry.error();
        return nullptr;
    }
    // The entry comes as a bare address, so this cast must match the module's function exactly;
    // nothing checks it.
    loaded.jobs = reinterpret_cast<const Jobs* (*)()>(*entry)();
    return loaded.jobs;
}

}  // namespace

bool load()
{
    return loadedJobs() != nullptr;
}

QString loadError()
{
    ModuleState& loaded = state();
    std::lock_guard guard(loaded.lock);
    return loaded.error;
}

void start(Operation operation, const QString& service, const QString& key, const QByteArray& secret,
           Finished finished)
{
    if (const Jobs* jobs = loadedJobs()) {
        // `finished` is moved only on this path, which returns, so the timer below still has it.
        jobs->start(operation, service, key, secret, std::move(finished));
        return;
    }
    // From the loop, as a job's end comes: a caller may still be setting up.
    QTimer::singleShot(0, [finished = std::move(finished)] { finished(Outcome{Outcome::Error::other, loadError(), {}}); });
}

}  // namespace CorvelSecretService
