#pragma once

#include <QString>

#include <optional>

#include "CorvelError.h"

// What a large-file document reports: the three failures of its own, worded
// and numbered as the desktop's file errors are, and any other file-system
// error passed through unchanged (`fileSystem`).
class CorvelLargeFileDocumentError {
public:
    enum class Kind {
        inapplicableStringEncoding,  // a page is not valid UTF-8 (261)
        corruptFile,                 // a byte range outside the document (259)
        writeNoPermission,           // the temporary file beside the target cannot be made (513)
        changedOnDisk,               // the file changed after it was opened (512)
        fileSystem,
    };

    static constexpr qint64 kInapplicableStringEncodingCode = 261;
    static constexpr qint64 kCorruptFileCode = 259;
    static constexpr qint64 kWriteNoPermissionCode = 513;
    static constexpr qint64 kChangedOnDiskCode = 512;

    CorvelLargeFileDocumentError(Kind kind, QString path);
    static CorvelLargeFileDocumentError fileSystem(CorvelError error);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    QString message() const;
    CorvelError toCorvelError() const;

    bool operator==(const CorvelLargeFileDocumentError&) const = default;

private:
    Kind m_kind;
    QString m_path;
    std::optional<CorvelError> m_underlying;
};

inline CorvelError toCorvelError(const CorvelLargeFileDocumentError& error)
{
    return error.toCorvelError();
}
