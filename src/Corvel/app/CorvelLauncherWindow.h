#pragma once

#include <QUrl>

#include <functional>

class CorvelProjectLauncherModel;
class CorvelProjectLauncherView;
class QWidget;

// The launcher window ("Welcome to Corvel", identifier "project-launcher"):
// one per process, made the first time it is shown and kept, with one
// launcher model for its whole life. Opening a project from it records the
// folder as recent, opens the project's window and hides the launcher.
// Main thread only.
class CorvelLauncherWindow {
public:
    CorvelLauncherWindow() = delete;

    static constexpr int kDefaultWidth = 840;
    static constexpr int kDefaultHeight = 700;
    static inline const QString kIdentifier = QStringLiteral("project-launcher");

    // Shows the launcher and brings it to the front; any window may call it.
    static void show();
    static void hide();
    // The window, when it has been made.
    static QWidget* window();
    static CorvelProjectLauncherView* view();
    static CorvelProjectLauncherModel* model();

    // What "Open Project" asks with: a folder, or an empty URL when the user
    // cancelled. Qt's folder dialog unless tests replace it (an empty
    // function restores it).
    using FolderChooser = std::function<QUrl(QWidget* parent)>;
    static void setFolderChooser(FolderChooser chooser);
    // Opens `folder` as the launcher's rows and "Open Project" do.
    static void openProject(const QUrl& folder);
};
