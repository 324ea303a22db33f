/*
 * Builds the strip of tool buttons and keeps it matching the workspace state. The rail's
 * constructor creates a button for each tool of the top and bottom lists and files it by tool;
 * afterwards refresh only rewrites rows and toggles visibility, so buttons are neither added nor
 * removed. Signals for the layout, the project setup and the hidden panels all lead to refresh,
 * which asks CorvelToolRailRows for new rows. A click goes the other way and runs the action held
 * in the button's current row.
 */
#include "CorvelNativeToolRail.h"

#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"
#include "CorvelWorkspacePanelVisibilityStore.h"

#include <QMenu>
#include <QVBoxLayout>

CorvelRowRailButton::CorvelRowRailButton(const CorvelRailRow& row, const CorvelInk& ink, QWidget* parent)
    : CorvelRailButton(row.symbol, row.title, ink, parent)
{
    // The base class has only the symbol and title so far; this call adds the marks and the tint
    // and stores the row, without which a click would find no action.
    setRow(row);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may change the state this button is drawn from.
        const std::function<void()> action = m_row.action;
        if (action) {
            action();
        }
    });
}

void CorvelRowRailButton::setRow(const CorvelRailRow& row)
{
    if (row.symbol != m_row.symbol) {
        setSymbol(row.symbol);
    }
    if (row.title != m_row.title) {
        setTitle(row.title);
    }
    setOpen(row.isOpen);
    setActive(row.isActive);
    setAlwaysBlue(row.alwaysBlue);
    setPersistentTint(row.persistentTint);
    // Stored last, because the comparisons above need the row that was shown before.
    m_row = row;
}

CorvelNativeToolRail::CorvelNativeToolRail(CorvelNativeWorkspaceModel& model,
                                           CorvelWorkspacePanelVisibilityStore& panelVisibility, const CorvelInk& ink,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_panelVisibility(panelVisibility), m_ink(ink)
{
    setObjectName(QStringLiteral("toolRail"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 7, 0, 7);
    stack->setSpacing(6);
    const auto addTools = [&](const QList<CorvelToolWindowID>& tools) {
        for (const CorvelToolWindowID tool : tools) {
            CorvelRailRow row;
            row.symbol = tool.systemImage();
            row.title = tool.title();
            auto* button = new CorvelRowRailButton(row, ink, this);
            m_tools.insert(tool, button);
            stack->addWidget(button, 0, Qt::AlignHCenter);
        }
    };
    addTools(CorvelToolRailRows::topTools());
    m_divider = new CorvelRailDivider(ink, this);
    stack->addWidget(m_divider, 0, Qt::AlignHCenter);
    addTools(CorvelToolRailRows::bottomTools());

    m_more = new CorvelIconButton(QStringLiteral("ellipsis"), QStringLiteral("More Tool Windows"), this);
    m_more->setObjectName(QStringLiteral("moreToolWindows"));
    m_more->setSide(CorvelRailButton::side);
    m_more->setSymbolStyle(14, QFont::Normal);
    m_more->setColour(CorvelWhite::at(CorvelWhite::secondary));
    m_moreMenu = new QMenu(m_more);
    CorvelMenuRows::attach(m_moreMenu, [this] {
        return CorvelToolRailRows::moreToolWindows(m_model, m_panelVisibility);
    });
    connect(m_more, &QAbstractButton::clicked, this,
            [this] { m_moreMenu->popup(m_more->mapToGlobal(QPoint(m_more->width(), 0))); });
    stack->addWidget(m_more, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    stack->addSpacing(8);

    m_settings = new CorvelRowRailButton(CorvelRailRow{}, ink, this);
    m_settings->setObjectName(QStringLiteral("projectSettings"));
    stack->addWidget(m_settings, 0, Qt::AlignHCenter);

    connect(&model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelNativeToolRail::refresh);
    connect(&model.projectSetup(), &CorvelProjectSetupController::changed, this, &CorvelNativeToolRail::refresh);
    connect(&panelVisibility, &CorvelWorkspacePanelVisibilityStore::hiddenPanelsChanged, this,
            &CorvelNativeToolRail::refresh);
    // Gives the buttons their actions and marks and fills the settings button, which was made from
    // an empty row. It comes after all of them exist, since refresh uses every one.
    refresh();
}

void CorvelNativeToolRail::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    for (CorvelRowRailButton* button : std::as_const(m_tools)) {
        button->setInk(ink);
    }
    m_settings->setInk(ink);
    update();
}

void CorvelNativeToolRail::refresh()
{
    const CorvelToolRailRows::Rail rail = CorvelToolRailRows::rail(m_model, m_panelVisibility.hiddenPanels());
    QSet<CorvelToolWindowID> shown;
    for (const auto& [tool, row] : rail.top + rail.bottom) {
        shown.insert(tool);
        // The rail may name only tools from topTools() and bottomTools(): for another one value()
        // returns a null pointer.
        m_tools.value(tool)->setRow(row);
    }
    // A tool without a row this time keeps its last row and is only hidden: with three buttons and
    // rows for the first and third, the second disappears and can later return to the same place.
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it) {
        it.value()->setVisible(shown.contains(it.key()));
    }
    m_settings->setRow(rail.projectSettings);
}

#include "moc_CorvelNativeToolRail.cpp"
