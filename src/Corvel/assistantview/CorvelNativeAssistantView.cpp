/*
 * Draws a project window's assistant panel over a CorvelNativeAssistantModel: provider, model and
 * mode chips, the transcript, a review banner and the prompt composer. Clicks and typing call the
 * model, and the panel then follows the model's signals: `changed` runs refresh(), which rereads
 * the state and matches the cards to the entries, while `entryTextChanged` redraws one card so
 * that streaming stays cheap. Besides its widgets the panel keeps little of its own: the theme
 * ink, the last selected file and which reply was just copied. The constructor builds the widgets
 * before it calls applyInk() and refresh(), because both write to them. install() registers the
 * factories through which the model and the panel are made.
 */
#include "CorvelNativeAssistantView.h"

#include "CorvelAssistantAgentTools.h"
#include "CorvelAssistantChip.h"
#include "CorvelAssistantMarkdownView.h"
#include "CorvelAssistantReviewSheet.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelElidedLabel.h"
#include "CorvelNativeAssistantModel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelPanelHeader.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Role = CorvelAssistantMessage::Role;
using Entry = CorvelNativeAssistantModel::Entry;

// Gives the colour as style-sheet text, for widgets styled through CSS; code that paints or makes
// icons takes CorvelWhite::at() directly.
QString whiteCss(qreal opacity)
{
    return corvelStyleColour(CorvelWhite::at(opacity));
}

// The transparent background lets the tint of the card or banner underneath show through the
// label. The label belongs to `parent`, which deletes it.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, qreal opacity, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    made->setFont(CorvelChromeFonts::system(points, weight));
    made->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(whiteCss(opacity)));
    return made;
}

// The 6-point status dot: green exactly when connected.
class StatusDot : public QWidget {
public:
    using QWidget::QWidget;
    // Written directly by refresh(). Setting it does not repaint, so the writer has to call
    // update() afterwards.
    QColor colour = CorvelWhite::at(CorvelWhite::tertiary);
    QSize sizeHint() const override { return {6, 6}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }
};

}  // namespace

