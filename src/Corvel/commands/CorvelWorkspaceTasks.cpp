#include "CorvelWorkspaceTasks.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QHash>

namespace CorvelWorkspaceTasks {
namespace {

struct Holdings {
    QHash<const CorvelNativeWorkspaceModel*, int> running;
    // Models whose window has gone, kept for their tasks.
    QHash<const CorvelNativeWorkspaceModel*, CorvelNativeWorkspaceModel*> released;
};

Holdings& holdings()
{
    static Holdings held;
    return held;
}

void ended(CorvelNativeWorkspaceModel* model)
{
    Holdings& held = holdings();
    if (--held.running[model] > 0)
        return;
    held.running.remove(model);
    if (CorvelNativeWorkspaceModel* orphan = held.released.take(model))
        orphan->deleteLater();
}

// Parameters by value: the frame owns what it awaits with.
QCoro::Task<> runHeld(CorvelNativeWorkspaceModel* model,
                      std::function<QCoro::Task<>(CorvelNativeWorkspaceModel&)> operation)
{
    co_await operation(*model);
    ended(model);
}

}  // namespace

void start(CorvelNativeWorkspaceModel& model, std::function<QCoro::Task<>(CorvelNativeWorkspaceModel&)> operation)
{
    ++holdings().running[&model];
    runHeld(&model, std::move(operation));
}

int pending(const CorvelNativeWorkspaceModel* model)
{
    return holdings().running.value(model);
}

void release(std::unique_ptr<CorvelNativeWorkspaceModel> model)
{
    if (!model)
        return;
    if (pending(model.get()) == 0)
        return;  // deleted here
    CorvelNativeWorkspaceModel* kept = model.release();
    holdings().released.insert(kept, kept);
}

}  // namespace CorvelWorkspaceTasks
