/*
 * Passes a workspace's run requests on: scripts go to the model's runs(), force stops to the
 * shared embedded runner, and install() sets the factory that makes these objects.
 */
#include "CorvelWorkspaceRunner.h"

#include "CorvelRunController.h"
#include "CRVTExe.h"
#include "CorvelNativeWorkspaceModel.h"

CorvelWorkspaceRunner::CorvelWorkspaceRunner(CorvelNativeWorkspaceModel& model) : m_model(&model) {}

QCoro::Task<> CorvelWorkspaceRunner::runScript(QUrl fileURL, CorvelRunConfiguration configuration)
{
    // The model is held weakly, so once it is destroyed the task ends normally, with no run and no
    // error.
    if (!m_model) {
        co_return;
    }
    QCoro::Task<> running = m_model->runs().runScript(std::move(fileURL), std::move(configuration));
    co_await running;
}

QCoro::Task<> CorvelWorkspaceRunner::forceStopEmbeddedRun()
{
    QCoro::Task<> stopping = CRVTExe::shared().forceStop(false);
    co_await stopping;
}

void CorvelWorkspaceRunner::install()
{
    CorvelWorkspaceSubsystems::installed().runActions = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceRunner>(model);
    };
}