// One transcript entry.
class CorvelNativeAssistantView::Card : public QFrame {
public:
    // Builds the parts that last for the card's whole life; show() fills them. The card keeps the
    // entry's id and not a reference to the entry, because the model's list may change while the
    // card exists. The role is read once, here, so an entry that changed its role under the same
    // id would keep its old tint and heading.
    Card(CorvelNativeAssistantView& panel, const Entry& entry) : QFrame(panel.m_transcript), m_panel(panel), m_id(entry.id)
    {
        setObjectName(QStringLiteral("assistantCard"));
        const bool user = entry.role == Role::user;
        m_user = user;
        // Needs m_user to be set already, as the tint depends on it. m_markdown is still null at
        // this point, which setInk() checks for; the Markdown view gets the same ink through its
        // own constructor further down.
        setInk(panel.m_ink);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        layout->setSpacing(3);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(label(user ? QStringLiteral("You") : QStringLiteral("Assistant"), 9.5, QFont::DemiBold,
                                CorvelWhite::tertiary, this));
        m_stopped = label(QStringLiteral("Stopped"), 9.5, QFont::Medium, CorvelWhite::secondary, this);
        m_stopped->setToolTip(QStringLiteral("Generation was stopped; the answer may be incomplete"));
        header->addWidget(m_stopped);
        header->addStretch(1);
        m_copy = new QToolButton(this);
        m_copy->setObjectName(QStringLiteral("copyButton"));
        m_copy->setAutoRaise(true);
        m_copy->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 4px; padding: 3px; }")
                                  .arg(whiteCss(CorvelWhite::hover)));
        // Passes the id and lets the panel look the text up at the time of the click, so copying a
        // reply that is still streaming takes what has arrived so far.
        connect(m_copy, &QToolButton::clicked, this, [this] { m_panel.copyEntry(m_id); });
        header->addWidget(m_copy);
        layout->addLayout(header);
        m_outcome = textLabel(10.5, QFont::DemiBold);
        m_outcome->setObjectName(QStringLiteral("outcome"));
        layout->addWidget(m_outcome);
        // Both a Markdown body and a plain body are made for the card, and show() makes exactly
        // one of them visible.
        m_markdown = new CorvelAssistantMarkdownView(panel.m_ink, this);
        layout->addWidget(m_markdown);
        m_plain = textLabel(11, QFont::Normal);
        m_plain->setObjectName(QStringLiteral("plainBody"));
        // Without this, Qt's automatic format detection could render a prompt that contains
        // HTML-like text as rich text; here it appears as typed.
        m_plain->setTextFormat(Qt::PlainText);
        m_plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_plain);
    }

    // Fills the card from the entry and can be repeated at will. It hides QWidget::show() by name
    // and leaves the visibility of the card itself alone, so callers must hold a Card pointer to
    // reach it.
    void show(const Entry& entry, bool generating, bool copied)
    {
        m_stopped->setVisible(entry.wasStopped);
        const bool assistant = entry.role == Role::assistant;
        m_copy->setVisible(assistant && !entry.text.isEmpty());
        // Drawn again only when it changes: a streamed piece must stay cheap.
        if (m_shownCopied != copied) {
            // m_shownCopied starts empty, which differs from both true and false, so the first
            // call gets here and gives the button its icon, tooltip and accessible name.
            m_shownCopied = copied;
            m_copy->setIcon(CorvelSymbols::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                                9.5, copied ? connectedGreen : CorvelWhite::at(CorvelWhite::tertiary),
                                                CorvelWhite::at(CorvelWhite::tertiary)));
            const QString tip = copied ? QStringLiteral("Response copied") : QStringLiteral("Copy response");
            m_copy->setToolTip(tip);
            m_copy->setAccessibleName(tip);
        }
        m_outcome->setVisible(entry.editOutcome.has_value());
        m_outcome->setShownText(entry.editOutcome.value_or(QString()));
        std::optional<QString> markdown;
        QString plain;
        // Picks the body. A reply with text goes through visibleText(); if nothing visible is
        // left, the card says that the agent is working while the reply is generated, and
        // afterwards shows the edit outcome or a fixed sentence. An entry without text gets an
        // ellipsis, or the stopped message if it was stopped. What remains is the user's own text,
        // shown plain.
        if (assistant && !entry.text.isEmpty()) {
            const QString display = CorvelAssistantAgentToolRequest::visibleText(entry.text);
            if (!display.isEmpty()) {
                markdown = display;
            } else if (generating) {
                markdown = QStringLiteral("Agent is working…");
            } else {
                markdown = entry.editOutcome.value_or(QStringLiteral("No file changes were proposed."));
            }
        } else if (entry.text.isEmpty()) {
            plain = entry.wasStopped ? QStringLiteral("Stopped before any response arrived.") : QStringLiteral("…");
        } else {
            plain = entry.text;
        }
        m_markdown->setVisible(markdown.has_value());
        m_plain->setVisible(!markdown.has_value());
        if (markdown) {
            m_markdown->setMarkdown(*markdown);
        } else {
            m_plain->setShownText(plain);
        }
    }

    CorvelAssistantMarkdownView* markdownView() const { return m_markdown; }

    // The user's tint and the reply's code boxes follow the theme.
    void setInk(const CorvelInk& ink)
    {
        // The selector names the card's object name, so the background and rounding do not spread
        // to the labels and buttons inside it. A user card takes the theme's blue at 0.2 opacity;
        // a reply takes a faint white that does not depend on the theme.
        setStyleSheet(QStringLiteral("#assistantCard { background: %1; border-radius: 5px; }")
                          .arg(corvelStyleColour(m_user ? corvelFaded(ink.palette.blue, 0.2)
                                                        : CorvelWhite::at(CorvelWhite::hover))));
        if (m_markdown) {
            m_markdown->setInk(ink);
        }
    }

private:
    CorvelAssistantTextLabel* textLabel(qreal points, QFont::Weight weight)
    {
        auto* made = new CorvelAssistantTextLabel(this);
        made->setFont(CorvelChromeFonts::system(points, weight));
        made->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(whiteCss(CorvelWhite::primary)));
        made->setWordWrap(true);
        return made;
    }

    CorvelNativeAssistantView& m_panel;
    QUuid m_id;
    bool m_user = false;
    QLabel* m_stopped = nullptr;
    QToolButton* m_copy = nullptr;
    // The copied state that the button currently shows; empty until the first show().
    std::optional<bool> m_shownCopied;
    CorvelAssistantTextLabel* m_outcome = nullptr;
    CorvelAssistantMarkdownView* m_markdown = nullptr;
    CorvelAssistantTextLabel* m_plain = nullptr;
};

// Returns a reference to one shared function, so other code can assign the action that opens a
// provider's settings. It is empty until then, and the manage action tests it before calling.
std::function<void(CorvelAssistantProviderID)>& CorvelNativeAssistantView::openAIProviderSettings()
{
    static std::function<void(CorvelAssistantProviderID)> seam;
    return seam;
}

