#pragma once

#include "TevraCore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

// The tester library's values: what a tester files, what the client answers,
// what the tester service returns, how the library is set up, and its one
// error type. All are plain values, safe to copy between threads.

struct TevraTesterError {
    enum class Case {
        invalidConfiguration,
        invalidReport,
        rejected,
        authorizationRejected,
        tooManyAttachments,
        unsupportedAttachment,
        attachmentTooLarge,
        draftExpired,
        draftNotFound,
        conflict,
        invalidResponse,
        persistenceFailed,
        transportFailed,
        diagnosticsFailed,
        keyringUnavailable,  // no Secret Service answers: nothing can be kept
        unreadableAnswer,    // the service took it, but its answer does not read
    };
    Case kind = Case::invalidResponse;
    QString message;     // invalidConfiguration, invalidReport
    int statusCode = 0;  // rejected, unreadableAnswer

    static TevraTesterError invalidConfiguration(QString m) { return {Case::invalidConfiguration, std::move(m), 0}; }
    static TevraTesterError invalidReport(QString m) { return {Case::invalidReport, std::move(m), 0}; }
    static TevraTesterError rejected(int status) { return {Case::rejected, {}, status}; }
    static TevraTesterError authorizationRejected() { return {Case::authorizationRejected, {}, 0}; }
    static TevraTesterError tooManyAttachments() { return {Case::tooManyAttachments, {}, 0}; }
    static TevraTesterError unsupportedAttachment() { return {Case::unsupportedAttachment, {}, 0}; }
    static TevraTesterError attachmentTooLarge() { return {Case::attachmentTooLarge, {}, 0}; }
    static TevraTesterError draftExpired() { return {Case::draftExpired, {}, 0}; }
    static TevraTesterError draftNotFound() { return {Case::draftNotFound, {}, 0}; }
    static TevraTesterError conflict() { return {Case::conflict, {}, 0}; }
    static TevraTesterError invalidResponse() { return {Case::invalidResponse, {}, 0}; }
    static TevraTesterError persistenceFailed() { return {Case::persistenceFailed, {}, 0}; }
    static TevraTesterError transportFailed() { return {Case::transportFailed, {}, 0}; }
    static TevraTesterError diagnosticsFailed() { return {Case::diagnosticsFailed, {}, 0}; }
    static TevraTesterError keyringUnavailable() { return {Case::keyringUnavailable, {}, 0}; }
    static TevraTesterError unreadableAnswer(int status) { return {Case::unreadableAnswer, {}, status}; }
    // Without a service root and key (a build without a tester service) or
    // before the client is configured.
    static TevraTesterError notConfigured()
    {
        return invalidConfiguration(
            QStringLiteral("This build of Corvel has no tester service, so tester tickets cannot be sent or read."));
    }

    // The sentence shown to the user.
    QString errorDescription() const;
    bool operator==(const TevraTesterError&) const = default;
};

template <typename T>
using TevraTesterResult = tl::expected<T, TevraTesterError>;

enum class TevraTesterPriority { p0, p1, p2 };
QString tevraTesterPriorityRaw(TevraTesterPriority priority);
std::optional<TevraTesterPriority> tevraTesterPriorityFromRaw(const QString& raw);
const QList<TevraTesterPriority>& allTevraTesterPriorities();

enum class TevraTesterTicketStatus { open, answered, closed };
QString tevraTesterTicketStatusRaw(TevraTesterTicketStatus status);
std::optional<TevraTesterTicketStatus> tevraTesterTicketStatusFromRaw(const QString& raw);

enum class TevraTesterUserStatus { active, archived };
QString tevraTesterUserStatusRaw(TevraTesterUserStatus status);
std::optional<TevraTesterUserStatus> tevraTesterUserStatusFromRaw(const QString& raw);
const QList<TevraTesterUserStatus>& allTevraTesterUserStatuses();

enum class TevraTesterConversationSection { active, awaitingVerification, archived };
const QList<TevraTesterConversationSection>& allTevraTesterConversationSections();

// The trimmed text, or `invalidReport` "<field> must contain 1...<limit> UTF-16 code units".
TevraTesterResult<QString> validateReportField(const QString& text, int limit, const QString& field);

