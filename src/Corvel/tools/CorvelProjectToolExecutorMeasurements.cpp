// Coverage (in the helper, else with the toolchain's coverage.py in the
// embedded interpreter) and the profiler run in the helper.
#include "CorvelProjectToolExecutor.h"

#include "CorvelBundledToolchain.h"
#include "CorvelHelperJson.h"
#include "CorvelScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

std::optional<qint64> integerMember(const QJsonObject& object, const char* key)
{
    return CorvelHelperJson::integerValue(object, QLatin1StringView(key));
}

// No conversion takes place: a missing key or a number written as a string gives no value, while a
// real 0 is kept.
std::optional<double> numberMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    return CorvelHelperJson::stringValue(object, QLatin1StringView(key));
}

// Every decoding failure shares one domain and code; `what` finishes the sentence shown to the
// user.
CorvelError reportError(const QString& what)
{
    return CorvelError(CorvelError::kFileDomain, CorvelError::FileReadCorruptFile,
                       QStringLiteral("The profiler's report could not be read: ") + what);
}

// The report between the markers; every key is required.
tl::expected<CorvelProjectToolExecutor::ProfilerRunResult, CorvelError> decodeReport(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Well-formed JSON of another shape, such as a top-level array, is refused too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return tl::make_unexpected(reportError(QStringLiteral("it is not a JSON object.")));
    }
    const QJsonObject report = document.object();
    CorvelProjectToolExecutor::ProfilerRunResult result;
    // The members are held as optionals so that the check below tests presence and not value: a
    // totalCalls of 0 passes, a missing one does not.
    const auto duration = numberMember(report, "duration");
    const auto totalCalls = integerMember(report, "totalCalls");
    const auto primitiveCalls = integerMember(report, "primitiveCalls");
    const auto exitCode = integerMember(report, "exitCode");
    // An empty array is accepted and gives a result without entries.
    const QJsonValue entries = report.value(QStringLiteral("entries"));
    if (!duration || !totalCalls || !primitiveCalls || !exitCode || !entries.isArray()) {
        return tl::make_unexpected(reportError(QStringLiteral("a key is missing or of the wrong type.")));
    }
    result.duration = *duration;
    result.totalCalls = *totalCalls;
    result.primitiveCalls = *primitiveCalls;
    result.exitCode = *exitCode;
    // One incomplete entry rejects the whole report, so a caller does not get a partial table.
    for (const QJsonValue& item : entries.toArray()) {
        // For an item that is not an object this yields an empty object, which makes the lookups
        // harmless until isObject is tested below.
        const QJsonObject entry = item.toObject();
        const auto file = stringMember(entry, "file");
        const auto line = integerMember(entry, "line");
        const auto function = stringMember(entry, "function");
        const auto calls = integerMember(entry, "calls");
        const auto primitive = integerMember(entry, "primitiveCalls");
        const auto totalTime = numberMember(entry, "totalTime");
        const auto cumulativeTime = numberMember(entry, "cumulativeTime");
        if (!item.isObject() || !file || !line || !function || !calls || !primitive || !totalTime || !cumulativeTime) {
            return tl::make_unexpected(reportError(QStringLiteral("an entry is incomplete.")));
        }
        // Filled by position, so this order must match the fields of ProfilerEntry. Swapping
        // `calls` and `primitiveCalls` there would still compile, as both are qint64.
        result.entries.append({*file, *line, *function, *calls, *primitive, *totalTime, *cumulativeTime});
    }
    // `output` is still empty here; profilerResult sets it from the text around the report.
    return result;
}

// Skipping empty texts avoids blank lines in the joined output: "a", "" and "b" give two lines,
// not three.
QString joinedNonEmpty(const QStringList& texts)
{
    QStringList kept;
    for (const QString& text : texts) {
        if (!text.isEmpty()) {
            kept.append(text);
        }
    }
    return kept.join(QLatin1Char('\n'));
}

}  // namespace

// ---- coverage ----------------------------------------------------------------------

QString CorvelProjectToolExecutor::coverageOmitOption()
{
    return QStringLiteral("--omit=*/.venv/*,*/venv/*,*/.env/*,*/env/*,*/.corvel-packages/*,*/.corvel-run/*,"
                          "*/site-packages/*,*/dist-packages/*,*/build/*,*/dist/*");
}

