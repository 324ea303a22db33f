/*
 * Keeps credentials in a keychain, and ticket and reply drafts as JSON records in one folder per
 * id, with the attachments staged as copies beside the record. A load first reads strictly through
 * readRecord and fromJson; what that refuses goes to recover, which salvages the record, sets the
 * damaged file aside and writes the kept fields back, so loading can change the disk. Throughout,
 * an absent item is an empty value and a failure is an error. Staging checks, copies and hashes
 * the picked files, and its records name each copy by a fresh id rather than by the user's file
 * name.
 */
#include "TevraTesterStores.h"

#include "CorvelDamagedFile.h"

#include "TevraFeedback.h"
#include "TevraIdentity.h"
#include "TevraPlatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>

// ---- credential store -------------------------------------------------------

KeychainTevraTesterCredentialStore::KeychainTevraTesterCredentialStore(QString service,
                                                                       std::shared_ptr<TevraKeychain> keychain)
    : m_service(std::move(service)), m_keychain(std::move(keychain))
{
}

// Asks the keychain once and keeps the answer for the life of the store. The probed key need not
// exist: itemNotFound shows that the store answered, just as success does. With any other status
// the queries go out with the flag false.
bool KeychainTevraTesterCredentialStore::dataProtectionAvailable()
{
    if (!m_dataProtectionAvailable) {
        const TevraKeychain::Status status =
            m_keychain->copyMatching({m_service, QStringLiteral("tevra.keychain.probe"), true}, nullptr);
        m_dataProtectionAvailable = status == TevraKeychain::success || status == TevraKeychain::itemNotFound;
    }
    return *m_dataProtectionAvailable;
}

// Keeps three outcomes apart: an empty optional for a missing item, an error for a keyring that
// does not answer or a read that fails, and the text itself. With `preferred` false the query goes
// to the legacy item, whatever the probe said.
TevraTesterResult<std::optional<QString>> KeychainTevraTesterCredentialStore::readItem(const QString& key,
                                                                                        bool preferred)
{
    QByteArray data;
    const TevraKeychain::Query query{m_service, key, preferred && dataProtectionAvailable()};
    const TevraKeychain::Status status = m_keychain->copyMatching(query, &data);
    if (status == TevraKeychain::itemNotFound)
        return std::optional<QString>();
    if (status == TevraKeychain::unavailable)
        return tl::unexpected(TevraTesterError::keyringUnavailable());
    if (status != TevraKeychain::success)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Building the QString is what runs the decoder, so hasError means something only after this
    // line. Stateless makes a sequence cut off at the end an error too. Broken bytes are refused,
    // since replacement characters would yield a credential that differs from the stored one.
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return std::optional<QString>(text);
}

TevraTesterResult<std::optional<QString>> KeychainTevraTesterCredentialStore::read(const QString& key)
{
    auto value = readItem(key, true);
    // Without data protection the read above already asked for the legacy item, so there is
    // nothing further to look for. An error also ends here and does not start a migration.
    if (!value || *value || !dataProtectionAvailable())
        return value;
    auto legacy = readItem(key, false);
    if (!legacy || !*legacy)
        return std::optional<QString>();
    // The value is written to its new place before the old item is removed. If the write fails,
    // the legacy item is still there and the next read tries again. If only the removal fails, the
    // copy left behind is not consulted, because the preferred item is found first.
    if (auto moved = write(**legacy, key); !moved)
        return tl::unexpected(moved.error());
    m_keychain->remove({m_service, key, false});
    return legacy;
}

TevraTesterResult<void> KeychainTevraTesterCredentialStore::write(const QString& value, const QString& key)
{
    const TevraKeychain::Query query{m_service, key, dataProtectionAvailable()};
    const QByteArray bytes = value.toUtf8();
    // Update comes first and add only follows itemNotFound, so an existing item is overwritten in
    // place.
    const TevraKeychain::Status updated = m_keychain->update(query, bytes);
    if (updated == TevraKeychain::success)
        return {};
    if (updated == TevraKeychain::itemNotFound && m_keychain->add(query, bytes) == TevraKeychain::success)
        return {};
    if (updated == TevraKeychain::unavailable)
        return tl::unexpected(TevraTesterError::keyringUnavailable());
    return tl::unexpected(TevraTesterError::persistenceFailed());
}

TevraTesterResult<void> KeychainTevraTesterCredentialStore::remove(const QString& key)
{
    const TevraKeychain::Status status = m_keychain->remove({m_service, key, dataProtectionAvailable()});
    if (status == TevraKeychain::unavailable)
        return tl::unexpected(TevraTesterError::keyringUnavailable());
    // A missing item counts as removed, so removing twice succeeds.
    if (status != TevraKeychain::success && status != TevraKeychain::itemNotFound)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    // The legacy copy has to go as well, or the next read would find it and move the removed
    // credential back.
    if (dataProtectionAvailable())
        m_keychain->remove({m_service, key, false});
    return {};
}

