#include "CorvelWorkspaceProjectStatus.h"

#include <QBoxLayout>

#include <chrono>
#include <memory>

#include "CorvelExecutionActivity.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "KoNextSignal.h"

namespace {

using namespace std::chrono_literals;
using Model = CorvelNativeWorkspaceModel;

// Waits while `busy` holds, woken by `changed` (and every quarter second,
// for state that changes without that signal).
template <typename Source, typename Signal, typename Busy>
QCoro::Task<> waitWhile(QPointer<Source> source, Signal changed, Busy busy)
{
    while (source && busy(*source)) {
        // nextSignal, not qCoro's timed wait: that one's queued wake-up could
        // still arrive after its time-out had ended the wait.
        (void)co_await nextSignal(source.data(), changed, 250ms);
    }
}

}  // namespace

CorvelWorkspaceProjectStatusHost::CorvelWorkspaceProjectStatusHost(CorvelNativeWorkspaceModel& model, QObject* parent)
    : QObject(parent), m_model(&model)
{
}

CorvelProjectStore& CorvelWorkspaceProjectStatusHost::projectStore()
{
    return m_model ? m_model->projectStore() : CorvelProjectStore::shared();
}

QCoro::Task<CorvelProjectStatusHost::Outcome> CorvelWorkspaceProjectStatusHost::performActiveRunConfiguration()
{
    const QPointer<Model> model = m_model;
    if (!model) {
        co_return Outcome{};
    }
    auto running = model->activity().runActiveConfiguration();
    co_await running;
    // The window may have closed meanwhile: its runs went with it.
    if (model) {
        QCoro::Task<> ending = model->activity().scriptRunEnded();
        co_await ending;
    }
    co_return Outcome{};
}

void CorvelWorkspaceProjectStatusHost::stopActiveRunConfiguration()
{
    if (m_model) {
        m_model->activity().stopScriptRun();  // this window's run only
    }
}

QCoro::Task<CorvelProjectStatusHost::Outcome> CorvelWorkspaceProjectStatusHost::performProjectTask(CorvelProjectTask task)
{
    const QPointer<Model> model = m_model;
    if (!model) {
        co_return Outcome{};
    }
    model->runProjectTask(task);
    QCoro::Task<> ending = waitWhile(model, &Model::diagnosticsChanged, [](const Model& m) {
        return m.diagnostics().runningProjectTask.has_value() || m.activity().testsAreRunning();
    });
    co_await ending;
    co_return Outcome{};
}

QCoro::Task<bool> CorvelWorkspaceProjectStatusHost::stopProjectTask()
{
    const QPointer<Model> model = m_model;
    if (!model) {
        co_return false;
    }
    // The project task the window started, else its test run: each by its
    // own handle, so another window's run goes on.
    if (model->diagnostics().runningProjectTask) {
        auto stopping = model->activity().stopProjectTask();
        const bool stopped = co_await stopping;
        co_return stopped;
    }
    if (model->activity().testsAreRunning()) {
        auto stopping = model->activity().stopTests();
        co_await stopping;
        co_return true;
    }
    co_return false;
}

QCoro::Task<CorvelProjectStatusHost::Outcome>
CorvelWorkspaceProjectStatusHost::openProjectDiagnostic(CorvelProjectDiagnostic diagnostic)
{
    if (!m_model) {
        co_return Outcome{};
    }
    if (diagnostic.relativePath) {
        m_model->openNavigationLocation({*diagnostic.relativePath, diagnostic.line, diagnostic.column});
    } else {
        m_model->openFile(QUrl::fromLocalFile(diagnostic.filePath), diagnostic.line);
    }
    co_return Outcome{};
}

void CorvelWorkspaceProjectStatusHost::openProjectFolder()
{
    if (const auto& show = CorvelWorkspaceToolbarHooks::installed().showOpenProjectPanel) {
        show();
    }
}

void CorvelWorkspaceProjectStatusHost::projectStatusDidChange()
{
    if (m_controller) {
        m_controller->refresh();
    }
}

void CorvelWorkspaceProjectStatusHost::openProjectSettings()
{
    // An open sheet stays the one sheet: presenting again would orphan it.
    if (m_model && !m_model->projectSetup().state().projectSettingsPresented) {
        m_model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::interpreter, true);
    }
}

void CorvelWorkspaceProjectStatusHost::presentHelperSetup(std::optional<QString>, std::optional<QString>)
{
    // Presenting an open sheet again changes nothing.
    if (m_model) {
        m_model->projectSetup().presentHelperSetup();
    }
}

CorvelProjectStatusViewController* CorvelWorkspaceProjectStatusHost::attach(CorvelNativeWorkspaceModel& model,
                                                                            QBoxLayout* layout)
{
    auto* host = new CorvelWorkspaceProjectStatusHost(model);
    auto* controller = new CorvelProjectStatusViewController(host, CorvelExternalHelperClient::shared());
    host->setParent(controller);
    host->setController(controller);
    layout->insertWidget(0, controller);
    // When the window's settings sheet closes (saved or not) the strip reads
    // the project afresh.
    auto sheetOpen = std::make_shared<bool>(model.projectSetup().state().projectSettingsPresented);
    QObject::connect(&model.projectSetup(), &CorvelProjectSetupController::changed, controller, [controller, sheetOpen, m = &model] {
        const bool open = m->projectSetup().state().projectSettingsPresented;
        if (*sheetOpen && !open) {
            controller->refresh();
        }
        *sheetOpen = open;
    });
    controller->start();
    return controller;
}

#include "moc_CorvelWorkspaceProjectStatus.cpp"
