/*
 * Places the parts of a project window's working area by hand: the left column, the editor column,
 * the results dock and the splitters between them get their geometry from relayout(), not from an
 * outer layout. Splitter drags, layout changes in the model, resizes and setLiveSizes() all end
 * there. It combines the widget's size, the three live sizes held here and the model's visibility
 * state, then hands ranges and values back to the splitters. The setters only swap the content of
 * the slots and leave the geometry alone.
 */
#include "CorvelCentralLayout.h"

#include "CorvelCentralLayoutRules.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSplitter.h"
#include "CorvelWidgetRetirement.h"
#include "CorvelWorkspacePanelSurface.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Rules = CorvelCentralLayoutRules;

namespace {

// fill() adds content through the slot's layout, so a slot must have one. Zero margins and spacing
// let the panel cover the whole slot.
QWidget* slotWidget(QWidget* parent, const QString& name)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// Rounds to the nearest whole point, where a plain cast would cut off the fraction: 215.6 becomes
// 216, not 215.
int points(qreal value)
{
    return int(std::lround(value));
}

}  // namespace

// The live sizes are read from the model once, here. Later relayout() takes only visibility from
// it, so a layoutChanged during a drag does not put an older size back.
CorvelCentralLayout::CorvelCentralLayout(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ink(ink)
    , m_leftColumnWidth(model.layout().leftColumnWidth)
    , m_leftSlotSplit(model.layout().leftSlotSplit)
    , m_dockHeight(model.layout().dockHeight)
{
    setObjectName(QStringLiteral("centralLayout"));
    m_leftColumn = new QWidget(this);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_leftTop = slotWidget(m_leftColumn, QStringLiteral("leftTopSlot"));
    m_leftBottom = slotWidget(m_leftColumn, QStringLiteral("leftBottomSlot"));
    m_leftSlotSplitter = new CorvelSplitter(CorvelSplitter::Axis::rows, ink, m_leftColumn);
    m_columnSplitter = new CorvelSplitter(CorvelSplitter::Axis::columns, ink, this);
    m_columnSplitter->setRange(Rules::leftColumn.lower, Rules::leftColumn.upper);
    m_columnSplitter->setReset(Rules::leftColumn.reset);

    m_editorColumn = new CorvelWorkspacePanelSurface(ink, this);
    m_editorColumn->setObjectName(QStringLiteral("editorColumn"));
    auto* stack = new QWidget;
    m_editorStack = new QVBoxLayout(stack);
    m_editorStack->setContentsMargins(0, 0, 0, 0);
    m_editorStack->setSpacing(0);
    m_editorColumn->setContent(stack);

    m_dockSplitter = new CorvelSplitter(CorvelSplitter::Axis::rows, ink, this);
    // The dock lies below its splitter, so it grows as the splitter moves up.
    m_dockSplitter->setInverted(true);
    m_dock = slotWidget(this, QStringLiteral("resultsDock"));

    connect(m_columnSplitter, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        m_leftColumnWidth = value;
        relayout();
    });
    connect(m_leftSlotSplitter, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        m_leftSlotSplit = value;
        relayout();
    });
    connect(m_dockSplitter, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        // Unlike the other two sizes, the dock height is bounded before it is stored: in an area
        // 500 points high the maximum is 280, so a value of 400 is kept as 280.
        const Rules::Range range = Rules::dockRange(height());
        m_dockHeight = std::min(std::max(value, range.lower), range.upper);
        relayout();
    });
    for (CorvelSplitter* splitter : {m_columnSplitter, m_leftSlotSplitter, m_dockSplitter}) {
        connect(splitter, &CorvelSplitter::committed, this, &CorvelCentralLayout::committed);
    }
    connect(&m_model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelCentralLayout::relayout);
    // The splitters and the surface were made with this ink, but the left column gets its canvas
    // colour only here.
    setInk(ink);
    relayout();
}

void CorvelCentralLayout::setLiveSizes(qreal leftColumnWidth, qreal leftSlotSplit, qreal dockHeight)
{
    m_leftColumnWidth = leftColumnWidth;
    m_leftSlotSplit = leftSlotSplit;
    m_dockHeight = dockHeight;
    relayout();
}

void CorvelCentralLayout::fill(QWidget* slot, QWidget* content)
{
    // Direct children only: a recursive search would also retire the inner widgets of the panel.
    // Content already in the slot is spared, and null content just empties the slot.
    const QList<QWidget*> old = slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : old) {
        if (child != content) {
            corvelRetireWidget(child);
        }
    }
    if (content) {
        slot->layout()->addWidget(content);
    }
}

void CorvelCentralLayout::setLeftPanel(CorvelLeftSlot slot, QWidget* panel)
{
    fill(slot == CorvelLeftSlot::top ? m_leftTop : m_leftBottom, panel);
}

