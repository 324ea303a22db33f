// Tool runs in the embedded interpreter (module runs with their exit-code
// marker and time limit) and as bounded child processes of the toolchain.
#include "CorvelProjectToolExecutor.h"

#include "CRVTExe.h"
#include "CorvelBoundedProcessRunner.h"
#include "CorvelScripts.h"
#include "KoLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

#include <QCoro/QCoroFuture>

namespace {

// "__CORVEL_EXIT_CODE__=<status>" filling a line of its own; a sign is part
// of the status (sys.exit(-2)).
const QRegularExpression& exitCodeMarker()
{
    static const QRegularExpression marker(QStringLiteral("^__CORVEL_EXIT_CODE__=([+-]?\\d+)[ \\t\\r]*$"),
                                           QRegularExpression::MultilineOption);
    return marker;
}

double& moduleTimeLimit()
{
    static double seconds = CorvelProjectToolExecutor::kEmbeddedTimeLimit;
    return seconds;
}

// Module runs that missed their limit and have not ended yet (main thread).
int& endingTimedOutModuleRuns()
{
    static int count = 0;
    return count;
}

CorvelError timedOutRunStillEndingError()
{
    return CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::interruptedRunEnding).toCorvelError();
}

// The limit's loser ends in the interpreter later: it is counted until then,
// so that no new module run starts in a session it still changes.
struct ModuleRunWatch {
    bool timedOut = false;
};

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProcessOutput>> watchedModuleRun(
    QString script, std::shared_ptr<CorvelReplInterruption> interruption, std::shared_ptr<ModuleRunWatch> watch)
{
    auto output = co_await CorvelProjectToolExecutor::runEmbeddedPython(script, interruption);
    if (watch->timedOut) {
        --endingTimedOutModuleRuns();
        ALog.generic_log(QStringLiteral("[Tools] A module run that missed its time limit has ended"), kolog_level::base);
    }
    co_return output;
}

// The bounded runs block a thread for as long as their child runs (tests up
// to half an hour): a pool of their own keeps them from starving the
// application's other background work.
QThreadPool& processPool()
{
    static QThreadPool* pool = CorvelBoundedProcessRunner::newThreadPool();
    return *pool;
}

QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

}  // namespace

// ---- module runs -----------------------------------------------------------------

QString CorvelProjectToolExecutor::moduleRunnerScript(const QString& module, const QStringList& arguments,
                                                      const QString& projectPath, bool addsProjectToImportPath)
{
    const QJsonObject request{{QStringLiteral("module"), module},
                              {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("projectPath"), projectPath},
                              {QStringLiteral("addsProjectToImportPath"), addsProjectToImportPath}};
    const QByteArray encoded = QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64();
    QString script = CorvelScripts::text(QStringLiteral("corvel_module_runner.py"));
    script.replace(QStringLiteral("@REQUEST@"), QString::fromLatin1(encoded));
    return script;
}

CorvelProjectToolExecutor::ProcessOutput CorvelProjectToolExecutor::processOutputFromCapture(
    const QString& standardOutput, const QString& standardError, std::optional<qint64> reportedStatus)
{
    ProcessOutput output;
    output.exitCode = standardError.isEmpty() ? 0 : 1;
    output.stderrText = standardError;
    const bool statusFits = reportedStatus && *reportedStatus >= std::numeric_limits<qint32>::min() &&
                            *reportedStatus <= std::numeric_limits<qint32>::max();
    if (statusFits) {
        output.exitCode = static_cast<qint32>(*reportedStatus);
    }
    QString out = standardOutput;
    // The runner prints its marker last: the last marker line is its own,
    // earlier ones belong to the module's output and stay there.
    QRegularExpressionMatch last;
    QRegularExpressionMatchIterator matches = exitCodeMarker().globalMatch(out);
    while (matches.hasNext()) {
        last = matches.next();
    }
    if (last.hasMatch()) {
        bool fits = false;
        const qint32 code = last.captured(1).toInt(&fits, 10);
        if (!reportedStatus) {
            if (fits) {
                output.exitCode = code;
            }
            out.remove(last.capturedStart(), last.capturedLength());
        } else if (fits && statusFits && code == output.exitCode) {
            // A module that closed its standard output left no marker of the
            // runner's: a different last marker is the module's own text.
            out.remove(last.capturedStart(), last.capturedLength());
        }
    }
    output.stdoutText = out.trimmed();
    return output;
}

