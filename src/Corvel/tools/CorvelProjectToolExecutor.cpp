/*
 * Creates and deletes the scratch folders that tool runs work in, turning a failed creation into a
 * CorvelError and dropping a failed deletion.
 */
#include "CorvelProjectToolExecutor.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <sys/stat.h>

tl::expected<QUrl, CorvelError> CorvelProjectToolExecutor::makeTemporaryWorkFolder(const QString& label)
{
    const QString temporary = QDir::tempPath();
    // mkdir below makes a single level, so the parent has to exist first.
    if (!QDir().mkpath(temporary)) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, temporary));
    }
    const QString path = temporary + QStringLiteral("/Corvel-") + label + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Made private in the one call that makes it: never readable by others.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        // Copied at once, because later library calls may overwrite errno before the error is
        // built.
        const int code = errno;
        return tl::make_unexpected(CorvelError::fileError(
            code == EACCES ? CorvelError::FileWriteNoPermission
                           : (code == EEXIST ? CorvelError::FileWriteFileExists : CorvelError::FileWriteUnknown),
            path));
    }
    return CorvelFileURL::fileURL(path, true);
}

// Suits cleanup on error paths, where the caller already holds the error worth reporting.
void CorvelProjectToolExecutor::removeItemQuietly(const QUrl& url)
{
    (void)CorvelFileManager::removeItem(CorvelFileURL::path(url));
}

#include "moc_CorvelProjectToolExecutor.cpp"
