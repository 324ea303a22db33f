// Docker, Google Cloud, AWS and Azure requests, and the language-feature
// request of the editors.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QJsonDocument>
#include <QThreadPool>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;
using Client = CorvelExternalHelperClient;

namespace {

// The comparison is exact and case-sensitive: "AWS" gives the AWS error, while any other text,
// "aws" included, falls through to the Azure one. A third provider would need its own branch here.
CorvelExternalHelperError providerFailure(const QString& provider, const QString& message)
{
    return provider == "AWS"_L1 ? CorvelExternalHelperError::awsFailed(message)
                                : CorvelExternalHelperError::azureFailed(message);
}

// Turns the optional error of statusError into a Result, so that callers can return it with the
// same check as their other steps. The provider name goes into the message too, as in "Azure
// Services requires Corvel Helper 0.3.2 or later."
Client::Result<void> validateProviderResponseStatus(qint64 status, const QString& provider)
{
    if (const auto error = statusError(
            status, providerFailure(provider, provider + u" Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again."_s))) {
        return tl::unexpected(*error);
    }
    return {};
}

// Rows of a Google Cloud list into the records the browser shows.
std::optional<Client::GCloudProject> toRecord(const Client::GCloudProject& row)
{
    // Projects need no conversion, since the decoded row is already the record. The overload
    // exists so that fetchGCloudList can call toRecord for this type as well, and it never drops a
    // row.
    return row;
}
std::optional<Client::GCloudRunService> toRecord(const Client::GCloudRunRow& row)
{
    // An empty optional from any of these overloads makes fetchGCloudList leave the row out
    // without failing the list.
    return Client::GCloudRunService::fromRow(row);
}
std::optional<Client::GCloudComputeInstance> toRecord(const Client::GCloudComputeRow& row)
{
    return Client::GCloudComputeInstance::fromRow(row);
}
std::optional<Client::GCloudSQLInstance> toRecord(const Client::GCloudSQLRow& row)
{
    return Client::GCloudSQLInstance::fromRow(row);
}

}  // namespace

// dockerContainerAction uses this word twice, as the "operation" value of the request and inside
// the fallback error text, so a changed word alters both.
QString Client::dockerOperationWord(DockerContainerOperation operation)
{
    return CorvelHelperProtocol::word(operation);
}

// ---- Docker ---------------------------------------------------------------------------

namespace {

// Shared by dockerRequest and dockerStatus, so both report an unsuitable status with the same
// Docker message. An empty optional means the caller may go on to the body.
std::optional<CorvelExternalHelperError> dockerStatusError(qint64 status)
{
    return statusError(status, CorvelExternalHelperError::dockerFailed(
                                   u"Docker Services requires Corvel Helper 0.3.2 or later. Update the Helper, then click Check Again."_s));
}

}  // namespace

