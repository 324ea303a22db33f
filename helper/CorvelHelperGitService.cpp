/*
 * Carries out Git requests as chains of `git` child processes and answers with exit code, output
 * and error text as JSON. A request is checked, registered in `m_commands` under a fresh key, and
 * led to its first `runStep`; the continuation given there either starts the next step or ends the
 * command. Both `finishWithStep` and `fail` end in `finish`, which removes the command and sends
 * the reply, so a command must not be touched afterwards. Stopping a request or closing its
 * connection marks the command and stops its current child; the reply then follows when that child
 * ends.
 */
#include "CorvelHelperGitService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperGitRecords.h"
#include "CorvelHelperProcess.h"
#include "CorvelHelperRequestBody.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

// One request from its registration until `finish` erases it. It lives on the heap, so references
// to it stay valid while its steps run, and what it owns, such as `scratch`, goes with it.
struct CorvelHelperGitService::Command {
    // Child callbacks find the command by this number and not by pointer, since the command may be
    // gone when they run. `requestID` would not do: it comes from the client and may repeat.
    quint64 key = 0;
    QString requestID;
    QString operation;
    QString projectPath;
    CorvelHelperResponder responder;
    // The child of the current step, null between steps. The service is its parent and it is
    // deleted after it ends; the command does not own it.
    CorvelHelperProcess* process = nullptr;
    // Stays set once set, so the end of the current step ends the whole chain.
    bool stopped = false;
    // The environment of the command's steps when not the usual one.
    std::optional<QProcessEnvironment> environment;
    // A private folder of the command's own (a commit message), removed with it.
    std::unique_ptr<QTemporaryDir> scratch;
};

namespace {

const QString kInvalidPath = QStringLiteral("Git received an invalid project path.");

// Where a project-relative path leads once "." and ".." are resolved: empty
// for the project folder itself, nothing for a path that leaves it.
std::optional<QString> insideProject(const QString& path)
{
    // An absolute path is refused even when it points into the project. A NUL would cut the
    // argument short when it is handed to the child process.
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0))) {
        return std::nullopt;
    }
    // Resolved first, so a climb hidden in the middle shows: "src/../lib/a.c" becomes "lib/a.c"
    // and passes, while "a/../../b" becomes "../b" and is refused. A file named "..a" passes,
    // because the test asks for ".." alone or followed by a slash.
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    // An empty string means the project folder itself, which `stage` and `unstage` accept and
    // `discard` does not.
    return clean == QLatin1String(".") ? QString() : clean;
}

QStringList nulSeparated(const QByteArray& bytes)
{
    QStringList pieces;
    // Git ends each name with a NUL, so "a.txt\0b.txt\0" splits into three pieces with the last
    // one empty; empty pieces are dropped. File names may hold line breaks, which is why the
    // output is not split on those.
    for (const QByteArray& piece : bytes.split('\0')) {
        if (!piece.isEmpty()) {
            pieces.append(QString::fromUtf8(piece));
        }
    }
    return pieces;
}

}  // namespace

CorvelHelperGitService::CorvelHelperGitService(QObject* parent)
    : QObject(parent)
{
}

// Defined here and not in the class, because destroying the commands in `m_commands` needs the
// full definition of `Command` above.
CorvelHelperGitService::~CorvelHelperGitService() = default;

// The usual environment of a step, built anew each time. `useMessage` takes it as a base and
// changes the editor.
QProcessEnvironment CorvelHelperGitService::gitEnvironment()
{
    QProcessEnvironment environment = CorvelHelperChildEnvironment::base();
    // The project folder alone names the repository.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_NAMESPACE", "GIT_PREFIX",
                             "SSH_ASKPASS", "GIT_PAGER"}) {
        // Any of the repository variables inherited from the helper's own environment would point
        // Git at another repository or index than the one the `-C` option names.
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // An empty program: Git asks no password helper program either.
    environment.insert(QStringLiteral("GIT_ASKPASS"), QString());
    // Keeps ssh from opening a password window; a remote that needs one fails and the failure is
    // reported.
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never"));
    // Paths are taken letter by letter: "*.txt" means a file of that name and not every text file,
    // and a leading ":" has no special meaning.
    environment.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1"));
    // The program `true` succeeds without touching the file, so where Git would open an editor it
    // keeps the text it proposed instead of waiting.
    environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral("true"));
    environment.insert(QStringLiteral("GIT_SEQUENCE_EDITOR"), QStringLiteral("true"));
    environment.insert(QStringLiteral("GIT_MERGE_AUTOEDIT"), QStringLiteral("no"));
    return environment;
}

