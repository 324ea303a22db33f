/*
 * Works out which result surfaces get a header tab, paints those tabs, and switches the body below
 * them between cached views. A click never changes the dock by itself: it asks the model to dock a
 * surface, and followModel, run on the model's layoutChanged, passes the result to setSurface. The
 * gutter, header, execution row and body then all follow m_surface. The body is put off:
 * refreshBody does nothing until buildBody has run, so the accessors that expose body parts go
 * through built() first. The model is held weakly and may go before the dock does.
 */
#include "CorvelNativeResultsDock.h"

#include "CorvelActionEmptyState.h"
#include "CorvelAfterFirstFrame.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelHoverLabel.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPanelHeader.h"
#include "CorvelResultsGutter.h"
#include "CorvelRunSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace CorvelResultsDockRules {

// The order is relied on: the constructor makes one button per entry, and refreshHeader matches
// buttons to surfaces by index.
QList<CorvelResultsSurface> executionSurfaces()
{
    return {CorvelResultsSurface::run, CorvelResultsSurface::debug, CorvelResultsSurface::console};
}

// Since the three execution surfaces share one panel, hiding or detaching that panel drops all of
// them at once, and tabSurfaces is then left without a run entry.
QList<CorvelResultsSurface> visibleSurfaces(const QSet<CorvelWorkspacePanelID>& hiddenPanels,
                                            const QSet<CorvelWorkspacePanelID>& detachedPanels)
{
    QList<CorvelResultsSurface> visible;
    for (const CorvelResultsSurface surface : CorvelResultsSurface::allCases()) {
        const CorvelWorkspacePanelID panel(surface);
        if (!hiddenPanels.contains(panel) && !detachedPanels.contains(panel)) {
            visible.append(surface);
        }
    }
    return visible;
}

// Filters without reordering: run, debug, problems, services gives run, problems. The constructor
// feeds it every surface to make the buttons and refreshHeader feeds it the visible ones to show
// them, so a tab to be shown has a button already.
QList<CorvelResultsSurface> tabSurfaces(const QList<CorvelResultsSurface>& visible)
{
    QList<CorvelResultsSurface> tabs;
    for (const CorvelResultsSurface surface : visible) {
        const bool rightColumn = surface == CorvelResultsSurface::services || surface == CorvelResultsSurface::ollama;
        const bool otherExecution = surface.isExecutionSurface() && surface != CorvelResultsSurface::run;
        if (!rightColumn && !otherExecution) {
            tabs.append(surface);
        }
    }
    return tabs;
}

// Debug and console have no header tab of their own. With console shown, the run tab is the one
// lit, and the execution row tells which of the three it is.
bool isTabSelected(CorvelResultsSurface tab, CorvelResultsSurface shown)
{
    return tab == shown || (tab == CorvelResultsSurface::run && shown.isExecutionSurface());
}

// Zero gives no badge rather than "0", so the tab keeps no width for it; 12 diagnostics give "12".
std::optional<QString> badge(CorvelResultsSurface tab, qsizetype diagnostics)
{
    if (tab != CorvelResultsSurface::problems || diagnostics == 0) {
        return std::nullopt;
    }
    return QString::number(diagnostics);
}

// With debug shown, a click on run gives nothing and debug stays; with problems shown, the same
// click gives run. Without this test the click would throw the user out of debug or console.
std::optional<CorvelResultsSurface> surfaceToDock(CorvelResultsSurface tab, CorvelResultsSurface shown)
{
    if (tab == CorvelResultsSurface::run && shown.isExecutionSurface()) {
        return std::nullopt;
    }
    return tab;
}

}  // namespace CorvelResultsDockRules

namespace Rules = CorvelResultsDockRules;

namespace {

// A row with the 1-point hairline along its bottom edge.
class HairlineRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Child widgets paint over their parent, so contents that reach the last pixel row would cover
    // the line. In a header 32 high it lies at y = 31.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    }
};

// The vertical hairline between the two tab groups, 1 × 14 points.
class GroupDivider : public QWidget {
public:
    explicit GroupDivider(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tabGroupDivider"));
        setFixedSize(1, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), CorvelWhite::at(CorvelWhite::hairline));
    }
};

