#pragma once

#include "CorvelProjectStatusViewController.h"

class CorvelNativeWorkspaceModel;
class QBoxLayout;

// The project window's model as the status controller's host: Run is the
// window's Run and ends with it, tasks are the model's project tasks, a
// diagnostic opens at its file, line and column, the folder comes from the
// open-project panel, and the sheets are the window's own.
class CorvelWorkspaceProjectStatusHost : public QObject, public CorvelProjectStatusHost {
    Q_OBJECT
public:
    CorvelWorkspaceProjectStatusHost(CorvelNativeWorkspaceModel& model, QObject* parent = nullptr);
    void setController(CorvelProjectStatusViewController* controller) { m_controller = controller; }

    CorvelProjectStore& projectStore() override;
    QCoro::Task<Outcome> performActiveRunConfiguration() override;
    void stopActiveRunConfiguration() override;
    QCoro::Task<Outcome> performProjectTask(CorvelProjectTask task) override;
    QCoro::Task<bool> stopProjectTask() override;
    QCoro::Task<Outcome> openProjectDiagnostic(CorvelProjectDiagnostic diagnostic) override;
    void openProjectFolder() override;
    void projectStatusDidChange() override;
    void openProjectSettings() override;
    void presentHelperSetup(std::optional<QString> requiredVersion, std::optional<QString> requiredCapability) override;

    // Puts a status controller for `model` at the top of `layout` (the
    // window's status bar slot) and starts its first refresh.
    static CorvelProjectStatusViewController* attach(CorvelNativeWorkspaceModel& model, QBoxLayout* layout);

private:
    QPointer<CorvelNativeWorkspaceModel> m_model;
    QPointer<CorvelProjectStatusViewController> m_controller;
};
