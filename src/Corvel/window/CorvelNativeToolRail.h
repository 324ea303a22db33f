#pragma once

#include <QHash>
#include <QWidget>

#include "CorvelInk.h"
#include "CorvelRailButton.h"
#include "CorvelSideViewRows.h"

class CorvelIconButton;
class CorvelNativeWorkspaceModel;
class CorvelWorkspacePanelVisibilityStore;
class QMenu;

// A rail button drawn from its row: the row's marks, tint and title, and a
// click runs the row's action.
class CorvelRowRailButton : public CorvelRailButton {
    Q_OBJECT
public:
    CorvelRowRailButton(const CorvelRailRow& row, const CorvelInk& ink, QWidget* parent = nullptr);
    void setRow(const CorvelRailRow& row);
    const CorvelRailRow& row() const { return m_row; }

private:
    CorvelRailRow m_row;
};

// The strip at the left edge of a project window: one button per shown
// tool of the left column's upper slot, a divider, the lower slot's tools,
// the "More Tool Windows" menu and, at the foot, "Project Settings". It
// follows the model's layout and project slices and the hidden panels,
// changing its buttons in place.
class CorvelNativeToolRail : public QWidget {
    Q_OBJECT
public:
    CorvelNativeToolRail(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelVisibilityStore& panelVisibility,
                         const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);

    // The button of a tool (hidden while the tool is not shown).
    CorvelRowRailButton* toolButton(CorvelToolWindowID tool) const { return m_tools.value(tool); }
    CorvelRailDivider* divider() const { return m_divider; }
    CorvelIconButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_moreMenu; }
    CorvelRowRailButton* projectSettingsButton() const { return m_settings; }

private:
    void refresh();

    CorvelNativeWorkspaceModel& m_model;
    CorvelWorkspacePanelVisibilityStore& m_panelVisibility;
    CorvelInk m_ink;
    QHash<CorvelToolWindowID, CorvelRowRailButton*> m_tools;
    CorvelRailDivider* m_divider = nullptr;
    CorvelIconButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    CorvelRowRailButton* m_settings = nullptr;
};
