/*
 * Holds a chat with a language model in one widget: the text and attachments pass through
 * refreshContextThenSend(), then send(), then the runConversation() coroutine, whose reply arrives
 * in pieces. Progress is kept as optional members rather than flags, so a refresh or a reply
 * counts as running for as long as its token or Conversation is set. Slow work runs in coroutines
 * on the main thread, and the state they share can change whenever one of them is suspended.
 * Approved edits are written by CorvelAssistantWorkspace, which checks each proposal again against
 * the disk and the editor.
 */
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelAssistantCredentialStore.h"
#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantKeyEntry.h"
#include "CorvelAssistantProjectAction.h"
#include "CorvelAssistantProviding.h"

class CorvelAssistantDropView;
class CorvelElidedLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

// A self-contained chat panel with one assistant provider, for any window
// that embeds it. It keeps its own provider, key store and conversation and
// knows the project only through the context its host hands over before
// each request. A reply may propose one whole-file replacement of the
// current file and one predefined project action; the panel hands such
// proposals to the host and never writes or runs anything itself.
//
// Main thread only. A provider check, a context refresh and a request each
// carry a token: a newer one, a provider switch or a new chat leaves the
// older one's late result unapplied.
class CorvelAssistantViewController : public QWidget {
    Q_OBJECT
public:
    // The streaming state and isStreaming() are separate records: the method asks whether
    // m_conversation is set and never reads this enum. Code that starts or ends a reply has to
    // keep both in step.
    enum class ConnectionState { unavailable, failed, checking, needsAPIKey, noModels, ready, streaming };

    static inline const QString selectedProviderKey = QStringLiteral("Corvel.Assistant.SelectedProvider");
    static inline const QString ollamaSelectedModelKey = QStringLiteral("Corvel.Assistant.Ollama.SelectedModel");
    static QString selectedModelKey(CorvelAssistantProviderID provider);

    // The text limits add up to 4000 + 8000 + 8000 + 24000 + 8000 = 52000 characters, so raising
    // one raises the largest request by as much, before the system prompt and attachments.
    static constexpr qsizetype maximumMessageCharacters = 4000;
    static constexpr int maximumHistoryMessages = 12;
    // Works beside the limit of 12 messages: two messages of 4000 characters already fill these
    // 8000, while short ones reach the count first.
    static constexpr qsizetype maximumHistoryCharacters = 8000;
    static constexpr qsizetype maximumOverviewCharacters = 8000;
    static constexpr qsizetype maximumFileCharacters = 24000;
    static constexpr qsizetype maximumSelectionCharacters = 8000;

    static QString systemPrompt();
    // "Run Tests", "Run Active Configuration", …: what a review button and
    // the host's approval name an action by.
    static QString projectActionTitle(const CorvelAssistantProjectAction& action);

    explicit CorvelAssistantViewController(QWidget* parent = nullptr);
    ~CorvelAssistantViewController() override;

    // The host's part: the context of the next request (none keeps the
    // previous one), and the review of a proposed edit or project action.
    std::function<QCoro::Task<std::optional<CorvelAssistantContext>>()> onRequestContext;
    // These callbacks start empty, and calling an empty std::function throws, so test one before
    // the call. The proposal comes by reference; a host that keeps it for a later review needs its
    // own copy, because the panel may replace or clear its pending one.
    std::function<void(const CorvelAssistantEditProposal&)> onReviewEdit;
    std::function<void(const CorvelAssistantProjectActionProposal&)> onReviewProjectAction;

