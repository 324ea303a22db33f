#include "CorvelHelperManagementRecords.h"

#include "CorvelHelperJson.h"

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

const CorvelHelperJson::Fields<HelperStatus>& HelperStatus::fields()
{
    static const CorvelHelperJson::Fields<HelperStatus> table{
        required("ok", &HelperStatus::ok),
        optional("version", &HelperStatus::version),
        optional("authenticated", &HelperStatus::authenticated),
        optional("mcpAvailable", &HelperStatus::mcpAvailable),
        optional("mcpInstalled", &HelperStatus::mcpInstalled),
        optional("mcpEnabled", &HelperStatus::mcpEnabled),
        optional("mcpExecutablePath", &HelperStatus::mcpExecutablePath)};
    return table;
}

const CorvelHelperJson::Fields<HelperTechnicalStatus>& HelperTechnicalStatus::fields()
{
    static const CorvelHelperJson::Fields<HelperTechnicalStatus> table{
        required("ok", &HelperTechnicalStatus::ok),
        required("version", &HelperTechnicalStatus::version),
        required("serviceIdentifier", &HelperTechnicalStatus::serviceIdentifier),
        required("transport", &HelperTechnicalStatus::transport),
        required("processIdentifier", &HelperTechnicalStatus::processIdentifier),
        required("uptimeSeconds", &HelperTechnicalStatus::uptimeSeconds),
        required("activeProcessCount", &HelperTechnicalStatus::activeProcessCount),
        required("queuedCancellationCount", &HelperTechnicalStatus::queuedCancellationCount),
        required("terminalSessionCount", &HelperTechnicalStatus::terminalSessionCount),
        required("terminalSessionLimit", &HelperTechnicalStatus::terminalSessionLimit),
        required("gitCommandChannel", &HelperTechnicalStatus::gitCommandChannel),
        required("outputLimitBytes", &HelperTechnicalStatus::outputLimitBytes)};
    return table;
}

const CorvelHelperJson::Fields<HelperRelease>& HelperRelease::fields()
{
    static const CorvelHelperJson::Fields<HelperRelease> table{
        required("schemaVersion", &HelperRelease::schemaVersion),
        required("channel", &HelperRelease::channel),
        required("version", &HelperRelease::version),
        required("publishedAt", &HelperRelease::publishedAt),
        required("downloadURL", &HelperRelease::downloadURL),
        required("sha256", &HelperRelease::sha256),
        required("size", &HelperRelease::size),
        required("minimumMacOSVersion", &HelperRelease::minimumMacOSVersion),
        optional("mandatory", &HelperRelease::mandatory)};
    return table;
}

const CorvelHelperJson::Fields<HelperUninstallResponse>& HelperUninstallResponse::fields()
{
    static const CorvelHelperJson::Fields<HelperUninstallResponse> table{
        required("ok", &HelperUninstallResponse::ok),
        required("message", &HelperUninstallResponse::message)};
    return table;
}

const CorvelHelperJson::Fields<HelperRestartResponse>& HelperRestartResponse::fields()
{
    static const CorvelHelperJson::Fields<HelperRestartResponse> table{
        required("ok", &HelperRestartResponse::ok),
        required("message", &HelperRestartResponse::message)};
    return table;
}

const CorvelHelperJson::Fields<MCPEnabledPayload>& MCPEnabledPayload::fields()
{
    static const CorvelHelperJson::Fields<MCPEnabledPayload> table{
        required("enabled", &MCPEnabledPayload::enabled)};
    return table;
}

const CorvelHelperJson::Fields<MCPControlResponse>& MCPControlResponse::fields()
{
    static const CorvelHelperJson::Fields<MCPControlResponse> table{
        required("ok", &MCPControlResponse::ok),
        required("installed", &MCPControlResponse::installed),
        required("enabled", &MCPControlResponse::enabled),
        optional("executablePath", &MCPControlResponse::executablePath),
        required("message", &MCPControlResponse::message)};
    return table;
}

const CorvelHelperJson::Fields<HelperErrorResponse>& HelperErrorResponse::fields()
{
    static const CorvelHelperJson::Fields<HelperErrorResponse> table{
        required("ok", &HelperErrorResponse::ok),
        optional("stderr", &HelperErrorResponse::stderrText)};
    return table;
}

bool HelperRelease::isNewer(const std::optional<QString>& installedVersion) const
{
    if (!installedVersion || installedVersion->trimmed().isEmpty()) {
        return true;
    }
    return compareHelperVersions(version, *installedVersion) > 0;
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
