/*
 * Installs the language surfaces one after another at launch, each through its own `install`, so
 * windows opened later find them all in place.
 */
#include "CorvelLanguageIntelligence.h"

#include "CorvelStructurePanel.h"
#include "CorvelNavigationAndTransforms.h"
#include "CorvelNavigationPalette.h"
#include "CorvelProblemsSurface.h"
#include "CorvelNativeEditorLanguageService.h"

namespace CorvelLanguageIntelligence {

void install()
{
    CorvelStructurePanel::install();
    CorvelNavigationAndTransforms::install();
    CorvelNavigationPalette::install();
    CorvelProblemsSurface::install();
    CorvelNativeEditorLanguageService::install();
}

}  // namespace CorvelLanguageIntelligence
