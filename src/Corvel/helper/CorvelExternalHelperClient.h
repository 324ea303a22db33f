#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "CorvelError.h"
#include "CorvelExternalHelperError.h"
#include "CorvelHelperCloudRecords.h"
#include "CorvelHelperDockerRecords.h"
#include "CorvelHelperGitRecords.h"
#include "CorvelHelperLanguageRecords.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperProtocol.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelHelperXPCTransport.h"
#include "CorvelPackageNameList.h"

class QNetworkAccessManager;

// The application's single client of Corvel Helper. Every request of the
// helper protocol is a member here: it is built on the base URL
// "x-corvel-helper://service", sent through the one transport, and its
// status judged by the rules of its path family. Operations that can fail
// give tl::expected<T, CorvelExternalHelperError>; the status and release
// reads give an optional and never fail.
//
// A main-thread object (its transport lives there): call it from main-thread
// coroutines. The shared instance lives for the whole process.
class CorvelExternalHelperClient : public QObject {
    Q_OBJECT
public:
    // The records of the helper protocol, by the names the features use.
    using HelperStatus = CorvelHelperRecords::HelperStatus;
    using HelperTechnicalStatus = CorvelHelperRecords::HelperTechnicalStatus;
    using HelperRelease = CorvelHelperRecords::HelperRelease;
    using HelperUninstallResponse = CorvelHelperRecords::HelperUninstallResponse;
    using HelperRestartResponse = CorvelHelperRecords::HelperRestartResponse;
    using MCPEnabledPayload = CorvelHelperRecords::MCPEnabledPayload;
    using MCPControlResponse = CorvelHelperRecords::MCPControlResponse;
    using HelperErrorResponse = CorvelHelperRecords::HelperErrorResponse;
    using InstallResponse = CorvelHelperRecords::InstallResponse;
    using RunResponse = CorvelHelperRecords::RunResponse;
    using StopResponse = CorvelHelperRecords::StopResponse;
    using ProjectEnvironment = CorvelHelperRecords::ProjectEnvironment;
    using ProjectTaskResult = CorvelHelperRecords::ProjectTaskResult;
    using CoverageRunResult = CorvelHelperRecords::CoverageRunResult;
    using TerminalSession = CorvelHelperRecords::TerminalSession;
    using TerminalOutput = CorvelHelperRecords::TerminalOutput;
    using DebugOutput = CorvelHelperRecords::DebugOutput;
    using PipPackage = CorvelHelperRecords::PipPackage;
    using PythonPackage = CorvelHelperRecords::PythonPackage;
    using GitCommandRequest = CorvelHelperRecords::GitCommandRequest;
    using GitCommandResponse = CorvelHelperRecords::GitCommandResponse;
    using GitMergePayload = CorvelHelperRecords::GitMergePayload;
    using GitChange = CorvelHelperRecords::GitChange;
    using GitCommit = CorvelHelperRecords::GitCommit;
    using GitBranch = CorvelHelperRecords::GitBranch;
    using GitHubAccount = CorvelHelperRecords::GitHubAccount;
    using GitHubAccountsStatus = CorvelHelperRecords::GitHubAccountsStatus;
    using DockerCommandResponse = CorvelHelperRecords::DockerCommandResponse;
    using DockerPSRow = CorvelHelperRecords::DockerPSRow;
    using DockerImageRow = CorvelHelperRecords::DockerImageRow;
    using DockerNetworkRow = CorvelHelperRecords::DockerNetworkRow;
    using DockerVolumeRow = CorvelHelperRecords::DockerVolumeRow;
    using DockerContainer = CorvelHelperRecords::DockerContainer;
    using DockerImage = CorvelHelperRecords::DockerImage;
    using DockerNetwork = CorvelHelperRecords::DockerNetwork;
    using DockerVolume = CorvelHelperRecords::DockerVolume;
    using DockerSnapshot = CorvelHelperRecords::DockerSnapshot;
    using GCloudStatus = CorvelHelperRecords::GCloudStatus;
    using GCloudProject = CorvelHelperRecords::GCloudProject;
    using GCloudRunRow = CorvelHelperRecords::GCloudRunRow;
    using GCloudComputeRow = CorvelHelperRecords::GCloudComputeRow;
    using GCloudSQLRow = CorvelHelperRecords::GCloudSQLRow;
    using GCloudRunService = CorvelHelperRecords::GCloudRunService;
    using GCloudComputeInstance = CorvelHelperRecords::GCloudComputeInstance;
    using GCloudSQLInstance = CorvelHelperRecords::GCloudSQLInstance;
    using AWSStatus = CorvelHelperRecords::AWSStatus;
    using AzureSubscription = CorvelHelperRecords::AzureSubscription;
    using AzureStatus = CorvelHelperRecords::AzureStatus;
    using CloudResource = CorvelHelperRecords::CloudResource;
    using CloudResourceListResponse = CorvelHelperRecords::CloudResourceListResponse;
    using LanguageFeatureResult = CorvelHelperRecords::LanguageFeatureResult;
    using LanguageDefinition = CorvelHelperRecords::LanguageDefinition;
    using LanguageCompletion = CorvelHelperRecords::LanguageCompletion;
    using LanguageChangedFile = CorvelHelperRecords::LanguageChangedFile;
    using PyPIPackageResponse = CorvelHelperRecords::PyPIPackageResponse;
    using PyPIPackageInfo = CorvelHelperRecords::PyPIPackageInfo;
    using PythonPackageSearchResult = CorvelHelperRecords::PythonPackageSearchResult;
    using PythonPackageLink = CorvelHelperRecords::PythonPackageLink;

