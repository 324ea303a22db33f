#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "CorvelDetachedPanelManager.h"
#include "CorvelMenuRows.h"
#include "CorvelToolWindowID.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspacePanelID.h"

class CorvelNativeWorkspaceModel;
class CorvelWorkspacePanelVisibilityStore;

// What the views at the sides of a project window show, described from the
// model's state (and the hidden panels) each time it changes: the left tool
// rail with its "More Tool Windows" menu, the left panel cards, the right
// tool rail and the right column. The views draw these rows and run their
// actions; an action holds the model weakly and ends in one operation of
// the model or of the visibility store.

// One button of a tool rail.
struct CorvelRailRow {
    QString symbol;
    QString title;
    bool isOpen = false;
    bool isActive = false;
    bool alwaysBlue = false;
    std::optional<QColor> persistentTint;
    std::function<void()> action;
};

// Calls from the side views into subsystems that are not part of the
// window: the tester tickets window and the Python guide book. The
// application installs them; a missing one leaves its button idle.
struct CorvelSideViewHooks {
    std::function<void()> showTesterTickets;
    std::function<void()> showGuideBook;

    static CorvelSideViewHooks& installed();
};

namespace CorvelToolRailRows {

// The tools of the left column's two slots, in rail order.
QList<CorvelToolWindowID> topTools();
QList<CorvelToolWindowID> bottomTools();

struct Rail {
    QList<std::pair<CorvelToolWindowID, CorvelRailRow>> top;
    QList<std::pair<CorvelToolWindowID, CorvelRailRow>> bottom;
    CorvelRailRow projectSettings;
};

// The shown tool buttons (a tool whose panel is neither hidden nor
// detached) with their open and active marks, and "Project Settings".
Rail rail(CorvelNativeWorkspaceModel& model, const QSet<CorvelWorkspacePanelID>& hiddenPanels);

// "Left Panels", "Results Panels", "Right Panels" and "Configure Visible
// Tool Windows" with its restore-all row; the configure rows change the
// given store (the shared one in the window).
QList<CorvelMenuRow> moreToolWindows(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelVisibilityStore& store);

}  // namespace CorvelToolRailRows

namespace CorvelLeftPanelRows {

// What a card's body is: the tool's panel (made by the later subsystem's
// factory, else the empty state with the tool's title), the helper notice,
// or nothing (a bottom slot without a tool).
enum class Body { none, panel, helperRequired, emptyState };

struct Card {
    std::optional<CorvelToolWindowID> tool;
    std::optional<CorvelWorkspacePanelID> panel;
    QString title;
    bool showsTitle = true;
    bool bookButton = false;
    QList<CorvelMenuRow> localCommands;
    Body body = Body::none;
    QString feature;  // of the helper notice
    bool canRemove = true;
    bool collapseAll = false;
};

// The slot a sidebar tool belongs to.
CorvelLeftSlot slotOf(CorvelToolWindowID tool);

Card card(CorvelNativeWorkspaceModel& model, CorvelLeftSlot slot, std::optional<CorvelToolWindowID> fixedTool,
          CorvelPanelDisplayMode displayMode);

// The options menu of a card: move, minimize, remove and, for the project
// tool, collapse all. `closeDetached` closes the detached window showing
// the card (none for docked cards).
QList<CorvelMenuRow> options(CorvelNativeWorkspaceModel& model, const Card& card, CorvelPanelDisplayMode displayMode,
                             std::function<void()> closeDetached);

// A tap on a docked card gives its slot the focus; a detached card's does
// nothing.
void tap(CorvelNativeWorkspaceModel& model, CorvelLeftSlot slot, CorvelPanelDisplayMode displayMode);

}  // namespace CorvelLeftPanelRows

namespace CorvelRightColumnRows {

// sRGB (1.0, 0.38, 0.04): the Tester Tickets button's tint.
QColor testerTicketsTint();

struct Rail {
    QList<std::pair<CorvelRightColumnSurface, CorvelRailRow>> surfaces;
    CorvelRailRow testerTickets;
};
Rail rail(CorvelNativeWorkspaceModel& model, const QSet<CorvelWorkspacePanelID>& hiddenPanels);

enum class Body { surface, helperRequired };

struct Column {
    CorvelRightColumnSurface surface = CorvelRightColumnSurface::assistant;
    QString title;
    Body body = Body::surface;
    QString feature;
    QList<CorvelMenuRow> menu;  // "Minimize"
};
Column column(CorvelNativeWorkspaceModel& model);

QString title(CorvelRightColumnSurface surface);

}  // namespace CorvelRightColumnRows
