/*
 * Builds user feedback, with its attachments and an optional diagnostic log, and delivers it over
 * HTTP with bounded retries. Files and context values are checked as they are turned into objects,
 * and failures travel back as TevraFeedbackError values in expected results. A client first
 * prepares a submission, which fixes the request ID, the identity and the sanitized log, and then
 * submits it. Submitting compares that identity with the client's settings, encodes the body once
 * and sends the same bytes on each attempt. The same request ID therefore covers all attempts, and
 * a receipt counts only if it names that ID.
 */
#include "TevraFeedback.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <thread>

// The limits in these texts are written out by hand, while the checks elsewhere use their own
// numbers or constants, so a changed limit has to be changed here too. Three cases carry their own
// message, and rejected carries only the status code.
QString TevraFeedbackError::errorDescription() const
{
    switch (kind) {
    case Case::invalidAttachment:
    case Case::invalidContext:
    case Case::fileError:
        return message;
    case Case::rejected:
        return QStringLiteral("The server rejected feedback (HTTP %1).").arg(statusCode);
    case Case::invalidText:
        return QStringLiteral("Feedback must contain 1...8000 UTF-16 code units.");
    case Case::tooManyAttachments:
        return QStringLiteral("Feedback supports at most 3 attachments, including diagnostics.");
    case Case::attachmentsTooLarge:
        return QStringLiteral("Attachments exceed the 15 MiB decoded limit.");
    case Case::diagnosticsFailed:
        return QStringLiteral("Diagnostic logs could not be prepared.");
    case Case::requestTooLarge:
        return QStringLiteral("The encoded feedback request exceeds 22 MiB.");
    case Case::staleSubmission:
        return QStringLiteral("This feedback was prepared before the current data identity was established. Create a "
                              "new submission.");
    case Case::conflict:
        return QStringLiteral("This request ID is already associated with different feedback.");
    case Case::invalidReceipt:
        return QStringLiteral("The server did not return a matching feedback receipt.");
    // This case leaves the switch for the return below it, which also gives the function a value
    // on its last path.
    case Case::retryExhausted:
        break;
    }
    return QStringLiteral("Feedback could not be delivered after bounded retries.");
}

// Looks only for C0 controls and DEL, so a tab or a line break counts as a control character here,
// although removeControlCharacters keeps both.
bool containsControlCharacter(const QString& text)
{
    for (const uint scalar : text.toUcs4())
        if (scalar < 0x20 || scalar == 0x7F)
            return true;
    return false;
}

namespace {
// The one source for extensions and MIME types: mimeType, allowedMIMETypes and allowedExtensions
// all read it. Extensions must be in lower case, because mimeType lowers its input before
// comparing. Several extensions may share a type, as jpg and jpeg do.
const QList<std::pair<QString, QString>>& extensionTable()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("png"), QStringLiteral("image/png")},  {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")}, {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},  {QStringLiteral("log"), QStringLiteral("text/plain")},
        {QStringLiteral("html"), QStringLiteral("text/html")},  {QStringLiteral("htm"), QStringLiteral("text/html")},
    };
    return table;
}
}  // namespace

// Decides by the extension alone, without looking at content. "JPG" is lowered to "jpg" and gives
// image/jpeg; an empty or unlisted extension gives none.
std::optional<QString> TevraFeedbackAttachment::mimeType(const QString& extension)
{
    const QString lower = extension.toLower();
    for (const auto& [ext, mime] : extensionTable())
        if (ext == lower)
            return mime;
    return std::nullopt;
}

const QStringList& TevraFeedbackAttachment::allowedMIMETypes()
{
    // Built once, on first use. Types shared by several extensions are listed once, in table
    // order, so the ten table rows give seven types.
    static const QStringList types = [] {
        QStringList list;
        for (const auto& [ext, mime] : extensionTable())
            if (!list.contains(mime))
                list.append(mime);
        return list;
    }();
    return types;
}

QStringList TevraFeedbackAttachment::allowedExtensions()
{
    QStringList list;
    for (const auto& [ext, mime] : extensionTable())
        list.append(ext);
    return list;
}