// Success here means only that the reply arrived, passed the status check and could be decoded.
// The command itself may still have failed, so the caller has to look at ok and exitCode. The
// parameters are taken by value because the coroutine goes on using them after the caller's own
// temporaries may be gone.
QCoro::Task<Client::Result<Client::DockerCommandResponse>> Client::dockerRequest(QString path, QJsonObject body,
                                                                                 double timeoutSeconds)
{
    const auto reply = co_await send(makeRequest(path, u"POST"_s, timeoutSeconds, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // The status is checked before the body is decoded, so a refused request reports its status
    // and not a decoding error.
    if (const auto error = dockerStatusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    co_return decodeBodyOrError<DockerCommandResponse>(reply->body);
}

QCoro::Task<Client::Result<Client::DockerSnapshot>> Client::dockerStatus(QUrl projectURL)
{
    // The status text comes as bytes after the reply's JSON (an older
    // helper writes it inside).
    const QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()}, {"output"_L1, "bytes"_L1}};
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::dockerStatus, 65.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto error = dockerStatusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    // The reply of a large inventory is a megabyte: it is decoded, and its
    // thousands of rows read and sorted, on a worker, not the UI thread. The
    // snapshot is moved out to the caller: no copy is left in a future's
    // results for the UI thread to free.
    auto snapshot = std::make_shared<std::optional<Result<DockerSnapshot>>>();
    // This future carries no value and only signals that the worker is done; the result travels
    // through the shared snapshot slot. Both the coroutine and the worker hold that slot, so it
    // stays valid whichever of them lets go first.
    QFutureInterface<void> reading;
    reading.reportStarted();
    const QFuture<void> parsed = reading.future();
    // The worker gets its own handles and bytes by value and touches nothing in the coroutine's
    // frame. The lambda is mutable because reportFinished changes the captured interface.
    QThreadPool::globalInstance()->start([reading, snapshot, bytes = reply->body]() mutable {
        *snapshot = DockerSnapshot::fromStatusBody(bytes);
        // This must come after the slot is written: finishing the future lets the coroutine
        // continue, and it then reads the slot without any lock or check.
        reading.reportFinished();
    });
    co_await parsed;
    // The first dereference goes through the shared pointer, the second through the optional,
    // which is filled by now because the await ended. What is moved out is the whole Result, so a
    // parsing error reaches the caller the same way as a snapshot.
    co_return std::move(**snapshot);
}

QCoro::Task<Client::Result<void>> Client::dockerContainerAction(DockerContainerOperation operation,
                                                                QString containerID, QUrl projectURL)
{
    // The pattern is anchored, so the whole identifier must be 12 to 64 hexadecimal digits.
    // "3f2a9c0b7d1e" passes with 12, while "deadbeef" with 8 and a name such as "web-1" are turned
    // down before any request is sent. Being static, the expression is built once and reused.
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern(u"[A-Fa-f0-9]{12,64}"_s));
    if (!identifier.match(containerID).hasMatch()) {
        co_return tl::unexpected(
            CorvelExternalHelperError::dockerFailed(u"Docker returned an invalid container identifier."_s));
    }
    const QString word = dockerOperationWord(operation);
    const QJsonObject body{
        {"projectPath"_L1, projectURL.toLocalFile()}, {"operation"_L1, word}, {"containerID"_L1, containerID}};
    const auto response = co_await dockerRequest(CorvelHelperProtocol::path(CorvelHelperRoute::dockerContainer), body, 125.0);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    // Both conditions are needed: a reply with ok set but an exit code of 1 still counts as a
    // failure.
    if (response->ok && response->exitCode == 0) {
        co_return Result<void>{};
    }
    // Text taken from the reply wins. Only when it is empty is a sentence built from the operation
    // word; a word of "stop" would give "Docker could not stop this container."
    const QString text = CorvelHelperRecords::dockerFailureText(*response);
    co_return tl::unexpected(CorvelExternalHelperError::dockerFailed(
        !text.isEmpty() ? text : u"Docker could not "_s + word + u" this container."_s));
}

// ---- Cloud command paths --------------------------------------------------------------

