// Git commands through "v1/git/command", their cancellation, and the
// GitHub account and Git identity requests.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

namespace {

using Operation = CorvelHelperProtocol::GitOperation;

// The one sentence given for a path that fails either check. It does not say which path failed.
const QString kInvalidPath = u"Git received an invalid project path."_s;

// Fills in what each Git request shares; callers add message, paths, branch or limit afterwards.
// The requestID is drawn here, once per request, because runGitCommand and the cancellation
// handler both use it to name the running command to the helper. A copy of the request therefore
// still refers to the same command. A URL that is not a local file gives an empty projectPath.
CorvelExternalHelperClient::GitCommandRequest gitRequest(const QUrl& projectURL, CorvelHelperProtocol::GitOperation operation)
{
    CorvelExternalHelperClient::GitCommandRequest request;
    request.projectPath = projectURL.toLocalFile();
    request.operation = operation;
    request.requestID = CorvelExternalHelperClient::makeRequestID();
    return request;
}

// The first failing path's sentence, or nothing when every path passes.
std::optional<QString> pathCheckFailure(const QStringList& paths, bool (*passes)(const QString&))
{
    // An empty list passes, since no path in it can fail. gitStage and gitDiscard return before
    // they reach this check with no paths.
    for (const QString& path : paths) {
        if (!passes(path)) {
            return kInvalidPath;
        }
    }
    return std::nullopt;
}

template <typename T>
using GitResult = CorvelExternalHelperClient::Result<T>;

// For operations whose caller only needs success or failure: the error is passed on unchanged and
// the printed bytes are dropped.
GitResult<void> dropOutput(const GitResult<QByteArray>& output)
{
    if (!output) {
        return tl::unexpected(output.error());
    }
    return {};
}

// For operations whose output is shown as text. The text is decoded but not trimmed, so a trailing
// line break from Git stays in it.
GitResult<QString> outputText(const GitResult<QByteArray>& output)
{
    if (!output) {
        return tl::unexpected(output.error());
    }
    return CorvelExternalHelperClient::gitOutputText(*output);
}

// The fields of a NUL-separated listing, empty ones kept, each decoded and
// trimmed (which also drops the line break after a group's last field).
QStringList nulFields(const QByteArray& output)
{
    QStringList fields;
    // Every field the formats ask for ends with a NUL: what follows the last
    // one is an unterminated (cut) field, not a value.
    QList<QByteArray> pieces = output.split('\0');
    // split returns at least one piece, even for empty output, so there is a last one to remove.
    // For example "a", NUL, "b", NUL, "cut" splits into three pieces and leaves "a" and "b"; empty
    // output leaves no fields at all.
    pieces.removeLast();
    for (const QByteArray& piece : std::as_const(pieces)) {
        fields.append(CorvelExternalHelperClient::gitOutputText(piece).trimmed());
    }
    return fields;
}

}  // namespace

// May run before, during or after the command. Without a handler, only the flag is set, and
// performGitOperation looks at that flag when it installs its handler. After the command has ended
// the handler is gone again, so a late call sends nothing.
void CorvelExternalHelperClient::GitCancellation::cancel()
{
    if (m_cancelled) {
        return;
    }
    // Set before the handler runs, so a second call, even one made from inside the handler,
    // returns at once and no second cancel request goes out.
    m_cancelled = true;
    if (m_handler) {
        m_handler();
    }
}

// The looser of the two checks: an absolute path or one with ".." still passes. gitStage uses it
// for both staging and unstaging.
bool CorvelExternalHelperClient::passesBasicPathCheck(const QString& path)
{
    return !path.isEmpty() && !containsControlCharacter(path);
}

// For operations that must stay below the project folder: discarding and marking as resolved. It
// adds two rules to the basic check, no leading slash and no ".." component.
bool CorvelExternalHelperClient::passesStrictPathCheck(const QString& path)
{
    if (!passesBasicPathCheck(path) || path.startsWith(u'/')) {
        return false;
    }
    // Whole components are compared, not substrings: "src/../x" fails, while "src/a..b" passes.
    // Doubled slashes give empty parts, which are skipped.
    return !path.split(u'/', Qt::SkipEmptyParts).contains(u".."_s);
}

QString CorvelExternalHelperClient::gitOutputText(const QByteArray& output)
{
    // Stateless, because each call gets a complete text: an incomplete sequence at the end is not
    // held back for a next call. Bytes that are not valid UTF-8 become replacement characters
    // instead of failing the decoding.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(output);
}