// The model comes from the workspace and is not made or owned here, so the conversation does not
// depend on this widget. The cast yields null if the workspace hands over another type, which the
// assertion reports in debug builds.
CorvelNativeAssistantView::CorvelNativeAssistantView(CorvelNativeWorkspaceModel& workspace, bool showsTitle,
                                                     QWidget* parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_model(qobject_cast<CorvelNativeAssistantModel*>(CorvelAssistantWorkspace::assistantModel(workspace))),
      m_ink{CorvelThemeManager::shared().palette()},
      m_showsTitle(showsTitle)
{
    Q_ASSERT(m_model);
    setObjectName(QStringLiteral("assistantPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showsTitle) {
        m_title = new CorvelPanelHeader(QStringLiteral("AI Assistant"), m_ink, true, this);
        layout->addWidget(m_title);
    }
    buildHeader(layout);

    m_transcript = new QWidget;
    m_transcriptLayout = new QVBoxLayout(m_transcript);
    m_transcriptLayout->setContentsMargins(8, 9, 8, 9);
    m_transcriptLayout->setSpacing(7);
    // This stretch stays the last item of the layout: syncCards() inserts cards at indices counted
    // from 0, in front of it, so a short conversation sits at the top.
    m_transcriptLayout->addStretch(1);
    m_scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_transcript, this);
    auto* transcriptArea = new QWidget(this);
    auto* stack = new QGridLayout(transcriptArea);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_scroll, 0, 0);
    m_emptyState = new QWidget(transcriptArea);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(14, 14, 14, 14);
    empty->setSpacing(3);
    empty->addStretch(1);
    auto* emptyTitle = label(QStringLiteral("Start a conversation"), 11.5, QFont::DemiBold, CorvelWhite::primary, m_emptyState);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText = label(QStringLiteral("Ask about the current project or file."), 10.5, QFont::Normal,
                            CorvelWhite::secondary, m_emptyState);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyTitle);
    empty->addWidget(emptyText);
    empty->addStretch(1);
    // The empty state shares a grid cell with the scroll view and lies over it. Ignoring the mouse
    // lets clicks and wheel turns reach the view below.
    m_emptyState->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_emptyState, 0, 0);
    layout->addWidget(transcriptArea, 1);

    m_banner = new QPushButton(this);
    m_banner->setObjectName(QStringLiteral("reviewBanner"));
    m_banner->setFlat(true);
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->setToolTip(QStringLiteral("Review the complete local diff before applying any project file"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(9, 7, 9, 7);
    bannerRow->setSpacing(6);
    auto* bannerIcon = new QLabel(m_banner);
    bannerIcon->setPixmap(CorvelSymbols::pixmap(QStringLiteral("doc.badge.gearshape"), 10.5,
                                                CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold,
                                                devicePixelRatioF()));
    m_bannerText = label(QString(), 10.5, QFont::DemiBold, CorvelWhite::primary, m_banner);
    auto* chevron = new QLabel(m_banner);
    chevron->setPixmap(CorvelSymbols::pixmap(QStringLiteral("chevron.right"), 10.5, CorvelWhite::at(CorvelWhite::primary),
                                             QFont::DemiBold, devicePixelRatioF()));
    bannerRow->addWidget(bannerIcon);
    bannerRow->addWidget(m_bannerText);
    bannerRow->addStretch(1);
    bannerRow->addWidget(chevron);
    // A push button takes its size hint from its own text and icon, which are unset here, and not
    // from the row laid out inside it. The height is therefore set by hand: the label's height
    // plus the row's top and bottom margins of 7 each.
    m_banner->setMinimumHeight(m_bannerText->sizeHint().height() + 14);
    connect(m_banner, &QPushButton::clicked, this, &CorvelNativeAssistantView::openReview);
    layout->addWidget(m_banner);

    buildComposer(layout);

    connect(m_model, &CorvelNativeAssistantModel::changed, this, &CorvelNativeAssistantView::refresh);
    connect(m_model, &CorvelNativeAssistantModel::entryTextChanged, this, &CorvelNativeAssistantView::refreshEntry);
    // Records the selection already in place, so that a first documentsChanged for the same file
    // does not clear a context notice.
    m_lastSelectedFile = workspace.selectedFileURL();
    connect(&workspace, &CorvelNativeWorkspaceModel::documentsChanged, this, [this] {
        if (!m_workspace) {
            return;
        }
        // The context notice is dropped when another file is selected. A signal that leaves the
        // selection as it was keeps the notice but still rewrites the file name below.
        if (m_workspace->selectedFileURL() != m_lastSelectedFile) {
            m_lastSelectedFile = m_workspace->selectedFileURL();
            m_model->setContextNotice(std::nullopt);
        }
        m_fileLabel->setText(m_workspace->selectedFileDisplayName());
    });
    CorvelNotificationCenter& notifications = CorvelNotificationCenter::defaultCenter();
    // Lists the models again, silently, when the application comes to the front. Unlike the timer
    // below, this is not switched on and off as the panel is shown and hidden.
    notifications.observe(CorvelNativeWorkspaceModel::applicationDidBecomeActiveNotification, this,
                          [this](const QVariantMap&) { m_model->refreshModels(true); });
    // Ten seconds between silent listings. showEvent() starts the timer and hideEvent() stops it,
    // so a hidden panel does not poll.
    m_silentRefresh.setInterval(10000);
    connect(&m_silentRefresh, &QTimer::timeout, this, [this] { m_model->refreshModels(true); });
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this, [this] {
        // m_ink is the panel's own copy of the palette and has to be replaced before the
        // restyling. refresh() must follow applyInk(), because the Send button's blue is set there
        // and not in applyInk().
        m_ink = CorvelInk{CorvelThemeManager::shared().palette()};
        applyInk();
        refresh();
    });
    applyInk();
    refresh();
}

