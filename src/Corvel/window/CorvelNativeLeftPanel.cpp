/*
 * Draws one slot of the left column, or one detached tool, from a card description that
 * LeftRows::card computes from the model. layoutChanged and helperChanged lead to refresh(), which
 * stores the new card first and then updates the header, the local command bar and the body from
 * it. The bar and the body are rebuilt only when their titles or key differ, so an unrelated model
 * change leaves the body and its state alone. Presses on a docked card are reported through
 * LeftRows::tap, and menu rows and command actions are read from the stored card when they are
 * needed.
 */
#include "CorvelNativeLeftPanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelIconButton.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPanelHeader.h"
#include "CorvelThemeManager.h"
#include "CorvelWidgetRetirement.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace LeftRows = CorvelLeftPanelRows;

CorvelNativeLeftPanel::CorvelNativeLeftPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                             CorvelLeftSlot slot, std::optional<CorvelToolWindowID> fixedTool,
                                             CorvelPanelDisplayMode displayMode, std::function<void()> closeDetached,
                                             QWidget* parent)
    : CorvelWorkspacePanelSurface(ink, parent)
    , m_model(&model)
    , m_slot(slot)
    , m_fixedTool(fixedTool)
    , m_displayMode(displayMode)
    , m_closeDetached(std::move(closeDetached))
{
    setObjectName(slot == CorvelLeftSlot::top ? QStringLiteral("leftTopPanel") : QStringLiteral("leftBottomPanel"));
    auto* content = new QWidget;
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    m_header = new CorvelPanelHeader(QString(), ink, true, content);
    m_book = new CorvelIconButton(QStringLiteral("book.closed"), QStringLiteral("Open the Python book"), m_header);
    m_book->setSymbolStyle(12, QFont::Medium);
    m_book->setSide(18);
    m_book->setColour(ink.palette.blue);
    connect(m_book, &QAbstractButton::clicked, this, [] {
        // The hook is looked up at the click, so one installed after this panel was built still
        // works; without one the click does nothing.
        if (const auto& show = CorvelSideViewHooks::installed().showGuideBook) {
            show();
        }
    });
    m_header->addActionWidget(m_book);
    // Handed over as a callback, so the rows come from the card and model at the time of the call
    // and not from construction, when m_card is still empty.
    m_options = new CorvelPanelManagementMenu(ink, [this] { return optionRows(); }, m_header);
    m_header->addActionWidget(m_options);
    m_stack->addWidget(m_header);
    setContent(content);

    connect(&model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelNativeLeftPanel::refresh);
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelNativeLeftPanel::refresh);
    // A press anywhere on the card, whichever child takes it.
    if (displayMode == CorvelPanelDisplayMode::docked) {
        // A filter on the application sees a press even when a child accepts it and it never
        // reaches mousePressEvent(). A detached panel does without it.
        qApp->installEventFilter(this);
    }
    refresh();
}

CorvelNativeLeftPanel::~CorvelNativeLeftPanel()
{
    // Harmless for a detached panel, since removing a filter that was never installed does
    // nothing.
    qApp->removeEventFilter(this);
}

CorvelNativeLeftPanel* CorvelNativeLeftPanel::detached(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel,
                                                       std::function<void()> close)
{
    const auto tool = panel.toolWindowID();
    // Only panel ids that stand for a tool window can be shown here; for others the caller gets
    // null and no widget is made.
    if (!tool) {
        return nullptr;
    }
    return new CorvelNativeLeftPanel(model, CorvelInk{CorvelThemeManager::shared().palette()}, LeftRows::slotOf(*tool),
                                     tool, CorvelPanelDisplayMode::detached, std::move(close));
}

void CorvelNativeLeftPanel::installDetachedCards()
{
    // Guards against adding the factory to the shared manager a second time; later calls return at
    // once.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
    manager->addContentFactory(
        [](CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel, std::function<void()> close) -> QWidget* {
            return detached(model, panel, std::move(close));
        });
}

QList<CorvelMenuRow> CorvelNativeLeftPanel::optionRows() const
{
    if (!m_model) {
        return {};
    }
    return LeftRows::options(*m_model, m_card, m_displayMode, m_closeDetached);
}

void CorvelNativeLeftPanel::setInk(const CorvelInk& ink)
{
    CorvelWorkspacePanelSurface::setInk(ink);
    m_header->setInk(ink);
    m_book->setColour(ink.palette.blue);
    if (m_localBar) {
        m_localBar->setInk(ink);
        m_localBar->update();
    }
    // The commands keep their own copy of the ink, so they are updated one by one beside the bar.
    for (CorvelLocalCommand* command : std::as_const(m_commands)) {
        command->setInk(ink);
    }
    // qobject_cast gives null for a missing body and for other types, so a body made by the panel
    // factory is left untouched here.
    if (auto* empty = qobject_cast<CorvelActionEmptyState*>(m_body)) {
        empty->setContent(ink, m_card.title, {}, std::nullopt);
    } else if (auto* helperRequired = qobject_cast<CorvelHelperRequiredView*>(m_body)) {
        helperRequired->setInk(ink);
    }
}

