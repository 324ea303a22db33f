/*
 * Talks to the helper through a socket transport, and separately asks an HTTPS channel for the
 * newest helper release. Helper calls build a request with makeRequest, await it in send, map the
 * HTTP status to an error and then decode the body. send and fetchStatus keep m_knownStatus
 * current, from which isHelperAvailable and the helperStatusChanged signal derive. The client may
 * be destroyed while a coroutine waits, so send, fetchStatus, fetchTechnicalStatus and
 * ensureLanguageServerTools check a QPointer before using it again. Failures come back as values;
 * the release check keeps its reason as a text for lastReleaseFailure.
 */
#include "CorvelExternalHelperClient.h"

#include <QFile>

#include "CorvelExternalHelperClientPrivate.h"
#include "CorvelPackageRequirement.h"
#include "CorvelUserDefaults.h"
#include "CorvelXPCWire.h"
#include "KoJsonable.h"
#include "KoLogger.h"

#include "KoNextSignal.h"
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

CorvelExternalHelperClient& CorvelExternalHelperClient::shared()
{
    // Created on the first call and never deleted, so its destructor does not run during the
    // program's exit, when other statics may already be gone.
    static CorvelExternalHelperClient* instance = new CorvelExternalHelperClient(CorvelXPCWire::defaultSocketPath());
    return *instance;
}

// The transport is a child of the client and is destroyed with it; send relies on this to notice
// that the client itself is gone.
CorvelExternalHelperClient::CorvelExternalHelperClient(QString socketPath, QObject* parent)
    : QObject(parent), m_transport(new CorvelHelperXPCTransport(std::move(socketPath), this))
{
}

CorvelExternalHelperClient::~CorvelExternalHelperClient() = default;

QUrl CorvelExternalHelperClient::baseURL()
{
    // Parsed once: every request starts from it.
    static const QUrl url(u"x-corvel-helper://service"_s);
    return url;
}

QUrl CorvelExternalHelperClient::url(const QString& path)
{
    QUrl url = baseURL();
    url.setPath(u'/' + path);
    return url;
}

CorvelHelperRequest CorvelExternalHelperClient::makeRequest(const QString& path, const QString& method,
                                                            double timeoutSeconds, const std::optional<QJsonObject>& body)
{
    CorvelHelperRequest request;
    request.url = url(path);
    // For GET the request keeps the method it was constructed with.
    if (method != "GET"_L1) {
        request.method = method;
    }
    request.timeoutInterval = timeoutSeconds;
    // No body and an empty object differ: the empty object is still sent as "{}" with its content
    // type.
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setValue(u"application/json"_s, u"Content-Type"_s);
    }
    return request;
}

CorvelHelperRequest CorvelExternalHelperClient::makeRequest(CorvelHelperRoute route, double timeoutSeconds,
                                                            const std::optional<QJsonObject>& body)
{
    return makeRequest(CorvelHelperProtocol::path(route), CorvelHelperProtocol::method(route), timeoutSeconds, body);
}

// The single way out to the helper for the requests here, so a vanished helper is noticed
// whichever call meets it. HTTP error statuses are not failures at this level; they come back as
// replies for the caller to judge.
QCoro::Task<CorvelHelperXPCTransport::Result> CorvelExternalHelperClient::send(CorvelHelperRequest request)
{
    QPointer<CorvelHelperXPCTransport> transport = m_transport;
    auto reply = co_await transport->data(std::move(request));
    // The transport dies with the client, so a null pointer here also means that this object must
    // not be touched. The check has to come before setKnownStatus.
    if (!transport) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // No helper answered: whoever shows the helper's state learns it now,
    // not at the next status read.
    if (!reply && reply.error().kind() == CorvelExternalHelperError::Kind::unavailable) {
        // Other failures, a time-out among them, leave the last known status standing, since they
        // do not show that the helper is absent.
        setKnownStatus(std::nullopt);
    }
    co_return reply;
}

bool CorvelExternalHelperClient::isHelperAvailable() const
{
    // A status that does not say whether it is authenticated counts as not authenticated.
    return m_knownStatus && m_knownStatus->ok && m_knownStatus->authenticated.value_or(false);
}

