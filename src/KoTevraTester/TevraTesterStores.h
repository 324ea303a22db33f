#pragma once

#include "TevraTesterModel.h"

#include <QSet>

#include <memory>

class TevraKeychain;

// Small texts of the tester client that must survive restarts and stay out
// of plain files (the tester id and name, tracked tickets, seen dates,
// pending replies). A missing value is never an error.
class TevraTesterCredentialStore {
public:
    virtual ~TevraTesterCredentialStore() = default;
    virtual TevraTesterResult<std::optional<QString>> read(const QString& key) = 0;
    virtual TevraTesterResult<void> write(const QString& value, const QString& key) = 0;
    virtual TevraTesterResult<void> remove(const QString& key) = 0;
};

// One generic-password item per key in the keychain adapter of the telemetry
// library (the desktop's Secret Service in the application). The adapter
// has one store: the probe finds no data-protection store, nothing migrates.
class KeychainTevraTesterCredentialStore : public TevraTesterCredentialStore {
public:
    KeychainTevraTesterCredentialStore(QString service, std::shared_ptr<TevraKeychain> keychain);
    QString service() const { return m_service; }
    TevraTesterResult<std::optional<QString>> read(const QString& key) override;
    TevraTesterResult<void> write(const QString& value, const QString& key) override;
    TevraTesterResult<void> remove(const QString& key) override;

private:
    bool dataProtectionAvailable();
    TevraTesterResult<std::optional<QString>> readItem(const QString& key, bool preferred);

    QString m_service;
    std::shared_ptr<TevraKeychain> m_keychain;
    std::optional<bool> m_dataProtectionAvailable;
};

// Records of the local draft files.
struct StoredTevraTesterAttachment {
    QString attachmentID;
    QString name;
    QString type;
    qint64 size = 0;
    QString md5Base64;
    QString relativeFileName;

    bool operator==(const StoredTevraTesterAttachment&) const = default;
    QJsonObject toJson() const;
    // Refuses a record whose id or file name is not the same lower-case UUID
    // text: both become a path and a URL path.
    static std::optional<StoredTevraTesterAttachment> fromJson(const QJsonValue& value);
    // The upload declaration: the record without its local file name.
    QJsonObject declaration() const;
};

struct TevraTesterClientContextPayload {
    QString platform;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QString> deviceFamily;
    std::optional<QString> osVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> sdkVersion;
    std::optional<QString> distributionChannel;
    std::optional<TevraProperties> customFields;

    bool operator==(const TevraTesterClientContextPayload&) const = default;
    QJsonObject toJson() const;
    static std::optional<TevraTesterClientContextPayload> fromJson(const QJsonValue& value);
};

struct TevraTesterReplyContext {
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QString> sdkVersion;

    bool operator==(const TevraTesterReplyContext&) const = default;
    QJsonObject toJson() const;
    static std::optional<TevraTesterReplyContext> fromJson(const QJsonValue& value);
};

struct StoredTevraTesterDraft {
    QString ticketID;
    QString bundleID;
    std::optional<QString> testerName;
    QString title;
    QString text;
    std::optional<QString> reproductionSteps;
    std::optional<QString> expectedResult;
    std::optional<QString> actualResult;
    TevraTesterPriority priority = TevraTesterPriority::p2;
    TevraTesterClientContextPayload clientContext;
    QList<StoredTevraTesterAttachment> attachments;
    QDateTime createdAt;
    bool serverDraftCreated = false;
    QSet<QString> uploadedAttachmentIDs;

    bool operator==(const StoredTevraTesterDraft&) const = default;
    QJsonObject toJson() const;
    static std::optional<StoredTevraTesterDraft> fromJson(const QJsonObject& object);
    // What still reads of a record that does not decode: the ticket's id,
    // bundle, title, text, priority, context, date and attachments must
    // read; other fields that do not read are left out or start afresh.
    static std::optional<StoredTevraTesterDraft> salvage(QJsonObject object);
};

