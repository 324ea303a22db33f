/*
 * Model state is turned into plain rows for the rails, cards and menus, each paired with a closure
 * that acts on the model or the store later. The functions read the state when called and keep
 * none of it, so a result is a snapshot and the caller must ask again after a change. Actions on
 * the model go through onLiveModel(), and panelHasPlace() gives both rails the same test for
 * showing a button. Cards feed options(), which relies on the panel and flags that card() filled
 * in. The hooks object is the one piece of state that lasts between calls.
 */
#include "CorvelSideViewRows.h"

#include "CorvelGitController.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelProjectSetupController.h"
#include "CorvelWorkspacePanelVisibilityStore.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

using Panel = CorvelWorkspacePanelID;
using Tool = CorvelToolWindowID;
using Model = QPointer<CorvelNativeWorkspaceModel>;

// A panel has its place in the window: neither hidden nor in a window of
// its own.
bool panelHasPlace(CorvelNativeWorkspaceModel& model, const QSet<Panel>& hiddenPanels, Panel panel)
{
    return !hiddenPanels.contains(panel) && !model.layout().detachedPanels.contains(panel);
}

// An action on the model, doing nothing once the model is gone.
std::function<void()> onLiveModel(CorvelNativeWorkspaceModel& model, std::function<void(CorvelNativeWorkspaceModel&)> act)
{
    // A row can sit in a menu or button longer than the model lives; the QPointer turns null when
    // the model is destroyed and the call then does nothing. Callbacks must use the model they
    // receive as argument: capturing the outer reference would bypass this check.
    return [weak = Model(&model), act = std::move(act)] {
        if (weak) {
            act(*weak);
        }
    };
}

CorvelMenuRow panelRow(CorvelNativeWorkspaceModel& model, Panel panel)
{
    return CorvelMenuRow::item(panel.title(), Panel::systemImage(panel),
                               onLiveModel(model, [panel](CorvelNativeWorkspaceModel& m) { m.showPanel(panel); }));
}

QList<CorvelMenuRow> panelRows(CorvelNativeWorkspaceModel& model, const QList<Panel>& panels)
{
    QList<CorvelMenuRow> rows;
    for (const Panel panel : panels) {
        rows.append(panelRow(model, panel));
    }
    return rows;
}

}  // namespace

CorvelSideViewHooks& CorvelSideViewHooks::installed()
{
    // Created on the first call and shared by reference, so whoever sets a callback and whoever
    // runs it see the same object. Both callbacks are empty until assigned.
    static CorvelSideViewHooks hooks;
    return hooks;
}

