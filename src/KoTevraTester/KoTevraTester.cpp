#include "KoTevraTester.h"

#include "CorvelBundle.h"
#include "CorvelStandardPaths.h"
#include "KoLogger.h"
#include "TevraFeedback.h"
#include "TevraSecretServiceKeychain.h"
#include "TevraTesterCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

namespace {

const QString testerIDKey = QStringLiteral("tester-id");
const QString testerNameKey = QStringLiteral("tester-name");
const QString trackedKey = QStringLiteral("tracked-ticket-ids");

template <typename T>
TevraTesterResult<T> failure(TevraTesterError error)
{
    return tl::unexpected(std::move(error));
}

QString lowerText(const QUuid& id)
{
    return tevraUUIDText(id);
}

// A value that goes into a header line must not break it.
bool isHeaderSafe(const QString& value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

std::optional<QJsonObject> decodeObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray encode(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> keptText(const std::optional<QString>& text, bool trim)
{
    if (!text)
        return std::nullopt;
    const QString value = trim ? text->trimmed() : *text;
    if (value.isEmpty() || value.size() > 50)
        return std::nullopt;
    return value;
}

// Local paths of the picked files; anything but a local file is no attachment.
std::optional<QStringList> localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        paths.append(url.toLocalFile());
    }
    return paths;
}

std::optional<QString> ensurePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return std::nullopt;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}


}  // namespace

std::optional<TevraTesterUploadSlot> TevraTesterUploadSlot::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("attachment_id"));
    const QJsonValue url = object.value(QLatin1String("upload_url"));
    const QJsonValue uploaded = object.value(QLatin1String("already_uploaded"));
    if (!value.isObject() || !id.isString() || !(url.isUndefined() || url.isString()) ||
        !(uploaded.isUndefined() || uploaded.isBool()))
        return std::nullopt;
    TevraTesterUploadSlot slot;
    slot.attachmentID = id.toString();
    if (url.isString()) {
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative())
            return std::nullopt;
        slot.uploadURL = parsed;
    }
    if (uploaded.isBool())
        slot.alreadyUploaded = uploaded.toBool();
    return slot;
}

// ---- the private side ----------------------------------------------------------

