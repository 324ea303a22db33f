#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class CorvelNativeWorkspaceModel;

// The menus' asynchronous workspace operations. A task may outlive the
// window that owns its model: the window hands the model over instead of
// deleting it, and the model is deleted once its last task has ended, so
// no task resumes on a deleted model. Main thread only.
namespace CorvelWorkspaceTasks {

// Starts `operation` on `model`; the click returns at once.
void start(CorvelNativeWorkspaceModel& model, std::function<QCoro::Task<>(CorvelNativeWorkspaceModel&)> operation);
// Tasks started on `model` that have not ended.
int pending(const CorvelNativeWorkspaceModel* model);
// Deletes `model` now when no task runs on it, otherwise once the last ends.
void release(std::unique_ptr<CorvelNativeWorkspaceModel> model);

}  // namespace CorvelWorkspaceTasks
