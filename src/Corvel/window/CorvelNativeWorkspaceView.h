#pragma once

#include <QWidget>

#include "CorvelInk.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"

class CorvelCentralLayout;
class CorvelNativeLeftPanel;
class CorvelNativeRightColumn;
class CorvelNativeToolRail;
class CorvelNativeWorkspaceModel;
class CorvelRightToolRail;
class CorvelProjectSettingsSheetHost;
class CorvelHelperSetupSheetHost;
class CorvelSplitter;
class CorvelTesterTicketsTip;
class CorvelWorkspaceAlerts;
class CorvelWorkspacePanelSurface;
class QHBoxLayout;
class QTimer;

// The content of a project window over its workspace model: the toolbar
// across the top; the main row of the left tool rail, the working area
// (left column, editor column, results dock), the right column with its
// splitter and the right tool rail; the status bar. It keeps the live size
// of the right column while it is dragged (the working area keeps the
// others) and writes all four sizes to the model once a drag ends. It
// makes its workspace the active one when its window comes to the front,
// and compares the selected file with the disk every two seconds.
//
// The left tool rail, the left column's two cards, the right column and
// the right tool rail hold their views; the status bar is a slot that stays
// empty until its view is put in it.
class CorvelNativeWorkspaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 600;
    static constexpr int toolbarHeight = 46;
    static constexpr int railWidth = 56;
    static constexpr int padding = 7;
    static constexpr int externalChangeCheckInterval = 2000;  // milliseconds

    explicit CorvelNativeWorkspaceView(CorvelNativeWorkspaceModel& model, QWidget* parent = nullptr);

    CorvelNativeWorkspaceModel& model() const { return m_model; }
    const CorvelInk& ink() const { return m_ink; }
    CorvelCentralLayout* centralLayout() const { return m_central; }
    // The toolbar's row; its widgets are laid out left to right.
    QHBoxLayout* toolbarSlot() const { return m_toolbar; }
    CorvelWorkspacePanelSurface* leftToolRail() const { return m_leftRail; }
    CorvelWorkspacePanelSurface* rightColumn() const { return m_rightColumn; }
    CorvelSplitter* rightColumnSplitter() const { return m_rightSplitter; }
    CorvelWorkspacePanelSurface* rightToolRail() const { return m_rightRail; }
    QWidget* statusBarSlot() const { return m_statusBar; }
    CorvelWorkspaceAlerts* alerts() const { return m_alerts; }
    CorvelNativeToolRail* toolRail() const { return m_toolRail; }
    CorvelNativeLeftPanel* leftPanel(CorvelLeftSlot slot) const;
    CorvelNativeRightColumn* rightColumnContent() const { return m_rightColumnContent; }
    CorvelRightToolRail* rightRail() const { return m_rightRailContent; }
    CorvelProjectSettingsSheetHost* projectSettingsSheet() const { return m_settingsSheet; }
    CorvelHelperSetupSheetHost* helperSetupSheet() const { return m_helperSetupSheet; }
    CorvelTesterTicketsTip* testerTicketsTip() const { return m_tip; }

    qreal liveAIColumnWidth() const { return m_aiColumnWidth; }
    // Writes the four live sizes to the model and has it save them.
    void commitSizes();
    void setExternalChangeCheckInterval(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyInk(const CorvelInk& ink);
    void updateRightColumn();
    void refreshHelperStatus();
    // The tip, then the layers, above everything else.
    void raiseFloating();

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    qreal m_aiColumnWidth = 0;
    QHBoxLayout* m_toolbar = nullptr;
    CorvelWorkspacePanelSurface* m_leftRail = nullptr;
    CorvelCentralLayout* m_central = nullptr;
    CorvelSplitter* m_rightSplitter = nullptr;
    CorvelWorkspacePanelSurface* m_rightColumn = nullptr;
    CorvelWorkspacePanelSurface* m_rightRail = nullptr;
    QWidget* m_statusBar = nullptr;
    QTimer* m_externalChangeTimer = nullptr;
    CorvelWorkspaceAlerts* m_alerts = nullptr;
    CorvelProjectSettingsSheetHost* m_settingsSheet = nullptr;
    CorvelHelperSetupSheetHost* m_helperSetupSheet = nullptr;
    CorvelTesterTicketsTip* m_tip = nullptr;
    CorvelNativeToolRail* m_toolRail = nullptr;
    CorvelNativeLeftPanel* m_leftTopPanel = nullptr;
    CorvelNativeLeftPanel* m_leftBottomPanel = nullptr;
    CorvelNativeRightColumn* m_rightColumnContent = nullptr;
    CorvelRightToolRail* m_rightRailContent = nullptr;
    QWidget* m_watchedWindow = nullptr;
    QList<QWidget*> m_overlays;
};