// Shared by sizeHint and paintEvent. Both must measure with the same sizes and gaps, or the
// painted text no longer fits the width the layout gave the tab.
constexpr qreal kTabTitlePoints = 11;
constexpr qreal kBadgePoints = 9.5;
constexpr int kTabSpacing = 5;

}  // namespace

// ---- Header tab --------------------------------------------------------------

CorvelResultsHeaderTab::CorvelResultsHeaderTab(CorvelResultsSurface surface, const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_surface(surface), m_ink(ink)
{
    setObjectName(QStringLiteral("resultsTab_") + surface.rawValue());
    setToolTip(surface.title());
    setAccessibleName(surface.title());
    // The tab can be reached with the Tab key, but a click on it does not take the focus from
    // where the user is working.
    setFocusPolicy(Qt::TabFocus);
    // Fixed holds the tab to its sizeHint, so the row's spare width goes to the stretch before the
    // options menu and not to the tabs.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hover = new CorvelHoverLabelTracker(this, CorvelHoverLabel::Placement::below, surface.title(), ink);
}

// refreshHeader calls this for each tab on every refresh, so an unchanged state returns before it
// costs a layout pass. Both values affect sizeHint, hence updateGeometry as well as a repaint.
void CorvelResultsHeaderTab::setState(bool selected, const std::optional<QString>& badge)
{
    if (selected == m_selected && badge == m_badge) {
        return;
    }
    m_selected = selected;
    m_badge = badge;
    updateGeometry();
    update();
}

void CorvelResultsHeaderTab::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    m_hover->setInk(ink);
    update();
}

CorvelHoverLabel* CorvelResultsHeaderTab::hoverLabel() const
{
    return m_hover->label();
}

bool CorvelResultsHeaderTab::isHovering() const
{
    return m_hover->isHovering();
}

// Adds up what paintEvent draws from left to right. An unselected tab without a badge is the glyph
// frame plus 10; a selected one whose title measures 43.2 is the frame plus 5 + 43.2 + 16. The sum
// is rounded up so that a fraction of a point is not cut from the text.
QSize CorvelResultsHeaderTab::sizeHint() const
{
    qreal width = CorvelToolGlyph::frame;
    if (m_selected) {
        width += kTabSpacing + QFontMetricsF(CorvelChromeFonts::system(kTabTitlePoints, QFont::Medium))
                                   .horizontalAdvance(m_surface.title());
    }
    if (m_badge) {
        width += kTabSpacing + QFontMetricsF(CorvelChromeFonts::monospaced(kBadgePoints)).horizontalAdvance(*m_badge);
    }
    width += 2 * (m_selected ? 8 : 5);
    return {int(std::ceil(width)), tabHeight};
}