void CorvelCentralLayout::setTabBar(QWidget* tabBar)
{
    corvelRetireWidget(m_tabBar);
    m_tabBar = tabBar;
    if (tabBar) {
        // Index 0 keeps the tab bar above the editor content whichever of the two is set first.
        m_editorStack->insertWidget(0, tabBar);
        tabBar->raise();
    }
}

void CorvelCentralLayout::setEditorContent(QWidget* content)
{
    // The old column may still be inside one of its own calls.
    corvelRetireWidget(m_editorContent);
    m_editorContent = content;
    if (content) {
        // Stretch 1 gives the content the height that the tab bar, added without stretch, does not
        // need.
        m_editorStack->addWidget(content, 1);
    }
}

void CorvelCentralLayout::setResultsDock(QWidget* dock)
{
    fill(m_dock, dock);
}

void CorvelCentralLayout::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    for (CorvelSplitter* splitter : {m_columnSplitter, m_leftSlotSplitter, m_dockSplitter}) {
        splitter->setInk(ink);
    }
    m_editorColumn->setInk(ink);
    QPalette colours = m_leftColumn->palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    m_leftColumn->setPalette(colours);
    // A plain child widget does not paint its palette's window colour unless this is on.
    m_leftColumn->setAutoFillBackground(true);
}

void CorvelCentralLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Works from left to right, with x as the left edge of what remains. At 1000 by 700 with a
// 216-point column and a 7-point splitter, x becomes 223 and the editor is 777 wide. With the
// sidebar hidden x stays 0 and the editor takes the full width.
void CorvelCentralLayout::relayout()
{
    const CorvelWorkspaceLayoutState& layout = m_model.layout();
    const int areaWidth = width();
    const int areaHeight = height();
    int x = 0;

    m_leftColumn->setVisible(layout.sidebarVisible);
    m_columnSplitter->setVisible(layout.sidebarVisible);
    if (layout.sidebarVisible) {
        // The stored width is used as it is; the first drag brings it into
        // the splitter's range.
        const int columnWidth = points(m_leftColumnWidth);
        m_leftColumn->setGeometry(0, 0, columnWidth, areaHeight);
        m_columnSplitter->setValue(m_leftColumnWidth);
        m_columnSplitter->setGeometry(columnWidth, 0, CorvelSplitter::thickness, areaHeight);
        x = columnWidth + CorvelSplitter::thickness;

        const bool twoPanels = layout.leftBottomTool.has_value();
        m_leftBottom->setVisible(twoPanels);
        m_leftSlotSplitter->setVisible(twoPanels);
        if (twoPanels) {
            const Rules::Range range = Rules::leftSlotRange(areaHeight);
            // Only this local is bounded, not m_leftSlotSplit. At height 700 a split of 240 stays
            // 240, the lower panel starts at 247 and gets 453.
            const int upper = points(Rules::upperHeight(areaHeight, m_leftSlotSplit));
            m_leftSlotSplitter->setRange(range.lower, range.upper);
            m_leftSlotSplitter->setReset(range.reset);
            m_leftSlotSplitter->setValue(upper);
            m_leftTop->setGeometry(0, 0, columnWidth, upper);
            m_leftSlotSplitter->setGeometry(0, upper, columnWidth, CorvelSplitter::thickness);
            const int lowerTop = upper + CorvelSplitter::thickness;
            // In a very low column the upper panel still keeps 90 points: at height 80 the lower
            // one would get 80 − 97, so its height is held at 0.
            m_leftBottom->setGeometry(0, lowerTop, columnWidth, std::max(0, areaHeight - lowerTop));
        } else {
            m_leftTop->setGeometry(0, 0, columnWidth, areaHeight);
        }
    }

    const int editorWidth = std::max(0, areaWidth - x);
    const bool docked = layout.resultsSurface.has_value();
    m_dockSplitter->setVisible(docked);
    m_dock->setVisible(docked);
    int editorHeight = areaHeight;
    if (docked) {
        const Rules::Range range = Rules::dockRange(areaHeight);
        const int dock = points(Rules::dockHeight(areaHeight, m_dockHeight));
        m_dockSplitter->setRange(range.lower, range.upper);
        m_dockSplitter->setReset(range.reset);
        m_dockSplitter->setValue(dock);
        // At height 700 with a 190-point dock the editor gets 503, the splitter sits at 503 and
        // the dock at 510. In an area lower than the dock's minimum plus the splitter the
        // difference is negative and the editor gets 0.
        editorHeight = std::max(0, areaHeight - dock - CorvelSplitter::thickness);
        m_dockSplitter->setGeometry(x, editorHeight, editorWidth, CorvelSplitter::thickness);
        m_dock->setGeometry(x, editorHeight + CorvelSplitter::thickness, editorWidth, dock);
    }
    m_editorColumn->setGeometry(x, 0, editorWidth, editorHeight);
}

#include "moc_CorvelCentralLayout.cpp"