    template <typename T>
    using Result = tl::expected<T, CorvelExternalHelperError>;
    using ProgressCallback = std::function<void(const QString&)>;
    using OutputCallback = std::function<void(const QString&)>;
    // (standard output, standard error)
    using OutputPair = std::pair<QString, QString>;

    // The fields of a project run configuration that a run request carries
    // (the configuration's script path, id and name are never sent).
    struct RunRequestConfiguration {
        std::optional<QString> scriptRelativePath;
        std::optional<QString> moduleName;
        std::optional<QString> workingDirectoryPath;
        QStringList arguments;
        QMap<QString, QString> environmentVariables;
        bool operator==(const RunRequestConfiguration&) const = default;
    };

    // The reply of "v1/debug/start".
    struct DebugSessionStart {
        QString sessionID;
        QString pythonExecutable;
        QString workingDirectory;
        bool operator==(const DebugSessionStart&) const = default;
    };

    using DockerContainerOperation = CorvelHelperProtocol::DockerContainerOperation;
    // The operation's word in requests and status texts: "start", "stop", "restart".
    static QString dockerOperationWord(DockerContainerOperation operation);

    // The package-name index of the package features: its sorted name list
    // and its prefix match. The packages subsystem installs it at start-up.
    struct PackageNameIndex {
        std::function<QCoro::Task<tl::expected<CorvelPackageNameList, CorvelError>>()> packageNames;
        std::function<QStringList(const QString& query, const CorvelPackageNameList& names, int limit)> namesMatching;
    };

    // The one instance of the process, made on first use, talking to the
    // helper socket at CorvelXPCWire::defaultSocketPath().
    static CorvelExternalHelperClient& shared();
    // A client of the helper listening at `socketPath` (tests, benchmarks).
    explicit CorvelExternalHelperClient(QString socketPath, QObject* parent = nullptr);
    ~CorvelExternalHelperClient() override;

    // "x-corvel-helper://service"; `url(path)` appends a request path.
    static QUrl baseURL();
    static QUrl url(const QString& path);
    CorvelHelperXPCTransport& transport() { return *m_transport; }
    // The client's default request time-out in seconds.
    static constexpr double timeout = 3.0;

    // A request on the base URL with its time-out; a JSON body also sets
    // "Content-Type" to "application/json". "GET" leaves the method unset.
    static CorvelHelperRequest makeRequest(const QString& path, const QString& method, double timeoutSeconds,
                                           const std::optional<QJsonObject>& body = std::nullopt);
    // The same for one of the helper's routes, with its path and method.
    static CorvelHelperRequest makeRequest(CorvelHelperRoute route, double timeoutSeconds,
                                           const std::optional<QJsonObject>& body = std::nullopt);

    // Run bookkeeping.
    const std::optional<QString>& activeRunID() const { return m_activeRunID; }
    const std::optional<QString>& activeRunStreamID() const { return m_activeRunStreamID; }
    const QSet<QString>& stoppedRunIDs() const { return m_stoppedRunIDs; }

    // ---- Helper management ----------------------------------------------

    // GET "v1/status" (3 s): the status, or nothing on any failure.
    QCoro::Task<std::optional<HelperStatus>> fetchStatus();
    // The one account of whether the helper is there: the status the last
    // "v1/status" read, none once a request found no helper (it could not
    // connect, or the connection closed under it). Views and models follow
    // `helperStatusChanged()` rather than keeping their own.
    const std::optional<HelperStatus>& knownStatus() const { return m_knownStatus; }
    // Ok and authenticated: the helper runs and has accepted this application.
    bool isHelperAvailable() const;
    // GET "v1/helper/technical-status" (3 s), once more after 0.25 s when the
    // first attempt finds the helper unavailable or times out.
    QCoro::Task<Result<HelperTechnicalStatus>> fetchTechnicalStatus();
    // The release channel document over HTTPS (3 s), validated; nothing on
    // any failure.
    QCoro::Task<std::optional<HelperRelease>> fetchLatestRelease();
    QCoro::Task<Result<HelperUninstallResponse>> uninstallHelper();
    QCoro::Task<Result<HelperRestartResponse>> restartHelper();
    QCoro::Task<Result<MCPControlResponse>> setMCPEnabled(bool enabled);
    // POST "v1/pip/install" (1800 s). The package text is checked first (not
    // empty, no leading "-", no control character) and sent as one value;
    // the project's package sources go with it ("extraIndexURLs", the ones
    // `acceptedPackageIndexURLs` keeps).
    QCoro::Task<Result<OutputPair>> installPackage(QString package, QUrl projectURL,
                                                   std::optional<QString> customInterpreterPath,
                                                   QStringList packageIndexURLs, ProgressCallback progress = {});
    // `unavailable`, or the transport's time-out.
    static bool isUnavailableOrTimedOut(const CorvelExternalHelperError& error);
    // Passes when the helper answers its status, ok and authenticated, with a
    // version not lower than `minimum`; else `unavailable` or `updateRequired`.
    QCoro::Task<Result<void>> requireHelperVersion(QString minimum);

