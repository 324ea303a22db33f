#include "CorvelHelperRunRecords.h"

#include "CorvelHelperJson.h"
#include "CorvelXPCWireJson.h"

#include <QHash>

using namespace Qt::StringLiterals;
using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

const CorvelHelperJson::Fields<InstallResponse>& InstallResponse::fields()
{
    static const CorvelHelperJson::Fields<InstallResponse> table{
        CorvelHelperJson::commandFields<InstallResponse>(),
        optional("pythonExecutable", &InstallResponse::pythonExecutable),
        optional("virtualEnvironment", &InstallResponse::virtualEnvironment)};
    return table;
}

const CorvelHelperJson::Fields<RunResponse>& RunResponse::fields()
{
    static const CorvelHelperJson::Fields<RunResponse> table{
        CorvelHelperJson::commandFields<RunResponse>(),
        optional("pythonExecutable", &RunResponse::pythonExecutable),
        optional("virtualEnvironment", &RunResponse::virtualEnvironment),
        optional("environmentVariables", &RunResponse::environmentVariables),
        optional("coverageJSON", &RunResponse::coverageJSON)};
    return table;
}

const CorvelHelperJson::Fields<StopResponse>& StopResponse::fields()
{
    static const CorvelHelperJson::Fields<StopResponse> table{
        required("ok", &StopResponse::ok),
        required("stopped", &StopResponse::stopped),
        required("message", &StopResponse::message)};
    return table;
}

const CorvelHelperJson::Fields<ProjectEnvironment>& ProjectEnvironment::fields()
{
    static const CorvelHelperJson::Fields<ProjectEnvironment> table{
        required("ok", &ProjectEnvironment::ok),
        required("projectPath", &ProjectEnvironment::projectPath),
        optional("virtualEnvironment", &ProjectEnvironment::virtualEnvironment),
        required("pythonExecutable", &ProjectEnvironment::pythonExecutable),
        required("venvExists", &ProjectEnvironment::venvExists),
        optional("pythonVersion", &ProjectEnvironment::pythonVersion),
        optional("sitePackagesPath", &ProjectEnvironment::sitePackagesPath),
        optional("installedPackages", &ProjectEnvironment::installedPackages),
        optional("runEnvironmentVariables", &ProjectEnvironment::runEnvironmentVariables)};
    return table;
}

const CorvelHelperJson::Fields<TerminalSession>& TerminalSession::fields()
{
    static const CorvelHelperJson::Fields<TerminalSession> table{
        required("sessionID", &TerminalSession::id),
        required("shell", &TerminalSession::shell),
        required("workingDirectory", &TerminalSession::workingDirectory)};
    return table;
}

const CorvelHelperJson::Fields<PipPackage>& PipPackage::fields()
{
    static const CorvelHelperJson::Fields<PipPackage> table{
        required("name", &PipPackage::name),
        required("version", &PipPackage::version),
        optional("latest_version", &PipPackage::latestVersion)};
    return table;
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

std::optional<TerminalOutput> TerminalOutput::fromReply(const QJsonObject& reply)
{
    const auto output = CorvelHelperJson::stringValue(reply, "output"_L1);
    if (!output) {
        return std::nullopt;
    }
    return fromMembers(reply, CorvelHelperJson::base64Decoded(*output));
}

std::optional<TerminalOutput> TerminalOutput::fromUsualReply(const QByteArray& body)
{
    const auto members = CorvelXPCWire::scanFlatObject(body);
    if (!members) {
        return std::nullopt;
    }
    const CorvelXPCWire::JsonMember* ok = CorvelXPCWire::findMember(*members, "ok");
    const CorvelXPCWire::JsonMember* output = CorvelXPCWire::findMember(*members, "output");
    if (!ok || ok->value != QJsonValue(true) || !output || !output->isPlainString) {
        return std::nullopt;
    }
    std::optional<QByteArray> data = CorvelXPCWire::decodeCanonicalBase64(output->plainString);
    if (!data) {
        return std::nullopt;  // read as an object, which judges such text
    }
    // The few small members as the object would hold them.
    QJsonObject reply;
    for (const CorvelXPCWire::JsonMember& member : *members) {
        if (&member != output) {
            reply.insert(QString::fromLatin1(member.key), member.toValue());
        }
    }
    return fromMembers(reply, std::move(data));
}

std::optional<TerminalOutput> TerminalOutput::fromMembers(const QJsonObject& reply, std::optional<QByteArray> data)
{
    const auto cursor = CorvelHelperJson::integerValue(reply, "cursor"_L1);
    const auto running = CorvelHelperJson::boolValue(reply, "running"_L1);
    if (!data || !cursor || !running) {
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
    // Only a whole number in 32-bit range is an exit code: 3.7 or 2^40 would
    // otherwise be cut down to a code the program never gave.
    if (qint32 code = 0; CorvelHelperJson::read(reply.value("exitCode"_L1), code)) {
        chunk.exitCode = code;
    }
    chunk.stderrText = CorvelHelperJson::stringValue(reply, "stderr"_L1).value_or(QString());
    chunk.stderrCursor = CorvelHelperJson::integerValue(reply, "stderrCursor"_L1);
    chunk.stderrTruncated = CorvelHelperJson::boolValue(reply, "stderrTruncated"_L1).value_or(false);
    chunk.truncated = CorvelHelperJson::boolValue(reply, "truncated"_L1).value_or(false);
    return chunk;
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
