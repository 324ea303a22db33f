#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The desktop's Secret Service, through QtKeychain. QtKeychain lives in a
// module of our own (corvel-secrets.so), loaded with the first job or the
// first `load()`, so that a start, which stores no secret before its first
// frame, loads no keychain library.
namespace CorvelSecretService {

enum class Operation { read, write, remove };

struct Outcome {
    enum class Error {
        none,
        entryNotFound,
        noBackend,
        accessDeniedByUser,
        accessDenied,
        notImplemented,
        couldNotDeleteEntry,
        other,
    };
    Error error = Error::other;
    QString message;
    // A read's secret.
    QByteArray data;
};

using Finished = std::function<void(const Outcome&)>;

// What the module offers the program.
struct Jobs {
    // Starts a job on the calling thread, which runs an event loop;
    // `finished` runs there once, from that loop. No insecure fallback.
    void (*start)(Operation operation, const QString& service, const QString& key, const QByteArray& secret,
                  Finished finished);
};

// Loads the module once, from any thread; false when it cannot be loaded
// (`loadError()` says why). A worker may call it ahead of its first job so
// that the thread running the jobs does not wait for the load.
bool load();
QString loadError();

// Starts a job as `Jobs::start` does. Without the module, `finished` gets an
// `other` error naming what is missing, from the calling thread's loop.
void start(Operation operation, const QString& service, const QString& key, const QByteArray& secret,
           Finished finished);

}  // namespace CorvelSecretService