    // The release channel: https://<host>/corvel-helper-releases/channels/stable.json,
    // the host (and optional port) read from the user-defaults key below. No
    // host is preset: without one no request leaves the machine and the
    // release reads as unavailable.
    static inline const QString kReleaseChannelHostKey = QStringLiteral("Corvel.Helper.ReleaseChannelHost");
    // The trimmed setting, or nothing when unset or blank.
    static std::optional<QString> releaseChannelHost();
    // The channel document's URL, or nothing without a host.
    static std::optional<QUrl> releaseChannelURL();
    // The acceptance rules of a release read from the channel on `host`.
    static bool isAcceptableRelease(const HelperRelease& release, const QString& host);
    // A channel whose certificate comes from an authority of its own: the
    // path of a PEM bundle of that authority's certificates, trusted for the
    // channel and its downloads beside the system's.
    static inline const QString kReleaseChannelCertificatesKey =
        QStringLiteral("Corvel.Helper.ReleaseChannelCertificates");
    // The TLS configuration of the channel and the installer download: the
    // system's CAs, the bundle of the setting above, and any added here.
    // Errors are never ignored.
    static QSslConfiguration releaseChannelTlsConfiguration();
    static void addReleaseChannelCaCertificates(const QList<QSslCertificate>& certificates);
    static void clearAddedReleaseChannelCaCertificates();
    // Why the last read of the channel gave no release, as a sentence; empty
    // after one that gave one.
    static QString lastReleaseFailure();

    // ---- Utilities ----------------------------------------------------------

    static QJsonObject makeRunRequestBody(const QString& code, const QUrl& projectURL,
                                          const std::optional<QString>& filename,
                                          const std::optional<RunRequestConfiguration>& runConfiguration,
                                          bool includeScriptTarget,
                                          const std::optional<QString>& customInterpreterPath);
    // The text of a Base64 value of a reply; "" for anything else.
    static QString decodeBase64Output(const QJsonValue& value);
    // Appends a chunk, cutting the text back to its last 4,194,304
    // characters behind a marker whenever it passes 8 MiB of UTF-8.
    static void appendBoundedOutput(const QString& chunk, QString& text);
    // A stream's total under the same rule, with only the chunks measured.
    // Grown as each chunk arrives, while the program is still writing the
    // next: the run's end hands it over as it is, with no megabytes joined
    // after the program has finished.
    class BoundedOutput {
    public:
        void append(const QString& chunk);
        bool isEmpty() const { return m_text.isEmpty(); }
        const QString& text() const { return m_text; }
        // The total, without the room kept for more; the output is empty after.
        QString takeText();

    private:
        QString m_text;
        qsizetype m_utf8Bytes = 0;
    };
    // A "v1/python/run/read" reply: its members but the output, and the
    // output of both streams as `decodeBase64Output` gives it.
    struct RunStreamRead {
        QJsonObject reply;
        QString stdoutText;
        QString stderrText;
    };
    // The same reply before its output is decoded: a streamed run sends its
    // next read first. Each output as the body holds it: its bytes after the
    // JSON or a plain string member (views of `body`), or any other value.
    struct RunStreamReply {
        struct Output {
            QByteArrayView plainText;  // the bytes, or a plain string's Base64 text
            bool isPlain = false;
            bool isBytes = false;
            QJsonValue value;  // when neither; undefined when missing
        };
        QJsonObject reply;
        QByteArray body;
        Output stdoutOutput;
        Output stderrOutput;

        RunStreamRead decode() const;
    };
    // Reads such a reply without a JSON tree of its megabytes of output:
    // the output's bytes after the JSON (OutputBytes) or a plain JSON
    // object with it in Base64; nothing when the body is neither or its "ok"
    // is not true, which the general reading of a streaming reply then judges.
    static std::optional<RunStreamReply> splitRunStreamRead(const QByteArray& body);
    static std::optional<qint32> parseCommandExitStatus(const QByteArray& transcript, const QString& endMarker);
    static std::optional<QByteArray> extractCommandOutput(const QByteArray& transcript, const QString& beginMarker,
                                                          const QString& endMarker);
    // `git status --porcelain=v1 -z` output; a rename or copy is written
    // "XY new\0old\0": `path` is the new name, `originalPath` the old one.
    static QList<GitChange> parseGitStatus(const QByteArray& output);
    QCoro::Task<Result<QList<PythonPackageSearchResult>>> searchPackageIndex(QString query, int limit);
    static Result<void> validateGCloudResponseStatus(qint64 status);
    static QJsonObject makeAWSRequestBody(const std::optional<QString>& profile, const std::optional<QString>& region);

