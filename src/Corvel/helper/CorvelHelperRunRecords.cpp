#include "CorvelHelperRunRecords.h"

#include "CorvelHelperJson.h"

#include <QHash>

using namespace Qt::StringLiterals;
using CorvelHelperJson::Decoder;
using CorvelHelperJson::put;

namespace CorvelHelperRecords {

std::optional<InstallResponse> InstallResponse::fromJson(const QJsonValue& json)
{
    InstallResponse r;
    Decoder d(json);
    CorvelHelperJson::readCommandFields(d, r)
        .optional("pythonExecutable"_L1, r.pythonExecutable)
        .optional("virtualEnvironment"_L1, r.virtualEnvironment);
    return d.finish(std::move(r));
}

QJsonObject InstallResponse::toJson() const
{
    QJsonObject o = CorvelHelperJson::commandFields(*this);
    put(o, "pythonExecutable"_L1, pythonExecutable);
    put(o, "virtualEnvironment"_L1, virtualEnvironment);
    return o;
}

std::optional<RunResponse> RunResponse::fromJson(const QJsonValue& json)
{
    RunResponse r;
    Decoder d(json);
    CorvelHelperJson::readCommandFields(d, r)
        .optional("pythonExecutable"_L1, r.pythonExecutable)
        .optional("virtualEnvironment"_L1, r.virtualEnvironment)
        .optional("environmentVariables"_L1, r.environmentVariables)
        .optional("coverageJSON"_L1, r.coverageJSON);
    return d.finish(std::move(r));
}

QJsonObject RunResponse::toJson() const
{
    QJsonObject o = CorvelHelperJson::commandFields(*this);
    put(o, "pythonExecutable"_L1, pythonExecutable);
    put(o, "virtualEnvironment"_L1, virtualEnvironment);
    put(o, "environmentVariables"_L1, environmentVariables);
    put(o, "coverageJSON"_L1, coverageJSON);
    return o;
}

std::optional<StopResponse> StopResponse::fromJson(const QJsonValue& json)
{
    StopResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok).required("stopped"_L1, r.stopped).required("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject StopResponse::toJson() const
{
    return {{"ok"_L1, ok}, {"stopped"_L1, stopped}, {"message"_L1, message}};
}

std::optional<ProjectEnvironment> ProjectEnvironment::fromJson(const QJsonValue& json)
{
    ProjectEnvironment r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("projectPath"_L1, r.projectPath)
        .optional("virtualEnvironment"_L1, r.virtualEnvironment)
        .required("pythonExecutable"_L1, r.pythonExecutable)
        .required("venvExists"_L1, r.venvExists)
        .optional("pythonVersion"_L1, r.pythonVersion)
        .optional("sitePackagesPath"_L1, r.sitePackagesPath)
        .optional("installedPackages"_L1, r.installedPackages)
        .optional("runEnvironmentVariables"_L1, r.runEnvironmentVariables);
    return d.finish(std::move(r));
}

QJsonObject ProjectEnvironment::toJson() const
{
    QJsonObject o{{"ok"_L1, ok},
                  {"projectPath"_L1, projectPath},
                  {"pythonExecutable"_L1, pythonExecutable},
                  {"venvExists"_L1, venvExists}};
    put(o, "virtualEnvironment"_L1, virtualEnvironment);
    put(o, "pythonVersion"_L1, pythonVersion);
    put(o, "sitePackagesPath"_L1, sitePackagesPath);
    put(o, "installedPackages"_L1, installedPackages);
    put(o, "runEnvironmentVariables"_L1, runEnvironmentVariables);
    return o;
}

ProjectTaskResult ProjectTaskResult::make(const RunResponse& response, bool wasStopped)
{
    return {response.ok,
            response.exitCode,
            response.stdoutText,
            response.stderrText,
            response.pythonExecutable,
            response.virtualEnvironment,
            wasStopped};
}

CoverageRunResult CoverageRunResult::make(const RunResponse& response, bool wasStopped, const QString& fallbackExecutable)
{
    QStringList parts;
    for (const QString* text : {&response.stdoutText, &response.stderrText}) {
        if (!text->trimmed().isEmpty()) {
            parts.append(*text);
        }
    }
    CoverageRunResult result;
    result.exitCode = static_cast<qint32>(response.exitCode);
    result.output = parts.join(u'\n');
    result.pythonExecutable = response.pythonExecutable.value_or(fallbackExecutable);
    result.virtualEnvironment = response.virtualEnvironment;
    result.wasStopped = wasStopped;
    result.coverageJSON = response.coverageJSON;
    return result;
}

std::optional<TerminalSession> TerminalSession::fromReply(const QJsonObject& reply)
{
    const auto id = CorvelHelperJson::stringValue(reply, "sessionID"_L1);
    const auto shell = CorvelHelperJson::stringValue(reply, "shell"_L1);
    const auto workingDirectory = CorvelHelperJson::stringValue(reply, "workingDirectory"_L1);
    if (!id || !shell || !workingDirectory) {
        return std::nullopt;
    }
    return TerminalSession{*id, *shell, *workingDirectory};
}

std::optional<TerminalOutput> TerminalOutput::fromReply(const QJsonObject& reply)
{
    const auto output = CorvelHelperJson::stringValue(reply, "output"_L1);
    const auto cursor = CorvelHelperJson::integerValue(reply, "cursor"_L1);
    const auto running = CorvelHelperJson::boolValue(reply, "running"_L1);
    if (!output || !cursor || !running) {
        return std::nullopt;
    }
    auto data = CorvelHelperJson::base64Decoded(*output);
    if (!data) {
        return std::nullopt;
    }
    TerminalOutput chunk;
    chunk.data = std::move(*data);
    chunk.cursor = *cursor;
    chunk.running = *running;
    chunk.exitCode = CorvelHelperJson::int32Value(reply, "exitCode"_L1);
    chunk.truncated = CorvelHelperJson::boolValue(reply, "truncated"_L1).value_or(false);
    return chunk;
}

std::optional<DebugOutput> DebugOutput::fromReply(const QJsonObject& reply)
{
    const QJsonValue messages = reply.value("messages"_L1);
    const auto cursor = CorvelHelperJson::integerValue(reply, "cursor"_L1);
    const auto running = CorvelHelperJson::boolValue(reply, "running"_L1);
    if (!messages.isArray() || !cursor || !running) {
        return std::nullopt;
    }
    DebugOutput chunk;
    for (const QJsonValue& element : messages.toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        auto message = CorvelHelperJson::base64Decoded(element.toString());
        if (!message) {
            return std::nullopt;
        }
        chunk.messages.append(std::move(*message));
    }
    chunk.cursor = *cursor;
    chunk.running = *running;
    chunk.exitCode = CorvelHelperJson::int32Value(reply, "exitCode"_L1);
    chunk.stderrText = CorvelHelperJson::stringValue(reply, "stderr"_L1).value_or(QString());
    chunk.stderrCursor = CorvelHelperJson::integerValue(reply, "stderrCursor"_L1);
    chunk.stderrTruncated = CorvelHelperJson::boolValue(reply, "stderrTruncated"_L1).value_or(false);
    chunk.truncated = CorvelHelperJson::boolValue(reply, "truncated"_L1).value_or(false);
    return chunk;
}

std::optional<PipPackage> PipPackage::fromJson(const QJsonValue& json)
{
    PipPackage r;
    Decoder d(json);
    d.required("name"_L1, r.name).required("version"_L1, r.version).optional("latest_version"_L1, r.latestVersion);
    return d.finish(std::move(r));
}

QJsonObject PipPackage::toJson() const
{
    QJsonObject o{{"name"_L1, name}, {"version"_L1, version}};
    put(o, "latest_version"_L1, latestVersion);
    return o;
}

QList<PythonPackage> PythonPackage::fromListings(const QList<PipPackage>& installed, const QList<PipPackage>& outdated)
{
    QHash<QString, std::optional<QString>> latest;
    for (const PipPackage& package : outdated) {
        // The first entry of a name wins when pip lists it twice.
        const QString key = package.name.toLower();
        if (!latest.contains(key)) {
            latest.insert(key, package.latestVersion);
        }
    }
    QList<PythonPackage> packages;
    packages.reserve(installed.size());
    for (const PipPackage& package : installed) {
        packages.append({package.name, package.version, latest.value(package.name.toLower())});
    }
    return packages;
}

}  // namespace CorvelHelperRecords