QString CorvelHelperGitService::withoutUserInfo(const QString& url)
{
    const QUrl parsed(url);
    if (parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.userInfo().isEmpty()) {
        return parsed.adjusted(QUrl::RemoveUserInfo).toString();
    }
    // scp-like "user@host:path" keeps its user (no secret in it); anything
    // else with an "@" before the host loses what precedes it.
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype at = url.lastIndexOf(u'@');
    // The cut runs up to the last "@", so a password that holds an "@" itself goes completely. The
    // 3 is the length of "://", which is kept.
    if (scheme >= 0 && at > scheme) {
        return url.left(scheme + 3) + url.mid(at + 1);
    }
    return url;
}

int CorvelHelperGitService::activeProcessCount() const
{
    int count = 0;
    for (const auto& [key, command] : m_commands) {
        // Counts commands with a child running now; one that is between two steps or not yet
        // started counts as 0.
        count += command->process ? 1 : 0;
    }
    return count;
}

bool CorvelHelperGitService::stop(const QString& requestID)
{
    // An empty ID would otherwise match a command whose own ID is empty.
    if (requestID.isEmpty()) {
        return false;
    }
    for (auto& [key, command] : m_commands) {
        if (command->requestID == requestID) {
            ALog.generic_log(QStringLiteral("[Helper] Stopping the Git command of request %1").arg(requestID),
                             kolog_level::base);
            // Marked before the child is stopped, because the handler of the child's end reads the
            // mark to tell a stop from an ordinary failure.
            command->stopped = true;
            if (command->process) {
                command->process->stop();
            }
            // Ends at the first match; a second command with the same ID keeps running. True means
            // a command was found and told to stop, not that its child has ended.
            return true;
        }
    }
    return false;
}

void CorvelHelperGitService::connectionClosed(quint64 connectionId)
{
    // Goes on after a match, unlike `stop`, since one connection may have several commands
    // running. The commands stay registered until their children have ended.
    for (auto& [key, command] : m_commands) {
        if (command->responder.connectionId() == connectionId) {
            command->stopped = true;
            if (command->process) {
                command->process->stop();
            }
        }
    }
}

