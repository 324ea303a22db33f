#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelJSONReader.h"
#include "CorvelProjectDiagnostic.h"

class CorvelProcessCancellation;

// Why the toolchain's language server gave no answer.
class CorvelBundledLanguageServerError {
public:
    enum class Kind { unavailable, invalidResponse };

    static CorvelBundledLanguageServerError unavailable() { return {Kind::unavailable, {}}; }
    static CorvelBundledLanguageServerError invalidResponse(QString text) { return {Kind::invalidResponse, std::move(text)}; }

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    // "The bundled Pyright language server is unavailable."; the carried
    // text, or "Bundled Pyright returned an invalid response." without one.
    QString message() const;
    CorvelError toCorvelError() const;

    bool operator==(const CorvelBundledLanguageServerError&) const = default;

    static inline const QString kDomain = QStringLiteral("CorvelBundledLanguageServerError");

private:
    CorvelBundledLanguageServerError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

// The application's one way to the toolchain's Pyright: every question
// starts one node process running "lsp-request.js", hands it the request as
// one JSON object on standard input and reads one JSON answer from standard
// output. Nothing is kept between requests. The processes run on a thread
// pool of their own (a request may block its thread for 30 seconds); the
// operations are awaited on the main thread.
namespace CorvelBundledLanguageServerClient {

using LanguageFeatureResult = CorvelExternalHelperClient::LanguageFeatureResult;

struct Request {
    QString projectPath;
    QString filePath;
    QString content;
    int line = 0;    // zero-based
    int column = 0;  // zero-based, UTF-16 code units
    QString feature;  // "diagnostics", "completion", "definition", "hover", "references", "rename"
    std::optional<QString> newName;  // rename only; otherwise the key is left out
    QString serverPath;
    QStringList extraPaths;

    // One compact JSON object, UTF-8.
    QByteArray encoded() const;
    bool operator==(const Request&) const = default;
};

// The answer to "diagnostics": all three keys are required.
struct DiagnosticsResponse {
    bool ok = false;
    QList<CorvelProjectDiagnostic> diagnostics;
    QString stderrText;  // key "stderr"

    static const CorvelJSONReader::Fields<DiagnosticsResponse>& fields();
    static tl::expected<DiagnosticsResponse, CorvelError> decodeJson(const QJsonValue& json)
    {
        return fields().decode(json);
    }
    bool operator==(const DiagnosticsResponse&) const = default;
};

// What one process left: its standard output, and its standard error as
// UTF-8 text (empty when it is not valid UTF-8). The exit status is not kept.
struct Outcome {
    QByteArray standardOutput;
    QString standardError;
};

// The extra import folders: the application's "site-packages" resource
// folder, then the toolchain's "python" folder, each when it exists.
QStringList extraPaths();

// The toolchain offers "analyze" and has "lsp-request.js".
bool isAvailable();

// How long one request's process may run before it is stopped.
inline constexpr double kTimeLimitSeconds = 30.0;
double timeLimit();
// Tests only: a shorter limit, so that a time-out need not take 30 seconds.
void setTimeLimitForTesting(double seconds);

// Runs one request. `cancellation` ends the process early (a rescheduled
// analysis), and the request then fails with the runner's `cancelled`;
// without one the process ends by itself or at the time limit.
QCoro::Task<tl::expected<Outcome, CorvelError>> perform(Request request, QUrl projectURL,
                                                        std::shared_ptr<CorvelProcessCancellation> cancellation = {});

// The problems of one file, in the server's order.
QCoro::Task<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> diagnostics(
    QUrl projectURL, QUrl fileURL, QString content, std::shared_ptr<CorvelProcessCancellation> cancellation = {});

// One editor feature at the caret; the record as decoded, "ok" false included.
QCoro::Task<tl::expected<LanguageFeatureResult, CorvelError>> languageFeature(QString feature, QUrl projectURL,
                                                                             QUrl fileURL, QString content, int line,
                                                                             int column,
                                                                             std::optional<QString> newName);

}  // namespace CorvelBundledLanguageServerClient