namespace CorvelToolRailRows {

QList<Tool> topTools()
{
    return {Tool::project, Tool::search, Tool::commit, Tool::learn};
}

QList<Tool> bottomTools()
{
    // Also read by slotOf(), so adding a tool here changes both its place in the rail and the slot
    // it is said to belong to.
    return {Tool::structure, Tool::bookmarks};
}

Rail rail(CorvelNativeWorkspaceModel& model, const QSet<Panel>& hiddenPanels)
{
    const CorvelWorkspaceLayoutState& layout = model.layout();
    // Builds one slot's buttons, leaving out tools that have no panel or whose panel is hidden or
    // detached; the order of `tools` is kept.
    const auto buttons = [&](const QList<Tool>& tools, CorvelLeftSlot slot) {
        QList<std::pair<Tool, CorvelRailRow>> shown;
        for (const Tool tool : tools) {
            const auto panel = Panel::fromToolWindowID(tool);
            if (!panel || !panelHasPlace(model, hiddenPanels, *panel)) {
                continue;
            }
            CorvelRailRow row;
            row.symbol = tool.systemImage();
            row.title = tool.title();
            // Open means the slot holds this tool, active means the slot also has the focus. With
            // project on top, structure below and the focus on the bottom slot, both are open but
            // only structure is active.
            row.isOpen = slot == CorvelLeftSlot::top ? layout.leftTopTool == tool : layout.leftBottomTool == tool;
            row.isActive = row.isOpen && layout.focusedLeftSlot == slot;
            row.action = onLiveModel(model, [tool](CorvelNativeWorkspaceModel& m) { m.toggleToolWindow(tool); });
            shown.append({tool, row});
        }
        return shown;
    };
    Rail result;
    result.top = buttons(topTools(), CorvelLeftSlot::top);
    result.bottom = buttons(bottomTools(), CorvelLeftSlot::bottom);
    result.projectSettings.symbol = QStringLiteral("wrench.and.screwdriver");
    result.projectSettings.title = QStringLiteral("Project Settings");
    result.projectSettings.isOpen = model.projectSetup().state().projectSettingsPresented;
    // There is no slot whose focus could tell the two marks apart, so active simply repeats open.
    result.projectSettings.isActive = result.projectSettings.isOpen;
    result.projectSettings.action =
        onLiveModel(model, [](CorvelNativeWorkspaceModel& m) { m.projectSetup().presentProjectSettings(); });
    return result;
}

// The rows are fixed when built: a configure row's mark and its action both come from the hidden
// state at that moment, so the menu has to be rebuilt after a change.
QList<CorvelMenuRow> moreToolWindows(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelVisibilityStore& store)
{
    const QList<Panel> left{Panel::project, Panel::search, Panel::commit, Panel::learn, Panel::structure,
                            Panel::bookmarks};
    const QList<Panel> results{Panel::execution, Panel::tests,    Panel::coverage, Panel::profiler,
                               Panel::terminal,  Panel::problems, Panel::packages, Panel::gitLog};

    QList<CorvelMenuRow> right;
    // Opened by its surface rather than through panelRow(), like the assistant in the right rail,
    // which is listed without a panel.
    right.append(CorvelMenuRow::item(QStringLiteral("AI Assistant"), QStringLiteral("wand.and.stars"),
                                     onLiveModel(model, [](CorvelNativeWorkspaceModel& m) {
                                         m.showRightColumnSurface(CorvelRightColumnSurface::assistant);
                                     })));
    right.append(panelRow(model, Panel::services));
    right.append(panelRow(model, Panel::ollama));

    // onLiveModel() guards only the model, so closures that touch the store need a weak pointer of
    // their own.
    const QPointer<CorvelWorkspacePanelVisibilityStore> weakStore(&store);
    QList<CorvelMenuRow> configure;
    const QList<Panel> all = Panel::allCases();
    for (const Panel panel : all) {
        // The two directions take different paths. A hidden panel shows its own image and its
        // action takes it out of the store and saves; a visible one shows the checkmark and its
        // action asks the model to hide it.
        const bool hidden = store.contains(panel);
        std::function<void()> toggle;
        if (hidden) {
            toggle = [weakStore, panel] {
                if (weakStore) {
                    weakStore->remove(panel);
                    weakStore->save();
                }
            };
        } else {
            toggle = onLiveModel(model, [panel](CorvelNativeWorkspaceModel& m) { m.hidePanel(panel); });
        }
        // The last argument is false for the project panel alone, in line with card(), where
        // canRemove is false for that tool.
        configure.append(CorvelMenuRow::item(panel.title(),
                                             hidden ? Panel::systemImage(panel) : QStringLiteral("checkmark"),
                                             std::move(toggle), panel != Panel::project));
    }
    configure.append(CorvelMenuRow::separator());
    // The number is the count of all panels, not of the hidden ones, so the text stays the same
    // whatever is hidden.
    configure.append(CorvelMenuRow::item(QStringLiteral("Restore All %1 Panels").arg(all.size()), QString(),
                                         [weakStore] {
                                             if (weakStore) {
                                                 weakStore->setHiddenPanels({});
                                                 weakStore->save();
                                             }
                                         }));

    return {
        CorvelMenuRow::submenu(QStringLiteral("Left Panels"), QString(), panelRows(model, left)),
        CorvelMenuRow::submenu(QStringLiteral("Results Panels"), QString(), panelRows(model, results)),
        CorvelMenuRow::submenu(QStringLiteral("Right Panels"), QString(), right),
        CorvelMenuRow::separator(),
        CorvelMenuRow::submenu(QStringLiteral("Configure Visible Tool Windows"), QString(), configure),
    };
}

}  // namespace CorvelToolRailRows