// ---- records ----------------------------------------------------------------

namespace {

bool isLowerUUIDText(const QString& text)
{
    // The parser checks the shape and the comparison narrows it to lower case, so an id has one
    // spelling and can be compared as text. Such a text holds only hexadecimal digits and hyphens,
    // which also makes it fit to be a file name.
    return tevraTesterParseUUID(text) && text == text.toLower();
}

// Collects failures in `ok`, so that a record can be read straight through and judged once at the
// end. After a failure the methods still return something, such as an empty string, and that must
// not be used before `ok` is checked. The reader holds a reference, so the object must outlive it.
struct RecordReader {
    const QJsonObject& object;
    bool ok = true;

    QString string(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        ok = ok && v.isString();
        return v.toString();
    }
    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        // Only a missing key means no value. A JSON null is a present key of the wrong kind and
        // fails the record.
        if (v.isUndefined())
            return std::nullopt;
        ok = ok && v.isString();
        return v.toString();
    }
    bool boolean(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        ok = ok && v.isBool();
        return v.toBool();
    }
    QDateTime date(const char* key)
    {
        // Whole seconds with "Z", as written.
        const QString text = string(key);
        // The pattern is narrower than tevraTesterParseDate, which also takes fractions and other
        // zones: a time of 10:00:00Z goes on to the parser, 10:00:00.5Z is refused here. The
        // pattern checks digits only, so a month of 13 is left to the parser.
        const auto parsed = tevraWholeMatch(QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z"), text)
                                ? tevraTesterParseDate(text)
                                : std::nullopt;
        ok = ok && parsed.has_value();
        return parsed.value_or(QDateTime());
    }
    QSet<QString> stringSet(const char* key)
    {
        QSet<QString> set;
        const QJsonValue v = object.value(QLatin1String(key));
        ok = ok && v.isArray();
        // For a value that is not an array toArray is empty, so the loop is skipped with `ok`
        // already false. Repeated texts collapse into one entry.
        for (const QJsonValue& item : v.toArray()) {
            ok = ok && item.isString();
            set.insert(item.toString());
        }
        return set;
    }
    QList<StoredTevraTesterAttachment> attachments()
    {
        QList<StoredTevraTesterAttachment> list;
        const QJsonValue v = object.value(QLatin1String("attachments"));
        ok = ok && v.isArray();
        for (const QJsonValue& item : v.toArray()) {
            const auto attachment = StoredTevraTesterAttachment::fromJson(item);
            // One bad entry fails the whole record; the shorter list built here is not meant to be
            // used then.
            ok = ok && attachment.has_value();
            if (attachment)
                list.append(*attachment);
        }
        return list;
    }
};

// Leaves the key out when there is no value, which is the form optionalString reads back as
// absent. An empty string is written, so it stays distinct from no value.
void put(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

QJsonArray sortedArray(const QSet<QString>& set)
{
    // A QSet has no fixed order; sorting makes equal sets give the same file content.
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

QJsonArray attachmentArray(const QList<StoredTevraTesterAttachment>& attachments)
{
    QJsonArray array;
    for (const StoredTevraTesterAttachment& attachment : attachments)
        array.append(attachment.toJson());
    return array;
}

}  // namespace

QJsonObject StoredTevraTesterAttachment::toJson() const
{
    // Built on declaration(), with two keys respelled to those fromJson reads: attachment_id
    // becomes attachmentID and md5_base64 becomes md5Base64. A field added to declaration()
    // therefore lands in the draft file too, and fromJson has to learn it separately.
    QJsonObject object = declaration();
    object.remove(QStringLiteral("attachment_id"));
    object.remove(QStringLiteral("md5_base64"));
    object.insert(QStringLiteral("attachmentID"), attachmentID);
    object.insert(QStringLiteral("md5Base64"), md5Base64);
    object.insert(QStringLiteral("relativeFileName"), relativeFileName);
    return object;
}

QJsonObject StoredTevraTesterAttachment::declaration() const
{
    // These key spellings are not the ones fromJson reads, so this form cannot be loaded back. A
    // double holds whole numbers exactly up to 2^53, so sizes below that are not rounded.
    return {{QStringLiteral("attachment_id"), attachmentID},
            {QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("size"), double(size)},
            {QStringLiteral("md5_base64"), md5Base64}};
}

std::optional<StoredTevraTesterAttachment> StoredTevraTesterAttachment::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    RecordReader read{object};
    StoredTevraTesterAttachment attachment;
    attachment.attachmentID = read.string("attachmentID");
    attachment.name = read.string("name");
    attachment.type = read.string("type");
    const QJsonValue size = object.value(QLatin1String("size"));
    // A missing size, a text or a fraction such as 12.5 becomes -1 and is refused below; 0 passes.
    attachment.size = size.toInteger(-1);
    attachment.md5Base64 = read.string("md5Base64");
    attachment.relativeFileName = read.string("relativeFileName");
    // The file name must equal the id, and the id must be a lower-case UUID. attachmentURL joins
    // this name to the draft's folder, so a stored name such as "../x" must not get past here.
    if (!value.isObject() || !read.ok || !size.isDouble() || attachment.size < 0 ||
        !isLowerUUIDText(attachment.attachmentID) || attachment.relativeFileName != attachment.attachmentID)
        return std::nullopt;
    return attachment;
}

QJsonObject TevraTesterClientContextPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("platform"), platform}};
    put(object, "app_version", appVersion);
    put(object, "build_number", buildNumber);
    put(object, "device_family", deviceFamily);
    put(object, "os_version", osVersion);
    put(object, "device_model", deviceModel);
    put(object, "sdk_version", sdkVersion);
    put(object, "distribution_channel", distributionChannel);
    if (customFields)
        object.insert(QStringLiteral("custom_fields"), tevraPropertiesJson(*customFields));
    return object;
}

