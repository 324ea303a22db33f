// Git commands through "v1/git/command", their cancellation, and the
// GitHub account and Git identity requests.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "KoLogger.h"

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

namespace {

// A project-relative path: not empty, not absolute, no ".." piece, no
// control character.
bool isStrictProjectPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || CorvelExternalHelperClient::containsControlCharacter(path)) {
        return false;
    }
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    return !pieces.contains(u".."_s);
}

}  // namespace

QCoro::Task<CorvelExternalHelperClient::Result<QByteArray>> CorvelExternalHelperClient::runGitCommand(
    GitCommandRequest request, double timeoutSeconds)
{
    QPointer<CorvelExternalHelperClient> self = this;
    const auto reply = co_await send(makeRequest(u"v1/git/command"_s, u"POST"_s, timeoutSeconds, request.toJson()));
    if (!reply) {
        if (reply.error().isTimedOut()) {
            if (self) {
                co_await cancelGitRequest(request.requestID);
            }
            co_return tl::unexpected(
                CorvelExternalHelperError::gitFailed(u"The Git request timed out and was cancelled."_s));
        }
        co_return tl::unexpected(asHelperError(reply.error()));
    }
    if (const auto error = statusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    const std::optional<GitCommandResponse> response = decodeBody<GitCommandResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    if (!response->ok) {
        const QString stderrText = response->stderrText.trimmed();
        co_return tl::unexpected(CorvelExternalHelperError::gitFailed(
            !stderrText.isEmpty() ? stderrText
                                  : u"Git command failed (exit code "_s + QString::number(response->exitCode) + u")."_s));
    }
    co_return response->stdoutText.toUtf8();
}

QCoro::Task<void> CorvelExternalHelperClient::cancelGitRequest(QString requestID)
{
    const QJsonObject body{{"requestID"_L1, requestID}};
    const auto reply = co_await send(makeRequest(u"v1/python/stop"_s, u"POST"_s, 3.0, body));
    if (!reply) {
        ALog.log_warn(u"[Helper] Failed to cancel Git request "_s + requestID + u": "_s + reply.error().message());
    }
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::gitMarkResolved(QUrl projectURL,
                                                                                                 QString path)
{
    QPointer<CorvelExternalHelperClient> self = this;
    const auto gate = co_await requireHelperVersion(u"0.5.1"_s);
    if (!gate) {
        co_return tl::unexpected(gate.error());
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    if (!isStrictProjectPath(path)) {
        co_return tl::unexpected(CorvelExternalHelperError::gitFailed(u"Git received an invalid project path."_s));
    }
    GitCommandRequest request;
    request.projectPath = projectURL.toLocalFile();
    request.operation = u"stage"_s;
    request.paths = QStringList{path};
    request.requestID = makeRequestID();
    const auto output = co_await runGitCommand(request, 35.0);
    if (!output) {
        co_return tl::unexpected(output.error());
    }
    co_return Result<void>{};
}

// ---- GitHub -----------------------------------------------------------------------------

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::sendGitHubRequest(QString path, QString method, QMap<QString, QString> body,
                                              std::optional<double> timeoutSeconds)
{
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
    if (status && status->ok) {
        co_return *status;
    }
    const std::optional<HelperErrorResponse> error = decodeBody<HelperErrorResponse>(reply->body);
    if (error && !error->ok) {
        co_return tl::unexpected(CorvelExternalHelperError::githubFailed(
            error->stderrText.value_or(u"Corvel Helper could not complete the GitHub request"_s)));
    }
    co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::switchGitHubAccount(QString login)
{
    return sendGitHubRequest(u"v1/github/switch"_s, u"POST"_s, {{u"login"_s, login}}, 3.0);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::logoutGitHubAccount(QString login)
{
    return sendGitHubRequest(u"v1/github/logout"_s, u"POST"_s, {{u"login"_s, login}}, 3.0);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::GitHubAccountsStatus>>
CorvelExternalHelperClient::setGitIdentity(QString name, QString email)
{
    return sendGitHubRequest(u"v1/git/identity"_s, u"POST"_s, {{u"name"_s, name}, {u"email"_s, email}}, 3.0);
}