// Checks run in a fixed order (name, empty data, type, size), and the first failure decides the
// error. The type must equal a table entry exactly: "image/PNG" or "text/plain; charset=utf-8" is
// refused. One attachment may use up the whole decoded limit; validateList checks the sum.
TevraFeedbackResult<TevraFeedbackAttachment> TevraFeedbackAttachment::make(QString name, QString mimeType,
                                                                           QByteArray data)
{
    if (name.isEmpty() || name.size() > 120 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        containsControlCharacter(name))
        return tl::unexpected(TevraFeedbackError::invalidAttachment(QStringLiteral(
            "Attachment names must be 1...120 UTF-16 code units without path separators or control characters")));
    if (data.isEmpty())
        return tl::unexpected(TevraFeedbackError::invalidAttachment(QStringLiteral("Attachments must not be empty")));
    if (!allowedMIMETypes().contains(mimeType))
        return tl::unexpected(
            TevraFeedbackError::invalidAttachment(QStringLiteral("Unsupported attachment type: ") + mimeType));
    if (data.size() > maximumTotalDecodedBytes)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
    TevraFeedbackAttachment attachment;
    attachment.m_name = std::move(name);
    attachment.m_mimeType = std::move(mimeType);
    attachment.m_data = std::move(data);
    return attachment;
}

// Builds an attachment from the path's last component and its bytes, with the type taken from the
// suffix. The name still goes through make, so a file with a name longer than 120 UTF-16 units or
// with no content is refused there.
TevraFeedbackResult<TevraFeedbackAttachment> TevraFeedbackAttachment::fromFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return tl::unexpected(TevraFeedbackError::fileError(QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(info.fileName())));
    // One open, a regular file only, and never more than the cap read: a
    // file that grew since it was chosen, or a FIFO, cannot hang or overrun.
    const std::optional<QString> mime = mimeType(info.suffix());
    auto bytes = tevraReadBoundedFile(path, maximumTotalDecodedBytes);
    if (!bytes) {
        // A path that exists but is no regular file, such as a folder, is reported as
        // attachmentsTooLarge when the read fails, the same error load gives for it. Only regular
        // files pass on the read's own message.
        if (!info.isFile())
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
        return tl::unexpected(TevraFeedbackError::fileError(bytes.error()));
    }
    // The read has three outcomes: an error, handled above, no bytes at all, or bytes. The last
    // two are told apart here, and no bytes counts as over the limit.
    if (!*bytes || (*bytes)->size() > maximumTotalDecodedBytes)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
    if (!mime)
        return tl::unexpected(TevraFeedbackError::invalidAttachment(QStringLiteral("Unsupported attachment extension")));
    return make(info.fileName(), *mime, std::move(**bytes));
}

// All or nothing: the first failure returns its error and drops the files already read. The count
// is checked before any file is touched, and the paths share one byte budget, so with 10 bytes
// allowed, a 6-byte file leaves 4 and a 5-byte file after it is refused.
TevraFeedbackResult<QList<TevraFeedbackAttachment>> TevraFeedbackAttachment::load(const QStringList& paths,
                                                                                    qint64 maximumTotalBytes)
{
    if (paths.size() > 3)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
    QList<TevraFeedbackAttachment> result;
    qint64 remaining = maximumTotalBytes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Turns away an oversized file before its bytes are read. A missing path is let through,
        // so that fromFile reports it with the fitting file error.
        if (info.exists() && (!info.isFile() || info.size() > remaining))
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
        TevraFeedbackResult<TevraFeedbackAttachment> attachment = fromFile(path);
        if (!attachment)
            return tl::unexpected(attachment.error());
        // Checked again on the bytes actually read, since the file may have changed size after the
        // metadata was taken, and fromFile knows only the overall cap, not what is left of this
        // budget.
        if (attachment->data().size() > remaining)
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
        remaining -= attachment->data().size();
        result.append(*attachment);
    }
    return result;
}

// Prepare calls this after adding the diagnostic log, so three chosen files plus a log make four
// and fail. An empty list passes.
TevraFeedbackResult<void> TevraFeedbackAttachment::validateList(const QList<TevraFeedbackAttachment>& attachments)
{
    if (attachments.size() > 3)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
    qint64 total = 0;
    for (const TevraFeedbackAttachment& a : attachments)
        total += a.data().size();
    if (total > maximumTotalDecodedBytes)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
    return {};
}