std::optional<TevraTesterClientContextPayload> TevraTesterClientContextPayload::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    RecordReader read{object};
    TevraTesterClientContextPayload payload;
    payload.platform = read.string("platform");
    payload.appVersion = read.optionalString("app_version");
    payload.buildNumber = read.optionalString("build_number");
    payload.deviceFamily = read.optionalString("device_family");
    payload.osVersion = read.optionalString("os_version");
    payload.deviceModel = read.optionalString("device_model");
    payload.sdkVersion = read.optionalString("sdk_version");
    payload.distributionChannel = read.optionalString("distribution_channel");
    const QJsonValue custom = object.value(QLatin1String("custom_fields"));
    // A missing key leaves customFields unset, while an empty object gives a set but empty map;
    // toJson writes the two back just as differently. One property that does not read refuses the
    // whole context.
    if (!custom.isUndefined()) {
        if (!custom.isObject())
            return std::nullopt;
        TevraProperties fields;
        const QJsonObject map = custom.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const auto property = tevraPropertyFromJson(it.value());
            if (!property)
                return std::nullopt;
            fields.insert(it.key(), *property);
        }
        payload.customFields = fields;
    }
    if (!value.isObject() || !read.ok)
        return std::nullopt;
    return payload;
}

QJsonObject TevraTesterReplyContext::toJson() const
{
    QJsonObject object;
    put(object, "app_version", appVersion);
    put(object, "build_number", buildNumber);
    put(object, "sdk_version", sdkVersion);
    return object;
}

std::optional<TevraTesterReplyContext> TevraTesterReplyContext::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    RecordReader read{object};
    // The values are passed by position, so their order must follow the fields of
    // TevraTesterReplyContext. All three are texts, and a swap would still compile.
    TevraTesterReplyContext context{read.optionalString("app_version"), read.optionalString("build_number"),
                                    read.optionalString("sdk_version")};
    // The kind of the value needs its own test: toObject turns a number or a list into an empty
    // object, and with three optional fields that would read as a valid, empty context.
    if (!value.isObject() || !read.ok)
        return std::nullopt;
    return context;
}

QJsonObject StoredTevraTesterDraft::toJson() const
{
    // createdAt loses its fraction here, since RecordReader::date takes whole seconds only. A
    // draft loaded back can thus be up to a second older than the one saved.
    QJsonObject object{{QStringLiteral("ticketID"), ticketID},
                       {QStringLiteral("bundleID"), bundleID},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("priority"), tevraTesterPriorityRaw(priority)},
                       {QStringLiteral("clientContext"), clientContext.toJson()},
                       {QStringLiteral("attachments"), attachmentArray(attachments)},
                       {QStringLiteral("createdAt"), tevraTesterWholeSecondsText(createdAt)},
                       {QStringLiteral("serverDraftCreated"), serverDraftCreated},
                       {QStringLiteral("uploadedAttachmentIDs"), sortedArray(uploadedAttachmentIDs)}};
    put(object, "testerName", testerName);
    put(object, "reproductionSteps", reproductionSteps);
    put(object, "expectedResult", expectedResult);
    put(object, "actualResult", actualResult);
    return object;
}