// Tries the helper first. Otherwise three coverage commands run one after another in the embedded
// interpreter: `run` records the data, then `report` and `json` read it, so their order matters.
QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::CoverageRunResult>>
CorvelProjectToolExecutor::runCoverage(QUrl projectURL, std::optional<QUrl> currentFileURL, bool wholeProject,
                                       std::optional<QString> customInterpreterPath, CorvelExternalHelperClient* client,
                                       std::optional<QString> requestID)
{
    QPointer<CorvelExternalHelperClient> helper(client ? client : &CorvelExternalHelperClient::shared());
    const auto status = co_await helper->fetchStatus();
    // The client may have been destroyed during the await, in which case the QPointer is null and
    // the embedded route is taken.
    if (helper && isHelperReady(status)) {
        auto measured =
            co_await helper->runCoverage(projectURL, currentFileURL, wholeProject, customInterpreterPath, requestID);
        // Once the helper was ready, its failure is final: the embedded route is not tried after
        // it.
        if (!measured) {
            co_return tl::make_unexpected(measured.error().toCorvelError());
        }
        co_return *measured;
    }

    using Capability = CorvelBundledToolchain::ToolCapability;
    if (!CorvelBundledToolchain::isAvailable(Capability::coverage)) {
        co_return tl::make_unexpected(CorvelBundledToolchain::unavailableError(Capability::coverage));
    }
    // The embedded route has its own interpreter and cannot honour a chosen one, so it reports the
    // helper as unavailable instead of measuring with a different Python.
    if (customInterpreterPath) {
        co_return tl::make_unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    // For the whole project, pytest is the program under measurement and `include` stays empty, so
    // the reports are not narrowed to one file.
    QStringList target{QStringLiteral("-m"), QStringLiteral("pytest")};
    QStringList include;
    if (!wholeProject) {
        if (!currentFileURL) {
            co_return tl::make_unexpected(
                CorvelExternalHelperError::installFailed(QStringLiteral("Open a Python file before running coverage."))
                    .toCorvelError());
        }
        const QString file = currentFileURL->toLocalFile();
        // The open file is run as the program itself. Because --source=. takes in the whole
        // folder, the include option is needed to limit both reports to this file.
        target = QStringList{file};
        include = QStringList{QStringLiteral("--include=") + file};
    }

    const QString module = QStringLiteral("coverage");
    // Coverage's own options must come before the target, since what follows the program name is
    // passed to that program. The result reads: run --branch --source=. --omit=… -m pytest.
    const QStringList runArguments = QStringList{QStringLiteral("run"), QStringLiteral("--branch"), QStringLiteral("--source=."),
                                                 coverageOmitOption()} +
                                     target;
    const auto run = co_await runEmbeddedModule(module, runArguments, projectURL, true);
    // Only a run that gave no result stops here. A non-zero exit code, as from failing tests, goes
    // on to the reports, because the lines executed were still measured.
    if (!run) {
        co_return tl::make_unexpected(run.error());
    }
    const QStringList reportArguments = QStringList{QStringLiteral("report"), QStringLiteral("-m"), coverageOmitOption()} + include;
    const auto report = co_await runEmbeddedModule(module, reportArguments, projectURL, true);
    if (!report) {
        co_return tl::make_unexpected(report.error());
    }
    // "-o -" sends the JSON to standard output, where the capture picks it up, and -q keeps
    // messages from mixing with it.
    const QStringList jsonArguments = QStringList{QStringLiteral("json"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                  QStringLiteral("-"), coverageOmitOption()} +
                                      include;
    const auto json = co_await runEmbeddedModule(module, jsonArguments, projectURL, true);

    CoverageRunResult result;
    // A failing report outranks the run: report 2 and run 1 give 2, while report 0 and run 1 give
    // 1, so failing tests still show. The json command has no say in it.
    result.exitCode = report->exitCode != 0 ? report->exitCode : run->exitCode;
    result.output = joinedNonEmpty({run->stdoutText, run->stderrText, report->stdoutText, report->stderrText});
    result.pythonExecutable = kBundledPython;
    // The JSON is optional: if that command fails, the text report is still returned and
    // coverageJSON is left unset.
    if (json && json->exitCode == 0) {
        result.coverageJSON = json->stdoutText;
    }
    co_return result;
}

// ---- profiler ----------------------------------------------------------------------

QString CorvelProjectToolExecutor::profilerScript(const QString& path, const QString& workingDirectory,
                                                  const QStringList& arguments)
{
    const QJsonObject request{{QStringLiteral("path"), path},
                              {QStringLiteral("workingDirectory"), workingDirectory},
                              {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    // Base64 has no quotes, backslashes or line breaks, so any path or argument can be put into
    // the script text unharmed. It has no "@" either, so the marker replacements below cannot
    // alter the request.
    const QByteArray encoded = QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64();
    QString script = CorvelScripts::text(QStringLiteral("corvel_profiler.py"));
    script.replace(QStringLiteral("@REQUEST@"), QString::fromLatin1(encoded));
    script.replace(QStringLiteral("@BEGIN@"), kProfileBegin);
    script.replace(QStringLiteral("@END@"), kProfileEnd);
    return script;
}

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProfilerRunResult>>
CorvelProjectToolExecutor::runProfiler(QUrl projectURL, QUrl targetURL, CorvelRunConfiguration configuration,
                                       std::optional<QString> customInterpreterPath, CorvelExternalHelperClient* client,
                                       std::optional<QString> requestID)
{
    // White space alone counts as blank: "  " selects the project folder, and " /data/run "
    // becomes "/data/run".
    const QString configured = configuration.workingDirectoryPath.value_or(QString()).trimmed();
    const QString workingDirectory = configured.isEmpty() ? projectURL.toLocalFile() : configured;
    // The script carries the target, folder and arguments itself; the request below repeats the
    // folder and arguments for the helper, so a change to either must reach both.
    const QString script = profilerScript(targetURL.toLocalFile(), workingDirectory, configuration.arguments);

    CorvelExternalHelperClient::RunRequestConfiguration request;
    request.scriptRelativePath = configuration.scriptRelativePath;
    request.moduleName = configuration.moduleName;
    // The script moves to the working folder itself; a blank one stands for the project folder.
    request.workingDirectoryPath = workingDirectory;
    request.arguments = configuration.arguments;
    request.environmentVariables = configuration.environmentVariables;

    QPointer<CorvelExternalHelperClient> helper(client ? client : &CorvelExternalHelperClient::shared());
    const auto output = co_await helper->runPythonBuffered(script, projectURL, QStringLiteral("corvel_profiler.py"),
                                                           request, false, customInterpreterPath, requestID);
    // This covers a call that yielded no output at all. The profiled script's own exit code
    // arrives inside the report.
    if (!output) {
        co_return tl::make_unexpected(output.error().toCorvelError());
    }
    co_return profilerResult(output->first, output->second);
}

CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProfilerRunResult> CorvelProjectToolExecutor::profilerResult(
    const QString& standardOutput, const QString& standardError)
{
    // The script prints its report last: the last begin marker is its own,
    // and the report ends at the first end marker after it. Earlier markers
    // belong to the profiled script's output.
    const qsizetype begin = standardOutput.lastIndexOf(kProfileBegin);
    // The search starts behind the begin marker. Without one, the -1 must not reach indexOf, where
    // it would give a start position in the middle of ordinary output.
    const qsizetype end = begin < 0 ? -1 : standardOutput.indexOf(kProfileEnd, begin + kProfileBegin.size());
    if (begin < 0 || end < 0) {
        // Whatever was printed, such as a traceback, becomes the error message; the fixed sentence
        // is used when both streams are empty.
        const QString message = joinedNonEmpty({standardOutput, standardError});
        return tl::make_unexpected(
            CorvelExternalHelperError::installFailed(message.isEmpty() ? QStringLiteral("The profiler did not return a report.")
                                                                       : message)
                .toCorvelError());
    }
    // The begin marker has 24 characters. For "hi", a line break, the marker, "{}" and the end
    // marker, `begin` is 3 and `end` is 29, so 29 - 3 - 24 = 2 characters are taken from position
    // 27.
    const QString json = standardOutput.mid(begin + kProfileBegin.size(), end - begin - kProfileBegin.size());
    auto result = decodeReport(json.toUtf8());
    if (!result) {
        return result;
    }
    // Only text before the report is kept, and anything after the end marker is dropped. Standard
    // error follows on a new line, or stands alone when nothing was printed before the report.
    QString output = standardOutput.left(begin).trimmed();
    if (!standardError.isEmpty()) {
        if (!output.isEmpty()) {
            output += QLatin1Char('\n');
        }
        output += standardError.trimmed();
    }
    result->output = output;
    return result;
}
