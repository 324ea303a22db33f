#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class CorvelNativeWorkspaceModel;
class CorvelNativeWorkspaceView;
class QAction;
class QWidget;

// What a window action acts on: the window's model and its view.
struct CorvelWindowActionContext {
    CorvelNativeWorkspaceModel& model;
    CorvelNativeWorkspaceView* view = nullptr;
};

// One action of a project window, as data: its name (the QAction's object
// name), its title, what it does with the action's argument (the QAction's
// data: a file URL, a configuration or snapshot id, a branch name, a size,
// the edited project settings), and when it is enabled.
struct CorvelWindowActionRow {
    QString name;
    QString title;
    std::function<void(CorvelWindowActionContext& context, const QVariant& argument)> perform;
    std::function<bool(const CorvelNativeWorkspaceModel& model)> enabled;  // none: always
};

// What the window's actions reach outside the model; installed once by the
// application. A missing one leaves its action idle.
struct CorvelWorkspaceWindowHooks {
    // Downloads and opens the Corvel Helper installer.
    std::function<void()> installHelperUpdate;

    static CorvelWorkspaceWindowHooks& installed();
};

namespace CorvelWorkspaceWindowActions {

// The window's own actions: closing, the notification, the alerts'
// answers, saving, the helper update, the tester tip, the splitters and
// Local History.
QList<CorvelWindowActionRow> windowRows();
// The toolbar's actions, calling what the toolbar's controls call.
QList<CorvelWindowActionRow> toolbarRows();

// One QAction per row on `window`, each holding the model weakly; the
// enabled rules follow the model. Triggering runs the row with the
// action's data.
QList<QAction*> install(QWidget* window, CorvelNativeWorkspaceModel& model, CorvelNativeWorkspaceView* view);

// The window's tear-down: the workspace's panel windows close, then the
// model stops its run and ends its terminal sessions.
void tearDown(CorvelNativeWorkspaceModel& model);
// Minimizes the application's key window, when there is one.
void miniaturizeKeyWindow();

}  // namespace CorvelWorkspaceWindowActions
