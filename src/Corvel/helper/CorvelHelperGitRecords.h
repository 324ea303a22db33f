#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelHelperJson.h"
#include "CorvelHelperProtocol.h"

// The Git requests and replies of "v1/git/command", the working-tree
// changes, commits and branches made from them, and the GitHub account
// records of the GitHub paths.
namespace CorvelHelperRecords {

// The body of "v1/git/command"; absent optional fields are left out.
struct GitCommandRequest {
    QString projectPath;
    // Required on the wire; none when the word names no operation of this
    // build, which the helper answers by its word.
    std::optional<CorvelHelperProtocol::GitOperation> operation;
    std::optional<QStringList> paths;
    std::optional<QString> message;
    std::optional<bool> amend;
    std::optional<qint64> limit;
    std::optional<QString> hash;
    std::optional<QString> remoteURL;
    std::optional<QString> destinationPath;
    std::optional<QString> branch;
    std::optional<bool> rebase;
    QString requestID;

    static const CorvelHelperJson::Fields<GitCommandRequest>& fields();
    static std::optional<GitCommandRequest> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GitCommandRequest&) const = default;
};

// The reply of "v1/git/command".
struct GitCommandResponse {
    bool ok = false;
    qint32 exitCode = 0;
    QString stdoutText;  // key "stdout"
    QString stderrText;  // key "stderr"

    static const CorvelHelperJson::Fields<GitCommandResponse>& fields();
    static std::optional<GitCommandResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GitCommandResponse&) const = default;
};

// The stdout of a "merge".
struct GitMergePayload {
    QString output;
    QStringList conflictFiles;

    static const CorvelHelperJson::Fields<GitMergePayload>& fields();
    static std::optional<GitMergePayload> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GitMergePayload&) const = default;
};

// One changed entry of the working tree.
struct GitChange {
    QString status;  // the two porcelain status letters: index, then working tree
    QString path;
    std::optional<QString> originalPath;  // the source of a rename or copy

    // status ":" originalPath ": " path
    QString id() const;
    // An unmerged entry: a "U" in the status, or exactly "AA" or "DD".
    bool isConflict() const;
    bool operator==(const GitChange&) const = default;
};

// One commit of the history.
struct GitCommit {
    QString hash;
    QString shortHash;
    QString author;
    std::optional<QDateTime> date;
    QString subject;

    QString id() const { return hash; }
    // The date text read as an ISO 8601 internet date-time (full date, "T",
    // time with seconds, "Z" or an offset; no fraction); nothing otherwise.
    static std::optional<QDateTime> parseDate(const QString& text);
    bool operator==(const GitCommit&) const = default;
};

// One local or remote branch.
struct GitBranch {
    QString fullName;
    QString name;
    bool isRemote = false;
    bool isCurrent = false;
    std::optional<QString> upstream;

    QString id() const { return fullName; }
    bool operator==(const GitBranch&) const = default;
};

struct GitHubAccount {
    QString login;
    bool active = false;
    QString state;
    QString gitProtocol;

    QString id() const { return login; }
    static const CorvelHelperJson::Fields<GitHubAccount>& fields();
    static std::optional<GitHubAccount> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GitHubAccount&) const = default;
};

// The reply of the GitHub paths and "v1/git/identity".
struct GitHubAccountsStatus {
    bool ok = false;
    bool cliInstalled = false;
    QList<GitHubAccount> accounts;
    std::optional<QString> gitUserName;
    std::optional<QString> gitUserEmail;
    std::optional<QString> message;

    static const CorvelHelperJson::Fields<GitHubAccountsStatus>& fields();
    static std::optional<GitHubAccountsStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GitHubAccountsStatus&) const = default;
};

}  // namespace CorvelHelperRecords
