/*
 * Gives each failure of the helper client a kind and a sentence, and converts it to a general
 * CorvelError on demand. An error of another component is wrapped by underlyingError and leaves
 * toCorvelError unchanged; the rest get this class's domain with the kind as code. A time-out is
 * such a wrapped error, recognised by its domain and code.
 */
#include "CorvelExternalHelperError.h"

// `underlying` without a wrapped error would have no sentence, so it becomes `unavailable`; only
// underlyingError sets that kind.
CorvelExternalHelperError::CorvelExternalHelperError(Kind kind, QString message)
    : m_kind(kind == Kind::underlying ? Kind::unavailable : kind), m_message(std::move(message))
{
}

CorvelExternalHelperError CorvelExternalHelperError::underlyingError(CorvelError error)
{
    CorvelExternalHelperError out;
    out.m_kind = Kind::underlying;
    out.m_underlying = std::move(error);
    return out;
}

CorvelError CorvelExternalHelperError::timedOutError()
{
    return CorvelError(kURLErrorDomain, kURLTimedOutCode, QStringLiteral("The request timed out."));
}

CorvelExternalHelperError CorvelExternalHelperError::timedOut()
{
    return underlyingError(timedOutError());
}

bool CorvelExternalHelperError::isTimedOut() const
{
    return m_underlying && m_underlying->domain() == kURLErrorDomain && m_underlying->code() == kURLTimedOutCode;
}

QString CorvelExternalHelperError::message() const
{
    switch (m_kind) {
    case Kind::unavailable:
        return QStringLiteral("Corvel Helper is not running");
    case Kind::invalidResponse:
        return QStringLiteral("Corvel Helper returned an invalid response");
    case Kind::unauthorized:
        return QStringLiteral("Corvel Helper could not verify this copy of Corvel");
    case Kind::updateRequired:
        return QStringLiteral("Update Corvel Helper to use this feature");
    case Kind::underlying:
        return m_underlying ? m_underlying->localizedDescription() : QString();
    default:
        return m_message;
    }
}

CorvelError CorvelExternalHelperError::toCorvelError() const
{
    if (m_kind == Kind::underlying && m_underlying) {
        return *m_underlying;
    }
    const QString text = message();
    // The code is the enumerator's position, 3 for terminalFailed, so reordering Kind changes the
    // reported codes.
    return CorvelError(kDomain, static_cast<qint64>(m_kind), text, QStringLiteral("%1(%2)").arg(kDomain, text));
}
