// The Run action's entry into the runner: the embedded interpreter, or a
// streaming run through Corvel Helper for a custom interpreter or the
// project's helper environment.
#include "CRVTExe.h"

#include "CorvelCustomInterpreterPath.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectStore.h"
#include "KoLogger.h"
#include "QelUrlUtility.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using ScriptResult = tl::expected<std::pair<QString, QString>, CorvelError>;

void debugLog(const QString& message)
{
    ALog.generic_log(message, kolog_level::debug);
}

// Clears the runner's busy mark however the request ends.
class ExecutingMark {
public:
    ExecutingMark(CRVTExe& runner, quint64 ticket) : m_runner(&runner), m_ticket(ticket) {}
    ~ExecutingMark()
    {
        if (m_runner) {
            m_runner->endExecuting(m_ticket);
        }
        debugLog(QStringLiteral("   - defer: Cleared isExecuting flag"));
    }
    ExecutingMark(const ExecutingMark&) = delete;
    ExecutingMark& operator=(const ExecutingMark&) = delete;

private:
    QPointer<CRVTExe> m_runner;
    quint64 m_ticket;
};

// True from the moment the user was asked for input until output arrives.
struct CorvelRunPromptState {
    bool waitingForInput = false;
};

CorvelReplRunConfiguration replConfiguration(const CorvelRunConfiguration& configuration,
                                             const std::optional<QUrl>& projectFolder)
{
    CorvelReplRunConfiguration repl;
    if (configuration.scriptPath && !configuration.scriptPath->isEmpty()) {
        repl.scriptPath = configuration.scriptPath;
    } else if (configuration.scriptRelativePath && !configuration.scriptRelativePath->isEmpty() && projectFolder) {
        repl.scriptPath = projectFolder->toLocalFile() + u'/' + *configuration.scriptRelativePath;
    }
    if (configuration.workingDirectoryPath && !configuration.workingDirectoryPath->isEmpty()) {
        repl.workingDirectoryPath = configuration.workingDirectoryPath;
    }
    repl.arguments = configuration.arguments;
    repl.environmentVariables = configuration.environmentVariables;
    return repl;
}

CorvelExternalHelperClient::RunRequestConfiguration helperConfiguration(const CorvelRunConfiguration& configuration)
{
    CorvelExternalHelperClient::RunRequestConfiguration request;
    request.scriptRelativePath = configuration.scriptRelativePath;
    request.moduleName = configuration.moduleName;
    request.workingDirectoryPath = configuration.workingDirectoryPath;
    request.arguments = configuration.arguments;
    request.environmentVariables = configuration.environmentVariables;
    return request;
}

}  // namespace

QCoro::Task<ScriptResult> CRVTExe::crvt_execute_script(CorvelScriptRunRequest request)
{
    debugLog(QStringLiteral(">>> crvt_execute_script: ") + request.scriptName.value_or(QStringLiteral("unknown")));
    const tl::expected<quint64, CorvelEmbeddedRunError> ticket = beginExecuting(request.scriptName);
    if (!ticket) {
        // A stopped run's thread is still ending: it must not share the
        // interpreter's streams, working folder and argv with a new one.
        co_return tl::make_unexpected(ticket.error().toCorvelError());
    }
    debugLog(QStringLiteral("   - Set isExecuting = true"));
    const ExecutingMark mark(*this, *ticket);

    CorvelProjectStore& store = request.projectStore ? *request.projectStore : CorvelProjectStore::shared();
    const CorvelProject project = store.project;

    std::optional<QString> customInterpreter;
    if (project.interpreterMode == CorvelInterpreterMode::custom) {
        const CorvelCustomInterpreterPath checked =
            CorvelCustomInterpreterPath::validate(project.customInterpreterPath.value_or(QString()));
        if (checked.kind != CorvelCustomInterpreterPath::Kind::file) {
            co_return tl::make_unexpected(CorvelExternalHelperError::installFailed(checked.problem()).toCorvelError());
        }
        customInterpreter = checked.path;
    }

    std::optional<QUrl> projectFolder = store.projectRootURL();
    if (!projectFolder) {
        projectFolder = QelUrlUtility::projectPackageFolderURL;
    }
    bool interactive = false;
    if (projectFolder && CorvelEmbeddedPythonEnvironment::mayRunInEmbeddedConsole(request.code, project)) {
        // The rest of the decision reads the project folder: on a worker.
        QFuture<bool> deciding = QtConcurrent::run(
            [folder = *projectFolder] { return CorvelEmbeddedPythonEnvironment::projectAllowsEmbeddedConsole(folder); });
        interactive = co_await deciding;
    }

    if (project.interpreterMode == CorvelInterpreterMode::embedded) {
        if (interactive) {
            debugLog(QStringLiteral("   - Running interactive script in the embedded console"));
        }
        debugLog(QStringLiteral("   - Calling repl_execute..."));
        CorvelReplRequest repl;
        repl.code = request.code;
        repl.piped = true;
        repl.scriptName = request.scriptName;
        if (request.configuration) {
            repl.configuration = replConfiguration(*request.configuration, projectFolder);
        }
        repl.output = request.output;
        repl.inputRequest = request.inputRequest;
        auto running = repl_execute(std::move(repl));
        const tl::expected<CorvelReplResult, CorvelEmbeddedRunError> result = co_await running;
        debugLog(QStringLiteral("   - repl_execute returned"));
        if (!result) {
            co_return tl::make_unexpected(result.error().toCorvelError());
        }
        debugLog(QStringLiteral("<<< crvt_execute_script completed"));
        co_return std::pair<QString, QString>(result->standardOutput, result->standardError);
    }

    if (!projectFolder) {
        co_return tl::make_unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    auto asking = client.fetchStatus();
    const auto status = co_await asking;
    if (!status || !status->ok || status->authenticated != std::optional<bool>(true)) {
        co_return tl::make_unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    debugLog(QStringLiteral("   - Running with Corvel Helper"));

    static const QRegularExpression readsInput(QStringLiteral("\\binput\\s*\\("));
    const bool codeReadsInput = readsInput.match(request.code).hasMatch();
    const auto prompt = std::make_shared<CorvelRunPromptState>();
    const auto output = request.output;
    const auto inputRequest = request.inputRequest;
    std::optional<CorvelExternalHelperClient::RunRequestConfiguration> configuration;
    if (request.configuration) {
        configuration = helperConfiguration(*request.configuration);
    }
    auto streaming = client.runPythonStreaming(
        request.code, *projectFolder, request.scriptName, configuration, request.includeEntryPoint, customInterpreter,
        [prompt, output](const QString& text) {
            if (!text.isEmpty()) {
                prompt->waitingForInput = false;
            }
            if (output) {
                output(text, std::nullopt);
            }
        },
        [prompt, inputRequest, codeReadsInput] {
            if (codeReadsInput && !prompt->waitingForInput) {
                prompt->waitingForInput = true;
                if (inputRequest) {
                    inputRequest(QString());
                }
            }
        },
        request.helperRequestID);
    const CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair> result = co_await streaming;
    if (!result) {
        co_return tl::make_unexpected(result.error().toCorvelError());
    }
    co_return std::pair<QString, QString>(result->first, result->second);
}
