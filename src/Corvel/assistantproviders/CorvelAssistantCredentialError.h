#pragma once

#include <QString>

// A failure of the credential store: the keychain refused or failed (a code
// of ours and the keychain library's message), or the stored key is not
// readable text.
class CorvelAssistantCredentialError {
public:
    enum class Kind { keychain, invalidData };

    // Our codes for the keychain library's failures (the values the desktop
    // keychain of the original platform uses for the same conditions).
    enum Status : qint32 {
        statusUserCanceled = -128,
        statusUnimplemented = -4,
        statusNotAvailable = -25291,
        statusAuthFailed = -25293,
        statusItemNotFound = -25300,
        statusInternal = -26276,
    };

    static CorvelAssistantCredentialError keychain(qint32 status, QString systemMessage)
    {
        return {Kind::keychain, status, std::move(systemMessage)};
    }
    static CorvelAssistantCredentialError invalidData() { return {Kind::invalidData, 0, {}}; }

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }
    const QString& systemMessage() const { return m_systemMessage; }
    QString errorDescription() const;
    bool operator==(const CorvelAssistantCredentialError&) const = default;

private:
    CorvelAssistantCredentialError(Kind kind, qint32 status, QString message)
        : m_kind(kind), m_status(status), m_systemMessage(std::move(message))
    {
    }

    Kind m_kind;
    qint32 m_status;
    QString m_systemMessage;
};