    // Dereferences m_provider without a test, so a provider has to be in place from construction
    // on, also while one is exchanged for another.
    CorvelAssistantProviderID providerID() const { return m_provider->providerID(); }
    ConnectionState connectionState() const { return m_connectionState; }
    // This and the reference getters below hand out the live members, not snapshots. Copy the
    // value before going back to the event loop, where a late reply or a new chat can change it.
    const QString& connectionMessage() const { return m_connectionMessage; }
    const QList<CorvelAssistantMessage>& messages() const { return m_messages; }
    const QStringList& availableModels() const { return m_availableModels; }
    const CorvelAssistantContext& context() const { return m_context; }
    const QList<CorvelAssistantAttachment>& pendingAttachments() const { return m_pendingAttachments; }
    const std::optional<QString>& attachmentError() const { return m_attachmentError; }
    const std::optional<CorvelAssistantEditProposal>& pendingEditProposal() const { return m_pendingEditProposal; }
    const std::optional<CorvelAssistantProjectActionProposal>& pendingProjectActionProposal() const
    {
        return m_pendingProjectActionProposal;
    }
    // The token's presence is the whole state. It must be cleared on every way out of a refresh,
    // including failure and a missing context, or the panel would seem to prepare forever.
    bool isPreparing() const { return m_contextRefreshToken.has_value(); }
    bool isStreaming() const { return m_conversation.has_value(); }
    bool includeProjectOverview() const { return m_includeProjectOverview; }
    bool includeCurrentFile() const { return m_includeCurrentFile; }
    bool includeSelection() const { return m_includeSelection; }

