#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelHelperJson.h"
#include "CorvelHelperOutputBytes.h"

// Results of Python runs, project tasks, coverage and stop requests, the
// project environment, installs, pip's package lists, and the chunks of
// terminal and debug sessions kept in Corvel Helper.
namespace CorvelHelperRecords {

// "v1/pip/install", "v1/project/install-dependencies"
struct InstallResponse {
    bool ok = false;
    qint64 exitCode = 0;
    QString stdoutText;  // key "stdout"
    QString stderrText;  // key "stderr"
    std::optional<QString> pythonExecutable;
    std::optional<QString> virtualEnvironment;

    static const CorvelHelperJson::Fields<InstallResponse>& fields();
    static std::optional<InstallResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const InstallResponse&) const = default;
};

// "v1/python/run", "v1/project/task", "v1/project/coverage"
struct RunResponse {
    bool ok = false;
    qint64 exitCode = 0;
    QString stdoutText;  // key "stdout"
    QString stderrText;  // key "stderr"
    std::optional<QString> pythonExecutable;
    std::optional<QString> virtualEnvironment;
    std::optional<QMap<QString, QString>> environmentVariables;
    std::optional<QString> coverageJSON;

    static const CorvelHelperJson::Fields<RunResponse>& fields();
    static std::optional<RunResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const RunResponse&) const = default;
};

// "v1/process/stop"
struct StopResponse {
    bool ok = false;
    bool stopped = false;
    QString message;

    static const CorvelHelperJson::Fields<StopResponse>& fields();
    static std::optional<StopResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const StopResponse&) const = default;
};

// "v1/project/environment", "v1/project/ensure-venv"
struct ProjectEnvironment {
    bool ok = false;
    QString projectPath;
    std::optional<QString> virtualEnvironment;
    QString pythonExecutable;
    bool venvExists = false;
    std::optional<QString> pythonVersion;
    std::optional<QString> sitePackagesPath;
    std::optional<QStringList> installedPackages;
    std::optional<QMap<QString, QString>> runEnvironmentVariables;

    static const CorvelHelperJson::Fields<ProjectEnvironment>& fields();
    static std::optional<ProjectEnvironment> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const ProjectEnvironment&) const = default;
};

// A project task's result, made from its RunResponse.
struct ProjectTaskResult {
    bool ok = false;
    qint64 exitCode = 0;
    QString stdoutText;
    QString stderrText;
    std::optional<QString> pythonExecutable;
    std::optional<QString> virtualEnvironment;
    bool wasStopped = false;

    static ProjectTaskResult make(const RunResponse& response, bool wasStopped);
    bool operator==(const ProjectTaskResult&) const = default;
};

// A coverage run's result, made from its RunResponse.
struct CoverageRunResult {
    qint32 exitCode = 0;
    // stdout and stderr, each only when it is not blank, joined by a line feed.
    QString output;
    QString pythonExecutable;
    std::optional<QString> virtualEnvironment;
    bool wasStopped = false;
    std::optional<QString> coverageJSON;

    // `fallbackExecutable` stands in when the response names no interpreter.
    static CoverageRunResult make(const RunResponse& response, bool wasStopped, const QString& fallbackExecutable = {});
    bool operator==(const CoverageRunResult&) const = default;
};

// A terminal session started in the helper (reply of "v1/terminal/start").
struct TerminalSession {
    QString id;  // key "sessionID"
    QString shell;
    QString workingDirectory;

    static const CorvelHelperJson::Fields<TerminalSession>& fields();
    static std::optional<TerminalSession> fromReply(const QJsonObject& reply) { return fields().decode(reply); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const TerminalSession&) const = default;
};

// One chunk of a terminal session (reply of "v1/terminal/read").
struct TerminalOutput {
    QByteArray data;  // key "output", Base64
    qint64 cursor = 0;
    bool running = false;
    std::optional<qint32> exitCode;
    bool truncated = false;

    static std::optional<TerminalOutput> fromReply(const QJsonObject& reply);
    // The usual reply ("ok" true, the output in canonical Base64) read from
    // its text without a JSON tree of its output; nothing for any other
    // text, which the caller then reads as an object. Both read alike.
    static std::optional<TerminalOutput> fromUsualReply(const QByteArray& body);
    bool operator==(const TerminalOutput&) const = default;

private:
    static std::optional<TerminalOutput> fromMembers(const QJsonObject& reply, std::optional<QByteArray> data);
};

// One chunk of a debug session (reply of "v1/debug/read").
struct DebugOutput {
    QList<QByteArray> messages;
    qint64 cursor = 0;
    bool running = false;
    std::optional<qint32> exitCode;
    QString stderrText;  // key "stderr"
    std::optional<qint64> stderrCursor;
    bool stderrTruncated = false;
    bool truncated = false;

    static std::optional<DebugOutput> fromReply(const QJsonObject& reply);
    bool operator==(const DebugOutput&) const = default;
};

// One element of the JSON list that "pip list --format=json" prints.
struct PipPackage {
    QString name;
    QString version;
    std::optional<QString> latestVersion;  // key "latest_version"

    static const CorvelHelperJson::Fields<PipPackage>& fields();
    static std::optional<PipPackage> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const PipPackage&) const = default;
};

// An installed package as the package views show it.
struct PythonPackage {
    QString name;
    QString version;
    std::optional<QString> latestVersion;

    // Identity: the name in lower case.
    QString id() const { return name.toLower(); }

    // The installed listing with each package's latest version taken from
    // the "--outdated" listing, names matched in lower case; pip's order.
    static QList<PythonPackage> fromListings(const QList<PipPackage>& installed, const QList<PipPackage>& outdated);
    bool operator==(const PythonPackage&) const = default;
};

}  // namespace CorvelHelperRecords
