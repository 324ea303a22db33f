// corvel-secrets.so: QtKeychain's jobs behind CorvelSecretService::Jobs.
#include "CorvelSecretService.h"

#include <qt6keychain/keychain.h>

namespace {

using CorvelSecretService::Outcome;

Outcome::Error errorOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Outcome::Error::none;
    case QKeychain::EntryNotFound:
        return Outcome::Error::entryNotFound;
    case QKeychain::NoBackendAvailable:
        return Outcome::Error::noBackend;
    case QKeychain::AccessDeniedByUser:
        return Outcome::Error::accessDeniedByUser;
    case QKeychain::AccessDenied:
        return Outcome::Error::accessDenied;
    case QKeychain::NotImplemented:
        return Outcome::Error::notImplemented;
    case QKeychain::CouldNotDeleteEntry:
        return Outcome::Error::couldNotDeleteEntry;
    case QKeychain::OtherError:
        break;
    }
    return Outcome::Error::other;
}

void start(CorvelSecretService::Operation operation, const QString& service, const QString& key,
           const QByteArray& secret, CorvelSecretService::Finished finished)
{
    using Operation = CorvelSecretService::Operation;
    QKeychain::Job* job = nullptr;
    if (operation == Operation::read) {
        job = new QKeychain::ReadPasswordJob(service);
    } else if (operation == Operation::write) {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setBinaryData(secret);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(service);
    }
    // The job deletes itself once `finished` has been emitted and handled.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished = std::move(finished)](QKeychain::Job* done) {
        Outcome outcome;
        outcome.error = errorOf(done->error());
        if (outcome.error != Outcome::Error::none)
            outcome.message = done->errorString();
        else if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.data = read->binaryData();
        finished(outcome);
    });
    job->start();
}

const CorvelSecretService::Jobs jobs{start};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CorvelSecretService::Jobs* corvelSecretServiceJobs()
{
    return &jobs;
}