    // A package search: a name or the start of one, matched against the whole query.
    static inline const QString kPackageNamePattern = QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*");
    // The package index host of project-page URLs (user-defaults key below).
    static inline const QString kPackageIndexHostKey = QStringLiteral("Corvel.PackageIndexHost");
    static inline const QString kDefaultPackageIndexHost = QStringLiteral("pypi.org");
    static QString packageIndexHost();
    void setPackageNameIndex(PackageNameIndex index) { m_packageNameIndex = std::move(index); }

    // ---- Project environment and installs ---------------------------------

    // "v1/project/ensure-venv" (600 s) with ensure, else "v1/project/environment" (3 s).
    QCoro::Task<Result<ProjectEnvironment>> projectEnvironment(QUrl projectURL, bool ensureVirtualEnvironment,
                                                               std::optional<QString> customInterpreterPath);
    QCoro::Task<Result<OutputPair>> installProjectDependencies(QUrl projectURL,
                                                               std::optional<QString> customInterpreterPath,
                                                               QStringList packageIndexURLs,
                                                               ProgressCallback progress = {});
    // The editor tools in the project's environment: without a custom
    // interpreter the project's .venv is created first (when missing); then
    // "pyright" (unless pyright or basedpyright is there), "pytest" and
    // "coverage" are installed where missing, one after another, the first
    // failure ending the work. Gives the environment read afterwards.
    QCoro::Task<Result<ProjectEnvironment>> ensureLanguageServerTools(QUrl projectURL,
                                                                      std::optional<QString> customInterpreterPath,
                                                                      QStringList packageIndexURLs,
                                                                      ProgressCallback progress = {});
    // The editor tool packages missing from `installedPackages`, in install order.
    static QStringList missingEditorTools(const QStringList& installedPackages);

    // ---- Shell commands and pip in the project environment -----------------

    // A command typed into a helper terminal session: its exit status and its
    // standard output and error together, as it wrote them.
    struct CommandResult {
        qint32 status = 0;
        QByteArray output;
        bool operator==(const CommandResult&) const = default;
    };
    // Reads (each a wait of up to 500 ms) a command may take: listings,
    // "pip show" and "pip index" stop after about a minute without output;
    // installs and upgrades get the helper's 1800 s.
    static constexpr int kCommandReadLimit = 120;
    static constexpr int kInstallReadLimit = 3600;
    // The most a command's transcript may hold before the command fails.
    static constexpr qsizetype kTranscriptLimitBytes = 64 * 1024 * 1024;
    static inline const QString kCommandBeginMarker = QStringLiteral("__CORVEL_COMMAND_BEGIN__");
    static inline const QString kCommandEndMarker = QStringLiteral("__CORVEL_COMMAND_END__:");

    // Types the wrapped command into a fresh session of the project (its
    // folder as working directory, 120 x 24, no login shell), reads until the
    // printed end line or `readLimit` reads, and closes the session without
    // waiting. A non-zero exit status is a result, not a failure.
    QCoro::Task<Result<CommandResult>> runHelperCommand(QUrl projectURL, QString command, int readLimit);
    // The POSIX shell line typed for `command`, line feed included.
    static QString wrappedCommandLine(const QString& command);
    // 'text', each ' inside written '\''.
    static QString shellQuoted(const QString& text);
    // True when the text holds a C0 control, DEL or a C1 control: a pty's
    // line editor acts on those before the shell sees any quote.
    static bool holdsTerminalControl(const QString& text);
    // " --extra-index-url 'URL'" for each http(s) URL with a host and no
    // credentials, written fully encoded; the others are left out.
    static QString extraIndexURLArguments(const QStringList& packageIndexURLs);
    // The same URLs as they are given to the helper's own pip runs.
    static QStringList acceptedPackageIndexURLs(const QStringList& packageIndexURLs);
    struct ExtraIndexURLArguments {
        // One URL text's option, or nothing when it is refused: it must
        // parse strictly, its scheme be "https" or "http" as written, and
        // it have a host and no user name or password.
        static std::optional<QString> makeArgument(const QString& urlText);
    };
    // The requirement pip receives, trimmed, or nothing when it is refused
    // ("Invalid package source."): empty, over 4,096 characters, an option,
    // a control character, or a Git URL whose host is missing or an option
    // or whose revision is one.
    static std::optional<QString> acceptedRequirement(const QString& requirement);
    static bool isPackageName(const QString& name);