// An absent device model is fine, an empty one is an error. The distribution channel is passed on
// without a check.
TevraFeedbackResult<TevraFeedbackContext> TevraFeedbackContext::make(
    std::optional<QString> deviceModel, std::optional<TevraDistributionChannel> distributionChannel,
    TevraProperties customFields)
{
    if (deviceModel && (deviceModel->isEmpty() || deviceModel->size() > 50))
        return tl::unexpected(
            TevraFeedbackError::invalidContext(QStringLiteral("Device model must be 1...50 UTF-16 code units")));
    if (customFields.size() > 20)
        return tl::unexpected(
            TevraFeedbackError::invalidContext(QStringLiteral("Feedback supports at most 20 custom fields")));
    for (auto it = customFields.cbegin(); it != customFields.cend(); ++it) {
        // The whole key must match: one ASCII letter, then up to 39 letters, digits or
        // underscores, so 40 characters at most. "_id" and "1st" are refused.
        if (!tevraWholeMatch(QStringLiteral("[A-Za-z][A-Za-z0-9_]{0,39}"), it.key()))
            return tl::unexpected(TevraFeedbackError::invalidContext(QStringLiteral("Invalid custom field name")));
        if (const auto* s = std::get_if<QString>(&it.value()); s && s->size() > 200)
            return tl::unexpected(TevraFeedbackError::invalidContext(
                QStringLiteral("Custom field strings must not exceed 200 UTF-16 code units")));
        // JSON has no form for NaN or infinity, so such a number could not be sent as it is.
        if (const auto* d = std::get_if<double>(&it.value()); d && !std::isfinite(*d))
            return tl::unexpected(
                TevraFeedbackError::invalidContext(QStringLiteral("Custom field numbers must be finite")));
    }
    return TevraFeedbackContext{std::move(deviceModel), distributionChannel, std::move(customFields)};
}

// Absent optional values leave their key out rather than writing null. That differs from
// session_id in tevraFeedbackBody, which is written as null when there is none.
QJsonObject TevraFeedbackClientContext::json() const
{
    QJsonObject object{{QStringLiteral("platform"), platform}};
    auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("app_version", appVersion);
    put("build_number", buildNumber);
    put("device_family", deviceFamily);
    put("os_version", osVersion);
    put("sdk_version", sdkVersion);
    put("device_model", deviceModel);
    if (distributionChannel)
        object.insert(QStringLiteral("distribution_channel"), tevraDistributionChannelRaw(*distributionChannel));
    if (customFields)
        object.insert(QStringLiteral("custom_fields"), tevraPropertiesJson(*customFields));
    return object;
}

