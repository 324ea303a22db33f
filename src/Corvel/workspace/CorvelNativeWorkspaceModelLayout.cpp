// The window's panel layout: tool windows, the results dock, the right
// column, hidden and detached panels, sizes and per-file view modes. Every
// change is written at once into the window state.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelGitController.h"
#include "CorvelTerminalController.h"
#include "CorvelWorkspacePanelVisibilityStore.h"

#include <QFileInfo>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;
using Tool = CorvelToolWindowID;

// These four tools share the left column's top slot. Showing, toggling, routing and removing a
// tool all branch on this test, so a tool added here is kept out of the results dock lookup.
bool isTopSlotTool(Tool tool)
{
    return tool == Tool::project || tool == Tool::commit || tool == Tool::learn || tool == Tool::search;
}

// The bottom slot's tools must not overlap with the top slot's: callers test the top slot first,
// so a tool in both lists would be treated as a top one.
bool isBottomSlotTool(Tool tool)
{
    return tool == Tool::bookmarks || tool == Tool::structure;
}

// Decides by the last suffix alone, without opening the file: "README.MD" gives "md" and passes,
// while "notes.md.txt" gives "txt" and does not. The entries must stay lower case, as the suffix
// is lowered before the lookup.
bool isPreviewable(const QUrl& url)
{
    static const QStringList kExtensions{QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("html"),
                                         QStringLiteral("htm"), QStringLiteral("svg"),      QStringLiteral("ipynb")};
    return kExtensions.contains(QFileInfo(url.path()).suffix().toLower());
}

// The results surface a tool window stands for.
std::optional<CorvelResultsSurface> surfaceOfTool(Tool tool)
{
    // Several tools can share one surface: versionControl and git both give gitLog, packages and
    // database both give packages. A tool without a case gives nullopt, and routeToolWindow then
    // does nothing.
    switch (tool.value()) {
    case Tool::versionControl:
    case Tool::git:
        return CorvelResultsSurface::gitLog;
    case Tool::run:
        return CorvelResultsSurface::run;
    case Tool::pythonConsole:
        return CorvelResultsSurface::console;
    case Tool::debug:
        return CorvelResultsSurface::debug;
    case Tool::problems:
        return CorvelResultsSurface::problems;
    case Tool::terminal:
        return CorvelResultsSurface::terminal;
    case Tool::services:
        return CorvelResultsSurface::services;
    case Tool::packages:
    case Tool::database:
        return CorvelResultsSurface::packages;
    default:
        return std::nullopt;
    }
}

// Hidden panels are kept in the shared visibility store, not in the layout state, so this needs
// its own save beside the window state's.
void unhide(CorvelWorkspacePanelID panel)
{
    CorvelWorkspacePanelVisibilityStore& visibility = CorvelWorkspacePanelVisibilityStore::shared();
    visibility.remove(panel);
    visibility.save();
}

}  // namespace

void CorvelNativeWorkspaceModel::Private::redock(CorvelWorkspacePanelID panel)
{
    // The detached mark goes first, so the layout no longer lists the panel as detached when its
    // window is asked to close.
    q.updateLayout([panel](CorvelWorkspaceLayoutState& layout) { layout.detachedPanels.remove(panel); });
    if (m_detachedPanels) {
        m_detachedPanels->closePanelWindow(m_id, panel);
    }
}

// Puts the tool in the top slot and opens the sidebar. The bottom slot keeps its tool and only
// loses the focus.
void CorvelNativeWorkspaceModel::Private::showTopSlotTool(CorvelToolWindowID tool)
{
    q.updateLayout([tool](CorvelWorkspaceLayoutState& layout) {
        layout.leftTopTool = tool;
        layout.focusedLeftSlot = CorvelLeftSlot::top;
        layout.sidebarVisible = true;
    });
    m_workspaceState->setString(tool.rawValue(), Key::leftTopTool);
    m_workspaceState->setBool(true, Key::leftContentVisible);
}