    // Installed packages (pip list), with their newer versions when asked
    // (`latestPackageVersions`, whose failure leaves the list without them);
    // one more attempt 250 ms later when the helper is unavailable or slow.
    QCoro::Task<Result<QList<PythonPackage>>> listInstalledPackages(QUrl projectURL, bool includeLatest,
                                                                    std::optional<QString> customInterpreterPath,
                                                                    QStringList packageIndexURLs = {});
    // The newer versions the indexes offer for the installed packages ("pip
    // list --outdated"): each index page asked twice at most and given up
    // after 5 s, the whole check ended after `latestCheckSeconds`. It never
    // fails: what kept the indexes from answering is `problem`, a sentence
    // for the user, and no package then has a newer version.
    struct LatestVersions {
        QHash<QString, QString> byName;  // lower-cased name: latest version
        std::optional<QString> problem;
        bool operator==(const LatestVersions&) const = default;
    };
    static constexpr int kLatestCheckSeconds = 60;
    QCoro::Task<LatestVersions> latestPackageVersions(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                      QStringList packageIndexURLs);
    // The check's command line for `python`, and the reading of its result.
    static QString latestVersionsCommand(const QString& python, int seconds, const QStringList& packageIndexURLs);
    static LatestVersions latestVersionsFrom(const CommandResult& result, int seconds);
    // The packages with the newer versions of `latest` (by lower-cased name).
    static QList<PythonPackage> withLatestVersions(QList<PythonPackage> packages, const LatestVersions& latest);
    // "pip install --upgrade" of a name or a requirement (a local archive's
    // path, a Git URL); pip's output.
    QCoro::Task<Result<QString>> upgradePackage(QString name, QUrl projectURL,
                                                std::optional<QString> customInterpreterPath,
                                                QStringList packageIndexURLs);
    QCoro::Task<Result<QString>> installPackageSource(QString requirement, QUrl projectURL,
                                                      std::optional<QString> customInterpreterPath,
                                                      QStringList packageIndexURLs);
    // "pip show" of an installed package, composed into details.
    QCoro::Task<Result<PythonPackageSearchResult>> installedPackageDetails(QString name, QUrl projectURL,
                                                                           std::optional<QString> customInterpreterPath);
    // The package index's JSON metadata of a package (60 s transfer time-out).
    QCoro::Task<Result<PythonPackageSearchResult>> packageIndexDetails(QString name);
    // The version pip finds on the configured indexes, then the metadata of
    // the name found (a minimal record when the metadata cannot be had).
    QCoro::Task<Result<PythonPackageSearchResult>> exactPackageDetails(QString name, QUrl projectURL,
                                                                       std::optional<QString> customInterpreterPath,
                                                                       QStringList packageIndexURLs);

    // The pure steps of the operations above.
    static PythonPackageSearchResult installedDetailsFromShow(const QString& requestedName, const QString& showText);
    static PythonPackageSearchResult detailsFromIndexInfo(const PyPIPackageInfo& info);
    // The name and version of the line of "pip index versions" that answers
    // for `name` ("demo (1.2.0)"); other lines (warnings) are passed over.
    static std::optional<std::pair<QString, QString>> parseIndexVersions(const QString& text, const QString& name);
    // A package name as the package index compares names (PEP 503).
    static QString normalizedPackageName(const QString& name);
    // https://<packageIndexHost><path>, the path percent-encoded where needed;
    // nothing when no valid URL results.
    static std::optional<QUrl> packageIndexURL(const QString& path);
    static std::optional<QUrl> packageProjectPage(const QString& name);
    // The read limits the pip operations use (tests shorten them).
    void setCommandReadLimitsForTesting(int listLimit, int installLimit)
    {
        m_listReadLimit = listLimit;
        m_installReadLimit = installLimit;
    }
    void setLatestCheckSecondsForTesting(int seconds) { m_latestCheckSeconds = seconds; }
    // The transcript bound (tests lower it: 64 MB through a test helper takes
    // longer than a session request may wait under a sanitizer).
    void setTranscriptLimitForTesting(qsizetype bytes) { m_transcriptLimitBytes = bytes; }

    // ---- Python runs, tasks, coverage ---------------------------------------

