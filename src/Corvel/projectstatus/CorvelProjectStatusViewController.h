#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectStatusStripView.h"
#include <tl/expected.hpp>

class CorvelProjectStore;
class CorvelProjectOverviewWindow;

// What a project window lends its status controller: its project store and
// the window's own run, task, diagnostic, folder and sheet actions. Stops
// reach only the run and task this window started.
class CorvelProjectStatusHost {
public:
    using Outcome = tl::expected<void, CorvelError>;
    virtual ~CorvelProjectStatusHost() = default;

    virtual CorvelProjectStore& projectStore() = 0;
    // Ends when the run has ended.
    virtual QCoro::Task<Outcome> performActiveRunConfiguration() = 0;
    virtual void stopActiveRunConfiguration() = 0;
    // Ends when the task has ended.
    virtual QCoro::Task<Outcome> performProjectTask(CorvelProjectTask task) = 0;
    // Whether a stop of the window's running task was confirmed.
    virtual QCoro::Task<bool> stopProjectTask() = 0;
    virtual QCoro::Task<Outcome> openProjectDiagnostic(CorvelProjectDiagnostic diagnostic) = 0;
    virtual void openProjectFolder() = 0;
    virtual void projectStatusDidChange() = 0;
    // The window's settings sheet on its interpreter section; an open sheet
    // is raised, never doubled.
    virtual void openProjectSettings() = 0;
    // The window's helper set-up sheet; one at a time.
    virtual void presentHelperSetup(std::optional<QString> requiredVersion, std::optional<QString> requiredCapability) = 0;
};

// The status strip of one project window, 34 pixels high (the strip over a
// line), with the snapshot and running flags behind it and every action of
// the strip and the project overview.
class CorvelProjectStatusViewController : public QWidget {
    Q_OBJECT
public:
    using RunningFlags = CorvelProjectSnapshotStatus::RunningFlags;

    CorvelProjectStatusViewController(CorvelProjectStatusHost* host, CorvelExternalHelperClient& helperClient,
                                      QWidget* parent = nullptr);
    ~CorvelProjectStatusViewController() override;

    // Starts the first refresh.
    void start();

    const std::optional<CorvelProjectSnapshot>& snapshot() const { return m_snapshot; }
    const RunningFlags& flags() const { return m_flags; }
    CorvelProjectStatusStripView* stripView() const { return m_strip; }
    CorvelProjectOverviewWindow* overviewWindow() const;

    // Told of every snapshot a refresh publishes.
    std::function<void(const CorvelProjectSnapshot&)> snapshotDidChange;

    // A new snapshot from the helper and the store. A refresh overtaken by a
    // later one, or by a snapshot published by the settings sheet, publishes
    // nothing.
    void refresh();
    QCoro::Task<> refreshTask();
    void publishSettingsSnapshot(const CorvelProjectSnapshot& snapshot);

    // The actions of the strip and the overview.
    void runSelectedRunConfiguration();
    void stopRunConfiguration();
    void createVirtualEnvironment();
    void installProjectDependencies();
    void runProjectTask(CorvelProjectTask task);
    void stopProjectTask();
    void openProjectFolder();
    void revealVirtualEnvironment();
    void openHelperDownload();
    void openDiagnostic(const CorvelProjectDiagnostic& diagnostic);
    void openProjectOverview();
    void openProjectSettings();

    // A refusal as an error: domain "CorvelProjectTask", code 2.
    static CorvelError projectTaskError(const QString& text);
    // The "Project Environment" alert, window-modal on the controller's window.
    void showEnvironmentError(const CorvelError& error);

    CorvelProjectStatusActions actions();

Q_SIGNALS:
    void published();
    // A refresh has ended, whether it published or was overtaken.
    void refreshFinished();
    void environmentErrorShown(const CorvelError& error);

private:
    void reloadStatusViews();
    CorvelProjectStore* store() const;
    void afterAction();
    void presentHelperSetup(std::optional<QString> capability);
    QCoro::Task<> createVirtualEnvironmentTask(QUrl folder);
    QCoro::Task<> installDependenciesTask(QUrl folder);
    QCoro::Task<> runConfigurationTask();
    QCoro::Task<> projectTaskTask(CorvelProjectTask task);
    QCoro::Task<> stopProjectTaskTask();
    QCoro::Task<> openDiagnosticTask(CorvelProjectDiagnostic diagnostic);

    CorvelProjectStatusHost* m_host = nullptr;
    CorvelExternalHelperClient& m_client;
    CorvelProjectStatusStripView* m_strip = nullptr;
    QPointer<CorvelProjectOverviewWindow> m_overview;
    std::optional<CorvelProjectSnapshot> m_snapshot;
    RunningFlags m_flags;
    quint64 m_generation = 0;
    quint64 m_snapshotRevision = 0;
};
