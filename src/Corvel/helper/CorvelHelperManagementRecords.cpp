#include "CorvelHelperManagementRecords.h"

#include "CorvelHelperJson.h"

using namespace Qt::StringLiterals;
using CorvelHelperJson::Decoder;
using CorvelHelperJson::put;

namespace CorvelHelperRecords {

std::optional<HelperStatus> HelperStatus::fromJson(const QJsonValue& json)
{
    HelperStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .optional("version"_L1, r.version)
        .optional("authenticated"_L1, r.authenticated)
        .optional("mcpAvailable"_L1, r.mcpAvailable)
        .optional("mcpInstalled"_L1, r.mcpInstalled)
        .optional("mcpEnabled"_L1, r.mcpEnabled)
        .optional("mcpExecutablePath"_L1, r.mcpExecutablePath);
    return d.finish(std::move(r));
}

QJsonObject HelperStatus::toJson() const
{
    QJsonObject o;
    put(o, "ok"_L1, ok);
    put(o, "version"_L1, version);
    put(o, "authenticated"_L1, authenticated);
    put(o, "mcpAvailable"_L1, mcpAvailable);
    put(o, "mcpInstalled"_L1, mcpInstalled);
    put(o, "mcpEnabled"_L1, mcpEnabled);
    put(o, "mcpExecutablePath"_L1, mcpExecutablePath);
    return o;
}

std::optional<HelperTechnicalStatus> HelperTechnicalStatus::fromJson(const QJsonValue& json)
{
    HelperTechnicalStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("version"_L1, r.version)
        .required("serviceIdentifier"_L1, r.serviceIdentifier)
        .required("transport"_L1, r.transport)
        .required("processIdentifier"_L1, r.processIdentifier)
        .required("uptimeSeconds"_L1, r.uptimeSeconds)
        .required("activeProcessCount"_L1, r.activeProcessCount)
        .required("queuedCancellationCount"_L1, r.queuedCancellationCount)
        .required("terminalSessionCount"_L1, r.terminalSessionCount)
        .required("terminalSessionLimit"_L1, r.terminalSessionLimit)
        .required("gitCommandChannel"_L1, r.gitCommandChannel)
        .required("outputLimitBytes"_L1, r.outputLimitBytes);
    return d.finish(std::move(r));
}

QJsonObject HelperTechnicalStatus::toJson() const
{
    QJsonObject o;
    put(o, "ok"_L1, ok);
    put(o, "version"_L1, version);
    put(o, "serviceIdentifier"_L1, serviceIdentifier);
    put(o, "transport"_L1, transport);
    put(o, "processIdentifier"_L1, processIdentifier);
    put(o, "uptimeSeconds"_L1, uptimeSeconds);
    put(o, "activeProcessCount"_L1, activeProcessCount);
    put(o, "queuedCancellationCount"_L1, queuedCancellationCount);
    put(o, "terminalSessionCount"_L1, terminalSessionCount);
    put(o, "terminalSessionLimit"_L1, terminalSessionLimit);
    put(o, "gitCommandChannel"_L1, gitCommandChannel);
    put(o, "outputLimitBytes"_L1, outputLimitBytes);
    return o;
}

bool HelperRelease::isNewer(const std::optional<QString>& installedVersion) const
{
    if (!installedVersion || installedVersion->trimmed().isEmpty()) {
        return true;
    }
    return compareHelperVersions(version, *installedVersion) > 0;
}

std::optional<HelperRelease> HelperRelease::fromJson(const QJsonValue& json)
{
    HelperRelease r;
    Decoder d(json);
    d.required("schemaVersion"_L1, r.schemaVersion)
        .required("channel"_L1, r.channel)
        .required("version"_L1, r.version)
        .required("publishedAt"_L1, r.publishedAt)
        .required("downloadURL"_L1, r.downloadURL)
        .required("sha256"_L1, r.sha256)
        .required("size"_L1, r.size)
        .required("minimumMacOSVersion"_L1, r.minimumMacOSVersion)
        .optional("mandatory"_L1, r.mandatory);
    return d.finish(std::move(r));
}

QJsonObject HelperRelease::toJson() const
{
    QJsonObject o;
    put(o, "schemaVersion"_L1, schemaVersion);
    put(o, "channel"_L1, channel);
    put(o, "version"_L1, version);
    put(o, "publishedAt"_L1, publishedAt);
    put(o, "downloadURL"_L1, downloadURL);
    put(o, "sha256"_L1, sha256);
    put(o, "size"_L1, size);
    put(o, "minimumMacOSVersion"_L1, minimumMacOSVersion);
    put(o, "mandatory"_L1, mandatory);
    return o;
}

std::optional<HelperUninstallResponse> HelperUninstallResponse::fromJson(const QJsonValue& json)
{
    HelperUninstallResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok).required("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject HelperUninstallResponse::toJson() const
{
    return {{"ok"_L1, ok}, {"message"_L1, message}};
}

std::optional<HelperRestartResponse> HelperRestartResponse::fromJson(const QJsonValue& json)
{
    HelperRestartResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok).required("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject HelperRestartResponse::toJson() const
{
    return {{"ok"_L1, ok}, {"message"_L1, message}};
}

std::optional<MCPEnabledPayload> MCPEnabledPayload::fromJson(const QJsonValue& json)
{
    MCPEnabledPayload r;
    Decoder d(json);
    d.required("enabled"_L1, r.enabled);
    return d.finish(std::move(r));
}

QJsonObject MCPEnabledPayload::toJson() const
{
    return {{"enabled"_L1, enabled}};
}

std::optional<MCPControlResponse> MCPControlResponse::fromJson(const QJsonValue& json)
{
    MCPControlResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("installed"_L1, r.installed)
        .required("enabled"_L1, r.enabled)
        .optional("executablePath"_L1, r.executablePath)
        .required("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject MCPControlResponse::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"installed"_L1, installed}, {"enabled"_L1, enabled}, {"message"_L1, message}};
    put(o, "executablePath"_L1, executablePath);
    return o;
}

std::optional<HelperErrorResponse> HelperErrorResponse::fromJson(const QJsonValue& json)
{
    HelperErrorResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok).optional("stderr"_L1, r.stderrText);
    return d.finish(std::move(r));
}

QJsonObject HelperErrorResponse::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}};
    put(o, "stderr"_L1, stderrText);
    return o;
}

int compareHelperVersions(const QString& lhs, const QString& rhs)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < lhs.size() && j < rhs.size()) {
        const QChar a = lhs.at(i);
        const QChar b = rhs.at(j);
        if (a.isDigit() && b.isDigit() && a.unicode() < 128 && b.unicode() < 128) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < lhs.size() && lhs.at(ei).unicode() < 128 && lhs.at(ei).isDigit()) {
                ++ei;
            }
            while (ej < rhs.size() && rhs.at(ej).unicode() < 128 && rhs.at(ej).isDigit()) {
                ++ej;
            }
            // Compare the runs as numbers of any length: leading zeros aside,
            // the longer run is the larger number.
            QStringView runA = QStringView(lhs).mid(i, ei - i);
            QStringView runB = QStringView(rhs).mid(j, ej - j);
            while (runA.size() > 1 && runA.front() == u'0') {
                runA = runA.mid(1);
            }
            while (runB.size() > 1 && runB.front() == u'0') {
                runB = runB.mid(1);
            }
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            const int order = runA.compare(runB);
            if (order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        if (a != b) {
            return a.unicode() < b.unicode() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < lhs.size()) {
        return 1;
    }
    if (j < rhs.size()) {
        return -1;
    }
    return 0;
}

}  // namespace CorvelHelperRecords