// Reapplies the theme to widgets that already exist. The title is checked because it is made only
// when the panel was asked to show one; the chips, banner and prompt must exist by now. The cast
// to Card holds because syncCards() puts nothing else into m_cards.
void CorvelNativeAssistantView::applyInk()
{
    if (m_title) {
        m_title->setInk(m_ink);
    }
    for (CorvelAssistantChip* chip : {m_providerChip, m_modelChip, m_modeChip}) {
        chip->setInk(m_ink);
    }
    m_banner->setStyleSheet(QStringLiteral("#reviewBanner { background: %1; border: none; border-radius: 0px; }")
                                .arg(corvelStyleColour(corvelFaded(m_ink.palette.blue, 0.2))));
    m_prompt->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 8px; padding: 2px 6px; }")
                                .arg(whiteCss(CorvelWhite::primary), corvelStyleColour(m_ink.palette.panel),
                                     whiteCss(CorvelWhite::divider)));
    for (QWidget* card : std::as_const(m_cards)) {
        static_cast<Card*>(card)->setInk(m_ink);
    }
}

CorvelNativeAssistantView::~CorvelNativeAssistantView() = default;

CorvelAssistantReviewSheet* CorvelNativeAssistantView::reviewSheet() const
{
    return m_sheet;
}

void CorvelNativeAssistantView::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("assistantHeader"));
    header->setStyleSheet(QStringLiteral("#assistantHeader { border-bottom: 1px solid %1; }").arg(whiteCss(CorvelWhite::hairline)));
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(5);

    auto* first = new QHBoxLayout;
    first->setSpacing(5);
    m_providerChip = new CorvelAssistantChip(QString(), m_ink, QStringLiteral("Assistant provider"), true, header);
    auto* providers = new QMenu(m_providerChip);
    // The provider menu is filled once, here, whereas the model menu is refilled by refresh().
    // Each action captures its provider by value, since the loop variable is gone by the time of a
    // click.
    for (const CorvelAssistantProviderID provider : CorvelAssistantProviderID::offeredCases()) {
        providers->addAction(provider.displayName(), this, [this, provider] { m_model->selectProvider(provider); });
    }
    m_providerChip->setMenu(providers);
    m_modelChip = new CorvelAssistantChip(QString(), m_ink, QStringLiteral("Assistant model"), false, header);
    m_modelMenu = new QMenu(m_modelChip);
    m_modelChip->setMenu(m_modelMenu);
    first->addWidget(m_providerChip);
    first->addWidget(m_modelChip, 1);
    first->addStretch(0);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(5);
    m_modeChip = new CorvelAssistantChip(QString(), m_ink, QStringLiteral("Assistant mode"), true, header);
    auto* modes = new QMenu(m_modeChip);
    modes->addAction(QStringLiteral("Chat"), this, [this] { m_model->setMode(CorvelAssistantMode::chat); });
    modes->addAction(QStringLiteral("Agent"), this, [this] { m_model->setMode(CorvelAssistantMode::agent); });
    m_modeChip->setMenu(modes);
    second->addWidget(m_modeChip);

    m_actions = new QToolButton(header);
    m_actions->setObjectName(QStringLiteral("assistantActions"));
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setToolTip(QStringLiteral("Assistant actions"));
    m_actions->setAccessibleName(QStringLiteral("Assistant actions"));
    m_actions->setIcon(CorvelSymbols::icon(QStringLiteral("ellipsis"), 12, CorvelWhite::at(CorvelWhite::tertiary),
                                           CorvelWhite::at(CorvelWhite::tertiary)));
    m_actions->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 4px; padding: 4px; } "
                                            "QToolButton::menu-indicator { image: none; width: 0px; }")
                                 .arg(whiteCss(CorvelWhite::hover)));
    auto* actions = new QMenu(m_actions);
    const QColor item = CorvelWhite::at(CorvelWhite::primary);
    const QColor dim = CorvelWhite::at(CorvelWhite::tertiary);
    actions->addAction(CorvelSymbols::icon(QStringLiteral("plus.bubble"), 12, item, dim), QStringLiteral("New Conversation"),
                       this, [this] { m_model->startNewConversation(); });
    m_refreshAction = actions->addAction(CorvelSymbols::icon(QStringLiteral("arrow.clockwise"), 12, item, dim),
                                         QStringLiteral("Refresh Models"), this, [this] { m_model->refreshModels(false); });
    // The provider is looked up at the time of the click, so one action serves them all: Ollama
    // opens its surface in the right column, and another provider goes to the settings function,
    // or nowhere if none was assigned. The label is empty here because refresh() sets it to suit
    // the provider.
    m_manageAction = actions->addAction(QString(), this, [this] {
        if (m_model->providerID() == CorvelAssistantProviderID::ollama) {
            if (m_workspace) {
                m_workspace->showRightColumnSurface(CorvelRightColumnSurface::ollama);
            }
        } else if (openAIProviderSettings()) {
            openAIProviderSettings()(m_model->providerID());
        }
    });
    m_actions->setMenu(actions);
    second->addWidget(m_actions);
    second->addStretch(1);
    second->addSpacing(6);
    auto* dot = new StatusDot(header);
    dot->setFixedSize(6, 6);
    // StatusDot is local to this source file, so the member holds it under a base type and
    // refresh() casts it back to set the colour.
    m_statusDot = dot;
    second->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    m_statusText = new CorvelElidedLabel(header);
    m_statusText->setFont(CorvelChromeFonts::system(10));
    m_statusText->setColour(CorvelWhite::at(CorvelWhite::secondary));
    second->addWidget(m_statusText);
    rows->addLayout(second);
    layout->addWidget(header);
}

