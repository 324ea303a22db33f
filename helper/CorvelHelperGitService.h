#pragma once

#include "CorvelHelperResponder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CorvelHelperProcess;

// "v1/git/command": one Git operation of a project, done by Debian's `git`
// as a few children run one after another (from argument lists, each in a
// session of its own with stdin closed unless a commit message is written
// to it). Request values always follow "--end-of-options" or "--", and
// pathspecs are literal, so no value can become an option or pathspec
// magic. Nothing ever prompts: a password or host-key question fails at
// once with Git's own text. A request can be stopped by its request id.
class CorvelHelperGitService : public QObject {
    Q_OBJECT
public:
    // The most bytes a child's stdout or stderr may hold; past it the child
    // is stopped and the request fails.
    static constexpr qsizetype kOutputLimitBytes = 16 * 1024 * 1024;
    // The largest reply body sent (a frame holds 64 MiB).
    static constexpr qsizetype kReplyLimitBytes = 48 * 1024 * 1024;
    // A child still running after this long is stopped (the client waits
    // at most 605 s).
    static constexpr int kStepTimeLimitMilliseconds = 620 * 1000;

    explicit CorvelHelperGitService(QObject* parent = nullptr);
    ~CorvelHelperGitService() override;

    void command(const QJsonObject& body, const CorvelHelperResponder& responder);
    // Stops the running request with this id; false when there is none.
    bool stop(const QString& requestID);
    void connectionClosed(quint64 connectionId);
    int activeProcessCount() const;

    // The helper's environment without what would point Git elsewhere or
    // let it ask anything.
    static QProcessEnvironment gitEnvironment();
    // A URL as it may be shown or logged: without its user information.
    static QString withoutUserInfo(const QString& url);
    // The operation a repository's control folder says is stopped midway:
    // "rebase", "merge", "cherry-pick", or empty.
    static QString stoppedOperation(const QString& gitDirectory);

    // What one child left.
    struct StepResult {
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
        bool stopped = false;
        bool overflowed = false;
        bool succeeded() const { return exitCode == 0 && !stopped && !overflowed; }
    };

private:
    struct Command;
    using Continuation = std::function<void(Command&, const StepResult&)>;

    // Runs `git` with the command's fixed options and `arguments`; `read`
    // adds --no-optional-locks. `then` runs after the child ended, unless
    // the request was stopped or overflowed, which answers at once.
    void runStep(Command& command, const QStringList& arguments, bool read, Continuation then,
                 const QByteArray& input = {});
    void finish(Command& command, bool ok, int exitCode, const QByteArray& standardOutput,
                const QByteArray& standardError);
    void finishWithStep(Command& command, const StepResult& step);
    void fail(Command& command, const QString& message);

    void unstage(Command& command, const QStringList& paths, Continuation then);
    void checkout(Command& command, const QString& branch);
    void merge(Command& command, const QString& branch);
    void discard(Command& command, const QStringList& paths);
    void history(Command& command, qint64 limit);
    // "continue": the stopped rebase, merge or cherry-pick goes on once no
    // path is unmerged, its next commit taking `message` (empty: the
    // operation's own).
    void continueOperation(Command& command, const QString& message);
    bool useMessage(Command& command, const QString& message);
    void stoppedAgainOrFailed(Command& command, const StepResult& continued);

    std::map<quint64, std::unique_ptr<Command>> m_commands;
    quint64 m_nextKey = 1;
};
