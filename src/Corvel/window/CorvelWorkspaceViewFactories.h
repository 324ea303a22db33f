#pragma once

#include <functional>
#include <vector>

#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspacePanelID.h"

class CorvelNativeWorkspaceModel;
class QDialog;
class QUrl;
struct CorvelProjectSettingsViewFields;
class QWidget;

// The views later subsystems put into a project window's slots (the welcome
// page, diffs, Local History, images, panel surfaces, …). The application
// registers each factory once at start-up; every window asks for its own
// view when it builds the slot. A missing factory, or one that returns
// nothing, leaves the slot empty. Main thread only.
struct CorvelWorkspaceViewFactories {
    using View = std::function<QWidget*(CorvelNativeWorkspaceModel& model)>;
    using PanelView = std::function<QWidget*(CorvelNativeWorkspaceModel& model, CorvelWorkspacePanelID panel)>;
    using RightColumnView = std::function<QWidget*(CorvelNativeWorkspaceModel& model, CorvelRightColumnSurface surface)>;
    using ProjectSettingsView =
        std::function<QWidget*(CorvelNativeWorkspaceModel& model, const CorvelProjectSettingsViewFields& fields)>;
    using ResultsView = std::function<QWidget*(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface)>;

    // Editor column pages.
    View welcome;
    View diff;
    View localHistory;
    View image;
    // The preview of the selected Markdown, HTML, SVG or notebook file
    // (made for each preview pane of the column).
    View preview;
    // A panel's surface; nothing for a panel whose subsystem is not there.
    PanelView panel;
    // A surface of the right column: the assistant with its own title
    // hidden, Services and Ollama in their vertical layout.
    RightColumnView rightColumn;
    // The clone-repository sheet over the launcher window (`parent`): it
    // clones into a folder below `destination` and hands the new folder to
    // `openProject`. Without it "Clone Repository" shows nothing.
    using CloneSheet = std::function<QWidget*(QWidget* parent, const QUrl& destination,
                                              std::function<void(const QUrl&)> openProject)>;
    CloneSheet cloneRepository;
    // The project settings sheet's content, made from the project's
    // settings and the snapshot once the sheet has one.
    ProjectSettingsView projectSettings;
    // A results dock surface other than run (the dock makes that one);
    // nothing for a surface whose subsystem is not there.
    ResultsView resultsSurface;
    // The helper set-up sheet over the project window (`window`), made each
    // time the model's helper set-up is presented; `onClose` is the
    // window's end of it. Without it nothing is shown.
    using HelperSetupSheet =
        std::function<QDialog*(CorvelNativeWorkspaceModel& model, QWidget* window, std::function<void()> onClose)>;
    HelperSetupSheet helperSetup;
    // Layers over the whole window view (the navigation palette's), made
    // once per window in this order; each places, shows and hides itself.
    std::vector<View> overlays;

    static CorvelWorkspaceViewFactories& installed();
    // Has `panel` show the view `make` gives, after the panel views
    // registered before (the first that gives a view wins).
    static void addPanel(CorvelWorkspacePanelID panel, View make);
    // The same for a surface of the right column and of the results dock.
    static void addRightColumnSurface(CorvelRightColumnSurface surface, View make);
    static void addResultsSurface(CorvelResultsSurface surface, View make);
    // The factory's view named `objectName`, or an empty widget of that name.
    static QWidget* makeSlot(const View& factory, CorvelNativeWorkspaceModel& model, const char* objectName);
};