void CorvelExternalHelperClient::setKnownStatus(std::optional<HelperStatus> status)
{
    // Availability is compared before and after the change, so the signal is sent only when it
    // flips. A new version number alone is stored without a signal, and listeners already read the
    // new status when they are called.
    const bool wasAvailable = isHelperAvailable();
    m_knownStatus = std::move(status);
    if (isHelperAvailable() != wasAvailable) {
        Q_EMIT helperStatusChanged();
    }
}

// ---- Status ------------------------------------------------------------------

QCoro::Task<std::optional<CorvelExternalHelperClient::HelperStatus>> CorvelExternalHelperClient::fetchStatus()
{
    QPointer<CorvelExternalHelperClient> self = this;
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::status, 3.0));
    std::optional<HelperStatus> status;
    // A status other than 200 leaves this empty, just as a failed request does, so callers see one
    // kind of absence.
    if (reply && reply->response.statusCode == 200) {
        status = decodeBody<HelperStatus>(reply->body);
    }
    // Unlike send, this clears the known status after a time-out too. When send has cleared it
    // already, the second call finds availability unchanged and emits nothing.
    if (self) {
        setKnownStatus(status);
    }
    co_return status;
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelHelperTransportReply>>
CorvelExternalHelperClient::requestTechnicalStatus()
{
    auto reply = co_await send(makeRequest(CorvelHelperRoute::helperTechnicalStatus, 3.0));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    switch (reply->response.statusCode) {
    case 200:
        co_return reply;
    // A helper that answers but does not know this route is too old for it, which calls for an
    // update and not for a retry.
    case 404:
        co_return tl::unexpected(CorvelExternalHelperError::updateRequired());
    default:  // 401 included: a helper that does not accept us is as good as absent here
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::HelperTechnicalStatus>>
CorvelExternalHelperClient::fetchTechnicalStatus()
{
    QPointer<CorvelExternalHelperClient> self = this;
    auto reply = co_await requestTechnicalStatus();
    // One retry, for failures that may pass, such as a helper that is just starting. A 401 is
    // retried as well, because requestTechnicalStatus reports it as unavailable; a 404 is not.
    if (!reply && isUnavailableOrTimedOut(reply.error())) {
        co_await pauseBeforeRetry();
        // The second request is a call on this object, which may have been destroyed during the
        // pause.
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        reply = co_await requestTechnicalStatus();
    }
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return decodeBodyOrError<HelperTechnicalStatus>(reply->body);
}

bool CorvelExternalHelperClient::isUnavailableOrTimedOut(const CorvelExternalHelperError& error)
{
    return error.kind() == CorvelExternalHelperError::Kind::unavailable || error.isTimedOut();
}

// The minimum is taken by value because it is used after the await, when a caller's string may no
// longer exist. The status read also refreshes the known status.
QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::requireHelperVersion(QString minimum)
{
    const std::optional<HelperStatus> status = co_await fetchStatus();
    // authenticated is optional, and an empty one differs from true, so it is refused here too.
    if (!status || !status->ok || status->authenticated != true) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // A helper that reports no version counts as too old. A version equal to the minimum passes.
    if (!status->version || CorvelHelperRecords::compareHelperVersions(*status->version, minimum) < 0) {
        co_return tl::unexpected(CorvelExternalHelperError::updateRequired());
    }
    co_return Result<void>{};
}

// ---- Uninstall, restart, MCP ---------------------------------------------------

template <typename Reply>
QCoro::Task<CorvelExternalHelperClient::Result<Reply>> CorvelExternalHelperClient::managementRequest(
    QString path, std::optional<QJsonObject> body, qint64 successStatus, CorvelExternalHelperError::Kind failure,
    QString updateText, QString defaultText)
{
    // Shared by uninstall, restart and the MCP switch, which differ in path, success status and
    // texts. The arguments are taken by value, so the temporaries those plain functions build live
    // on in this coroutine after they have returned.
    const auto reply = co_await send(makeRequest(path, u"POST"_s, 3.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    const qint64 status = reply->response.statusCode;
    if (status == 401) {
        co_return tl::unexpected(CorvelExternalHelperError::unauthorized());
    }
    // An unknown route means an older helper. The caller's failure kind is kept and only the text
    // asks for the update.
    if (status == 404) {
        co_return tl::unexpected(CorvelExternalHelperError(failure, updateText));
    }
    // Success needs the expected status, a readable body and ok set to true. If one is missing,
    // control falls through to the error below, so a 202 with ok false still reports the helper's
    // own text.
    if (status == successStatus) {
        const std::optional<Reply> decoded = decodeBody<Reply>(reply->body);
        if (decoded && decoded->ok) {
            co_return *decoded;
        }
    }
    // The reply's "stderr" when it carries one (even empty); its "message" is not used.
    const std::optional<HelperErrorResponse> error = decodeBody<HelperErrorResponse>(reply->body);
    const QString text = error && error->stderrText ? *error->stderrText : defaultText;
    co_return tl::unexpected(CorvelExternalHelperError(failure, text));
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::HelperUninstallResponse>>
CorvelExternalHelperClient::uninstallHelper()
{
    // 202 is HTTP's "accepted": the helper has taken the request, and the uninstall need not be
    // finished when this returns.
    return managementRequest<HelperUninstallResponse>(
        CorvelHelperProtocol::path(CorvelHelperRoute::helperUninstall), std::nullopt, 202,
        CorvelExternalHelperError::Kind::uninstallFailed,
        u"Update Corvel Helper before uninstalling it from the app."_s,
        u"Corvel Helper could not start its uninstaller."_s);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::HelperRestartResponse>>
CorvelExternalHelperClient::restartHelper()
{
    // Accepted with 202 as well, so a successful result does not show that the helper is running
    // again.
    return managementRequest<HelperRestartResponse>(
        CorvelHelperProtocol::path(CorvelHelperRoute::helperRestart), std::nullopt, 202,
        CorvelExternalHelperError::Kind::restartFailed,
        u"Update Corvel Helper before restarting it from the app."_s, u"Corvel Helper could not restart."_s);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::MCPControlResponse>>
CorvelExternalHelperClient::setMCPEnabled(bool enabled)
{
    // The switch is answered with 200, not 202; a 202 here would be reported as a failure.
    return managementRequest<MCPControlResponse>(
        CorvelHelperProtocol::path(CorvelHelperRoute::mcpEnabled), MCPEnabledPayload{enabled}.toJson(), 200,
        CorvelExternalHelperError::Kind::mcpFailed,
        u"Update to Corvel Helper 0.3.3 or later to manage MCP independently."_s,
        u"Corvel Helper could not change the MCP setting."_s);
}

// ---- Installs ------------------------------------------------------------------------

namespace {

// The project's package sources for the helper's own pip runs; none sends no key.
void putPackageIndexURLs(QJsonObject& body, const QStringList& packageIndexURLs)
{
    const QStringList accepted = CorvelExternalHelperClient::acceptedPackageIndexURLs(packageIndexURLs);
    // The key is left out when no source is accepted, so the helper never receives an empty list.
    if (!accepted.isEmpty()) {
        body.insert("extraIndexURLs"_L1, QJsonArray::fromStringList(accepted));
    }
}

}  // namespace

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair>>
CorvelExternalHelperClient::install(QString path, QJsonObject body, QString subject, QString doneSubject,
                                    std::optional<QString> customInterpreterPath, ProgressCallback progress)
{
    // The callback may be empty, and calling an empty std::function throws, so it is tested before
    // each use.
    if (progress) {
        progress(u"Installing "_s + subject
                 + (customInterpreterPath ? u" with selected custom Python..."_s : u" with Corvel Helper..."_s));
    }
    // Half an hour, against 3 seconds for plain reads, because the reply comes only once the
    // install has ended.
    const auto reply = co_await send(makeRequest(path, u"POST"_s, 1800.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // The HTTP status is judged before the body, so an error reply is not mistaken for an
    // unreadable install result.
    if (const auto error = statusError(reply->response.statusCode, CorvelExternalHelperError::invalidResponse())) {
        co_return tl::unexpected(*error);
    }
    const auto response = decodeBodyOrError<InstallResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    // The request worked but the install did not. The installer's error output is preferred;
    // without any, exit code 1 reads "Helper install failed with exit code 1". Progress and the
    // returned error carry the same text.
    if (!response->ok) {
        const QString message = !response->stderrText.isEmpty()
                                    ? response->stderrText
                                    : u"Helper install failed with exit code "_s + QString::number(response->exitCode);
        if (progress) {
            progress(message);
        }
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(message));
    }
    if (progress) {
        QString done = u"\u2713 "_s + doneSubject;
        // The environment is named in preference to the interpreter when the reply has both, for
        // example "pytest installed in /work/app/.venv" after the check mark.
        if (response->virtualEnvironment) {
            done += u" installed in "_s + *response->virtualEnvironment;
        } else if (response->pythonExecutable) {
            done += u" installed with "_s + *response->pythonExecutable;
        } else {
            done += u" installed with Corvel Helper"_s;
        }
        progress(done);
    }
    // Error output is handed on after a success too, so warnings are not lost.
    co_return OutputPair{response->stdoutText, response->stderrText};
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair>>
CorvelExternalHelperClient::installPackage(QString package, QUrl projectURL,
                                           std::optional<QString> customInterpreterPath, QStringList packageIndexURLs,
                                           ProgressCallback progress)
{
    // pip gets the package as one value: only a requirement by name is sent,
    // never an option ("-r file"), a URL, a path or a text that spans lines.
    // The helper applies the same rule.
    if (!CorvelPackageRequirement::isValid(package)) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Invalid package name."_s));
    }
    QJsonObject body{{"package"_L1, package}, {"projectPath"_L1, projectURL.toLocalFile()}};
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    putPackageIndexURLs(body, packageIndexURLs);
    // Awaited as a named task: g++ 12 mishandles temporaries in an awaited call.
    const QString path = CorvelHelperProtocol::path(CorvelHelperRoute::pipInstall);
    // The package name serves as both subjects, since it reads the same within a sentence and at
    // its start.
    auto installing = install(path, body, package, package, customInterpreterPath, std::move(progress));
    co_return co_await installing;
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair>>
CorvelExternalHelperClient::installProjectDependencies(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                       QStringList packageIndexURLs, ProgressCallback progress)
{
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()}};
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    putPackageIndexURLs(body, packageIndexURLs);
    // Two spellings of the subject: the lower-case one follows "Installing", the capitalised one
    // begins the closing line.
    co_return co_await install(CorvelHelperProtocol::path(CorvelHelperRoute::projectInstallDependencies), body,
                               u"project dependencies"_s,
                               u"Project dependencies"_s, customInterpreterPath, std::move(progress));
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectEnvironment>>
CorvelExternalHelperClient::projectEnvironment(QUrl projectURL, bool ensureVirtualEnvironment,
                                               std::optional<QString> customInterpreterPath)
{
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()}};
    // Creating the project's own environment never takes a custom interpreter.
    if (!ensureVirtualEnvironment) {
        put(body, "customInterpreterPath"_L1, customInterpreterPath);
    }
    const CorvelHelperRoute route = ensureVirtualEnvironment ? CorvelHelperRoute::projectEnsureVirtualEnvironment
                                                             : CorvelHelperRoute::projectEnvironment;
    // Creating an environment may take up to ten minutes, while merely reading one has 3 seconds.
    const auto reply = co_await send(makeRequest(route, ensureVirtualEnvironment ? 600.0 : 3.0, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto error = statusError(reply->response.statusCode, CorvelExternalHelperError::invalidResponse())) {
        co_return tl::unexpected(*error);
    }
    auto environment = decodeBodyOrError<ProjectEnvironment>(reply->body);
    // A body that could not be decoded skips this block and is returned as the error it already
    // is.
    if (environment && !environment->ok) {
        // The helper's sentence of why (a .venv Python could not create), which the user acts on.
        const std::optional<HelperErrorResponse> failure = decodeBody<HelperErrorResponse>(reply->body);
        // A blank text is passed over here, so the user is not shown an empty reason;
        // invalidResponse stands in for it.
        if (failure && failure->stderrText && !failure->stderrText->trimmed().isEmpty()) {
            co_return tl::unexpected(CorvelExternalHelperError::installFailed(failure->stderrText->trimmed()));
        }
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return environment;
}

// Lists the tools still to install, in install order. Nothing installed gives pyright, pytest and
// coverage; "PyTest" and "basedpyright" installed leave only coverage.
QStringList CorvelExternalHelperClient::missingEditorTools(const QStringList& installedPackages)
{
    // Distribution names compare as pip normalises them.
    QSet<QString> installed;
    for (const QString& name : installedPackages) {
        // Lower case and hyphens on this side only, which suffices because the names looked up are
        // already written that way.
        installed.insert(name.toLower().replace(u'_', u'-'));
    }
    QStringList tools{u"pytest"_s, u"coverage"_s};
    // Either type checker will do, so pyright is asked for only when neither is there.
    if (!installed.contains(u"pyright"_s) && !installed.contains(u"basedpyright"_s)) {
        tools.prepend(u"pyright"_s);
    }
    tools.removeIf([&](const QString& tool) { return installed.contains(tool); });
    return tools;
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectEnvironment>>
CorvelExternalHelperClient::ensureLanguageServerTools(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                      QStringList packageIndexURLs, ProgressCallback progress)
{
    // Reads the environment, installs what is missing one tool at a time, then reads it again so
    // that the result lists the new packages. The pointer guards the calls made on this object
    // after each wait.
    const QPointer<CorvelExternalHelperClient> self(this);
    // The project's own .venv is created when it is the target.
    auto reading = projectEnvironment(projectURL, !customInterpreterPath, customInterpreterPath);
    const Result<ProjectEnvironment> before = co_await reading;
    if (!before) {
        co_return tl::unexpected(before.error());
    }
    // An environment that reports no package list is treated as having none, so all the tools are
    // installed.
    const QStringList missing = missingEditorTools(before->installedPackages.value_or(QStringList()));
    for (const QString& tool : missing) {
        // Tested on each round, because the previous install may have taken minutes and the client
        // may be gone.
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        // The sources and the callback are copied, not moved, because the next tool needs them
        // again.
        auto installing = installPackage(tool, projectURL, customInterpreterPath, packageIndexURLs, progress);
        const Result<OutputPair> installed = co_await installing;
        // The first failure ends the run; tools installed before it stay in the environment.
        if (!installed) {
            co_return tl::unexpected(installed.error());
        }
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // No creation is asked for this time: when the project's own environment was the target, the
    // first read has made it already.
    auto rereading = projectEnvironment(projectURL, false, customInterpreterPath);
    const Result<ProjectEnvironment> after = co_await rereading;
    co_return after;
}

// ---- Release channel -----------------------------------------------------------------

std::optional<QString> CorvelExternalHelperClient::releaseChannelHost()
{
    const std::optional<QString> host = CorvelUserDefaults::standard().string(kReleaseChannelHostKey);
    // A setting of blanks only counts as unset; otherwise the spaces around it are dropped.
    if (!host || host->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return host->trimmed();
}

std::optional<QUrl> CorvelExternalHelperClient::releaseChannelURL()
{
    const std::optional<QString> host = releaseChannelHost();
    if (!host) {
        return std::nullopt;
    }
    // The setting is pasted into a URL, which is then taken apart again to see that it changed
    // nothing but the host and port. "files/x" would give the path
    // "/x/corvel-helper-releases/channels/stable.json", which does not match; "files:8443" passes.
    const QUrl url(u"https://"_s + *host + u"/corvel-helper-releases/channels/stable.json"_s, QUrl::StrictMode);
    // A host setting with a path, user or other stray parts names no channel.
    if (!url.isValid() || url.host().isEmpty() || url.path() != "/corvel-helper-releases/channels/stable.json"_L1
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    return url;
}

namespace {
// One list for the whole process, built on first use and joined to the bundle's certificates in
// releaseChannelTlsConfiguration.
QList<QSslCertificate>& addedReleaseChannelCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}


// The reason of the latest failed release check, shared by the whole process. fetchLatestRelease
// writes it on each failure and empties it on success.
QString& releaseFailure()
{
    static QString failure;
    return failure;
}

// The certificates of the setting's bundle; none when unset or unreadable.
QList<QSslCertificate> bundledReleaseChannelCertificates()
{
    const std::optional<QString> path =
        CorvelUserDefaults::standard().string(CorvelExternalHelperClient::kReleaseChannelCertificatesKey);
    if (!path || path->trimmed().isEmpty()) {
        return {};
    }
    // An unreadable bundle gives no certificates and no error here; the connection then has to
    // succeed with the remaining authorities.
    QFile bundle(path->trimmed());
    if (!bundle.open(QIODevice::ReadOnly)) {
        return {};
    }
    // At most 1 MiB is read, so a setting that points at a huge file cannot fill the memory.
    return QSslCertificate::fromData(bundle.read(1024 * 1024), QSsl::Pem);
}
}  // namespace

QSslConfiguration CorvelExternalHelperClient::releaseChannelTlsConfiguration()
{
    // Starts from the default configuration and adds to it, so the usual authorities stay valid.
    // It is built anew on each call, so a changed bundle setting counts from the next request on.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> bundled = bundledReleaseChannelCertificates();
    if (!bundled.isEmpty()) {
        configuration.addCaCertificates(bundled);
    }
    if (!addedReleaseChannelCertificates().isEmpty()) {
        configuration.addCaCertificates(addedReleaseChannelCertificates());
    }
    return configuration;
}

void CorvelExternalHelperClient::addReleaseChannelCaCertificates(const QList<QSslCertificate>& certificates)
{
    // Appends to what earlier calls added; the list shrinks only through
    // clearAddedReleaseChannelCaCertificates.
    addedReleaseChannelCertificates().append(certificates);
}

void CorvelExternalHelperClient::clearAddedReleaseChannelCaCertificates()
{
    addedReleaseChannelCertificates().clear();
}

QString CorvelExternalHelperClient::lastReleaseFailure()
{
    return releaseFailure();
}

bool CorvelExternalHelperClient::isAcceptableRelease(const HelperRelease& release, const QString& host)
{
    // Exactly 64 hexadecimal digits, the length of a SHA-256 digest. The pattern is anchored, so a
    // longer text that merely contains such a run is refused.
    static const QRegularExpression hexDigest(QRegularExpression::anchoredPattern(u"[0-9A-Fa-f]{64}"_s));
    // The host setting may name a port; the download URL's host is compared without it.
    const QString storageHost = QUrl(u"https://"_s + host).host();
    // All conditions have to hold: a known schema, the stable channel, a size above zero, and an
    // https download from the channel's own host below the releases folder.
    return hexDigest.match(release.sha256).hasMatch() && release.schemaVersion == 1 && release.channel == "stable"_L1
           && release.size >= 1 && release.downloadURL.scheme() == "https"_L1
           && release.downloadURL.host() == storageHost
           && release.downloadURL.path().startsWith("/corvel-helper-releases/releases/"_L1);
}

QCoro::Task<std::optional<CorvelExternalHelperClient::HelperRelease>> CorvelExternalHelperClient::fetchLatestRelease()
{
    // Made on the first check, so a client that never looks for releases has no network manager.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    const std::optional<QString> host = releaseChannelHost();
    const std::optional<QUrl> channel = releaseChannelURL();
    // A host without a channel URL means that the setting is there but malformed, and the two
    // cases get different sentences.
    if (!host || !channel) {
        releaseFailure() = host ? u"The release channel host setting names no channel."_s
                                : u"No release channel is set (Corvel.Helper.ReleaseChannelHost)."_s;
        co_return std::nullopt;
    }
    QNetworkRequest request(*channel);
    request.setSslConfiguration(releaseChannelTlsConfiguration());
    // In milliseconds, unlike the seconds of the helper requests.
    request.setTransferTimeout(3000);
    // Neither read from a cache nor stored in one, so a newly published release is seen at once.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Freed with deleteLater on whichever path leaves the coroutine, because this code may still
    // be running inside the reply's own finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // A reply that has already finished does not send the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished()) {
        co_await nextSignal(reply.get(), &QNetworkReply::finished);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports HTTP errors such as 404 through error() as well, but those have a status. Only a
    // failure without one is the transport's; a 404 goes on to the next test and reads "answered
    // HTTP 404".
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        // The transport's own sentence: a certificate no authority vouches
        // for, a refused connection, a time-out. The next read starts
        // afresh (a bundle set meanwhile is then used).
        releaseFailure() = reply->errorString();
        m_network->clearConnectionCache();
        co_return std::nullopt;
    }
    if (!status.isValid() || status.toInt() != 200) {
        releaseFailure() = u"The release channel answered HTTP %1."_s.arg(status.toInt());
        co_return std::nullopt;
    }
    const std::optional<HelperRelease> release = decodeBody<HelperRelease>(reply->readAll());
    if (!release) {
        releaseFailure() = u"The release channel's document could not be read."_s;
        co_return std::nullopt;
    }
    // A readable document is not enough: its fields are checked against the host setting read at
    // the start of this call.
    if (!isAcceptableRelease(*release, *host)) {
        releaseFailure() = u"The release channel's document names a release Corvel does not accept."_s;
        co_return std::nullopt;
    }
    // Cleared only once everything has passed, so an empty text goes with a returned release.
    releaseFailure().clear();
    co_return release;
}

#include "moc_CorvelExternalHelperClient.cpp"