namespace CorvelLeftPanelRows {

// A tool in neither rail list counts as top, since only membership in bottomTools() is tested.
CorvelLeftSlot slotOf(Tool tool)
{
    return CorvelToolRailRows::bottomTools().contains(tool) ? CorvelLeftSlot::bottom : CorvelLeftSlot::top;
}

// A given fixedTool wins over whatever the layout holds in `slot`; without one the card follows
// the layout, so the same slot can describe another tool on the next call.
Card card(CorvelNativeWorkspaceModel& model, CorvelLeftSlot slot, std::optional<Tool> fixedTool,
          CorvelPanelDisplayMode displayMode)
{
    const CorvelWorkspaceLayoutState& layout = model.layout();
    Card result;
    result.tool = fixedTool ? fixedTool : slot == CorvelLeftSlot::top ? std::optional<Tool>(layout.leftTopTool)
                                                                      : layout.leftBottomTool;
    // The defaults stand for an empty slot: Body::none, no title, no commands and no panel.
    if (!result.tool) {
        return result;
    }
    const Tool tool = *result.tool;
    // Read once and used twice, so the commit card's body and its command agree: without the
    // helper it gets the notice and "Set up Helper", with it the panel and "Refresh".
    const bool helper = model.helper().helperAvailable;
    result.panel = Panel::fromToolWindowID(tool);
    result.title = tool.title();
    result.showsTitle = displayMode == CorvelPanelDisplayMode::docked;
    result.bookButton = tool == Tool::learn;
    result.canRemove = tool != Tool::project;
    result.collapseAll = tool == Tool::project;
    // The missing panel is tested first, so a tool without one gets the empty state whatever the
    // helper's state.
    if (!result.panel) {
        result.body = Body::emptyState;
    } else if (tool == Tool::commit && !helper) {
        result.body = Body::helperRequired;
        result.feature = QStringLiteral("Version control");
    } else {
        result.body = Body::panel;
    }

    // Tools other than project and commit leave localCommands empty.
    if (tool == Tool::project) {
        result.localCommands.append(CorvelMenuRow::item(
            QStringLiteral("New"), QStringLiteral("plus"),
            onLiveModel(model, [](CorvelNativeWorkspaceModel& m) { m.files().createUntitledPythonFile(); })));
    } else if (tool == Tool::commit && helper) {
        result.localCommands.append(
            CorvelMenuRow::item(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"),
                                onLiveModel(model, [](CorvelNativeWorkspaceModel& m) { m.git().refreshGitStatus(); })));
    } else if (tool == Tool::commit) {
        result.localCommands.append(CorvelMenuRow::item(
            QStringLiteral("Set up Helper"), QStringLiteral("shippingbox.and.arrow.backward"),
            onLiveModel(model, [](CorvelNativeWorkspaceModel& m) {
                m.helperSetup().present();
            })));
    }
    return result;
}

QList<CorvelMenuRow> options(CorvelNativeWorkspaceModel& model, const Card& card, CorvelPanelDisplayMode displayMode,
                             std::function<void()> closeDetached)
{
    // The options act on a panel; a tool without one offers them idle.
    const std::optional<Panel> panel = card.panel;
    const bool detached = displayMode == CorvelPanelDisplayMode::detached;
    // Wraps an action in two checks, first that the model is alive, then that the card has a
    // panel. The returned closure holds its own copy of `panel`, because it runs after options()
    // has returned and `card` may be gone.
    const auto onPanel = [&](std::function<void(CorvelNativeWorkspaceModel&, Panel)> act) {
        return onLiveModel(model, [panel, act = std::move(act)](CorvelNativeWorkspaceModel& m) {
            if (panel) {
                act(m, *panel);
            }
        });
    };
    std::function<void()> move;
    std::function<void()> minimize;
    std::function<void()> remove;
    if (detached) {
        // Moving a detached panel means bringing it back: its window is closed and the model shows
        // the panel in the layout. closeDetached may be empty, so it is tested before each call.
        move = onPanel([closeDetached](CorvelNativeWorkspaceModel& m, Panel p) {
            if (closeDetached) {
                closeDetached();
            }
            m.showPanel(p);
        });
        // The key window is the detached one the menu was opened in.
        minimize = onPanel([](CorvelNativeWorkspaceModel&, Panel) {
            // activeWindow() is null when no window of the application is active, and nothing is
            // minimized then.
            if (QWidget* window = QApplication::activeWindow()) {
                window->showMinimized();
            }
        });
        remove = onPanel([closeDetached](CorvelNativeWorkspaceModel& m, Panel p) {
            m.hidePanel(p);
            if (closeDetached) {
                closeDetached();
            }
        });
    } else {
        // The model marks the panel detached (its rail button goes, and the
        // window is counted among the detached ones) and takes it out of
        // the layout.
        move = onPanel([](CorvelNativeWorkspaceModel& m, Panel p) {
            CorvelDetachedPanelManager::shared()->show(p, m);
            m.detachPanel(p);
        });
        // Docked, minimizing only takes the panel out of the layout, while removing hides it,
        // which also drops its rail button once the hidden set contains it.
        minimize = onPanel([](CorvelNativeWorkspaceModel& m, Panel p) { m.removePanelFromLayout(p); });
        remove = onPanel([](CorvelNativeWorkspaceModel& m, Panel p) { m.hidePanel(p); });
    }
    // Stays empty for tools other than project, which tells the menu builder that there is no such
    // action.
    std::optional<std::function<void()>> collapseAll;
    if (card.collapseAll) {
        collapseAll = onLiveModel(model, [](CorvelNativeWorkspaceModel& m) {
            // Counting up makes every request a change: a second one takes the token from 1 to 2,
            // where a flag already set would look the same as before.
            m.updateTree([](CorvelWorkspaceTreeState& tree) { ++tree.treeCollapseToken; });
        });
    }
    // The remove closure is passed even when the tool cannot be removed; canRemove is what tells
    // the menu builder so.
    return CorvelPanelOptionsMenu::rows(displayMode, std::move(move), std::move(minimize), std::move(remove),
                                        std::move(collapseAll), card.canRemove);
}

// Returns early if the slot already has the focus, so repeated taps in one card do not update the
// layout. With the focus on top, a tap in the bottom card sets it to bottom and the next tap there
// does nothing.
void tap(CorvelNativeWorkspaceModel& model, CorvelLeftSlot slot, CorvelPanelDisplayMode displayMode)
{
    if (displayMode != CorvelPanelDisplayMode::docked || model.layout().focusedLeftSlot == slot) {
        return;
    }
    model.updateLayout([slot](CorvelWorkspaceLayoutState& layout) { layout.focusedLeftSlot = slot; });
}

}  // namespace CorvelLeftPanelRows