// Brings a tool into view wherever it belongs. The panel is unhidden and redocked before it is
// placed, so it is neither hidden nor detached once it shows in the main window.
void CorvelNativeWorkspaceModel::showToolWindow(CorvelToolWindowID tool)
{
    // There is no return here: commit is also a top slot tool and goes on to be placed in the left
    // column.
    if (tool == Tool::commit) {
        d->m_git->showCommitWindow();
    }
    if (const auto panel = CorvelWorkspacePanelID::fromToolWindowID(tool)) {
        unhide(*panel);
        d->redock(*panel);
    }
    if (isTopSlotTool(tool)) {
        d->showTopSlotTool(tool);
    } else if (isBottomSlotTool(tool)) {
        updateLayout([tool](CorvelWorkspaceLayoutState& layout) {
            layout.leftBottomTool = tool;
            layout.focusedLeftSlot = CorvelLeftSlot::bottom;
            layout.sidebarVisible = true;
        });
        d->m_workspaceState->setString(tool.rawValue(), Key::leftBottomTool);
        d->m_workspaceState->setBool(true, Key::leftBottomVisible);
        d->m_workspaceState->setBool(true, Key::leftContentVisible);
    } else {
        d->routeToolWindow(tool, true);
    }
}

void CorvelNativeWorkspaceModel::toggleToolWindow(CorvelToolWindowID tool)
{
    if (tool == Tool::commit) {
        d->m_git->showCommitWindow();
    }
    // Unlike showToolWindow, this leaves the hidden set alone. A tool that ends up in the results
    // dock is still unhidden there, by showResultsSurface.
    if (const auto panel = CorvelWorkspacePanelID::fromToolWindowID(tool)) {
        d->redock(*panel);
    }
    if (isTopSlotTool(tool)) {
        d->showTopSlotTool(tool);  // a top tool is never hidden by its button
    } else if (isBottomSlotTool(tool)) {
        updateLayout([tool](CorvelWorkspaceLayoutState& layout) {
            // The tool closes only when it is in the slot, focused and in a visible sidebar. With
            // bookmarks in the slot but the focus on top, the first press moves the focus down and
            // the second empties the slot.
            if (layout.leftBottomTool == tool && layout.focusedLeftSlot == CorvelLeftSlot::bottom &&
                layout.sidebarVisible) {
                layout.leftBottomTool = std::nullopt;
            } else {
                layout.leftBottomTool = tool;
                layout.focusedLeftSlot = CorvelLeftSlot::bottom;
            }
            // The sidebar stays open even when the bottom slot was just emptied, so the top slot's
            // tool remains in view.
            layout.sidebarVisible = true;
        });
        // The update above decided between opening and closing, so the result is read back from
        // the layout. An emptied slot is stored as nullopt with leftBottomVisible false.
        const auto bottom = d->m_layout.leftBottomTool;
        d->m_workspaceState->setString(bottom ? std::optional<QString>(bottom->rawValue()) : std::nullopt,
                                    Key::leftBottomTool);
        d->m_workspaceState->setBool(bottom.has_value(), Key::leftBottomVisible);
        d->m_workspaceState->setBool(true, Key::leftContentVisible);
    } else {
        d->routeToolWindow(tool, false);
    }
}

// Places the tools that have no left slot: right column surfaces, the preview mode and the results
// dock. With show true, a surface already in view stays as it is.
void CorvelNativeWorkspaceModel::Private::routeToolWindow(CorvelToolWindowID tool, bool show)
{
    if (isTopSlotTool(tool) || isBottomSlotTool(tool)) {
        return;
    }
    // Examples stands for learn. The second call cannot come back here, because learn is a top
    // slot tool.
    if (tool == Tool::examples) {
        show ? q.showToolWindow(Tool::learn) : q.toggleToolWindow(Tool::learn);
        return;
    }
    if (tool == Tool::assistant) {
        show ? q.showRightColumnSurface(CorvelRightColumnSurface::assistant)
             : q.toggleRightColumnSurface(CorvelRightColumnSurface::assistant);
        return;
    }
    // Preview is no panel but a view mode of the selected file, so show makes no difference.
    // Without a selected file, or with one that cannot be previewed, nothing happens.
    if (tool == Tool::preview) {
        const auto selected = m_documents.selectedFileURL;
        if (selected && isPreviewable(*selected)) {
            q.setViewMode(CorvelEditorViewMode::preview, selected);
        }
        return;
    }
    const auto surface = surfaceOfTool(tool);
    if (!surface) {
        return;
    }
    // Stopping here spares a surface already docked another state write and, for the terminal or
    // console, another request to start its session.
    if (show && m_layout.resultsSurface == *surface) {
        return;
    }
    q.dockResultsSurface(*surface);
}