std::optional<StoredTevraTesterDraft> StoredTevraTesterDraft::fromJson(const QJsonObject& object)
{
    RecordReader read{object};
    StoredTevraTesterDraft draft;
    draft.ticketID = read.string("ticketID");
    draft.bundleID = read.string("bundleID");
    draft.testerName = read.optionalString("testerName");
    draft.title = read.string("title");
    draft.text = read.string("text");
    draft.reproductionSteps = read.optionalString("reproductionSteps");
    draft.expectedResult = read.optionalString("expectedResult");
    draft.actualResult = read.optionalString("actualResult");
    const auto priority = tevraTesterPriorityFromRaw(read.string("priority"));
    const auto context = TevraTesterClientContextPayload::fromJson(object.value(QLatin1String("clientContext")));
    draft.attachments = read.attachments();
    draft.createdAt = read.date("createdAt");
    draft.serverDraftCreated = read.boolean("serverDraftCreated");
    draft.uploadedAttachmentIDs = read.stringSet("uploadedAttachmentIDs");
    // An unknown priority refuses the record instead of falling back to the default, so a ticket
    // is not filed under a priority the tester did not choose.
    if (!read.ok || !priority || !context)
        return std::nullopt;
    draft.priority = *priority;
    draft.clientContext = *context;
    return draft;
}

QJsonObject StoredTevraTesterReplyDraft::toJson() const
{
    QJsonObject object{{QStringLiteral("messageID"), messageID},
                       {QStringLiteral("ticketID"), ticketID},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("attachments"), attachmentArray(attachments)},
                       {QStringLiteral("createdAt"), tevraTesterWholeSecondsText(createdAt)},
                       {QStringLiteral("serverDraftCreated"), serverDraftCreated},
                       {QStringLiteral("uploadedAttachmentIDs"), sortedArray(uploadedAttachmentIDs)}};
    if (clientContext)
        object.insert(QStringLiteral("clientContext"), clientContext->toJson());
    return object;
}

std::optional<StoredTevraTesterReplyDraft> StoredTevraTesterReplyDraft::fromJson(const QJsonObject& object)
{
    RecordReader read{object};
    StoredTevraTesterReplyDraft draft;
    draft.messageID = read.string("messageID");
    draft.ticketID = read.string("ticketID");
    draft.text = read.string("text");
    draft.attachments = read.attachments();
    draft.createdAt = read.date("createdAt");
    draft.serverDraftCreated = read.boolean("serverDraftCreated");
    draft.uploadedAttachmentIDs = read.stringSet("uploadedAttachmentIDs");
    const QJsonValue context = object.value(QLatin1String("clientContext"));
    // A reply may lack a context, but one that is present has to read; otherwise the strict load
    // fails and the decision passes to salvage.
    if (!context.isUndefined()) {
        draft.clientContext = TevraTesterReplyContext::fromJson(context);
        if (!draft.clientContext)
            return std::nullopt;
    }
    if (!read.ok)
        return std::nullopt;
    return draft;
}

namespace {

// Fields a salvaged record may lose: each one that does not read as its kind
// is taken out of `object` (or, for the progress fields, starts afresh).
void dropUnreadable(QJsonObject& object)
{
    // Only fields that fromJson treats as optional are taken out. Required ones such as title,
    // text or createdAt are left as they are, so the fromJson that follows still refuses a record
    // in which they do not read.
    for (const char* key : {"testerName", "reproductionSteps", "expectedResult", "actualResult"})
        if (object.contains(QLatin1String(key)) && !object.value(QLatin1String(key)).isString())
            object.remove(QLatin1String(key));
    // Attachments are not thinned out: a record whose staged files it cannot
    // name safely (a path out of the draft) is not sent with fewer of them.
    // Progress that cannot be read is redone: a declaration or upload again.
    if (!object.value(QLatin1String("serverDraftCreated")).isBool())
        object.insert(QStringLiteral("serverDraftCreated"), false);
    QJsonArray uploaded;
    // A missing or wrong value gives an empty list, so the uploads start over. From ["a", 5, "b"]
    // the result is ["a", "b"].
    for (const QJsonValue& item : object.value(QLatin1String("uploadedAttachmentIDs")).toArray())
        if (item.isString())
            uploaded.append(item);
    object.insert(QStringLiteral("uploadedAttachmentIDs"), uploaded);
}

}  // namespace

std::optional<StoredTevraTesterDraft> StoredTevraTesterDraft::salvage(QJsonObject object)
{
    // `object` is the function's own copy, so the caller's record keeps its unreadable fields.
    dropUnreadable(object);
    return fromJson(object);
}

