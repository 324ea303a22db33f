/*
 * Puts questions about Python code to Pyright and turns the JSON answers into typed results.
 * diagnostics() and languageFeature() find the server script, build a Request and await perform(),
 * which finds node and the request script and hands everything to the shared
 * CorvelLanguageServers. Failures travel back as CorvelError values. The state kept here is the
 * adjustable time limit and the remembered site-packages lookup.
 */
#include "CorvelBundledLanguageServerClient.h"

#include "CorvelBoundedProcessRunner.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelFileURL.h"
#include "CorvelXPCWireJson.h"
#include "KoJsonable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

// The carried text is what the server wrote as its error output, which may well be empty; the
// fixed sentence then keeps the user from seeing a blank message.
QString CorvelBundledLanguageServerError::message() const
{
    if (m_kind == Kind::unavailable) {
        return QStringLiteral("The bundled Pyright language server is unavailable.");
    }
    return m_text.isEmpty() ? QStringLiteral("Bundled Pyright returned an invalid response.") : m_text;
}

// The error code is the enumerator's position, 0 for unavailable and 1 for invalidResponse, so
// reordering Kind would change the codes.
CorvelError CorvelBundledLanguageServerError::toCorvelError() const
{
    return CorvelError(kDomain, static_cast<qint64>(m_kind), message());
}

