#pragma once

#include <QString>

// An error in the form views and logs see it (the platform's error object):
// a domain naming the component, a code, and a sentence for the user. Each
// component's own error type converts to it with `toCorvelError()`.
class CorvelError {
public:
    CorvelError() = default;
    CorvelError(QString domain, qint64 code, QString localizedDescription = {}, QString debugDescription = {});

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    // The sentence for the user; without one, the generic
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    QString localizedDescription() const;
    // The developer's form of the error, as logs print it.
    QString description() const;

    bool operator==(const CorvelError&) const = default;

    // Failures of file operations, worded as the desktop words them.
    static inline const QString kFileDomain = QStringLiteral("NSCocoaErrorDomain");
    enum FileCode : qint64 {
        FileNoSuchFile = 4,
        FileReadUnknown = 256,
        FileReadNoSuchFile = 260,
        FileWriteUnknown = 512,
        FileWriteNoPermission = 513,
        FileWriteInvalidFileName = 514,
        FileWriteFileExists = 516,
        FileWriteOutOfSpace = 640,
        FileReadCorruptFile = 3840,
    };
    static CorvelError fileError(FileCode code, const QString& path);
    // A failed write of `path` with errno `systemError`: the sentence for its
    // kind (no permission, no space, else unknown) and the system's reason.
    static CorvelError fileWriteError(int systemError, const QString& path);

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_localizedDescription;
    QString m_debugDescription;
};

inline CorvelError toCorvelError(const CorvelError& error)
{
    return error;
}
