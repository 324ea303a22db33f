#pragma once

#include <QUrl>

#include <functional>

class CorvelProjectLauncherModel;
class CorvelProjectLauncherView;
class QWidget;

// The launcher window ("Welcome to Corvel", identifier "project-launcher"):
// at most one at a time, held by CorvelSceneRouter, with one launcher model
// for its whole life; closed, it is deleted and the next "show" makes a new
// one. Opening a project from it goes through CorvelAppDelegate::openProject
// (the folder recorded as recent, the project's window, the launcher
// hidden). Main thread only.
class CorvelLauncherWindow {
public:
    CorvelLauncherWindow() = delete;

    static constexpr int kDefaultWidth = 840;
    static constexpr int kDefaultHeight = 700;
    static inline const QString kIdentifier = QStringLiteral("project-launcher");

    // Shows the launcher and brings it to the front, through the router;
    // any window may call it.
    static void show();
    static void hide();
    // A new launcher window, not shown yet (CorvelAppScenes shows it).
    static QWidget* make();
    // The window, while it exists.
    static QWidget* window();
    static CorvelProjectLauncherView* view();
    static CorvelProjectLauncherModel* model();

    // What "Open Project" asks with: a folder, or an empty URL when the user
    // cancelled. The open panel (a sheet on the launcher) unless tests replace it (an empty
    // function restores it).
    using FolderChooser = std::function<QUrl(QWidget* parent)>;
    static void setFolderChooser(FolderChooser chooser);
};
