/*
 * Converts tester tickets between C++ values and the service's JSON, and checks reports and their
 * context before they become objects. Small tables map enum values to raw text, and strict parsers
 * handle dates and UUIDs; `JsonReader` builds on both, and the `fromJson` functions build on it. A
 * record is accepted whole or not at all: one bad attachment or message fails the ticket around
 * it. The `toJson` functions write the same keys that `fromJson` reads, so a change to one side
 * needs the other. The ticket's queries at the end fill in for flags the service left out.
 */
#include "TevraTesterModel.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

// The two invalid-input cases return the message they were created with; the others use a fixed
// sentence, some with the HTTP status filled in.
QString TevraTesterError::errorDescription() const
{
    switch (kind) {
    case Case::invalidConfiguration:
    case Case::invalidReport:
        return message;
    case Case::rejected:
        // A 503 is worded as a passing failure of the service, a 413 as a refusal of this ticket,
        // because only the first is worth a plain retry.
        if (statusCode >= 500)
            return QStringLiteral("The tester service failed (HTTP %1). Nothing is lost: try again later.").arg(statusCode);
        return QStringLiteral("The server rejected the tester ticket (HTTP %1).").arg(statusCode);
    case Case::authorizationRejected:
        return QStringLiteral("This tester build is not authorized.");
    case Case::tooManyAttachments:
        return QStringLiteral("A tester ticket supports at most five attachments.");
    case Case::unsupportedAttachment:
        return QStringLiteral("This attachment type is not supported.");
    case Case::attachmentTooLarge:
        return QStringLiteral("The selected evidence exceeds the allowed size.");
    case Case::draftExpired:
        return QStringLiteral("This local draft has expired. Create a new ticket.");
    case Case::draftNotFound:
        return QStringLiteral("The local ticket draft is no longer available.");
    case Case::conflict:
        return QStringLiteral("This ticket ID is already associated with different content.");
    case Case::invalidResponse:
        return QStringLiteral("The server returned an invalid tester-ticket response.");
    case Case::persistenceFailed:
        return QStringLiteral("The tester ticket could not be stored safely on this device.");
    case Case::transportFailed:
        return QStringLiteral("The tester ticket could not be delivered.");
    case Case::diagnosticsFailed:
        return QStringLiteral("Diagnostic logs could not be prepared.");
    case Case::keyringUnavailable:
        return QStringLiteral("Tester tickets need the desktop's keyring (a Secret Service such as GNOME Keyring or "
                              "KWallet) to keep who you are, and none answers. Start one, then try again.");
    case Case::unreadableAnswer:
        return QStringLiteral("The tester service answered (HTTP %1), but its answer could not be read, so Corvel "
                              "cannot tell whether it arrived. The draft is kept: send it again to finish.")
            .arg(statusCode);
    }
    // Reached only when `kind` matches none of the cases. Without a `default`, a compiler's switch
    // warning can point out a new case that has no text yet.
    return {};
}

