/*
 * Binds the JSON keys of the Git and GitHub records to their members and works out the few values
 * that are computed rather than stored. The inline fromJson and toJson of each record go through
 * the table its fields() returns, so one entry here governs both reading and writing of a key.
 * Each table is a function-local static, built on the first call and shared by later ones. The
 * change and commit helpers at the end use no table and keep no state beyond one compiled pattern.
 */
#include "CorvelHelperGitRecords.h"

#include "CorvelHelperJson.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

const CorvelHelperJson::Fields<GitCommandRequest>& GitCommandRequest::fields()
{
    // The operation travels as a word: the first function given to via turns the enum into its
    // word for writing, and gitOperation turns the word back when reading.
    static const CorvelHelperJson::Fields<GitCommandRequest> table{
        required("projectPath", &GitCommandRequest::projectPath),
        optional("operation", &GitCommandRequest::operation)
            .via([](CorvelHelperProtocol::GitOperation operation) { return CorvelHelperProtocol::word(operation); },
                 CorvelHelperProtocol::gitOperation)
            .orMissing(),
        optional("paths", &GitCommandRequest::paths),
        optional("message", &GitCommandRequest::message),
        optional("amend", &GitCommandRequest::amend),
        optional("limit", &GitCommandRequest::limit),
        optional("hash", &GitCommandRequest::hash),
        optional("remoteURL", &GitCommandRequest::remoteURL),
        optional("destinationPath", &GitCommandRequest::destinationPath),
        optional("branch", &GitCommandRequest::branch),
        optional("rebase", &GitCommandRequest::rebase),
        required("requestID", &GitCommandRequest::requestID)};
    return table;
}

const CorvelHelperJson::Fields<GitCommandResponse>& GitCommandResponse::fields()
{
    // The shared helper names its members by pointer, so this record must keep ok, exitCode,
    // stdoutText and stderrText under those names to compile.
    static const CorvelHelperJson::Fields<GitCommandResponse> table{
        CorvelHelperJson::commandFields<GitCommandResponse>()};
    return table;
}

const CorvelHelperJson::Fields<GitMergePayload>& GitMergePayload::fields()
{
    static const CorvelHelperJson::Fields<GitMergePayload> table{
        required("output", &GitMergePayload::output),
        required("conflictFiles", &GitMergePayload::conflictFiles)};
    return table;
}

const CorvelHelperJson::Fields<GitHubAccount>& GitHubAccount::fields()
{
    static const CorvelHelperJson::Fields<GitHubAccount> table{
        required("login", &GitHubAccount::login),
        required("active", &GitHubAccount::active),
        required("state", &GitHubAccount::state),
        required("gitProtocol", &GitHubAccount::gitProtocol)};
    return table;
}

const CorvelHelperJson::Fields<GitHubAccountsStatus>& GitHubAccountsStatus::fields()
{
    static const CorvelHelperJson::Fields<GitHubAccountsStatus> table{
        required("ok", &GitHubAccountsStatus::ok),
        required("cliInstalled", &GitHubAccountsStatus::cliInstalled),
        required("accounts", &GitHubAccountsStatus::accounts),
        optional("gitUserName", &GitHubAccountsStatus::gitUserName),
        optional("gitUserEmail", &GitHubAccountsStatus::gitUserEmail),
        optional("message", &GitHubAccountsStatus::message)};
    return table;
}

// A rename with status "R " from a.txt to b.txt gives "R :a.txt: b.txt". Without an original path
// the middle part is empty, as in "M :: b.txt".
QString GitChange::id() const
{
    return status + u':' + originalPath.value_or(QString()) + u": "_s + path;
}

// "AA" and "DD" have to be listed because they hold no "U", while pairs such as "UU", "AU" or "UD"
// are caught by the letter alone. "AD" is no conflict.
bool GitChange::isConflict() const
{
    return status.contains(u'U') || status == "AA"_L1 || status == "DD"_L1;
}

std::optional<QDateTime> GitCommit::parseDate(const QString& text)
{
    // Anchoring makes the whole text match, so a fraction or trailing characters fail. Only digits
    // reach the toInt calls below.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digit counts, not ranges: February 30, hour 24 or second 60 match it and
    // are turned away here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(7);
    int offsetSeconds = 0;
    // The zone has the form "+hh:mm", so hours start at index 1 and minutes at index 4. "-05:30"
    // gives (5 * 3600 + 30 * 60) * -1 = -19800 seconds.
    if (zone != "Z"_L1) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // Date and time are read as local to the offset and then converted, so 01:00:00+02:00 becomes
    // 23:00:00 UTC of the day before.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

}  // namespace CorvelHelperRecords