// What a tester files; the texts are the trimmed ones.
struct TevraTesterReport {
    QString title;
    QString text;
    std::optional<QString> reproductionSteps;
    std::optional<QString> expectedResult;
    std::optional<QString> actualResult;
    TevraTesterPriority priority = TevraTesterPriority::p2;

    static TevraTesterResult<TevraTesterReport> make(const QString& title, const QString& text,
                                                     const std::optional<QString>& reproductionSteps,
                                                     const std::optional<QString>& expectedResult,
                                                     const std::optional<QString>& actualResult,
                                                     TevraTesterPriority priority);
};

// What the host tells about the device and build (stored as given).
struct TevraTesterContext {
    std::optional<QString> deviceModel;
    std::optional<TevraDistributionChannel> distributionChannel;
    TevraProperties customFields;

    static TevraTesterResult<TevraTesterContext> make(const std::optional<QString>& deviceModel,
                                                      std::optional<TevraDistributionChannel> distributionChannel,
                                                      const TevraProperties& customFields);
};

// Summary of one local ticket draft; `submit` and `discard` use its id only.
struct TevraTesterDraft {
    QUuid id;
    QString title;
    QDateTime createdAt;
    int attachmentCount = 0;
    bool operator==(const TevraTesterDraft&) const = default;
};

struct TevraTesterReceipt {
    QUuid ticketID;
    QDateTime expiresAt;
    bool operator==(const TevraTesterReceipt&) const = default;
};

struct TevraTesterAttachment {
    QUuid id;
    QString name;
    QString type;  // the media type
    qint64 size = 0;

    bool operator==(const TevraTesterAttachment&) const = default;
    static std::optional<TevraTesterAttachment> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

struct TevraTesterMessage {
    enum class Author { tester, operator_ };
    QUuid id;
    Author author = Author::tester;
    QString text;
    QList<QUuid> attachmentIDs;
    QDateTime createdAt;

    bool operator==(const TevraTesterMessage&) const = default;
    static std::optional<TevraTesterMessage> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};
QString tevraTesterAuthorRaw(TevraTesterMessage::Author author);
std::optional<TevraTesterMessage::Author> tevraTesterAuthorFromRaw(const QString& raw);

// One ticket as the service returns it.
struct TevraTesterTicket {
    QUuid id;
    TevraTesterTicketStatus status = TevraTesterTicketStatus::open;
    std::optional<bool> awaitingVerification;
    std::optional<TevraTesterUserStatus> testerStatus;
    std::optional<QDateTime> testerArchivedAt;
    std::optional<bool> canChangeTesterStatus;
    std::optional<bool> canReply;
    std::optional<bool> canRename;
    QString title;
    std::optional<QString> text;
    std::optional<QString> textPreview;
    std::optional<QString> reproductionSteps;
    std::optional<QString> expectedResult;
    std::optional<QString> actualResult;
    QList<TevraTesterAttachment> attachments;
    std::optional<QList<TevraTesterMessage>> messages;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const TevraTesterTicket&) const = default;
    static std::optional<TevraTesterTicket> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // Derived, computed on each read.
    TevraTesterUserStatus effectiveTesterStatus() const;
    TevraTesterConversationSection conversationSection() const;
    bool allowsTesterStatusChange() const;
    bool allowsReply() const;
    bool allowsRename() const;
};

// The host's diagnostic log (blocking; the client runs it off its executor).
// An error text means the provider failed.
using TevraTesterDiagnosticLogProvider = std::function<tl::expected<std::optional<QString>, QString>()>;

struct TevraTesterConfiguration {
    QUrl endpoint;
    QString apiKey;
    std::optional<QString> keychainService;
    std::optional<QString> bundleIdentifier;
    TevraTesterDiagnosticLogProvider diagnosticLogProvider;
};

// Dates of the tester service: RFC 3339 with "T" and a zone, with or without
// a fraction (the fraction is tried first).
std::optional<QDateTime> tevraTesterParseDate(const QString& text);
// With fractional seconds (milliseconds), UTC, "Z".
QString tevraTesterDateText(const QDateTime& date);
// Whole seconds, UTC, "Z" (the draft files).
QString tevraTesterWholeSecondsText(const QDateTime& date);
// Exactly 8-4-4-4-12 hexadecimal digits, no braces.
std::optional<QUuid> tevraTesterParseUUID(const QString& text);
