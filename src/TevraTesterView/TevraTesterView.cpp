/*
 * Builds the support chat: a toolbar above a splitter that holds the conversation list and a
 * detail pane, all working on one TesterChatModel owned by the outer view. User actions go to the
 * model, and its changed signal comes back to syncChrome, the detail pane's rebuild and the
 * new-conversation form's refresh, which read the model again and adjust their widgets. These
 * three run on every change and so must bear being repeated without losing what is being typed.
 * Sending and discarding are coroutines that can outlast the widget that started them, so they
 * hold guarded pointers and test them after each wait.
 */
#include "TevraTesterViews.h"

#include "TevraTesterPresenter.h"
#include "TevraTesterPrompts.h"
#include "TevraTesterSupport.h"

#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelWidgetRetirement.h"

#include <QCoro/QCoroFuture>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace TevraTesterLook;

// Lays out two alternatives below the header and hint: the composer, and the panel for a message
// that was prepared but not sent. refresh() shows one of them, depending on whether the model
// holds a pending draft.
TevraTesterNewConversationView::TevraTesterNewConversationView(TesterChatModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new TevraTesterDetailHeader(this);
    header->setContent({QStringLiteral("New conversation"), QStringLiteral("Messages go to the support team."),
                        std::nullopt, std::nullopt, std::nullopt, false, {}});
    layout->addWidget(header);
    layout->addWidget(divider(this));

    auto* empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(symbolLabel(QStringLiteral("bubble.left.and.text.bubble.right"), 34, tertiary(this), empty), 0,
                           Qt::AlignHCenter);
    auto* hint = plainLabel(
        QStringLiteral("Describe what happened. Add screenshots, videos, files, or logs if they help."), empty);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(380);
    hint->setFont(scaledFont(hint->font(), 11));
    setTextColour(hint, secondary(this));
    emptyLayout->addWidget(hint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    layout->addWidget(empty, 1);

    m_composer = new TevraTesterComposer(QStringLiteral("Message support"), true, this);
    layout->addWidget(m_composer);

    m_unsent = new QWidget(this);
    // A plain child widget does not paint its own Window colour without this, and the tint set
    // below would not show.
    m_unsent->setAutoFillBackground(true);
    QPalette unsentPalette = m_unsent->palette();
    // The tint is blended into an opaque colour first: with black text on a white window, 3
    // percent gives about 247 of 255 per channel.
    unsentPalette.setColor(QPalette::Window, TevraTesterLook::over(unsentPalette.color(QPalette::Window), primary(this, 0.03)));
    m_unsent->setPalette(unsentPalette);
    auto* unsentLayout = new QVBoxLayout(m_unsent);
    unsentLayout->setContentsMargins(16, 16, 16, 16);
    unsentLayout->setSpacing(10);
    // The row starts without text; refresh() fills the label received through the last but one
    // argument and shows or hides the whole row.
    m_unsentError =
        symbolLine(QStringLiteral("exclamationmark.triangle.fill"), {}, red(), 10, &m_unsentErrorText, m_unsent);
    unsentLayout->addWidget(m_unsentError);
    QLabel* unsentHeading = nullptr;
    auto* heading = symbolLine(QStringLiteral("exclamationmark.circle"), QStringLiteral("Unsent message"), primary(this),
                               11, &unsentHeading, m_unsent);
    unsentHeading->setFont(scaledFont(unsentHeading->font(), 11, true));
    unsentLayout->addWidget(heading);
    m_unsentTitle = plainLabel(QString(), m_unsent);
    m_unsentTitle->setWordWrap(true);
    m_unsentTitle->setFont(scaledFont(m_unsentTitle->font(), 10));
    // Room for two lines and one spare pixel: a line spacing of 16 allows 33. The metrics come
    // from the label's font, so this has to follow setFont().
    m_unsentTitle->setMaximumHeight(QFontMetrics(m_unsentTitle->font()).lineSpacing() * 2 + 1);
    setTextColour(m_unsentTitle, secondary(this));
    unsentLayout->addWidget(m_unsentTitle);
    auto* buttons = new QHBoxLayout;
    m_discard = new QPushButton(QStringLiteral("Discard"), m_unsent);
    // Inside a QDialog push buttons are auto-default, and Return could then press Discard or
    // Retry.
    m_discard->setAutoDefault(false);
    QPalette destructive = m_discard->palette();
    destructive.setColor(QPalette::ButtonText, red());
    m_discard->setPalette(destructive);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_unsent);
    m_retry->setAutoDefault(false);
    m_retry->setDefault(false);
    buttons->addWidget(m_discard);
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    unsentLayout->addLayout(buttons);
    layout->addWidget(m_unsent);

    // The drop works on the composer's attachment list through these callbacks. Files are refused
    // while a draft is pending, because a retry submits that draft and not the composer's content,
    // and while a message is being sent.
    m_drop = new TevraTesterFileDrop(
        this, {[this] { return m_composer->attachments(); },
               [this](const QList<QUrl>& urls) { m_composer->setAttachments(urls); },
               [this](const std::optional<QString>& message) {
                   // Receives an error or nothing, so a drop without an error also clears the
                   // message of an earlier one.
                   m_errorMessage = message;
                   refresh();
               },
               [this] { return m_model && !m_model->pendingDraft() && !m_isSending; },
               [this] { return maximumAttachments(); }});
    connect(m_drop, &TevraTesterFileDrop::targetedChanged, m_composer, &TevraTesterComposer::setDropTargeted);
    connect(m_composer, &TevraTesterComposer::sendRequested, this, [this] { send(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { send(); });
    connect(m_discard, &QPushButton::clicked, this, [this] {
        // The draft is tested again at the click, since dereferencing an empty optional is
        // undefined.
        if (m_model && m_model->pendingDraft())
            discardPendingDraft(*m_model->pendingDraft());
    });
    connect(model, &TesterChatModel::changed, this, &TevraTesterNewConversationView::refresh);
    refresh();
}

void TevraTesterNewConversationView::refresh()
{
    if (!m_model)
        return;
    const auto& draft = m_model->pendingDraft();
    // Exactly one of the two is visible. The composer is only hidden, so its text and attachments
    // are still there if the draft is discarded.
    m_composer->setVisible(!draft);
    m_unsent->setVisible(draft.has_value());
    m_composer->setIncludesDiagnosticLogs(m_model->includesDiagnosticLogs());
    m_composer->setSending(m_isSending);
    // The message goes to the composer and to the unsent panel alike; whichever is visible shows
    // it.
    m_composer->setErrorMessage(m_errorMessage);
    m_unsentError->setVisible(m_errorMessage.has_value());
    m_unsentErrorText->setText(m_errorMessage.value_or(QString()));
    m_unsentTitle->setText(draft ? draft->title : QString());
    m_retry->setText(m_isSending ? QStringLiteral("Sending\u2026") : QStringLiteral("Retry"));
    m_retry->setEnabled(!m_isSending);
    m_discard->setEnabled(!m_isSending);
    Q_EMIT stateChanged();
}

// Works in two stages: prepare a draft from the composer, then submit it. A draft already pending,
// as on Retry, skips the first stage. The signal handlers drop the returned task and the coroutine
// runs on by itself, so failures are shown through m_errorMessage and not returned.
QCoro::Task<> TevraTesterNewConversationView::send()
{
    if (!m_model)
        co_return;
    const QPointer<TevraTesterNewConversationView> self(this);
    const QPointer<TesterChatModel> model = m_model;
    TevraTesterClient* client = model->client();
    m_isSending = true;
    // The error of an earlier attempt is removed before the first wait, so it does not stand
    // beside "Sending…".
    m_errorMessage.reset();
    refresh();
    // Uses `self` without a test, so it may be called only after the check that follows each wait,
    // or before the first one. Clearing m_isSending re-enables the buttons.
    auto fail = [self](const TevraTesterError& error) {
        self->m_errorMessage = tevraTesterMessage(error, QStringLiteral("The message could not be sent."));
        self->m_isSending = false;
        self->refresh();
    };
    std::optional<TevraTesterDraft> draft = model->pendingDraft();
    if (!draft) {
        // Read before the first wait: title and body come from the text as it was at the click.
        // The attachments are read later, after the log has been collected.
        const QString text = tevraTesterTrimmed(m_composer->text());
        const auto report = TevraTesterReport::make(tevraTesterDerivedTitle(text), text, std::nullopt, std::nullopt,
                                                    std::nullopt, TevraTesterPriority::p2);
        // A report that cannot be made, for whatever reason make() gives, ends the attempt before
        // anything has been asked of the client.
        if (!report) {
            fail(report.error());
            co_return;
        }
        const auto log = co_await client->diagnosticLogData(model->includesDiagnosticLogs());
        // While the coroutine was suspended the view may have been closed or the form replaced.
        // Members must not be touched before this test.
        if (!self || !model)
            co_return;
        if (!log) {
            fail(log.error());
            co_return;
        }
        const auto prepared = co_await client->prepare(*report, m_composer->attachments(), *log, model->context());
        if (!self || !model)
            co_return;
        if (!prepared) {
            fail(prepared.error());
            co_return;
        }
        draft = *prepared;
        // Stored before submitting, so that a failed submit leaves the draft in the model. The
        // form then offers Retry and Discard, and a retry submits this same draft without
        // preparing a second one.
        model->setPendingDraft(draft);
    }
    const auto receipt = co_await client->submit(*draft);
    if (!self || !model)
        co_return;
    if (!receipt) {
        fail(receipt.error());
        co_return;
    }
    // Only a receipt gets this far. The draft is dropped and the composer emptied before
    // didSend(), so a form that stays in place starts blank.
    model->setPendingDraft(std::nullopt);
    m_composer->setText(QString());
    m_composer->setAttachments({});
    co_await model->didSend(*receipt);
    // didSend() can lead to another selection, upon which the detail pane retires this form. Only
    // the form itself is used from here on, so the model needs no further test.
    if (!self)
        co_return;
    m_isSending = false;
    refresh();
}

// The draft is taken by value: the coroutine keeps its own copy while the model's draft may be
// replaced or cleared during the wait.
QCoro::Task<> TevraTesterNewConversationView::discardPendingDraft(TevraTesterDraft draft)
{
    if (!m_model)
        co_return;
    const QPointer<TevraTesterNewConversationView> self(this);
    const QPointer<TesterChatModel> model = m_model;
    const auto discarded = co_await model->client()->discard(draft);
    if (!self || !model)
        co_return;
    if (!discarded) {
        // The draft stays in the model on failure, so the unsent panel remains and the user can
        // try again.
        m_errorMessage =
            tevraTesterMessage(discarded.error(), QStringLiteral("The unsent message could not be discarded."));
        refresh();
        co_return;
    }
    m_errorMessage.reset();
    model->setPendingDraft(std::nullopt);
    refresh();
}

TevraTesterDetailPane::TevraTesterDetailPane(TesterChatModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(model, &TesterChatModel::changed, this, &TevraTesterDetailPane::rebuild);
    rebuild();
}

// m_shown is the tag that makes the unchecked cast valid: whoever replaces m_content has to set
// m_shown to match. Callers get null while something else is shown.
TevraTesterConversationView* TevraTesterDetailPane::conversationView() const
{
    return m_shown == Shown::conversation ? static_cast<TevraTesterConversationView*>(m_content) : nullptr;
}

TevraTesterNewConversationView* TevraTesterDetailPane::newConversationView() const
{
    return m_shown == Shown::form ? static_cast<TevraTesterNewConversationView*>(m_content) : nullptr;
}

void TevraTesterDetailPane::show(QWidget* widget)
{
    // Shown from inside the old content's own actions (a sent form).
    corvelRetireWidget(m_content);
    m_content = widget;
    // The layout makes the pane the widget's parent, which is why rebuild() can create its
    // contents without one.
    layout()->addWidget(widget);
}

// Compares the model's selection with what is on screen and replaces the content only when the
// kind, or for tickets the id, differs. It runs on every model change, so building anew each time
// would restart the spinner and discard typed text.
void TevraTesterDetailPane::rebuild()
{
    if (!m_model)
        return;
    TesterChatModel* model = m_model;
    const TesterChatSelection selection = model->selection();
    switch (selection.kind) {
    case TesterChatSelection::Kind::loading:
        if (m_shown != Shown::spinner) {
            auto* holder = new QWidget;
            auto* centred = new QVBoxLayout(holder);
            centred->addWidget(new CorvelSpinner(holder), 0, Qt::AlignCenter);
            show(holder);
            m_shown = Shown::spinner;
        }
        return;
    case TesterChatSelection::Kind::newConversation:
        if (m_shown != Shown::form) {
            show(new TevraTesterNewConversationView(model));
            m_shown = Shown::form;
        }
        return;
    case TesterChatSelection::Kind::ticket:
        break;
    }
    // The selection holds only an id; the ticket it names may no longer be in the model.
    const TevraTesterTicket* ticket = model->ticket(selection.id);
    if (!ticket) {
        // The id is compared too, so a second missing conversation gets a notice of its own. If
        // the ticket turns up again, the conversation is built below, because m_shown is then
        // still `notice`.
        if (m_shown != Shown::notice || m_shownID != selection.id) {
            auto* notice = plainLabel(QStringLiteral("This conversation is no longer available."));
            notice->setAlignment(Qt::AlignCenter);
            setTextColour(notice, secondary(this));
            show(notice);
            m_shown = Shown::notice;
            m_shownID = selection.id;
        }
        return;
    }
    // Known by the ticket's id: another conversation starts afresh, a new
    // copy of the same one keeps what is being typed.
    if (m_shown == Shown::conversation && m_shownID == selection.id) {
        // The existing view takes the new ticket and the log setting in place.
        auto* view = conversationView();
        view->setIncludesDiagnosticLogs(model->includesDiagnosticLogs());
        view->setTicket(*ticket);
        return;
    }
    // The callbacks below are kept by the conversation view and run long after this call, so they
    // hold a guarded model pointer and a copy of the ticket, not the local raw pointers.
    const QPointer<TesterChatModel> guarded = model;
    const TevraTesterTicket shown = *ticket;
    auto onSetTesterStatus = [guarded, shown](TevraTesterUserStatus status)
        -> QCoro::Task<std::optional<TevraTesterTicket>> {
        // With the model gone there is no updated ticket to return.
        if (!guarded)
            co_return std::nullopt;
        co_return co_await guarded->setTesterStatus(shown, status);
    };
    auto onUpdate = [guarded](const TevraTesterTicket& updated) {
        if (guarded)
            guarded->update(updated);
    };
    show(new TevraTesterConversationView(model->client(), shown, model->includesDiagnosticLogs(),
                                         std::move(onSetTesterStatus), std::move(onUpdate)));
    m_shown = Shown::conversation;
    m_shownID = selection.id;
}

TevraTesterView::TevraTesterView(TevraTesterClient* client, std::optional<TevraTesterContext> context,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_model(new TesterChatModel(client, std::move(context), this))
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("TevraTesterView"));
    // The width covers both panes at their narrowest: 240 for the list and 480 for the detail pane
    // make 720, which leaves 40 for the splitter handle.
    setMinimumSize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* spacer = new QWidget(toolbar);
    // The expanding spacer takes the free width and pushes the search field and the refresh button
    // to the far end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_search = new QLineEdit(toolbar);
    m_search->setPlaceholderText(QStringLiteral("Search conversations"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    toolbar->addWidget(m_search);
    m_refresh = new QAction(CorvelSymbols::icon(QStringLiteral("arrow.clockwise"), 14, primary(this), secondary(this)),
                            QStringLiteral("Refresh conversations"), this);
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_refresh->setToolTip(plainToolTip(QStringLiteral("Refresh conversations")));
    toolbar->addAction(m_refresh);
    // Added to the view as well as to the toolbar: the shortcut's context covers a widget and its
    // children, so with the toolbar alone Ctrl+R would work only while the focus is inside the
    // toolbar.
    addAction(m_refresh);
    layout->addWidget(toolbar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_list = new TevraTesterListPane(m_model, m_splitter);
    m_list->setMinimumWidth(240);
    m_list->setMaximumWidth(340);
    m_detail = new TevraTesterDetailPane(m_model, m_splitter);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    // Extra width goes to the detail pane; the list keeps its width when the view grows.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 580});
    layout->addWidget(m_splitter, 1);

    m_renamePrompt = new TevraTesterRenamePrompt(this);
    m_namePrompt = new TevraTesterNamePrompt(this);

    connect(m_search, &QLineEdit::textChanged, m_model, &TesterChatModel::setSearchText);
    // The model is the context object here and below, so these connections end with it even if the
    // sender lives longer.
    connect(m_refresh, &QAction::triggered, m_model, [this] {
        if (!m_model->isRefreshing())
            m_model->refresh();
    });
    connect(m_renamePrompt, &TevraTesterRenamePrompt::draftEdited, m_model, &TesterChatModel::setRenameDraft);
    // Confirming does not hide the prompt. It stays open until the model no longer names a
    // renaming ticket and syncChrome() hides it.
    connect(m_renamePrompt, &TevraTesterRenamePrompt::confirmed, m_model, [this] { m_model->renameConversation(); });
    connect(m_renamePrompt, &TevraTesterRenamePrompt::cancelled, m_model, &TesterChatModel::cancelRename);
    connect(m_namePrompt, &TevraTesterNamePrompt::draftEdited, m_model, &TesterChatModel::setTesterNameDraft);
    connect(m_namePrompt, &QDialog::finished, m_model, [this] {
        // Any way of closing the dialog arrives here. The model is told only while it still
        // presents the prompt, so a close that follows the model's own decision is not reported
        // back as a dismissal.
        if (m_model->isTesterNamePromptPresented())
            m_model->dismissTesterNamePrompt();
    });
    connect(m_namePrompt, &TevraTesterNamePrompt::confirmed, m_model, [this] { m_model->saveTesterName(); });
    connect(m_model, &TesterChatModel::changed, this, &TevraTesterView::syncChrome);
    // Brings the toolbar and prompts in line with the model's initial state, before any change has
    // been signalled.
    syncChrome();
}

TevraTesterView::~TevraTesterView()
{
    // The model is a child and is deleted only later, in the base class destructor, so it can
    // still be used here. By then hideEvent() of this class would no longer be reached.
    m_model->stopLoading();
}

void TevraTesterView::syncChrome()
{
    const bool refreshing = m_model->isRefreshing();
    m_refresh->setText(refreshing ? QStringLiteral("Refreshing conversations") : QStringLiteral("Refresh conversations"));
    m_refresh->setEnabled(!refreshing);
    // Written only when different: setting the same text again would move the cursor while the
    // user types, and the comparison also ends the round trip from textChanged through the model
    // and back.
    if (m_search->text() != m_model->searchText())
        m_search->setText(m_model->searchText());

    if (m_model->renamingTicket()) {
        // The draft is filled in only when the prompt opens. Later changes, including those caused
        // by typing in the prompt, find it visible and leave the field alone. open() returns at
        // once, without an event loop of its own.
        if (!m_renamePrompt->isVisible()) {
            m_renamePrompt->setDraft(m_model->renameDraft());
            m_renamePrompt->open();
        }
    } else if (m_renamePrompt->isVisible()) {
        m_renamePrompt->hide();
    }
    if (m_model->isTesterNamePromptPresented()) {
        if (!m_namePrompt->isVisible()) {
            m_namePrompt->setFirstPrompt(m_model->isFirstTesterNamePrompt());
            m_namePrompt->setDraft(m_model->testerNameDraft());
            m_namePrompt->open();
        }
    } else if (m_namePrompt->isVisible()) {
        // hide() does not emit QDialog::finished, so taking the prompt away here does not run the
        // dismissal handler.
        m_namePrompt->hide();
    }
}

// Loading follows visibility: it starts here and stops in hideEvent() and the destructor. A view
// shown again after being hidden asks the model to start once more.
void TevraTesterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->startLoading();
}

void TevraTesterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->stopLoading();
}

void installTevraTesterView()
{
    // Registers a factory, so code that holds only the slot can create this view as a plain
    // QWidget. Context and callback are moved through into the new view, and `parent` owns it in
    // the usual Qt way.
    TevraTesterViewSlot::install([](TevraTesterClient* client, std::optional<TevraTesterContext> context,
                                    std::function<void()> onDismiss, QWidget* parent) -> QWidget* {
        return new TevraTesterView(client, std::move(context), std::move(onDismiss), parent);
    });
}

#include "moc_TevraTesterViews.cpp"
