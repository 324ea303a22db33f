#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectSettingsRecords.h"
#include "CorvelProjectSettingsState.h"
#include "CorvelProjectStructure.h"
#include "CorvelWorkspaceState.h"

class CorvelPackagesController;
class CorvelProjectStore;
class CorvelWorkspaceEnvironmentSetup;
class CorvelWorkspaceServices;

// The project settings sheet and the environment set-up of one project
// window: opening and saving the sheet, the snapshots of the helper's status
// and environment it and the project-need checks read, the editor tools'
// install, the project's own .venv, and the folder's structure that those
// snapshots are made with. The sheet's state is its own (`changed` fires
// only when it really changed); the project-need snapshot and the helper's
// readiness it publishes into the window's project and helper slices, which
// the window's helper status writes too. A child of the workspace model;
// main thread only; every task holds the controller weakly.
class CorvelProjectSetupController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window and asks it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        std::function<CorvelPackagesController&()> packages;
        std::function<bool()> helperAvailable;
        std::function<void(const std::function<void(CorvelWorkspaceHelperState&)>&)> updateHelper;
        std::function<void(const std::function<void(CorvelWorkspaceProjectState&)>&)> updateProject;
        std::function<void()> presentHelperSetup;
        // The store's selected configuration was saved as the active one.
        std::function<void()> adoptStoredRunConfiguration;
        // Asks Corvel Helper for its status and applies the reply.
        std::function<void()> refreshHelperStatus;
        // The window's services seam (the environment picture); may be none.
        std::function<CorvelWorkspaceServices*()> services;
    };

    explicit CorvelProjectSetupController(Window window, QObject* parent = nullptr);
    ~CorvelProjectSetupController() override;

    const CorvelProjectSettingsState& state() const { return m_state; }

    // The environment set-up seam the window was given; none without one.
    CorvelWorkspaceEnvironmentSetup* environmentSetup() const { return m_environmentSetup.get(); }
    void setEnvironmentSetup(std::unique_ptr<CorvelWorkspaceEnvironmentSetup> setup);

    // Opens the project settings sheet on `section` (its snapshot gathered
    // anew).
    void presentProjectSettings(CorvelProjectSettingsSection section = CorvelProjectSettingsSection::interpreter,
                                bool fromProjectStatus = false);
    // Closes the sheet and drops its snapshot, so that the next opening
    // reads fresh values.
    void closeProjectSettings();
    // Shows the helper set-up sheet (its own controller's), for the views
    // that find the helper missing or offer its set-up.
    void presentHelperSetup();
    // A snapshot read for the window becomes the sheet's while it is open.
    void offerSettingsSnapshot(const CorvelProjectSnapshot& snapshot);
    // Takes the helper's status and, with a ready helper, the project
    // environment (never creating the .venv), and publishes a snapshot of
    // both as the sheet's and the project-need checks' snapshot. Never fails.
    QCoro::Task<CorvelProjectSettingsHelperStatus> refreshProjectSnapshots();
    // Installs the editor tools into the environment of the sheet's current
    // interpreter choice (`customInterpreterPath` as typed), creating the
    // project's .venv unless a custom interpreter is chosen. Without a
    // project folder it fails with code 1, without a ready helper with
    // `helperNotReady()`; a failure of the helper comes back unchanged and
    // changes nothing.
    QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>> installProjectEditorTools(
        CorvelInterpreterMode interpreterMode, QString customInterpreterPath);
    // Stores the sheet's settings in one save, closes the sheet and
    // refreshes the helper's status. When the save fails nothing changes
    // (the sheet stays open) and the error comes back.
    tl::expected<void, CorvelError> applyProjectSettings(const CorvelProjectSettingsResult& result);
    static CorvelError helperNotReady();
    // A snapshot of the project for a helper status and environment, made
    // with the folder's structure as the last walk or scan found it.
    CorvelProjectSnapshot makeProjectSnapshot(const std::optional<CorvelExternalHelperClient::HelperStatus>& status,
                                              const std::optional<CorvelExternalHelperClient::ProjectEnvironment>& environment);

    // ---- The folder's structure -------------------------------------------
    // As the last tree walk or scan found it.
    const std::optional<CorvelProjectStructure>& projectStructure() const { return m_projectStructure; }
    // The project folder's structure scanned afresh on a worker. `current`
    // is false when a later scan started meanwhile: its result is the
    // caller's own and is neither kept nor published. Without a project
    // folder there is no structure; a controller gone meanwhile gives neither.
    struct ScannedStructure {
        std::optional<CorvelProjectStructure> structure;
        bool current = false;
        quint64 generation = 0;
    };
    QCoro::Task<ScannedStructure> scanProjectStructure();
    // Scans on a worker only when no walk or scan has found the structure
    // yet, so that `makeProjectSnapshot` finds one.
    QCoro::Task<> ensureProjectStructure();
    // The tree walk scans the structure with the tree: it counts as a scan
    // started now, and what it found is kept when no scan started since or
    // none has found a structure yet.
    quint64 beginStructureScan() { return ++m_structureScanGeneration; }
    void adoptWalkedStructure(quint64 generation, const CorvelProjectStructure& structure);

    // ---- The environment ---------------------------------------------------
    // The one-line summary of a project environment.
    static QString environmentStatusText(const CorvelExternalHelperClient::ProjectEnvironment& environment);
    // Reads the helper's status, the project environment (never creating
    // it) and the installed packages with their latest versions, and
    // publishes the picture through the services seam: `helperAvailable`,
    // `helperStatusChecked`, the packages' environment and the project-need
    // snapshot. Nothing without the seam.
    QCoro::Task<> refreshProjectEnvironment();
    // Starts a main-thread task that refreshes the environment picture.
    void scheduleEnvironmentRefresh();
    // Without a ready helper these open the helper set-up instead; while a
    // set-up runs they do nothing; otherwise the environment set-up
    // subsystem does the work.
    void prepareProjectEnvironment();
    void installProjectDependencies();
    void installProjectTool(const QString& package, const QString& displayName);
    // Switches the project to its own .venv when one exists in the folder,
    // then refreshes the environment; nothing otherwise.
    void useProjectVirtualEnvironment();

Q_SIGNALS:
    void changed();

private:
    friend struct CorvelProjectSetupControllerTestAccess;
    void update(const std::function<void(CorvelProjectSettingsState&)>& change);
    // Publishes the helper's readiness and a snapshot of the status and
    // environment as the settings sheet's and the project-need checks'.
    CorvelProjectSettingsHelperStatus publishProjectSnapshots(
        bool helperReady, const std::optional<CorvelExternalHelperClient::HelperStatus>& status,
        const std::optional<CorvelExternalHelperClient::ProjectEnvironment>& environment,
        const ScannedStructure& scanned);
    // Whether a set-up may start now; without a ready helper the helper
    // set-up opens instead.
    bool mayStartSetUp();

    Window m_window;
    CorvelProjectSettingsState m_state;
    std::unique_ptr<CorvelWorkspaceEnvironmentSetup> m_environmentSetup;
    std::optional<CorvelProjectStructure> m_projectStructure;
    // Counts the walks and scans started, so that a superseded one is dropped.
    quint64 m_structureScanGeneration = 0;
    // The scan whose snapshot the sheet and the needs show.
    quint64 m_publishedScanGeneration = 0;
};