// Checks the request, registers it and picks the operation. From the registration on, every path
// must reach `finish` in the end, or the command would stay in the map and the client would get no
// answer.
void CorvelHelperGitService::command(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    const std::optional<CorvelHelperRecords::GitCommandRequest> request =
        CorvelHelperRecords::GitCommandRequest::fromJson(body);
    // The record reads a word of no operation as none: the word is still
    // required, and such a request is answered by its word below.
    const QJsonValue word = body.value(QStringLiteral("operation"));
    // Answered before anything is registered, so there is no command to remove.
    if (!request || !word.isString()) {
        responder.sendBadRequest(QStringLiteral("The Git request is not of the expected form."));
        return;
    }
    auto owned = std::make_unique<Command>();
    // The reference stays good after the move below: what moves is the ownership, not the object.
    Command& command = *owned;
    command.key = m_nextKey++;
    command.requestID = request->requestID;
    command.operation = word.toString();
    command.projectPath = QDir::cleanPath(request->projectPath);
    command.responder = responder;
    m_commands.emplace(command.key, std::move(owned));

    using Operation = CorvelHelperProtocol::GitOperation;
    const std::optional<Operation> operation = request->operation;
    ALog.generic_log(QStringLiteral("[Helper] git %1").arg(command.operation), kolog_level::debug);

    // Handled before the project folder is checked, as a clone does not need that folder to exist.
    if (operation == Operation::clone) {
        const QString remote = request->remoteURL.value_or(QString()).trimmed();
        const auto destination = CorvelHelperRequestBody::absolutePath(request->destinationPath.value_or(QString()));
        if (remote.isEmpty() || remote.contains(QChar(0))) {
            fail(command, QStringLiteral("Enter a valid repository URL."));
            return;
        }
        // `exists()` follows links, so a link to nothing counts as absent; the `isSymLink()` test
        // catches it. The parent must be there already, both for the clone and as the folder the
        // step runs in.
        if (!destination || QFileInfo(*destination).exists() || QFileInfo(*destination).isSymLink() ||
            !QFileInfo(QFileInfo(*destination).absolutePath()).isDir()) {
            fail(command, QStringLiteral("The clone needs a new folder inside an existing one."));
            return;
        }
        ALog.generic_log(QStringLiteral("[Helper] Cloning %1").arg(withoutUserInfo(remote)), kolog_level::base);
        // The clone runs beside its destination; the project folder plays no part.
        command.projectPath = QFileInfo(*destination).absolutePath();
        runStep(command, {QStringLiteral("clone"), QStringLiteral("--end-of-options"), remote, *destination}, false,
                [this](Command& c, const StepResult& step) { finishWithStep(c, step); });
        return;
    }
    if (auto problem = CorvelHelperRequestBody::folderProblem(command.projectPath, QStringLiteral("project folder"))) {
        fail(command, *problem);
        return;
    }

    // A request without a path list is treated like one with an empty list.
    const QStringList paths = request->paths.value_or(QStringList());
    const auto checkedPaths = [&](bool refuseProjectFolder) -> std::optional<QStringList> {
        // Without paths, `git add -A --` and `git reset -q HEAD --` act on the whole tree, so an
        // empty list must be refused and not passed on.
        if (paths.isEmpty()) {
            return std::nullopt;
        }
        for (const QString& path : paths) {
            const std::optional<QString> inside = insideProject(path);
            // One bad path refuses the whole list, so no operation is carried out halfway.
            if (!inside || (refuseProjectFolder && inside->isEmpty())) {
                return std::nullopt;
            }
        }
        // Returns the paths as sent; the resolved form served for the check alone.
        return paths;
    };
    const auto plain = [this](Command& c, const StepResult& step) { finishWithStep(c, step); };
    const QString endOfOptions = QStringLiteral("--end-of-options");

    if (operation == Operation::status) {
        // The porcelain format does not change with the user's settings, and `-z` gives file names
        // unquoted and ended by a NUL.
        runStep(command,
                {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                 QStringLiteral("--untracked-files=normal")},
                true, plain);
    } else if (operation == Operation::initialize) {
        runStep(command, {QStringLiteral("init")}, false, plain);
    } else if (operation == Operation::commit) {
        const QString message = request->message.value_or(QString()).trimmed();
        // Trimmed first, so a message of nothing but spaces is refused. An amend needs a message
        // as well.
        if (message.isEmpty()) {
            fail(command, QStringLiteral("Enter a commit message first."));
            return;
        }
        QStringList arguments{QStringLiteral("commit"), QStringLiteral("--file=-")};
        if (request->amend.value_or(false)) {
            arguments.append(QStringLiteral("--amend"));
        }
        // The message goes in through standard input, which `--file=-` reads, so its length and
        // content play no part on the command line.
        runStep(command, arguments, false, plain, message.toUtf8() + '\n');
    } else if (operation == Operation::stage) {
        // The project folder itself is allowed, so "." stages every change. `-A` includes deleted
        // files.
        const auto checked = checkedPaths(false);
        if (!checked) {
            fail(command, kInvalidPath);
            return;
        }
        runStep(command, QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--")} + *checked,
                false, plain);
    } else if (operation == Operation::unstage) {
        const auto checked = checkedPaths(false);
        if (!checked) {
            fail(command, kInvalidPath);
            return;
        }
        unstage(command, *checked, plain);
    } else if (operation == Operation::discard) {
        // Discarding the project folder itself would revert every file.
        const auto checked = checkedPaths(true);
        if (!checked) {
            fail(command, kInvalidPath);
            return;
        }
        discard(command, *checked);
    } else if (operation == Operation::push) {
        runStep(command, {QStringLiteral("push")}, false, plain);
    } else if (operation == Operation::fetch) {
        runStep(command, {QStringLiteral("fetch")}, false, plain);
    } else if (operation == Operation::pull) {
        // Plain "pull" refuses diverged branches unless told how to reconcile them.
        runStep(command,
                {QStringLiteral("pull"), QStringLiteral("--no-edit"),
                 request->rebase.value_or(false) ? QStringLiteral("--rebase") : QStringLiteral("--no-rebase")},
                false, plain);
    } else if (operation == Operation::branches) {
        // Four fields per ref, each ended by a NUL: for "refs/remotes/origin/main" the second is
        // "origin/main", the third is "*" on the checked-out branch and a space elsewhere, and the
        // fourth is empty without an upstream. Git adds a line break after each ref.
        runStep(command,
                {QStringLiteral("for-each-ref"),
                 QStringLiteral("--format=%(refname)%00%(refname:lstrip=2)%00%(HEAD)%00%(upstream:short)%00"),
                 QStringLiteral("refs/heads"), QStringLiteral("refs/remotes")},
                true, plain);
    } else if (operation == Operation::checkout) {
        checkout(command, request->branch.value_or(QString()));
    } else if (operation == Operation::createBranch) {
        const QString name = request->branch.value_or(QString()).trimmed();
        if (name.isEmpty()) {
            fail(command, QStringLiteral("Enter a branch name."));
            return;
        }
        // The name is the value of -c: never read as an option; Git refuses
        // a name that is not a valid branch name.
        runStep(command, {QStringLiteral("switch"), QStringLiteral("-c"), name}, false, plain);
    } else if (operation == Operation::merge) {
        merge(command, request->branch.value_or(QString()));
    } else if (operation == Operation::mergeAbort) {
        runStep(command, {QStringLiteral("merge"), QStringLiteral("--abort")}, false, plain);
    } else if (operation == Operation::rebaseAbort) {
        runStep(command, {QStringLiteral("rebase"), QStringLiteral("--abort")}, false, plain);
    } else if (operation == Operation::cherryPickAbort) {
        runStep(command, {QStringLiteral("cherry-pick"), QStringLiteral("--abort")}, false, plain);
    } else if (operation == Operation::continueStopped) {
        continueOperation(command, request->message.value_or(QString()).trimmed());
    } else if (operation == Operation::history) {
        // 100 commits when the request names no limit; zero and negative numbers are refused in
        // `history`.
        history(command, request->limit.value_or(100));
    } else if (operation == Operation::commitDiff) {
        const QString hash = request->hash.value_or(QString());
        if (hash.isEmpty()) {
            fail(command, QStringLiteral("Git received no commit to show."));
            return;
        }
        // `--no-ext-diff` keeps a diff program from the user's settings out, so the output is a
        // plain patch. A hash that begins with "-" is not read as an option after
        // `--end-of-options`.
        runStep(command,
                {QStringLiteral("show"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                 QStringLiteral("--no-show-signature"), QStringLiteral("--patch"), endOfOptions, hash},
                true, plain);
    } else if (operation == Operation::fileAtHead) {
        // Exactly one path, and here the resolved form is passed on: "src/../a.txt" asks for
        // "HEAD:a.txt", since a path inside a commit is looked up by its plain name.
        const std::optional<QString> inside = paths.size() == 1 ? insideProject(paths.first()) : std::nullopt;
        if (!inside || inside->isEmpty()) {
            fail(command, kInvalidPath);
            return;
        }
        // "HEAD:" comes first, so the value is never read as an option.
        runStep(command, {QStringLiteral("cat-file"), QStringLiteral("blob"), QStringLiteral("HEAD:") + *inside}, true,
                plain);
    } else {
        // Reached by a word that names no operation, for which the optional above is empty and
        // equals none of the cases.
        fail(command, QStringLiteral("Corvel Helper does not know the Git operation \"%1\".").arg(command.operation));
    }
}

// Starts one child and returns at once. `then` runs when the child has ended by itself within the
// output limit, whether it succeeded or not, so each continuation must test the result.
void CorvelHelperGitService::runStep(Command& command, const QStringList& arguments, bool read, Continuation then,
                                     const QByteArray& input)
{
    // These belong to `git` itself and must stand before the subcommand, as in `git --no-pager -c
    // color.ui=never -C /p --no-optional-locks status`.
    QStringList fixed{QStringLiteral("--no-pager"), QStringLiteral("-c"), QStringLiteral("color.ui=never"),
                      QStringLiteral("-C"), command.projectPath};
    if (read) {
        // A read must never hold index.lock against the user's own commands.
        fixed.append(QStringLiteral("--no-optional-locks"));
    }
    CorvelHelperProcess::Launch launch;
    launch.program = QStringLiteral("git");
    launch.arguments = fixed + arguments;
    launch.workingDirectory = command.projectPath;
    // The command's own environment, once set by `useMessage`, holds for every later step of that
    // command.
    launch.environment = command.environment ? *command.environment : gitEnvironment();
    launch.keepsInputOpen = !input.isEmpty();
    launch.ownSession = true;
    launch.timeLimitMilliseconds = kStepTimeLimitMilliseconds;

    // One byte over the limit is kept, so the overflow shows.
    auto* process = new CorvelHelperProcess(this, kOutputLimitBytes + 1);
    command.process = process;
    const quint64 key = command.key;
    auto overflowed = std::make_shared<bool>(false);
    // Stops a child whose output passes the limit on either stream, so it does not go on producing
    // text nobody will get. The flag keeps `stop` from being called again while more output
    // arrives.
    connect(process, &CorvelHelperProcess::outputAvailable, this, [process, overflowed] {
        if (!*overflowed && (process->standardOutput().endOffset() > kOutputLimitBytes ||
                             process->standardError().endOffset() > kOutputLimitBytes)) {
            *overflowed = true;
            process->stop();
        }
    });
    connect(process, &CorvelHelperProcess::finished, this, [this, key, process, overflowed, then] {
        process->deleteLater();
        // Looked up by key because the command may have been removed in the meantime; a captured
        // reference would then point to freed memory.
        auto found = m_commands.find(key);
        if (found == m_commands.end()) {
            return;
        }
        Command& owner = *found->second;
        // Cleared before the continuation runs, because that may start the next step and set it
        // again.
        owner.process = nullptr;
        StepResult step;
        // A child without an exit code, such as one that did not start, is given -1, so it is not
        // taken for a success.
        step.exitCode = process->exitCode().value_or(-1);
        step.standardOutput = process->standardOutput().kept();
        step.standardError = process->standardError().kept();
        step.stopped = owner.stopped;
        // Tested once more at the end, for output that went over the limit without the handler
        // above having seen it.
        step.overflowed = *overflowed || process->standardOutput().endOffset() > kOutputLimitBytes ||
                          process->standardError().endOffset() > kOutputLimitBytes;
        // Keeps continuations from misreading a cut-short step. In `unstage`, a stopped check of
        // HEAD would otherwise look like a repository without commits and lead on to `git rm
        // --cached`.
        if (step.stopped || step.overflowed) {
            finishWithStep(owner, step);
            return;
        }
        then(owner, step);
    });
    process->start(launch);
    // The input has to be closed after writing: `git commit --file=-` reads to the end of its
    // input and would otherwise wait until the time limit.
    if (!input.isEmpty()) {
        process->writeInput(input);
        process->closeInput();
    }
}

void CorvelHelperGitService::finishWithStep(Command& command, const StepResult& step)
{
    // Comes before the stop because the overflow handler stops the child too, and the output is
    // cut off: it is left out of the reply and not passed on as if complete.
    if (step.overflowed) {
        finish(command, false, step.exitCode, {},
               QStringLiteral("Git's output passed 16 MiB and the command was stopped.").toUtf8());
        return;
    }
    QByteArray error = step.standardError;
    if (step.stopped) {
        // What Git had written so far is kept, with the note on a line of its own below it.
        error += (error.isEmpty() ? "" : "\n") + QByteArrayLiteral("The Git command was stopped.");
    } else if (!step.succeeded() && error.trimmed().isEmpty()) {
        // Some refusals ("nothing to commit") are written to stdout.
        error = step.standardOutput;
    }
    finish(command, step.succeeded(), step.exitCode, step.standardOutput, error);
}

// For refusals that come from the helper and not from Git, hence the fixed exit code 1. Like
// `finish`, it ends the command, so the caller has to return right after it.
void CorvelHelperGitService::fail(Command& command, const QString& message)
{
    finish(command, false, 1, {}, message.toUtf8());
}

void CorvelHelperGitService::finish(Command& command, bool ok, int exitCode, const QByteArray& standardOutput,
                                    const QByteArray& standardError)
{
    CorvelHelperRecords::GitCommandResponse reply;
    reply.ok = ok;
    reply.exitCode = exitCode;
    reply.stdoutText = QString::fromUtf8(standardOutput);
    reply.stderrText = QString::fromUtf8(standardError);
    QByteArray body = QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact);
    if (body.size() > kReplyLimitBytes) {
        reply.ok = false;
        reply.stdoutText.clear();
        reply.stderrText = QStringLiteral("Git's output passed 16 MiB and the command was stopped.");
        body = QJsonDocument(reply.toJson()).toJson(QJsonDocument::Compact);
    }
    // Copied out before the erase, which destroys the command and the responder in it. The
    // `command` reference is dead from the next line on.
    const CorvelHelperResponder responder = command.responder;
    m_commands.erase(command.key);
    responder.sendJsonText(200, body);
}