void CorvelNativeLeftPanel::refresh()
{
    if (!m_model) {
        return;
    }
    // Kept for the title comparison below, because m_card is overwritten next and both
    // rebuildLocalBar() and makeBody() read the new one.
    const LeftRows::Card previous = m_card;
    m_card = LeftRows::card(*m_model, m_slot, m_fixedTool, m_displayMode);
    const bool hasTool = m_card.tool.has_value();
    m_header->setVisible(hasTool);
    if (hasTool) {
        m_header->setTitle(m_card.title);
        m_header->setShowsTitle(m_card.showsTitle);
        m_book->setVisible(m_card.bookButton);
    }

    QStringList titles;
    QStringList before;
    for (const CorvelMenuRow& row : m_card.localCommands) {
        titles.append(row.title);
    }
    for (const CorvelMenuRow& row : previous.localCommands) {
        before.append(row.title);
    }
    // A card without commands has no bar, so this branch is then taken on each refresh;
    // rebuildLocalBar() returns early in that case.
    if (!m_localBar || titles != before) {
        rebuildLocalBar();
    }

    // The body's identity is the tool together with the kind of body. When the same tool goes from
    // helperRequired to panel, the key differs and the notice is replaced by the real surface;
    // with an equal key the widget stays. No tool means an empty key and no body.
    std::optional<std::pair<CorvelToolWindowID, LeftRows::Body>> key;
    if (hasTool) {
        key = std::pair{*m_card.tool, m_card.body};
    }
    if (key != m_bodyKey) {
        m_bodyKey = key;
        // The switch may come from the body's own controls.
        corvelRetireWidget(m_body);
        m_body = hasTool ? makeBody() : nullptr;
        if (m_body) {
            // The body takes all the spare height; the header and the bar are added without
            // stretch.
            m_stack->addWidget(m_body, 1);
        }
    }
}

void CorvelNativeLeftPanel::rebuildLocalBar()
{
    // Rebuilt from inside one of its commands' clicks too.
    corvelRetireWidget(m_localBar);
    m_localBar = nullptr;
    // The command widgets belong to the bar being retired, so the list must not keep pointers to
    // them for setInk().
    m_commands.clear();
    if (m_card.localCommands.isEmpty()) {
        return;
    }
    m_localBar = new CorvelLocalBar(ink());
    for (qsizetype index = 0; index < m_card.localCommands.size(); ++index) {
        const CorvelMenuRow& row = m_card.localCommands[index];
        auto* command = new CorvelLocalCommand(row.title, row.symbol, ink());
        command->setEnabled(row.enabled);
        // The row of the moment: the same command may be described again
        // with a fresh action.
        connect(command, &QAbstractButton::clicked, this, [this, index] {
            // The card may have fewer commands by the time a click arrives, so the captured index
            // is checked against the current list.
            if (index < m_card.localCommands.size()) {
                // Copied before the call: the action can change the layout, and the refresh() that
                // follows replaces m_card and with it the stored function.
                const std::function<void()> action = m_card.localCommands[index].action;
                if (action) {
                    action();
                }
            }
        });
        m_commands.append(command);
        m_localBar->addControl(command);
    }
    // Index 1 is directly under the header, which stays at index 0 even when hidden, and above a
    // body that is already there.
    m_stack->insertWidget(1, m_localBar);
}

// Returns an unparented widget that refresh() puts into the layout, or null when the card asks for
// no body. The model is dereferenced here, so callers check it first, as refresh() does.
QWidget* CorvelNativeLeftPanel::makeBody() const
{
    QWidget* body = nullptr;
    switch (m_card.body) {
    case LeftRows::Body::none:
        return nullptr;
    case LeftRows::Body::panel:
        if (const auto& factory = CorvelWorkspaceViewFactories::installed().panel) {
            // Relies on the card having a panel whenever its body kind is panel. A missing
            // factory, or one that returns null, falls through to the empty state below.
            body = factory(*m_model, *m_card.panel);
        }
        break;
    case LeftRows::Body::helperRequired:
        body = new CorvelHelperRequiredView(*m_model, ink(), m_card.feature);
        break;
    case LeftRows::Body::emptyState:
        break;
    }
    if (!body) {
        // A tool whose panel is not there: its title.
        auto* empty = new CorvelActionEmptyState;
        empty->setContent(ink(), m_card.title, {}, std::nullopt);
        body = empty;
    }
    return body;
}

bool CorvelNativeLeftPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The application filter gets events for objects that are not widgets too, so the type is
    // tested before the cast. Presses on the panel itself are left to mousePressEvent().
    // isAncestorOf() stops at window borders, so a press in a popup or dialog parented to this
    // card does not count.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && watched != this &&
        m_model && isAncestorOf(static_cast<QWidget*>(watched))) {
        LeftRows::tap(*m_model, m_slot, m_displayMode);
    }
    // The event is only observed, so the pressed child still receives it unless the base class
    // filters it out.
    return CorvelWorkspacePanelSurface::eventFilter(watched, event);
}

// Handles presses that land on the card's own surface, and those that children ignored and Qt
// passed up. For the latter the filter may already have called tap, so tap can run more than once
// for one press.
void CorvelNativeLeftPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_model) {
        LeftRows::tap(*m_model, m_slot, m_displayMode);
    }
    CorvelWorkspacePanelSurface::mousePressEvent(event);
}

#include "moc_CorvelNativeLeftPanel.cpp"