namespace CorvelRightColumnRows {

QColor testerTicketsTint()
{
    // In 8-bit channels this is about (255, 97, 10), fully opaque.
    return QColor::fromRgbF(1.0f, 0.38f, 0.04f, 1.0f);
}

QString title(CorvelRightColumnSurface surface)
{
    switch (surface.value()) {
    case CorvelRightColumnSurface::assistant:
        return QStringLiteral("AI Assistant");
    case CorvelRightColumnSurface::services:
        return QStringLiteral("Services");
    case CorvelRightColumnSurface::ollama:
        return QStringLiteral("Ollama");
    }
    // Reached only by a value outside the three cases, which gets an empty title.
    return {};
}

Rail rail(CorvelNativeWorkspaceModel& model, const QSet<Panel>& hiddenPanels)
{
    const CorvelWorkspaceLayoutState& layout = model.layout();
    // A missing panel means the button does not depend on hidden or detached panels, so the
    // assistant is listed in every result while Services and Ollama can drop out.
    struct Entry {
        CorvelRightColumnSurface surface;
        std::optional<Panel> panel;
        const char* symbol;
    };
    const Entry entries[] = {
        {CorvelRightColumnSurface::assistant, std::nullopt, "wand.and.stars"},
        {CorvelRightColumnSurface::services, Panel::services, "switch.2"},
        {CorvelRightColumnSurface::ollama, Panel::ollama, "cpu"},
    };
    Rail result;
    for (const Entry& entry : entries) {
        if (entry.panel && !panelHasPlace(model, hiddenPanels, *entry.panel)) {
            continue;
        }
        const CorvelRightColumnSurface surface = entry.surface;
        CorvelRailRow row;
        row.symbol = QString::fromLatin1(entry.symbol);
        row.title = title(surface);
        // Both conditions are needed, because the layout names a surface even while the column is
        // closed. With aiVisible false and the surface at services no button is open; once
        // aiVisible is true, Services alone is.
        row.isOpen = layout.aiVisible && layout.rightColumnSurface == surface;
        row.isActive = row.isOpen;
        row.action = onLiveModel(model, [surface](CorvelNativeWorkspaceModel& m) { m.toggleRightColumnSurface(surface); });
        result.surfaces.append({surface, row});
    }
    result.testerTickets.symbol = QStringLiteral("bubble.left.and.text.bubble.right");
    result.testerTickets.title = QStringLiteral("Tester Tickets");
    result.testerTickets.persistentTint = testerTicketsTint();
    result.testerTickets.action = [] {
        // The hook is looked up on each click, so one installed after the rail was built still
        // works, and an unset one makes the click do nothing.
        if (const auto& show = CorvelSideViewHooks::installed().showTesterTickets) {
            show();
        }
    };
    return result;
}

// Describes the surface the layout names without looking at aiVisible, so the result is complete
// even while the column is closed. Services without the helper gives helperRequired with its
// feature name; other combinations keep the default Body::surface and an empty feature.
Column column(CorvelNativeWorkspaceModel& model)
{
    Column result;
    result.surface = model.layout().rightColumnSurface;
    result.title = title(result.surface);
    if (result.surface == CorvelRightColumnSurface::services && !model.helper().helperAvailable) {
        result.body = Body::helperRequired;
        result.feature = QStringLiteral("Services");
    }
    // Hides the column: it already shows the surface it is asked for.
    result.menu.append(CorvelMenuRow::item(QStringLiteral("Minimize"), QStringLiteral("minus"),
                                           onLiveModel(model, [](CorvelNativeWorkspaceModel& m) {
                                               // The surface is read at the click, not when the row
                                               // is built, since toggling a different surface from
                                               // the current one would not be a request to close
                                               // this one.
                                               m.toggleRightColumnSurface(m.layout().rightColumnSurface);
                                           })));
    return result;
}

}  // namespace CorvelRightColumnRows
