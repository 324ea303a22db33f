/*
 * Holds what the tester conversations window displays and changes it through coroutines that ask
 * the client, store the answer and announce it with changed(). The model may be destroyed during
 * an await, so these coroutines hold a QPointer and test it before touching members again. Two
 * counters settle overlapping work: m_stateGeneration keeps a load from overwriting a newer local
 * change, and m_loopGeneration retires load loops that were stopped. When the section changes,
 * sectionDidChange decides which conversation stays or becomes selected.
 */
#include "TesterChatModel.h"

#include "TevraTesterSupport.h"

#include <QCoro/QCoroFuture>

#include <QPointer>
#include <QTimer>

QString tevraTesterSectionTitle(TevraTesterConversationSection section)
{
    switch (section) {
    case TevraTesterConversationSection::active:
        return QStringLiteral("Active");
    case TevraTesterConversationSection::awaitingVerification:
        return QStringLiteral("Awaiting Verification");
    case TevraTesterConversationSection::archived:
        return QStringLiteral("Archived");
    }
    // Reached only by a value outside the enumerators; leaving out a default label lets the
    // compiler warn when a new section is not handled.
    return {};
}

QString tevraTesterSectionEmptyText(TevraTesterConversationSection section)
{
    switch (section) {
    case TevraTesterConversationSection::active:
        return QStringLiteral("No active conversations");
    case TevraTesterConversationSection::awaitingVerification:
        return QStringLiteral("No conversations awaiting verification");
    case TevraTesterConversationSection::archived:
        return QStringLiteral("No archived conversations");
    }
    return {};
}

QString tevraTesterMessage(const TevraTesterError& error, const QString& fallback)
{
    const QString description = error.errorDescription();
    return description.isEmpty() ? fallback : description;
}

TesterChatModel::TesterChatModel(TevraTesterClient* client, std::optional<TevraTesterContext> context, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_context(std::move(context))
{
    // The timer has this object as its context, so destroying the model drops a pending callback.
    // A scheduler set by setScheduler need not do so, and the loop's callback therefore tests its
    // own pointer.
    m_scheduler = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, this, std::move(callback));
    };
}

TesterChatModel::~TesterChatModel() = default;

void TesterChatModel::emitChanged()
{
    Q_EMIT changed();
}

// The pointer refers into m_tickets, so it must not be kept across an await or a change of the
// list.
const TevraTesterTicket* TesterChatModel::ticket(const QUuid& id) const
{
    for (const TevraTesterTicket& ticket : m_tickets)
        if (ticket.id == id)
            return &ticket;
    return nullptr;
}

void TesterChatModel::startLoading()
{
    if (m_loopRunning)
        return;
    // Set before the call, because a QCoro task starts running at once and runLoadLoop compares
    // both the flag and the generation. The returned task can be dropped; the coroutine carries on
    // without it.
    m_loopRunning = true;
    runLoadLoop(++m_loopGeneration);
}

void TesterChatModel::stopLoading()
{
    m_loopRunning = false;
    // A load in progress is not cancelled and may still publish; only its successor is prevented.
    // Start, stop, start gives generations 1, 2, 3: the first loop then finds the flag true again,
    // but 1 differs from 3, so it ends and a single loop remains.
    ++m_loopGeneration;
}

QCoro::Task<> TesterChatModel::runLoadLoop(quint64 generation)
{
    // Load at once, then 30 seconds after each load of the loop ended, until
    // the window hides (a later show starts a new loop).
    const QPointer<TesterChatModel> self(this);
    co_await load();
    if (!self || !m_loopRunning || m_loopGeneration != generation)
        co_return;
    // The wait begins after the load ended, so a load of 5 seconds puts the starts 35 seconds
    // apart and loads of one loop do not overlap.
    m_scheduler(loadInterval, [self, generation] {
        // Tested again because the window may have been hidden, or hidden and shown again, during
        // the wait.
        if (self && self->m_loopRunning && self->m_loopGeneration == generation)
            self->runLoadLoop(generation);
    });
}