// Reads groups of four fields: full ref name, short name, current marker, upstream. The position
// of a field is its only meaning, which is why nulFields has to keep empty fields; dropping an
// empty upstream would shift each later group by one.
QList<CorvelExternalHelperClient::GitBranch> CorvelExternalHelperClient::parseGitBranches(const QByteArray& output)
{
    const QStringList fields = nulFields(output);
    QList<GitBranch> branches;
    // The condition asks for a whole group, so an incomplete one at the end is ignored. With 10
    // fields the loop reads the groups at 0 and 4 and stops at 8, since 8 + 3 is not below 10.
    for (qsizetype start = 0; start + 3 < fields.size(); start += 4) {
        const QString& fullName = fields.at(start);
        const QString& name = fields.at(start + 1);
        // A name such as "origin/HEAD" is the remote's pointer to its default branch, not a branch
        // of its own, so it is left out of the list.
        if (fullName.isEmpty() || name.endsWith("/HEAD"_L1)) {
            continue;
        }
        GitBranch branch;
        branch.fullName = fullName;
        branch.name = name;
        // Decided by the full name, because a short name like "origin/main" could also belong to a
        // local branch.
        branch.isRemote = fullName.startsWith("refs/remotes/"_L1);
        branch.isCurrent = fields.at(start + 2) == "*"_L1;
        // An empty field means that the branch has no upstream; the optional then stays unset
        // instead of holding an empty string.
        if (!fields.at(start + 3).isEmpty()) {
            branch.upstream = fields.at(start + 3);
        }
        branches.append(branch);
    }
    return branches;
}

// Reads groups of five fields, the first being the one that must not be empty. As in
// parseGitBranches, an incomplete last group is dropped, and the order of the output is kept.
QList<CorvelExternalHelperClient::GitCommit> CorvelExternalHelperClient::parseGitHistory(const QByteArray& output)
{
    const QStringList fields = nulFields(output);
    QList<GitCommit> commits;
    for (qsizetype start = 0; start + 4 < fields.size(); start += 5) {
        // An empty first field ends the whole list, whereas parseGitBranches only skips such a
        // group. Commits read up to here are still returned.
        if (fields.at(start).isEmpty()) {
            break;
        }
        commits.append(GitCommit{fields.at(start), fields.at(start + 1), fields.at(start + 2),
                                 GitCommit::parseDate(fields.at(start + 3)), fields.at(start + 4)});
    }
    return commits;
}

// Sends one request and reduces the ways it can fail to one error type: transport, HTTP status,
// unreadable body, and a Git command that itself failed. The request is taken by value because the
// coroutine still needs it after its first suspension, when the caller's object may be gone.
QCoro::Task<CorvelExternalHelperClient::Result<QByteArray>> CorvelExternalHelperClient::runGitCommand(
    GitCommandRequest request, double timeoutSeconds)
{
    // The client can be destroyed while the reply is pending. QPointer turns null in that case,
    // which is checked before another member call is made.
    QPointer<CorvelExternalHelperClient> self = this;
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::gitCommand, timeoutSeconds, request.toJson()));
    if (!reply) {
        if (reply.error().isTimedOut()) {
            if (self) {
                // Giving up on the reply does not stop the command in the helper, so it is asked
                // to stop before the timeout is reported. The wait for that answer has its own
                // limit of 3 seconds.
                co_await cancelGitRequest(request.requestID);
            }
            co_return tl::unexpected(
                CorvelExternalHelperError::gitFailed(u"The Git request timed out and was cancelled."_s));
        }
        co_return tl::unexpected(asHelperError(reply.error()));
    }
    // Checked before the body is decoded, so a bad status is reported as such and not as an
    // invalid response.
    if (const auto error = statusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    const std::optional<GitCommandResponse> response = decodeBody<GitCommandResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    if (!response->ok) {
        // Git's own words are preferred. Only when stderr holds nothing but whitespace does the
        // message fall back to the exit code, as in "Git command failed (exit code 128)".
        const QString stderrText = response->stderrText.trimmed();
        co_return tl::unexpected(CorvelExternalHelperError::gitFailed(
            !stderrText.isEmpty() ? stderrText
                                  : u"Git command failed (exit code "_s + QString::number(response->exitCode) + u")."_s));
    }
    // Turned back into bytes because the parsers split on NUL and decode each field themselves.
    co_return response->stdoutText.toUtf8();
}