// x moves through the same steps as the sum in sizeHint, so a change to a gap or font here has to
// be made there too. The underline is painted last and lies over the hover fill.
void CorvelResultsHeaderTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovering()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, m_selected ? corvelFaded(m_ink.palette.gold, 0.12) : CorvelWhite::at(CorvelWhite::hover));
    }
    const QColor foreground = m_selected ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
    qreal x = m_selected ? 8 : 5;
    const qreal middle = height() / 2.0;
    CorvelToolGlyph::paint(painter, QPointF(x + CorvelToolGlyph::frame / 2, middle), m_surface.systemImage(), foreground);
    x += CorvelToolGlyph::frame;
    if (m_selected) {
        const QFont font = CorvelChromeFonts::system(kTabTitlePoints, QFont::Medium);
        painter.setFont(font);
        painter.setPen(foreground);
        x += kTabSpacing;
        const qreal advance = QFontMetricsF(font).horizontalAdvance(m_surface.title());
        // The extra point keeps a rounded glyph edge from being clipped by the rectangle. x moves
        // on by the bare advance, so the badge still starts where sizeHint counted it.
        painter.drawText(QRectF(x, 0, advance + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_surface.title());
        x += advance;
    }
    if (m_badge) {
        const QFont font = CorvelChromeFonts::monospaced(kBadgePoints);
        painter.setFont(font);
        painter.setPen(CorvelWhite::at(CorvelWhite::secondary));
        x += kTabSpacing;
        painter.drawText(QRectF(x, 0, QFontMetricsF(font).horizontalAdvance(*m_badge) + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, *m_badge);
    }
    if (m_selected) {
        painter.fillRect(QRectF(0, height() - 2, width(), 2), m_ink.palette.gold);
    }
}

// ---- The dock ------------------------------------------------------------------

CorvelNativeResultsDock::CorvelNativeResultsDock(CorvelNativeWorkspaceModel& model,
                                                 CorvelWorkspacePanelVisibilityStore& visibility, const CorvelInk& ink,
                                                 CorvelResultsSurface surface, CorvelPanelDisplayMode displayMode,
                                                 std::function<void()> closeDetached, QWidget* parent)
    : CorvelWorkspacePanelSurface(ink, parent)
    , m_model(&model)
    , m_visibility(visibility)
    , m_ink(ink)
    , m_surface(surface)
    , m_displayMode(displayMode)
    , m_closeDetached(std::move(closeDetached))
{
    setObjectName(QStringLiteral("nativeResultsDock"));
    const bool docked = displayMode == CorvelPanelDisplayMode::docked;
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header.
    m_header = new HairlineRow(column);
    m_header->setObjectName(QStringLiteral("resultsHeader"));
    m_header->setFixedHeight(headerHeight);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(7);
    // In a detached dock the title, both groups and the divider stay null and m_tabs stays empty.
    // The loops over m_tabs then do nothing, but a caller of titleLabel or tabDivider has to
    // expect nullptr.
    if (docked) {
        m_title = new QLabel(tr("Results"), m_header);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(CorvelChromeFonts::system(11.5, QFont::DemiBold));
        QPalette colours = m_title->palette();
        colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
        m_title->setPalette(colours);
        header->addWidget(m_title);
        m_executionGroup = new QHBoxLayout;
        m_executionGroup->setSpacing(2);
        header->addLayout(m_executionGroup);
        m_divider = new GroupDivider(m_header);
        header->addWidget(m_divider);
        m_otherGroup = new QHBoxLayout;
        m_otherGroup->setSpacing(2);
        header->addLayout(m_otherGroup);
        // Buttons are made once for every surface that could have a tab; refreshHeader later only
        // shows or hides them, so hiding a panel deletes nothing.
        for (const CorvelResultsSurface tabSurface : Rules::tabSurfaces(CorvelResultsSurface::allCases())) {
            auto* tab = new CorvelResultsHeaderTab(tabSurface, ink, m_header);
            (tabSurface.isExecutionSurface() ? m_executionGroup : m_otherGroup)->addWidget(tab);
            m_tabs.insert(tabSurface, tab);
            // The tab's surface is captured by value, while m_surface is read at the time of the
            // click, so the rule sees what is shown then.
            connect(tab, &QAbstractButton::clicked, this, [this, tabSurface] {
                if (const auto target = Rules::surfaceToDock(tabSurface, m_surface); target && m_model) {
                    m_model->dockResultsSurface(*target);
                }
            });
        }
    }
    header->addStretch(1);
    // The menu gets a function and not a finished list, because the rows depend on m_surface,
    // which changes while the dock lives.
    m_options = new CorvelPanelManagementMenu(ink, [this] { return optionsRows(); }, m_header);
    header->addWidget(m_options);
    stack->addWidget(m_header);

    // Execution row.
    m_executionRow = new HairlineRow(column);
    m_executionRow->setObjectName(QStringLiteral("executionRow"));
    auto* row = new QHBoxLayout(m_executionRow);
    // The bottom margin of 1 keeps the buttons off the row's hairline.
    row->setContentsMargins(13, 0, 13, 1);
    row->setSpacing(14);
    for (const CorvelResultsSurface execution : Rules::executionSurfaces()) {
        auto* tab = new CorvelUnderlineTabButton(execution.title(), ink, m_executionRow);
        tab->setObjectName(QStringLiteral("executionTab_") + execution.rawValue());
        row->addWidget(tab);
        m_executionTabs.append(tab);
        connect(tab, &QAbstractButton::clicked, this, [this, execution] {
            if (m_model) {
                m_model->dockResultsSurface(execution);
            }
        });
    }
    row->addStretch(1);
    stack->addWidget(m_executionRow);

    // Body.
    auto* body = new QWidget(column);
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_gutter = new CorvelResultsGutter(model, ink, surface, body);
    bodyRow->addWidget(m_gutter);
    m_stack = new QStackedWidget(body);
    m_stack->setObjectName(QStringLiteral("resultsSurfaceStack"));
    bodyRow->addWidget(m_stack, 1);
    // The stack was created after the gutter and so lies above it among their siblings; this puts
    // the gutter on top wherever the two overlap.
    m_gutter->raise();
    stack->addWidget(body, 1);

    // The helper-required view is made when a surface first needs it: most
    // windows never show it, and it is one of the costlier parts of the dock.
    m_empty = new CorvelActionEmptyState;
    m_empty->setObjectName(QStringLiteral("resultsEmptyState"));
    // The first page added to a stacked widget becomes its current one, so this is the page in
    // place until refreshBody picks another. The stack also becomes its owner.
    m_stack->addWidget(m_empty);

    setContent(column);
    // The run surface (the window's run output lives there) and the body's
    // view are made when the dock first shows, when a caller asks for them,
    // or else once the window's first frame is painted: a window opens with
    // its dock closed, and they would hold that frame back.
    if (docked) {
        // By the time this runs, showEvent or an accessor may have built the body already;
        // buildBody then returns at once.
        corvelAfterFirstFrame(this, [this] { buildBody(); });
    } else {
        // Comes after m_stack and m_empty are made, since buildBody uses both.
        buildBody();
    }

    // Each signal refreshes only what depends on it: diagnostics change a badge, hidden panels
    // change the tabs, and the helper decides what the body shows. Layout changes can move the
    // surface too, so they go through followModel.
    connect(&model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelNativeResultsDock::followModel);
    connect(&model, &CorvelNativeWorkspaceModel::diagnosticsChanged, this, &CorvelNativeResultsDock::refreshHeader);
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelNativeResultsDock::refreshBody);
    connect(&visibility, &CorvelWorkspacePanelVisibilityStore::hiddenPanelsChanged, this,
            &CorvelNativeResultsDock::refreshHeader);
    // setSurface returns early when the model's surface is the one passed in, so the first refresh
    // cannot be left to it. In a docked dock whose body is not built yet, refreshBody has no
    // effect here.
    followModel();
    refreshHeader();
    refreshBody();
}