QCoro::Task<> TesterChatModel::load()
{
    const QPointer<TesterChatModel> self(this);
    TevraTesterClient* client = m_client;
    // Read before the first await, so that a change made during any of the awaits below is noticed
    // at step 7.
    const quint64 startedAt = m_stateGeneration;
    // Dereferences self, so it may only be called after the pointer was tested. The lists stay as
    // they were; only the waiting state gives way to the form, so that the pane does not wait on
    // after a failed first load. loadFinished is emitted here as well as on success.
    auto fail = [self](const TevraTesterError& error) {
        self->m_loadError = tevraTesterMessage(error, QStringLiteral("Tester conversations could not be loaded."));
        if (self->m_selection.kind == TesterChatSelection::Kind::loading)
            self->m_selection = TesterChatSelection::newConversation();
        self->emitChanged();
        Q_EMIT self->loadFinished();
    };

    // 1. Whether the diagnostic log may go along; a failure only says no.
    const auto canAttach = co_await client->canAttachDiagnosticLogs();
    if (!self)
        co_return;
    m_includesDiagnosticLogs = canAttach.value_or(false);
    emitChanged();

    // 2. The tester's name; without one, a random one and the first prompt.
    const auto stored = co_await client->testerName();
    if (!self)
        co_return;
    if (!stored) {
        fail(stored.error());
        co_return;
    }
    // The outer result says whether the question succeeded, the inner optional whether a name
    // exists. A name of white space alone counts as none.
    const QString trimmed = stored->has_value() ? tevraTesterTrimmed(**stored) : QString();
    if (!trimmed.isEmpty()) {
        m_testerName = trimmed;
    } else {
        const auto ensured = co_await client->ensureTesterName();
        if (!self)
            co_return;
        if (!ensured) {
            fail(ensured.error());
            co_return;
        }
        m_testerName = *ensured;
        // A prompt that is already open keeps the text being typed in it; only a closed one is
        // filled and opened.
        if (!m_isTesterNamePromptPresented) {
            m_testerNameDraft = *ensured;
            m_isFirstTesterNamePrompt = true;
            m_isTesterNamePromptPresented = true;
        }
    }
    emitChanged();

    // 3.-4. The history and the unsent drafts.
    const auto history = co_await client->history();
    if (!self)
        co_return;
    if (!history) {
        fail(history.error());
        co_return;
    }
    const auto drafts = co_await client->pendingDrafts();
    if (!self)
        co_return;
    // The history is already fetched at this point but not yet stored, so a failure here leaves
    // the earlier list and draft together.
    if (!drafts) {
        fail(drafts.error());
        co_return;
    }

    // 5. Unread marks, one question per conversation; a failure is "read".
    QSet<QUuid> unread;
    // The questions go out one after another, so the load takes longer as the history grows.
    // Nothing is published until the last answer is in.
    for (const TevraTesterTicket& ticket : *history) {
        const auto answer = co_await client->isUnread(ticket);
        if (!self)
            co_return;
        if (answer.value_or(false))
            unread.insert(ticket.id);
    }
    // 6. The conversation on screen is never marked.
    if (m_selection.isTicket())
        unread.remove(m_selection.id);

    // 7. Publish, unless an action changed the list or the draft since this
    // load began: its copies are older than what the window holds.
    if (m_stateGeneration == startedAt) {
        // If the load began at generation 4 and a rename was stored meanwhile, the counter is 5
        // and all three fetched values are dropped; a later load brings them up to date.
        m_tickets = *history;
        m_unreadIDs = unread;
        m_pendingDraft = drafts->isEmpty() ? std::nullopt : std::optional<TevraTesterDraft>(drafts->first());
    }
    // Cleared even when the lists were not published, since the questions themselves succeeded.
    m_loadError.reset();

    // 8. What the detail pane shows now.
    switch (m_selection.kind) {
    case TesterChatSelection::Kind::ticket:
        if (const TevraTesterTicket* shown = ticket(m_selection.id)) {
            // The loaded copy may have moved to another section; the list follows the open
            // conversation there instead of losing it.
            m_selectedSection = shown->conversationSection();
        } else if (!m_tickets.isEmpty()) {
            m_selection = TesterChatSelection::ticket(m_tickets.first().id);
        } else {
            m_selection = TesterChatSelection::newConversation();
        }
        break;
    case TesterChatSelection::Kind::newConversation:
        break;
    case TesterChatSelection::Kind::loading: {
        // The form is the default and stays when an unsent draft exists, so that the draft is in
        // view. Otherwise the first conversation of the selected section replaces it, if there is
        // one.
        m_selection = TesterChatSelection::newConversation();
        if (!m_pendingDraft) {
            for (const TevraTesterTicket& ticket : std::as_const(m_tickets)) {
                if (ticket.conversationSection() == m_selectedSection) {
                    m_selection = TesterChatSelection::ticket(ticket.id);
                    break;
                }
            }
        }
        break;
    }
    }
    // Also the conversation the first load has just opened: it is on screen.
    if (m_selection.isTicket())
        m_unreadIDs.remove(m_selection.id);
    emitChanged();
    Q_EMIT loadFinished();
}