    // `requestID`, when given, names the run (the caller stops it with
    // `stopRun`); otherwise a new one is made.
    QCoro::Task<Result<OutputPair>> runPythonBuffered(QString code, QUrl projectURL, std::optional<QString> filename,
                                                      std::optional<RunRequestConfiguration> configuration,
                                                      bool includeEntryPoint,
                                                      std::optional<QString> customInterpreterPath,
                                                      std::optional<QString> requestID = std::nullopt);
    QCoro::Task<Result<OutputPair>> runPythonStreaming(QString code, QUrl projectURL, std::optional<QString> filename,
                                                       std::optional<RunRequestConfiguration> configuration,
                                                       bool includeEntryPoint,
                                                       std::optional<QString> customInterpreterPath,
                                                       OutputCallback onOutput, std::function<void()> onIdle = {},
                                                       std::optional<QString> requestID = std::nullopt);
    // Start, read, input and close of a streaming run (30 s each).
    QCoro::Task<Result<QJsonObject>> postRunStreamRequest(QString path, QJsonObject body);
    QCoro::Task<bool> sendRunInput(QString text);
    QCoro::Task<void> closeRunStream(QString runID);
    QCoro::Task<bool> stopActiveRun();
    // Stops the run with this request id (whether or not it is the active
    // one): a window stops its own run, never another's. Same reply rules
    // as `stopActiveRun`; an id the helper does not stop leaves
    // `stoppedRunIDs` again.
    QCoro::Task<bool> stopRun(QString requestID);
    QCoro::Task<Result<ProjectTaskResult>> runProjectTask(QString task, QUrl projectURL, QStringList arguments,
                                                          bool trackActiveRun,
                                                          std::optional<QString> customInterpreterPath,
                                                          std::optional<QString> requestID = std::nullopt);
    // `onOutput` gets each new piece (the non-empty streams joined by a line
    // feed); `onStreams`, when given, gets the two streams' pieces apart.
    using StreamsCallback = std::function<void(const QString& stdoutChunk, const QString& stderrChunk)>;
    QCoro::Task<Result<ProjectTaskResult>> runPytestStreaming(QUrl projectURL, QStringList arguments,
                                                              std::optional<QString> customInterpreterPath,
                                                              OutputCallback onOutput,
                                                              std::optional<QString> requestID = std::nullopt,
                                                              StreamsCallback onStreams = {});
    QCoro::Task<Result<CoverageRunResult>> runCoverage(QUrl projectURL, std::optional<QUrl> currentFileURL,
                                                       bool usePytest, std::optional<QString> customInterpreterPath,
                                                       std::optional<QString> requestID = std::nullopt);

    // ---- Terminal sessions ----------------------------------------------------

    QCoro::Task<Result<QJsonObject>> terminalRequest(QString path, QJsonObject body);
    QCoro::Task<Result<TerminalSession>> startTerminal(QUrl projectURL, std::optional<QUrl> workingDirectoryURL,
                                                       int columns, int rows, bool loginShell);
    QCoro::Task<Result<TerminalOutput>> readTerminal(QString sessionID, qint64 cursor);
    QCoro::Task<Result<void>> writeTerminal(QString sessionID, QByteArray input);
    QCoro::Task<Result<void>> resizeTerminal(QString sessionID, int columns, int rows);
    QCoro::Task<Result<void>> interruptTerminal(QString sessionID);
    QCoro::Task<void> closeTerminal(QString sessionID);

    // ---- Debug sessions ---------------------------------------------------------

    QCoro::Task<Result<QJsonObject>> debugRequest(QString path, QJsonObject body);
    QCoro::Task<Result<DebugSessionStart>> startDebugSession(QUrl projectURL, QUrl workingDirectoryURL,
                                                             std::optional<QString> customInterpreterPath,
                                                             QString bundledDebugpyPath);
    QCoro::Task<Result<DebugOutput>> readDebugOutput(QString sessionID, qint64 cursor, qint64 stderrCursor);
    QCoro::Task<Result<void>> writeDebugMessage(QString sessionID, QByteArray message);
    QCoro::Task<void> closeDebugSession(QString sessionID);

    // The terminal and debug requests under way (starts, writes, resizes,
    // closes; not the long-polling reads). The application's end waits for
    // them, so that the helper has heard every close before the process goes.
    int sessionRequestsInFlight() const { return m_sessionRequestsInFlight; }
    // Completes once no session request is under way, looked at again one
    // turn after the last one ended (a request its answer leads to counts
    // then), or once `bound` has passed; true when they all ended.
    QCoro::Task<bool> settleSessionRequests(std::chrono::milliseconds bound);

    // ---- Git and GitHub -----------------------------------------------------------

    // POST "v1/git/command": the reply's stdout bytes. A time-out asks the
    // helper to stop the request ("v1/python/stop") and reports
    // "The Git request timed out and was cancelled.".
    QCoro::Task<Result<QByteArray>> runGitCommand(GitCommandRequest request, double timeoutSeconds);
    QCoro::Task<void> cancelGitRequest(QString requestID);
    // Starts `cancelGitRequest` for the request without waiting for it.
    void cancelGitRequestInBackground(const GitCommandRequest& request);

    // The caller's way to stop a Git operation while its request is out:
    // `cancel()` asks the helper to stop that request (once per request;
    // at once when the request goes out after the cancel). The operation
    // still ends with the helper's reply. Main thread only.
    class GitCancellation {
    public:
        void cancel();
        bool isCancelled() const { return m_cancelled; }

    private:
        friend class CorvelExternalHelperClient;
        std::function<void()> m_handler;
        bool m_cancelled = false;
    };
    using GitCancellationPointer = std::shared_ptr<GitCancellation>;

