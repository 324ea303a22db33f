#include "CorvelTestingViews.h"

#include "CorvelCoverageSurface.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelProfilerSurface.h"
#include "CorvelTestsSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

void CorvelTestingViews::install()
{
    using Factories = CorvelWorkspaceViewFactories;
    Factories::addResultsSurface(CorvelResultsSurface::tests, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelTestsSurface(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
    Factories::addResultsSurface(CorvelResultsSurface::coverage, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelCoverageSurface(model, CorvelEditorEngineManager::shared(),
                                         CorvelInk{CorvelThemeManager::shared().palette()});
    });
    Factories::addResultsSurface(CorvelResultsSurface::profiler, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelProfilerSurface(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}