QCoro::Task<> TesterChatModel::refresh()
{
    // Further calls return at once while a refresh is running. The flag covers refreshes only, not
    // the loads of the loop.
    if (m_isRefreshing)
        co_return;
    const QPointer<TesterChatModel> self(this);
    m_isRefreshing = true;
    emitChanged();
    co_await load();
    if (!self)
        co_return;
    m_isRefreshing = false;
    emitChanged();
}

// Keeps the ticket's place in the list and never inserts one. An unknown id leaves the counter
// alone, so a running load may still publish. Nothing is announced here; the callers emit
// changed() after their remaining steps.
void TesterChatModel::replace(const TevraTesterTicket& updated)
{
    for (TevraTesterTicket& ticket : m_tickets) {
        if (ticket.id == updated.id) {
            ticket = updated;
            ++m_stateGeneration;
            return;
        }
    }
}

QCoro::Task<> TesterChatModel::renameConversation()
{
    if (!m_renamingTicket)
        co_return;
    const QPointer<TesterChatModel> self(this);
    // Copied out because the prompt closes before the client answers, and another rename may begin
    // in the meantime. A failure is reported in m_loadError and does not reopen the prompt.
    const TevraTesterTicket ticket = *m_renamingTicket;
    const QString title = m_renameDraft;
    m_renamingTicket.reset();
    emitChanged();
    const auto renamed = co_await m_client->rename(ticket.id, title);
    if (!self)
        co_return;
    if (renamed) {
        replace(*renamed);
        m_loadError.reset();
    } else {
        m_loadError = tevraTesterMessage(renamed.error(), QStringLiteral("The conversation could not be renamed."));
    }
    emitChanged();
}

QCoro::Task<> TesterChatModel::saveTesterName()
{
    const QPointer<TesterChatModel> self(this);
    QString name = tevraTesterTrimmed(m_testerNameDraft);
    if (name.isEmpty()) {
        const auto id = co_await m_client->testerID();
        if (!self)
            co_return;
        if (!id) {
            m_loadError = tevraTesterMessage(id.error(), QStringLiteral("The tester name could not be saved."));
            emitChanged();
            co_return;
        }
        // An empty name is replaced, not refused: an identifier starting with 1a2b3c4d gives
        // "Tester-1A2B3C". The same identifier gives the same name each time.
        name = QStringLiteral("Tester-") + id->toString(QUuid::WithoutBraces).remove(u'-').left(6).toUpper();
    }
    const auto saved = co_await m_client->setTesterName(name);
    if (!self)
        co_return;
    // On failure the prompt stays open with its draft, and m_testerName keeps the earlier name,
    // because both change only after the client has accepted the new one.
    if (!saved) {
        m_loadError = tevraTesterMessage(saved.error(), QStringLiteral("The tester name could not be saved."));
        emitChanged();
        co_return;
    }
    m_testerName = name;
    m_testerNameDraft = name;
    m_isTesterNamePromptPresented = false;
    m_isFirstTesterNamePrompt = false;
    m_loadError.reset();
    emitChanged();
}

