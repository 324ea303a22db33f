#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "CorvelAssistantProviding.h"

// The on-device language model as the provider sees it: whether it can
// answer, and a reply as a stream of snapshots of the growing text.
class CorvelOnDeviceLanguageModel {
public:
    using SnapshotHandler = std::function<void(const QString& snapshot)>;

    virtual ~CorvelOnDeviceLanguageModel() = default;
    // Nothing when the model can answer, else the reason shown to the user.
    virtual std::optional<QString> unavailabilityReason() const = 0;
    // A fresh session with `instructions` (none: no instructions) answering `prompt`.
    virtual QCoro::Task<CorvelAssistantResult<void>> streamResponse(std::optional<QString> instructions, QString prompt,
                                                                    SnapshotHandler onSnapshot,
                                                                    CorvelAssistantCancellation cancellation) = 0;

    // This desktop's model: there is none, so it is never available.
    static std::shared_ptr<CorvelOnDeviceLanguageModel> systemDefault();
};

// The chat provider of the on-device model: one model, a fresh session per
// request, the conversation sent as one transcript prompt.
class CorvelAppleIntelligenceAssistantProvider : public CorvelAssistantProviding {
public:
    static inline const QString kModelName = QStringLiteral("On-Device Model");
    static inline const QString kNotSupported = QStringLiteral("Apple Intelligence is not available on Linux.");

    explicit CorvelAppleIntelligenceAssistantProvider(
        std::shared_ptr<CorvelOnDeviceLanguageModel> model = CorvelOnDeviceLanguageModel::systemDefault());

    QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(CorvelAssistantCancellation cancellation = {}) override;
    QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage> messages, QString model,
                                                         CorvelAssistantTokenHandler onToken,
                                                         CorvelAssistantCancellation cancellation = {}) override;

    std::optional<CorvelAssistantProviderError> checkAvailability() const;
    // The system messages' contents joined by a blank line; none when that is empty.
    static std::optional<QString> instructions(const QList<CorvelAssistantMessage>& messages);
    // The other messages' transcript lines joined by a blank line.
    static QString transcript(const QList<CorvelAssistantMessage>& messages);
    // The new piece a snapshot adds to the previous one (the whole snapshot
    // when it does not continue it).
    static QString snapshotDelta(const QString& previous, const QString& snapshot);

private:
    std::shared_ptr<CorvelOnDeviceLanguageModel> m_model;
};
