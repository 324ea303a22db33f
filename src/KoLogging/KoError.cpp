/*
 * Builds the three forms of a general error and turns them into text and into a CorvelError. Each
 * factory sets the case and only the fields that case uses; description() picks its format by that
 * case, and toCorvelError carries the resulting text along.
 */
#include "KoError.h"

KoGenericError KoGenericError::errorWithMessage(QString message)
{
    KoGenericError e;
    e.m_case = Case::errorWithMessage;
    e.m_message = std::move(message);
    return e;
}

KoGenericError KoGenericError::errorWithMessageAndCode(QString message, qint64 code)
{
    KoGenericError e;
    e.m_case = Case::errorWithMessageAndCode;
    e.m_message = std::move(message);
    e.m_code = code;
    return e;
}

KoGenericError KoGenericError::errorWithNSError(CorvelError error)
{
    KoGenericError e;
    e.m_case = Case::errorWithNSError;
    e.m_nsError = std::move(error);
    return e;
}

QString KoGenericError::description() const
{
    switch (m_case) {
    case Case::errorWithMessage:
        return QStringLiteral("errorWithMessage(\"%1\")").arg(m_message);
    case Case::errorWithMessageAndCode:
        return QStringLiteral("errorWithMessageAndCode(\"%1\", %2)").arg(m_message).arg(m_code);
    case Case::errorWithNSError:
        return QStringLiteral("errorWithNSError(%1)").arg(m_nsError ? m_nsError->description() : QString());
    }
    return {};
}

CorvelError toCorvelError(const KoGenericError& error)
{
    // The code is the case's number, not the payload: errorWithMessageAndCode("x", 42) converts to
    // code 1, and 42 survives only in the description.
    return CorvelError(KoGenericError::kDomain, static_cast<qint64>(error.kind()), {}, error.description());
}
