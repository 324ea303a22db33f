#pragma once

// The run tests' fixture: a workspace model of a temporary project whose run
// actions are the real ones (the embedded interpreter of this process, or
// Corvel Helper), and the process's interpreter started once.
#include "CorvelRunController.h"
#include "CRVTExe.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceRunner.h"
#include "RunTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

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

    // Turns the event loop until the model's run has ended. An event loop
    // of its own, not QTest's waits, which sleep between their turns: the
    // loop then answers as the application's does.
    static bool runToEnd(CorvelNativeWorkspaceModel& model, int milliseconds = 20000)
    {
        if (!model.runs().state().isRunning) {
            return true;
        }
        QEventLoop loop;
        QTimer::singleShot(CorvelTest::scaled(milliseconds), &loop, &QEventLoop::quit);
        QObject::connect(&model.runs(), &CorvelRunController::changed, &loop, [&] {
            if (!model.runs().state().isRunning) {
                loop.quit();
            }
        });
        loop.exec();
        return !model.runs().state().isRunning;
    }

    // Turns the event loop for `milliseconds`, as runToEnd does.
    static void turnLoopFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};
