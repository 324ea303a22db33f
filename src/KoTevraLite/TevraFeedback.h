#pragma once

#include "TevraPlatform.h"

// The feedback feature's values and rules, the diagnostic-log sanitizer and
// the client that prepares and delivers a report.

struct TevraFeedbackError {
    enum class Case {
        invalidAttachment,
        invalidContext,
        rejected,
        invalidText,
        tooManyAttachments,
        attachmentsTooLarge,
        diagnosticsFailed,
        requestTooLarge,
        staleSubmission,
        conflict,
        invalidReceipt,
        retryExhausted,
        // A file could not be read: the system's own sentence.
        fileError,
    };
    Case kind = Case::invalidAttachment;
    QString message;
    int statusCode = 0;

    static TevraFeedbackError of(Case kind) { return {kind, {}, 0}; }
    static TevraFeedbackError invalidAttachment(QString m) { return {Case::invalidAttachment, std::move(m), 0}; }
    static TevraFeedbackError invalidContext(QString m) { return {Case::invalidContext, std::move(m), 0}; }
    static TevraFeedbackError rejected(int status) { return {Case::rejected, {}, status}; }
    static TevraFeedbackError fileError(QString m) { return {Case::fileError, std::move(m), 0}; }
    QString errorDescription() const;
    bool operator==(const TevraFeedbackError&) const = default;
};

template <typename T>
using TevraFeedbackResult = tl::expected<T, TevraFeedbackError>;

class TevraFeedbackAttachment {
public:
    static constexpr qint64 maximumTotalDecodedBytes = 15728640;
    static TevraFeedbackResult<TevraFeedbackAttachment> make(QString name, QString mimeType, QByteArray data);
    // From a local file: a regular file of at most 15 MiB with a known extension.
    static TevraFeedbackResult<TevraFeedbackAttachment> fromFile(const QString& path);
    // Up to 3 files within `maximumTotalBytes`, in order; all or nothing.
    static TevraFeedbackResult<QList<TevraFeedbackAttachment>> load(const QStringList& paths, qint64 maximumTotalBytes);
    static TevraFeedbackResult<void> validateList(const QList<TevraFeedbackAttachment>& attachments);
    static std::optional<QString> mimeType(const QString& extension);
    static const QStringList& allowedMIMETypes();
    // Extensions of the allowed types, for the file dialog.
    static QStringList allowedExtensions();

    const QString& name() const { return m_name; }
    const QString& mimeType() const { return m_mimeType; }
    const QByteArray& data() const { return m_data; }
    bool operator==(const TevraFeedbackAttachment&) const = default;

private:
    QString m_name;
    QString m_mimeType;
    QByteArray m_data;
};

class TevraFeedbackContext {
public:
    static TevraFeedbackResult<TevraFeedbackContext> make(std::optional<QString> deviceModel,
                                                          std::optional<TevraDistributionChannel> distributionChannel,
                                                          TevraProperties customFields);
    std::optional<QString> deviceModel;
    std::optional<TevraDistributionChannel> distributionChannel;
    TevraProperties customFields;
};

struct TevraFeedbackClientContext {
    QString platform;
    std::optional<QString> appVersion, buildNumber, deviceFamily, osVersion, sdkVersion, deviceModel;
    std::optional<TevraDistributionChannel> distributionChannel;
    std::optional<TevraProperties> customFields;
    QJsonObject json() const;
};

struct TevraFeedbackSubmission {
    QUuid requestID;
    QString text;
    QList<TevraFeedbackAttachment> attachments;
    QString bundleID;
    QString userID;
    QString installationID;
    std::optional<QString> identifierForVendor;
    std::optional<QString> sessionID;
    TevraFeedbackClientContext context;
};

struct TevraFeedbackReceipt {
    QUuid feedbackID;
};

namespace TevraDiagnosticSanitizer {
QString sanitize(const QString& text);
QString removeControlCharacters(const QString& text);
}  // namespace TevraDiagnosticSanitizer

bool containsControlCharacter(const QString& text);

// Returns the host's log text, nothing, or fails.
using TevraDiagnosticLogProvider = std::function<tl::expected<std::optional<QString>, QString>()>;

// Prepares and sends feedback; both calls block and belong on a worker thread.
class TevraFeedbackClient {
public:
    struct Settings {
        QUrl endpoint;
        QString apiKey;
        TevraAppMetadata metadata;
        QString userID;
        QString installationID;
        std::optional<TevraDistributionChannel> distributionChannel;
        std::shared_ptr<TevraTransport> transport;
        std::function<QUuid()> uuid;
        std::function<std::optional<QUuid>()> sessionID;
        TevraDiagnosticLogProvider diagnosticLogProvider;
        QList<double> retryDelays{1.0, 2.0, 4.0};
        TevraLog log;
        // How the client waits between attempts (tests shorten it).
        std::function<void(double seconds)> sleep;
    };
    static constexpr qint64 maximumBodyBytes = 23068672;

    explicit TevraFeedbackClient(Settings settings);
    TevraFeedbackResult<TevraFeedbackSubmission> prepare(const QString& text,
                                                         const QList<TevraFeedbackAttachment>& attachments,
                                                         bool includeDiagnosticLogs,
                                                         const std::optional<TevraFeedbackContext>& context) const;
    TevraFeedbackResult<TevraFeedbackReceipt> submit(const TevraFeedbackSubmission& submission) const;
    const Settings& settings() const { return m_settings; }

private:
    Settings m_settings;
};

// The request body of a submission.
QByteArray tevraFeedbackBody(const TevraFeedbackSubmission& submission);
