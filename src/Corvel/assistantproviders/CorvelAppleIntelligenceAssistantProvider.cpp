/*
 * Lets an on-device language model act as a chat provider. A request first checks availability,
 * then splits the conversation into system instructions and a transcript prompt and hands both to
 * the model. The model reports the whole text so far, and streamReply turns those snapshots into
 * the pieces its token handler expects. The default model here refuses, so without an injected
 * model a request ends at the availability check.
 */
#include "CorvelAppleIntelligenceAssistantProvider.h"

namespace {

class UnsupportedOnDeviceModel final : public CorvelOnDeviceLanguageModel {
public:
    std::optional<QString> unavailabilityReason() const override
    {
        return CorvelAppleIntelligenceAssistantProvider::kNotSupported;
    }
    QCoro::Task<CorvelAssistantResult<void>> streamResponse(std::optional<QString>, QString, SnapshotHandler,
                                                            CorvelAssistantCancellation) override
    {
        // Gives the same reason as unavailabilityReason, so a caller that skips the check gets a
        // matching error; the snapshot handler is never called.
        co_return corvelAssistantFailed(CorvelAssistantProviderError::appleIntelligenceUnavailable(
            CorvelAppleIntelligenceAssistantProvider::kNotSupported));
    }
};

}  // namespace

std::shared_ptr<CorvelOnDeviceLanguageModel> CorvelOnDeviceLanguageModel::systemDefault()
{
    return std::make_shared<UnsupportedOnDeviceModel>();
}

// A null model is replaced by the system default, so the other methods can use m_model without a
// null check.
CorvelAppleIntelligenceAssistantProvider::CorvelAppleIntelligenceAssistantProvider(
    std::shared_ptr<CorvelOnDeviceLanguageModel> model)
    : CorvelAssistantProviding(CorvelAssistantProviderID::appleIntelligence),
      m_model(model ? std::move(model) : CorvelOnDeviceLanguageModel::systemDefault())
{
}

std::optional<CorvelAssistantProviderError> CorvelAppleIntelligenceAssistantProvider::checkAvailability() const
{
    // The model is asked anew on each call and nothing is cached, so a change in its availability
    // shows at the next request.
    if (const std::optional<QString> reason = m_model->unavailabilityReason()) {
        return CorvelAssistantProviderError::appleIntelligenceUnavailable(*reason);
    }
    return std::nullopt;
}

QCoro::Task<CorvelAssistantResult<QStringList>> CorvelAppleIntelligenceAssistantProvider::availableModels(
    CorvelAssistantCancellation)
{
    const auto self = shared_from_this();
    if (auto error = checkAvailability()) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    co_return QStringList{kModelName};
}

std::optional<QString> CorvelAppleIntelligenceAssistantProvider::instructions(
    const QList<CorvelAssistantMessage>& messages)
{
    QStringList parts;
    for (const CorvelAssistantMessage& message : messages) {
        if (message.role == CorvelAssistantMessage::Role::system) {
            parts.append(message.content);
        }
    }
    QString joined = parts.join(QStringLiteral("\n\n"));
    // Covers both no system message and a single one with empty content; the model then gets no
    // instructions instead of an empty string.
    if (joined.isEmpty()) {
        return std::nullopt;
    }
    return joined;
}

QString CorvelAppleIntelligenceAssistantProvider::transcript(const QList<CorvelAssistantMessage>& messages)
{
    QStringList lines;
    for (const CorvelAssistantMessage& message : messages) {
        if (message.role != CorvelAssistantMessage::Role::system) {
            lines.append(message.transcriptLine());
        }
    }
    return lines.join(QStringLiteral("\n\n"));
}

QString CorvelAppleIntelligenceAssistantProvider::snapshotDelta(const QString& previous, const QString& snapshot)
{
    // After "Hel", the snapshot "Hello" gives "lo", while "Jello" is returned whole. The first
    // snapshot is compared with an empty string, which is a prefix of everything, so it comes out
    // complete.
    if (snapshot.startsWith(previous)) {
        return snapshot.mid(previous.size());
    }
    return snapshot;
}

QCoro::Task<CorvelAssistantResult<void>> CorvelAppleIntelligenceAssistantProvider::streamReply(
    QList<CorvelAssistantMessage> messages, QString, CorvelAssistantTokenHandler onToken,
    CorvelAssistantCancellation cancellation)
{
    // Held in the coroutine frame, this keeps the provider alive while the reply is suspended,
    // even if the caller drops its last reference. It requires the provider to be owned by a
    // shared pointer.
    const auto self = shared_from_this();
    if (auto error = checkAvailability()) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    // Shared because the handler is stored in a std::function, which may be copied; the copies
    // then continue from the same text.
    auto previous = std::make_shared<QString>();
    const auto onSnapshot = [previous, onToken, cancellation](const QString& snapshot) {
        if (cancellation.isCancelled()) {
            return;
        }
        // `previous` is replaced before the handler runs, so the next snapshot is measured against
        // this one. A repeated snapshot gives an empty piece, which is not passed on.
        const QString piece = snapshotDelta(*previous, snapshot);
        *previous = snapshot;
        if (!piece.isEmpty() && onToken) {
            onToken(piece);
        }
    };
    const auto model = m_model;
    CorvelAssistantResult<void> result =
        co_await model->streamResponse(instructions(messages), transcript(messages), onSnapshot, cancellation);
    // Cancellation wins over whatever the model returned, so a reply cut short is not reported as
    // a success.
    if (cancellation.isCancelled()) {
        co_return corvelAssistantFailed(CorvelAssistantFailure::cancelled());
    }
    co_return result;
}