void CorvelNativeAssistantView::buildComposer(QVBoxLayout* layout)
{
    auto* composer = new QWidget(this);
    composer->setObjectName(QStringLiteral("assistantComposer"));
    composer->setStyleSheet(QStringLiteral("#assistantComposer { border-top: 1px solid %1; }").arg(whiteCss(CorvelWhite::hairline)));
    auto* column = new QVBoxLayout(composer);
    column->setContentsMargins(8, 7, 8, 7);
    column->setSpacing(6);
    m_notice = label(QString(), 10, QFont::Normal, CorvelWhite::secondary, composer);
    m_notice->setObjectName(QStringLiteral("contextNotice"));
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    m_prompt = new QPlainTextEdit(composer);
    m_prompt->setObjectName(QStringLiteral("assistantPrompt"));
    m_prompt->setPlaceholderText(QStringLiteral("Ask about Python or this project"));
    m_prompt->setFont(CorvelChromeFonts::system(11.5));
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab character into the prompt.
    m_prompt->setTabChangesFocus(true);
    m_prompt->installEventFilter(this);
    // Passes typing on to the model and fits the height for any change of text. m_updatingPrompt
    // is true while refresh() writes the model's text into the field, which keeps that text from
    // being sent straight back.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        fitPrompt();
        if (!m_updatingPrompt) {
            m_model->setPrompt(m_prompt->toPlainText());
        }
    });
    column->addWidget(m_prompt);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto* file = new CorvelElidedLabel(composer);
    file->setElideMode(Qt::ElideMiddle);
    file->setFont(CorvelChromeFonts::monospaced(9.5));
    file->setColour(CorvelWhite::at(CorvelWhite::tertiary));
    m_fileLabel = file;
    m_fileLabel->setText(m_workspace ? m_workspace->selectedFileDisplayName() : QString());
    bottom->addWidget(m_fileLabel, 1);
    bottom->addSpacing(6);
    m_send = new QPushButton(QStringLiteral("Send"), composer);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFont(CorvelChromeFonts::system(10, QFont::Medium));
    m_send->setToolTip(QStringLiteral("Send to the selected model"));
    m_send->setCursor(Qt::PointingHandCursor);
    connect(m_send, &QPushButton::clicked, this, &CorvelNativeAssistantView::sendPrompt);
    // Ctrl+Return (Command on macOS) works while the focus is in the panel or a child of it. A
    // shortcut does not go through the button, so the handler checks for itself that Send is
    // visible and enabled; during generation Send is hidden and the shortcut does nothing.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_send->isVisible() && m_send->isEnabled()) {
            sendPrompt();
        }
    });
    m_stop = new QPushButton(QStringLiteral("Stop"), composer);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setFont(CorvelChromeFonts::system(10, QFont::Medium));
    m_stop->setIcon(CorvelSymbols::icon(QStringLiteral("stop.fill"), 10, CorvelWhite::at(CorvelWhite::primary),
                                        CorvelWhite::at(CorvelWhite::tertiary)));
    m_stop->setToolTip(QStringLiteral("Stop generating the response"));
    m_stop->setAccessibleName(QStringLiteral("Stop generating"));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                                         "padding: 3px 10px; }")
                              .arg(whiteCss(CorvelWhite::primary), whiteCss(CorvelWhite::hover)));
    connect(m_stop, &QPushButton::clicked, this, [this] { m_model->stop(); });
    bottom->addWidget(m_send);
    bottom->addWidget(m_stop);
    column->addLayout(bottom);
    layout->addWidget(composer);
    fitPrompt();
}

