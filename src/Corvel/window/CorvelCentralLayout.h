#pragma once

#include <QWidget>

#include "CorvelInk.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"

class CorvelNativeWorkspaceModel;
class CorvelSplitter;
class CorvelWorkspacePanelSurface;
class QVBoxLayout;

// The working area of a project window: the left column with one or two
// panels, the editor column (tab bar over the editor content, on a panel
// surface) and the results dock under it, with the splitters between them.
// It follows the model's sidebarVisible, leftBottomTool and resultsSurface
// in place; the live sizes change with every drag step and `committed` is
// emitted once when a drag ends or a splitter is reset.
class CorvelCentralLayout : public QWidget {
    Q_OBJECT
public:
    CorvelCentralLayout(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The live sizes, in points.
    qreal liveLeftColumnWidth() const { return m_leftColumnWidth; }
    qreal liveLeftSlotSplit() const { return m_leftSlotSplit; }
    qreal liveDockHeight() const { return m_dockHeight; }
    void setLiveSizes(qreal leftColumnWidth, qreal leftSlotSplit, qreal dockHeight);

    // The slots; a widget put in a slot belongs to it.
    void setLeftPanel(CorvelLeftSlot slot, QWidget* panel);
    void setTabBar(QWidget* tabBar);
    void setEditorContent(QWidget* content);
    void setResultsDock(QWidget* dock);

    void setInk(const CorvelInk& ink);

    QWidget* leftColumn() const { return m_leftColumn; }
    QWidget* leftTopSlot() const { return m_leftTop; }
    QWidget* leftBottomSlot() const { return m_leftBottom; }
    CorvelWorkspacePanelSurface* editorColumn() const { return m_editorColumn; }
    QWidget* resultsDock() const { return m_dock; }
    CorvelSplitter* columnSplitter() const { return m_columnSplitter; }
    CorvelSplitter* leftSlotSplitter() const { return m_leftSlotSplitter; }
    CorvelSplitter* dockSplitter() const { return m_dockSplitter; }

Q_SIGNALS:
    void committed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    static void fill(QWidget* slot, QWidget* content);

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    qreal m_leftColumnWidth = 0;
    qreal m_leftSlotSplit = 0;
    qreal m_dockHeight = 0;
    QWidget* m_leftColumn = nullptr;
    QWidget* m_leftTop = nullptr;
    QWidget* m_leftBottom = nullptr;
    CorvelSplitter* m_leftSlotSplitter = nullptr;
    CorvelSplitter* m_columnSplitter = nullptr;
    CorvelWorkspacePanelSurface* m_editorColumn = nullptr;
    QVBoxLayout* m_editorStack = nullptr;
    QWidget* m_tabBar = nullptr;
    QWidget* m_editorContent = nullptr;
    CorvelSplitter* m_dockSplitter = nullptr;
    QWidget* m_dock = nullptr;
};