void CorvelNativeWorkspaceModel::showResultsSurface(CorvelResultsSurface surface)
{
    // Services and ollama live in the right column, so they leave before the dock's own state is
    // touched.
    if (surface == CorvelResultsSurface::services || surface == CorvelResultsSurface::ollama) {
        showRightColumnSurface(surface == CorvelResultsSurface::services ? CorvelRightColumnSurface::services
                                                                         : CorvelRightColumnSurface::ollama);
        return;
    }
    const CorvelWorkspacePanelID panel(surface);
    unhide(panel);
    d->redock(panel);
    // Two fields are set because resultsSurface becomes empty when the dock closes, while
    // lastResultsSurface keeps what was shown.
    updateLayout([surface](CorvelWorkspaceLayoutState& layout) {
        layout.lastResultsSurface = surface;
        layout.resultsSurface = surface;
    });
    saveResultsSurface();
    // Without the helper the surface still opens, but no session is requested.
    if (d->m_helper.helperAvailable &&
        (surface == CorvelResultsSurface::terminal || surface == CorvelResultsSurface::console)) {
        d->m_terminals->startTerminalSession(surface, false);
    }
}

void CorvelNativeWorkspaceModel::dockResultsSurface(CorvelResultsSurface surface)
{
    // Needed for services and ollama, for which showResultsSurface returns before its own redock.
    d->redock(CorvelWorkspacePanelID(surface));
    showResultsSurface(surface);
}

// Reads the layout as it stands, so call it after updateLayout. If the terminal was shown and then
// closed, it stores collapsed as true and still names the terminal.
void CorvelNativeWorkspaceModel::saveResultsSurface()
{
    d->m_workspaceState->setBool(!d->m_layout.resultsSurface.has_value(), Key::resultsCollapsed);
    d->m_workspaceState->setString(d->m_layout.lastResultsSurface.rawValue(), Key::resultsSurface);
}

void CorvelNativeWorkspaceModel::showRightColumnSurface(CorvelRightColumnSurface surface)
{
    updateLayout([surface](CorvelWorkspaceLayoutState& layout) {
        layout.rightColumnSurface = surface;
        // This flag shows or hides the whole right column, whichever surface is in it. The window
        // state stores the inverse, as aiCollapsed.
        layout.aiVisible = true;
    });
    d->m_workspaceState->setString(surface.rawValue(), Key::selectedRightTool);
    d->m_workspaceState->setBool(false, Key::aiCollapsed);
    if (surface == CorvelRightColumnSurface::services && d->m_helper.helperAvailable && d->m_services) {
        d->m_services->connectDocker();
    }
}

void CorvelNativeWorkspaceModel::toggleRightColumnSurface(CorvelRightColumnSurface surface)
{
    // Only the surface on display closes the column. With the assistant open, toggling services
    // switches to it, and toggling services again closes the column.
    if (d->m_layout.aiVisible && d->m_layout.rightColumnSurface == surface) {
        updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.aiVisible = false; });
        d->m_workspaceState->setBool(true, Key::aiCollapsed);
        return;
    }
    showRightColumnSurface(surface);
}

void CorvelNativeWorkspaceModel::toggleSidebar()
{
    updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.sidebarVisible = !layout.sidebarVisible; });
    d->m_workspaceState->setBool(d->m_layout.sidebarVisible, Key::leftContentVisible);
}

// A panel with neither a tool window nor a results surface is only unhidden and redocked.
void CorvelNativeWorkspaceModel::showPanel(CorvelWorkspacePanelID panel)
{
    unhide(panel);
    d->redock(panel);
    if (const auto tool = panel.toolWindowID()) {
        showToolWindow(*tool);
    } else if (const auto surface = panel.resultsSurface()) {
        showResultsSurface(*surface);
    }
}

// Records the panel as hidden in the shared store, then takes it out of its place in this window's
// layout.
void CorvelNativeWorkspaceModel::hidePanel(CorvelWorkspacePanelID panel)
{
    if (panel == CorvelWorkspacePanelID::project) {
        return;  // the project panel cannot be hidden
    }
    CorvelWorkspacePanelVisibilityStore& visibility = CorvelWorkspacePanelVisibilityStore::shared();
    visibility.insert(panel);
    visibility.save();
    updateLayout([panel](CorvelWorkspaceLayoutState& layout) { layout.detachedPanels.remove(panel); });
    removePanelFromLayout(panel);
}

void CorvelNativeWorkspaceModel::detachPanel(CorvelWorkspacePanelID panel)
{
    updateLayout([panel](CorvelWorkspaceLayoutState& layout) { layout.detachedPanels.insert(panel); });
    // The docked surface is handled first because removePanelFromLayout returns early for a panel
    // that has a tool window, which would leave the dock showing it.
    if (d->m_layout.resultsSurface && panel.hostsSurface(*d->m_layout.resultsSurface)) {
        updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface = std::nullopt; });
        saveResultsSurface();
        return;
    }
    removePanelFromLayout(panel);
}

