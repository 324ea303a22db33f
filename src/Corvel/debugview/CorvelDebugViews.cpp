#include "CorvelDebugViews.h"

#include "CorvelBookmarksPanel.h"
#include "CorvelEvaluateExpressionDialog.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QApplication>

namespace CorvelDebugViews {

void install()
{
    CorvelBookmarksPanel::install();
    installExpressionPrompt();
}

void installExpressionPrompt()
{
    // The command comes from the window the user works in.
    CorvelWorkspaceSubsystems::installed().askExpression = [](CorvelNativeWorkspaceModel&,
                                                               std::function<void(const QString&)> evaluate) {
        CorvelEvaluateExpressionDialog::ask(QApplication::activeWindow(), std::move(evaluate));
    };
}

}  // namespace CorvelDebugViews