CorvelError CorvelProjectToolExecutor::embeddedTimeoutError(double seconds)
{
    return CorvelError(kEmbeddedDomain, 2,
                       QStringLiteral("The embedded Python interpreter did not answer within ") +
                           QString::number(static_cast<qint64>(seconds)) + QStringLiteral("s."));
}

bool CorvelProjectToolExecutor::isEndingTimedOutModuleRun()
{
    return endingTimedOutModuleRuns() > 0;
}

void CorvelProjectToolExecutor::setEmbeddedTimeLimitForTesting(double seconds)
{
    moduleTimeLimit() = seconds > 0 ? seconds : kEmbeddedTimeLimit;
}

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProcessOutput>>
CorvelProjectToolExecutor::runEmbeddedPython(QString source, std::shared_ptr<CorvelReplInterruption> interruption)
{
    CorvelReplRequest request;
    request.code = source;
    request.piped = false;
    request.interruption = std::move(interruption);
    const auto result = co_await CRVTExe::shared().repl_execute(request);
    if (!result) {
        co_return tl::make_unexpected(result.error().toCorvelError());
    }
    co_return processOutputFromCapture(result->standardOutput, result->standardError, result->exitStatus);
}

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProcessOutput>>
CorvelProjectToolExecutor::runEmbeddedModule(QString module, QStringList arguments, QUrl projectURL,
                                             bool addsProjectToImportPath)
{
    if (isEndingTimedOutModuleRun()) {
        co_return tl::make_unexpected(timedOutRunStillEndingError());
    }
    const QString script = moduleRunnerScript(module, arguments, projectURL.toLocalFile(), addsProjectToImportPath);
    auto interruption = std::make_shared<CorvelReplInterruption>();
    auto watch = std::make_shared<ModuleRunWatch>();
    QCoro::Task<Result<ProcessOutput>> run = watchedModuleRun(script, interruption, watch);
    const double limit = moduleTimeLimit();
    // Interrupted as Stop interrupts a run; until it has ended, the session
    // is still its own.
    std::function<void()> onTimedOut = [interruption, watch, module] {
        watch->timedOut = true;
        ++endingTimedOutModuleRuns();
        interruption->request();
        ALog.generic_log(QStringLiteral("[Tools] The module run of %1 missed its time limit; interrupting it").arg(module),
                         kolog_level::base);
    };
    auto output = co_await withEmbeddedTimeout<ProcessOutput>(limit, std::move(run), onTimedOut);
    co_return output;
}

// ---- child processes -----------------------------------------------------------------

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProcessOutput>>
CorvelProjectToolExecutor::runProcess(QString executablePath, QStringList arguments, QUrl currentDirectoryURL,
                                      QMap<QString, QString> environment,
                                      std::shared_ptr<CorvelProcessCancellation> cancellation, OutputCallback onOutput,
                                      double timeout)
{
    CorvelBoundedProcessRunner::Launch launch;
    launch.executableURL = QUrl::fromLocalFile(executablePath);
    launch.arguments = arguments;
    launch.currentDirectoryURL = currentDirectoryURL;
    launch.environment = environment;
    launch.cancellation = cancellation;
    launch.timeout = timeout;
    if (onOutput) {
        // Only the bytes read since the last call are decoded (a character
        // split between reads waits in the decoder); the text so far grows.
        struct Decoded {
            QStringDecoder decoder{QStringDecoder::Utf8};
            QString text;
            qsizetype consumed = 0;
        };
        auto decoded = std::make_shared<Decoded>();
        launch.onStandardOutput = [onOutput, decoded](const QByteArray& soFar) {
            decoded->text += decoded->decoder.decode(QByteArrayView(soFar).sliced(decoded->consumed));
            decoded->consumed = soFar.size();
            onOutput(decoded->text);
        };
    }
    QFuture<tl::expected<CorvelBoundedProcessRunner::Output, CorvelBoundedProcessError>> running =
        QtConcurrent::run(&processPool(), [launch] { return CorvelBoundedProcessRunner::run(launch); });
    const auto output = co_await running;
    if (!output) {
        co_return tl::make_unexpected(output.error().toCorvelError());
    }
    co_return ProcessOutput{output->exitCode, strictUtf8(output->stdoutData), strictUtf8(output->stderrData)};
}