// The dock is returned without a parent, so the caller takes it over. Its ink is the palette of
// this moment; a later theme change reaches it only through setInk.
QWidget* CorvelNativeResultsDock::makeDetached(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel,
                                               std::function<void()> close)
{
    const std::optional<CorvelResultsSurface> surface = panel.resultsSurface();
    if (!surface) {
        return nullptr;
    }
    return new CorvelNativeResultsDock(model, CorvelWorkspacePanelVisibilityStore::shared(),
                                       CorvelInk{CorvelThemeManager::shared().palette()}, *surface,
                                       CorvelPanelDisplayMode::detached, std::move(close));
}

void CorvelNativeResultsDock::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    CorvelWorkspacePanelSurface::setInk(ink);
    for (CorvelResultsHeaderTab* tab : std::as_const(m_tabs)) {
        tab->setInk(ink);
    }
    for (CorvelUnderlineTabButton* tab : std::as_const(m_executionTabs)) {
        tab->setInk(ink);
    }
    m_gutter->setInk(ink);
    // Null until a surface has needed it. One made later takes m_ink, which is already the new
    // ink.
    if (m_helperRequired) {
        m_helperRequired->setInk(ink);
    }
    if (auto* run = qobject_cast<CorvelRunSurface*>(m_views.value(CorvelResultsSurface::run))) {
        run->setInk(ink);
    }
    // The empty state gets its ink only through setContent, which refreshBody calls when that
    // state is shown.
    refreshBody();
}

