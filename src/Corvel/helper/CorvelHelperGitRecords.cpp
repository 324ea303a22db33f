#include "CorvelHelperGitRecords.h"

#include "CorvelHelperJson.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using CorvelHelperJson::Decoder;
using CorvelHelperJson::put;

namespace CorvelHelperRecords {

std::optional<GitCommandRequest> GitCommandRequest::fromJson(const QJsonValue& json)
{
    GitCommandRequest r;
    Decoder d(json);
    d.required("projectPath"_L1, r.projectPath)
        .required("operation"_L1, r.operation)
        .optional("paths"_L1, r.paths)
        .optional("message"_L1, r.message)
        .optional("amend"_L1, r.amend)
        .optional("limit"_L1, r.limit)
        .optional("hash"_L1, r.hash)
        .optional("remoteURL"_L1, r.remoteURL)
        .optional("destinationPath"_L1, r.destinationPath)
        .optional("branch"_L1, r.branch)
        .optional("rebase"_L1, r.rebase)
        .required("requestID"_L1, r.requestID);
    return d.finish(std::move(r));
}

QJsonObject GitCommandRequest::toJson() const
{
    QJsonObject o{{"projectPath"_L1, projectPath}, {"operation"_L1, operation}, {"requestID"_L1, requestID}};
    put(o, "paths"_L1, paths);
    put(o, "message"_L1, message);
    put(o, "amend"_L1, amend);
    put(o, "limit"_L1, limit);
    put(o, "hash"_L1, hash);
    put(o, "remoteURL"_L1, remoteURL);
    put(o, "destinationPath"_L1, destinationPath);
    put(o, "branch"_L1, branch);
    put(o, "rebase"_L1, rebase);
    return o;
}

std::optional<GitCommandResponse> GitCommandResponse::fromJson(const QJsonValue& json)
{
    GitCommandResponse r;
    Decoder d(json);
    CorvelHelperJson::readCommandFields(d, r);
    return d.finish(std::move(r));
}

QJsonObject GitCommandResponse::toJson() const
{
    return CorvelHelperJson::commandFields(*this);
}

std::optional<GitMergePayload> GitMergePayload::fromJson(const QJsonValue& json)
{
    GitMergePayload r;
    Decoder d(json);
    d.required("output"_L1, r.output).required("conflictFiles"_L1, r.conflictFiles);
    return d.finish(std::move(r));
}

QJsonObject GitMergePayload::toJson() const
{
    return {{"output"_L1, output}, {"conflictFiles"_L1, QJsonArray::fromStringList(conflictFiles)}};
}

QString GitChange::id() const
{
    return status + u':' + originalPath.value_or(QString()) + u": "_s + path;
}

bool GitChange::isConflict() const
{
    return status.contains(u'U') || status == "AA"_L1 || status == "DD"_L1;
}

std::optional<QDateTime> GitCommit::parseDate(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(7);
    int offsetSeconds = 0;
    if (zone != "Z"_L1) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

std::optional<GitHubAccount> GitHubAccount::fromJson(const QJsonValue& json)
{
    GitHubAccount r;
    Decoder d(json);
    d.required("login"_L1, r.login)
        .required("active"_L1, r.active)
        .required("state"_L1, r.state)
        .required("gitProtocol"_L1, r.gitProtocol);
    return d.finish(std::move(r));
}

QJsonObject GitHubAccount::toJson() const
{
    return {{"login"_L1, login}, {"active"_L1, active}, {"state"_L1, state}, {"gitProtocol"_L1, gitProtocol}};
}

std::optional<GitHubAccountsStatus> GitHubAccountsStatus::fromJson(const QJsonValue& json)
{
    GitHubAccountsStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("cliInstalled"_L1, r.cliInstalled)
        .required("accounts"_L1, r.accounts)
        .optional("gitUserName"_L1, r.gitUserName)
        .optional("gitUserEmail"_L1, r.gitUserEmail)
        .optional("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject GitHubAccountsStatus::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"cliInstalled"_L1, cliInstalled}};
    put(o, "accounts"_L1, accounts);
    put(o, "gitUserName"_L1, gitUserName);
    put(o, "gitUserEmail"_L1, gitUserEmail);
    put(o, "message"_L1, message);
    return o;
}

}  // namespace CorvelHelperRecords
