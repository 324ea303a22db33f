#pragma once

#include "CorvelWorkspacePanelID.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QPushButton;

// Tool Windows: which tool buttons every project window shows, one global
// set of hidden panels in the shared panel visibility store.
class ZVKPreferenceWorkspaceView : public QWidget {
    Q_OBJECT
public:
    static const QList<CorvelWorkspacePanelID>& leftSidebarPanels();
    static const QList<CorvelWorkspacePanelID>& resultsDockPanels();

    explicit ZVKPreferenceWorkspaceView(QWidget* parent = nullptr);

    QCheckBox* checkbox(CorvelWorkspacePanelID panel) const;
    QPushButton* restoreDefaultsButton() const { return m_restore; }

private:
    void showStore();

    QList<std::pair<CorvelWorkspacePanelID, QCheckBox*>> m_boxes;
    QPushButton* m_restore = nullptr;
};
