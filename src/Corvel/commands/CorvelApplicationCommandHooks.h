#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// What the menus reach outside the project windows; installed at launch.
// A missing hook leaves its item disabled (the items that call it say so)
// and its action idle.
struct CorvelApplicationCommandHooks {
    // Brings the launcher forward.
    std::function<void()> showLauncher;
    // Asks for a folder and opens it as a project.
    std::function<void()> showOpenProjectPanel;
    // Opens (or raises) the project window of a folder.
    std::function<void(const QUrl& folder)> openProject;
    // The settings window.
    std::function<void()> showSettings;
    // The user's quit, which asks about unsaved edits.
    std::function<void()> quit;
    // The update check; `canCheckForUpdates` answers whether there is one.
    std::function<bool()> canCheckForUpdates;
    std::function<void()> checkForUpdates;
    // Where "Save As…" writes: the chosen file, or an empty URL when the
    // user cancelled. A file dialog in the file's folder holding its name
    // unless replaced.
    std::function<QUrl(QWidget* parent, const QUrl& file)> chooseSaveLocation;

    static CorvelApplicationCommandHooks& installed();
};
