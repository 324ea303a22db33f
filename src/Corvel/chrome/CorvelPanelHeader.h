#pragma once

#include <QWidget>

#include "CorvelIconButton.h"
#include "CorvelInk.h"
#include "CorvelMenuRows.h"

class CorvelElidedLabel;
class QHBoxLayout;
class QSpacerItem;
class QMenu;

// The strip at the top of a panel, 32 points high: an optional one-line
// title on the left, the panel's small action buttons on the right (white
// at 0.3 unless an action sets its own colour), and a one-point hairline
// along the bottom.
class CorvelPanelHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;

    CorvelPanelHeader(const QString& title, const CorvelInk& ink, bool showsTitle, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool shows);
    void setInk(const CorvelInk& ink);
    // Appends an action at the right end.
    void addActionWidget(QWidget* action);
    QWidget* actionsArea() const { return m_actions; }
    CorvelElidedLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGap();

    CorvelInk m_ink;
    bool m_showsTitle = true;
    QSpacerItem* m_gap = nullptr;
    CorvelElidedLabel* m_title = nullptr;
    QWidget* m_actions = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
};

// The panel's options: an 18-point square button with the panel
// management symbol that opens a menu of the rows the panel describes,
// built each time it opens. Tooltip and accessible name "Manage panel".
class CorvelPanelManagementMenu : public CorvelIconButton {
    Q_OBJECT
public:
    CorvelPanelManagementMenu(const CorvelInk& ink, CorvelMenuDescription items, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }

private:
    QMenu* m_menu = nullptr;
};
