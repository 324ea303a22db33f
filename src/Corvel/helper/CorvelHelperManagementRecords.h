#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelHelperJson.h"

// The records with which Corvel Helper reports on itself. Decoding is strict
// (see CorvelHelperJson.h); `fromJson` gives nothing when a required field is
// missing or any field has another type.
namespace CorvelHelperRecords {

// "v1/status"
struct HelperStatus {
    bool ok = false;
    std::optional<QString> version;
    std::optional<bool> authenticated;
    std::optional<bool> mcpAvailable;
    std::optional<bool> mcpInstalled;
    std::optional<bool> mcpEnabled;
    std::optional<QString> mcpExecutablePath;

    static const CorvelHelperJson::Fields<HelperStatus>& fields();
    static std::optional<HelperStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperStatus&) const = default;
};

// "v1/helper/technical-status"; every field is required.
struct HelperTechnicalStatus {
    bool ok = false;
    QString version;
    QString serviceIdentifier;
    QString transport;
    qint32 processIdentifier = 0;
    qint64 uptimeSeconds = 0;
    qint64 activeProcessCount = 0;
    qint64 queuedCancellationCount = 0;
    qint64 terminalSessionCount = 0;
    qint64 terminalSessionLimit = 0;
    QString gitCommandChannel;
    qint64 outputLimitBytes = 0;

    static const CorvelHelperJson::Fields<HelperTechnicalStatus>& fields();
    static std::optional<HelperTechnicalStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperTechnicalStatus&) const = default;
};

// One published release, from the release channel document.
struct HelperRelease {
    qint64 schemaVersion = 0;
    QString channel;
    QString version;
    QString publishedAt;
    QUrl downloadURL;
    QString sha256;
    qint64 size = 0;
    QString minimumMacOSVersion;
    std::optional<bool> mandatory;

    // True when no version is installed (absent, empty or blank), else when
    // this release's version orders after the installed one.
    bool isNewer(const std::optional<QString>& installedVersion) const;

    static const CorvelHelperJson::Fields<HelperRelease>& fields();
    static std::optional<HelperRelease> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperRelease&) const = default;
};

// "v1/helper/uninstall"
struct HelperUninstallResponse {
    bool ok = false;
    QString message;

    static const CorvelHelperJson::Fields<HelperUninstallResponse>& fields();
    static std::optional<HelperUninstallResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperUninstallResponse&) const = default;
};

// "v1/helper/restart"
struct HelperRestartResponse {
    bool ok = false;
    QString message;

    static const CorvelHelperJson::Fields<HelperRestartResponse>& fields();
    static std::optional<HelperRestartResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperRestartResponse&) const = default;
};

// The body of "v1/mcp/enabled".
struct MCPEnabledPayload {
    bool enabled = false;

    static const CorvelHelperJson::Fields<MCPEnabledPayload>& fields();
    static std::optional<MCPEnabledPayload> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const MCPEnabledPayload&) const = default;
};

// The reply of "v1/mcp/enabled".
struct MCPControlResponse {
    bool ok = false;
    bool installed = false;
    bool enabled = false;
    std::optional<QString> executablePath;
    QString message;

    static const CorvelHelperJson::Fields<MCPControlResponse>& fields();
    static std::optional<MCPControlResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const MCPControlResponse&) const = default;
};

// A failed reply, read for its message.
struct HelperErrorResponse {
    bool ok = false;
    std::optional<QString> stderrText;  // key "stderr"

    static const CorvelHelperJson::Fields<HelperErrorResponse>& fields();
    static std::optional<HelperErrorResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const HelperErrorResponse&) const = default;
};

// Helper versions compare as text whose digit runs compare as numbers
// (0.10.0 after 0.9.9); no "v" prefix is removed and nothing is padded; a
// text that is a prefix of the other orders first. Negative, zero or
// positive like strcmp.
int compareHelperVersions(const QString& lhs, const QString& rhs);

}  // namespace CorvelHelperRecords