namespace {

// The comparison is exact and case-sensitive: "P1" is found, "p1" is not. Unknown text gives
// nothing, so the caller decides what that means. Callers name `E` explicitly because it cannot be
// deduced from the nested braces.
template <typename E>
std::optional<E> fromTable(const QString& raw, std::initializer_list<std::pair<E, const char*>> table)
{
    for (const auto& [value, text] : table)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

}  // namespace

// This spelling has to agree with the table in `tevraTesterPriorityFromRaw`; a priority added to
// one and not the other would be written but not read back.
QString tevraTesterPriorityRaw(TevraTesterPriority priority)
{
    switch (priority) {
    case TevraTesterPriority::p0: return QStringLiteral("P0");
    case TevraTesterPriority::p1: return QStringLiteral("P1");
    case TevraTesterPriority::p2: return QStringLiteral("P2");
    }
    return {};
}

std::optional<TevraTesterPriority> tevraTesterPriorityFromRaw(const QString& raw)
{
    return fromTable<TevraTesterPriority>(
        raw, {{TevraTesterPriority::p0, "P0"}, {TevraTesterPriority::p1, "P1"}, {TevraTesterPriority::p2, "P2"}});
}

const QList<TevraTesterPriority>& allTevraTesterPriorities()
{
    // Built once, on the first call, and kept for the rest of the program, so the returned
    // reference stays valid.
    static const QList<TevraTesterPriority> all{TevraTesterPriority::p0, TevraTesterPriority::p1,
                                                TevraTesterPriority::p2};
    return all;
}

QString tevraTesterTicketStatusRaw(TevraTesterTicketStatus status)
{
    switch (status) {
    case TevraTesterTicketStatus::open: return QStringLiteral("open");
    case TevraTesterTicketStatus::answered: return QStringLiteral("answered");
    case TevraTesterTicketStatus::closed: return QStringLiteral("closed");
    }
    return {};
}

std::optional<TevraTesterTicketStatus> tevraTesterTicketStatusFromRaw(const QString& raw)
{
    return fromTable<TevraTesterTicketStatus>(raw, {{TevraTesterTicketStatus::open, "open"},
                                                    {TevraTesterTicketStatus::answered, "answered"},
                                                    {TevraTesterTicketStatus::closed, "closed"}});
}

QString tevraTesterUserStatusRaw(TevraTesterUserStatus status)
{
    // Every value other than `active` is written as "archived", so a third status would need its
    // own branch here.
    return status == TevraTesterUserStatus::active ? QStringLiteral("active") : QStringLiteral("archived");
}

std::optional<TevraTesterUserStatus> tevraTesterUserStatusFromRaw(const QString& raw)
{
    return fromTable<TevraTesterUserStatus>(
        raw, {{TevraTesterUserStatus::active, "active"}, {TevraTesterUserStatus::archived, "archived"}});
}

const QList<TevraTesterUserStatus>& allTevraTesterUserStatuses()
{
    static const QList<TevraTesterUserStatus> all{TevraTesterUserStatus::active, TevraTesterUserStatus::archived};
    return all;
}

const QList<TevraTesterConversationSection>& allTevraTesterConversationSections()
{
    // A section has no raw text: it is not part of the JSON but is worked out by
    // `conversationSection`.
    static const QList<TevraTesterConversationSection> all{TevraTesterConversationSection::active,
                                                           TevraTesterConversationSection::awaitingVerification,
                                                           TevraTesterConversationSection::archived};
    return all;
}

QString tevraTesterAuthorRaw(TevraTesterMessage::Author author)
{
    // The enumerator has a trailing underscore because `operator` is a C++ keyword; the raw text
    // does not have it.
    return author == TevraTesterMessage::Author::tester ? QStringLiteral("tester") : QStringLiteral("operator");
}

std::optional<TevraTesterMessage::Author> tevraTesterAuthorFromRaw(const QString& raw)
{
    return fromTable<TevraTesterMessage::Author>(
        raw, {{TevraTesterMessage::Author::tester, "tester"}, {TevraTesterMessage::Author::operator_, "operator"}});
}

// Trimming comes first, so text of spaces alone counts as empty and outer whitespace does not use
// up the limit. With a limit of 160, 160 letters and two trailing spaces pass. The length is in
// UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two. Callers
// must store the returned text, not their input.
TevraTesterResult<QString> validateReportField(const QString& text, int limit, const QString& field)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > limit)
        return tl::unexpected(TevraTesterError::invalidReport(
            QStringLiteral("%1 must contain 1...%2 UTF-16 code units").arg(field).arg(limit)));
    return trimmed;
}

