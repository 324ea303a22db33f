/*
 * Builds the error values that the file operations here return, each with one sentence for the
 * user and a separate, more technical line for logs. An instance keeps the strings it was given
 * and fills in an empty one only when asked. The static makers work in layers: fileError() turns a
 * code and a path into wording, and fileWriteError() picks the code from an errno, then extends
 * the sentence fileError() made.
 */
#include "CorvelError.h"

#include <QFileInfo>

#include <cerrno>

CorvelError::CorvelError(QString domain, qint64 code, QString localizedDescription, QString debugDescription)
    : m_domain(std::move(domain)),
      m_code(code),
      m_localizedDescription(std::move(localizedDescription)),
      m_debugDescription(std::move(debugDescription))
{
}

QString CorvelError::localizedDescription() const
{
    if (!m_localizedDescription.isEmpty()) {
        return m_localizedDescription;
    }
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString CorvelError::description() const
{
    // With neither string given, domain X and code 3 print as: Error Domain=X Code=3 "The
    // operation couldn’t be completed. (X error 3.)".
    if (!m_debugDescription.isEmpty()) {
        return m_debugDescription;
    }
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(localizedDescription());
}

CorvelError CorvelError::fileError(FileCode code, const QString& path)
{
    // For /home/me/notes.txt the name is notes.txt and the folder is me; the whole path goes only
    // into the debug text.
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = info.dir().dirName();
    QString sentence;
    // Each FileCode has its case. A new one without a case would leave the sentence empty, and
    // localizedDescription() would then fall back to its generic text.
    switch (code) {
    case FileNoSuchFile:
    case FileReadNoSuchFile:
        sentence = QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name);
        break;
    case FileReadUnknown:
        sentence = QStringLiteral("The file “%1” couldn’t be opened.").arg(name);
        break;
    case FileReadCorruptFile:
        sentence = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
        break;
    case FileWriteNoPermission:
        // Both arguments go in with one call, so a "%2" inside a file name is kept as text and not
        // replaced by the folder.
        sentence = QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.").arg(name, folder);
        break;
    case FileWriteInvalidFileName:
        sentence = QStringLiteral("The file name “%1” is invalid.").arg(name);
        break;
    case FileWriteFileExists:
        sentence = QStringLiteral("The file “%1” couldn’t be saved in the folder “%2” because a file with the same name already exists.").arg(name, folder);
        break;
    case FileWriteOutOfSpace:
        sentence = QStringLiteral("The file “%1” couldn’t be saved because there isn’t enough space.").arg(name);
        break;
    case FileWriteUnknown:
        sentence = QStringLiteral("The file “%1” couldn’t be saved in the folder “%2”.").arg(name, folder);
        break;
    }
    return CorvelError(kFileDomain, code, sentence,
                       QStringLiteral("Error Domain=%1 Code=%2 \"%3\" path=%4").arg(kFileDomain).arg(code).arg(sentence, path));
}


CorvelError CorvelError::fileWriteError(int systemError, const QString& path)
{
    FileCode code = FileWriteUnknown;
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS) {
        code = FileWriteNoPermission;
    } else if (systemError == ENOSPC || systemError == EDQUOT) {
        code = FileWriteOutOfSpace;
    }
    const CorvelError plain = fileError(code, path);
    // Zero carries no system reason to add, so the sentence stays as fileError() worded it.
    if (systemError == 0) {
        return plain;
    }
    const QString reason = qt_error_string(systemError);
    const QString sentence = plain.localizedDescription() + u' ' + reason + u'.';
    // Built anew so that the debug text also holds the longer sentence. With ENOSPC the code is
    // FileWriteOutOfSpace, and the system's reason follows the sentence about space.
    return CorvelError(kFileDomain, code, sentence,
                       QStringLiteral("Error Domain=%1 Code=%2 \"%3\" path=%4 errno=%5")
                           .arg(kFileDomain)
                           .arg(code)
                           .arg(sentence, path)
                           .arg(systemError));
}
