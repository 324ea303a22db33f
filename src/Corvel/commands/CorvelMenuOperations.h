#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class CorvelNativeWorkspaceModel;

// What the Navigate, Code, Refactor, Run and Help items call that neither
// the workspace model nor its subsystems' seams offer: the navigation
// palette, navigation history, the problem list, the editor transforms, the
// run-configuration editor and the tester windows. Each subsystem sets its
// entry once at start-up and the items that call it switch on; a missing
// entry leaves them disabled. Main thread only.
struct CorvelMenuOperations {
    using Operation = std::function<void(CorvelNativeWorkspaceModel& model)>;

    // The project window shows the navigation palette while the model's
    // `navigationPaletteMode` is set; true once a palette does.
    bool navigationPalette = false;
    Operation navigateBack;
    Operation navigateForward;
    std::function<void(CorvelNativeWorkspaceModel& model, bool forward)> goToDiagnostic;
    // Reformat Code (false) or Optimize Imports (true) on the open file.
    std::function<void(CorvelNativeWorkspaceModel& model, bool optimizeImports)> runRuffTransform;
    // Extract Method (true) or Extract Variable (false) named `name`.
    std::function<void(CorvelNativeWorkspaceModel& model, bool method, const QString& name)> runExtractRefactoring;
    Operation editRunConfigurations;
    std::function<void()> showTesterGuide;
    std::function<void()> showTesterTickets;
    // Opens a web address in the user's browser; without one the desktop's
    // default browser is asked.
    std::function<void(const QUrl& url)> openURL;

    static CorvelMenuOperations& installed();
};
