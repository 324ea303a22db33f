/*
 * Turns the reason a request could not run into readable text and into a CorvelError. Both
 * conversions switch on m_kind, and toCorvelError() takes its text from message(), except for a
 * capture file's error, which it hands back whole.
 */
#include "CorvelEmbeddedRunError.h"

CorvelEmbeddedRunError CorvelEmbeddedRunError::captureFileError(CorvelError error)
{
    // The description is copied out before the move below, which may leave `error` empty.
    CorvelEmbeddedRunError out(Kind::captureFile, error.localizedDescription());
    out.m_file = std::move(error);
    return out;
}

QString CorvelEmbeddedRunError::message() const
{
    switch (m_kind) {
    case Kind::sessionNotInitialized:
        return QStringLiteral("REPL session not initialized");
    case Kind::stopInProgress:
        return QStringLiteral("The stopped run is still ending. Try again in a moment.");
    case Kind::pythonFailure:
        return QStringLiteral("The embedded Python interpreter failed: %1").arg(m_detail);
    case Kind::pipeFailure:
        return QStringLiteral("The run’s output pipes could not be created (%1).").arg(m_detail);
    case Kind::captureFile:
        return m_detail;
    case Kind::interrupted:
        return QStringLiteral("The request was ended before it ran.");
    case Kind::interruptedRunEnding:
        return QStringLiteral("A tool run that did not finish in time is still ending in the embedded Python "
                              "interpreter. Try again in a moment.");
    }
    return {};
}

CorvelError CorvelEmbeddedRunError::toCorvelError() const
{
    // Code 1 goes with kSessionDomain and 2 to 6 with kDomain, so pythonFailure becomes kDomain
    // code 3.
    switch (m_kind) {
    case Kind::sessionNotInitialized:
        return CorvelError(kSessionDomain, 1, message());
    case Kind::captureFile:
        // Keeps the file error's own domain and code; only captureFileError() fills m_file, so
        // build this kind through it.
        return m_file;
    case Kind::stopInProgress:
        return CorvelError(kDomain, 2, message());
    case Kind::pythonFailure:
        return CorvelError(kDomain, 3, message());
    case Kind::pipeFailure:
        return CorvelError(kDomain, 4, message());
    case Kind::interrupted:
        return CorvelError(kDomain, 5, message());
    case Kind::interruptedRunEnding:
        return CorvelError(kDomain, 6, message());
    }
    return {};
}
