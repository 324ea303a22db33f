/*
 * Two widgets draw what the `RightRows` functions compute from the model, and neither decides for
 * itself what is open. A signal from the model or the visibility store leads to refresh(), which
 * recomputes the whole description and pushes it into existing child widgets. The rail keeps its
 * buttons for life and only shows or hides them, while the column keeps its header but swaps its
 * body when the surface or body kind changes. Both constructors end with refresh(), because the
 * children are created with empty content.
 */
#include "CorvelRightColumnViews.h"

#include "CorvelActionEmptyState.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelNativeToolRail.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPanelHeader.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceViewFactories.h"
#include "CorvelWidgetRetirement.h"

#include <QVBoxLayout>

namespace RightRows = CorvelRightColumnRows;

CorvelRightToolRail::CorvelRightToolRail(CorvelNativeWorkspaceModel& model,
                                         CorvelWorkspacePanelVisibilityStore& panelVisibility, const CorvelInk& ink,
                                         QWidget* parent)
    : QWidget(parent), m_model(model), m_panelVisibility(panelVisibility)
{
    setObjectName(QStringLiteral("rightRail"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 7, 0, 7);
    stack->setSpacing(6);
    for (const CorvelRightColumnSurface surface : CorvelRightColumnSurface::allCases()) {
        auto* button = new CorvelRowRailButton(CorvelRailRow{}, ink, this);
        m_surfaces.append({surface, button});
        stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    stack->addStretch(1);
    m_tester = new CorvelRowRailButton(CorvelRailRow{}, ink, this);
    m_tester->setObjectName(QStringLiteral("testerTickets"));
    stack->addWidget(m_tester, 0, Qt::AlignHCenter);
    // Either source alone can change which buttons have a place: detaching a panel shows in the
    // layout, hiding one in the store.
    connect(&model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelRightToolRail::refresh);
    connect(&panelVisibility, &CorvelWorkspacePanelVisibilityStore::hiddenPanelsChanged, this,
            &CorvelRightToolRail::refresh);
    refresh();
}

// Finds the button even while it is hidden; nullptr means the surface was not among allCases() at
// construction.
CorvelRowRailButton* CorvelRightToolRail::surfaceButton(CorvelRightColumnSurface surface) const
{
    for (const auto& [shown, button] : m_surfaces) {
        if (shown == surface) {
            return button;
        }
    }
    return nullptr;
}

void CorvelRightToolRail::setInk(const CorvelInk& ink)
{
    for (const auto& entry : m_surfaces) {
        entry.second->setInk(ink);
    }
    m_tester->setInk(ink);
}

// Matches buttons to described rows by surface, not by position. With Services hidden,
// rail.surfaces holds only the assistant and Ollama, so the Services button finds no match,
// `shown` stays false and it disappears, keeping its last row until it is described again.
void CorvelRightToolRail::refresh()
{
    const RightRows::Rail rail = RightRows::rail(m_model, m_panelVisibility.hiddenPanels());
    for (const auto& [surface, button] : m_surfaces) {
        bool shown = false;
        for (const auto& [described, row] : rail.surfaces) {
            if (described == surface) {
                button->setRow(row);
                shown = true;
            }
        }
        button->setVisible(shown);
    }
    m_tester->setRow(rail.testerTickets);
}

CorvelNativeRightColumn::CorvelNativeRightColumn(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                 QWidget* parent)
    : QWidget(parent), m_model(model), m_ink(ink)
{
    setObjectName(QStringLiteral("rightColumnContent"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_header = new CorvelPanelHeader(QString(), ink, true, this);
    // The callback reads m_column when it is called, so the menu follows each refresh(); at this
    // point m_column is still the default with no rows.
    m_menu = new CorvelPanelManagementMenu(ink, [this] { return m_column.menu; }, m_header);
    m_header->addActionWidget(m_menu);
    m_stack->addWidget(m_header);
    connect(&model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelNativeRightColumn::refresh);
    // The helper's availability decides between the Services surface and the notice, and it can
    // change without any change of layout.
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelNativeRightColumn::refresh);
    refresh();
}

void CorvelNativeRightColumn::setInk(const CorvelInk& ink)
{
    // Stored first because makeBody() hands m_ink to bodies built later.
    m_ink = ink;
    m_header->setInk(ink);
    if (auto* empty = qobject_cast<CorvelActionEmptyState*>(m_body)) {
        empty->setContent(ink, m_column.title, {}, std::nullopt);
    } else if (auto* helperRequired = qobject_cast<CorvelHelperRequiredView*>(m_body)) {
        helperRequired->setInk(ink);
    }
}

void CorvelNativeRightColumn::refresh()
{
    m_column = RightRows::column(m_model);
    m_header->setTitle(m_column.title);
    const std::pair key{m_column.surface, m_column.body};
    // The title is set on every call, the body only on a new key, so a layout change that leaves
    // {services, surface} as it was keeps the body and its state. The key starts as an empty
    // optional, which equals no pair, so the first call always builds a body.
    if (m_bodyKey != key) {
        m_bodyKey = key;
        // The switch may come from the body itself ("Manage Ollama Models",
        // "Use in AI Assistant").
        corvelRetireWidget(m_body);
        m_body = makeBody();
        m_stack->addWidget(m_body, 1);
    }
}

// Tries the helper notice, then the installed factory, then an empty state; both an unset factory
// and one returning null end in the last. The body gets its parent when refresh() adds it to the
// stack.
QWidget* CorvelNativeRightColumn::makeBody() const
{
    if (m_column.body == RightRows::Body::helperRequired) {
        return new CorvelHelperRequiredView(m_model, m_ink, m_column.feature);
    }
    QWidget* body = nullptr;
    if (const auto& factory = CorvelWorkspaceViewFactories::installed().rightColumn) {
        body = factory(m_model, m_column.surface);
    }
    if (!body) {
        auto* empty = new CorvelActionEmptyState;
        empty->setContent(m_ink, m_column.title, {}, std::nullopt);
        body = empty;
    }
    return body;
}

#include "moc_CorvelRightColumnViews.cpp"
