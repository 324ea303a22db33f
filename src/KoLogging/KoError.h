#pragma once

#include <QString>

#include <optional>

#include "CorvelError.h"

// `code` and `domain` of any error that converts to a CorvelError.
template <typename E>
qint64 koErrorCode(const E& error)
{
    return toCorvelError(error).code();
}
template <typename E>
QString koErrorDomain(const E& error)
{
    return toCorvelError(error).domain();
}

// The utility library's general error with a message. It gives no sentence
// of its own: its localized description is the generic one.
class KoGenericError {
public:
    enum class Case { errorWithMessage = 0, errorWithMessageAndCode = 1, errorWithNSError = 2 };

    static KoGenericError errorWithMessage(QString message);
    static KoGenericError errorWithMessageAndCode(QString message, qint64 code);
    static KoGenericError errorWithNSError(CorvelError error);

    Case kind() const { return m_case; }
    const QString& message() const { return m_message; }
    qint64 payloadCode() const { return m_code; }
    const std::optional<CorvelError>& nsError() const { return m_nsError; }

    // e.g. errorWithMessage("missing url")
    QString description() const;

    bool operator==(const KoGenericError&) const = default;

    static inline const QString kDomain = QStringLiteral("KoUtilities.KoGenericError");

private:
    Case m_case = Case::errorWithMessage;
    QString m_message;
    qint64 m_code = 0;
    std::optional<CorvelError> m_nsError;
};

CorvelError toCorvelError(const KoGenericError& error);