std::optional<StoredTevraTesterReplyDraft> StoredTevraTesterReplyDraft::salvage(QJsonObject object)
{
    dropUnreadable(object);
    // Dropped before fromJson, which would refuse the reply for it. A ticket draft has no such
    // step, because there the context is required and a ticket whose context does not read cannot
    // be salvaged.
    if (object.contains(QLatin1String("clientContext")) &&
        !TevraTesterReplyContext::fromJson(object.value(QLatin1String("clientContext"))))
        object.remove(QLatin1String("clientContext"));
    return fromJson(object);
}

// ---- draft store --------------------------------------------------------------

QString FileTevraTesterDraftStore::folder(const QUuid& id) const
{
    // draftFolders parses this name back into the id, so a change to the format here would hide
    // existing drafts from it.
    return m_root + QLatin1Char('/') + tevraUUIDText(id);
}

TevraTesterResult<QString> FileTevraTesterDraftStore::draftDirectory(const QUuid& id)
{
    const QString path = folder(id);
    // mkpath also succeeds for a folder that exists, and it makes missing parents with the usual
    // mode. That is why the loop below sets the mode on the parents too, on each write.
    if (!QDir().mkpath(path))
        return tl::unexpected(TevraTesterError::persistenceFailed());
    // The library's folders are private: TevraTester, the bundle's, the draft's.
    for (const QString& own : {QFileInfo(m_root).absolutePath(), m_root, path})
        ::chmod(QFile::encodeName(own).constData(), 0700);
    return path;
}

TevraTesterResult<void> FileTevraTesterDraftStore::writeRecord(const QUuid& id, const QString& fileName,
                                                               const QJsonObject& record)
{
    // The folder is made on demand, so saving a draft after its removal brings the folder back
    // without its staged files.
    const auto directory = draftDirectory(id);
    if (!directory)
        return tl::unexpected(directory.error());
    if (!tevraWritePrivateFile(*directory + QLatin1Char('/') + fileName,
                               QJsonDocument(record).toJson(QJsonDocument::Compact)))
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return {};
}

template <typename Record>
std::optional<Record> FileTevraTesterDraftStore::recover(const QUuid& id, const QString& fileName)
{
    const QString path = folder(id) + QLatin1Char('/') + fileName;
    const auto bytes = tevraReadBoundedFile(path, 1 << 20);
    // The outer test catches a failed read and the inner one a file that is not there; neither has
    // bytes to salvage.
    if (!bytes || !*bytes || (*bytes)->size() > (1 << 20))
        return std::nullopt;
    std::optional<Record> kept;
    if (const auto object = CorvelDamagedFile::salvageObject(**bytes))
        kept = Record::salvage(*object);
    // The copy goes to the root, not the draft's folder, which is removed
    // with the draft. A record nothing could be kept of stays in place (its
    // staged files with it) and is copied aside once.
    const QString copyName = tevraUUIDText(id) + QLatin1Char('-') + fileName;
    if (!kept) {
        const QString stem = QFileInfo(copyName).completeBaseName() + QStringLiteral(".corrupt-*");
        // The pattern has to match the names CorvelDamagedFile gives its copies. If those changed,
        // this search would find nothing and each load of the same damaged record would add
        // another copy.
        if (QDir(m_root).entryList({stem}, QDir::Files).isEmpty())
            CorvelDamagedFile::keepAside(m_root + QLatin1Char('/') + copyName, **bytes);
        return std::nullopt;
    }
    const QString aside = m_root + QLatin1Char('/') + copyName;
    // The damaged file leaves its place before the new record is written there, so the write
    // cannot destroy the original bytes. QFile::rename does not replace an existing target; a file
    // already at that name stops the recovery here.
    if (!QFile::rename(path, aside) || !CorvelDamagedFile::setAside(aside))
        return std::nullopt;
    if (!writeRecord(id, fileName, kept->toJson()))
        return std::nullopt;
    return kept;
}

TevraTesterResult<std::optional<QJsonObject>> FileTevraTesterDraftStore::readRecord(const QUuid& id,
                                                                                    const QString& fileName)
{
    // Records are a few kilobytes; a file of a megabyte is not one of ours.
    const auto bytes = tevraReadBoundedFile(folder(id) + QLatin1Char('/') + fileName, 1 << 20);
    // The limit 1 << 20 is 1048576 bytes, and a file of exactly that size is still read. Failure
    // and absence must stay apart here: the loaders send an error on to recover and take an empty
    // optional as no such draft.
    if (!bytes || (*bytes && (*bytes)->size() > (1 << 20)))
        return tl::unexpected(TevraTesterError::persistenceFailed());
    if (!*bytes)
        return std::optional<QJsonObject>();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
    // Valid JSON with a list or a bare value at the top is refused as well, since a record is an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return std::optional<QJsonObject>(document.object());
}