KoTevraTesterPrivate::KoTevraTesterPrivate()
{
    transport = std::make_shared<QtNetworkTevraTesterTransport>();
    uuid = [] { return QUuid::createUuid(); };
    now = [] { return QDateTime::currentDateTimeUtc(); };
    bundleIDProvider = []() -> std::optional<QString> {
        const QString id = CorvelBundle::main().infoDictionary().value(QStringLiteral("CFBundleIdentifier")).toString();
        return id.isEmpty() ? std::nullopt : std::optional(id);
    };
    appVersionProvider = [] {
        const QVariantMap& info = CorvelBundle::main().infoDictionary();
        const auto text = [&](const char* key) -> std::optional<QString> {
            const QVariant v = info.value(QLatin1String(key));
            return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
        };
        return std::pair(text("CFBundleShortVersionString"), text("CFBundleVersion"));
    };
    draftStoreFactory = [](const QString& bundleID) -> TevraTesterResult<std::shared_ptr<FileTevraTesterDraftStore>> {
        const QString support = CorvelStandardPaths::applicationSupportDirectory();
        if (support.isEmpty())
            return failure<std::shared_ptr<FileTevraTesterDraftStore>>(TevraTesterError::persistenceFailed());
        QString folder = bundleID;
        folder.replace(QLatin1Char('/'), QLatin1Char('_'));
        return std::make_shared<FileTevraTesterDraftStore>(support + QStringLiteral("/TevraTester/") + folder);
    };
    credentialStoreFactory = [](const QString& service) -> std::shared_ptr<TevraTesterCredentialStore> {
        return std::make_shared<KeychainTevraTesterCredentialStore>(service,
                                                                    std::make_shared<TevraSecretServiceKeychain>());
    };
    cachesDirectory = []() -> std::optional<QString> {
        const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (caches.isEmpty())
            return std::nullopt;
        return caches + QStringLiteral("/corvel");
    };
    osVersion = [] { return TevraSystemFacts::current().osVersion; };
    log = [](const QString& line) { ALog.generic_log(QStringLiteral("[TevraTester] ") + line, kolog_level::base); };

    m_thread.setObjectName(QStringLiteral("tevratester"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

KoTevraTesterPrivate::~KoTevraTesterPrivate()
{
    // The transport's network objects and the context belong to the thread.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Requests in flight end now, as failures, so their callers'
            // futures finish instead of waiting on a thread that stops.
            if (transport)
                transport->abortAll();
            transport.reset();
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void KoTevraTesterPrivate::logLine(const QString& line) const
{
    if (log)
        log(line);
}

TevraTesterError KoTevraTesterPrivate::answerError(int status)
{
    switch (status) {
    case 0:
        return TevraTesterError::invalidResponse();
    case 404:
        return TevraTesterError::authorizationRejected();
    case 409:
        return TevraTesterError::conflict();
    default:
        return TevraTesterError::rejected(status);
    }
}

TevraTesterResult<TevraTesterTicket> KoTevraTesterPrivate::answeredTicket(const TevraTesterResult<TevraTesterResponse>& answer)
{
    using R = TevraTesterTicket;
    if (!answer)
        return failure<R>(answer.error());
    if (answer->status != 200)
        return failure<R>(answerError(answer->status));
    const auto object = decodeObject(answer->body);
    const auto ticket = object ? TevraTesterTicket::fromJson(object->value(QLatin1String("ticket"))) : std::nullopt;
    if (!ticket)
        return failure<R>(TevraTesterError::rejected(200));
    return *ticket;
}

QString KoTevraTesterPrivate::percentEncodedCursor(const QString& cursor)
{
    QString encoded;
    for (const char byte : cursor.toUtf8()) {
        const uchar c = uchar(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            encoded += QLatin1Char(char(c));
        else
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

std::optional<QString> KoTevraTesterPrivate::cacheFolder(const TevraTesterRuntime& runtime) const
{
    const auto caches = cachesDirectory();
    if (!caches)
        return std::nullopt;
    QString bundle = runtime.bundleID;
    bundle.replace(QLatin1Char('/'), QLatin1Char('_'));
    return *caches + QStringLiteral("/TevraTester/") + bundle;
}

TevraTesterResult<QString> KoTevraTesterPrivate::loadOrCreateTesterID(TevraTesterCredentialStore& store)
{
    // The whole text must match: "^…$" would let "…\n" into a header. Every
    // request checks it, so the pattern is compiled once.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    const auto stored = store.read(testerIDKey);
    if (!stored)
        return failure<QString>(stored.error());
    if (*stored) {
        if (!pattern.match((*stored)->toLower()).hasMatch() || (*stored)->size() != 36)
            return failure<QString>(TevraTesterError::persistenceFailed());
        return (*stored)->toLower();
    }
    const QString fresh = lowerText(uuid());
    if (!pattern.match(fresh).hasMatch())
        return failure<QString>(TevraTesterError::persistenceFailed());
    if (auto written = store.write(fresh, testerIDKey); !written)
        return failure<QString>(written.error());
    return fresh;
}

TevraTesterResult<QList<QUuid>> KoTevraTesterPrivate::loadTrackedTicketIDs(TevraTesterCredentialStore& store)
{
    const auto stored = store.read(trackedKey);
    if (!stored)
        return failure<QList<QUuid>>(stored.error());
    return trackedTicketIDs(*stored);
}

QList<QUuid> KoTevraTesterPrivate::trackedTicketIDs(const std::optional<QString>& stored)
{
    QList<QUuid> ids;
    if (!stored)
        return ids;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isArray())
        return ids;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return QList<QUuid>();
        if (const auto id = tevraTesterParseUUID(value.toString()))
            ids.append(*id);
    }
    return ids;
}

TevraTesterResult<void> KoTevraTesterPrivate::recordTrackedTickets(const QList<QUuid>& tickets,
                                                                  TevraTesterCredentialStore& store)
{
    // One read gives both the set and the text it is compared with.
    const auto current = store.read(trackedKey);
    if (!current)
        return failure<void>(current.error());
    QSet<QString> before;
    for (const QUuid& id : trackedTicketIDs(*current))
        before.insert(lowerText(id));
    QSet<QString> after = before;
    for (const QUuid& id : tickets)
        after.insert(lowerText(id));
    // An unchanged set is not written again (listings run every few seconds).
    QStringList sorted(after.begin(), after.end());
    sorted.sort();
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
    if (after == before && *current && **current == text)
        return {};
    return store.write(text, trackedKey);
}

TevraTesterClientContextPayload KoTevraTesterPrivate::clientContextPayload(
    const std::optional<TevraTesterContext>& context) const
{
    const auto [version, build] = appVersionProvider();
    TevraTesterClientContextPayload payload;
    payload.platform = TevraSystemFacts::current().platform;
    payload.appVersion = keptText(version, false);
    payload.buildNumber = keptText(build, false);
    payload.deviceFamily = TevraSystemFacts::current().deviceFamily;
    payload.osVersion = osVersion();
    payload.sdkVersion = KoTevraTester::sdkVersion;
    // No store receipt on this platform: without the host's word the channel is unknown.
    payload.distributionChannel = tevraDistributionChannelRaw(TevraDistributionChannel::unknown);
    if (context) {
        payload.deviceModel = context->deviceModel;
        if (context->distributionChannel)
            payload.distributionChannel = tevraDistributionChannelRaw(*context->distributionChannel);
        if (!context->customFields.isEmpty())
            payload.customFields = context->customFields;
    }
    return payload;
}

QCoro::Task<TevraTesterResult<TevraTesterResponse>> KoTevraTesterPrivate::sendRequest(
    QString path, QByteArray method, std::optional<QByteArray> body, std::shared_ptr<const TevraTesterRuntime> runtime)
{
    const auto testerID = loadOrCreateTesterID(*runtime->credentialStore);
    if (!testerID)
        co_return failure<TevraTesterResponse>(testerID.error());
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    const QString pathPart = mark < 0 ? path : path.left(mark);
    QUrl url = runtime->endpoint;
    url.setPath(QStringLiteral("/") + pathPart, QUrl::StrictMode);
    if (mark >= 0) {
        url.setQuery(path.mid(mark + 1), QUrl::StrictMode);
        if (!url.isValid())
            co_return failure<TevraTesterResponse>(TevraTesterError::invalidResponse());
    }
    if (!url.isValid())
        co_return failure<TevraTesterResponse>(
            TevraTesterError::invalidConfiguration(QStringLiteral("The tester endpoint is invalid")));
    TevraTesterRequest request;
    request.url = url;
    request.method = method;
    request.body = body;
    request.timeoutMs = 60000;
    using Header = std::pair<QByteArray, QByteArray>;
    if (body)
        request.headers.append(Header("Content-Type", "application/json"));
    request.headers.append(Header("x-api-key", runtime->apiKey.toUtf8()));
    request.headers.append(Header("x-tevra-tester-id", testerID->toUtf8()));
    const TevraTesterTransportResult answer = co_await transport->data(std::move(request), maximumAnswerBytes);
    if (!answer) {
        if (answer.error().kind == TevraTesterTransportFailure::Kind::tooLarge)
            co_return failure<TevraTesterResponse>(TevraTesterError::invalidResponse());
        co_return failure<TevraTesterResponse>(TevraTesterError::transportFailed());
    }
    co_return *answer;
}

// ---- configuration and identity ---------------------------------------------------

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::configure(TevraTesterConfiguration configuration)
{
    if (runtime)
        co_return failure<void>(TevraTesterError::invalidConfiguration(QStringLiteral("KoTevraTester is already configured")));
    const QUrl& endpoint = configuration.endpoint;
    if (endpoint.scheme().toLower() != QLatin1String("https") || endpoint.host().isEmpty() ||
        !endpoint.userName().isEmpty() || !endpoint.password().isEmpty() || endpoint.hasQuery() ||
        endpoint.hasFragment() || !(endpoint.path().isEmpty() || endpoint.path() == QLatin1String("/")))
        co_return failure<void>(TevraTesterError::invalidConfiguration(
            QStringLiteral("The tester endpoint must be a clean HTTPS root URL")));
    const TevraTesterError invalid = TevraTesterError::invalidConfiguration(
        QStringLiteral("The API key, keychain service, and host bundle must be valid"));
    std::optional<QString> bundle = configuration.bundleIdentifier;
    if (bundle)
        bundle = bundle->trimmed();
    // The key travels in a header: a line break or NUL in it would end the header.
    if (configuration.apiKey.trimmed().isEmpty() || !isHeaderSafe(configuration.apiKey))
        co_return failure<void>(invalid);
    if (!bundle)
        bundle = bundleIDProvider();
    if (!bundle || bundle->size() < 3 || bundle->size() > 255)
        co_return failure<void>(invalid);
    QString service = *bundle + QStringLiteral(".tevra-tester");
    if (configuration.keychainService) {
        service = configuration.keychainService->trimmed();
        if (service.isEmpty())
            co_return failure<void>(invalid);
    }
    auto settled = std::make_shared<TevraTesterRuntime>();
    settled->endpoint = endpoint;
    settled->apiKey = configuration.apiKey;
    settled->bundleID = *bundle;
    settled->credentialStore = credentialStoreFactory(service);
    auto drafts = draftStoreFactory(*bundle);
    if (!drafts)
        co_return failure<void>(drafts.error());
    settled->draftStore = *drafts;
    settled->diagnosticLogProvider = configuration.diagnosticLogProvider;
    runtime = settled;
    if (auto purged = purgeExpiredDrafts(); !purged) {
        runtime.reset();
        co_return failure<void>(purged.error());
    }
    co_return TevraTesterResult<void>();
}

QCoro::Task<TevraTesterResult<QUuid>> KoTevraTesterPrivate::testerID()
{
    if (!runtime)
        co_return failure<QUuid>(TevraTesterError::notConfigured());
    const auto text = loadOrCreateTesterID(*runtime->credentialStore);
    if (!text)
        co_return failure<QUuid>(text.error());
    const auto id = tevraTesterParseUUID(*text);
    if (!id)
        co_return failure<QUuid>(TevraTesterError::persistenceFailed());
    co_return *id;
}

QCoro::Task<TevraTesterResult<std::optional<QString>>> KoTevraTesterPrivate::testerName()
{
    if (!runtime)
        co_return failure<std::optional<QString>>(TevraTesterError::notConfigured());
    co_return runtime->credentialStore->read(testerNameKey);
}

QCoro::Task<TevraTesterResult<QString>> KoTevraTesterPrivate::ensureTesterName()
{
    const auto stored = co_await testerName();
    if (!stored)
        co_return failure<QString>(stored.error());
    if (*stored && !(*stored)->trimmed().isEmpty())
        co_return (*stored)->trimmed();
    const auto id = co_await testerID();
    if (!id)
        co_return failure<QString>(id.error());
    const QString name = QStringLiteral("Tester-") + lowerText(*id).remove(QLatin1Char('-')).left(6).toUpper();
    if (auto written = co_await setTesterName(name); !written)
        co_return failure<QString>(written.error());
    co_return name;
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::setTesterName(std::optional<QString> name)
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    const QString trimmed = name ? name->trimmed() : QString();
    if (trimmed.isEmpty())
        co_return runtime->credentialStore->remove(testerNameKey);
    if (trimmed.size() > 80)
        co_return failure<void>(TevraTesterError::invalidReport(QStringLiteral("Tester name must not exceed 80 characters")));
    co_return runtime->credentialStore->write(trimmed, testerNameKey);
}

QCoro::Task<TevraTesterResult<bool>> KoTevraTesterPrivate::canAttachDiagnosticLogs()
{
    if (!runtime)
        co_return failure<bool>(TevraTesterError::notConfigured());
    co_return bool(runtime->diagnosticLogProvider);
}

QCoro::Task<TevraTesterResult<std::optional<QByteArray>>> KoTevraTesterPrivate::diagnosticLogData(bool include)
{
    using Result = TevraTesterResult<std::optional<QByteArray>>;
    if (!include)
        co_return Result(std::nullopt);
    if (!runtime)
        co_return failure<std::optional<QByteArray>>(TevraTesterError::notConfigured());
    const TevraTesterDiagnosticLogProvider provider = runtime->diagnosticLogProvider;
    if (!provider)
        co_return Result(std::nullopt);
    // The host's provider may take its time; the worker serves others meanwhile.
    const auto text = co_await QtConcurrent::run([provider] { return provider(); });
    if (!text)
        co_return failure<std::optional<QByteArray>>(TevraTesterError::diagnosticsFailed());
    if (!*text || (*text)->isEmpty())
        co_return Result(std::nullopt);
    const QString sanitized = TevraDiagnosticSanitizer::sanitize(**text);
    if (sanitized.isEmpty())
        co_return Result(std::nullopt);
    co_return Result(sanitized.toUtf8());
}

// ---- drafts and submission -----------------------------------------------------------

TevraTesterResult<void> KoTevraTesterPrivate::purgeExpiredDrafts()
{
    if (!runtime)
        return failure<void>(TevraTesterError::notConfigured());
    FileTevraTesterDraftStore& store = *runtime->draftStore;
    QStringList unreadable;
    const auto drafts = store.loadDrafts(&unreadable);
    if (!drafts)
        return failure<void>(drafts.error());
    // An unreadable record stays on disk (its staged files may matter to the
    // tester) but no longer blocks every launch.
    for (const QString& id : unreadable)
        logLine(QStringLiteral("Skipped an unreadable draft ") + id);
    for (const StoredTevraTesterDraft& draft : *drafts) {
        const auto id = tevraTesterParseUUID(draft.ticketID);
        if (!id || draft.createdAt.addSecs(draftLifetimeSeconds) > now())
            continue;
        if (auto removed = store.removeDraft(*id); !removed)
            return removed;
    }
    // A folder with no record is the leftover of a staging that failed.
    for (const QUuid& id : store.draftFolders()) {
        if (!store.hasRecord(id))
            if (auto removed = store.removeDraft(id); !removed)
                return removed;
    }
    return {};
}

QCoro::Task<TevraTesterResult<TevraTesterDraft>> KoTevraTesterPrivate::prepare(
    TevraTesterReport report, QList<QUrl> attachments, std::optional<QByteArray> diagnosticLog,
    std::optional<TevraTesterContext> context)
{
    if (!runtime)
        co_return failure<TevraTesterDraft>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    FileTevraTesterDraftStore& store = *settled->draftStore;
    const QUuid ticketID = uuid();
    const auto sources = localPaths(attachments);
    if (!sources)
        co_return failure<TevraTesterDraft>(TevraTesterError::unsupportedAttachment());
    const auto folder = store.draftDirectory(ticketID);
    if (!folder)
        co_return failure<TevraTesterDraft>(folder.error());
    const auto abandon = [&](const TevraTesterError& error) {
        store.removeDraft(ticketID);
        return failure<TevraTesterDraft>(error);
    };
    const auto records = TevraTesterStaging::copyDraftAttachments(*sources, diagnosticLog, *folder, uuid);
    if (!records)
        co_return abandon(records.error());
    const auto name = settled->credentialStore->read(testerNameKey);
    if (!name)
        co_return abandon(name.error());
    const QDateTime created = now();
    StoredTevraTesterDraft draft;
    draft.ticketID = lowerText(ticketID);
    draft.bundleID = settled->bundleID;
    draft.testerName = *name;
    draft.title = report.title;
    draft.text = report.text;
    draft.reproductionSteps = report.reproductionSteps;
    draft.expectedResult = report.expectedResult;
    draft.actualResult = report.actualResult;
    draft.priority = report.priority;
    draft.clientContext = clientContextPayload(context);
    draft.attachments = *records;
    draft.createdAt = created;
    if (auto saved = store.saveDraft(draft); !saved)
        co_return abandon(saved.error());
    co_return TevraTesterDraft{ticketID, report.title, created, int(records->size())};
}

QCoro::Task<TevraTesterResult<QList<TevraTesterDraft>>> KoTevraTesterPrivate::pendingDrafts()
{
    if (auto purged = purgeExpiredDrafts(); !purged)
        co_return failure<QList<TevraTesterDraft>>(purged.error());
    const auto drafts = runtime->draftStore->loadDrafts();
    if (!drafts)
        co_return failure<QList<TevraTesterDraft>>(drafts.error());
    QList<TevraTesterDraft> list;
    for (const StoredTevraTesterDraft& draft : *drafts)
        if (const auto id = tevraTesterParseUUID(draft.ticketID))
            list.append({*id, draft.title, draft.createdAt, int(draft.attachments.size())});
    co_return list;
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::discard(TevraTesterDraft draft)
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    co_return runtime->draftStore->removeDraft(draft.id);
}

namespace {

// The slots of a draft answer: each names one of the attachments, once, and
// is consistent; one per attachment.
std::optional<QHash<QString, TevraTesterUploadSlot>> checkedSlots(const QJsonValue& uploads,
                                                                 const QList<StoredTevraTesterAttachment>& attachments)
{
    if (!uploads.isArray())
        return std::nullopt;
    QSet<QString> known;
    for (const StoredTevraTesterAttachment& attachment : attachments)
        known.insert(attachment.attachmentID);
    QHash<QString, TevraTesterUploadSlot> slots;
    for (const QJsonValue& item : uploads.toArray()) {
        const auto slot = TevraTesterUploadSlot::fromJson(item);
        if (!slot || !known.contains(slot->attachmentID) || !slot->isConsistent() ||
            slots.contains(slot->attachmentID))
            return std::nullopt;
        slots.insert(slot->attachmentID, *slot);
    }
    if (slots.size() != attachments.size())
        return std::nullopt;
    return slots;
}

}  // namespace

QCoro::Task<TevraTesterResult<TevraTesterUploadSlot>> KoTevraTesterPrivate::refreshUpload(
    QUuid ticketID, QString attachmentID, std::shared_ptr<const TevraTesterRuntime> settled)
{
    const auto answer = co_await sendRequest(
        QStringLiteral("v1/tester/tickets/%1/uploads/%2").arg(lowerText(ticketID), attachmentID), "POST",
        std::nullopt, settled);
    if (!answer)
        co_return failure<TevraTesterUploadSlot>(answer.error());
    if (answer->status != 200)
        co_return failure<TevraTesterUploadSlot>(answerError(answer->status));
    const auto object = decodeObject(answer->body);
    const auto slot = object ? TevraTesterUploadSlot::fromJson(object->value(QLatin1String("upload"))) : std::nullopt;
    if (!slot || slot->attachmentID != attachmentID || !slot->isConsistent())
        co_return failure<TevraTesterUploadSlot>(TevraTesterError::rejected(200));
    co_return *slot;
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::uploadAttachmentFile(
    StoredTevraTesterAttachment attachment, QUuid draftID, QUrl uploadURL, std::shared_ptr<const TevraTesterRuntime> settled)
{
    if (uploadURL.scheme().toLower() != QLatin1String("https") || !uploadURL.userName().isEmpty() ||
        !uploadURL.password().isEmpty())
        co_return failure<void>(TevraTesterError::invalidResponse());
    // The record's file name is checked when it is read: a lower-case UUID.
    TevraTesterRequest request;
    request.url = uploadURL;
    request.method = "PUT";
    request.timeoutMs = 1800000;
    request.headers = {{"Content-Type", attachment.type.toUtf8()},
                       {"Content-Length", QByteArray::number(attachment.size)}};
    const auto answer = co_await transport->upload(
        std::move(request), settled->draftStore->attachmentURL(draftID, attachment.relativeFileName));
    if (!answer)
        co_return failure<void>(TevraTesterError::transportFailed());
    if (answer->status != 200 && answer->status != 201 && answer->status != 412)
        co_return failure<void>(TevraTesterError::rejected(answer->status));
    co_return TevraTesterResult<void>();
}

QCoro::Task<TevraTesterResult<TevraTesterReceipt>> KoTevraTesterPrivate::submit(TevraTesterDraft summary)
{
    using R = TevraTesterReceipt;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    FileTevraTesterDraftStore& store = *settled->draftStore;
    const auto loaded = store.loadDraft(summary.id);
    if (!loaded)
        co_return failure<R>(TevraTesterError::persistenceFailed());
    if (!*loaded)
        co_return failure<R>(TevraTesterError::draftNotFound());
    StoredTevraTesterDraft draft = **loaded;
    if (draft.createdAt.addSecs(draftLifetimeSeconds) <= now()) {
        store.removeDraft(summary.id);
        co_return failure<R>(TevraTesterError::draftExpired());
    }
    QHash<QString, TevraTesterUploadSlot> slots;
    if (!draft.serverDraftCreated) {
        QJsonObject payload{{QStringLiteral("schema_version"), 1},
                            {QStringLiteral("ticket_id"), draft.ticketID},
                            {QStringLiteral("bundle_id"), draft.bundleID},
                            {QStringLiteral("title"), draft.title},
                            {QStringLiteral("text"), draft.text},
                            {QStringLiteral("priority"), tevraTesterPriorityRaw(draft.priority)},
                            {QStringLiteral("client_context"), draft.clientContext.toJson()}};
        const std::pair<const char*, const std::optional<QString>&> optionals[] = {
            {"tester_name", draft.testerName},
            {"reproduction_steps", draft.reproductionSteps},
            {"expected_result", draft.expectedResult},
            {"actual_result", draft.actualResult}};
        for (const auto& [key, value] : optionals)
            if (value)
                payload.insert(QLatin1String(key), *value);
        QJsonArray declarations;
        for (const StoredTevraTesterAttachment& attachment : draft.attachments)
            declarations.append(attachment.declaration());
        payload.insert(QStringLiteral("attachments"), declarations);
        const auto answer = co_await sendRequest(QStringLiteral("v1/tester/tickets"), "POST", encode(payload), settled);
        if (!answer)
            co_return failure<R>(answer.error());
        if (answer->status != 200 && answer->status != 201)
            co_return failure<R>(answerError(answer->status));
        const auto object = decodeObject(answer->body);
        const QJsonValue ticketID = object ? object->value(QLatin1String("ticket")).toObject().value(QLatin1String("ticket_id"))
                                           : QJsonValue();
        if (!object || !ticketID.isString() || !object->value(QLatin1String("uploads")).isArray())
            co_return failure<R>(TevraTesterError::rejected(answer->status));
        const auto checked = checkedSlots(object->value(QLatin1String("uploads")), draft.attachments);
        if (ticketID.toString().toLower() != draft.ticketID || !checked)
            co_return failure<R>(TevraTesterError::invalidResponse());
        slots = *checked;
        draft.serverDraftCreated = true;
        if (auto saved = store.saveDraft(draft); !saved)
            co_return failure<R>(saved.error());
    }
    for (const StoredTevraTesterAttachment& attachment : draft.attachments) {
        if (draft.uploadedAttachmentIDs.contains(attachment.attachmentID))
            continue;
        TevraTesterUploadSlot slot;
        if (slots.contains(attachment.attachmentID)) {
            slot = slots.value(attachment.attachmentID);
        } else {
            const auto fresh = co_await refreshUpload(summary.id, attachment.attachmentID, settled);
            if (!fresh)
                co_return failure<R>(fresh.error());
            slot = *fresh;
        }
        if (!slot.alreadyUploaded.value_or(false)) {
            if (!slot.uploadURL)
                co_return failure<R>(TevraTesterError::invalidResponse());
            const auto uploaded = co_await uploadAttachmentFile(attachment, summary.id, *slot.uploadURL, settled);
            if (!uploaded)
                co_return failure<R>(uploaded.error());
        }
        draft.uploadedAttachmentIDs.insert(attachment.attachmentID);
        if (auto saved = store.saveDraft(draft); !saved)
            co_return failure<R>(saved.error());
    }
    const auto answer = co_await sendRequest(QStringLiteral("v1/tester/tickets/%1/submit").arg(lowerText(summary.id)),
                                             "POST", std::nullopt, settled);
    if (!answer)
        co_return failure<R>(answer.error());
    if (answer->status == 200) {
        const auto object = decodeObject(answer->body);
        const QJsonObject ticket = object ? object->value(QLatin1String("ticket")).toObject() : QJsonObject();
        const QJsonValue id = ticket.value(QLatin1String("ticket_id"));
        const QString expires = ticket.value(QLatin1String("expires_at")).toString();
        // "expires_at" is read with fractional seconds only.
        const auto expiresAt = expires.contains(QLatin1Char('.')) ? tevraTesterParseDate(expires) : std::nullopt;
        // The draft stays until an answer that reads says the ticket arrived.
        if (!id.isString() || id.toString().toLower() != draft.ticketID || !expiresAt)
            co_return failure<R>(TevraTesterError::unreadableAnswer(200));
        if (auto removed = store.removeDraft(summary.id); !removed)
            co_return failure<R>(removed.error());
        co_return R{summary.id, *expiresAt};
    }
    if (answer->status == 404) {
        draft.uploadedAttachmentIDs.clear();
        if (auto saved = store.saveDraft(draft); !saved)
            co_return failure<R>(saved.error());
        co_return failure<R>(TevraTesterError::invalidResponse());
    }
    co_return failure<R>(answerError(answer->status));
}

// ---- conversations ------------------------------------------------------------------

QCoro::Task<TevraTesterResult<QList<TevraTesterTicket>>> KoTevraTesterPrivate::history()
{
    using R = QList<TevraTesterTicket>;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    const QString first = QStringLiteral("v1/tester/tickets?limit=100");
    QList<TevraTesterTicket> tickets;
    QSet<QString> seenCursors;
    QString path = first;
    for (int page = 1;; ++page) {
        const auto answer = co_await sendRequest(path, "GET", std::nullopt, settled);
        if (!answer)
            co_return failure<R>(answer.error());
        if (answer->status != 200)
            co_return failure<R>(answerError(answer->status));
        const auto object = decodeObject(answer->body);
        const QJsonValue list = object ? object->value(QLatin1String("tickets")) : QJsonValue();
        const QJsonValue cursor = object ? object->value(QLatin1String("next_cursor")) : QJsonValue();
        if (!list.isArray() || !(cursor.isUndefined() || cursor.isString()))
            co_return failure<R>(TevraTesterError::rejected(200));
        for (const QJsonValue& item : list.toArray()) {
            const auto ticket = TevraTesterTicket::fromJson(item);
            if (!ticket)
                co_return failure<R>(TevraTesterError::rejected(200));
            tickets.append(*ticket);
        }
        if (cursor.isUndefined())
            break;
        // A service that keeps handing out cursors must not keep us listing.
        if (seenCursors.contains(cursor.toString()) || page >= maximumPages)
            co_return failure<R>(TevraTesterError::invalidResponse());
        seenCursors.insert(cursor.toString());
        path = first + QStringLiteral("&cursor=") + percentEncodedCursor(cursor.toString());
    }
    QList<QUuid> ids;
    for (const TevraTesterTicket& ticket : tickets)
        ids.append(ticket.id);
    if (!ids.isEmpty())
        if (auto recorded = recordTrackedTickets(ids, *settled->credentialStore); !recorded)
            co_return failure<R>(recorded.error());
    co_return tickets;
}

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::ticket(QUuid id)
{
    using R = TevraTesterTicket;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const auto answer = co_await sendRequest(QStringLiteral("v1/tester/tickets/") + lowerText(id), "GET",
                                             std::nullopt, runtime);
    co_return answeredTicket(answer);
}

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::reconcile(
    QUuid ticketID, TevraTesterError kept, std::function<bool(const TevraTesterTicket&)> changed)
{
    const auto fetched = co_await ticket(ticketID);
    if (fetched && changed(*fetched))
        co_return *fetched;
    co_return failure<TevraTesterTicket>(kept);
}

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::patchTicket(
    QUuid ticketID, QString path, QJsonObject payload, std::function<bool(const TevraTesterTicket&)> changed)
{
    using R = TevraTesterTicket;
    const auto answer = co_await sendRequest(path, "PATCH", encode(payload), runtime);
    if (!answer) {
        // The change may have reached the service: look before failing.
        if (answer.error().kind == TevraTesterError::Case::transportFailed) {
            const TevraTesterError kept = answer.error();
            auto reconciled = co_await reconcile(ticketID, kept, changed);
            co_return reconciled;
        }
        co_return failure<R>(answer.error());
    }
    if (answer->status != 200)
        co_return failure<R>(answerError(answer->status));
    const auto object = decodeObject(answer->body);
    const auto ticket = object ? TevraTesterTicket::fromJson(object->value(QLatin1String("ticket"))) : std::nullopt;
    if (!ticket) {
        const TevraTesterError kept = TevraTesterError::invalidResponse();
        auto reconciled = co_await reconcile(ticketID, kept, changed);
        co_return reconciled;
    }
    co_return *ticket;
}

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::rename(QUuid ticketID, QString title)
{
    if (!runtime)
        co_return failure<TevraTesterTicket>(TevraTesterError::notConfigured());
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 160)
        co_return failure<TevraTesterTicket>(
            TevraTesterError::invalidReport(QStringLiteral("title must contain 1...160 UTF-16 code units")));
    const QString wanted = trimmed.normalized(QString::NormalizationForm_C);
    QJsonObject payload;
    payload.insert(QStringLiteral("schema_version"), 1);
    payload.insert(QStringLiteral("title"), trimmed);
    const std::function<bool(const TevraTesterTicket&)> changed = [wanted](const TevraTesterTicket& t) {
        return t.title.normalized(QString::NormalizationForm_C) == wanted;
    };
    const QString path = QStringLiteral("v1/tester/tickets/") + lowerText(ticketID);
    auto renamed = co_await patchTicket(ticketID, path, payload, changed);
    co_return renamed;
}

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::setTesterStatus(QUuid ticketID,
                                                                                        TevraTesterUserStatus status)
{
    if (!runtime)
        co_return failure<TevraTesterTicket>(TevraTesterError::notConfigured());
    QJsonObject payload;
    payload.insert(QStringLiteral("schema_version"), 1);
    payload.insert(QStringLiteral("tester_status"), tevraTesterUserStatusRaw(status));
    const std::function<bool(const TevraTesterTicket&)> changed = [status](const TevraTesterTicket& t) {
        return t.effectiveTesterStatus() == status;
    };
    const QString path = QStringLiteral("v1/tester/tickets/%1/preferences").arg(lowerText(ticketID));
    auto filed = co_await patchTicket(ticketID, path, payload, changed);
    co_return filed;
}

QCoro::Task<TevraTesterResult<bool>> KoTevraTesterPrivate::isUnread(TevraTesterTicket ticket)
{
    if (!runtime)
        co_return failure<bool>(TevraTesterError::notConfigured());
    const auto stored = runtime->credentialStore->read(QStringLiteral("last-seen-") + lowerText(ticket.id));
    if (!stored)
        co_return failure<bool>(stored.error());
    const auto seen = *stored ? tevraTesterParseDate(**stored) : std::nullopt;
    co_return !seen || *seen < ticket.updatedAt;
}

QCoro::Task<TevraTesterResult<std::optional<QString>>> KoTevraTesterPrivate::keptReply(QUuid ticketID)
{
    using R = std::optional<QString>;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const auto pending = runtime->credentialStore->read(QStringLiteral("pending-reply-") + lowerText(ticketID));
    if (!pending)
        co_return failure<R>(pending.error());
    const auto messageID = *pending ? tevraTesterParseUUID(**pending) : std::nullopt;
    if (!messageID)
        co_return TevraTesterResult<R>(std::nullopt);
    const auto kept = runtime->draftStore->loadReplyDraft(*messageID);
    if (!kept || !*kept || (*kept)->ticketID != lowerText(ticketID))
        co_return TevraTesterResult<R>(std::nullopt);
    const QString text = (*kept)->text;
    co_return TevraTesterResult<R>(text);
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::markSeen(TevraTesterTicket ticket)
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    TevraTesterCredentialStore& store = *runtime->credentialStore;
    if (auto written = store.write(tevraTesterDateText(ticket.updatedAt), QStringLiteral("last-seen-") + lowerText(ticket.id));
        !written)
        co_return written;
    co_return recordTrackedTickets({ticket.id}, store);
}

QCoro::Task<TevraTesterResult<QUrl>> KoTevraTesterPrivate::attachmentFile(QUuid ticketID,
                                                                         TevraTesterAttachment attachment)
{
    using R = QUrl;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    const auto cache = cacheFolder(*settled);
    if (!cache)
        co_return failure<R>(TevraTesterError::persistenceFailed());
    const QString folder = *cache + QLatin1Char('/') + lowerText(ticketID);
    const QString path = folder + QLatin1Char('/') + lowerText(attachment.id) + QLatin1Char('.') +
                         TevraTesterStaging::fileExtension(attachment.type);
    const QFileInfo cached(path);
    if (cached.isFile() && cached.size() == attachment.size)
        co_return QUrl::fromLocalFile(path);
    if (attachment.size > maximumDownloadBytes)
        co_return failure<R>(TevraTesterError::attachmentTooLarge());
    for (const QString& own : {QFileInfo(*cache).absolutePath(), *cache, folder})
        if (!ensurePrivateFolder(own))
            co_return failure<R>(TevraTesterError::persistenceFailed());
    const auto testerID = loadOrCreateTesterID(*settled->credentialStore);
    if (!testerID)
        co_return failure<R>(testerID.error());
    // Written through a temporary file and stopped past the announced size:
    // the body never sits whole in memory and a cut download leaves nothing.
    // Unbuffered, so that a failed write (a full disk) fails the download
    // instead of an empty file being committed.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        co_return failure<R>(TevraTesterError::persistenceFailed());
    ::fchmod(file->handle(), 0600);
    TevraTesterRequest request;
    request.url = settled->endpoint;
    request.url.setPath(QStringLiteral("/v1/tester/tickets/%1/attachments/%2").arg(lowerText(ticketID), lowerText(attachment.id)));
    request.headers = {{"x-api-key", settled->apiKey.toUtf8()}, {"x-tevra-tester-id", testerID->toUtf8()}};
    const auto answer = co_await transport->download(std::move(request), file.get(), attachment.size);
    if (!answer) {
        file->cancelWriting();
        co_return failure<R>(answer.error().kind == TevraTesterTransportFailure::Kind::failed
                                 ? TevraTesterError::transportFailed()
                                 : TevraTesterError::invalidResponse());
    }
    if (answer->status != 200) {
        file->cancelWriting();
        co_return failure<R>(answerError(answer->status));
    }
    if (file->size() != attachment.size) {
        file->cancelWriting();
        co_return failure<R>(TevraTesterError::invalidResponse());
    }
    if (!file->commit())
        co_return failure<R>(TevraTesterError::persistenceFailed());
    co_return QUrl::fromLocalFile(path);
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::clearAttachmentCache(QUuid ticketID)
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    const auto cache = cacheFolder(*runtime);
    if (!cache)
        co_return failure<void>(TevraTesterError::persistenceFailed());
    QDir folder(*cache + QLatin1Char('/') + lowerText(ticketID));
    if (folder.exists() && !folder.removeRecursively())
        co_return failure<void>(TevraTesterError::persistenceFailed());
    co_return TevraTesterResult<void>();
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::deleteTicket(QUuid ticketID)
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    const auto answer = co_await sendRequest(QStringLiteral("v1/tester/tickets/") + lowerText(ticketID), "DELETE",
                                             std::nullopt, settled);
    if (!answer)
        co_return failure<void>(answer.error());
    if (answer->status != 204)
        co_return failure<void>(answerError(answer->status));
    co_return settled->draftStore->removeDraft(ticketID);
}

QCoro::Task<TevraTesterResult<void>> KoTevraTesterPrivate::deleteHistory()
{
    if (!runtime)
        co_return failure<void>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    const auto answer = co_await sendRequest(QStringLiteral("v1/tester/history"), "DELETE", std::nullopt, settled);
    if (!answer)
        co_return failure<void>(answer.error());
    if (answer->status != 204)
        co_return failure<void>(answerError(answer->status));
    FileTevraTesterDraftStore& drafts = *settled->draftStore;
    TevraTesterCredentialStore& store = *settled->credentialStore;
    // Every draft folder goes: ticket drafts, kept replies, and the leftovers
    // of stagings that failed.
    for (const QUuid& id : drafts.draftFolders())
        if (auto removed = drafts.removeDraft(id); !removed)
            co_return removed;
    const auto tracked = loadTrackedTicketIDs(store);
    if (!tracked)
        co_return failure<void>(tracked.error());
    for (const QUuid& id : *tracked) {
        const QString pendingKey = QStringLiteral("pending-reply-") + lowerText(id);
        if (auto removed = store.remove(pendingKey); !removed)
            co_return removed;
        if (auto removed = store.remove(QStringLiteral("last-seen-") + lowerText(id)); !removed)
            co_return removed;
    }
    const auto cache = cacheFolder(*settled);
    if (!cache)
        co_return failure<void>(TevraTesterError::persistenceFailed());
    QDir cacheFolder(*cache);
    if (cacheFolder.exists() && !cacheFolder.removeRecursively())
        co_return failure<void>(TevraTesterError::persistenceFailed());
    for (const QString& key : {trackedKey, testerIDKey, testerNameKey})
        if (auto removed = store.remove(key); !removed)
            co_return removed;
    const auto fresh = loadOrCreateTesterID(store);
    if (!fresh)
        co_return failure<void>(fresh.error());
    co_return TevraTesterResult<void>();
}

// ---- replies ---------------------------------------------------------------------------

QCoro::Task<TevraTesterResult<TevraTesterTicket>> KoTevraTesterPrivate::reply(QUuid ticketID, QString text,
                                                                             QList<QUrl> attachments,
                                                                             std::optional<QByteArray> diagnosticLog)
{
    using R = TevraTesterTicket;
    if (!runtime)
        co_return failure<R>(TevraTesterError::notConfigured());
    const std::shared_ptr<const TevraTesterRuntime> settled = runtime;
    FileTevraTesterDraftStore& drafts = *settled->draftStore;
    TevraTesterCredentialStore& store = *settled->credentialStore;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 5000)
        co_return failure<R>(TevraTesterError::invalidReport(QStringLiteral("Reply must contain 1...5000 characters")));
    const auto sources = localPaths(attachments);
    if (!sources)
        co_return failure<R>(TevraTesterError::unsupportedAttachment());
    const QString ticketText = lowerText(ticketID);
    const QString pendingKey = QStringLiteral("pending-reply-") + ticketText;
    if (auto recorded = recordTrackedTickets({ticketID}, store); !recorded)
        co_return failure<R>(recorded.error());
    const auto pending = store.read(pendingKey);
    if (!pending)
        co_return failure<R>(pending.error());

    std::optional<StoredTevraTesterReplyDraft> draft;
    if (const auto messageID = *pending ? tevraTesterParseUUID(**pending) : std::nullopt) {
        const auto kept = drafts.loadReplyDraft(*messageID);
        // An unreadable kept reply is abandoned like a different one: it must
        // not block every later reply to this ticket.
        if (!kept)
            logLine(QStringLiteral("Abandoned an unreadable reply draft ") + lowerText(*messageID));
        if (kept && *kept && (*kept)->ticketID == ticketText &&
            (*kept)->text.normalized(QString::NormalizationForm_C) == trimmed.normalized(QString::NormalizationForm_C)) {
            const auto match = TevraTesterStaging::attachmentsMatch(*sources, diagnosticLog, (*kept)->attachments);
            if (!match)
                co_return failure<R>(match.error());
            if (*match)
                draft = **kept;
        }
    }
    if (!draft) {
        const auto again = store.read(pendingKey);
        if (!again)
            co_return failure<R>(again.error());
        if (const auto old = *again ? tevraTesterParseUUID(**again) : std::nullopt)
            drafts.removeDraft(*old);
        if (auto removed = store.remove(pendingKey); !removed)
            co_return failure<R>(removed.error());
        const QUuid messageID = uuid();
        const auto folder = drafts.draftDirectory(messageID);
        if (!folder)
            co_return failure<R>(folder.error());
        const auto records = TevraTesterStaging::copyDraftAttachments(*sources, diagnosticLog, *folder, uuid);
        if (!records) {
            // Nothing points at this folder: leaving it would orphan up to 300 MiB.
            drafts.removeDraft(messageID);
            co_return failure<R>(records.error());
        }
        const auto [version, build] = appVersionProvider();
        StoredTevraTesterReplyDraft fresh;
        fresh.messageID = lowerText(messageID);
        fresh.ticketID = ticketText;
        fresh.text = trimmed;
        fresh.attachments = *records;
        fresh.createdAt = now();
        fresh.clientContext = TevraTesterReplyContext{keptText(version, true), keptText(build, true), KoTevraTester::sdkVersion};
        if (auto saved = drafts.saveReplyDraft(fresh); !saved) {
            drafts.removeDraft(messageID);
            co_return failure<R>(saved.error());
        }
        if (auto written = store.write(fresh.messageID, pendingKey); !written) {
            drafts.removeDraft(messageID);
            co_return failure<R>(written.error());
        }
        draft = fresh;
    }
    const QUuid messageID = *tevraTesterParseUUID(draft->messageID);

    QHash<QString, TevraTesterUploadSlot> slots;
    if (!(draft->serverDraftCreated && draft->attachments.size() <= draft->uploadedAttachmentIDs.size())) {
        QJsonArray declarations;
        for (const StoredTevraTesterAttachment& attachment : draft->attachments)
            declarations.append(attachment.declaration());
        QJsonObject payload{{QStringLiteral("schema_version"), 1},
                            {QStringLiteral("message_id"), draft->messageID},
                            {QStringLiteral("text"), draft->text},
                            {QStringLiteral("attachments"), declarations}};
        if (draft->clientContext)
            payload.insert(QStringLiteral("client_context"), draft->clientContext->toJson());
        const auto answer = co_await sendRequest(QStringLiteral("v1/tester/tickets/%1/messages").arg(ticketText), "POST",
                                                 encode(payload), settled);
        if (!answer)
            co_return failure<R>(answer.error());
        if (answer->status != 200 && answer->status != 201)
            co_return failure<R>(answerError(answer->status));
        const auto object = decodeObject(answer->body);
        const QJsonValue id = object ? object->value(QLatin1String("message_id")) : QJsonValue();
        if (!id.isString() || id.toString() != draft->messageID || !object->value(QLatin1String("uploads")).isArray())
            co_return failure<R>(TevraTesterError::rejected(answer->status));
        const auto checked = checkedSlots(object->value(QLatin1String("uploads")), draft->attachments);
        if (!checked)
            co_return failure<R>(TevraTesterError::invalidResponse());
        slots = *checked;
        draft->serverDraftCreated = true;
        if (auto saved = drafts.saveReplyDraft(*draft); !saved)
            co_return failure<R>(saved.error());
    }
    for (const StoredTevraTesterAttachment& attachment : draft->attachments) {
        if (draft->uploadedAttachmentIDs.contains(attachment.attachmentID))
            continue;
        if (!slots.contains(attachment.attachmentID))
            co_return failure<R>(TevraTesterError::invalidResponse());
        const TevraTesterUploadSlot slot = slots.value(attachment.attachmentID);
        if (!slot.alreadyUploaded.value_or(false)) {
            if (!slot.uploadURL)
                co_return failure<R>(TevraTesterError::invalidResponse());
            const auto uploaded = co_await uploadAttachmentFile(attachment, messageID, *slot.uploadURL, settled);
            if (!uploaded)
                co_return failure<R>(uploaded.error());
        }
        draft->uploadedAttachmentIDs.insert(attachment.attachmentID);
        if (auto saved = drafts.saveReplyDraft(*draft); !saved)
            co_return failure<R>(saved.error());
    }
    const auto answer = co_await sendRequest(
        QStringLiteral("v1/tester/tickets/%1/messages/%2/submit").arg(ticketText, draft->messageID), "POST",
        std::nullopt, settled);
    const auto ticket = answeredTicket(answer);
    // An answer that does not read keeps the draft, and says so.
    if (!ticket && ticket.error() == TevraTesterError::rejected(200))
        co_return failure<R>(TevraTesterError::unreadableAnswer(200));
    if (!ticket)
        co_return ticket;
    // The service holds the reply now: a clean-up failure must not make the
    // caller send it a second time.
    if (!drafts.removeDraft(messageID))
        logLine(QStringLiteral("Could not remove the sent reply draft ") + draft->messageID);
    if (!store.remove(pendingKey))
        logLine(QStringLiteral("Could not clear the pending reply of ticket ") + ticketText);
    co_return *ticket;
}

// ---- the public face --------------------------------------------------------------------

KoTevraTester::KoTevraTester() : d(std::make_unique<KoTevraTesterPrivate>()) {}
KoTevraTester::KoTevraTester(std::unique_ptr<KoTevraTesterPrivate> p) : d(std::move(p)) {}
KoTevraTester::~KoTevraTester() = default;

KoTevraTester& KoTevraTester::shared()
{
    // Made once, never destroyed: its worker thread serves the whole run.
    static KoTevraTester* client = new KoTevraTester;
    return *client;
}

#define TEVRA_TESTER_START(Type, call) \
    KoTevraTesterPrivate* p = d.get(); \
    return p->start<Type>([=] { return p->call; })

TevraTesterClient::Future<void> KoTevraTester::configure(const TevraTesterConfiguration& configuration)
{
    TEVRA_TESTER_START(void, configure(configuration));
}
TevraTesterClient::Future<QUuid> KoTevraTester::testerID()
{
    TEVRA_TESTER_START(QUuid, testerID());
}
TevraTesterClient::Future<std::optional<QString>> KoTevraTester::testerName()
{
    TEVRA_TESTER_START(std::optional<QString>, testerName());
}
TevraTesterClient::Future<QString> KoTevraTester::ensureTesterName()
{
    TEVRA_TESTER_START(QString, ensureTesterName());
}
TevraTesterClient::Future<void> KoTevraTester::setTesterName(const std::optional<QString>& name)
{
    TEVRA_TESTER_START(void, setTesterName(name));
}
TevraTesterClient::Future<bool> KoTevraTester::canAttachDiagnosticLogs()
{
    TEVRA_TESTER_START(bool, canAttachDiagnosticLogs());
}
TevraTesterClient::Future<std::optional<QByteArray>> KoTevraTester::diagnosticLogData(bool include)
{
    TEVRA_TESTER_START(std::optional<QByteArray>, diagnosticLogData(include));
}
TevraTesterClient::Future<TevraTesterDraft> KoTevraTester::prepare(const TevraTesterReport& report,
                                                                   const QList<QUrl>& attachments,
                                                                   const std::optional<QByteArray>& diagnosticLog,
                                                                   const std::optional<TevraTesterContext>& context)
{
    TEVRA_TESTER_START(TevraTesterDraft, prepare(report, attachments, diagnosticLog, context));
}
TevraTesterClient::Future<QList<TevraTesterDraft>> KoTevraTester::pendingDrafts()
{
    TEVRA_TESTER_START(QList<TevraTesterDraft>, pendingDrafts());
}
TevraTesterClient::Future<void> KoTevraTester::discard(const TevraTesterDraft& draft)
{
    TEVRA_TESTER_START(void, discard(draft));
}
TevraTesterClient::Future<TevraTesterReceipt> KoTevraTester::submit(const TevraTesterDraft& draft)
{
    TEVRA_TESTER_START(TevraTesterReceipt, submit(draft));
}
TevraTesterClient::Future<QList<TevraTesterTicket>> KoTevraTester::history()
{
    TEVRA_TESTER_START(QList<TevraTesterTicket>, history());
}
TevraTesterClient::Future<TevraTesterTicket> KoTevraTester::ticket(const QUuid& id)
{
    TEVRA_TESTER_START(TevraTesterTicket, ticket(id));
}
TevraTesterClient::Future<TevraTesterTicket> KoTevraTester::rename(const QUuid& ticketID, const QString& title)
{
    TEVRA_TESTER_START(TevraTesterTicket, rename(ticketID, title));
}
TevraTesterClient::Future<TevraTesterTicket> KoTevraTester::setTesterStatus(const QUuid& ticketID,
                                                                            TevraTesterUserStatus status)
{
    TEVRA_TESTER_START(TevraTesterTicket, setTesterStatus(ticketID, status));
}
TevraTesterClient::Future<bool> KoTevraTester::isUnread(const TevraTesterTicket& ticket)
{
    TEVRA_TESTER_START(bool, isUnread(ticket));
}
TevraTesterClient::Future<void> KoTevraTester::markSeen(const TevraTesterTicket& ticket)
{
    TEVRA_TESTER_START(void, markSeen(ticket));
}
TevraTesterClient::Future<std::optional<QString>> KoTevraTester::keptReply(const QUuid& ticketID)
{
    TEVRA_TESTER_START(std::optional<QString>, keptReply(ticketID));
}
TevraTesterClient::Future<QUrl> KoTevraTester::attachmentFile(const QUuid& ticketID,
                                                              const TevraTesterAttachment& attachment)
{
    TEVRA_TESTER_START(QUrl, attachmentFile(ticketID, attachment));
}
TevraTesterClient::Future<void> KoTevraTester::clearAttachmentCache(const QUuid& ticketID)
{
    TEVRA_TESTER_START(void, clearAttachmentCache(ticketID));
}
TevraTesterClient::Future<void> KoTevraTester::deleteTicket(const QUuid& ticketID)
{
    TEVRA_TESTER_START(void, deleteTicket(ticketID));
}
TevraTesterClient::Future<void> KoTevraTester::deleteHistory()
{
    TEVRA_TESTER_START(void, deleteHistory());
}
TevraTesterClient::Future<TevraTesterTicket> KoTevraTester::reply(const QUuid& ticketID, const QString& text,
                                                                  const QList<QUrl>& attachments,
                                                                  const std::optional<QByteArray>& diagnosticLog)
{
    TEVRA_TESTER_START(TevraTesterTicket, reply(ticketID, text, attachments, diagnosticLog));
}
