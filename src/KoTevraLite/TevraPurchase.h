#pragma once

#include "TevraCore.h"

#include <QSet>

// Store purchases as plain records. Linux has no store and Corvel sells
// nothing: the shipped history is empty and no purchase event is produced;
// the rules stand ready for records that arrive.

struct TevraStoreOffer {
    enum class Type { introductory, promotional, code, winBack };
    Type type = Type::introductory;
    std::optional<QString> id;
};

struct TevraStoreTransaction {
    quint64 id = 0;
    quint64 originalID = 0;
    QString productID;
    bool ownershipPurchased = true;  // false: shared through the family
    std::optional<QDateTime> revocationDate;
    std::optional<QUuid> appAccountToken;
    // "Production", "Sandbox", "Xcode"; absent where the store gives none.
    std::optional<QString> environment;
    bool autoRenewable = false;
    std::optional<TevraStoreOffer> offer;
};

struct TevraStoreVerificationResult {
    bool verified = true;
    TevraStoreTransaction transaction;
};

struct TevraStorePurchaseResult {
    enum class Kind { success, userCancelled, pending, unknown };
    Kind kind = Kind::unknown;
    std::optional<TevraStoreVerificationResult> verification;
};

struct TevraStoreProduct {
    enum class PeriodUnit { day, week, month, year, other };
    struct Period {
        PeriodUnit unit = PeriodUnit::month;
        int value = 1;
    };
    QString id;
    QString price;  // exact decimal text
    QString currencyCode;
    std::optional<Period> subscriptionPeriod;
};

// The store's current entitlements and whole history.
class TevraStoreHistory {
public:
    virtual ~TevraStoreHistory() = default;
    virtual QList<TevraStoreVerificationResult> currentEntitlements() = 0;
    virtual QList<TevraStoreVerificationResult> allTransactions() = 0;
};

class EmptyTevraStoreHistory : public TevraStoreHistory {
public:
    QList<TevraStoreVerificationResult> currentEntitlements() override { return {}; }
    QList<TevraStoreVerificationResult> allTransactions() override { return {}; }
};

struct TevraPurchaseIdentityFact {
    enum class Ownership { purchased, familyShared };
    QString productID;
    bool isVerified = false;
    Ownership ownership = Ownership::purchased;
    bool isRevoked = false;
    std::optional<QUuid> appAccountToken;
    bool isCurrentEntitlement = false;

    static TevraPurchaseIdentityFact from(const TevraStoreVerificationResult& result, bool isCurrentEntitlement);
    bool operator==(const TevraPurchaseIdentityFact&) const = default;
};

enum class TevraPurchaseIdentityReason { noProductIDs, noQualifyingTransaction, noAccountToken };
QString tevraPurchaseIdentityReasonRaw(TevraPurchaseIdentityReason reason);
std::optional<TevraPurchaseIdentityReason> tevraPurchaseIdentityReasonFromRaw(const QString& raw);

struct TevraPurchaseIdentityDecision {
    enum class Kind { adopt, notFound, ambiguous };
    Kind kind = Kind::notFound;
    std::optional<QUuid> token;
    TevraPurchaseIdentityReason reason = TevraPurchaseIdentityReason::noProductIDs;
    QList<QUuid> tokens;
    bool operator==(const TevraPurchaseIdentityDecision&) const = default;
};

struct TevraPurchaseIdentityOutcome {
    enum class Kind { adopted, unchanged, notFound, ambiguous, failed };
    Kind kind = Kind::failed;
    std::optional<QUuid> token;
    TevraPurchaseIdentityReason reason = TevraPurchaseIdentityReason::noProductIDs;
    QList<QUuid> tokens;
    bool operator==(const TevraPurchaseIdentityOutcome&) const = default;
};

namespace TevraPurchaseIdentity {
TevraPurchaseIdentityDecision decide(const QList<TevraPurchaseIdentityFact>& facts, const QSet<QString>& productIDs);
}

// The values a store transaction and product give a purchase event.
struct TevraPurchaseValues {
    bool isTrial = false;
    std::optional<QString> offerID;
    std::optional<TevraEnvironment> environment;
    std::optional<QString> subscriptionType;
};
TevraPurchaseValues tevraPurchaseValues(const TevraStoreTransaction& transaction, const TevraStoreProduct& product);
