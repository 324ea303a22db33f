#pragma once

#include "CorvelHelperResponder.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CorvelHelperProcess;

// The GitHub accounts of the GitHub CLI `gh` found on the helper's PATH and
// the global Git identity. Every answer is the whole state after the
// request: CLI presence, accounts, user name and e-mail.
//
// No token is ever read, kept, put on a command line, logged or relayed: gh
// keeps its credential itself, and every text of gh's that is relayed
// passes `redactedTokens` first. One sign-in runs at a time.
class CorvelHelperGitHubService : public QObject {
    Q_OBJECT
public:
    // `gh auth status` checks each token over the network; past this the
    // accounts are read from gh's configuration, not verified.
    static constexpr int kStatusTimeLimitMilliseconds = 1500;
    static constexpr int kSignInTimeLimitMilliseconds = 600000;
    // The sign-in's limit: kSignInTimeLimitMilliseconds, lowered (never
    // raised) by the environment variable CORVEL_HELPER_GITHUB_SIGN_IN_LIMIT_MS
    // so that tests see its end without waiting ten minutes.
    static int signInTimeLimitMilliseconds();
    static constexpr int kCommandTimeLimitMilliseconds = 2500;

    struct Account {
        QString host;
        QString login;
        bool active = false;
        QString state;
        QString gitProtocol;
        bool operator==(const Account&) const = default;
    };

    explicit CorvelHelperGitHubService(QObject* parent = nullptr);

    void accounts(const QJsonObject& body, const CorvelHelperResponder& responder);
    void signIn(const QJsonObject& body, const CorvelHelperResponder& responder);
    void switchAccount(const QJsonObject& body, const CorvelHelperResponder& responder);
    void signOut(const QJsonObject& body, const CorvelHelperResponder& responder);
    void setIdentity(const QJsonObject& body, const CorvelHelperResponder& responder);

    // The accounts of `gh auth status` output (gh writes it to stderr): the
    // one-account-per-host form of older gh and the newer form with
    // "Active account" and "Git operations protocol" lines.
    static QList<Account> parseAuthStatus(const QString& text);
    // gh's version from `gh --version`; none when it cannot be read.
    static std::optional<QList<int>> parseVersion(const QString& text);
    // gh 2.40 and later know `auth switch` and `--user`.
    static bool supportsAccountSwitching(const QList<int>& version);
    // The text with every token form (gho_, ghp_, ghu_, ghs_, ghr_,
    // github_pat_) replaced by "[redacted]".
    static QString redactedTokens(const QString& text);
    // The device code of gh's web sign-in ("one-time code: XXXX-XXXX").
    static std::optional<QString> oneTimeCode(const QString& text);

private:
    struct Finished {
        std::optional<int> exitCode;  // none: did not start, or stopped at its time limit
        QString standardOutput;
        QString standardError;
        bool timedOut = false;
    };
    using Completion = std::function<void(const Finished&)>;
    // Runs one child from an argument list with stdin empty; `completion`
    // runs once it ended (or was stopped at its time limit).
    CorvelHelperProcess* run(const QString& program, const QStringList& arguments, int timeLimitMilliseconds,
                             Completion completion);
    // Reads the accounts and the identity and answers with them.
    void answerStatus(const CorvelHelperResponder& responder, const std::optional<QString>& message = std::nullopt);
    void readStatus(std::function<void(QJsonObject)> done, const std::optional<QString>& message);
    void readIdentity(std::function<void(std::optional<QString>, std::optional<QString>)> done);
    void readVersion(std::function<void(std::optional<QList<int>>)> done);
    void relayFailure(const CorvelHelperResponder& responder, const Finished& finished, const QString& fallback);
    // The status once the command succeeded, else its failure.
    void answerStatusOr(const CorvelHelperResponder& responder, const Finished& finished, const QString& fallback);
    static QString ghPath();
    // gh's path; empty, with the failure answered, when it is not installed.
    static QString installedGh(const CorvelHelperResponder& responder);
    struct AccountRequest {
        QString gh;
        QString login;
    };
    // gh and the login a request names; none, with the request answered,
    // when gh is not installed or the login is missing or not a login.
    static std::optional<AccountRequest> accountRequest(const QJsonObject& body, const CorvelHelperResponder& responder);

    QPointer<CorvelHelperProcess> m_signIn;
};
