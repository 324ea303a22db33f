/*
 * Lays out the content of a project window and keeps its sizes, colours and stacking in step with
 * the workspace model. The constructor builds the slots, fills them with the side views, then
 * makes the tip, the alerts, the sheet hosts and the overlays, an order that later calls depend
 * on. A drag of the right splitter changes a live width through updateRightColumn, and commitSizes
 * writes the sizes to the model when a splitter commits. Showing the view activates the model,
 * starts the disk check timer and queues the sheets and alerts; hiding it stops the timer.
 */
#include "CorvelNativeWorkspaceView.h"

#include "CorvelCentralLayout.h"
#include "CorvelCentralLayoutRules.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeToolRail.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRightColumnViews.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelHelperSetupSheetHost.h"
#include "CorvelSplitter.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspacePanelSurface.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace Rules = CorvelCentralLayoutRules;

namespace {

const QString kHelperStatusDidChange = QStringLiteral("CorvelHelperStatusDidChange");
const QString kOpenOllamaPanelRequested = QStringLiteral("CorvelOpenOllamaPanelRequested");

// The area that bounds restored sizes, without the space taken by task bars and docks. With no
// screen present it is 16384 by 16384, so the callers still get a positive limit.
QSizeF screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->availableGeometry().size()) : QSizeF(1 << 14, 1 << 14);
}

// A slot padded on the given edges around a fixed-width surface.
QWidget* padded(QWidget* content, const QMargins& margins)
{
    // The wrapper takes ownership of the content but has no parent itself until the caller adds it
    // to a layout that belongs to a widget.
    auto* wrapper = new QWidget;
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    return wrapper;
}

}  // namespace