namespace TevraDiagnosticSanitizer {

// Works on whole code points, so surrogate pairs stay intact. Format characters such as the
// zero-width space go as well as controls; tab, line feed and carriage return stay, because they
// give log text its layout.
QString removeControlCharacters(const QString& text)
{
    QList<uint> kept;
    for (const uint scalar : text.toUcs4()) {
        const int category = u_charType(UChar32(scalar));
        if ((category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) && scalar != 0x09 && scalar != 0x0A &&
            scalar != 0x0D)
            continue;
        kept.append(scalar);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

namespace {
// Holds the pattern as text; replaceAll compiles it on each call. In the replacement, $1 and $2
// stand for the captured groups, so a literal dollar sign would need escaping.
struct Rule {
    icu::UnicodeString pattern;
    icu::UnicodeString replacement;
};

// Both libraries hold UTF-16, so the units are taken over without conversion. The length is passed
// along, so the text need not end at a null character.
icu::UnicodeString icuText(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Order matters. The scheme rule must precede the plain authorization rule: "Authorization: Basic
// abc" first becomes "Authorization: Basic [REDACTED]", then "Authorization=[REDACTED]
// [REDACTED]". The other way round, the plain rule would take only the word Basic and leave abc.
// Keys like db_password need the prefix rule, since an underscore is a word character and \b finds
// no boundary before "password". The home-folder rule must stay last, because sanitize runs it
// separately through back().
const std::vector<Rule>& redactionRules()
{
    static const std::vector<Rule> rules = [] {
        auto rule = [](const char* pattern, const char* replacement) {
            return Rule{icu::UnicodeString::fromUTF8(pattern), icu::UnicodeString::fromUTF8(replacement)};
        };
        return std::vector<Rule>{
            rule("(?i)\\bBearer\\s+[A-Za-z0-9._~+/=-]+", "Bearer [REDACTED]"),
            // Other schemes of an Authorization header (Basic, Token, ...):
            // the credential after the scheme word.
            rule("(?i)\\b((?:proxy-)?authorization\\s*[:=]\\s*)([A-Za-z]+)\\s+[^\\s,;]+", "$1$2 [REDACTED]"),
            rule("(?i)\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}\\b", "[EMAIL REDACTED]"),
            rule("(?i)\\b(api[_-]?key|token|authorization)\\s*[:=]\\s*\\S+", "$1=[REDACTED]"),
            // A quoted key with a quoted value, as JSON and config files write them.
            rule("(?i)([\"'][A-Za-z0-9_.-]*(?:api[_-]?key|token|authorization|password|passwd|pwd|secret)[A-Za-z0-9_.-]*"
                 "[\"']\\s*[:=]\\s*)(?:\"[^\"\\n]*\"|'[^'\\n]*')",
                 "$1\"[REDACTED]\""),
            // Keys with a prefix word: OPENAI_API_KEY=, access_token=, db-password:.
            rule("(?i)\\b([A-Za-z0-9]+(?:[_-][A-Za-z0-9]+)*[_-](?:api[_-]?key|token|secret|password|passwd|pwd))"
                 "\\s*[:=]\\s*\\S+",
                 "$1=[REDACTED]"),
            rule("(?i)\\b(password|passwd|pwd|secret)\\s*[:=]\\s*\\S+", "$1=[REDACTED]"),
            rule("(?i)https?://\\S+", "[URL REDACTED]"),
            // User names in home folders.
            rule("/home/[^/\\s]+", "/home/[USER]"),
        };
    }();
    return rules;
}

// If ICU reports an error while compiling or replacing, the text comes back unchanged and the next
// rule still runs.
QString replaceAll(const QString& text, const Rule& rule)
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to its input.
    const icu::UnicodeString input = icuText(text);
    icu::RegexMatcher matcher(rule.pattern, input, 0, status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString result = matcher.replaceAll(rule.replacement, status);
    return U_FAILURE(status) ? text : qtText(result);
}
}  // namespace

// Control and format characters go first, so that a zero-width character inside a word like
// "password" cannot keep a rule from matching. The result is at most 512 KiB of UTF-8.
QString sanitize(const QString& text)
{
    QString result = removeControlCharacters(text);
    const std::vector<Rule>& rules = redactionRules();
    // Stops one short of the end: the last rule has to wait until the user's own home has become
    // "~". Run now, it would rewrite that path to "/home/[USER]" and the search below would no
    // longer find it.
    for (std::size_t i = 0; i + 1 < rules.size(); ++i)
        result = replaceAll(result, rules[i]);
    // The user's own home first becomes "~"; any other home hides its name.
    const QString home = QDir::homePath();
    // A home of "/" is left alone, as it would match the slashes of unrelated paths. An empty one
    // would match everywhere without moving the search forward.
    if (home.size() > 1) {
        QString withTilde;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = result.indexOf(home, from);
            const qsizetype end = at + home.size();
            if (at < 0) {
                withTilde += result.mid(from);
                break;
            }
            // Only a whole path component counts. With the home /home/ann, "/home/ann/x" becomes
            // "~/x", while "/home/anna/x" is copied as it stands and later becomes
            // "/home/[USER]/x".
            const bool bounded = end == result.size() || result.at(end) == QLatin1Char('/') || result.at(end).isSpace();
            withTilde += result.mid(from, at - from) + (bounded ? QStringLiteral("~") : home);
            from = end;
        }
        result = withTilde;
    }
    result = replaceAll(result, rules.back());
    QByteArray utf8 = result.toUtf8();
    if (utf8.size() <= 524288)
        return result;
    // Cuts 32 bytes below the limit of 524288 to make room for the marker, which takes 25. The cut
    // counts bytes and may split a multi-byte character; fromUtf8 then puts a replacement
    // character there.
    utf8.truncate(524256);
    return QString::fromUtf8(utf8) + QStringLiteral("\n[TRUNCATED BY TEVRALITE]");
}

}  // namespace TevraDiagnosticSanitizer

// Encodes the object with an empty attachments array and then swaps that array for the real list.
// With no attachments, the swap puts back the same empty array.
QByteArray tevraFeedbackBody(const TevraFeedbackSubmission& submission)
{
    QJsonObject object{
        {QStringLiteral("request_id"), tevraUUIDText(submission.requestID)},
        {QStringLiteral("bundle_id"), submission.bundleID},
        {QStringLiteral("user_id"), submission.userID},
        {QStringLiteral("installation_id"), submission.installationID},
        {QStringLiteral("session_id"), submission.sessionID ? QJsonValue(*submission.sessionID) : QJsonValue()},
        {QStringLiteral("text"), submission.text},
        {QStringLiteral("client_context"), submission.context.json()},
        {QStringLiteral("attachments"), QJsonArray()},
    };
    if (submission.identifierForVendor)
        object.insert(QStringLiteral("identifier_for_vendor"), *submission.identifierForVendor);
    // The attachments are spliced in as bytes: megabytes of Base64 need not
    // pass through the JSON tree.
    QByteArray body = tevraEncode(object);
    // This must match the encoder's output byte for byte, so the encoding has to be compact, with
    // no space after the colon. The same words typed into the feedback text do not match, because
    // JSON escapes their quotes.
    const QByteArray marker = "\"attachments\":[]";
    const qsizetype at = body.indexOf(marker);
    QByteArray list = "\"attachments\":[";
    for (qsizetype i = 0; i < submission.attachments.size(); ++i) {
        const TevraFeedbackAttachment& a = submission.attachments.at(i);
        if (i > 0)
            list += ',';
        list += "{\"data_base64\":\"" + a.data().toBase64() + "\",\"name\":";
        // Wrapping the name in an array lets Qt do the JSON escaping: the array ["a.png"] without
        // its first and last byte is the quoted string "a.png". Base64 above needs no escaping.
        list += QJsonDocument(QJsonArray{a.name()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        list += ",\"type\":" + QJsonDocument(QJsonArray{a.mimeType()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        list += '}';
    }
    list += ']';
    body.replace(at, marker.size(), list);
    return body;
}

// Without a sleep function in the settings, waits between attempts block the thread that called
// submit. Filling it in here lets submit call it without a test.
TevraFeedbackClient::TevraFeedbackClient(Settings settings)
    : m_settings(std::move(settings))
{
    if (!m_settings.sleep)
        m_settings.sleep = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
}

// Sends nothing. It takes a snapshot of the settings and draws the request ID, so submitting the
// same result again repeats the ID, while preparing again makes a new one.
TevraFeedbackResult<TevraFeedbackSubmission> TevraFeedbackClient::prepare(
    const QString& text, const QList<TevraFeedbackAttachment>& attachments, bool includeDiagnosticLogs,
    const std::optional<TevraFeedbackContext>& context) const
{
    // Trimming serves only the test for blank text; the length is counted on the text as given,
    // which is also what is sent, outer spaces included.
    if (text.trimmed().isEmpty() || text.size() > 8000)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::invalidText));
    QList<TevraFeedbackAttachment> all = attachments;
    if (includeDiagnosticLogs && m_settings.diagnosticLogProvider) {
        // A provider error fails the whole preparation. No log, an empty log or one that is empty
        // after sanitizing just means that no attachment is added.
        auto log = m_settings.diagnosticLogProvider();
        if (!log)
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::diagnosticsFailed));
        if (*log && !(*log)->isEmpty()) {
            const QString clean = TevraDiagnosticSanitizer::sanitize(**log);
            if (!clean.isEmpty()) {
                auto attachment =
                    TevraFeedbackAttachment::make(QStringLiteral("diagnostics.txt"), QStringLiteral("text/plain"), clean.toUtf8());
                if (!attachment)
                    return tl::unexpected(attachment.error());
                all.append(*attachment);
            }
        }
    }
    if (auto valid = TevraFeedbackAttachment::validateList(all); !valid)
        return tl::unexpected(valid.error());
    TevraFeedbackSubmission submission;
    submission.requestID = m_settings.uuid();
    submission.text = text;
    submission.attachments = all;
    submission.bundleID = m_settings.metadata.bundleID;
    submission.identifierForVendor = m_settings.metadata.identifierForVendor;
    submission.userID = m_settings.userID;
    submission.installationID = m_settings.installationID;
    if (m_settings.sessionID)
        if (const std::optional<QUuid> session = m_settings.sessionID())
            submission.sessionID = tevraUUIDText(*session);
    // The values below are given by position, so their order must follow the fields of the struct.
    // The empty braces are the device model and the custom fields, which come only from the
    // caller's context.
    const TevraAppMetadata& m = m_settings.metadata;
    submission.context = TevraFeedbackClientContext{m.platform, m.appVersion, m.buildNumber, m.deviceFamily,
                                                    m.osVersion,  m.sdkVersion, {},           m_settings.distributionChannel,
                                                    {}};
    if (context) {
        submission.context.deviceModel = context->deviceModel;
        // The channel from the settings is the default and gives way only to one that the context
        // sets. Empty custom fields stay unset, so json() leaves the key out.
        if (context->distributionChannel)
            submission.context.distributionChannel = context->distributionChannel;
        if (!context->customFields.isEmpty())
            submission.context.customFields = context->customFields;
    }
    return submission;
}

// Blocks until there is a receipt or a final error. Transport failures, 429, 5xx and a 200 or 201
// without a matching receipt are retried; 409 and other statuses end at once.
TevraFeedbackResult<TevraFeedbackReceipt> TevraFeedbackClient::submit(const TevraFeedbackSubmission& submission) const
{
    const Settings& s = m_settings;
    // The submission must carry the same bundle, user, installation and vendor identity as this
    // client. The session is not compared, so a submission stays valid when a new session starts.
    if (submission.bundleID != s.metadata.bundleID || submission.userID != s.userID ||
        submission.installationID != s.installationID ||
        submission.identifierForVendor != s.metadata.identifierForVendor)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::staleSubmission));
    TevraHTTPRequest request;
    request.url = s.endpoint;
    request.url.setPath(QStringLiteral("/f"));
    request.timeoutSeconds = 60;
    request.headers = {{"Content-Type", "application/json"}, {"x-api-key", s.apiKey.toUtf8()}};
    request.body = tevraFeedbackBody(submission);
    // Measured on the finished body, since Base64 turns every 3 bytes into 4 characters and the
    // decoded limit alone does not bound the request.
    if (request.body.size() > maximumBodyBytes)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::requestTooLarge));
    const QString expected = tevraUUIDText(submission.requestID);
    // Logs and returns a final error. The transport branch below returns directly, having already
    // logged its own line.
    auto failed = [&](TevraFeedbackError error) -> TevraFeedbackResult<TevraFeedbackReceipt> {
        s.log.error([] { return QStringLiteral("Feedback delivery failed"); });
        return tl::unexpected(error);
    };
    for (int attempt = 0;; ++attempt) {
        s.log.debug([attempt] { return QStringLiteral("Sending feedback; attempt=%1").arg(attempt + 1); });
        const tl::expected<TevraHTTPResponse, QString> result = s.transport->send(request).result();
        // The number of delays sets the number of retries: with two delays, attempts 0, 1 and 2
        // are sent, and after the last one no delay is left. An empty list means a single attempt.
        const bool attemptsRemain = attempt < s.retryDelays.size();
        if (!result) {
            s.log.error([] { return QStringLiteral("Feedback transport failed"); });
            if (!attemptsRemain)
                return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::retryExhausted));
        } else {
            const int status = result->statusCode;
            if (status == 200 || status == 201) {
                // A body that is not valid JSON gives an empty object here, so it fails the
                // comparison below like any other receipt that does not match.
                const QJsonObject receipt = QJsonDocument::fromJson(result->data).object();
                const QJsonObject feedback = receipt.value(QLatin1String("feedback")).toObject();
                // Accepts either spelling of the key. If feedback_id is present it decides, even
                // when its value is not a string.
                const QJsonValue id = feedback.contains(QLatin1String("feedback_id"))
                                          ? feedback.value(QLatin1String("feedback_id"))
                                          : feedback.value(QLatin1String("feedbackId"));
                // The received ID is lowered before the comparison, so upper-case digits do not
                // matter, but the expected text has to be in lower case.
                if (receipt.value(QLatin1String("status")).toString() == QStringLiteral("ok") && id.isString() &&
                    id.toString().toLower() == expected) {
                    s.log.info([] { return QStringLiteral("Feedback accepted"); });
                    return TevraFeedbackReceipt{submission.requestID};
                }
                if (!attemptsRemain)
                    return failed(TevraFeedbackError::of(TevraFeedbackError::Case::invalidReceipt));
            } else if (status == 409) {
                return failed(TevraFeedbackError::of(TevraFeedbackError::Case::conflict));
            } else if (status == 429 || (status >= 500 && status <= 599)) {
                if (!attemptsRemain)
                    return failed(TevraFeedbackError::of(TevraFeedbackError::Case::retryExhausted));
            } else {
                return failed(TevraFeedbackError::rejected(status));
            }
        }
        s.log.debug([] { return QStringLiteral("Feedback retry scheduled"); });
        // The index is in range because every branch that gets here has returned already if no
        // attempts remained. A delay of zero retries at once, without calling sleep.
        const double delay = s.retryDelays.at(attempt);
        if (delay > 0)
            s.sleep(delay);
    }
}