void CorvelNativeAssistantView::fitPrompt()
{
    // One to five lines, then it scrolls.
    const QFontMetrics metrics(m_prompt->font());
    // Counts lines as wrapped on screen, not as line breaks. A line count of 0, which is left when
    // the viewport has no width yet, is raised to 1 by the clamp below.
    int lines = 0;
    if (m_prompt->document()->isEmpty() && !m_prompt->placeholderText().isEmpty()) {
        // The placeholder wraps as text would in a narrow column: it shows whole.
        const int width = m_prompt->viewport()->width() - int(m_prompt->document()->documentMargin() * 2);
        if (width > 0) {
            // The rectangle is given far more height than needed, so the width alone decides the
            // wrapping.
            const int height = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap,
                                                    m_prompt->placeholderText()).height();
            // Rounds up to whole lines: with a line spacing of 14, a height of 28 gives 41 / 14 =
            // 2 lines, and a height of 29 gives 42 / 14 = 3.
            lines = (height + metrics.lineSpacing() - 1) / metrics.lineSpacing();
        }
    } else {
        for (QTextBlock block = m_prompt->document()->begin(); block.isValid(); block = block.next()) {
            // A block that has not been laid out yet can report no lines; it still counts as one,
            // as does an empty paragraph.
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        }
    }
    // Has to come before the clamp, after which the count cannot exceed 5. Six lines thus give a
    // field five lines tall with a scroll bar when needed.
    m_prompt->setVerticalScrollBarPolicy(lines > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, 5);
    // Space around the text: the document margin on both sides, 2 pixels of padding above and
    // below, and a 1-pixel border twice. The last two repeat the prompt's style sheet in
    // applyInk() and must change with it. With Qt's default margin of 4 this is 8 + 4 + 2 = 14, so
    // at a line spacing of 14 one line makes 28 pixels and five make 84; at a spacing of 12 one
    // line makes 26 and is raised to 27.
    const int chrome = int(m_prompt->document()->documentMargin() * 2) + 2 * 2 + 2;
    const int height = std::max(27, lines * metrics.lineSpacing() + chrome);
    if (m_prompt->height() != height) {
        m_prompt->setFixedHeight(height);
    }
}