    // The Git operations. Each sends one "v1/git/command" request with a
    // new request id, after its minimum helper version and its own checks;
    // a failed check sends nothing.
    QCoro::Task<Result<void>> gitInitialize(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QList<GitChange>>> gitStatus(QUrl projectURL, GitCancellationPointer cancellation = {});
    // The message is trimmed; a blank one is refused.
    QCoro::Task<Result<QString>> gitCommit(QUrl projectURL, QString message, bool amend,
                                           GitCancellationPointer cancellation = {});
    // "stage" or "unstage"; an empty list sends nothing.
    QCoro::Task<Result<void>> gitStage(QUrl projectURL, QStringList paths, bool staged,
                                       GitCancellationPointer cancellation = {});
    // Marks a conflicted path resolved ("stage" of one path, helper 0.5.1).
    QCoro::Task<Result<void>> gitMarkResolved(QUrl projectURL, QString path, GitCancellationPointer cancellation = {});
    // An empty list sends nothing.
    QCoro::Task<Result<void>> gitDiscard(QUrl projectURL, QStringList paths, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitPush(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitFetch(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitPull(QUrl projectURL, bool rebase, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QList<GitBranch>>> gitBranches(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitCheckout(QUrl projectURL, GitBranch branch, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitCreateBranch(QUrl projectURL, QString name, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<GitMergePayload>> gitMerge(QUrl projectURL, GitBranch branch,
                                                  GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitMergeAbort(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitRebaseAbort(QUrl projectURL, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitCherryPickAbort(QUrl projectURL, GitCancellationPointer cancellation = {});
    // Goes on with the rebase, merge or cherry-pick the repository is in
    // the middle of ("continue"), once no path is unmerged: its next commit
    // takes `message` (trimmed; blank keeps the operation's own). A rebase
    // that stops again on the next commit's conflicts is no failure.
    QCoro::Task<Result<QString>> gitContinueOperation(QUrl projectURL, QString message,
                                                      GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QList<GitCommit>>> gitHistory(QUrl projectURL, qint64 limit,
                                                     GitCancellationPointer cancellation = {});
    QCoro::Task<Result<QString>> gitCommitDiff(QUrl projectURL, QString hash, GitCancellationPointer cancellation = {});
    // The file's text at the last commit; binary contents are refused.
    QCoro::Task<Result<QString>> gitFileAtHead(QUrl projectURL, QString path, GitCancellationPointer cancellation = {});
    QCoro::Task<Result<void>> gitClone(QUrl projectURL, QString remoteURL, QUrl destinationURL,
                                       GitCancellationPointer cancellation = {});

    // The readers of the helper's output.
    // Groups of four NUL-ended fields: full name, short name, "*" for the
    // current branch, upstream; "…/HEAD" entries are skipped.
    static QList<GitBranch> parseGitBranches(const QByteArray& output);
    // Groups of five NUL-ended fields: hash, short hash, author, ISO 8601
    // date, subject; an empty hash ends the list.
    static QList<GitCommit> parseGitHistory(const QByteArray& output);
    // UTF-8 with each invalid sequence replaced; nothing trimmed.
    static QString gitOutputText(const QByteArray& output);
    // The path checks: every path non-empty and free of control characters;
    // strict also refuses absolute paths and ".." pieces.
    static bool passesBasicPathCheck(const QString& path);
    static bool passesStrictPathCheck(const QString& path);
    static bool containsControlCharacter(const QString& text);
    // A new request identifier: a UUID in upper case.
    static QString makeRequestID();

    QCoro::Task<Result<GitHubAccountsStatus>> sendGitHubRequest(QString path, QString method,
                                                                QMap<QString, QString> body,
                                                                std::optional<double> timeoutSeconds = std::nullopt);
    QCoro::Task<Result<GitHubAccountsStatus>> switchGitHubAccount(QString login);
    QCoro::Task<Result<GitHubAccountsStatus>> logoutGitHubAccount(QString login);
    QCoro::Task<Result<GitHubAccountsStatus>> setGitIdentity(QString name, QString email);

    // ---- Docker and cloud services ------------------------------------------------

    QCoro::Task<Result<DockerCommandResponse>> dockerRequest(QString path, QJsonObject body, double timeoutSeconds);
    QCoro::Task<Result<DockerSnapshot>> dockerStatus(QUrl projectURL);
    QCoro::Task<Result<void>> dockerContainerAction(DockerContainerOperation operation, QString containerID,
                                                    QUrl projectURL);

    QCoro::Task<Result<GCloudStatus>> fetchGCloudStatus();
    QCoro::Task<Result<DockerCommandResponse>> gcloudCommand(QString method, QString path,
                                                             std::optional<QJsonObject> body, double timeoutSeconds);
    QCoro::Task<Result<QList<GCloudProject>>> fetchGCloudProjects();
    QCoro::Task<Result<void>> selectGCloudProject(QString projectID);
    QCoro::Task<Result<QList<GCloudRunService>>> fetchGCloudRunServices();
    QCoro::Task<Result<QList<GCloudComputeInstance>>> fetchGCloudComputeInstances();
    QCoro::Task<Result<QList<GCloudSQLInstance>>> fetchGCloudSQLInstances();
    QCoro::Task<Result<AWSStatus>> fetchAWSStatus(std::optional<QString> profile, std::optional<QString> region);
    QCoro::Task<Result<QList<CloudResource>>> fetchCloudResources(QString method, QString path,
                                                                  std::optional<QJsonObject> body, QString provider);
    QCoro::Task<Result<AzureStatus>> fetchAzureStatus();
    QCoro::Task<Result<void>> cloudCommand(QString method, QString path, std::optional<QJsonObject> body,
                                           QString provider, double timeoutSeconds);
    QCoro::Task<Result<void>> selectAzureSubscription(QString subscriptionID);

    // ---- Language features -----------------------------------------------------------

    // POST "v1/project/language-feature" (35 s).
    QCoro::Task<Result<LanguageFeatureResult>> requestLanguageFeature(QUrl projectURL, QUrl fileURL, QString content,
                                                                      qint64 line, qint64 column, QString feature,
                                                                      std::optional<QString> newName,
                                                                      std::optional<QString> customInterpreterPath);

Q_SIGNALS:
    // The run in `activeRunID` started or ended: rules that read it (the
    // menus' run items) look again.
    void activeRunIDChanged();
    // The last session request under way ended.
    void sessionRequestsEnded();
    // `isHelperAvailable()` changed.
    void helperStatusChanged();

private:
    // Sends one request through the transport; `unavailable` when the
    // client went away while it waited.
    QCoro::Task<CorvelHelperXPCTransport::Result> send(CorvelHelperRequest request);
    // One Git operation: the version gate, then the check's failure (when
    // there is one), then the request with `cancellation` armed.
    QCoro::Task<Result<QByteArray>> performGitOperation(std::optional<QString> minimumVersion,
                                                        std::optional<QString> checkFailure,
                                                        GitCommandRequest request, double timeoutSeconds,
                                                        GitCancellationPointer cancellation);
    QCoro::Task<Result<CorvelHelperTransportReply>> requestTechnicalStatus();
    // The shared pattern of uninstall, restart and the MCP switch.
    template <typename Reply>
    QCoro::Task<Result<Reply>> managementRequest(QString path, std::optional<QJsonObject> body, qint64 successStatus,
                                                 CorvelExternalHelperError::Kind failure, QString updateText,
                                                 QString defaultText);
    QCoro::Task<Result<OutputPair>> install(QString path, QJsonObject body, QString subject, QString doneSubject,
                                            std::optional<QString> customInterpreterPath, ProgressCallback progress);
    QCoro::Task<Result<QString>> pythonExecutable(QUrl projectURL, std::optional<QString> customInterpreterPath);
    // Q(python) + `arguments` in the project's environment.
    QCoro::Task<Result<CommandResult>> runPython(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                 QString arguments, int readLimit);
    QCoro::Task<Result<QString>> runPipInstall(QString target, QUrl projectURL,
                                               std::optional<QString> customInterpreterPath,
                                               QStringList packageIndexURLs);
    QCoro::Task<Result<QList<PythonPackage>>> listInstalledPackagesOnce(QUrl projectURL,
                                                                        std::optional<QString> customInterpreterPath);
    QNetworkAccessManager& network();
    QCoro::Task<Result<QJsonObject>> objectRequest(QString path, QJsonObject body,
                                                   CorvelExternalHelperError::Kind failure, QString defaultText);
    QCoro::Task<Result<DockerCommandResponse>> checkedCommand(QString method, QString path,
                                                              std::optional<QJsonObject> body, double timeoutSeconds,
                                                              std::function<Result<void>(qint64)> statusCheck,
                                                              std::function<CorvelExternalHelperError(QString)> failure,
                                                              QString fallback);
    template <typename Row, typename Record>
    QCoro::Task<Result<QList<Record>>> fetchGCloudList(QString path);
    // A "v1/python/run/read" by the rules of `postRunStreamRequest`.
    QCoro::Task<Result<RunStreamReply>> readRunStream(QJsonObject body);
    void finishRunStream(const QString& runID);
    void clearActiveRun(const QString& requestID);
    void setActiveRunID(std::optional<QString> requestID);

    CorvelHelperXPCTransport* m_transport = nullptr;
    std::optional<HelperStatus> m_knownStatus;
    void setKnownStatus(std::optional<HelperStatus> status);
    QNetworkAccessManager* m_network = nullptr;
    std::optional<QString> m_activeRunID;
    std::optional<QString> m_activeRunStreamID;
    int m_sessionRequestsInFlight = 0;
    QSet<QString> m_stoppedRunIDs;
    PackageNameIndex m_packageNameIndex;
    int m_listReadLimit = kCommandReadLimit;
    int m_installReadLimit = kInstallReadLimit;
    int m_latestCheckSeconds = kLatestCheckSeconds;
    qsizetype m_transcriptLimitBytes = kTranscriptLimitBytes;
};