// m_tabs is a hash without a useful order, so the walk goes over allCases. The test is isHidden
// and not isVisible: isVisible is false for every tab while the dock's window is not shown, even
// for tabs the rules allow.
QList<CorvelResultsHeaderTab*> CorvelNativeResultsDock::headerTabs() const
{
    QList<CorvelResultsHeaderTab*> tabs;
    for (const CorvelResultsSurface surface : CorvelResultsSurface::allCases()) {
        if (CorvelResultsHeaderTab* tab = m_tabs.value(surface); tab && !tab->isHidden()) {
            tabs.append(tab);
        }
    }
    return tabs;
}

CorvelResultsHeaderTab* CorvelNativeResultsDock::headerTab(CorvelResultsSurface surface) const
{
    CorvelResultsHeaderTab* tab = m_tabs.value(surface);
    return tab && !tab->isHidden() ? tab : nullptr;
}

QList<CorvelMenuRow> CorvelNativeResultsDock::optionsRows() const
{
    // The rows' actions run after the menu has closed and may close this
    // dock's window: they hold what they need, not the dock.
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // Fixed when the rows are made, so a row acts on the panel its menu was opened for even if the
    // dock has moved to another surface since.
    const CorvelWorkspacePanelID panel = this->panel();
    const std::function<void()> closeDetached = m_closeDetached;
    const bool docked = m_displayMode == CorvelPanelDisplayMode::docked;
    std::function<void()> move;
    std::function<void()> minimize;
    std::function<void()> remove;
    if (docked) {
        move = [model, panel] {
            if (model) {
                CorvelDetachedPanelManager::shared()->show(panel, *model);
                model->detachPanel(panel);
            }
        };
        // followModel ignores an empty surface, so m_surface keeps the last one while the layout
        // has none. The save comes second because it takes no argument and must find the layout
        // already changed.
        minimize = [model] {
            if (model) {
                model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface = std::nullopt; });
                model->saveResultsSurface();
            }
        };
    } else {
        // The close may delete the dock that made this row, which the captured copies outlive. The
        // model is tested after the close, so one that went away with the window is noticed.
        move = [model, panel, closeDetached] {
            if (closeDetached) {
                closeDetached();
            }
            if (model) {
                model->showPanel(panel);
            }
        };
        // Finds the window through the application, since the row does not hold the dock. With no
        // active window of this application it does nothing.
        minimize = [] {
            if (QWidget* window = QApplication::activeWindow()) {
                window->showMinimized();
            }
        };
    }
    // Closing the window does not depend on the model: a detached window still closes when its
    // model is already gone.
    remove = [model, panel, closeDetached, docked] {
        if (model) {
            model->hidePanel(panel);
            if (!docked) {
                model->closeDetachedPanel(panel);
            }
        }
        if (!docked && closeDetached) {
            closeDetached();
        }
    };
    return CorvelPanelOptionsMenu::rows(m_displayMode, std::move(move), std::move(minimize), std::move(remove),
                                        std::nullopt, true);
}

// The flag is set before refreshBody, which returns at once while it is false. The run surface is
// made even when another surface is shown, so runSurface has one to give.
void CorvelNativeResultsDock::buildBody()
{
    if (m_bodyBuilt) {
        return;
    }
    m_bodyBuilt = true;
    viewOf(CorvelResultsSurface::run);
    refreshBody();
}

// Lets the const accessors build on demand. Asking for a body part early therefore creates widgets
// and brings forward the cost the constructor put off.
const CorvelNativeResultsDock& CorvelNativeResultsDock::built() const
{
    const_cast<CorvelNativeResultsDock*>(this)->buildBody();
    return *this;
}

void CorvelNativeResultsDock::showEvent(QShowEvent* event)
{
    // Before the dock is painted.
    buildBody();
    CorvelWorkspacePanelSurface::showEvent(event);
}

CorvelHelperRequiredView* CorvelNativeResultsDock::helperRequiredView() const
{
    return built().m_helperRequired;
}

CorvelActionEmptyState* CorvelNativeResultsDock::emptyState() const
{
    return built().m_empty;
}

CorvelRunSurface* CorvelNativeResultsDock::runSurface() const
{
    return qobject_cast<CorvelRunSurface*>(built().m_views.value(CorvelResultsSurface::run));
}

QWidget* CorvelNativeResultsDock::surfaceView() const
{
    return built().m_stack->currentWidget();
}

