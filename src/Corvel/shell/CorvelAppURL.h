#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelResultsSurface.h"
#include "CorvelToolWindowID.h"

class CorvelNativeWorkspaceModel;

// A "corvel:" link read into what it asks for. Reading touches nothing:
// whether the project folder exists is the handler's question.
struct CorvelAppURL {
    enum class Action {
        none,             // not ours, or nothing to do
        showPreferences,  // host "settings": the preference window, on `section` when one is named
        projectSettings,  // host "settings" with scope "project"
        openProject,      // host "workspace", path "/open"
        showPanel,        // host "workspace", path "/panel" with a tool window or results surface
        openOnly,         // any other host or path: only the project is opened
    };

    Action action = Action::none;
    // A known preference section's raw value.
    std::optional<QString> section;
    // Present when the query names one, even empty (it then finds no window).
    std::optional<QString> projectPath;
    bool useProjectVirtualEnvironment = false;
    std::optional<CorvelToolWindowID> toolWindow;
    std::optional<CorvelResultsSurface> resultsSurface;
    // A project path that is not absolute: the link is refused as a whole.
    bool refused = false;

    // The preference sections a link may name, as raw values.
    static const QStringList& preferenceSections();
    // The tool windows a panel link shows as tool windows; every other name
    // is tried as a results surface.
    static const QList<CorvelToolWindowID>& panelToolWindows();

    static CorvelAppURL parse(const QUrl& url);
    // A non-empty project path that the link opens, when it opens one.
    bool opensProject() const;

    bool operator==(const CorvelAppURL&) const = default;
};

// What the application does for a link. The window-opening and asking parts
// are hooks so the scene router and the tests can stand in for them.
class CorvelAppURLHandler {
public:
    struct Hooks {
        // Shows the preference window, on a section when one is given.
        std::function<void(const std::optional<QString>& section)> showPreferenceWindow;
        // Opens (or raises) the project window of a folder.
        std::function<void(const QUrl& folder)> openProject;
        // Asks the user; true to go on. `question` is the alert's title.
        std::function<bool(const QString& question, const QString& detail, const QString& confirmTitle)> confirm;
        // Whether the folder is one the user opened before (a recent project).
        std::function<bool(const QUrl& folder)> isRemembered;
        // Switches the project to its .venv interpreter.
        std::function<void(CorvelNativeWorkspaceModel& workspace)> useProjectVirtualEnvironment;
        // Brings the application forward.
        std::function<void()> activate;
    };

    // The process's handler, with the application's hooks.
    static CorvelAppURLHandler& shared();
    Hooks& hooks() { return m_hooks; }

    // Every effect of a link is on screen; there is no reply.
    void handleAppURL(const QUrl& url);
    // Waits, retrying every 150 ms `attempts` times, for the link's window.
    void handleWorkspaceURL(const CorvelAppURL& request, int attempts);
    // The live workspace of a project folder (links resolved), if any.
    static CorvelNativeWorkspaceModel* workspace(const QString& projectPath);

    static constexpr int kURLAttempts = 20;
    static constexpr int kRetryMilliseconds = 150;

private:
    Hooks m_hooks;
};

// The "[AppDelegate] " lines opening requests leave on standard output.
void corvelAppDelegateTrace(const QString& message);
