#pragma once

#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelSideViewRows.h"

class CorvelNativeWorkspaceModel;
class CorvelPanelHeader;
class CorvelPanelManagementMenu;
class CorvelRowRailButton;
class CorvelWorkspacePanelVisibilityStore;
class QVBoxLayout;

// The strip at the right edge of a project window: AI Assistant, Services
// and Ollama (each while its panel has its place) open and close the right
// column on their surface; Tester Tickets, at the foot, opens the tester
// tickets window. Follows the layout slice and the hidden panels in place.
class CorvelRightToolRail : public QWidget {
    Q_OBJECT
public:
    CorvelRightToolRail(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelVisibilityStore& panelVisibility,
                        const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);
    CorvelRowRailButton* surfaceButton(CorvelRightColumnSurface surface) const;
    CorvelRowRailButton* testerTicketsButton() const { return m_tester; }

private:
    void refresh();

    CorvelNativeWorkspaceModel& m_model;
    CorvelWorkspacePanelVisibilityStore& m_panelVisibility;
    QList<std::pair<CorvelRightColumnSurface, CorvelRowRailButton*>> m_surfaces;
    CorvelRowRailButton* m_tester = nullptr;
};

// The right column's content: a header titled by the surface with its
// Minimize menu, and the surface (the assistant, the services browser or
// the Ollama manager, made by their subsystems; the helper notice for
// Services without Corvel Helper). A new surface, or the services gate
// opening or closing, replaces what is shown.
class CorvelNativeRightColumn : public QWidget {
    Q_OBJECT
public:
    CorvelNativeRightColumn(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);
    const CorvelRightColumnRows::Column& column() const { return m_column; }
    CorvelPanelHeader* header() const { return m_header; }
    CorvelPanelManagementMenu* managementMenu() const { return m_menu; }
    QWidget* body() const { return m_body; }

private:
    void refresh();
    QWidget* makeBody() const;

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    CorvelRightColumnRows::Column m_column;
    QVBoxLayout* m_stack = nullptr;
    CorvelPanelHeader* m_header = nullptr;
    CorvelPanelManagementMenu* m_menu = nullptr;
    QWidget* m_body = nullptr;
    std::optional<std::pair<CorvelRightColumnSurface, CorvelRightColumnRows::Body>> m_bodyKey;
};