struct StoredTevraTesterReplyDraft {
    QString messageID;
    QString ticketID;
    QString text;
    QList<StoredTevraTesterAttachment> attachments;
    QDateTime createdAt;
    std::optional<TevraTesterReplyContext> clientContext;
    bool serverDraftCreated = false;
    QSet<QString> uploadedAttachmentIDs;

    bool operator==(const StoredTevraTesterReplyDraft&) const = default;
    QJsonObject toJson() const;
    static std::optional<StoredTevraTesterReplyDraft> fromJson(const QJsonObject& object);
    // As for a ticket draft: the ids, text and date must read.
    static std::optional<StoredTevraTesterReplyDraft> salvage(QJsonObject object);
};

// The drafts on disk: {root}/{lower-case id}/ holds "draft-v1.json" or
// "reply-v1.json" and the staged copies. Folders 0700, files 0600, records
// replaced atomically. Used only from the client's worker thread.
class FileTevraTesterDraftStore {
public:
    static inline const QString draftFileName = QStringLiteral("draft-v1.json");
    static inline const QString replyFileName = QStringLiteral("reply-v1.json");

    explicit FileTevraTesterDraftStore(QString root) : m_root(std::move(root)) {}
    QString root() const { return m_root; }

    TevraTesterResult<QString> draftDirectory(const QUuid& id);
    // Every readable ticket draft, newest first. An unreadable record is left
    // out and named in `unreadable` (one bad file must not block the rest).
    TevraTesterResult<QList<StoredTevraTesterDraft>> loadDrafts(QStringList* unreadable = nullptr);
    TevraTesterResult<std::optional<StoredTevraTesterDraft>> loadDraft(const QUuid& id);
    TevraTesterResult<void> saveDraft(const StoredTevraTesterDraft& draft);
    TevraTesterResult<std::optional<StoredTevraTesterReplyDraft>> loadReplyDraft(const QUuid& messageID);
    TevraTesterResult<void> saveReplyDraft(const StoredTevraTesterReplyDraft& draft);
    QString attachmentURL(const QUuid& draftID, const QString& relativeFileName) const;
    TevraTesterResult<void> removeDraft(const QUuid& id);
    // The ids of every draft folder under the root (records or not).
    QList<QUuid> draftFolders() const;
    bool hasRecord(const QUuid& id) const;

private:
    QString folder(const QUuid& id) const;
    TevraTesterResult<void> writeRecord(const QUuid& id, const QString& fileName, const QJsonObject& record);
    TevraTesterResult<std::optional<QJsonObject>> readRecord(const QUuid& id, const QString& fileName);
    // A record that does not decode: moved aside into the root (where no
    // purge of draft folders reaches it) and the user told; what still reads
    // is written back in its place. Nothing when nothing could be kept.
    template <typename Record>
    std::optional<Record> recover(const QUuid& id, const QString& fileName);

    QString m_root;
};

// Attachment staging: the type table, the limits, copying and hashing.
namespace TevraTesterStaging {
constexpr int maximumAttachments = 5;
constexpr qint64 videoLimit = 262144000;
constexpr qint64 imageLimit = 26214400;
constexpr qint64 otherLimit = 10485760;
constexpr qint64 logLimit = 10485760;
constexpr qint64 totalLimit = 314572800;
inline const QString diagnosticsName = QStringLiteral("diagnostics.txt");

std::optional<QString> typeForExtension(const QString& extension);
QString fileExtension(const QString& mimeType);
// Base64 of the MD5 of the file, read 1 MiB at a time.
TevraTesterResult<QString> md5Base64(const QString& path);
// Copies the picked files (local paths, in order) and the log into `folder`;
// the records come back in that order, the log's last.
TevraTesterResult<QList<StoredTevraTesterAttachment>> copyDraftAttachments(
    const QStringList& sources, const std::optional<QByteArray>& diagnosticLog, const QString& folder,
    const std::function<QUuid()>& uuid);
// Whether the picked files and log are those a kept reply staged.
TevraTesterResult<bool> attachmentsMatch(const QStringList& sources, const std::optional<QByteArray>& diagnosticLog,
                                         const QList<StoredTevraTesterAttachment>& stored);
}  // namespace TevraTesterStaging
