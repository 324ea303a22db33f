#pragma once

#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"

class CorvelIconButton;
class CorvelNativeWorkspaceModel;
class CorvelToolbarMenuButton;

// The bar across the top of a project window, 46 points high: room for the
// window's buttons, the project actions and Git actions menus, then at the
// right the run configuration picker, run/stop and debug, and the
// Application Settings button. It keeps no state: what it shows is read
// from the model's project, Git, helper and run state whenever those
// change, and every control calls the model or an installed hook
// (CorvelWorkspaceToolbarHooks). The menus are described afresh each time
// they open (CorvelToolbarMenus).
class CorvelWorkspaceToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;
    // Kept clear on the left for the window's close, minimise and zoom buttons.
    static constexpr int windowButtonsRoom = 62;

    CorvelWorkspaceToolbar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);

    CorvelToolbarMenuButton* projectButton() const { return m_project; }
    CorvelToolbarMenuButton* gitButton() const { return m_git; }
    CorvelToolbarMenuButton* runConfigurationPicker() const { return m_picker; }
    CorvelIconButton* runButton() const { return m_run; }
    CorvelIconButton* debugButton() const { return m_debug; }
    CorvelIconButton* settingsButton() const { return m_settings; }

    // Every symbol name the bar and its menus can show.
    static QStringList symbolNames();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    CorvelToolbarMenuButton* m_project = nullptr;
    CorvelToolbarMenuButton* m_git = nullptr;
    CorvelToolbarMenuButton* m_picker = nullptr;
    CorvelIconButton* m_run = nullptr;
    CorvelIconButton* m_debug = nullptr;
    CorvelIconButton* m_settings = nullptr;
};

// The run and debug controls' own colours.
namespace CorvelRunColours {
inline QColor runGreen()
{
    return QColor(74, 222, 128);
}
inline QColor stopRed()
{
    return QColor(255, 95, 87);
}
}  // namespace CorvelRunColours
