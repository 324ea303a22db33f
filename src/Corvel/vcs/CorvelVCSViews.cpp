/*
 * Connects the working-tree diff and Local History panes to the workspace's Git controller.
 * install() registers two factory functions, which build a pane for a given model. A pane's
 * actions call the controller, and the controller's changed signal makes the pane take its part of
 * the state again.
 */
#include "CorvelVCSViews.h"

#include "CorvelThemeManager.h"
#include "CorvelGitController.h"
#include "CorvelGitWorkingTreeDiffView.h"
#include "CorvelLocalHistoryView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QPointer>

CorvelInk CorvelVCSViews::windowInk()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

namespace {

QWidget* makeDiffPane(CorvelNativeWorkspaceModel& model)
{
    auto* view = new CorvelGitWorkingTreeDiffView(CorvelVCSViews::windowInk(), QObject::tr("Working Tree Diff"), QObject::tr("HEAD"),
                                                  QObject::tr("Working Tree"), true);
    // The callbacks hold a guarded pointer, so they do nothing once the controller has been
    // destroyed.
    const QPointer<CorvelGitController> weak(&model.git());
    view->setClose([weak] {
        if (weak) {
            weak->closeGitWorkingTreeDiff();
        }
    });
    const auto follow = [view, weak] {
        if (weak) {
            view->setState(weak->state().gitWorkingTreeDiffState);
        }
    };
    // The view is the context object: Qt drops the connection with it, so the raw pointer in
    // follow is not used afterwards.
    QObject::connect(&model.git(), &CorvelGitController::changed, view, follow);
    // The signal reports later changes, so the state that exists now is fetched by hand.
    follow();
    return view;
}

QWidget* makeLocalHistoryPane(CorvelNativeWorkspaceModel& model)
{
    const QPointer<CorvelGitController> weak(&model.git());
    CorvelLocalHistoryView::Actions actions;
    actions.selectSnapshot = [weak](const QString& id) {
        if (weak) {
            weak->selectLocalHistorySnapshot(id);
        }
    };
    actions.copySnapshot = [weak] {
        if (weak) {
            weak->copySelectedLocalHistorySnapshot();
        }
    };
    actions.restoreSnapshot = [weak] {
        if (weak) {
            weak->restoreSelectedLocalHistorySnapshot();
        }
    };
    actions.close = [weak] {
        if (weak) {
            weak->closeLocalHistory();
        }
    };
    auto* view = new CorvelLocalHistoryView(CorvelVCSViews::windowInk(), std::move(actions));
    const auto follow = [view, weak] {
        // An equal state is not set again, so a signal about something else leaves the pane
        // untouched.
        if (weak && !(view->state() == weak->state().localHistoryState)) {
            view->setState(weak->state().localHistoryState);
        }
    };
    QObject::connect(&model.git(), &CorvelGitController::changed, view, follow);
    follow();
    return view;
}

}  // namespace

namespace CorvelVCSViews {

void install()
{
    static bool installed = false;
    // A second call returns here, so the factories are set once per process.
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    factories.diff = makeDiffPane;
    factories.localHistory = makeLocalHistoryPane;
    installGitViews();
}

}  // namespace CorvelVCSViews
