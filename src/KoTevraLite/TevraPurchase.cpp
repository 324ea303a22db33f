#include "TevraPurchase.h"

#include <algorithm>

TevraPurchaseIdentityFact TevraPurchaseIdentityFact::from(const TevraStoreVerificationResult& result,
                                                          bool isCurrentEntitlement)
{
    const TevraStoreTransaction& t = result.transaction;
    return {t.productID,           result.verified,
            t.ownershipPurchased ? Ownership::purchased : Ownership::familyShared,
            t.revocationDate.has_value(), t.appAccountToken, isCurrentEntitlement};
}

QString tevraPurchaseIdentityReasonRaw(TevraPurchaseIdentityReason reason)
{
    switch (reason) {
    case TevraPurchaseIdentityReason::noProductIDs:
        return QStringLiteral("noProductIDs");
    case TevraPurchaseIdentityReason::noQualifyingTransaction:
        return QStringLiteral("noQualifyingTransaction");
    case TevraPurchaseIdentityReason::noAccountToken:
        break;
    }
    return QStringLiteral("noAccountToken");
}

std::optional<TevraPurchaseIdentityReason> tevraPurchaseIdentityReasonFromRaw(const QString& raw)
{
    for (auto reason : {TevraPurchaseIdentityReason::noProductIDs, TevraPurchaseIdentityReason::noQualifyingTransaction,
                        TevraPurchaseIdentityReason::noAccountToken})
        if (tevraPurchaseIdentityReasonRaw(reason) == raw)
            return reason;
    return std::nullopt;
}

namespace {
QList<QUuid> collectTokens(const QList<TevraPurchaseIdentityFact>& facts)
{
    QList<QUuid> tokens;
    for (const TevraPurchaseIdentityFact& fact : facts) {
        if (!fact.appAccountToken || !isUUIDv4Text(tevraUUIDText(*fact.appAccountToken)))
            continue;
        if (!tokens.contains(*fact.appAccountToken))
            tokens.append(*fact.appAccountToken);
    }
    std::sort(tokens.begin(), tokens.end(), [](const QUuid& a, const QUuid& b) {
        return tevraUUIDText(a).toUpper() < tevraUUIDText(b).toUpper();
    });
    return tokens;
}
}  // namespace

TevraPurchaseIdentityDecision TevraPurchaseIdentity::decide(const QList<TevraPurchaseIdentityFact>& facts,
                                                            const QSet<QString>& productIDs)
{
    using Kind = TevraPurchaseIdentityDecision::Kind;
    if (productIDs.isEmpty())
        return {Kind::notFound, {}, TevraPurchaseIdentityReason::noProductIDs, {}};
    QList<TevraPurchaseIdentityFact> qualifying;
    for (const TevraPurchaseIdentityFact& fact : facts)
        if (fact.isVerified && !fact.isRevoked && fact.ownership == TevraPurchaseIdentityFact::Ownership::purchased &&
            productIDs.contains(fact.productID))
            qualifying.append(fact);
    if (qualifying.isEmpty())
        return {Kind::notFound, {}, TevraPurchaseIdentityReason::noQualifyingTransaction, {}};
    const QList<QUuid> all = collectTokens(qualifying);
    if (all.isEmpty())
        return {Kind::notFound, {}, TevraPurchaseIdentityReason::noAccountToken, {}};
    QList<TevraPurchaseIdentityFact> current;
    for (const TevraPurchaseIdentityFact& fact : qualifying)
        if (fact.isCurrentEntitlement)
            current.append(fact);
    const QList<QUuid> currentTokens = collectTokens(current);
    const QList<QUuid> candidates = currentTokens.isEmpty() ? all : currentTokens;
    if (candidates.size() == 1)
        return {Kind::adopt, candidates.first(), TevraPurchaseIdentityReason::noProductIDs, {}};
    return {Kind::ambiguous, {}, TevraPurchaseIdentityReason::noProductIDs, candidates};
}

TevraPurchaseValues tevraPurchaseValues(const TevraStoreTransaction& transaction, const TevraStoreProduct& product)
{
    TevraPurchaseValues values;
    if (transaction.offer) {
        values.isTrial = transaction.offer->type == TevraStoreOffer::Type::introductory;
        values.offerID = transaction.offer->id;
    }
    if (transaction.environment)
        values.environment = *transaction.environment == QStringLiteral("Production") ? TevraEnvironment::production
                                                                                       : TevraEnvironment::sandbox;
    if (!product.subscriptionPeriod) {
        values.subscriptionType = QStringLiteral("lifetime");
    } else {
        const TevraStoreProduct::Period& p = *product.subscriptionPeriod;
        switch (p.unit) {
        case TevraStoreProduct::PeriodUnit::day:
            if (p.value == 7)
                values.subscriptionType = QStringLiteral("weekly");
            break;
        case TevraStoreProduct::PeriodUnit::week:
            values.subscriptionType = QStringLiteral("weekly");
            break;
        case TevraStoreProduct::PeriodUnit::month:
            values.subscriptionType = QStringLiteral("monthly");
            break;
        case TevraStoreProduct::PeriodUnit::year:
            values.subscriptionType = QStringLiteral("yearly");
            break;
        case TevraStoreProduct::PeriodUnit::other:
            break;
        }
    }
    return values;
}