CorvelNativeWorkspaceView::CorvelNativeWorkspaceView(CorvelNativeWorkspaceModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_ink{CorvelThemeManager::shared().palette()}
{
    setObjectName(QStringLiteral("workspaceView"));
    setMinimumSize(minimumWidth, minimumHeight);

    // Sizes read back from a damaged window state are bounded before any
    // widget is laid out with them.
    const CorvelWorkspaceLayoutState& layout = model.layout();
    const QSizeF screen = screenSize();
    // The live width of the right column starts from the model here and is then kept in this
    // member; the model sees it again only in commitSizes.
    m_aiColumnWidth = Rules::restoredSize(layout.aiColumnWidth, Rules::rightColumn, screen.width());

    // Installed on the view before anything is added, so the layouts and widgets put in below
    // become the view's children without being given a parent.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("toolbarSlot"));
    toolbar->setFixedHeight(toolbarHeight);
    m_toolbar = new QHBoxLayout(toolbar);
    m_toolbar->setContentsMargins(padding, 0, padding, 0);
    m_toolbar->setSpacing(6);
    root->addWidget(toolbar);

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    root->addLayout(mainRow, 1);

    m_leftRail = new CorvelWorkspacePanelSurface(m_ink);
    m_leftRail->setObjectName(QStringLiteral("leftToolRail"));
    m_leftRail->setFixedWidth(railWidth);
    // The slot is 63 wide: the rail's 56 and a left margin of 7. The right margin is 0 because the
    // column beside it brings its own left margin of 7.
    mainRow->addWidget(padded(m_leftRail, QMargins(padding, padding, 0, padding)));

    auto* column = new QVBoxLayout;
    column->setContentsMargins(padding, 0, padding, 0);
    column->setSpacing(0);
    mainRow->addLayout(column, 1);

    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, padding, 0, 0);
    upper->setSpacing(0);
    column->addLayout(upper, 1);

    m_central = new CorvelCentralLayout(model, m_ink);
    m_central->setLiveSizes(Rules::restoredSize(layout.leftColumnWidth, Rules::leftColumn, screen.width()),
                            Rules::restoredSize(layout.leftSlotSplit,
                                                {Rules::leftSlotLower, Rules::leftSlotUpper, Rules::leftSlotReset},
                                                screen.height()),
                            Rules::restoredSize(layout.dockHeight,
                                                {Rules::dockLower, Rules::dockUpper, Rules::dockReset},
                                                screen.height()));
    m_central->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch gives the central layout whatever width is left over. In a view 640 wide with
    // the right column hidden, that is 640 less 63 for the left rail, 14 for the column's margins
    // and 63 for the right rail, so 500.
    upper->addWidget(m_central, 1);

    m_rightSplitter = new CorvelSplitter(CorvelSplitter::Axis::columns, m_ink);
    m_rightSplitter->setObjectName(QStringLiteral("rightColumnSplitter"));
    m_rightSplitter->setRange(Rules::rightColumn.lower, Rules::rightColumn.upper);
    m_rightSplitter->setReset(Rules::rightColumn.reset);
    // The column being sized lies to the right of its splitter, so a drag to the left has to make
    // the value larger.
    m_rightSplitter->setInverted(true);
    upper->addWidget(m_rightSplitter);
    m_rightColumn = new CorvelWorkspacePanelSurface(m_ink);
    m_rightColumn->setObjectName(QStringLiteral("rightColumn"));
    upper->addWidget(m_rightColumn);

    m_rightRail = new CorvelWorkspacePanelSurface(m_ink);
    m_rightRail->setObjectName(QStringLiteral("rightToolRail"));
    m_rightRail->setFixedWidth(railWidth);
    upper->addWidget(padded(m_rightRail, QMargins(padding, 0, 0, 0)));

    m_statusBar = new QWidget;
    m_statusBar->setObjectName(QStringLiteral("statusBarSlot"));
    auto* statusLayout = new QVBoxLayout(m_statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(padded(m_statusBar, QMargins(0, padding, 0, padding)));

    // The views at the sides; sidebar panels opened in windows of their own
    // show the same cards.
    CorvelWorkspacePanelVisibilityStore& visibility = CorvelWorkspacePanelVisibilityStore::shared();
    CorvelNativeLeftPanel::installDetachedCards();
    m_toolRail = new CorvelNativeToolRail(model, visibility, m_ink);
    m_leftRail->setContent(m_toolRail);
    m_leftTopPanel = new CorvelNativeLeftPanel(model, m_ink, CorvelLeftSlot::top, std::nullopt,
                                               CorvelPanelDisplayMode::docked);
    m_central->setLeftPanel(CorvelLeftSlot::top, m_leftTopPanel);
    m_leftBottomPanel = new CorvelNativeLeftPanel(model, m_ink, CorvelLeftSlot::bottom, std::nullopt,
                                                  CorvelPanelDisplayMode::docked);
    m_central->setLeftPanel(CorvelLeftSlot::bottom, m_leftBottomPanel);
    m_rightColumnContent = new CorvelNativeRightColumn(model, m_ink);
    m_rightColumn->setContent(m_rightColumnContent);
    m_rightRailContent = new CorvelRightToolRail(model, visibility, m_ink);
    m_rightRail->setContent(m_rightRailContent);

    // During a drag only the live width and the widgets change; the model is left alone until the
    // splitter commits.
    connect(m_rightSplitter, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        m_aiColumnWidth = value;
        updateRightColumn();
    });
    connect(m_rightSplitter, &CorvelSplitter::committed, this, &CorvelNativeWorkspaceView::commitSizes);
    connect(m_central, &CorvelCentralLayout::committed, this, &CorvelNativeWorkspaceView::commitSizes);
    connect(&m_model, &CorvelNativeWorkspaceModel::layoutChanged, this, &CorvelNativeWorkspaceView::updateRightColumn);
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { applyInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    // Over everything, at the lower right corner.
    m_tip = new CorvelTesterTicketsTip(this);
    m_tip->keepAbove(m_statusBar);
    applyInk(m_ink);
    // Sets the first visibility and width. It needs the tip made above, because it ends in
    // raiseFloating, which uses the tip.
    updateRightColumn();

    CorvelNotificationCenter& notifications = CorvelNotificationCenter::defaultCenter();
    notifications.observe(kHelperStatusDidChange, this, [this](const QVariantMap&) { refreshHelperStatus(); });
    notifications.observe(kOpenOllamaPanelRequested, this,
                          [this](const QVariantMap&) { m_model.showRightColumnSurface(CorvelRightColumnSurface::ollama); });

    // Made before the settings sheet host, whose constructor installs its hold-back test on the
    // alerts and connects to their closed signal.
    m_alerts = new CorvelWorkspaceAlerts(model, this);
    // Sheets come before the alerts.
    m_settingsSheet = new CorvelProjectSettingsSheetHost(model, m_ink, this, m_alerts);
    m_helperSetupSheet = new CorvelHelperSetupSheetHost(model, this);
    for (const CorvelWorkspaceViewFactories::View& overlay : CorvelWorkspaceViewFactories::installed().overlays) {
        // An empty factory entry and a factory that returns null are both passed over. The layers
        // become direct children outside the root layout, which therefore neither places nor sizes
        // them.
        if (QWidget* layer = overlay ? overlay(model) : nullptr) {
            layer->setParent(this);
            m_overlays.append(layer);
        }
    }

    // A clean buffer follows outside changes; a dirty one has the question
    // asked ("File Changed on Disk").
    m_externalChangeTimer = new QTimer(this);
    m_externalChangeTimer->setObjectName(QStringLiteral("externalChangeTimer"));
    // The timer is only set up here; it runs from showEvent to hideEvent, so a view that was never
    // shown does not check the disk.
    m_externalChangeTimer->setInterval(externalChangeCheckInterval);
    connect(m_externalChangeTimer, &QTimer::timeout, this, [this] { m_model.checkSelectedFileForExternalChange(); });
}

void CorvelNativeWorkspaceView::setExternalChangeCheckInterval(int milliseconds)
{
    // On a running timer this starts the wait again, so the next check comes one full new interval
    // from now. A stopped timer stays stopped and uses the value at its next start.
    m_externalChangeTimer->setInterval(milliseconds);
}

void CorvelNativeWorkspaceView::commitSizes()
{
    const qreal left = m_central->liveLeftColumnWidth();
    const qreal split = m_central->liveLeftSlotSplit();
    const qreal dock = m_central->liveDockHeight();
    const qreal ai = m_aiColumnWidth;
    // Whichever splitter was dragged, all four sizes are written; the ones not dragged are stored
    // with their current live values, bounded as they were when restored.
    m_model.updateLayout([&](CorvelWorkspaceLayoutState& layout) {
        layout.leftColumnWidth = left;
        layout.leftSlotSplit = split;
        layout.dockHeight = dock;
        layout.aiColumnWidth = ai;
    });
    // Has to follow the update, or the sizes from before the drag would be saved.
    m_model.saveLayoutMetrics();
}

void CorvelNativeWorkspaceView::applyInk(const CorvelInk& ink)
{
    m_ink = ink;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    // Text standing on the canvas in primary white.
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    setPalette(colours);
    // A child widget does not paint its own Window colour unless this is set; without it the
    // canvas colour would not appear.
    setAutoFillBackground(true);
    m_central->setInk(ink);
    m_rightSplitter->setInk(ink);
    // The first call comes from the constructor, before this host exists; the host is then given
    // the same ink as a constructor argument.
    if (m_settingsSheet) {
        m_settingsSheet->setInk(ink);
    }
    for (CorvelWorkspacePanelSurface* surface : {m_leftRail, m_rightColumn, m_rightRail}) {
        surface->setInk(ink);
    }
    // One test stands for all five side views, because the constructor creates them together.
    if (m_toolRail) {
        m_toolRail->setInk(ink);
        m_leftTopPanel->setInk(ink);
        m_leftBottomPanel->setInk(ink);
        m_rightColumnContent->setInk(ink);
        m_rightRailContent->setInk(ink);
    }
}

CorvelNativeLeftPanel* CorvelNativeWorkspaceView::leftPanel(CorvelLeftSlot slot) const
{
    return slot == CorvelLeftSlot::top ? m_leftTopPanel : m_leftBottomPanel;
}

// Takes only the visibility from the model and the width from the live member. A layout change
// that arrives during a drag therefore cannot pull the column back to the width stored last.
void CorvelNativeWorkspaceView::updateRightColumn()
{
    const bool visible = m_model.layout().aiVisible;
    m_rightSplitter->setVisible(visible);
    m_rightColumn->setVisible(visible);
    m_rightSplitter->setValue(m_aiColumnWidth);
    // Widgets have whole widths, so 320.6 is shown as 321 while the member keeps the fraction for
    // the splitter and the model.
    m_rightColumn->setFixedWidth(int(std::lround(m_aiColumnWidth)));
    // A splitter raises itself when shown; the tip stays above it.
    raiseFloating();
}

void CorvelNativeWorkspaceView::raiseFloating()
{
    // Each raise() puts its widget on top, so the order here is the stacking order: the tip
    // lowest, then the layers, with the last one in the list uppermost.
    m_tip->raise();
    for (QWidget* layer : std::as_const(m_overlays)) {
        layer->raise();
    }
}

void CorvelNativeWorkspaceView::refreshHelperStatus()
{
    // The flag is cleared before the refresh begins, so the earlier answer no longer counts as
    // checked while the new one is on its way.
    m_model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
    m_model.refreshHelperStatus();
}

void CorvelNativeWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view learns its window only when shown, and may have been moved to another one since the
    // last time. The filter then moves with it; a repeated show in the same window does not
    // install it again.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    m_model.activate();
    m_externalChangeTimer->start();
    raiseFloating();
    // Sheets and questions asked before the window was shown.
    QTimer::singleShot(0, m_settingsSheet, &CorvelProjectSettingsSheetHost::refresh);
    // Queued behind the sheet host, which has the first turn. Both calls wait for the event loop,
    // so no modal dialog is opened from inside the show event.
    QTimer::singleShot(0, m_alerts, &CorvelWorkspaceAlerts::refresh);
}

void CorvelNativeWorkspaceView::hideEvent(QHideEvent* event)
{
    // A closed window's model is torn down: nothing is polled any more.
    QWidget::hideEvent(event);
    // The next showEvent starts it again.
    m_externalChangeTimer->stop();
}

bool CorvelNativeWorkspaceView::eventFilter(QObject* watched, QEvent* event)
{
    // The window that comes to the front makes its workspace the active one.
    if (watched == m_watchedWindow && event->type() == QEvent::ActivationChange && m_watchedWindow->isActiveWindow()) {
        m_model.activate();
    }
    // ActivationChange also arrives when the window loses activation, which the isActiveWindow()
    // test leaves out. The base class returns false here, so the window still receives every event
    // that is watched.
    return QWidget::eventFilter(watched, event);
}

#include "moc_CorvelNativeWorkspaceView.cpp"