QList<QUuid> FileTevraTesterDraftStore::draftFolders() const
{
    QList<QUuid> ids;
    const QDir root(m_root);
    // Entries that are not folders, such as the damaged copies set aside in the root, are left
    // out, and so are symbolic links. Of the rest, only names that parse as an id count.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (const auto id = tevraTesterParseUUID(name))
            ids.append(*id);
    }
    return ids;
}

bool FileTevraTesterDraftStore::hasRecord(const QUuid& id) const
{
    const QString path = folder(id);
    // Tests existence only, so a damaged record counts. A folder without either file can come
    // about when staging wrote copies but no record was saved.
    return QFileInfo::exists(path + QLatin1Char('/') + draftFileName) ||
           QFileInfo::exists(path + QLatin1Char('/') + replyFileName);
}

TevraTesterResult<QList<StoredTevraTesterDraft>> FileTevraTesterDraftStore::loadDrafts(QStringList* unreadable)
{
    QList<StoredTevraTesterDraft> drafts;
    // No root yet means that nothing was saved, which is an empty list. A plain file in its place
    // is an error.
    if (!QFileInfo::exists(m_root))
        return drafts;
    if (!QFileInfo(m_root).isDir())
        return tl::unexpected(TevraTesterError::persistenceFailed());
    for (const QUuid& id : draftFolders()) {
        // Reply drafts have folders in the same root. Without this test loadDraft would return
        // empty for them, and their ids would be reported as unreadable below.
        if (!QFileInfo::exists(folder(id) + QLatin1Char('/') + draftFileName))
            continue;
        const auto draft = loadDraft(id);
        // One bad draft does not fail the list; its id goes to `unreadable` if the caller passed
        // one. Salvage has been tried inside loadDraft by then.
        if (!draft || !*draft) {
            if (unreadable)
                unreadable->append(tevraUUIDText(id));
            continue;
        }
        drafts.append(**draft);
    }
    // Newest first. Drafts of the same second compare equal, and the stable sort leaves them in
    // the order of the folder listing.
    std::stable_sort(drafts.begin(), drafts.end(), [](const StoredTevraTesterDraft& a, const StoredTevraTesterDraft& b) {
        return a.createdAt > b.createdAt;
    });
    return drafts;
}

TevraTesterResult<std::optional<StoredTevraTesterDraft>> FileTevraTesterDraftStore::loadDraft(const QUuid& id)
{
    const auto record = readRecord(id, draftFileName);
    // A missing file must return here, before recover, since it is no damage.
    if (record && !*record)
        return std::optional<StoredTevraTesterDraft>();
    // Bytes that are not a JSON object and an object whose fields do not read both leave `draft`
    // empty, so both take the same way into recover.
    std::optional<StoredTevraTesterDraft> draft = record ? StoredTevraTesterDraft::fromJson(**record) : std::nullopt;
    if (!draft)
        draft = recover<StoredTevraTesterDraft>(id, draftFileName);
    if (!draft)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return draft;
}

TevraTesterResult<void> FileTevraTesterDraftStore::saveDraft(const StoredTevraTesterDraft& draft)
{
    // The ticket id names the folder, so a text that is not a UUID is refused before anything is
    // written.
    const auto id = tevraTesterParseUUID(draft.ticketID);
    if (!id)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return writeRecord(*id, draftFileName, draft.toJson());
}

TevraTesterResult<std::optional<StoredTevraTesterReplyDraft>> FileTevraTesterDraftStore::loadReplyDraft(
    const QUuid& messageID)
{
    // A reply is filed under its message id, not its ticket's, so several replies to one ticket
    // keep separate folders.
    const auto record = readRecord(messageID, replyFileName);
    if (record && !*record)
        return std::optional<StoredTevraTesterReplyDraft>();
    std::optional<StoredTevraTesterReplyDraft> draft = record ? StoredTevraTesterReplyDraft::fromJson(**record) : std::nullopt;
    if (!draft)
        draft = recover<StoredTevraTesterReplyDraft>(messageID, replyFileName);
    if (!draft)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return draft;
}

TevraTesterResult<void> FileTevraTesterDraftStore::saveReplyDraft(const StoredTevraTesterReplyDraft& draft)
{
    const auto id = tevraTesterParseUUID(draft.messageID);
    if (!id)
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return writeRecord(*id, replyFileName, draft.toJson());
}

