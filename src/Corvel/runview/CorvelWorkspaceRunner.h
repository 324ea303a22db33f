#pragma once

#include "CorvelRunActions.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QPointer>

// The run actions a workspace model reaches through its seam: a script run
// through the model's Run action and the process's embedded runner, and the
// embedded runner's force stop.
class CorvelWorkspaceRunner final : public CorvelWorkspaceRunActions {
public:
    explicit CorvelWorkspaceRunner(CorvelNativeWorkspaceModel& model);

    QCoro::Task<> runScript(QUrl fileURL, CorvelRunConfiguration configuration) override;
    QCoro::Task<> forceStopEmbeddedRun() override;

    // Installs the factory every new workspace model uses.
    static void install();

private:
    QPointer<CorvelNativeWorkspaceModel> m_model;
};
