#pragma once

#include "TevraTesterClient.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the detail pane shows: one conversation, the waiting state of the
// first load, or the form of a new conversation.
struct TesterChatSelection {
    enum class Kind { ticket, loading, newConversation };
    Kind kind = Kind::loading;
    QUuid id;

    static TesterChatSelection ticket(const QUuid& id) { return {Kind::ticket, id}; }
    static TesterChatSelection loading() { return {Kind::loading, {}}; }
    static TesterChatSelection newConversation() { return {Kind::newConversation, {}}; }
    bool isTicket() const { return kind == Kind::ticket; }
    bool operator==(const TesterChatSelection& other) const
    {
        return kind == other.kind && (kind != Kind::ticket || id == other.id);
    }
};

QString tevraTesterSectionTitle(TevraTesterConversationSection section);
QString tevraTesterSectionEmptyText(TevraTesterConversationSection section);
// The error's own sentence, else the operation's fixed one.
QString tevraTesterMessage(const TevraTesterError& error, const QString& fallback);

// The state of the tester conversations window and everything that changes
// it: the loads (at once on show, then 30 seconds after each ended, and on
// refresh), the actions on one conversation or on the tester's name, and the
// list's selection rules. The widgets only render it and call it. Client
// answers continue on the UI thread; a model that is gone takes none.
class TesterChatModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds loadInterval{30000};
    // Schedules `callback` once after `delay`; tests replace the clock.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

    TesterChatModel(TevraTesterClient* client, std::optional<TevraTesterContext> context, QObject* parent = nullptr);
    ~TesterChatModel() override;

    TevraTesterClient* client() const { return m_client; }
    const std::optional<TevraTesterContext>& context() const { return m_context; }
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    // State.
    const QList<TevraTesterTicket>& tickets() const { return m_tickets; }
    const QSet<QUuid>& unreadIDs() const { return m_unreadIDs; }
    TesterChatSelection selection() const { return m_selection; }
    const std::optional<TevraTesterDraft>& pendingDraft() const { return m_pendingDraft; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString>& testerName() const { return m_testerName; }
    QString testerNameDraft() const { return m_testerNameDraft; }
    bool isTesterNamePromptPresented() const { return m_isTesterNamePromptPresented; }
    bool isFirstTesterNamePrompt() const { return m_isFirstTesterNamePrompt; }
    const std::optional<TevraTesterTicket>& renamingTicket() const { return m_renamingTicket; }
    QString renameDraft() const { return m_renameDraft; }
    TevraTesterConversationSection selectedSection() const { return m_selectedSection; }
    QString searchText() const { return m_searchText; }
    bool includesDiagnosticLogs() const { return m_includesDiagnosticLogs; }

    // The first ticket with this id, or null.
    const TevraTesterTicket* ticket(const QUuid& id) const;
    QList<TevraTesterTicket> visibleTickets() const;
    static bool matchesSearch(const TevraTesterTicket& ticket, const QString& query);
    QString emptyListText() const;

    // The load loop: runs while the window is shown.
    void startLoading();
    void stopLoading();
    bool isLoadLoopRunning() const { return m_loopRunning; }

    QCoro::Task<> load();
    QCoro::Task<> refresh();
    QCoro::Task<> renameConversation();
    QCoro::Task<> saveTesterName();
    QCoro::Task<std::optional<TevraTesterTicket>> setTesterStatus(TevraTesterTicket ticket, TevraTesterUserStatus status);
    QCoro::Task<> didSend(TevraTesterReceipt receipt);
    void update(const TevraTesterTicket& ticket);
    void replace(const TevraTesterTicket& ticket);

    // The list's controls.
    void select(const TevraTesterTicket& ticket);
    void beginRename(const TevraTesterTicket& ticket);
    void changeTesterName();
    void startNewConversation();
    void setSelectedSection(TevraTesterConversationSection section);
    void sectionDidChange(TevraTesterConversationSection section);
    void setSearchText(const QString& text);

    // The prompts' bindings.
    void setRenameDraft(const QString& draft) { m_renameDraft = draft; }
    void cancelRename();
    void setTesterNameDraft(const QString& draft) { m_testerNameDraft = draft; }
    void dismissTesterNamePrompt();
    // The new-conversation view's binding to the unsent draft.
    void setPendingDraft(const std::optional<TevraTesterDraft>& draft);

Q_SIGNALS:
    // Any state above changed; the panes rebuild from it.
    void changed();
    void loadFinished();

private:
    void emitChanged();
    QCoro::Task<> runLoadLoop(quint64 generation);
    void setSelectionAndSection(const TesterChatSelection& selection, TevraTesterConversationSection section);

    TevraTesterClient* m_client;
    std::optional<TevraTesterContext> m_context;
    Scheduler m_scheduler;

    QList<TevraTesterTicket> m_tickets;
    QSet<QUuid> m_unreadIDs;
    TesterChatSelection m_selection;
    std::optional<TevraTesterDraft> m_pendingDraft;
    std::optional<QString> m_loadError;
    bool m_isRefreshing = false;
    std::optional<QString> m_testerName;
    QString m_testerNameDraft;
    bool m_isTesterNamePromptPresented = false;
    bool m_isFirstTesterNamePrompt = false;
    std::optional<TevraTesterTicket> m_renamingTicket;
    QString m_renameDraft;
    TevraTesterConversationSection m_selectedSection = TevraTesterConversationSection::active;
    QString m_searchText;
    bool m_includesDiagnosticLogs = false;

    // Each change of `tickets` or `pendingDraft` by an action counts up; a
    // load begun before such a change does not publish its older copies.
    quint64 m_stateGeneration = 0;
    bool m_loopRunning = false;
    quint64 m_loopGeneration = 0;
};
