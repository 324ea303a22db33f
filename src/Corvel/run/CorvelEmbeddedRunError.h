#pragma once

#include <QString>

#include "CorvelError.h"

// Why the embedded interpreter could not run a request. Errors of the code
// itself are not among them: a traceback is part of the run's output.
class CorvelEmbeddedRunError {
public:
    enum class Kind {
        sessionNotInitialized,  // no REPL session (the interpreter did not start)
        stopInProgress,         // a force-stopped run is still ending
        pythonFailure,          // the interpreter refused the runner's own calls
        pipeFailure,            // the run's pipes could not be made
        captureFile,            // a capture file could not be made or read
        interrupted,            // its maker ended the request before it started
        interruptedRunEnding,   // a request ended for its time limit is still running
    };

    CorvelEmbeddedRunError() = default;
    CorvelEmbeddedRunError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}
    static CorvelEmbeddedRunError captureFileError(CorvelError error);

    Kind kind() const { return m_kind; }
    QString message() const;
    CorvelError toCorvelError() const;

    bool operator==(const CorvelEmbeddedRunError&) const = default;

    static inline const QString kSessionDomain = QStringLiteral("REPL");
    static inline const QString kDomain = QStringLiteral("CorvelEmbeddedPython");

private:
    Kind m_kind = Kind::sessionNotInitialized;
    QString m_detail;
    CorvelError m_file;
};

inline CorvelError toCorvelError(const CorvelEmbeddedRunError& error)
{
    return error.toCorvelError();
}