QString FileTevraTesterDraftStore::attachmentURL(const QUuid& draftID, const QString& relativeFileName) const
{
    // Gives a plain path and does not test that the file exists. It relies on the name being the
    // attachment's id, which StoredTevraTesterAttachment::fromJson enforces.
    return folder(draftID) + QLatin1Char('/') + relativeFileName;
}

TevraTesterResult<void> FileTevraTesterDraftStore::removeDraft(const QUuid& id)
{
    QDir directory(folder(id));
    // A folder that is already gone counts as removed, so the call can be repeated. The record and
    // its staged copies go together; after a failure some of them may be gone already.
    if (!QFileInfo::exists(directory.path()))
        return {};
    if (!directory.removeRecursively())
        return tl::unexpected(TevraTesterError::persistenceFailed());
    return {};
}

// ---- staging ------------------------------------------------------------------

std::optional<QString> TevraTesterStaging::typeForExtension(const QString& extension)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},     {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},      {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},    {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},      {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("log"), QStringLiteral("text/plain")},     {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")}, {QStringLiteral("zip"), QStringLiteral("application/zip")},
    };
    // The keys are lower case, so "PHOTO.JPG" is looked up as "jpg" and gives image/jpeg. The type
    // rests on the name alone; the content is not examined.
    const auto it = table.constFind(extension.toLower());
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString TevraTesterStaging::fileExtension(const QString& mimeType)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},      {QStringLiteral("image/png"), QStringLiteral("png")},
        {QStringLiteral("image/heic"), QStringLiteral("heic")},     {QStringLiteral("image/heif"), QStringLiteral("heif")},
        {QStringLiteral("video/quicktime"), QStringLiteral("mov")}, {QStringLiteral("video/mp4"), QStringLiteral("mp4")},
        {QStringLiteral("text/plain"), QStringLiteral("txt")},      {QStringLiteral("application/json"), QStringLiteral("json")},
        {QStringLiteral("application/pdf"), QStringLiteral("pdf")}, {QStringLiteral("application/zip"), QStringLiteral("zip")},
    };
    // Not an exact reverse of typeForExtension, where several extensions share a type: "log"
    // becomes text/plain and comes back as "txt". The lookup is case-sensitive, and an unknown
    // type gives "dat".
    return table.value(mimeType, QStringLiteral("dat"));
}

TevraTesterResult<QString> TevraTesterStaging::md5Base64(const QString& path)
{
    QFile file(path);
    // isFile is asked before open, because opening a FIFO without a writer would block.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return tl::unexpected(TevraTesterError::persistenceFailed());
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reading in pieces of 1 MiB keeps memory use level however large a video is.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // A read error must not pass for the end of the file, or the digest of a part would be
        // stored as that of the whole.
        if (n < 0)
            return tl::unexpected(TevraTesterError::persistenceFailed());
        if (n == 0)
            break;
        // Only the first n bytes are hashed; the rest of the buffer is uninitialised or left from
        // the piece before.
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    // Base64 of the 16 raw bytes, 24 characters long, and not the usual 32 hexadecimal digits.
    return QString::fromLatin1(hash.result().toBase64());
}

