/*
 * Appends one JSON object per approved edit to a log file in the application's data folder.
 * recordApprovedEdit() finds the path, makes the folder, has entryLine() build the text and writes
 * it with plain POSIX calls. Where no data folder can be found it returns without a word; other
 * failures go to ALog and the caller is not told.
 */
#include "CorvelAssistantActionLog.h"

#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"
#include "KoLogger.h"
#include "QelUrlUtility.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::optional<QString> CorvelAssistantActionLog::logFilePath()
{
    // A folder already set in appFolderURL wins; the application support folder is asked for only
    // when there is none.
    std::optional<QUrl> folder = QelUrlUtility::appFolderURL;
    if (!folder) {
        folder = QelUrlUtility::applicationSupportURL(QelUrlUtility::appFolderName);
    }
    if (!folder) {
        return std::nullopt;
    }
    return QDir(folder->toLocalFile()).filePath(fileName);
}

QByteArray CorvelAssistantActionLog::entryLine(const CorvelAssistantEditProposal& proposal, const QDateTime& now)
{
    // Only the last part of the project's path is logged: /home/user/demo becomes demo.
    const QString project = QFileInfo(CorvelAssistantFilePolicy::standardizedPath(proposal.projectURL)).fileName();
    const QJsonObject entry{
        {QStringLiteral("timestamp"), now.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("action"), QStringLiteral("approved-file-edit")},
        {QStringLiteral("project"), project},
        {QStringLiteral("file"), CorvelAssistantFilePolicy::displayName(proposal.fileURL, proposal.projectURL)},
        {QStringLiteral("originalCharacters"), CorvelAssistantText::characterCount(proposal.originalContent)},
        {QStringLiteral("replacementCharacters"), CorvelAssistantText::characterCount(proposal.replacementContent)},
    };
    // Compact output holds no line feed, as those inside strings are escaped, which keeps one
    // entry on one line.
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

void CorvelAssistantActionLog::recordApprovedEdit(const CorvelAssistantEditProposal& proposal)
{
    const std::optional<QString> path = logFilePath();
    if (!path) {
        return;
    }
    const auto fail = [](const QString& reason) {
        ALog.xerror(QStringLiteral("Assistant action log could not be updated: %1").arg(reason));
    };
    if (!QDir().mkpath(QFileInfo(*path).path())) {
        fail(QStringLiteral("The folder %1 could not be created.").arg(QFileInfo(*path).path()));
        return;
    }
    const QByteArray line = entryLine(proposal, QDateTime::currentDateTimeUtc()) + '\n';
    // Appended in one write, so a line is never interleaved with another
    // process's; created private to the user.
    const int fd = ::open(QFile::encodeName(*path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // write() may take only part of the buffer: if 120 of 200 bytes go out, the next round starts
    // at offset 120 with 80 left.
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        written += n;
    }
    ::close(fd);
}