// Checks the title, then the text, then the optional fields, and returns the first failure; later
// fields are not looked at.
TevraTesterResult<TevraTesterReport> TevraTesterReport::make(const QString& title, const QString& text,
                                                             const std::optional<QString>& reproductionSteps,
                                                             const std::optional<QString>& expectedResult,
                                                             const std::optional<QString>& actualResult,
                                                             TevraTesterPriority priority)
{
    TevraTesterReport report;
    report.priority = priority;
    auto checked = validateReportField(title, 160, QStringLiteral("title"));
    if (!checked)
        return tl::unexpected(checked.error());
    report.title = *checked;
    checked = validateReportField(text, 20000, QStringLiteral("text"));
    if (!checked)
        return tl::unexpected(checked.error());
    report.text = *checked;
    // Each row holds references: the input, and the member of `report` it goes to. The loop can
    // therefore fill the report directly, and a further optional field needs just one more row.
    const std::tuple<const std::optional<QString>&, int, const char*, std::optional<QString>&> optionals[] = {
        {reproductionSteps, 10000, "reproductionSteps", report.reproductionSteps},
        {expectedResult, 5000, "expectedResult", report.expectedResult},
        {actualResult, 5000, "actualResult", report.actualResult},
    };
    for (const auto& [given, limit, field, stored] : optionals) {
        // An absent field stays absent, but one that is present and blank is refused by the check
        // below, so callers pass nothing in place of empty text.
        if (!given)
            continue;
        checked = validateReportField(*given, limit, QLatin1String(field));
        if (!checked)
            return tl::unexpected(checked.error());
        // Writes through to `report`: the row is const, but that does not reach through the
        // reference it holds.
        stored = *checked;
    }
    return report;
}

// Unlike the report's fields, these values are checked as given and stored untrimmed, so a
// `deviceModel` of one space is accepted.
TevraTesterResult<TevraTesterContext> TevraTesterContext::make(
    const std::optional<QString>& deviceModel, std::optional<TevraDistributionChannel> distributionChannel,
    const TevraProperties& customFields)
{
    const auto refuse = [](const char* sentence) {
        return tl::unexpected(TevraTesterError::invalidReport(QLatin1String(sentence)));
    };
    if (deviceModel && (deviceModel->isEmpty() || deviceModel->size() > 50))
        return refuse("deviceModel must contain 1...50 UTF-16 code units");
    if (customFields.size() > 20)
        return refuse("At most 20 custom fields are allowed");
    for (auto it = customFields.cbegin(); it != customFields.cend(); ++it) {
        // One ASCII letter, then up to 39 letters, digits or underscores, which makes a name of 1
        // to 40 characters.
        if (!tevraWholeMatch(QStringLiteral("[A-Za-z][A-Za-z0-9_]{0,39}"), it.key()))
            return refuse("Invalid custom field name");
        // Only strings have a length limit, and only doubles need the test that follows; other
        // kinds of value pass as they are.
        if (const auto* s = std::get_if<QString>(&it.value()); s && s->size() > 200)
            return refuse("Custom field strings must not exceed 200 UTF-16 code units");
        // JSON has no way to write NaN or infinity as a number.
        if (const auto* d = std::get_if<double>(&it.value()); d && !std::isfinite(*d))
            return refuse("Custom field numbers must be finite");
    }
    return TevraTesterContext{deviceModel, distributionChannel, customFields};
}