namespace {

// What checkSource found out about a picked file. Staging stores these values and attachmentsMatch
// compares them with the stored ones, so both sides judge a file by the same rules.
struct SourceCheck {
    QString name;
    QString type;
    qint64 size = 0;
};

// The checks every picked file passes, in order; the running total grows.
TevraTesterResult<SourceCheck> checkSource(const QString& path, qint64& runningTotal)
{
    using namespace TevraTesterStaging;
    const QFileInfo info(path);
    // No symbolic link is followed into a device or a folder; a FIFO would hang the copy.
    if (!info.exists() || info.isDir())
        return tl::unexpected(TevraTesterError::unsupportedAttachment());
    // stat follows links, so the target is judged: a link to a regular file passes, one to a
    // device does not. An empty file is refused as well.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1)
        return tl::unexpected(TevraTesterError::unsupportedAttachment());
    const auto type = typeForExtension(info.suffix());
    if (!type)
        return tl::unexpected(TevraTesterError::unsupportedAttachment());
    const qint64 size = status.st_size;
    const qint64 limit = type->startsWith(QLatin1String("video/"))   ? videoLimit
                         : type->startsWith(QLatin1String("image/")) ? imageLimit
                                                                     : otherLimit;
    // Sizes equal to a limit still pass. runningTotal holds the files accepted before this one, so
    // a small file can be refused because of those ahead of it.
    if (size > limit || runningTotal + size > totalLimit)
        return tl::unexpected(TevraTesterError::attachmentTooLarge());
    runningTotal += size;
    const QString name = info.fileName();
    // The length counts UTF-16 code units: 120 pass, 121 do not. The name is refused rather than
    // shortened, so a stored name is the one the user picked.
    if (name.isEmpty() || name.size() > 120 || containsControlCharacter(name))
        return tl::unexpected(TevraTesterError::unsupportedAttachment());
    return SourceCheck{name, *type, size};
}

QString md5Text(const QByteArray& bytes)
{
    // Same encoding as md5Base64, so a log in memory can be compared with the digest of a stored
    // file.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}

}  // namespace

TevraTesterResult<QList<StoredTevraTesterAttachment>> TevraTesterStaging::copyDraftAttachments(
    const QStringList& sources, const std::optional<QByteArray>& diagnosticLog, const QString& folder,
    const std::function<QUuid()>& uuid)
{
    // Checked before anything is copied. On the later failures the copies made so far stay in
    // `folder`, and clearing them is left to the caller.
    if (sources.size() + (diagnosticLog ? 1 : 0) > maximumAttachments)
        return tl::unexpected(TevraTesterError::tooManyAttachments());
    QList<StoredTevraTesterAttachment> records;
    qint64 total = 0;
    for (const QString& source : sources) {
        const auto checked = checkSource(source, total);
        if (!checked)
            return tl::unexpected(checked.error());
        const QString id = tevraUUIDText(uuid());
        const QString copy = folder + QLatin1Char('/') + id;
        if (!QFile::copy(source, copy))
            return tl::unexpected(TevraTesterError::persistenceFailed());
        // QFile::copy carries the source's permissions over, so a file readable by others would
        // stay so without this.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        // The source can change between the check and the copy. A different size fails here, as
        // the record would otherwise state a size that its file does not have.
        if (QFileInfo(copy).size() != checked->size)
            return tl::unexpected(TevraTesterError::persistenceFailed());
        // The copy is hashed and not the source, because the copy is the file the record names.
        const auto digest = md5Base64(copy);
        if (!digest)
            return tl::unexpected(digest.error());
        // The id is stored twice, as attachmentID and as relativeFileName, which fromJson requires
        // to be equal. The user's file name is kept as text only.
        records.append({id, checked->name, checked->type, checked->size, *digest, id});
    }
    if (!diagnosticLog || diagnosticLog->isEmpty())
        return records;
    if (diagnosticLog->size() > logLimit || total + diagnosticLog->size() > totalLimit)
        return tl::unexpected(TevraTesterError::attachmentTooLarge());
    const QString id = tevraUUIDText(uuid());
    const QString path = folder + QLatin1Char('/') + id;
    if (!tevraWritePrivateFile(path, *diagnosticLog))
        return tl::unexpected(TevraTesterError::persistenceFailed());
    const auto digest = md5Base64(path);
    if (!digest)
        return tl::unexpected(digest.error());
    // The log is appended after all picked files; attachmentsMatch relies on that when it takes
    // the last record for the log.
    records.append({id, diagnosticsName, QStringLiteral("text/plain"), diagnosticLog->size(), *digest, id});
    return records;
}

TevraTesterResult<bool> TevraTesterStaging::attachmentsMatch(const QStringList& sources,
                                                             const std::optional<QByteArray>& diagnosticLog,
                                                             const QList<StoredTevraTesterAttachment>& stored)
{
    const qsizetype expected = sources.size() + (diagnosticLog ? 1 : 0);
    // Files are compared by position, so this test must come before stored[i] is read below. The
    // same files in another order do not match.
    if (stored.size() != expected || stored.size() > maximumAttachments)
        return false;
    qint64 total = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto checked = checkSource(sources[i], total);
        // A source that no longer passes the checks is a plain mismatch. Only a digest that cannot
        // be computed is reported as an error.
        if (!checked)
            return false;
        const StoredTevraTesterAttachment& record = stored[i];
        // Name, type and size are compared first, as they cost no reading; the digest then catches
        // a file changed at the same size.
        if (checked->name != record.name || checked->type != record.type || checked->size != record.size)
            return false;
        const auto digest = md5Base64(sources[i]);
        if (!digest)
            return tl::unexpected(digest.error());
        if (*digest != record.md5Base64)
            return false;
    }
    if (!diagnosticLog)
        return true;
    // The count test above guarantees at least one record here, because a given log adds one to
    // `expected`.
    const StoredTevraTesterAttachment& log = stored.last();
    return log.name == diagnosticsName && log.type == QLatin1String("text/plain") && log.size == diagnosticLog->size() &&
           log.md5Base64 == md5Text(*diagnosticLog);
}
