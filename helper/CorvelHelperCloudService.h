#pragma once

#include "CorvelHelperProcess.h"
#include "CorvelHelperResponder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// Docker and the Google Cloud, AWS and Azure command-line tools, run for the
// services browsers. Every tool runs from an argument list (never a shell),
// with stdin on /dev/null, no prompt and no pager, its process group stopped
// at a limit a little under the client's time-out. The tools' own files are
// never opened here, no command that prints a token or a key is ever run,
// and their output is never logged.
class CorvelHelperCloudService : public QObject {
    Q_OBJECT
public:
    explicit CorvelHelperCloudService(QObject* parent = nullptr);

    void dockerStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void dockerContainer(const QJsonObject& body, const CorvelHelperResponder& responder);

    void gcloudStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudProjects(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudRunServices(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudComputeInstances(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudSQLInstances(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudSelectProject(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudLogin(const QJsonObject& body, const CorvelHelperResponder& responder);
    void gcloudLogout(const QJsonObject& body, const CorvelHelperResponder& responder);

    void awsStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void awsEC2Instances(const QJsonObject& body, const CorvelHelperResponder& responder);
    void awsAppRunnerServices(const QJsonObject& body, const CorvelHelperResponder& responder);
    void awsRDSInstances(const QJsonObject& body, const CorvelHelperResponder& responder);

    void azureStatus(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureVMInstances(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureContainerApps(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureSQLServers(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureLogin(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureLogout(const QJsonObject& body, const CorvelHelperResponder& responder);
    void azureSelectSubscription(const QJsonObject& body, const CorvelHelperResponder& responder);

    int activeProcessCount() const { return m_running; }

    // The most a request may run, a little under the client's time-out for
    // it; the environment variable CORVEL_HELPER_CLOUD_TIME_LIMIT_MS lowers
    // every limit (a test's tools that hang).
    static int timeLimitMilliseconds(int clientSeconds);

    // What one run of a tool left.
    struct ToolResult {
        bool found = true;  // false: the program is not on PATH
        int exitCode = 0;
        QByteArray standardOutput;
        QByteArray standardError;
        bool succeeded() const { return found && exitCode == 0; }
    };
    // A resource list read from a tool's output; none when it is not one.
    using Convert = std::optional<QJsonArray> (*)(const QByteArray&);

    // ---- Reading the tools' output (no process involved) --------------------
    // Docker's one-object-per-line output cut to `keys`, each value a string
    // (a missing key ""); none when a non-blank line is not a JSON object.
    // The lines (UTF-8), each ending in a line feed.
    static std::optional<QByteArray> dockerLines(const QByteArray& output, const QStringList& keys);
    // The sectioned reply text of "v1/docker/status" (UTF-8) from the
    // containers, images, networks and volumes as `dockerLines` cut them.
    static QByteArray dockerStatusText(const QString& context, const QString& version,
                                       const std::array<QByteArray, 4>& cutLists);
    // The Google Cloud status from `gcloud version` and
    // `gcloud config configurations list` (both JSON).
    static QJsonObject gcloudStatusReply(const ToolResult& version, const ToolResult& configurations);
    // The AWS resource lists, as id · name · detail · state · healthy.
    static std::optional<QJsonArray> ec2Resources(const QByteArray& json);
    static std::optional<QJsonArray> appRunnerResources(const QByteArray& json);
    static std::optional<QJsonArray> rdsResources(const QByteArray& json);
    // The Azure resource lists.
    static std::optional<QJsonArray> azureVMResources(const QByteArray& json);
    static std::optional<QJsonArray> azureContainerAppResources(const QByteArray& json);
    static std::optional<QJsonArray> azureSQLResources(const QByteArray& json);
    // The Azure status from `az version` and `az account list`.
    static QJsonObject azureStatusReply(const ToolResult& version, const ToolResult& accounts);
    // The first line of `aws --version` (stdout, or stderr of old CLIs).
    static std::optional<QString> awsVersion(const ToolResult& version);

    // ---- Input checks --------------------------------------------------------
    static bool isContainerID(const QString& text);
    static bool isGCloudProjectID(const QString& text);
    static bool isAzureSubscriptionID(const QString& text);
    static bool isAWSProfile(const QString& text);
    static bool isAWSRegion(const QString& text);

private:
    using Done = std::function<void(const ToolResult&)>;
    // Runs `program` (looked up on PATH) with `arguments`, within what is
    // left of `deadline`, in `workingDirectory` (the home folder when empty).
    void runTool(const QString& program, const QStringList& arguments, const QDeadlineTimer& deadline,
                 const QString& workingDirectory, Done done);
    // The Docker, gcloud or az command's result as the command reply.
    static QJsonObject commandReply(const ToolResult& result, const QString& missingMessage);
    // One run answered with its command reply.
    void toolCommand(const QString& program, const QStringList& arguments, int clientSeconds,
                     const QString& workingDirectory, const QString& missingMessage,
                     const CorvelHelperResponder& responder);
    // One run answered with the resources `convert` reads from its output.
    void toolList(const QString& program, const QStringList& arguments, const QString& missingMessage,
                  Convert convert, const CorvelHelperResponder& responder);
    // The version run, then (when it succeeded) the list run, within one
    // limit; `reply` makes the status of the two.
    using StatusReply = QJsonObject (*)(const ToolResult& version, const ToolResult& list);
    void toolStatus(const QString& program, const QStringList& versionArguments, const QStringList& listArguments,
                    int clientSeconds, StatusReply reply, const CorvelHelperResponder& responder);
    void gcloudCommand(const QStringList& arguments, int clientSeconds, const CorvelHelperResponder& responder);
    void azureCommand(const QStringList& arguments, int clientSeconds, const CorvelHelperResponder& responder);
    void awsList(const QJsonObject& body, const QStringList& command, Convert convert,
                 const CorvelHelperResponder& responder);
    void azureList(const QStringList& command, Convert convert, const CorvelHelperResponder& responder);
    // The profile and region of an AWS request as arguments; none (and the
    // request answered) when one is not acceptable.
    std::optional<QStringList> awsScope(const QJsonObject& body, const CorvelHelperResponder& responder,
                                        const std::function<void(const QString&)>& refuse);

    QProcessEnvironment m_environment;
    int m_running = 0;
};
