#pragma once

// The run tests' fixture: a workspace model of a temporary project whose run
// actions are the real ones (the embedded interpreter of this process, or
// Corvel Helper), and the process's interpreter started once.
#include "CRVTExe.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceRunner.h"
#include "RunTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

struct RunFixture : WorkspaceFixture {
    RunFixture()
    {
        RunTestSupport::ensureInterpreter();
        CorvelWorkspaceRunner::install();
    }

    // A model in `mode`, with the settings saved so the model reads them.
    std::unique_ptr<CorvelNativeWorkspaceModel> makeModel(CorvelInterpreterMode mode = CorvelInterpreterMode::embedded,
                                                          std::optional<QString> customInterpreter = std::nullopt)
    {
        {
            CorvelProjectStore store(projectURL(), false);
            store.project.interpreterMode = mode;
            store.project.customInterpreterPath = customInterpreter;
            store.save();
        }
        auto model = WorkspaceFixture::makeModel();
        model->projectStore().project.interpreterMode = mode;
        model->projectStore().project.customInterpreterPath = customInterpreter;
        return model;
    }

    // Writes `name` with `code`, selects it and runs it to the end.
    static bool runToEnd(CorvelNativeWorkspaceModel& model, int milliseconds = 20000)
    {
        return QTest::qWaitFor([&] { return !model.run().isRunning; }, milliseconds);
    }
};
