// GitHub accounts through the GitHub CLI and the global Git identity.
#include "CorvelHelperGitHubService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperGitRecords.h"
#include "CorvelHelperProcess.h"
#include "KoLogger.h"

#include <QDBusConnection>
#include <QDir>
#include <QDBusMessage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// One constant for both places the page is used: the text of the notification and the address
// handed to the browser.
const QString kDevicePage = QStringLiteral("https://github.com/login/device");

// Built afresh for every child that `run` starts, plain `git` as well as gh, so a setting added
// here reaches both programs.
QProcessEnvironment ghEnvironment()
{
    QProcessEnvironment environment = CorvelHelperChildEnvironment::base();
    // gh never asks, never checks for its own updates, writes no colours.
    environment.insert(QStringLiteral("GH_PROMPT_DISABLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GH_NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    // Covers the `git config` children started here as well as a Git that gh starts itself: with
    // 0, Git fails instead of asking for a user name or password.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // A token in the environment would be used instead of the stored
    // credential, and shown by status: the user's gh keeps its own.
    for (const char* name : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN"}) {
        // Removing a name that is not set does nothing, so the list needs no check first.
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// True for line breaks, tabs, NUL and the other characters of Unicode's control category. "a\nb"
// is refused where "a b" passes; letters with accents and other scripts pass too.
bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Shows the code through the desktop's notification service. Nothing here reports back to the
// caller: a desktop without such a service leaves the sign-in running, just without the
// notification.
void notifyOneTimeCode(const QString& code)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The order and the integer widths are part of the D-Bus call: `Notify` takes an unsigned id
    // of a notification to replace (0 for a new one) and a signed timeout, so a plain literal of
    // another type would change the signature. The timeout of 600000 ms equals the longest a
    // sign-in may take.
    message << QStringLiteral("Corvel Helper") << quint32(0) << QStringLiteral("dialog-password")
            << QStringLiteral("GitHub sign-in")
            << QStringLiteral("Enter the one-time code %1 on %2").arg(code, kDevicePage) << QStringList()
            << QVariantMap() << qint32(600000);
    // `send` queues the message and does not wait for a reply, so a slow notification service
    // cannot hold up the helper.
    QDBusConnection::sessionBus().send(message);
}

}  // namespace

CorvelHelperGitHubService::CorvelHelperGitHubService(QObject* parent) : QObject(parent) {}

// ---- pure readers -------------------------------------------------------------------

QString CorvelHelperGitHubService::redactedTokens(const QString& text)
{
    // Wherever it stands: a token glued to the text before it (no word
    // boundary, as after a letter or "_") is a token all the same.
    static const QRegularExpression tokens(QStringLiteral("(?:gh[opusr]_|github_pat_)[A-Za-z0-9_*]*"));
    QString redacted = text;
    // "token gho_ab12, ok" becomes "token [redacted], ok": the match ends at the first character a
    // token cannot hold. The "*" in the character class takes in forms gh has already masked, such
    // as "gho_****", and a bare prefix with nothing after it is replaced as well.
    redacted.replace(tokens, QStringLiteral("[redacted]"));
    return redacted;
}

// Safe to call on output that is still growing: "one-time code: AB12-CD" gives nothing, and the
// same text once it reads "AB12-CD34" gives the code.
std::optional<QString> CorvelHelperGitHubService::oneTimeCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("one-time code: ([A-Z0-9]{4}-[A-Z0-9]{4})"));
    const QRegularExpressionMatch match = code.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

// "gh version 2.40.1 (...)" gives {2, 40, 1}. All three numbers must be there, and they come out
// as integers so that versions compare by value.
std::optional<QList<int>> CorvelHelperGitHubService::parseVersion(const QString& text)
{
    static const QRegularExpression version(QStringLiteral("gh version (\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = version.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QList<int>{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

bool CorvelHelperGitHubService::supportsAccountSwitching(const QList<int>& version)
{
    // Lists compare element by element from the left: {2, 9, 5} is below {2, 40, 0} because 9 <
    // 40, and {3, 0, 0} is above it. Compared as text, "2.9" would come after "2.40".
    return version >= QList<int>{2, 40, 0};
}

// Reads line by line. A "Logged in" or "Failed to log in" line opens a new entry, and the detail
// lines after it fill in the entry opened last, so the order of the lines matters.
QList<CorvelHelperGitHubService::Account> CorvelHelperGitHubService::parseAuthStatus(const QString& text)
{
    static const QRegularExpression hostLine(QStringLiteral("^([A-Za-z0-9.-]+\\.[A-Za-z]{2,}(?::\\d+)?)\\s*$"));
    // "Logged in to github.com account octo" is the newer wording and "Logged in to github.com as
    // octo" the older one; both give the host github.com and the login octo.
    static const QRegularExpression loggedIn(
        QStringLiteral("Logged in to (\\S+) (?:account|as) ([A-Za-z0-9-]+)"));
    static const QRegularExpression failedLogin(QStringLiteral("Failed to log in to (\\S+) (?:account|using token) ?([A-Za-z0-9-]*)"));
    static const QRegularExpression active(QStringLiteral("Active account: (true|false)"));
    static const QRegularExpression protocolNew(QStringLiteral("Git operations protocol: (\\S+)"));
    static const QRegularExpression protocolOld(QStringLiteral("configured to use (\\S+) protocol"));
    QList<Account> accounts;
    QString host;
    bool explicitActive = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (const auto match = hostLine.match(line); match.hasMatch() && !raw.startsWith(u' ')) {
            host = match.captured(1);
            continue;
        }
        if (const auto match = loggedIn.match(line); match.hasMatch()) {
            // The mark at the start of the line tells whether gh could verify the account; a line
            // that starts with another character is still listed, with the state "error".
            const bool verified = line.startsWith(u'✓') || line.startsWith(u'v');
            // Active until told otherwise: the older form has no "Active account" line, and its
            // one account per host is the one in use. The newer form corrects the value in a later
            // line.
            accounts.append({match.captured(1), match.captured(2), true, verified ? QStringLiteral("success")
                                                                                   : QStringLiteral("error"),
                             QString()});
            continue;
        }
        // A failure that names a token instead of an account leaves the second group empty. Such a
        // line adds no entry, since there would be no login to show, switch to or sign out.
        if (const auto match = failedLogin.match(line); match.hasMatch() && !match.captured(2).isEmpty()) {
            accounts.append({match.captured(1), match.captured(2), true, QStringLiteral("error"), QString()});
            continue;
        }
        // Detail lines belong to the last account; before the first one there is none, and
        // `last()` on an empty list is not allowed.
        if (accounts.isEmpty()) {
            continue;
        }
        if (const auto match = active.match(line); match.hasMatch()) {
            accounts.last().active = match.captured(1) == u"true";
            explicitActive = true;
        } else if (const auto match = protocolNew.match(line); match.hasMatch()) {
            accounts.last().gitProtocol = match.captured(1);
        } else if (const auto match = protocolOld.match(line); match.hasMatch()) {
            accounts.last().gitProtocol = match.captured(1);
        }
    }
    Q_UNUSED(host)
    Q_UNUSED(explicitActive)
    return accounts;
}

// ---- children -------------------------------------------------------------------------

QString CorvelHelperGitHubService::ghPath()
{
    // Searched again on every call, so a gh installed or removed while the helper runs is noticed
    // at the next request.
    return QStandardPaths::findExecutable(QStringLiteral("gh"));
}

QString CorvelHelperGitHubService::installedGh(const CorvelHelperResponder& responder)
{
    const QString gh = ghPath();
    if (gh.isEmpty()) {
        responder.sendFailure(QStringLiteral("GitHub CLI is not installed."));
    }
    return gh;
}

std::optional<CorvelHelperGitHubService::AccountRequest>
CorvelHelperGitHubService::accountRequest(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    // A missing login or one that is not a string reads as an empty string here, and is refused
    // below together with an empty one.
    const QString login = body.value(QStringLiteral("login")).toString();
    const QString gh = installedGh(responder);
    if (gh.isEmpty()) {
        return std::nullopt;
    }
    if (login.isEmpty() || holdsControlCharacter(login)) {
        responder.sendBadRequest(QStringLiteral("The request needs a GitHub login."));
        return std::nullopt;
    }
    return AccountRequest{gh, login};
}

// Starts the child and returns at once; the result comes through `completion`. The returned
// process deletes itself after it has ended, so a caller that keeps the pointer must hold it in a
// QPointer, as `signIn` does.
CorvelHelperProcess* CorvelHelperGitHubService::run(const QString& program, const QStringList& arguments,
                                                    int timeLimitMilliseconds, Completion completion)
{
    auto* process = new CorvelHelperProcess(this);
    // Connected before `start` is called, so even a child that fails at once has its end reported.
    connect(process, &CorvelHelperProcess::finished, this, [process, completion = std::move(completion)] {
        Finished finished;
        // Nothing in this class stops a child itself, so a requested stop means the time limit was
        // reached. The exit code then stays empty, and every `exitCode == 0` test downstream fails
        // as it should.
        finished.timedOut = process->stopRequested();
        if (!finished.timedOut) {
            finished.exitCode = process->exitCode();
        }
        finished.standardOutput = QString::fromUtf8(process->standardOutput().kept());
        finished.standardError = QString::fromUtf8(process->standardError().kept());
        // Deletion is put off to the event loop because this code runs inside the process's own
        // signal. The output has been copied by now, and `completion` is free to start the next
        // child.
        process->deleteLater();
        completion(finished);
    });
    CorvelHelperProcess::Launch launch;
    launch.program = program;
    launch.arguments = arguments;
    launch.workingDirectory = QDir::homePath();
    launch.environment = ghEnvironment();
    launch.timeLimitMilliseconds = timeLimitMilliseconds;
    // No controlling terminal: gh and git can never ask anything.
    launch.ownSession = true;
    process->start(launch);
    return process;
}

// Runs both reads side by side and calls `done` once, after the slower one. Their order of arrival
// does not matter.
void CorvelHelperGitHubService::readIdentity(std::function<void(std::optional<QString>, std::optional<QString>)> done)
{
    // Shared by the two completions, which run after this method has returned; local variables
    // would be gone by then.
    const auto shared = std::make_shared<std::pair<std::optional<QString>, std::optional<QString>>>();
    const auto pending = std::make_shared<int>(2);
    const auto read = [this, shared, pending, done](const QString& key, bool isName) {
        run(QStringLiteral("git"), {QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--get"), key},
            kCommandTimeLimitMilliseconds, [shared, pending, done, isName](const Finished& finished) {
                // `git config --get` exits with 1 for a key that is not set, so the value stays
                // empty as an optional. A key set to an empty text gives an empty string instead,
                // and the two stay distinct.
                if (finished.exitCode == 0) {
                    QString value = finished.standardOutput;
                    // Takes off just the newline Git adds. Trimming would also drop spaces that
                    // belong to the stored value.
                    if (value.endsWith(u'\n')) {
                        value.chop(1);
                    }
                    (isName ? shared->first : shared->second) = value;
                }
                // Counts down from 2 on success and failure alike; counting successes alone would
                // leave the request without an answer when a key is not set.
                if (--*pending == 0) {
                    done(shared->first, shared->second);
                }
            });
    };
    read(QStringLiteral("user.name"), true);
    read(QStringLiteral("user.email"), false);
}

void CorvelHelperGitHubService::readVersion(std::function<void(std::optional<QList<int>>)> done)
{
    run(ghPath(), {QStringLiteral("--version")}, kCommandTimeLimitMilliseconds, [done](const Finished& finished) {
        // A failed or timed-out call gives no version, which both callers treat like a gh too old
        // to switch accounts.
        done(finished.exitCode == 0 ? parseVersion(finished.standardOutput) : std::nullopt);
    });
}

// Identity first, then gh's status, then, on a timeout, two short reads of gh's configuration. The
// two identity reads overlap, so the limits add up to 2500 + 1500 + 500 + 400 = 4900 ms at worst.
void CorvelHelperGitHubService::readStatus(std::function<void(QJsonObject)> done, const std::optional<QString>& message)
{
    const QString gh = ghPath();
    readIdentity([this, gh, done, message](std::optional<QString> name, std::optional<QString> email) {
        CorvelHelperRecords::GitHubAccountsStatus status;
        status.ok = true;
        status.cliInstalled = !gh.isEmpty();
        status.gitUserName = name;
        status.gitUserEmail = email;
        if (message) {
            status.message = redactedTokens(*message);
        }
        // Without gh the answer still carries the Git identity, with `cliInstalled` false and no
        // accounts.
        if (gh.isEmpty()) {
            done(status.toJson());
            return;
        }
        run(gh, {QStringLiteral("auth"), QStringLiteral("status")}, kStatusTimeLimitMilliseconds,
            [this, gh, status, done](const Finished& finished) {
                // Copies all the way: each callback outlives the one before.
                auto answer = [status, done](const QList<Account>& accounts) mutable {
                    for (const Account& account : accounts) {
                        status.accounts.append({account.login, account.active, account.state, account.gitProtocol});
                    }
                    done(status.toJson());
                };
                if (!finished.timedOut) {
                    // The exit code is not looked at: gh reports a failure when an account has a
                    // problem, yet its text still lists the accounts. The newline between the
                    // streams keeps the last line of one from running into the first line of the
                    // other.
                    answer(parseAuthStatus(finished.standardError + u'\n' + finished.standardOutput));
                    return;
                }
                // Not verified in time: the signed-in account of the default
                // host, as gh's configuration names it, and marked so.
                run(gh, {QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("user"), QStringLiteral("-h"),
                         QStringLiteral("github.com")},
                    500, [this, gh, answer](const Finished& user) mutable {
                        const QString login = user.standardOutput.trimmed();
                        // No user in the configuration, or no reply in time: the answer goes out
                        // with an empty account list rather than as a failure.
                        if (user.exitCode != 0 || login.isEmpty()) {
                            answer({});
                            return;
                        }
                        run(gh, {QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("git_protocol"),
                                 QStringLiteral("-h"), QStringLiteral("github.com")},
                            400, [answer, login](const Finished& protocol) mutable {
                                // The state "timeout" tells this entry from a verified one. A
                                // protocol that could not be read is left empty and does not cost
                                // the account its place in the answer.
                                answer({{QStringLiteral("github.com"), login, true, QStringLiteral("timeout"),
                                         protocol.exitCode == 0 ? protocol.standardOutput.trimmed() : QString()}});
                            });
                    });
            });
    });
}

void CorvelHelperGitHubService::answerStatus(const CorvelHelperResponder& responder, const std::optional<QString>& message)
{
    // The responder is captured by value, since the children end long after the request's handler
    // has returned.
    readStatus([responder](const QJsonObject& status) { responder.send(200, status); }, message);
}

void CorvelHelperGitHubService::relayFailure(const CorvelHelperResponder& responder, const Finished& finished,
                                             const QString& fallback)
{
    // The error stream comes first; standard output is used when the error stream holds nothing
    // but white space. After a timeout, partial output gives way to the fallback sentence.
    QString text = (finished.standardError.trimmed().isEmpty() ? finished.standardOutput : finished.standardError).trimmed();
    if (finished.timedOut || text.isEmpty()) {
        text = fallback;
    }
    responder.sendFailure(redactedTokens(text));
}

void CorvelHelperGitHubService::answerStatusOr(const CorvelHelperResponder& responder, const Finished& finished,
                                               const QString& fallback)
{
    // An empty exit code does not equal 0, so a child that did not start or was stopped takes the
    // failure path too.
    if (finished.exitCode == 0) {
        answerStatus(responder);
    } else {
        relayFailure(responder, finished, fallback);
    }
}

int CorvelHelperGitHubService::signInTimeLimitMilliseconds()
{
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("CORVEL_HELPER_GITHUB_SIGN_IN_LIMIT_MS", &ok);
    // A value of 5000 gives 5000 ms, and 700000 gives 600000. Unset, zero, negative or non-numeric
    // values fall back to the full limit.
    return ok && cap > 0 ? std::min(cap, kSignInTimeLimitMilliseconds) : kSignInTimeLimitMilliseconds;
}

// ---- requests -------------------------------------------------------------------------

void CorvelHelperGitHubService::accounts(const QJsonObject&, const CorvelHelperResponder& responder)
{
    answerStatus(responder);
}

void CorvelHelperGitHubService::signIn(const QJsonObject&, const CorvelHelperResponder& responder)
{
    const QString gh = installedGh(responder);
    if (gh.isEmpty()) {
        return;
    }
    // Set from the start of a sign-in until its completion, so a second request is turned away
    // instead of starting a second gh and showing a second code.
    if (m_signIn) {
        responder.sendFailure(QStringLiteral("A GitHub sign-in is already in progress."));
        return;
    }
    // Output arrives in several pieces and the handler below runs for each; the shared flag keeps
    // it to one notification and one browser page.
    const auto notified = std::make_shared<bool>(false);
    m_signIn = run(gh,
                   {QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--web"), QStringLiteral("--hostname"),
                    QStringLiteral("github.com"), QStringLiteral("--git-protocol"), QStringLiteral("https")},
                   signInTimeLimitMilliseconds(), [this, responder](const Finished& finished) {
                       // Cleared by hand because the process object still exists at this point and
                       // the QPointer would not be null yet. A new sign-in can then begin while
                       // the status is still being read.
                       m_signIn.clear();
                       answerStatusOr(responder, finished,
                                      finished.timedOut ? QStringLiteral("The GitHub sign-in was not completed in time.")
                                                        : QStringLiteral("The GitHub sign-in failed."));
                   });
    // The device code appears on gh's error stream; the user gets it as a
    // notification and the device page opens in the browser.
    connect(m_signIn.data(), &CorvelHelperProcess::outputAvailable, this, [process = m_signIn, notified] {
        if (*notified || !process) {
            return;
        }
        // Searches everything kept so far and not just the newest piece, so a code split over two
        // arrivals is still found.
        if (const auto code = oneTimeCode(QString::fromUtf8(process->standardError().kept() + process->standardOutput().kept()))) {
            *notified = true;
            notifyOneTimeCode(*code);
            // The browser is started detached: its life is not tied to the helper or to the
            // sign-in.
            QProcess::startDetached(QStringLiteral("xdg-open"), {kDevicePage});
        }
    });
}

void CorvelHelperGitHubService::switchAccount(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const auto request = accountRequest(body, responder);
    if (!request) {
        return;
    }
    readVersion([this, gh = request->gh, login = request->login, responder](std::optional<QList<int>> version) {
        // An unreadable version counts as too old, so `auth switch` is not tried on a gh that may
        // not know it.
        if (!version || !supportsAccountSwitching(*version)) {
            responder.sendFailure(QStringLiteral(
                "This GitHub CLI keeps one account per host and cannot switch accounts. Sign out, then sign in "
                "with the other account."));
            return;
        }
        // The login is joined to "--user=" in one argument, so one that begins with "-" cannot be
        // read as an option of its own.
        run(gh, {QStringLiteral("auth"), QStringLiteral("switch"), QStringLiteral("--user=") + login},
            kCommandTimeLimitMilliseconds, [this, responder](const Finished& finished) {
                answerStatusOr(responder, finished, QStringLiteral("GitHub CLI could not switch the account."));
            });
    });
}

// Goes through three children: the version decides the arguments, the status finds the host the
// login belongs to, and the logout names that host. The request itself carries just the login.
void CorvelHelperGitHubService::signOut(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const auto request = accountRequest(body, responder);
    if (!request) {
        return;
    }
    readVersion([this, gh = request->gh, login = request->login, responder](std::optional<QList<int>> version) {
        const bool perUser = version && supportsAccountSwitching(*version);
        run(gh, {QStringLiteral("auth"), QStringLiteral("status")}, kStatusTimeLimitMilliseconds,
            [this, gh, login, perUser, responder](const Finished& status) {
                QString host;
                const QList<Account> accounts = parseAuthStatus(status.standardError + u'\n' + status.standardOutput);
                for (const Account& account : accounts) {
                    // The first match in gh's own order wins when the same login is signed in on
                    // several hosts.
                    if (account.login == login) {
                        host = account.host;
                        break;
                    }
                }
                // Also reached when the status ended without listing an account, for example at
                // its time limit.
                if (host.isEmpty()) {
                    responder.sendFailure(QStringLiteral("GitHub CLI has no account @%1 signed in.").arg(login));
                    return;
                }
                QStringList arguments{QStringLiteral("auth"), QStringLiteral("logout"), QStringLiteral("--hostname"), host};
                // An older gh does not know `--user`; there the host alone is enough, as it holds
                // one account.
                if (perUser) {
                    arguments.append(QStringLiteral("--user=") + login);
                }
                run(gh, arguments, kCommandTimeLimitMilliseconds, [this, responder](const Finished& finished) {
                    answerStatusOr(responder, finished, QStringLiteral("GitHub CLI could not sign the account out."));
                });
            });
    });
}

void CorvelHelperGitHubService::setIdentity(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const QString name = body.value(QStringLiteral("name")).toString();
    const QString email = body.value(QStringLiteral("email")).toString();
    // Checked on the JSON values because `toString()` turns a missing field into an empty string,
    // which would then be written over the user's setting. An empty string sent on purpose passes.
    if (!body.value(QStringLiteral("name")).isString() || !body.value(QStringLiteral("email")).isString()) {
        responder.sendBadRequest(QStringLiteral("The request needs a name and an e-mail."));
        return;
    }
    if (holdsControlCharacter(name) || holdsControlCharacter(email)) {
        responder.sendFailure(QStringLiteral("The name and e-mail cannot hold line breaks or other control characters."));
        return;
    }
    const auto set = [this](const QString& key, const QString& value, Completion completion) {
        // `--replace-all` also works when the key holds several values, where a plain set is
        // refused. `--end-of-options` lets a value begin with "-".
        run(QStringLiteral("git"),
            {QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--replace-all"),
             QStringLiteral("--end-of-options"), key, value},
            kCommandTimeLimitMilliseconds, std::move(completion));
    };
    set(QStringLiteral("user.name"), name, [this, set, email, responder](const Finished& named) {
        // The e-mail is written after the name and not beside it: both go to the same file, which
        // Git locks while writing, so two writers at once could make one fail.
        if (named.exitCode != 0) {
            relayFailure(responder, named, QStringLiteral("Git could not save the name."));
            return;
        }
        set(QStringLiteral("user.email"), email, [this, responder](const Finished& mailed) {
            // The name has been saved by now and stays saved; the failure speaks of the e-mail
            // alone.
            if (mailed.exitCode != 0) {
                relayFailure(responder, mailed, QStringLiteral("Git could not save the e-mail."));
                return;
            }
            // Reads the identity back from Git, so the answer shows what is stored and not what
            // was sent.
            answerStatus(responder);
        });
    });
}

#include "moc_CorvelHelperGitHubService.cpp"