// Returns the moment in UTC, or nothing for text of another form or an impossible date or time.
// For example, a time of 07:08:09.5+02:00 gives 500 milliseconds and an offset of 7200 seconds,
// and so 05:08:09.500 UTC.
std::optional<QDateTime> tevraTesterParseDate(const QString& text)
{
    // Qt::ISODate also takes zone-less and date-only text; the service's
    // dates always carry "T" and a zone.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.(\\d+))?(Z|[+-](\\d{2}):(\\d{2}))")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    // The fraction is cut or padded to three digits before it is read as a number: "5" becomes
    // "500" and "123456" becomes "123". Without the padding, .5 would count as 5 milliseconds and
    // not 500. Further digits are dropped, not rounded.
    if (match.hasCaptured(8) && !match.captured(8).isEmpty())
        milliseconds = match.captured(8).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    // The pattern only counts digits, so month 13, the 30th of February or hour 25 get this far
    // and are refused here. So is second 60, which `QTime` does not accept.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(9) != QLatin1String("Z")) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together: -05:30 is (5 * 60 + 30) * 60 = 19800,
        // made negative. Applied to the hours alone it would give -04:30.
        offset = (hours * 60 + minutes) * 60 * (match.captured(9).startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

QString tevraTesterDateText(const QDateTime& date)
{
    // The final Z in the format is plain text, not a conversion, so the date has to be in UTC
    // before it is formatted. The three millisecond digits are written even when they are zero.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString tevraTesterWholeSecondsText(const QDateTime& date)
{
    // Milliseconds are cut off, not rounded, so 09.999 seconds is written as 09.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QUuid> tevraTesterParseUUID(const QString& text)
{
    // Only the bare 8-4-4-4-12 hex form (QUuid also takes braces). Checked
    // by hand: a listing parses every ticket's ID and every tracked one, and
    // a pattern compiled per call made that most of a listing's time.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // These are the four hyphen positions of the 36 characters; the other 32 must be hex
        // digits, in either case.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

namespace {

// Field readers: absent optional keys stay empty; a present key of the wrong
// type fails the record.
struct JsonReader {
    // A reference, so the object must outlive the reader; the `fromJson` functions keep it in a
    // local variable for this.
    const QJsonObject& object;
    // Once false it stays false. The readers return a placeholder and carry on, so a caller can
    // read all its fields and test this once at the end, but it must discard the record when the
    // test fails.
    bool ok = true;

    // A missing key is not a string either, so it fails the record just as a wrong type does.
    QString requiredString(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    // Only a missing key counts as absent. An explicit JSON null is a present value of the wrong
    // type and fails the record.
    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined())
            return std::nullopt;
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    std::optional<bool> optionalBool(const char* key)
    {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined())
            return std::nullopt;
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    // For a missing or mistyped key the text is empty, which does not parse, so the caller gets a
    // null UUID with `ok` already false.
    QUuid requiredUUID(const char* key)
    {
        const auto uuid = tevraTesterParseUUID(requiredString(key));
        if (!uuid)
            ok = false;
        return uuid.value_or(QUuid());
    }
    QDateTime requiredDate(const char* key)
    {
        const auto date = tevraTesterParseDate(requiredString(key));
        if (!date)
            ok = false;
        return date.value_or(QDateTime());
    }
    // Absent is fine, but text that is present and not a valid date fails the record; the empty
    // return value alone does not tell the two apart, `ok` does.
    std::optional<QDateTime> optionalDate(const char* key)
    {
        const auto text = optionalString(key);
        if (!text)
            return std::nullopt;
        const auto date = tevraTesterParseDate(*text);
        if (!date)
            ok = false;
        return date;
    }
    // `fromRaw` is one of the `...FromRaw` functions above. For unknown text the zero enumerator
    // is returned as a mere placeholder, so a new status from the service fails the record and
    // does not pass as an existing one.
    template <typename E>
    E requiredEnum(const char* key, std::optional<E> (*fromRaw)(const QString&))
    {
        const auto value = fromRaw(requiredString(key));
        if (!value)
            ok = false;
        return value.value_or(E{});
    }
};

// An empty value leaves its key out and does not write null, because `optionalString` would reject
// null when the record is read back.
void putOptional(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// False is written like true. It differs from an absent key, for which `allowsReply` and
// `allowsRename` fall back on the ticket's status.
void putOptional(QJsonObject& object, const char* key, const std::optional<bool>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

}  // namespace

std::optional<TevraTesterAttachment> TevraTesterAttachment::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    JsonReader read{object};
    TevraTesterAttachment attachment;
    attachment.id = read.requiredUUID("attachment_id");
    attachment.name = read.requiredString("name");
    attachment.type = read.requiredString("type");
    const QJsonValue size = object.value(QLatin1String("size"));
    const double number = size.toDouble(-1);
    // JSON numbers arrive as doubles, so the size is checked to be whole and not negative: 0
    // passes, 1.5 does not. The upper limit lies just under 2^53, up to which a double holds every
    // whole number exactly, and it also keeps the cast to `qint64` in range.
    if (!size.isDouble() || number < 0 || number != std::floor(number) || number > 9.0e15)
        return std::nullopt;
    attachment.size = qint64(number);
    if (!read.ok)
        return std::nullopt;
    return attachment;
}

QJsonObject TevraTesterAttachment::toJson() const
{
    return {{QStringLiteral("attachment_id"), tevraUUIDText(id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("size"), double(size)}};
}

std::optional<TevraTesterMessage> TevraTesterMessage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    JsonReader read{object};
    TevraTesterMessage message;
    message.id = read.requiredUUID("message_id");
    message.author = read.requiredEnum<Author>("author", &tevraTesterAuthorFromRaw);
    message.text = read.requiredString("text");
    // The list is required: a message without attachments must still carry an empty array.
    const QJsonValue ids = object.value(QLatin1String("attachment_ids"));
    if (!ids.isArray())
        return std::nullopt;
    for (const QJsonValue& id : ids.toArray()) {
        const auto uuid = tevraTesterParseUUID(id.toString());
        // One bad ID fails the message and is not skipped, so a message cannot quietly lose an
        // attachment. An entry that is not a string gives empty text and fails the parse too.
        if (!id.isString() || !uuid)
            return std::nullopt;
        message.attachmentIDs.append(*uuid);
    }
    message.createdAt = read.requiredDate("created_at");
    if (!read.ok)
        return std::nullopt;
    return message;
}

QJsonObject TevraTesterMessage::toJson() const
{
    // Written even when it is empty, since `fromJson` refuses a message without this key.
    QJsonArray ids;
    for (const QUuid& id : attachmentIDs)
        ids.append(tevraUUIDText(id));
    return {{QStringLiteral("message_id"), tevraUUIDText(id)},
            {QStringLiteral("author"), tevraTesterAuthorRaw(author)},
            {QStringLiteral("text"), text},
            {QStringLiteral("attachment_ids"), ids},
            {QStringLiteral("created_at"), tevraTesterDateText(createdAt)}};
}

std::optional<TevraTesterTicket> TevraTesterTicket::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    JsonReader read{object};
    TevraTesterTicket ticket;
    ticket.id = read.requiredUUID("ticket_id");
    ticket.status = read.requiredEnum<TevraTesterTicketStatus>("display_status", &tevraTesterTicketStatusFromRaw);
    ticket.awaitingVerification = read.optionalBool("awaiting_verification");
    if (const auto raw = read.optionalString("tester_status")) {
        ticket.testerStatus = tevraTesterUserStatusFromRaw(*raw);
        // An unknown status fails the ticket. Left empty, it would look like an absent one, and
        // `effectiveTesterStatus` would derive a value from the display status.
        if (!ticket.testerStatus)
            return std::nullopt;
    }
    ticket.testerArchivedAt = read.optionalDate("tester_archived_at");
    ticket.canChangeTesterStatus = read.optionalBool("can_change_tester_status");
    ticket.canReply = read.optionalBool("can_reply");
    ticket.canRename = read.optionalBool("can_rename");
    ticket.title = read.requiredString("title");
    ticket.text = read.optionalString("text");
    ticket.textPreview = read.optionalString("text_preview");
    ticket.reproductionSteps = read.optionalString("reproduction_steps");
    ticket.expectedResult = read.optionalString("expected_result");
    ticket.actualResult = read.optionalString("actual_result");
    // Unlike the messages below, the attachments must be there, if only as an empty array.
    const QJsonValue attachments = object.value(QLatin1String("attachments"));
    if (!attachments.isArray())
        return std::nullopt;
    for (const QJsonValue& item : attachments.toArray()) {
        const auto attachment = TevraTesterAttachment::fromJson(item);
        if (!attachment)
            return std::nullopt;
        ticket.attachments.append(*attachment);
    }
    const QJsonValue messages = object.value(QLatin1String("messages"));
    // An absent key leaves `messages` empty, while an empty array gives a list with no entries.
    // The two stay distinct, so a caller can tell a ticket that came without its messages from one
    // that has none.
    if (!messages.isUndefined()) {
        if (!messages.isArray())
            return std::nullopt;
        QList<TevraTesterMessage> list;
        for (const QJsonValue& item : messages.toArray()) {
            const auto message = TevraTesterMessage::fromJson(item);
            if (!message)
                return std::nullopt;
            list.append(*message);
        }
        ticket.messages = list;
    }
    ticket.createdAt = read.requiredDate("created_at");
    ticket.updatedAt = read.requiredDate("updated_at");
    // This one test covers all the fields read through `read`; the arrays have returned on their
    // own failures before it.
    if (!read.ok)
        return std::nullopt;
    return ticket;
}

QJsonObject TevraTesterTicket::toJson() const
{
    // The keys set here are required by `fromJson`, as are the attachments added further down; the
    // others are written only when they have a value.
    QJsonObject object{{QStringLiteral("ticket_id"), tevraUUIDText(id)},
                       {QStringLiteral("display_status"), tevraTesterTicketStatusRaw(status)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("created_at"), tevraTesterDateText(createdAt)},
                       {QStringLiteral("updated_at"), tevraTesterDateText(updatedAt)}};
    putOptional(object, "text", text);
    putOptional(object, "awaiting_verification", awaitingVerification);
    if (testerStatus)
        object.insert(QStringLiteral("tester_status"), tevraTesterUserStatusRaw(*testerStatus));
    if (testerArchivedAt)
        object.insert(QStringLiteral("tester_archived_at"), tevraTesterDateText(*testerArchivedAt));
    putOptional(object, "can_change_tester_status", canChangeTesterStatus);
    putOptional(object, "can_reply", canReply);
    putOptional(object, "can_rename", canRename);
    putOptional(object, "text_preview", textPreview);
    putOptional(object, "reproduction_steps", reproductionSteps);
    putOptional(object, "expected_result", expectedResult);
    putOptional(object, "actual_result", actualResult);
    QJsonArray list;
    for (const TevraTesterAttachment& attachment : attachments)
        list.append(attachment.toJson());
    object.insert(QStringLiteral("attachments"), list);
    // Only a list that is present is written, even when empty, which keeps the difference
    // `fromJson` makes.
    if (messages) {
        QJsonArray items;
        for (const TevraTesterMessage& message : *messages)
            items.append(message.toJson());
        object.insert(QStringLiteral("messages"), items);
    }
    return object;
}

// The tester's own status wins when the service sent one, so a closed ticket marked active stays
// active. Without it, closed counts as archived, and open and answered count as active.
TevraTesterUserStatus TevraTesterTicket::effectiveTesterStatus() const
{
    if (testerStatus)
        return *testerStatus;
    return status == TevraTesterTicketStatus::closed ? TevraTesterUserStatus::archived : TevraTesterUserStatus::active;
}

TevraTesterConversationSection TevraTesterTicket::conversationSection() const
{
    // Tested first, so an archived ticket stays in the archive even when it is also awaiting
    // verification.
    if (effectiveTesterStatus() == TevraTesterUserStatus::archived)
        return TevraTesterConversationSection::archived;
    if (awaitingVerification.value_or(false))
        return TevraTesterConversationSection::awaitingVerification;
    return TevraTesterConversationSection::active;
}

bool TevraTesterTicket::allowsTesterStatusChange() const
{
    // Without the flag the change is not offered, whatever the status; replying and renaming fall
    // back on the status.
    return canChangeTesterStatus.value_or(false);
}

bool TevraTesterTicket::allowsReply() const
{
    // The service's flag decides when present, even for a closed ticket. Without it, open and
    // answered tickets take replies and closed ones do not.
    return canReply.value_or(status != TevraTesterTicketStatus::closed);
}

bool TevraTesterTicket::allowsRename() const
{
    // Same rule as `allowsReply`, but with a flag of its own, so a ticket may allow one and not
    // the other.
    return canRename.value_or(status != TevraTesterTicketStatus::closed);
}
