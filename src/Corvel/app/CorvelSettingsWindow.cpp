#include "CorvelSettingsWindow.h"

#include "CorvelMenuBar.h"
#include "CorvelSettingsView.h"
#include "CorvelThemeManager.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget>& settingsWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QWidget* makeSettingsWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(CorvelSettingsWindow::kIdentifier);
    window->setWindowTitle(QObject::tr("Settings"));
    window->setMinimumSize(CorvelSettingsWindow::kMinimumWidth, CorvelSettingsWindow::kMinimumHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CorvelSettingsView(CorvelThemeManager::shared(), window));
    // The application's menus; no project is focused here.
    CorvelMenuBarHost::attach(window, nullptr);
    window->resize(CorvelSettingsWindow::kMinimumWidth + 60, CorvelSettingsWindow::kMinimumHeight + 20);
    return window;
}

}  // namespace

void CorvelSettingsWindow::show(const std::optional<QString>& section)
{
    QPointer<QWidget>& window = settingsWindow();
    if (!window)
        window = makeSettingsWindow();
    if (section)
        view()->selectSection(*section);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* CorvelSettingsWindow::window()
{
    return settingsWindow();
}

CorvelSettingsView* CorvelSettingsWindow::view()
{
    QWidget* window = settingsWindow();
    return window ? window->findChild<CorvelSettingsView*>() : nullptr;
}