// Watches the prompt field for two things: a change of width, and Return. Other events pass
// through untouched.
bool CorvelNativeAssistantView::eventFilter(QObject* watched, QEvent* event)
{
    // A new width wraps the lines (or the placeholder) anew.
    if (watched == m_prompt && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width()) {
        // The filter sees the resize before the field has handled it, so the lines are still
        // wrapped to the old width; the queued call measures them afterwards. Changes of height
        // alone are left out by the test above, as fitPrompt() causes those itself.
        QMetaObject::invokeMethod(this, &CorvelNativeAssistantView::fitPrompt, Qt::QueuedConnection);
    }
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Return falls through and starts a new line, and Ctrl+Return is left to the
        // shortcut. The numeric keypad's Enter counts as Return.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            // Return submits; the model refuses what it cannot send.
            if (m_workspace) {
                m_model->send(*m_workspace);
            }
            // Consumes the key even if the model sent nothing, so Return does not add an empty
            // line to the prompt.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shared by the Send button and the shortcut. No text is passed, because the model's prompt has
// followed the field on every change.
void CorvelNativeAssistantView::sendPrompt()
{
    if (m_workspace) {
        m_model->send(*m_workspace);
    }
}

// Copies the model's whole state into the widgets. It runs on every `changed`, so it must stay
// repeatable and must not write to the model, which could signal again.
void CorvelNativeAssistantView::refresh()
{
    const CorvelNativeAssistantModel& model = *m_model;
    m_providerChip->setTitle(model.providerID().displayName());
    m_modelChip->setTitle(model.selectedModel().isEmpty() ? QStringLiteral("No model") : model.selectedModel());
    m_modelChip->setEnabled(!model.models().isEmpty());
    // Clearing deletes the old actions that the menu owns. The new ones capture the name by value,
    // because the model may replace its list before one is chosen.
    m_modelMenu->clear();
    for (const QString& name : model.models()) {
        m_modelMenu->addAction(name, this, [this, name] { m_model->selectModel(name); });
    }
    const QString mode = corvelAssistantModeRawValue(model.mode());
    // Raises the first letter for display, so a raw value of \"chat\" would read \"Chat\".
    m_modeChip->setTitle(mode.left(1).toUpper() + mode.mid(1));
    m_refreshAction->setEnabled(!model.isLoading());
    const bool ollama = model.providerID() == CorvelAssistantProviderID::ollama;
    m_manageAction->setText(ollama ? QStringLiteral("Manage Ollama Models") : QStringLiteral("Configure Provider"));
    m_manageAction->setIcon(CorvelSymbols::icon(ollama ? QStringLiteral("cpu") : QStringLiteral("gearshape"), 12,
                                                CorvelWhite::at(CorvelWhite::primary),
                                                CorvelWhite::at(CorvelWhite::tertiary)));
    // The dot depends on the exact status text. Rewording or translating \"Connected\" in the
    // model would leave it grey.
    static_cast<StatusDot*>(m_statusDot)->colour =
        model.status() == u"Connected" ? connectedGreen : CorvelWhite::at(CorvelWhite::tertiary);
    m_statusDot->update();
    m_statusText->setText(model.status());
    m_statusText->setToolTip(model.status());

    syncCards();

    const qsizetype pending = model.pendingEdits().size();
    // With nothing pending the banner is hidden, so its text for 0 is not seen. One proposal reads
    // \"Review 1 change\", three read \"Review 3 changes\".
    m_banner->setVisible(pending > 0);
    m_bannerText->setText(pending == 1 ? QStringLiteral("Review 1 change")
                                       : QStringLiteral("Review %1 changes").arg(pending));

    m_notice->setVisible(model.contextNotice().has_value());
    m_notice->setText(model.contextNotice().value_or(QString()));
    // While the user types, both texts are already equal and the field is left alone;
    // setPlainText() would otherwise move the cursor to the start and clear the undo history. The
    // write happens when the prompt was changed in the model by something other than this field.
    if (m_prompt->toPlainText() != model.prompt()) {
        m_updatingPrompt = true;
        m_prompt->setPlainText(model.prompt());
        m_updatingPrompt = false;
    }
    const bool canSend = model.canSend();
    m_send->setEnabled(canSend);
    // Set on each refresh because the colour depends both on the theme and on whether sending is
    // possible: full blue, or 0.35 of it when disabled.
    m_send->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                                         "padding: 3px 10px; }")
                              .arg(whiteCss(CorvelWhite::primary),
                                   corvelStyleColour(corvelFaded(m_ink.palette.blue, canSend ? 1.0 : 0.35))));
    // Send and Stop take turns in the same place in the row, so one of them is visible at a time.
    m_send->setVisible(!model.isGenerating());
    m_stop->setVisible(model.isGenerating());
}

// Matches the cards to the model's entries by id, reusing the cards that still have an entry.
// Afterwards m_cards holds a card for each entry and m_cardOrder holds their ids in order. Going
// from entries A, B to A, B, C makes one card, keeps two and scrolls to the end.
void CorvelNativeAssistantView::syncCards()
{
    const QList<Entry>& entries = m_model->entries();
    QList<QUuid> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.append(entry.id);
    }
    // Must be worked out before m_cardOrder is replaced below.
    const bool countChanged = order.size() != m_cardOrder.size();
    if (order != m_cardOrder) {
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if (!order.contains(it.key())) {
                // Deletion is deferred because refresh() can run inside a card's own click
                // handler, by way of copyEntry(). The map entry goes at once, so the card is not
                // found again.
                it.value()->deleteLater();
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QWidget* card = m_cards.value(entries[i].id);
            if (!card) {
                card = new Card(*this, entries[i]);
                m_cards.insert(entries[i].id, card);
            }
            // Taking the card out and inserting it at i puts the live cards in the first places in
            // entry order. Cards awaiting deletion may still hold places in the layout, but they
            // end up behind these.
            m_transcriptLayout->removeWidget(card);
            m_transcriptLayout->insertWidget(int(i), card);
        }
        m_cardOrder = order;
    }
    // Runs even when the order is unchanged, since the text, the stopped mark, the outcome or the
    // copied mark may differ. The lookup finds a card for each entry thanks to the step above.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        static_cast<Card*>(m_cards.value(entries[i].id))
            ->show(entries[i], m_model->generatingEntryID() == entries[i].id, m_copiedEntryID == entries[i].id);
    }
    m_emptyState->setVisible(entries.isEmpty());
    // Scrolls when the number of entries changed and not on other refreshes, so a reader who has
    // scrolled back is not pulled down by a status change.
    if (countChanged && !entries.isEmpty()) {
        scrollToEnd();
    }
}

