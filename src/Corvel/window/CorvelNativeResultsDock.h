#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

#include "CorvelDetachedPanelManager.h"
#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspacePanelID.h"
#include "CorvelWorkspacePanelSurface.h"

class CorvelActionEmptyState;
class CorvelHelperRequiredView;
class CorvelHoverLabel;
class CorvelHoverLabelTracker;
class CorvelNativeWorkspaceModel;
class CorvelPanelManagementMenu;
class CorvelResultsGutter;
class CorvelRunSurface;
class CorvelUnderlineTabButton;
class CorvelWorkspacePanelVisibilityStore;
class QHBoxLayout;
class QLabel;
class QStackedWidget;

// Which surfaces the results dock offers, from the hidden and detached
// panels: pure rules of the header.
namespace CorvelResultsDockRules {
// run, debug and console, in this order.
QList<CorvelResultsSurface> executionSurfaces();
// Every surface whose panel (Execution for run, debug and console) is
// neither hidden nor detached, in declaration order.
QList<CorvelResultsSurface> visibleSurfaces(const QSet<CorvelWorkspacePanelID>& hiddenPanels,
                                            const QSet<CorvelWorkspacePanelID>& detachedPanels);
// The header's tabs: the visible surfaces without services and ollama
// (they live in the right column) and with run standing for the Execution
// panel.
QList<CorvelResultsSurface> tabSurfaces(const QList<CorvelResultsSurface>& visible);
// The run tab is selected for every execution surface.
bool isTabSelected(CorvelResultsSurface tab, CorvelResultsSurface shown);
// Only problems has one: the number of diagnostics when there are any.
std::optional<QString> badge(CorvelResultsSurface tab, qsizetype diagnostics);
// The surface a click on a header tab docks; none for the run tab while an
// execution surface is shown (the execution row picks among those).
std::optional<CorvelResultsSurface> surfaceToDock(CorvelResultsSurface tab, CorvelResultsSurface shown);
}  // namespace CorvelResultsDockRules

// A header tab of the dock: the surface's glyph, its title only when
// selected, the problems badge; gold with a 2-point underline when selected.
// While the pointer is over it the title hangs under it (CorvelHoverLabel).
class CorvelResultsHeaderTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tabHeight = 28;

    CorvelResultsHeaderTab(CorvelResultsSurface surface, const CorvelInk& ink, QWidget* parent = nullptr);

    CorvelResultsSurface surface() const { return m_surface; }
    void setState(bool selected, const std::optional<QString>& badge);
    bool isSelected() const { return m_selected; }
    std::optional<QString> badge() const { return m_badge; }
    void setInk(const CorvelInk& ink);
    bool isHovering() const;
    // The hanging title, while the pointer is over the tab.
    CorvelHoverLabel* hoverLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelResultsSurface m_surface;
    CorvelInk m_ink;
    bool m_selected = false;
    std::optional<QString> m_badge;
    CorvelHoverLabelTracker* m_hover = nullptr;
};

// The results dock: a header ("Results", the tabs and the options menu;
// only the options menu in a detached window), the execution row of run,
// debug and Python Console when one of those is shown, and the body: the
// gutter beside the surface's view. The surface's view is the run surface,
// the view the surfaces' factory makes, the helper-required state for a
// helper-only surface without the helper, or an empty state with the
// surface's title. Docked, it follows the model's results surface; detached,
// it shows its panel's surface. It changes in place.
class CorvelNativeResultsDock : public CorvelWorkspacePanelSurface {
    Q_OBJECT
public:
    static constexpr int headerHeight = 32;

    CorvelNativeResultsDock(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelVisibilityStore& visibility,
                            const CorvelInk& ink, CorvelResultsSurface surface, CorvelPanelDisplayMode displayMode,
                            std::function<void()> closeDetached = {}, QWidget* parent = nullptr);

    // The dock of a result panel in its own window (its surface, detached,
    // `close` closing the window); none for the sidebar panels.
    static QWidget* makeDetached(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel,
                                 std::function<void()> close);

    CorvelResultsSurface surface() const { return m_surface; }
    CorvelPanelDisplayMode displayMode() const { return m_displayMode; }
    // The panel the options menu acts on.
    CorvelWorkspacePanelID panel() const { return CorvelWorkspacePanelID(m_surface); }
    void setInk(const CorvelInk& ink);

    // The parts (for the window's tests and accessibility).
    QLabel* titleLabel() const { return m_title; }
    QList<CorvelResultsHeaderTab*> headerTabs() const;
    CorvelResultsHeaderTab* headerTab(CorvelResultsSurface surface) const;
    QWidget* tabDivider() const { return m_divider; }
    QWidget* executionRow() const { return m_executionRow; }
    QList<CorvelUnderlineTabButton*> executionTabs() const { return m_executionTabs; }
    CorvelPanelManagementMenu* optionsMenu() const { return m_options; }
    QList<CorvelMenuRow> optionsRows() const;
    CorvelResultsGutter* gutter() const { return m_gutter; }
    // The view the body shows now.
    QWidget* surfaceView() const;
    // Made when a surface first needs the helper; nullptr before.
    CorvelHelperRequiredView* helperRequiredView() const;
    CorvelActionEmptyState* emptyState() const;
    // The run output surface (made by the first call at the latest).
    CorvelRunSurface* runSurface() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The run surface and the body's current view, made once.
    void buildBody();
    const CorvelNativeResultsDock& built() const;
    void setSurface(CorvelResultsSurface surface);
    void followModel();
    void refreshHeader();
    void refreshBody();
    QWidget* viewOf(CorvelResultsSurface surface);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelWorkspacePanelVisibilityStore& m_visibility;
    CorvelInk m_ink;
    CorvelResultsSurface m_surface;
    CorvelPanelDisplayMode m_displayMode;
    std::function<void()> m_closeDetached;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_executionGroup = nullptr;
    QHBoxLayout* m_otherGroup = nullptr;
    QWidget* m_divider = nullptr;
    QHash<CorvelResultsSurface, CorvelResultsHeaderTab*> m_tabs;
    CorvelPanelManagementMenu* m_options = nullptr;
    QWidget* m_executionRow = nullptr;
    QList<CorvelUnderlineTabButton*> m_executionTabs;
    CorvelResultsGutter* m_gutter = nullptr;
    QStackedWidget* m_stack = nullptr;
    CorvelHelperRequiredView* m_helperRequired = nullptr;
    CorvelActionEmptyState* m_empty = nullptr;
    // The views made for surfaces so far (the run surface among them), kept
    // while the dock lives so a surface shown again keeps its state.
    QHash<CorvelResultsSurface, QWidget*> m_views;
    bool m_bodyBuilt = false;
};