// The panel is not put back into the main window, and the terminal sessions it hosts are stopped.
// A redock, by contrast, leaves sessions running.
void CorvelNativeWorkspaceModel::closeDetachedPanel(CorvelWorkspacePanelID panel)
{
    updateLayout([panel](CorvelWorkspaceLayoutState& layout) { layout.detachedPanels.remove(panel); });
    for (const CorvelResultsSurface surface : CorvelTerminalController::terminalSurfaces()) {
        if (panel.hostsSurface(surface)) {
            d->m_terminals->stopTerminalSession(surface);
        }
    }
}

// Clears the panel from the place it occupies now: left column, right column or dock. The hidden
// and detached sets are left to the callers.
void CorvelNativeWorkspaceModel::removePanelFromLayout(CorvelWorkspacePanelID panel)
{
    if (const auto tool = panel.toolWindowID()) {
        if (isTopSlotTool(*tool)) {
            // The top slot is not emptied; the whole sidebar closes, bottom tool included, and the
            // tool is remembered for the next opening. The bottom slot below is emptied instead,
            // and the sidebar stays.
            if (d->m_layout.leftTopTool == *tool) {
                updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.sidebarVisible = false; });
                d->m_workspaceState->setBool(false, Key::leftContentVisible);
            }
        } else if (d->m_layout.leftBottomTool == *tool) {
            updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.leftBottomTool = std::nullopt; });
            d->m_workspaceState->setString(std::nullopt, Key::leftBottomTool);
            d->m_workspaceState->setBool(false, Key::leftBottomVisible);
        }
        return;
    }
    if (panel == CorvelWorkspacePanelID::services || panel == CorvelWorkspacePanelID::ollama) {
        const CorvelRightColumnSurface matching = panel == CorvelWorkspacePanelID::services
                                                      ? CorvelRightColumnSurface::services
                                                      : CorvelRightColumnSurface::ollama;
        // If another surface is selected in the right column, the column stays as it is.
        if (d->m_layout.rightColumnSurface == matching) {
            updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.aiVisible = false; });
            d->m_workspaceState->setBool(true, Key::aiCollapsed);
        }
        return;
    }
    if (d->m_layout.resultsSurface && panel.hostsSurface(*d->m_layout.resultsSurface)) {
        updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface = std::nullopt; });
        saveResultsSurface();
    }
}

void CorvelNativeWorkspaceModel::saveLayoutMetrics()
{
    // One write of the file for the four sizes of a drag.
    d->m_workspaceState->setDoubles({{Key::leftContentWidth, d->m_layout.leftColumnWidth},
                                  {Key::leftSlotSplit, d->m_layout.leftSlotSplit},
                                  {Key::bottomHeight, d->m_layout.dockHeight},
                                  {Key::aiWidth, d->m_layout.aiColumnWidth}});
}

void CorvelNativeWorkspaceModel::setViewMode(CorvelEditorViewMode mode, const std::optional<QUrl>& url)
{
    if (!url) {
        return;
    }
    // A file that cannot be previewed accepts only the editor mode; other requests are dropped
    // silently.
    if (!isPreviewable(*url) && mode != CorvelEditorViewMode::editor) {
        return;
    }
    // View modes are keyed by the standardized URL, so different spellings of one file share an
    // entry.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*url);
    // Only the selected file can have the unsaved edits meant here, so another file switches at
    // once even while the editor is dirty.
    if (mode == CorvelEditorViewMode::preview && d->m_editor.isDirty && d->m_documents.selectedFileURL &&
        CorvelDocumentDirtyTracker::standardized(*d->m_documents.selectedFileURL) == file) {
        // Preview shows the file on disk: save first, switch only when saved.
        const QPointer<CorvelNativeWorkspaceModel> self(this);
        // Queued, so the save starts after the current call has returned. The model may be gone by
        // then, hence the guarded pointer, and the file is captured by value to outlive the
        // caller's argument.
        QMetaObject::invokeMethod(
            this,
            [self, file] {
                if (self) {
                    self->saveThenContinue([self, file] {
                        self->updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
                            documents.viewModes.insert(file, CorvelEditorViewMode::preview);
                        });
                    });
                }
            },
            Qt::QueuedConnection);
        return;
    }
    updateDocuments([&](CorvelWorkspaceDocumentsState& documents) { documents.viewModes.insert(file, mode); });
}