// A failure here is only logged: the caller already has its own outcome to report, a timeout or a
// cancellation. The helper finds the command by requestID, which has to be the one sent with it.
QCoro::Task<void> CorvelExternalHelperClient::cancelGitRequest(QString requestID)
{
    const QJsonObject body{{"requestID"_L1, requestID}};
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::pythonStop, 3.0, body));
    if (!reply) {
        ALog.log_warn(u"[Helper] Failed to cancel Git request "_s + requestID + u": "_s + reply.error().message());
    }
}

void CorvelExternalHelperClient::cancelGitRequestInBackground(const GitCommandRequest& request)
{
    // Not awaited: the cancelling side never waits for the helper.
    cancelGitRequest(request.requestID);
}

// The path that each Git operation takes: version gate, argument check, cancellation handler,
// command. The first two return before a handler is installed, so they leave the cancellation
// object as it was. An operation passes nullopt for a gate or check it does not need.
QCoro::Task<CorvelExternalHelperClient::Result<QByteArray>> CorvelExternalHelperClient::performGitOperation(
    std::optional<QString> minimumVersion, std::optional<QString> checkFailure, GitCommandRequest request,
    double timeoutSeconds, GitCancellationPointer cancellation)
{
    QPointer<CorvelExternalHelperClient> self = this;
    if (minimumVersion) {
        const auto gate = co_await requireHelperVersion(*minimumVersion);
        if (!gate) {
            co_return tl::unexpected(gate.error());
        }
        // The gate suspended this coroutine, so the client may be gone; runGitCommand below is a
        // member call and needs it alive.
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
    }
    // The caller worked out this failure beforehand, but it is reported only here, after the gate.
    // With an old helper and a bad path, the version error is the one returned.
    if (checkFailure) {
        co_return tl::unexpected(CorvelExternalHelperError::gitFailed(*checkFailure));
    }
    if (cancellation) {
        // Captures a copy of the request and a guarded pointer, so it does not depend on this
        // coroutine's frame or on the client still existing when cancel() calls it.
        cancellation->m_handler = [self, request] {
            if (self) {
                self->cancelGitRequestInBackground(request);
            }
        };
        // A cancel() made earlier, for example during the version gate, found no handler and only
        // set the flag. It is acted on here, as no second call would run the handler.
        if (cancellation->m_cancelled) {
            cancellation->m_handler();
        }
    }
    auto output = co_await runGitCommand(request, timeoutSeconds);
    if (cancellation) {
        // The command has ended, so its ID must not be cancelled any more. Clearing the handler
        // also releases the request copy it holds.
        cancellation->m_handler = nullptr;
    }
    co_return output;
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitInitialize(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return dropOutput(co_await performGitOperation(std::nullopt, std::nullopt, gitRequest(projectURL, Operation::initialize),
                                                      35, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::GitChange>>>
CorvelExternalHelperClient::gitStatus(QUrl projectURL, GitCancellationPointer cancellation)
{
    const auto output =
        co_await performGitOperation(std::nullopt, std::nullopt, gitRequest(projectURL, Operation::status), 20, cancellation);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    co_return parseGitStatus(*output);
}

// The trimmed message is what is sent, and also what is checked, so a message of spaces only is
// refused without a command being run. The rule holds for amend too.
QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitCommit(
    QUrl projectURL, QString message, bool amend, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::commit);
    request.message = message.trimmed();
    request.amend = amend;
    std::optional<QString> failure;
    if (request.message->isEmpty()) {
        failure = u"Enter a commit message first."_s;
    }
    co_return outputText(co_await performGitOperation(std::nullopt, failure, request, 65, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitStage(
    QUrl projectURL, QStringList paths, bool staged, GitCancellationPointer cancellation)
{
    // Nothing to do counts as success: no request is sent, and the cancellation object is not
    // touched.
    if (paths.isEmpty()) {
        co_return Result<void>{};
    }
    GitCommandRequest request = gitRequest(projectURL, staged ? Operation::stage : Operation::unstage);
    request.paths = paths;
    co_return dropOutput(co_await performGitOperation(std::nullopt, pathCheckFailure(paths, &passesBasicPathCheck),
                                                      request, 35, cancellation));
}

// Git marks a conflict as resolved by staging the file, so this sends the same operation as
// gitStage. It differs in asking for helper 0.5.1 and in using the strict path check, which also
// refuses an empty path.
QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitMarkResolved(
    QUrl projectURL, QString path, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::stage);
    request.paths = QStringList{path};
    const std::optional<QString> failure = pathCheckFailure(*request.paths, &passesStrictPathCheck);
    co_return dropOutput(co_await performGitOperation(u"0.5.1"_s, failure, request, 35, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitDiscard(
    QUrl projectURL, QStringList paths, GitCancellationPointer cancellation)
{
    // As in gitStage, an empty list succeeds without a request, so a discard with no paths does
    // not reach the helper.
    if (paths.isEmpty()) {
        co_return Result<void>{};
    }
    GitCommandRequest request = gitRequest(projectURL, Operation::discard);
    request.paths = paths;
    co_return dropOutput(co_await performGitOperation(std::nullopt, pathCheckFailure(paths, &passesStrictPathCheck),
                                                      request, 65, cancellation));
}

// The 605 second limit is shared by the operations that may transfer a lot or run long, such as
// fetch, pull, merge and clone; local ones get between 20 and 65.
QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitPush(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return outputText(
        co_await performGitOperation(std::nullopt, std::nullopt, gitRequest(projectURL, Operation::push), 605, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitFetch(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return outputText(
        co_await performGitOperation(u"0.5.0"_s, std::nullopt, gitRequest(projectURL, Operation::fetch), 605, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitPull(
    QUrl projectURL, bool rebase, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::pull);
    request.rebase = rebase;
    co_return outputText(co_await performGitOperation(u"0.5.0"_s, std::nullopt, request, 605, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::GitBranch>>>
CorvelExternalHelperClient::gitBranches(QUrl projectURL, GitCancellationPointer cancellation)
{
    const auto output =
        co_await performGitOperation(u"0.5.0"_s, std::nullopt, gitRequest(projectURL, Operation::branches), 35, cancellation);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    co_return parseGitBranches(*output);
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitCheckout(
    QUrl projectURL, GitBranch branch, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::checkout);
    // The full ref name is sent, not the short one, so that a remote branch and a local branch
    // with the same short name stay apart.
    request.branch = branch.fullName;
    co_return outputText(co_await performGitOperation(u"0.5.0"_s, std::nullopt, request, 65, cancellation));
}

// Unlike checkout and merge, this takes the plain name as typed, since no ref exists yet. It is
// not checked on this side; a name that Git refuses comes back as a failed command.
QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitCreateBranch(
    QUrl projectURL, QString name, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::createBranch);
    request.branch = name;
    co_return outputText(co_await performGitOperation(u"0.5.0"_s, std::nullopt, request, 65, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitMergePayload>>
CorvelExternalHelperClient::gitMerge(QUrl projectURL, GitBranch branch, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::merge);
    request.branch = branch.fullName;
    const auto output = co_await performGitOperation(u"0.5.0"_s, std::nullopt, request, 605, cancellation);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    // For a merge, the command's output is itself a JSON document. Output that does not decode is
    // an invalid response, even though the command reported success.
    const std::optional<GitMergePayload> payload = decodeBody<GitMergePayload>(*output);
    if (!payload) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return *payload;
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitMergeAbort(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return outputText(co_await performGitOperation(u"0.5.0"_s, std::nullopt, gitRequest(projectURL, Operation::mergeAbort),
                                                      65, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitRebaseAbort(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return outputText(co_await performGitOperation(u"0.5.1"_s, std::nullopt,
                                                      gitRequest(projectURL, Operation::rebaseAbort), 65, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitCherryPickAbort(
    QUrl projectURL, GitCancellationPointer cancellation)
{
    co_return outputText(co_await performGitOperation(u"0.5.1"_s, std::nullopt,
                                                      gitRequest(projectURL, Operation::cherryPickAbort), 65, cancellation));
}

// Continues whichever operation has stopped. An empty message leaves request.message unset instead
// of sending an empty text, unlike gitCommit, where an empty message is an error.
QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitContinueOperation(
    QUrl projectURL, QString message, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::continueStopped);
    const QString trimmed = message.trimmed();
    if (!trimmed.isEmpty()) {
        request.message = trimmed;
    }
    // A rebase commits one step after another: as long as a push may take.
    co_return outputText(co_await performGitOperation(u"0.5.1"_s, std::nullopt, request, 605, cancellation));
}

QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::GitCommit>>>
CorvelExternalHelperClient::gitHistory(QUrl projectURL, qint64 limit, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::history);
    request.limit = limit;
    const auto output = co_await performGitOperation(std::nullopt, std::nullopt, request, 35, cancellation);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    co_return parseGitHistory(*output);
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitCommitDiff(
    QUrl projectURL, QString hash, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::commitDiff);
    request.hash = hash;
    co_return outputText(co_await performGitOperation(std::nullopt, std::nullopt, request, 65, cancellation));
}

// The file's text in the last commit, for comparison in the editor. The path goes into the same
// list field that staging uses, with one entry.
QCoro::Task<CorvelExternalHelperClient::Result<QString>> CorvelExternalHelperClient::gitFileAtHead(
    QUrl projectURL, QString path, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::fileAtHead);
    request.paths = QStringList{path};
    const auto output = co_await performGitOperation(std::nullopt, std::nullopt, request, 35, cancellation);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    // A NUL byte is taken as the sign of a binary file. This has to be tested on the raw bytes,
    // before they are decoded to text.
    if (output->contains('\0')) {
        co_return tl::unexpected(
            CorvelExternalHelperError::gitFailed(u"Binary files cannot be compared in the editor."_s));
    }
    co_return gitOutputText(*output);
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitClone(
    QUrl projectURL, QString remoteURL, QUrl destinationURL, GitCancellationPointer cancellation)
{
    GitCommandRequest request = gitRequest(projectURL, Operation::clone);
    const QString remote = remoteURL.trimmed();
    // Cleaning removes a trailing slash, so fileName() below yields the folder's name; for a path
    // that ends in a slash it would be empty.
    const QString destination = QDir::cleanPath(destinationURL.toLocalFile());
    std::optional<QString> failure;
    // Only emptiness and control characters are refused here; whether the address leads to a
    // repository is left to Git. If this fails, the destination is not looked at, so one problem
    // is reported at a time. The isSymLink test is needed because exists() follows links and is
    // false for a link whose target is missing.
    if (remote.isEmpty() || containsControlCharacter(remote)) {
        failure = u"Enter a valid repository URL."_s;
    } else if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
        failure = u"A file or folder named "_s + QFileInfo(destination).fileName() + u" already exists."_s;
    }
    request.remoteURL = remote;
    request.destinationPath = destination;
    co_return dropOutput(co_await performGitOperation(std::nullopt, failure, request, 605, cancellation));
}

// ---- GitHub -----------------------------------------------------------------------------

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::sendGitHubRequest(QString path, QString method, QMap<QString, QString> body,
                                              std::optional<double> timeoutSeconds)
{
    // Stays unset for GET, so such a request has no body and the map is ignored. With another
    // method an empty map still sends an empty JSON object.
    std::optional<QJsonObject> json;
    if (method != "GET"_L1) {
        json = QJsonObject();
        for (auto it = body.cbegin(); it != body.cend(); ++it) {
            json->insert(it.key(), it.value());
        }
    }
    const auto reply = co_await send(makeRequest(path, method, timeoutSeconds.value_or(timeout), json));
    if (!reply) {
        co_return tl::unexpected(asHelperError(reply.error()));
    }
    if (const auto error = statusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    const std::optional<GitHubAccountsStatus> status = decodeBody<GitHubAccountsStatus>(reply->body);
    // A body that decodes but says ok is false goes on to the error form below instead of being
    // returned as a status.
    if (status && status->ok) {
        co_return *status;
    }
    const std::optional<HelperErrorResponse> error = decodeBody<HelperErrorResponse>(reply->body);
    // Only an explicit ok of false counts as the helper's refusal. A body that fits neither form
    // is reported as an invalid response.
    if (error && !error->ok) {
        co_return tl::unexpected(CorvelExternalHelperError::githubFailed(
            error->stderrText.value_or(u"Corvel Helper could not complete the GitHub request"_s)));
    }
    co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
}

// Answers with the accounts status that follows the request, so the caller can refresh from the
// result. This is no coroutine itself: it hands on the task of sendGitHubRequest, as the next two
// do.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::switchGitHubAccount(QString login)
{
    return sendGitHubRequest(CorvelHelperProtocol::path(CorvelHelperRoute::githubSwitch), u"POST"_s, {{u"login"_s, login}}, 3.0);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::logoutGitHubAccount(QString login)
{
    return sendGitHubRequest(CorvelHelperProtocol::path(CorvelHelperRoute::githubLogout), u"POST"_s, {{u"login"_s, login}}, 3.0);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::setGitIdentity(QString name, QString email)
{
    return sendGitHubRequest(CorvelHelperProtocol::path(CorvelHelperRoute::gitIdentity), u"POST"_s,
                             {{u"name"_s, name}, {u"email"_s, email}}, 3.0);
}