QCoro::Task<Client::Result<Client::DockerCommandResponse>> Client::checkedCommand(
    QString method, QString path, std::optional<QJsonObject> body, double timeoutSeconds,
    std::function<Result<void>(qint64)> statusCheck, std::function<CorvelExternalHelperError(QString)> failure,
    QString fallback)
{
    // The common path of the cloud commands: send, check the status, decode, then judge the
    // command's own outcome. The two callables supply what differs between providers, namely how a
    // status is judged and which kind of error a failed command becomes.
    const auto reply = co_await send(makeRequest(path, method, timeoutSeconds, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto checked = statusCheck(reply->response.statusCode); !checked) {
        co_return tl::unexpected(checked.error());
    }
    const auto response = decodeBodyOrError<DockerCommandResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    if (response->ok && response->exitCode == 0) {
        co_return *response;
    }
    // The error output is preferred, then the standard output, then the fallback. With an empty
    // stderr and "quota exceeded" on stdout, the error carries "quota exceeded".
    co_return tl::unexpected(failure(firstNonBlank({response->stderrText, response->stdoutText}).value_or(fallback)));
}

QCoro::Task<Client::Result<Client::DockerCommandResponse>> Client::gcloudCommand(QString method, QString path,
                                                                                 std::optional<QJsonObject> body,
                                                                                 double timeoutSeconds)
{
    // This function is not a coroutine itself; it hands back the task of checkedCommand. That is
    // sound because the arguments are moved into that coroutine's own parameters, so nothing
    // refers to this frame after it returns.
    return checkedCommand(std::move(method), std::move(path), std::move(body), timeoutSeconds,
                          &Client::validateGCloudResponseStatus, &CorvelExternalHelperError::gcloudFailed,
                          u"Google Cloud CLI command failed."_s);
}

QCoro::Task<Client::Result<void>> Client::cloudCommand(QString method, QString path, std::optional<QJsonObject> body,
                                                       QString provider, double timeoutSeconds)
{
    // Both lambdas capture the provider by value, keeping each callable independent of this
    // function's parameter.
    const auto response = co_await checkedCommand(
        std::move(method), std::move(path), std::move(body), timeoutSeconds,
        [provider](qint64 status) { return validateProviderResponseStatus(status, provider); },
        [provider](QString message) { return providerFailure(provider, message); }, u"Command failed."_s);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    // The command's output is dropped here, as callers learn only whether it succeeded.
    co_return Result<void>{};
}

// ---- Google Cloud ---------------------------------------------------------------------

QCoro::Task<Client::Result<Client::GCloudStatus>> Client::fetchGCloudStatus()
{
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::gcloudStatus, 35.0));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto checked = validateGCloudResponseStatus(reply->response.statusCode); !checked) {
        co_return tl::unexpected(checked.error());
    }
    // The body is a status record and not a command response, so there is no exit code to check
    // and gcloudCommand is not used.
    co_return decodeBodyOrError<GCloudStatus>(reply->body);
}

// Row is the type decoded from the command's output and Record the type returned. The toRecord
// overload is chosen by Row, and Record needs a name member for the sort. An overload for a new
// row type belongs above this template, where the call can find it.
template <typename Row, typename Record>
QCoro::Task<Client::Result<QList<Record>>> Client::fetchGCloudList(QString path)
{
    const auto response = co_await gcloudCommand(u"GET"_s, path, std::nullopt, 125.0);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    // Two layers of JSON are involved: gcloudCommand has decoded the reply, and its stdoutText is
    // itself a JSON text holding the rows. If that text cannot be parsed or read as rows, the
    // whole call fails and no partial list is returned.
    QList<Row> rows;
    const auto json = KoJson::parse(response->stdoutText.toUtf8());
    if (!json || !CorvelHelperJson::read(*json, rows)) {
        co_return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    QList<Record> records;
    for (const Row& row : rows) {
        // Rows without a record are skipped, so five rows of which one converts to nothing give
        // four records.
        if (std::optional<Record> record = toRecord(row)) {
            records.append(std::move(*record));
        }
    }
    // The sort is stable, so records whose names compare equal keep the order in which the command
    // listed them.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return CorvelHelperRecords::localizedStandardCompare(a.name, b.name) < 0;
    });
    co_return records;
}

QCoro::Task<Client::Result<QList<Client::GCloudProject>>> Client::fetchGCloudProjects()
{
    // Row and Record are the same type here, so rows pass through unchanged and are only sorted.
    return fetchGCloudList<GCloudProject, GCloudProject>(CorvelHelperProtocol::path(CorvelHelperRoute::gcloudProjects));
}

QCoro::Task<Client::Result<QList<Client::GCloudRunService>>> Client::fetchGCloudRunServices()
{
    return fetchGCloudList<GCloudRunRow, GCloudRunService>(CorvelHelperProtocol::path(CorvelHelperRoute::gcloudRunServices));
}

QCoro::Task<Client::Result<QList<Client::GCloudComputeInstance>>> Client::fetchGCloudComputeInstances()
{
    return fetchGCloudList<GCloudComputeRow, GCloudComputeInstance>(CorvelHelperProtocol::path(CorvelHelperRoute::gcloudComputeInstances));
}

QCoro::Task<Client::Result<QList<Client::GCloudSQLInstance>>> Client::fetchGCloudSQLInstances()
{
    return fetchGCloudList<GCloudSQLRow, GCloudSQLInstance>(CorvelHelperProtocol::path(CorvelHelperRoute::gcloudSQLInstances));
}

