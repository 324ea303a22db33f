#include "CorvelTestingViews.h"

#include "CorvelCoverageSurface.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelProfilerSurface.h"
#include "CorvelTestsSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

void CorvelTestingViews::install()
{
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    factories.resultsSurface = [earlier = factories.resultsSurface](CorvelNativeWorkspaceModel& model,
                                                                    CorvelResultsSurface surface) -> QWidget* {
        if (QWidget* view = earlier ? earlier(model, surface) : nullptr) {
            return view;
        }
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        if (surface == CorvelResultsSurface::tests) {
            return new CorvelTestsSurface(model, ink);
        }
        if (surface == CorvelResultsSurface::coverage) {
            return new CorvelCoverageSurface(model, CorvelEditorEngineManager::shared(), ink);
        }
        if (surface == CorvelResultsSurface::profiler) {
            return new CorvelProfilerSurface(model, ink);
        }
        return nullptr;
    };
}
