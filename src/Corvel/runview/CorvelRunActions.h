#pragma once

#include <QUrl>

#include <QCoro/QCoroTask>

#include "CorvelRunConfiguration.h"

// Running code: the run actions of a project window and the embedded
// runner. The application installs them into every workspace model (its
// subsystems' `runActions`); tests replace them.
class CorvelWorkspaceRunActions {
public:
    virtual ~CorvelWorkspaceRunActions() = default;
    // Runs a Python file with a run configuration: refuses while a run is
    // active, saves the file first, streams the output into the run state.
    virtual QCoro::Task<> runScript(QUrl fileURL, CorvelRunConfiguration configuration) = 0;
    // Stops the embedded interpreter's run and completes once the run's
    // thread has really ended (at once when nothing runs there).
    virtual QCoro::Task<> forceStopEmbeddedRun() = 0;
};