// The cheap path for streamed text: it updates one card without rebuilding menus or styles, and
// does not scroll. An index outside the list, or an entry that has no card yet, is ignored; the
// next refresh() makes the missing card.
void CorvelNativeAssistantView::refreshEntry(int index)
{
    const QList<Entry>& entries = m_model->entries();
    if (index < 0 || index >= entries.size()) {
        return;
    }
    if (auto* card = static_cast<Card*>(m_cards.value(entries[index].id))) {
        card->show(entries[index], m_model->generatingEntryID() == entries[index].id,
                   m_copiedEntryID == entries[index].id);
    }
}

void CorvelNativeAssistantView::scrollToEnd()
{
    // Waits for the next turn of the event loop, so that cards just added have been through the
    // layout. The transcript is resized before the scroll bar's maximum is read, or the view would
    // stop at the old end. With the panel as context, the call is dropped if the panel is deleted
    // first.
    QTimer::singleShot(0, this, [this] {
        m_transcript->adjustSize();
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
    });
}

// Copies what the card shows, and falls back to the raw text if nothing of it is visible. An id
// that is no longer in the list changes nothing, not even the clipboard.
void CorvelNativeAssistantView::copyEntry(const QUuid& id)
{
    for (const Entry& entry : m_model->entries()) {
        if (entry.id != id) {
            continue;
        }
        const QString display = CorvelAssistantAgentToolRequest::visibleText(entry.text);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(display.isEmpty() ? entry.text : display);
        m_copiedEntryID = id;
        refresh();
        QTimer::singleShot(1500, this, [this, id] {
            // Another reply may have been copied in the meantime. If A is copied at 0 ms and B at
            // 1000 ms, the timer for A fires at 1500 ms, finds B and leaves its mark, which goes
            // at 2500 ms.
            if (m_copiedEntryID == id) {
                m_copiedEntryID.reset();
                refresh();
            }
        });
        return;
    }
}

// Opens the review sheet over the active window, or over the panel's own window if none is active.
// It does nothing when no edits are pending or while an approved review is being written.
void CorvelNativeAssistantView::openReview()
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        window = this->window();
    }
    if (!window || !m_workspace || m_model->pendingEdits().isEmpty() || m_model->isApplyingEdits()) {
        return;
    }
    // A copy, so the decision applies to the proposals the user saw even if the model's pending
    // list changes while the sheet is open.
    const QList<CorvelAssistantEditProposal> reviewed = m_model->pendingEdits();
    // The callbacks capture these guarded pointers and not the panel. They can therefore run after
    // the panel is gone, and do nothing if the model, or for applying the workspace, no longer
    // exists.
    QPointer<CorvelNativeAssistantModel> model(m_model);
    QPointer<CorvelNativeWorkspaceModel> workspace(m_workspace);
    m_sheet = CorvelAssistantReviewSheet::present(
        reviewed, window,
        [model, workspace, reviewed] {
            if (model && workspace) {
                model->applyReviewedEdits(*workspace, reviewed);
            }
        },
        [model, reviewed] {
            if (model) {
                model->rejectReviewedEdits(reviewed);
            }
        });
}

// The first listing by the timer comes ten seconds after the panel appears. Scrolling to the end
// shows the latest reply, as entries may have arrived while the panel was hidden.
void CorvelNativeAssistantView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_silentRefresh.start();
    if (!m_model->entries().isEmpty()) {
        scrollToEnd();
    }
}

void CorvelNativeAssistantView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_silentRefresh.stop();
}

// Has to run before the first panel is built, because the panel's constructor gets its model
// through the factory set here. The flag turns further calls into no-ops, so the surface is
// registered once.
void CorvelNativeAssistantView::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The model is made without a parent, so whoever calls the factory has to take ownership. It
    // is not given the workspace either; send() and applyReviewedEdits() receive it as an
    // argument.
    CorvelAssistantWorkspace::setAssistantModelFactory(
        [](CorvelNativeWorkspaceModel&) -> QObject* { return new CorvelNativeAssistantModel; });
    // Passes false for showsTitle, so a panel in the right column has no title header and m_title
    // is left unset.
    CorvelWorkspaceViewFactories::addRightColumnSurface(CorvelRightColumnSurface::assistant, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelNativeAssistantView(model, false);
    });
}

#include "moc_CorvelNativeAssistantView.cpp"