namespace CorvelBundledLanguageServerClient {

// Keys are written in alphabetical order, and each piece after the first brings its own leading
// comma, so newName can be left out without leaving a stray one. The start looks like
// {"column":4,"content":"x","extraPaths":["/a","/b"],"feature":"hover". A new member has to be
// added at its alphabetical place.
QByteArray Request::encoded() const
{
    // Written as QJsonDocument writes the object of these members (its keys
    // in order), without building the object and its copy of the text for
    // every question. A lone surrogate has no UTF-8: the JSON classes escape it.
    const auto string = [](QByteArray& out, const QString& text) {
        // toUtf8() would replace a lone surrogate with another character and so change the text;
        // the slower escaping path keeps it.
        if (text.isValidUtf16()) {
            CorvelXPCWire::appendJsonUtf8(out, text.toUtf8());
        } else {
            CorvelXPCWire::appendJsonString(out, text);
        }
    };
    QByteArray out;
    // Only an estimate: size() counts UTF-16 units, and escapes or non-ASCII text can need more
    // bytes, in which case the array grows.
    out.reserve(content.size() + 512);
    out.append("{\"column\":").append(QByteArray::number(column)).append(",\"content\":");
    string(out, content);
    out.append(",\"extraPaths\":[");
    for (qsizetype i = 0; i < extraPaths.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        string(out, extraPaths.at(i));
    }
    out.append("],\"feature\":");
    string(out, feature);
    out.append(",\"filePath\":");
    string(out, filePath);
    out.append(",\"line\":").append(QByteArray::number(line));
    // Presence decides, not content: a name that is set but empty is still written, as "".
    if (newName) {
        out.append(",\"newName\":");
        string(out, *newName);
    }
    out.append(",\"projectPath\":");
    string(out, projectPath);
    out.append(",\"serverPath\":");
    string(out, serverPath);
    out.append('}');
    return out;
}

// Built on the first call and shared afterwards. A missing key makes the decoding fail, which
// diagnostics() reports as an invalid response.
const CorvelJSONReader::Fields<DiagnosticsResponse>& DiagnosticsResponse::fields()
{
    static const CorvelJSONReader::Fields<DiagnosticsResponse> table{
        CorvelJsonFields::required("ok", &DiagnosticsResponse::ok),
        CorvelJsonFields::required("diagnostics", &DiagnosticsResponse::diagnostics),
        CorvelJsonFields::required("stderr", &DiagnosticsResponse::stderrText)};
    return table;
}

namespace {

// Atomic, so that a test may change the limit while another thread reads it.
std::atomic<double>& timeLimitSeconds()
{
    static std::atomic<double> seconds{kTimeLimitSeconds};
    return seconds;
}

CorvelError unavailableError()
{
    return CorvelBundledLanguageServerError::unavailable().toCorvelError();
}

CorvelError invalidResponseError(const QString& text)
{
    return CorvelBundledLanguageServerError::invalidResponse(text).toCorvelError();
}

// The object standard output holds, or none when it holds anything else.
std::optional<QJsonObject> answerObject(const QByteArray& standardOutput)
{
    // The output must be exactly one JSON object. Empty output, an array, or a stray log line
    // before or after the object gives none.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(standardOutput, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

Request requestFor(QString feature, const QUrl& projectURL, const QUrl& fileURL, QString content, int line, int column,
                   std::optional<QString> newName, QString serverPath)
{
    Request request;
    request.projectPath = CorvelFileURL::path(projectURL);
    request.filePath = CorvelFileURL::path(fileURL);
    request.content = std::move(content);
    request.line = line;
    request.column = column;
    request.feature = std::move(feature);
    request.newName = std::move(newName);
    request.serverPath = std::move(serverPath);
    request.extraPaths = extraPaths();
    return request;
}

}  // namespace

QStringList extraPaths()
{
    QStringList paths;
    const QString resources = CorvelBundle::resourceDirectory();
    if (!resources.isEmpty()) {
        // Looked at once for each resource folder (asked before every
        // question): the bundle does not change while the application runs.
        struct Found {
            QString resources;
            std::optional<QString> sitePackages;
        };
        static QMutex mutex;
        static std::optional<Found> found;
        // Guards the remembered lookup, which is shared by all callers. It is released at the end
        // of this block, before the toolchain is asked.
        QMutexLocker lock(&mutex);
        // A missing folder is remembered too, as a null sitePackages. A folder created later is
        // noticed only after the resource path has changed.
        if (!found || found->resources != resources) {
            const QString sitePackages = QDir(resources).filePath(QStringLiteral("site-packages"));
            found = Found{resources, QFileInfo(sitePackages).isDir() ? std::optional(sitePackages) : std::nullopt};
        }
        if (found->sitePackages) {
            paths.append(*found->sitePackages);
        }
    }
    if (const std::optional<QString> python = CorvelBundledToolchain::pythonPackagesPath()) {
        paths.append(*python);
    }
    return paths;
}

// A true answer does not spare callers the error handling: the calls below look up node and the
// server script themselves and can still fail as unavailable.
bool isAvailable()
{
    return CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::analyze) &&
           CorvelBundledToolchain::languageRequestScriptPath().has_value();
}

double timeLimit()
{
    return timeLimitSeconds().load();
}

// Applies to the whole process until it is set again, so a test has to restore kTimeLimitSeconds
// itself.
void setTimeLimitForTesting(double seconds)
{
    timeLimitSeconds().store(seconds);
}

// The parameters are taken by value because a coroutine outlives the call expression; references
// to temporaries would dangle after the first suspension. Both lookups come before the request is
// handed over, so a missing tool fails without starting anything.
QCoro::Task<tl::expected<Outcome, CorvelError>> perform(Request request, QUrl projectURL,
                                                        std::shared_ptr<CorvelProcessCancellation> cancellation)
{
    const std::optional<QString> node = CorvelBundledToolchain::toolPath(QStringLiteral("node"));
    if (!node) {
        co_return tl::unexpected(unavailableError());
    }
    const std::optional<QString> script = CorvelBundledToolchain::languageRequestScriptPath();
    if (!script) {
        co_return tl::unexpected(unavailableError());
    }
    // For callers that build a Request themselves; requestFor() has already derived the path from
    // the same URL.
    if (request.projectPath.isEmpty()) {
        request.projectPath = CorvelFileURL::path(projectURL);
    }
    auto asking = CorvelLanguageServers::shared().ask(std::move(request), *node, *script, std::move(cancellation));
    co_return co_await asking;
}

// An error from perform(), such as a cancellation, is passed on unchanged, so callers can tell it
// from a bad answer. An empty list means that the server answered and found no problems.
QCoro::Task<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> diagnostics(
    QUrl projectURL, QUrl fileURL, QString content, std::shared_ptr<CorvelProcessCancellation> cancellation)
{
    const std::optional<QString> serverPath = CorvelBundledToolchain::pyrightServerScriptPath();
    if (!serverPath) {
        co_return tl::unexpected(unavailableError());
    }
    // Line and column stay 0 because the question concerns the whole file, not a caret position.
    Request request = requestFor(QStringLiteral("diagnostics"), projectURL, fileURL, std::move(content), 0, 0,
                                 std::nullopt, *serverPath);
    const auto outcome = co_await perform(std::move(request), projectURL, std::move(cancellation));
    if (!outcome) {
        co_return tl::unexpected(outcome.error());
    }
    const std::optional<QJsonObject> object = answerObject(outcome->standardOutput);
    // Starts out as a failure, so output that is no object and an object that does not decode end
    // in the same test below. The decoder's own error is dropped in favour of the process's
    // standard error.
    tl::expected<DiagnosticsResponse, CorvelError> response = tl::unexpected(CorvelError());
    if (object) {
        response = DiagnosticsResponse::decodeJson(*object);
    }
    if (!response) {
        co_return tl::unexpected(invalidResponseError(outcome->standardError));
    }
    // Here the answer was readable but reports a failure, so the text comes from its own "stderr"
    // field and not from the process.
    if (!response->ok) {
        co_return tl::unexpected(invalidResponseError(response->stderrText));
    }
    co_return response->diagnostics;
}

// Follows the same path as diagnostics(), with two differences: no cancellation is passed on, so a
// caller cannot stop the request early, and a readable answer that reports a failure comes back as
// a value, so callers must check its "ok".
QCoro::Task<tl::expected<LanguageFeatureResult, CorvelError>> languageFeature(QString feature, QUrl projectURL,
                                                                             QUrl fileURL, QString content, int line,
                                                                             int column,
                                                                             std::optional<QString> newName)
{
    const std::optional<QString> serverPath = CorvelBundledToolchain::pyrightServerScriptPath();
    if (!serverPath) {
        co_return tl::unexpected(unavailableError());
    }
    Request request = requestFor(std::move(feature), projectURL, fileURL, std::move(content), line, column,
                                 std::move(newName), *serverPath);
    const auto outcome = co_await perform(std::move(request), projectURL);
    if (!outcome) {
        co_return tl::unexpected(outcome.error());
    }
    const std::optional<QJsonObject> object = answerObject(outcome->standardOutput);
    std::optional<LanguageFeatureResult> result = object ? LanguageFeatureResult::fromJson(*object) : std::nullopt;
    if (!result) {
        co_return tl::unexpected(invalidResponseError(outcome->standardError));
    }
    co_return std::move(*result);
}

}  // namespace CorvelBundledLanguageServerClient
