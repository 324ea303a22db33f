#include "CorvelHelperLanguageService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperLanguageRecords.h"
#include "CorvelHelperProcess.h"
#include "CorvelHelperPythonEnvironment.h"
#include "CorvelHelperRequestBody.h"
#include "KoLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

namespace {

const QStringList kLanguageFeatures{QStringLiteral("completion"), QStringLiteral("definition"), QStringLiteral("hover"),
                            QStringLiteral("references"), QStringLiteral("rename")};

QString toolchainFolder()
{
    const QString named = qEnvironmentVariable("CORVEL_HELPER_TOOLCHAIN");
    if (!named.isEmpty()) {
        return named;
    }
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvel/IDE-Toolchain"));
}

// The toolchain's own node (bin/<architecture>/node), else the one on PATH.
QString nodeIn(const QString& folder)
{
    const QDir bin(folder + QStringLiteral("/bin"));
    for (const QString& architecture : bin.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo node(bin.filePath(architecture + QStringLiteral("/node")));
        if (node.isFile() && node.isExecutable()) {
            return node.absoluteFilePath();
        }
    }
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

CorvelHelperRecords::LanguageFeatureResult languageFailure(const QString& feature, const QString& sentence,
                                                   const std::optional<CorvelHelperInterpreter>& interpreter = std::nullopt)
{
    CorvelHelperRecords::LanguageFeatureResult result;
    result.feature = feature;
    result.stderrText = sentence;
    if (interpreter) {
        CorvelHelperPythonEnvironment::setInterpreter(result, *interpreter);
    }
    return result;
}

}  // namespace

std::optional<CorvelHelperLanguageService::Toolchain> CorvelHelperLanguageService::toolchain()
{
    const QString folder = toolchainFolder();
    Toolchain found{nodeIn(folder), folder + QStringLiteral("/lsp-request.js"),
                    folder + QStringLiteral("/pyright/langserver.index.js")};
    if (found.node.isEmpty() || !QFileInfo(found.requestScript).isFile() || !QFileInfo(found.serverScript).isFile()) {
        return std::nullopt;
    }
    return found;
}

CorvelHelperLanguageService::CorvelHelperLanguageService(QObject* parent) : QObject(parent) {}

void CorvelHelperLanguageService::languageFeature(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Feature {
        QString projectPath;
        QString filePath;
        QString content;
        std::optional<qint64> line;
        std::optional<qint64> column;
        QString feature;
        std::optional<QString> newName;
        std::optional<QString> custom;
    };
    static const Body::Fields<Feature> fields{
        Body::required("projectPath", &Feature::projectPath),
        Body::required("filePath", &Feature::filePath),
        Body::required("content", &Feature::content),
        Body::requiredOrNull("line", &Feature::line),
        Body::requiredOrNull("column", &Feature::column),
        Body::required("feature", &Feature::feature),
        Body::optionalText("newName", &Feature::newName),
        Body::optionalText("customInterpreterPath", &Feature::custom)};
    const auto body = Body::read(fields, object, responder);
    if (!body) {
        return;
    }
    const QString projectPath = body->projectPath;
    const QString filePath = body->filePath;
    const QString content = body->content;
    const qint64 line = body->line.value_or(0);
    const qint64 column = body->column.value_or(0);
    QString feature = body->feature;
    const auto newName = body->newName;
    const auto custom = body->custom;
    // The web editor sends its completion request under this name.
    if (feature == QLatin1String("completions")) {
        feature = QStringLiteral("completion");
    }
    if (!kLanguageFeatures.contains(feature)) {
        responder.sendBadRequest(QStringLiteral("\"%1\" is not a language feature.").arg(feature));
        return;
    }
    if (line < 0 || column < 0 || line > INT_MAX || column > INT_MAX) {
        responder.sendBadRequest(QStringLiteral("The line and column must be zero or more."));
        return;
    }
    const auto send = [responder](const CorvelHelperRecords::LanguageFeatureResult& result) {
        responder.send(200, result.toJson());
    };
    if (auto problem = CorvelHelperRequestBody::folderProblem(projectPath, QStringLiteral("project folder"))) {
        send(languageFailure(feature, *problem));
        return;
    }
    if (!CorvelHelperRequestBody::absolutePath(filePath)) {
        send(languageFailure(feature, QStringLiteral("The file path \"%1\" is not an absolute path.").arg(filePath)));
        return;
    }
    std::optional<QString> customPath;
    if (custom) {
        customPath = CorvelHelperRequestBody::absolutePath(*custom);
        if (!customPath) {
            send(languageFailure(feature, QStringLiteral("The custom interpreter path \"%1\" is not an absolute path.").arg(*custom)));
            return;
        }
    }
    if (feature == QLatin1String("rename") && !newName) {
        send(languageFailure(feature, QStringLiteral("The rename request has no new name.")));
        return;
    }
    const auto interpreter = CorvelHelperPythonEnvironment::resolve(QDir::cleanPath(projectPath), customPath);
    if (!interpreter) {
        send(languageFailure(feature, interpreter.error()));
        return;
    }
    const auto tools = toolchain();
    if (!tools) {
        send(languageFailure(feature,
                     QStringLiteral("Corvel Helper has no Pyright language server: the IDE-Toolchain folder (%1) has no "
                                    "node, lsp-request.js or pyright.")
                         .arg(toolchainFolder()),
                     *interpreter));
        return;
    }

    // Pyright resolves the project's imports with the project's interpreter.
    QJsonObject request{{QStringLiteral("projectPath"), projectPath},
                        {QStringLiteral("filePath"), filePath},
                        {QStringLiteral("content"), content},
                        {QStringLiteral("line"), line},
                        {QStringLiteral("column"), column},
                        {QStringLiteral("feature"), feature},
                        {QStringLiteral("serverPath"), tools->serverScript},
                        {QStringLiteral("extraPaths"), QJsonArray()},
                        {QStringLiteral("pythonPath"), interpreter->pythonExecutable}};
    if (newName) {
        request.insert(QStringLiteral("newName"), *newName);
    }
    auto* process = new CorvelHelperProcess(this);
    CorvelHelperProcess::Launch launch;
    launch.program = tools->node;
    launch.arguments = {tools->requestScript};
    launch.workingDirectory = QDir::cleanPath(projectPath);
    launch.environment = CorvelHelperChildEnvironment::forPython(interpreter->virtualEnvironment);
    launch.keepsInputOpen = true;
    launch.timeLimitMilliseconds = kTimeLimitMilliseconds;
    const CorvelHelperInterpreter used = *interpreter;
    connect(process, &CorvelHelperProcess::finished, this, [process, send, feature, used] {
        process->deleteLater();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(process->standardOutput().kept(), &error);
        std::optional<CorvelHelperRecords::LanguageFeatureResult> result;
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            result = CorvelHelperRecords::LanguageFeatureResult::fromJson(document.object());
        }
        if (!result) {
            const QString errors = QString::fromUtf8(process->standardError().kept()).trimmed();
            send(languageFailure(feature, errors.isEmpty() ? QStringLiteral("Pyright gave no answer.") : errors, used));
            return;
        }
        CorvelHelperPythonEnvironment::setInterpreter(*result, used);
        send(*result);
    });
    process->start(launch);
    process->writeInput(QJsonDocument(request).toJson(QJsonDocument::Compact));
    process->closeInput();
}

#include "moc_CorvelHelperLanguageService.cpp"