void TesterChatModel::setSelectionAndSection(const TesterChatSelection& selection,
                                             TevraTesterConversationSection section)
{
    const bool sectionChanged = section != m_selectedSection;
    m_selectedSection = section;
    m_selection = selection;
    // The rule keeps this selection when the list holds it in that section.
    if (sectionChanged)
        sectionDidChange(section);
}

// The ticket is taken by value because a reference could dangle once the coroutine is suspended.
// The result is empty both when the client fails and when the model is gone.
QCoro::Task<std::optional<TevraTesterTicket>> TesterChatModel::setTesterStatus(TevraTesterTicket ticket,
                                                                                 TevraTesterUserStatus status)
{
    const QPointer<TesterChatModel> self(this);
    const auto updated = co_await m_client->setTesterStatus(ticket.id, status);
    if (!self)
        co_return std::nullopt;
    if (!updated) {
        m_loadError =
            tevraTesterMessage(updated.error(), QStringLiteral("The conversation status could not be changed."));
        emitChanged();
        co_return std::nullopt;
    }
    replace(*updated);
    // The selection follows the conversation, whether or not the list holds it.
    m_selectedSection = updated->conversationSection();
    m_selection = TesterChatSelection::ticket(updated->id);
    m_loadError.reset();
    emitChanged();
    co_return *updated;
}

QCoro::Task<> TesterChatModel::didSend(TevraTesterReceipt receipt)
{
    const QPointer<TesterChatModel> self(this);
    const auto sent = co_await m_client->ticket(receipt.ticketID);
    if (!self)
        co_return;
    if (sent) {
        if (ticket(sent->id))
            replace(*sent);
        else {
            // A new conversation goes to the top before the full load, so it appears early.
            // Counting up keeps a load already under way, whose history may lack it, from removing
            // it again; the load started below reads the new count and can publish.
            m_tickets.prepend(*sent);
            ++m_stateGeneration;
        }
        emitChanged();
    }
    co_await load();
    if (!self)
        co_return;
    // Set after the load, whose step 8 may choose another selection when the history does not hold
    // this ticket. A failed load does not prevent it either.
    m_selectedSection = TevraTesterConversationSection::active;
    m_selection = TesterChatSelection::ticket(receipt.ticketID);
    emitChanged();
}

void TesterChatModel::update(const TevraTesterTicket& updated)
{
    // Must come first: sectionDidChange reads the sections from m_tickets, and with the old copy
    // the open conversation would seem to lie outside its new section.
    replace(updated);
    const TevraTesterConversationSection section = updated.conversationSection();
    if (section != m_selectedSection) {
        m_selectedSection = section;
        sectionDidChange(section);
    }
    emitChanged();
}

QList<TevraTesterTicket> TesterChatModel::visibleTickets() const
{
    QList<TevraTesterTicket> visible;
    // Trimmed, so a search of blanks alone filters nothing.
    const QString query = tevraTesterTrimmed(m_searchText);
    for (const TevraTesterTicket& ticket : m_tickets) {
        if (ticket.conversationSection() != m_selectedSection)
            continue;
        if (!query.isEmpty() && !matchesSearch(ticket, query))
            continue;
        visible.append(ticket);
    }
    return visible;
}