// Used for the operation of that name and as the first step of `discard`; `then` gets the result
// of the reset or the removal, not that of the check before it.
void CorvelHelperGitService::unstage(Command& command, const QStringList& paths, Continuation then)
{
    runStep(command, {QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"), QStringLiteral("HEAD")},
            true, [this, paths, then](Command& c, const StepResult& head) {
                // `rev-parse` fails on a branch without commits, where there is no HEAD to reset
                // to. Outside a repository it fails too, and the command below then brings Git's
                // own error to the client.
                if (head.succeeded()) {
                    runStep(c, QStringList{QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("HEAD"),
                                           QStringLiteral("--")} + paths,
                            false, then);
                } else {
                    // No commit yet: unstaging takes the paths out of the index.
                    runStep(c, QStringList{QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("-r"),
                                           QStringLiteral("-q"), QStringLiteral("--ignore-unmatch"),
                                           QStringLiteral("--")} + paths,
                            false, then);
                }
            });
}

// With a changed "a.txt" and a newly added "b.txt": the reset makes "b.txt" untracked, the listing
// names "a.txt" alone, the checkout restores "a.txt", and the clean removes "b.txt". A failure on
// the way ends the chain and leaves the steps before it done.
void CorvelHelperGitService::discard(Command& command, const QStringList& paths)
{
    // Index back to HEAD (an added file becomes untracked), tracked files
    // back to the index, then the untracked ones removed: `clean` removes a
    // link itself, never what it points to.
    unstage(command, paths, [this, paths](Command& c, const StepResult& unstaged) {
        if (!unstaged.succeeded()) {
            finishWithStep(c, unstaged);
            return;
        }
        // Lists what the index holds under the paths, after the unstaging. `git checkout` refuses
        // a path it does not know, so an untracked one must not reach it.
        runStep(c, QStringList{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--")} + paths, true,
                [this, paths](Command& c, const StepResult& listed) {
                    if (!listed.succeeded()) {
                        finishWithStep(c, listed);
                        return;
                    }
                    const auto clean = [this, paths](Command& c, const StepResult& restored) {
                        if (!restored.succeeded()) {
                            finishWithStep(c, restored);
                            return;
                        }
                        // Gets the paths of the request and not the tracked list, since it is the
                        // untracked files that are left to remove. Ignored files stay, as `-x` is
                        // not given.
                        runStep(c,
                                QStringList{QStringLiteral("clean"), QStringLiteral("-f"), QStringLiteral("-d"),
                                            QStringLiteral("-q"), QStringLiteral("--")} + paths,
                                false, [this](Command& c, const StepResult& cleaned) { finishWithStep(c, cleaned); });
                    };
                    const QStringList tracked = nulSeparated(listed.standardOutput);
                    // With nothing tracked, the checkout has to be skipped, and an empty result
                    // with exit code 0 takes its place so that `clean` goes ahead. A branch
                    // without commits comes this way, as the unstaging took the paths out of the
                    // index.
                    if (tracked.isEmpty()) {
                        clean(c, StepResult{0, {}, {}, false, false});
                        return;
                    }
                    runStep(c, QStringList{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--")} + tracked,
                            false, clean);
                });
    });
}

// Takes full ref names, as the `branches` operation lists them, so that a local branch "origin/x"
// and the remote branch of the same short name cannot be confused.
void CorvelHelperGitService::checkout(Command& command, const QString& branch)
{
    const QString localPrefix = QStringLiteral("refs/heads/");
    const QString remotePrefix = QStringLiteral("refs/remotes/");
    const auto switchTo = [this](Command& c, const QString& name) {
        // A full "refs/heads/x" would detach HEAD: a local branch is switched to by name.
        runStep(c, {QStringLiteral("switch"), QStringLiteral("--end-of-options"), name}, false,
                [this](Command& c, const StepResult& step) { finishWithStep(c, step); });
    };
    // The size test refuses a bare "refs/heads/" with no name behind it. "refs/heads/fix/a" is
    // switched to as "fix/a".
    if (branch.startsWith(localPrefix) && branch.size() > localPrefix.size()) {
        switchTo(command, branch.mid(localPrefix.size()));
        return;
    }
    if (!branch.startsWith(remotePrefix) || branch.size() == remotePrefix.size()) {
        fail(command, QStringLiteral("Git received an invalid branch name."));
        return;
    }
    // A remote branch is worked on through a local branch that tracks it.
    runStep(command, {QStringLiteral("remote")}, true, [this, branch, remotePrefix, switchTo](Command& c, const StepResult& remotes) {
        if (!remotes.succeeded()) {
            finishWithStep(c, remotes);
            return;
        }
        const QString shortName = branch.mid(remotePrefix.size());
        QString local;
        // The remotes are asked for because the first slash need not end the remote's name, which
        // may hold one itself. With the remote "origin", "origin/fix/a" gives the local name
        // "fix/a".
        for (const QString& remote : QString::fromUtf8(remotes.standardOutput).split(u'\n', Qt::SkipEmptyParts)) {
            const QString prefix = remote.trimmed() + u'/';
            if (shortName.startsWith(prefix) && shortName.size() > prefix.size() && prefix.size() > local.size()) {
                local = shortName.mid(prefix.size());
            }
        }
        // No remote of this repository fits the name, so there is no telling which part of it is
        // the branch.
        if (local.isEmpty()) {
            fail(c, QStringLiteral("Git received an invalid branch name."));
            return;
        }
        runStep(c, {QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                    QStringLiteral("refs/heads/") + local},
                true, [this, branch, local, switchTo](Command& c, const StepResult& exists) {
                    // A local branch of that name is used as it is, with its own commits and
                    // upstream; `switch -c` would refuse to create it again.
                    if (exists.succeeded()) {
                        switchTo(c, local);
                        return;
                    }
                    runStep(c,
                            {QStringLiteral("switch"), QStringLiteral("--track"), QStringLiteral("-c"), local,
                             QStringLiteral("--end-of-options"), branch},
                            false, [this](Command& c, const StepResult& step) { finishWithStep(c, step); });
                });
    });
}

// A merge that stops on conflicts counts as a result and not as an error, so a failed merge is
// looked into before it is reported. On success and on conflicts the reply's output is a JSON text
// with Git's output and the list of conflicting files.
void CorvelHelperGitService::merge(Command& command, const QString& branch)
{
    if (branch.isEmpty()) {
        fail(command, QStringLiteral("Git received an invalid branch name."));
        return;
    }
    runStep(command, {QStringLiteral("merge"), QStringLiteral("--no-edit"), QStringLiteral("--end-of-options"), branch},
            false, [this](Command& c, const StepResult& merged) {
                const auto payload = [](const QByteArray& output, const QStringList& conflicts) {
                    CorvelHelperRecords::GitMergePayload made{QString::fromUtf8(output), conflicts};
                    return QJsonDocument(made.toJson()).toJson(QJsonDocument::Compact);
                };
                if (merged.succeeded()) {
                    finish(c, true, 0, payload(merged.standardOutput, {}), {});
                    return;
                }
                // Stopped on conflicts when MERGE_HEAD is there; anything else is an error.
                runStep(c, {QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                            QStringLiteral("MERGE_HEAD")},
                        true, [this, merged, payload](Command& c, const StepResult& mergeHead) {
                            // Reports the merge's own failure and not that of this check, whose
                            // output would tell the user nothing.
                            if (!mergeHead.succeeded()) {
                                finishWithStep(c, merged);
                                return;
                            }
                            runStep(c,
                                    {QStringLiteral("diff"), QStringLiteral("--name-only"),
                                     QStringLiteral("--diff-filter=U"), QStringLiteral("-z")},
                                    true, [this, merged, payload](Command& c, const StepResult& conflicts) {
                                        if (!conflicts.succeeded()) {
                                            finishWithStep(c, conflicts);
                                            return;
                                        }
                                        // Answered with `ok` true although the exit code is the
                                        // merge's own and not 0; the client sees the conflicts in
                                        // the list of files.
                                        finish(c, true, merged.exitCode,
                                               payload(merged.standardOutput, nulSeparated(conflicts.standardOutput)),
                                               merged.standardError);
                                    });
                        });
            });
}

// The answer doubles as the Git subcommand that `continueOperation` runs with `--continue`. The
// rebase folders are tested first, because a stopped rebase can leave the marker of a merge or
// cherry-pick beside them.
QString CorvelHelperGitService::stoppedOperation(const QString& gitDirectory)
{
    const QDir folder(gitDirectory);
    // Not REBASE_HEAD: Git leaves it behind once a rebase has ended.
    for (const char* marker : {"rebase-merge", "rebase-apply"}) {
        if (QFileInfo::exists(folder.filePath(QString::fromLatin1(marker)))) {
            return QStringLiteral("rebase");
        }
    }
    if (QFileInfo::exists(folder.filePath(QStringLiteral("MERGE_HEAD")))) {
        return QStringLiteral("merge");
    }
    // A pick of several commits keeps its `sequencer` folder between commits, when
    // CHERRY_PICK_HEAD may be gone.
    if (QFileInfo::exists(folder.filePath(QStringLiteral("CHERRY_PICK_HEAD"))) ||
        QFileInfo::exists(folder.filePath(QStringLiteral("sequencer")))) {
        return QStringLiteral("cherry-pick");
    }
    return {};
}

// Finds out which operation has stopped, makes sure no conflict is left, puts the message in place
// and then continues. An empty message leaves the editor that changes nothing, so Git keeps its
// own text.
void CorvelHelperGitService::continueOperation(Command& command, const QString& message)
{
    // The absolute form is needed because the markers are looked up by the helper, whose current
    // folder is not the project: a plain ".git" would be sought in the wrong place.
    runStep(command, {QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, true,
            [this, message](Command& c, const StepResult& folder) {
                if (!folder.succeeded()) {
                    finishWithStep(c, folder);
                    return;
                }
                const QString operation = stoppedOperation(QString::fromUtf8(folder.standardOutput).trimmed());
                if (operation.isEmpty()) {
                    fail(c, QStringLiteral("No merge, rebase or cherry-pick is in progress."));
                    return;
                }
                runStep(c,
                        {QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("--diff-filter=U"),
                         QStringLiteral("-z")},
                        true, [this, operation, message](Command& c, const StepResult& unmerged) {
                            if (!unmerged.succeeded()) {
                                finishWithStep(c, unmerged);
                                return;
                            }
                            // Checked up front to give a clear sentence; Git would refuse to
                            // continue as well, in its own words.
                            if (!nulSeparated(unmerged.standardOutput).isEmpty()) {
                                fail(c, QStringLiteral("Resolve every conflict and mark it resolved before continuing."));
                                return;
                            }
                            if (!message.isEmpty() && !useMessage(c, message)) {
                                fail(c, QStringLiteral("Corvel Helper could not keep the commit message for Git."));
                                return;
                            }
                            // Git commits the step with the message; a rebase
                            // may stop again on the next commit's conflicts.
                            QStringList arguments{operation, QStringLiteral("--continue")};
                            // `merge` and `rebase` take no further option beside `--continue`
                            // here, so the extra one is added for the cherry-pick alone.
                            if (!message.isEmpty() && operation == QLatin1String("cherry-pick")) {
                                // Without a terminal it would keep its own message unasked.
                                arguments.append(QStringLiteral("--edit"));
                            }
                            runStep(c, arguments, false,
                                    [this](Command& c, const StepResult& continued) {
                                        // A failure exit can also mean that the next commit has
                                        // conflicts, so it is passed on to be told apart.
                                        if (continued.succeeded()) {
                                            finishWithStep(c, continued);
                                            return;
                                        }
                                        stoppedAgainOrFailed(c, continued);
                                    });
                        });
            });
}

bool CorvelHelperGitService::useMessage(Command& command, const QString& message)
{
    // The message is Git's editor's text: a file in a folder of this
    // command's own, named by a variable, so neither its text nor its path
    // is ever read by a shell as a command.
    command.scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvel-helper-message-XXXXXX"));
    // The folder could not be created, for example because the disk is full.
    if (!command.scratch->isValid()) {
        return false;
    }
    const QString path = command.scratch->filePath(QStringLiteral("MESSAGE"));
    QFile file(path);
    // The permissions are narrowed to the owner before the text is written, so it is not readable
    // by others even for a moment. The flush brings a write error to light here, before Git is
    // started.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(message.toUtf8() + '\n') < 0 || !file.flush()) {
        return false;
    }
    QProcessEnvironment environment = gitEnvironment();
    environment.insert(QStringLiteral("CORVEL_COMMIT_MESSAGE_FILE"), path);
    environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral("cat \"$CORVEL_COMMIT_MESSAGE_FILE\" >"));
    // Applies from the next step on. The file must last as long as that step, which it does, since
    // `scratch` is removed along with the command.
    command.environment = environment;
    return true;
}

void CorvelHelperGitService::stoppedAgainOrFailed(Command& command, const StepResult& continued)
{
    // Stopped on the conflicts of its next step, the operation goes on: not
    // an error, the status shows the new conflicts.
    runStep(command,
            {QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("--diff-filter=U"), QStringLiteral("-z")},
            true, [this, continued](Command& c, const StepResult& unmerged) {
                // The exit code stays the one of the continued operation, while `ok` is true.
                // Without unmerged files the failure was a real one and is reported as such below.
                if (unmerged.succeeded() && !nulSeparated(unmerged.standardOutput).isEmpty()) {
                    finish(c, true, continued.exitCode, continued.standardOutput, continued.standardError);
                    return;
                }
                finishWithStep(c, continued);
            });
}

// Checks HEAD first, since `git log` reports an error on a branch without commits. A second check
// then tells such a branch from a folder that is no repository.
void CorvelHelperGitService::history(Command& command, qint64 limit)
{
    if (limit < 1) {
        fail(command, QStringLiteral("The history limit must be a positive number."));
        return;
    }
    runStep(command, {QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"), QStringLiteral("HEAD")},
            true, [this, limit](Command& c, const StepResult& head) {
                if (!head.succeeded()) {
                    // A branch without commits has an empty history, not an error.
                    runStep(c, {QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, true,
                            [this](Command& c, const StepResult& repository) {
                                // Not a repository at all: this time the failure is real, and
                                // Git's message goes to the client.
                                if (!repository.succeeded()) {
                                    finishWithStep(c, repository);
                                    return;
                                }
                                finish(c, true, 0, {}, {});
                            });
                    return;
                }
                // Five fields per commit, each ended by a NUL: full hash, short hash, author name,
                // committer date and subject. Subjects may hold any printable character, so no
                // visible separator would do; a line break comes between two commits.
                runStep(c,
                        {QStringLiteral("log"), QStringLiteral("-n"), QString::number(limit), QStringLiteral("--no-color"),
                         QStringLiteral("--no-show-signature"),
                         QStringLiteral("--format=%H%x00%h%x00%an%x00%cI%x00%s%x00")},
                        true, [this](Command& c, const StepResult& log) { finishWithStep(c, log); });
            });
}

#include "moc_CorvelHelperGitService.cpp"
