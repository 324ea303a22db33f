#pragma once

#include "TevraIdentity.h"

class QObject;
class QThread;

// The desktop's Secret Service through QtKeychain: one store (no
// data-protection one: the probe finds it unavailable and nothing migrates),
// never a clear-text fallback. Callers run off the application's thread (a
// call on it fails at once: the UI thread never waits for the keyring) and
// wait for the answer at most `timeoutMs`; a time-out, or the application
// quitting meanwhile, counts as a failure.
class TevraSecretServiceKeychain : public TevraKeychain {
public:
    explicit TevraSecretServiceKeychain(int timeoutMs = 10000);
    ~TevraSecretServiceKeychain() override;
    Status copyMatching(const Query& query, QByteArray* data) override;
    Status update(const Query& query, const QByteArray& data) override;
    Status add(const Query& query, const QByteArray& data) override;
    Status remove(const Query& query) override;

private:
    enum class Operation { read, write, remove };
    Status run(Operation operation, const Query& query, const QByteArray& input, QByteArray* output);

    int m_timeoutMs = 10000;
};