// m_surface is set before the refreshes because both read it. The early return matters because
// followModel comes here on each layout change, and most of the body's work can be spared when the
// surface is the same.
void CorvelNativeResultsDock::setSurface(CorvelResultsSurface surface)
{
    if (surface == m_surface) {
        return;
    }
    m_surface = surface;
    m_gutter->setSurface(surface);
    refreshHeader();
    refreshBody();
}

void CorvelNativeResultsDock::followModel()
{
    // Docked, the dock shows the model's surface; while the dock is closed it
    // keeps the last one.
    if (m_model && m_displayMode == CorvelPanelDisplayMode::docked) {
        if (const auto shown = m_model->layout().resultsSurface) {
            setSurface(*shown);
        }
    }
    // Needed even when the surface did not change: the layout also holds the detached panels,
    // which decide the tabs.
    refreshHeader();
}

// With console shown and 3 diagnostics, the run tab is selected, problems carries "3", and the
// execution row is visible with its third button selected. Once the model is gone the header stays
// as it was.
void CorvelNativeResultsDock::refreshHeader()
{
    if (!m_model) {
        return;
    }
    const QList<CorvelResultsSurface> tabs = Rules::tabSurfaces(
        Rules::visibleSurfaces(m_visibility.hiddenPanels(), m_model->layout().detachedPanels));
    const qsizetype diagnostics = m_model->diagnostics().diagnostics.size();
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
        const CorvelResultsSurface surface = it.key();
        // Visibility and selection are separate: if the shown surface's panel is hidden, its tab
        // goes, but this alone does not change the body.
        it.value()->setVisible(tabs.contains(surface));
        it.value()->setState(Rules::isTabSelected(surface, m_surface), Rules::badge(surface, diagnostics));
    }
    m_executionRow->setVisible(m_surface.isExecutionSurface());
    for (qsizetype i = 0; i < m_executionTabs.size(); ++i) {
        m_executionTabs.at(i)->setSelected(Rules::executionSurfaces().at(i) == m_surface);
    }
}

// Returns the cached view or makes one, and null when there is no factory or the factory gives
// none. Null is not cached, so a later refresh asks again and picks up a factory installed
// meanwhile. For surfaces other than run the model must be alive, which refreshBody checks first.
QWidget* CorvelNativeResultsDock::viewOf(CorvelResultsSurface surface)
{
    if (QWidget* view = m_views.value(surface)) {
        return view;
    }
    QWidget* view = nullptr;
    if (surface == CorvelResultsSurface::run) {
        // Made in the stack: made apart and moved in, the whole surface takes
        // its font and palette twice.
        view = new CorvelRunSurface(m_model.data(), m_ink, m_stack);
    } else if (const auto& factory = CorvelWorkspaceViewFactories::installed().resultsSurface) {
        view = factory(*m_model, surface);
    }
    if (view) {
        m_views.insert(surface, view);
        // Adding does not switch pages, since the stack already has a current one; refreshBody
        // does the switch.
        m_stack->addWidget(view);
    }
    return view;
}

void CorvelNativeResultsDock::refreshBody()
{
    if (!m_model || !m_bodyBuilt) {
        return;
    }
    // Tested before viewOf, so a surface that lacks its helper does not have its real view made.
    // When helperChanged brings this method back with the helper available, the view is made and
    // takes the page over.
    if (CorvelResultsGutterRules::needsHelper(m_surface, m_model->helper().helperAvailable)) {
        if (!m_helperRequired) {
            m_helperRequired = new CorvelHelperRequiredView(*m_model, m_ink, m_surface.title());
            m_stack->addWidget(m_helperRequired);
        } else {
            // One view serves all surfaces that need the helper, so its feature title has to
            // follow the surface.
            m_helperRequired->setFeature(m_surface.title());
        }
        m_stack->setCurrentWidget(m_helperRequired);
        return;
    }
    if (QWidget* view = viewOf(m_surface)) {
        m_stack->setCurrentWidget(view);
        return;
    }
    // A surface whose subsystem has not put its view here yet.
    m_empty->setContent(m_ink, m_surface.title(), {}, std::nullopt);
    m_stack->setCurrentWidget(m_empty);
}

#include "moc_CorvelNativeResultsDock.cpp"