QCoro::Task<Client::Result<void>> Client::selectGCloudProject(QString projectID)
{
    const QJsonObject body{{"projectID"_L1, projectID}};
    const auto response = co_await gcloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::gcloudSelectProject), body, 65.0);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    co_return Result<void>{};
}

// ---- AWS and Azure --------------------------------------------------------------------

QCoro::Task<Client::Result<Client::AWSStatus>> Client::fetchAWSStatus(std::optional<QString> profile,
                                                                      std::optional<QString> region)
{
    const auto reply =
        co_await send(makeRequest(CorvelHelperRoute::awsStatus, 65.0, makeAWSRequestBody(profile, region)));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // The name must be spelled exactly like this, because providerFailure compares it to choose
    // the AWS error.
    if (const auto checked = validateProviderResponseStatus(reply->response.statusCode, u"AWS"_s); !checked) {
        co_return tl::unexpected(checked.error());
    }
    co_return decodeBodyOrError<AWSStatus>(reply->body);
}

QCoro::Task<Client::Result<Client::AzureStatus>> Client::fetchAzureStatus()
{
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::azureStatus, 65.0));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto checked = validateProviderResponseStatus(reply->response.statusCode, u"Azure"_s); !checked) {
        co_return tl::unexpected(checked.error());
    }
    co_return decodeBodyOrError<AzureStatus>(reply->body);
}

QCoro::Task<Client::Result<QList<Client::CloudResource>>> Client::fetchCloudResources(QString method, QString path,
                                                                                      std::optional<QJsonObject> body,
                                                                                      QString provider)
{
    // One path serves both providers: the caller supplies method, route and body, and the provider
    // string only decides which error a failure becomes.
    const auto reply = co_await send(makeRequest(path, method, 125.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto checked = validateProviderResponseStatus(reply->response.statusCode, provider); !checked) {
        co_return tl::unexpected(checked.error());
    }
    const auto list = decodeBodyOrError<CloudResourceListResponse>(reply->body);
    if (!list) {
        co_return tl::unexpected(list.error());
    }
    // A reply can be well formed and still report a failure. The fallback text steps in only when
    // the message is absent; one that is present is passed on as it stands.
    if (!list->ok) {
        co_return tl::unexpected(providerFailure(provider, list->message.value_or(u"Resource discovery failed."_s)));
    }
    // Resources keep the order of the reply, unlike the Google Cloud lists, which are sorted by
    // name.
    co_return list->resources;
}

QCoro::Task<Client::Result<void>> Client::selectAzureSubscription(QString subscriptionID)
{
    return cloudCommand(u"POST"_s, CorvelHelperProtocol::path(CorvelHelperRoute::azureSelectSubscription),
                        QJsonObject{{"subscriptionID"_L1, subscriptionID}}, u"Azure"_s, 65.0);
}

// ---- Language features ------------------------------------------------------------------

QCoro::Task<Client::Result<Client::LanguageFeatureResult>> Client::requestLanguageFeature(
    QUrl projectURL, QUrl fileURL, QString content, qint64 line, qint64 column, QString feature,
    std::optional<QString> newName, std::optional<QString> customInterpreterPath)
{
    // Both URLs have to be local file URLs, since toLocalFile gives an empty string for other
    // schemes. The line and column are sent on unchanged, with no conversion between counting
    // bases.
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()},
                     {"filePath"_L1, fileURL.toLocalFile()},
                     {"content"_L1, content},
                     {"line"_L1, line},
                     {"column"_L1, column},
                     {"feature"_L1, feature}};
    // These two are std::optional values, which the initializer list above cannot take, so they
    // are added separately.
    put(body, "newName"_L1, newName);
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::projectLanguageFeature, 35.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto error = statusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    // decodeBody yields an optional without a reason for the failure, hence the general
    // invalidResponse error below.
    const std::optional<LanguageFeatureResult> result = decodeBody<LanguageFeatureResult>(reply->body);
    if (!result) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return *result;
}
