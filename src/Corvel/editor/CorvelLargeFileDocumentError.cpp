/*
 * Turns a failure kind and a path into a sentence for the user, and into a CorvelError that pairs
 * that sentence with a numeric code. Four kinds build both from m_path, while fileSystem hands on
 * the error held in m_underlying. Both switches list each kind, so a new one needs a case in each.
 */
#include "CorvelLargeFileDocumentError.h"

#include <QFileInfo>

CorvelLargeFileDocumentError::CorvelLargeFileDocumentError(Kind kind, QString path)
    : m_kind(kind), m_path(std::move(path))
{
}

CorvelLargeFileDocumentError CorvelLargeFileDocumentError::fileSystem(CorvelError error)
{
    // The path can stay empty: for this kind both conversions take their result from m_underlying.
    CorvelLargeFileDocumentError result(Kind::fileSystem, {});
    result.m_underlying = std::move(error);
    return result;
}

QString CorvelLargeFileDocumentError::message() const
{
    const QFileInfo info(m_path);
    switch (m_kind) {
    case Kind::inapplicableStringEncoding:
        return QStringLiteral("The file “%1” couldn’t be opened using text encoding Unicode (UTF-8).").arg(info.fileName());
    case Kind::corruptFile:
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.").arg(info.fileName());
    case Kind::writeNoPermission:
        // One arg() call with both names substitutes in a single pass, so a file named "a%2.txt"
        // keeps its "%2"; a second chained arg() would put the folder name there.
        return QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.")
            .arg(info.fileName(), info.dir().dirName());
    case Kind::changedOnDisk:
        return QStringLiteral("The file “%1” was changed by another application after it was opened. Reopen it "
                              "before saving this page.")
            .arg(info.fileName());
    case Kind::fileSystem:
        return m_underlying ? m_underlying->localizedDescription() : QString();
    }
    return {};
}

CorvelError CorvelLargeFileDocumentError::toCorvelError() const
{
    switch (m_kind) {
    case Kind::inapplicableStringEncoding:
        return CorvelError(CorvelError::kFileDomain, kInapplicableStringEncodingCode, message());
    case Kind::corruptFile:
        return CorvelError(CorvelError::kFileDomain, kCorruptFileCode, message());
    case Kind::writeNoPermission:
        return CorvelError(CorvelError::kFileDomain, kWriteNoPermissionCode, message());
    case Kind::changedOnDisk:
        return CorvelError(CorvelError::kFileDomain, kChangedOnDiskCode, message());
    case Kind::fileSystem:
        break;
    }
    // A fileSystem error made through the public constructor has no m_underlying and yields a
    // default CorvelError.
    return m_underlying.value_or(CorvelError());
}