    // The views, for hosts and tests.
    CorvelAssistantDropView* rootView() const { return m_root; }
    QLabel* statusDot() const { return m_statusDot; }
    CorvelElidedLabel* statusLabel() const { return m_statusLabel; }
    QComboBox* providerPopUp() const { return m_providerPopUp; }
    QComboBox* modelPopUp() const { return m_modelPopUp; }
    QToolButton* refreshButton() const { return m_refreshButton; }
    QPushButton* setupButton() const { return m_setupButton; }
    QToolButton* newChatButton() const { return m_newChatButton; }
    QWidget* contextStack() const { return m_contextStack; }
    CorvelElidedLabel* contextSummaryLabel() const { return m_contextSummaryLabel; }
    QToolButton* contextDisclosureButton() const { return m_contextDisclosureButton; }
    // The three boxes and the project label come from guarded pointers and are null whenever the
    // widget does not exist, so test the result before use.
    QCheckBox* projectOverviewBox() const { return m_overviewBox; }
    QCheckBox* currentFileBox() const { return m_fileBox; }
    QCheckBox* selectionBox() const { return m_selectionBox; }
    QLabel* projectNameLabel() const { return m_projectLabel; }
    QWidget* transcriptStack() const { return m_transcriptStack; }
    QScrollArea* transcriptScrollView() const { return m_transcriptScrollView; }
    QLabel* emptyTranscriptLabel() const { return m_emptyTranscriptLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* retryButton() const { return m_retryButton; }
    QWidget* attachmentStack() const { return m_attachmentStack; }
    QToolButton* attachmentButton() const { return m_attachmentButton; }
    QLineEdit* composerField() const { return m_composerField; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* pendingEditButton() const { return m_pendingEditButton; }
    QPushButton* pendingProjectActionButton() const { return m_pendingProjectActionButton; }
    // The alerts and the chooser while they are up.
    CorvelAssistantKeyAlert* keyAlert() const { return m_keyAlert; }
    QMessageBox* notSavedAlert() const { return m_notSavedAlert; }
    QFileDialog* fileChooser() const { return m_fileChooser; }

    // The request as it would go to the provider for `text` now.
    QList<CorvelAssistantMessage> requestMessages(const QString& text, const QList<CorvelAssistantMessage>& history,
                                                  const QList<CorvelAssistantAttachment>& attachments) const;
    // Const, like requestMessages(): composing a request leaves the history, the pending
    // attachments and the context as they were.
    QString userContent(const QString& text, const QList<CorvelAssistantAttachment>& attachments) const;
    // Adds what a drop or the chooser brought, up to four pending, and
    // records why any item was refused.
    void addAttachments(const QList<QUrl>& fileURLs, const QList<QImage>& images);

    // The actions of the panel's controls.
    void providerChanged();
    void modelChanged();
    void refreshProvider() { refreshProviderState(); }
    void openProviderSetup();
    void openProviderSetupURL();
    void toggleContextOptions();
    void startNewChat();
    void chooseAttachments();
    // The index is a position in m_pendingAttachments, and positions shift after a removal: with
    // three items, removing 0 turns the former 1 into 0. An index kept from before may name
    // another item.
    void removeAttachment(int index);
    void sendOrStop();
    void retryLastMessage();
    void reviewSuggestedEdit();
    void reviewSuggestedProjectAction();

private:
    // Token and cancellation live and die together in one optional. Clearing it makes late results
    // unrecognizable, but the cancellation has to be used first if the provider should also stop
    // working.
    struct Conversation {
        QUuid token;
        CorvelAssistantCancellation cancellation;
    };

    void buildHeader(QVBoxLayout* root);
    void buildContextArea(QVBoxLayout* root);
    void buildTranscript(QVBoxLayout* root);
    void buildComposer(QVBoxLayout* root);

    static CorvelAssistantProviderID savedProviderID();
    void switchProvider(CorvelAssistantProviderID provider);
    void refreshProviderState();
    // Parameters are taken by value because a coroutine outlives its caller's variables. The
    // shared pointer keeps the checked provider alive even if m_provider is exchanged while the
    // answer is awaited.
    QCoro::Task<> runProviderCheck(QUuid token, std::shared_ptr<CorvelAssistantProviding> provider,
                                   CorvelAssistantCancellation cancellation);
    void cancelProviderCheck();
    void setConnectionState(ConnectionState state, const QString& message = {});
    void rebuildModelMenu();
    void updateStatus();
    void updateContextOptions();
    void resetConversation();
    void scrollTranscriptToEnd();

    std::optional<QString> projectOverviewText() const;
    std::optional<QString> selectionText() const;
    bool currentFileIsActionable() const;
    QString fileName() const;

    // Prompt and attachments are copies, so clearing the composer during the wait does not change
    // what is sent. The coroutine holds only a plain pointer to the panel and does not keep it
    // alive, which matters after every suspension.
    QCoro::Task<> refreshContextThenSend(QUuid token, QString prompt, QList<CorvelAssistantAttachment> attachments);
    void send(const QString& prompt, const QList<CorvelAssistantAttachment>& attachments);
    // A QCoro task runs at once up to its first suspension, so m_conversation must already hold
    // this token when the call is made. Request and model are copies: a model picked during the
    // reply affects only later requests.
    QCoro::Task<> runConversation(QUuid token, CorvelAssistantCancellation cancellation,
                                  std::shared_ptr<CorvelAssistantProviding> provider,
                                  QList<CorvelAssistantMessage> request, QString model);
    // Ask this after every suspension and before touching shared state. If a request with token A
    // was replaced by one with token B, a late piece for A gets false; with no conversation at all
    // the answer is also false.
    bool isCurrentConversation(const QUuid& token) const { return m_conversation && m_conversation->token == token; }
    QLabel* appendTranscriptBubble(CorvelAssistantMessage::Role role, const QString& text);
    void appendTranscriptNotice(const QString& text);
    void appendTranscriptWidget(QWidget* widget);
    void appendResponseText(const QString& piece);
    void finishResponse();
    void stopResponse();
    void failResponse(const QString& message);
    void endTurn();
    // The context is passed in because m_context may have been refreshed since the request went
    // out. A proposal replaces the whole file, so it matters whether the model saw all of it.
    // applyAssistantEditProposal() later refuses an empty or unchanged replacement.
    void offerEditProposal(const QString& reply, const CorvelAssistantContext& context, bool includedCompleteFile);
    void offerProjectActionProposal(const QString& reply, const CorvelAssistantContext& context);
    QPushButton* makeReviewButton(const QString& title, const QString& toolTip, const QString& accessibleName);

    void refreshAttachmentViews();

    QCoro::Task<> presentAPIKeyEntry();
    // The provider is passed in, not read from m_provider on resuming, so the key stays tied to
    // the provider it was entered for even if the selection changes meanwhile.
    QCoro::Task<> applyKeyChoice(int choice, QString key, CorvelAssistantProviderID provider);
    void showAPIKeyNotSavedAlert(const QString& message);

    CorvelAssistantCredentialStore m_credentialStore;
    std::shared_ptr<CorvelAssistantProviding> m_provider;

    // The plain widget pointers own nothing; Qt deletes the widgets through their parents. They do
    // not notice a deletion, so these widgets have to last as long as the panel.
    CorvelAssistantDropView* m_root = nullptr;
    QLabel* m_statusDot = nullptr;
    CorvelElidedLabel* m_statusLabel = nullptr;
    QComboBox* m_providerPopUp = nullptr;
    QComboBox* m_modelPopUp = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QPushButton* m_setupButton = nullptr;
    QToolButton* m_newChatButton = nullptr;
    QWidget* m_contextStack = nullptr;
    CorvelElidedLabel* m_contextSummaryLabel = nullptr;
    QToolButton* m_contextDisclosureButton = nullptr;
    // Guarded pointers turn null when their widget is deleted, so context rows can be removed and
    // built again without leaving a dangling pointer.
    QPointer<QCheckBox> m_overviewBox;
    QPointer<QCheckBox> m_fileBox;
    QPointer<QCheckBox> m_selectionBox;
    QPointer<QLabel> m_projectLabel;
    QWidget* m_transcriptStack = nullptr;
    QVBoxLayout* m_transcriptLayout = nullptr;
    QScrollArea* m_transcriptScrollView = nullptr;
    QLabel* m_emptyTranscriptLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QWidget* m_attachmentStack = nullptr;
    QHBoxLayout* m_attachmentLayout = nullptr;
    QToolButton* m_attachmentButton = nullptr;
    QLineEdit* m_composerField = nullptr;
    QPushButton* m_sendButton = nullptr;

    CorvelAssistantContext m_context;
    ConnectionState m_connectionState = ConnectionState::checking;
    QString m_connectionMessage;
    QList<CorvelAssistantMessage> m_messages;
    QStringList m_availableModels;
    // The choices are kept here and not only in the check boxes, so they survive when the boxes
    // are deleted, and new boxes can be set from them.
    bool m_includeProjectOverview = true;
    bool m_includeCurrentFile = true;
    bool m_includeSelection = true;
    QList<CorvelAssistantAttachment> m_pendingAttachments;
    std::optional<QString> m_attachmentError;
    bool m_isContextExpanded = false;
    // What the last key read of a cloud provider found; none before one
    // ended, and after it failed.
    std::optional<bool> m_hasStoredKey;

    // Not optional, unlike the refresh token: it tells which check is the latest, not whether one
    // is running. Two null ids compare equal, so each check needs a freshly created one.
    QUuid m_connectionToken;
    std::optional<CorvelAssistantCancellation> m_connectionCancellation;
    std::optional<QUuid> m_contextRefreshToken;
    std::optional<Conversation> m_conversation;
    QPointer<QLabel> m_activeResponseLabel;
    // The reply's text is kept apart from its label, which is only weakly held, so losing the
    // label does not lose the text that proposals are read from.
    QString m_activeResponse;
    // Forms a pair with the attachments below. Change both together, or a retry would send one
    // message's text with another's files.
    std::optional<QString> m_lastSubmittedPrompt;
    QList<CorvelAssistantAttachment> m_lastSubmittedAttachments;
    // Proposal and button are independent: deleting the button clears only its pointer, and the
    // proposal stays pending until it is reset as well.
    std::optional<CorvelAssistantEditProposal> m_pendingEditProposal;
    QPointer<QPushButton> m_pendingEditButton;
    std::optional<CorvelAssistantProjectActionProposal> m_pendingProjectActionProposal;
    QPointer<QPushButton> m_pendingProjectActionButton;
    // A copy of what the running request was built from. applyAssistantEditProposal() answers
    // staleContent when a proposal's original text differs from the disk or the editor, so a
    // proposal has to start from the text the model was given.
    std::optional<CorvelAssistantContext> m_activeRequestContext;
    bool m_activeRequestIncludedCompleteFile = false;

    QPointer<CorvelAssistantKeyAlert> m_keyAlert;
    QPointer<QMessageBox> m_notSavedAlert;
    QPointer<QFileDialog> m_fileChooser;
    // Covers the waits before the key alert exists and after it has closed, when m_keyAlert is
    // null. It has to be reset on every way out, or key entry would count as running for good.
    bool m_keyEntryRunning = false;
};
