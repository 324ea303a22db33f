#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelAssistantCredentialStore.h"
#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantProviding.h"

class CorvelNativeWorkspaceModel;

// The state behind a project window's assistant panel: one conversation,
// the chosen provider, model and mode, the prompt being typed, the edit
// proposals waiting for review and the status line. The workspace makes one
// on first use and keeps it; the panel only shows it and calls it.
//
// Main thread only. Work that can be overtaken (a model listing, a request)
// carries a token and changes nothing once a newer one replaced it.
class CorvelNativeAssistantModel : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid id;
        CorvelAssistantMessage::Role role = CorvelAssistantMessage::Role::user;
        QString text;
        bool wasStopped = false;
        std::optional<QString> editOutcome;
        bool operator==(const Entry&) const = default;
    };

    // Makes a provider for a request or a listing (tests point it at fakes).
    using ProviderFactory = std::function<std::shared_ptr<CorvelAssistantProviding>(
        CorvelAssistantProviderID, const CorvelAssistantCredentialStore&)>;
    static ProviderFactory& providerFactory();

    static inline const QString selectedProviderKey = QStringLiteral("Corvel.Assistant.SelectedProvider");
    static inline const QString modeKey = QStringLiteral("Corvel.Assistant.Mode");
    static inline const QString appliedOutcome =
        QStringLiteral("Changes applied. The previous file content is available in Local History.");
    static inline const QString rejectedOutcome = QStringLiteral("Changes rejected. No files were changed.");
    static inline const QString supersededOutcome =
        QStringLiteral("Proposal superseded by a new request. No files were changed.");
    static inline const QString readyForReviewOutcome =
        QStringLiteral("Project changes are ready for review. No files have been changed.");
    static inline const QString adviceOnlyOutcome =
        QStringLiteral("No file changes were proposed. The response below is advice only.");
    static inline const QString cycleLimitText =
        QStringLiteral("Agent stopped after too many project inspection requests.");
    static constexpr int maximumToolCycles = 4;
    static constexpr int maximumListedPaths = 400;

    // The fixed texts of the system message.
    static QString responseStyleText();
    static QString untrustedMaterialNotice();
    static QString agentInstructions();

    explicit CorvelNativeAssistantModel(QObject* parent = nullptr);
    ~CorvelNativeAssistantModel() override;

    CorvelAssistantProviderID providerID() const { return m_providerID; }
    const QStringList& models() const { return m_models; }
    const QString& selectedModel() const { return m_selectedModel; }
    CorvelAssistantMode mode() const { return m_mode; }
    const QString& prompt() const { return m_prompt; }
    const QList<Entry>& entries() const { return m_entries; }
    const QList<CorvelAssistantEditProposal>& pendingEdits() const { return m_pendingEdits; }
    const std::optional<QUuid>& pendingEditsEntryID() const { return m_pendingEditsEntryID; }
    bool isLoading() const { return m_isLoading; }
    const QString& status() const { return m_status; }
    const std::optional<QString>& contextNotice() const { return m_contextNotice; }
    const std::optional<QUuid>& generatingEntryID() const { return m_generatingEntryID; }
    bool isGenerating() const { return m_generatingEntryID.has_value(); }
    bool isRefreshingModels() const { return m_isRefreshingModels; }
    // An approved review is being written; Send, a new conversation and a
    // second apply wait for it.
    bool isApplyingEdits() const { return m_isApplyingEdits; }
    const CorvelAssistantCredentialStore& credentialStore() const { return m_credentialStore; }
    // Whether the composer's Send can run now.
    bool canSend() const;

    void setPrompt(const QString& prompt);
    void setStatus(const QString& status);
    void setContextNotice(const std::optional<QString>& notice);
    void refreshModels(bool silently);
    void selectProvider(CorvelAssistantProviderID provider, const std::optional<QString>& model = std::nullopt);
    // A "CorvelAssistantSelectionRequested" notice ({"provider", "model"});
    // one with an unknown provider is ignored.
    void applySelectionRequest(const QVariantMap& userInfo);
    void selectModel(const QString& model);
    void setMode(CorvelAssistantMode mode);
    void send(CorvelNativeWorkspaceModel& workspace);
    void stop();
    void startNewConversation();
    void resolvePendingEdits(const QString& outcome);
    static QString selectedModelKey(CorvelAssistantProviderID provider);

    // The review's decisions, for the list the sheet showed. Apply has the
    // workspace write it: on success the reply that made the list records
    // the outcome (and the pending list is cleared if it still is that
    // list); on failure the workspace's error alert shows why and the list
    // stays pending. Refused while another apply runs.
    QCoro::Task<> applyReviewedEdits(CorvelNativeWorkspaceModel& workspace, QList<CorvelAssistantEditProposal> reviewed);
    void rejectReviewedEdits(const QList<CorvelAssistantEditProposal>& reviewed);

Q_SIGNALS:
    // Any published field changed.
    void changed();
    // Only the text of the entry at `index` grew (a streamed piece).
    void entryTextChanged(int index);

private:
    QCoro::Task<> runRefresh(QUuid token, bool silently, std::shared_ptr<CorvelAssistantProviding> provider,
                             QString preferred);
    QCoro::Task<> runRequest(QPointer<CorvelNativeWorkspaceModel> workspace, QUuid token, int replyIndex,
                             QList<CorvelAssistantMessage> history, std::shared_ptr<CorvelAssistantProviding> provider,
                             QString model, CorvelAssistantMode mode, QUrl projectURL, std::optional<QUrl> currentFile,
                             CorvelAssistantCancellation cancellation);
    bool isCurrent(const QUuid& token, int replyIndex) const;
    void setEntryText(int index, const QString& text);
    CorvelAssistantTokenHandler streamHandler(QUuid token, int replyIndex, std::shared_ptr<QString> accumulator);
    void finishRequest(const QUuid& token, int replyIndex, const std::optional<CorvelAssistantFailure>& failure);
    void recordOutcome(const QUuid& entryID, const QString& outcome);
    void clearPendingIf(const QList<CorvelAssistantEditProposal>& reviewed);

    CorvelAssistantProviderID m_providerID = CorvelAssistantProviderID::ollama;
    QStringList m_models;
    QString m_selectedModel;
    CorvelAssistantMode m_mode = CorvelAssistantMode::chat;
    QString m_prompt;
    QList<Entry> m_entries;
    QList<CorvelAssistantEditProposal> m_pendingEdits;
    bool m_isLoading = false;
    QString m_status = QStringLiteral("Ready");
    std::optional<QString> m_contextNotice;
    std::optional<QUuid> m_generatingEntryID;

    std::optional<CorvelAssistantCancellation> m_generationTask;
    QUuid m_generationToken = QUuid::createUuid();
    std::optional<QUuid> m_pendingEditsEntryID;
    QUuid m_modelRefreshToken = QUuid::createUuid();
    bool m_isRefreshingModels = false;
    bool m_isApplyingEdits = false;
    CorvelAssistantCredentialStore m_credentialStore;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