// The parts are joined with spaces, so a match may span two of them: title "Login" and text
// "fails" are found by "login fails". An empty query would match every ticket; visibleTickets does
// not pass one.
bool TesterChatModel::matchesSearch(const TevraTesterTicket& ticket, const QString& query)
{
    QStringList parts{ticket.title};
    if (ticket.text)
        parts.append(*ticket.text);
    if (ticket.textPreview)
        parts.append(*ticket.textPreview);
    if (ticket.messages) {
        QStringList texts;
        for (const TevraTesterMessage& message : *ticket.messages)
            texts.append(message.text);
        parts.append(texts.join(u' '));
    }
    // Letter case is ignored; accents still count.
    return parts.join(u' ').contains(query, Qt::CaseInsensitive);
}

QString TesterChatModel::emptyListText() const
{
    // The order matters: an empty list is reported as such even during a search, and a search
    // without hits comes before the section's own text.
    if (m_tickets.isEmpty())
        return QStringLiteral("No conversations yet");
    if (!tevraTesterTrimmed(m_searchText).isEmpty())
        return QStringLiteral("No matching conversations");
    return tevraTesterSectionEmptyText(m_selectedSection);
}

void TesterChatModel::select(const TevraTesterTicket& ticket)
{
    m_selection = TesterChatSelection::ticket(ticket.id);
    // Removes only the local mark. The next load asks the client again and exempts this
    // conversation only while it is still selected.
    m_unreadIDs.remove(ticket.id);
    emitChanged();
}

void TesterChatModel::beginRename(const TevraTesterTicket& ticket)
{
    m_renameDraft = ticket.title;
    // A full copy, so a load that replaces the list while the prompt is open does not affect it.
    m_renamingTicket = ticket;
    emitChanged();
}

void TesterChatModel::cancelRename()
{
    m_renamingTicket.reset();
    emitChanged();
}

void TesterChatModel::changeTesterName()
{
    // Starts from the stored name, so text left over from a dismissed prompt does not return.
    m_testerNameDraft = m_testerName.value_or(QString());
    m_isFirstTesterNamePrompt = false;
    m_isTesterNamePromptPresented = true;
    emitChanged();
}

void TesterChatModel::dismissTesterNamePrompt()
{
    m_isTesterNamePromptPresented = false;
    emitChanged();
}

void TesterChatModel::startNewConversation()
{
    // The form stays: the Active section is shown without its rule picking
    // the section's first conversation over it.
    m_selectedSection = TevraTesterConversationSection::active;
    m_selection = TesterChatSelection::newConversation();
    emitChanged();
}

void TesterChatModel::setSelectedSection(TevraTesterConversationSection section)
{
    // Choosing the current section again must not run the rule below, which would replace an open
    // new-conversation form with the section's first conversation.
    if (section == m_selectedSection)
        return;
    m_selectedSection = section;
    sectionDidChange(section);
    emitChanged();
}

// Keeps a selected conversation that belongs to the section, otherwise takes the first one that
// does, in list order. With A archived and B and C active, a change to active keeps C if it was
// selected, but turns A or the form into B. It neither sets m_selectedSection nor emits changed();
// the callers do both.
void TesterChatModel::sectionDidChange(TevraTesterConversationSection section)
{
    if (m_selection.isTicket()) {
        if (const TevraTesterTicket* shown = ticket(m_selection.id); shown && shown->conversationSection() == section)
            return;
    }
    for (const TevraTesterTicket& candidate : std::as_const(m_tickets)) {
        if (candidate.conversationSection() == section) {
            m_selection = TesterChatSelection::ticket(candidate.id);
            return;
        }
    }
    // The section holds no conversation, so the form is shown instead of one from another section.
    m_selection = TesterChatSelection::newConversation();
}

void TesterChatModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    // Only the visible list narrows; the selection stays, even when the open conversation no
    // longer matches.
    m_searchText = text;
    emitChanged();
}

void TesterChatModel::setPendingDraft(const std::optional<TevraTesterDraft>& draft)
{
    m_pendingDraft = draft;
    // Without this, a load begun before the edit could bring back a draft that was just changed or
    // cleared.
    ++m_stateGeneration;
    emitChanged();
}

#include "moc_TesterChatModel.cpp"
