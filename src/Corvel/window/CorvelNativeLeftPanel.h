#pragma once

#include <QPointer>

#include <functional>
#include <optional>

#include "CorvelSideViewRows.h"
#include "CorvelWorkspacePanelSurface.h"

class CorvelIconButton;
class CorvelLocalBar;
class CorvelLocalCommand;
class CorvelNativeWorkspaceModel;
class CorvelPanelHeader;
class CorvelPanelManagementMenu;
class QVBoxLayout;

// One sidebar tool window on its card: the header (title, the Learn tool's
// book button, the options menu), the local commands and the tool's panel.
// Docked, it shows the tool of its slot of the left column and a press
// anywhere on it gives that slot the focus; detached, it shows one fixed
// tool in a panel window. The header and commands change in place; the
// panel is made again only when the tool or what stands in for its panel
// changes.
class CorvelNativeLeftPanel : public CorvelWorkspacePanelSurface {
    Q_OBJECT
public:
    CorvelNativeLeftPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, CorvelLeftSlot slot,
                          std::optional<CorvelToolWindowID> fixedTool, CorvelPanelDisplayMode displayMode,
                          std::function<void()> closeDetached = {}, QWidget* parent = nullptr);
    ~CorvelNativeLeftPanel() override;

    // A detached window's card for a sidebar panel; none for other panels.
    static CorvelNativeLeftPanel* detached(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel,
                                           std::function<void()> close);
    // Has the shared panel-window manager show sidebar panels on these
    // cards, before whatever content it made until now. Once per process.
    static void installDetachedCards();

    void setInk(const CorvelInk& ink);

    const CorvelLeftPanelRows::Card& card() const { return m_card; }
    CorvelPanelDisplayMode displayMode() const { return m_displayMode; }
    CorvelPanelHeader* header() const { return m_header; }
    CorvelIconButton* bookButton() const { return m_book; }
    CorvelPanelManagementMenu* optionsMenu() const { return m_options; }
    // The options menu's rows now; none once the model is gone.
    QList<CorvelMenuRow> optionRows() const;
    CorvelLocalBar* localBar() const { return m_localBar; }
    QList<CorvelLocalCommand*> localCommands() const { return m_commands; }
    QWidget* body() const { return m_body; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void rebuildLocalBar();
    QWidget* makeBody() const;

    // Weak: a detached card's window is deleted after its project window
    // has torn its model down.
    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelLeftSlot m_slot;
    std::optional<CorvelToolWindowID> m_fixedTool;
    CorvelPanelDisplayMode m_displayMode;
    std::function<void()> m_closeDetached;
    CorvelLeftPanelRows::Card m_card;
    QVBoxLayout* m_stack = nullptr;
    CorvelPanelHeader* m_header = nullptr;
    CorvelIconButton* m_book = nullptr;
    CorvelPanelManagementMenu* m_options = nullptr;
    CorvelLocalBar* m_localBar = nullptr;
    QList<CorvelLocalCommand*> m_commands;
    QWidget* m_body = nullptr;
    std::optional<std::pair<CorvelToolWindowID, CorvelLeftPanelRows::Body>> m_bodyKey;
};
