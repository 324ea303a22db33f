#include "CorvelLanguageIntelligence.h"

#include "CorvelStructurePanel.h"
#include "CorvelNavigationAndTransforms.h"
#include "CorvelNavigationPalette.h"
#include "CorvelProblemsSurface.h"

namespace CorvelLanguageIntelligence {

void install()
{
    CorvelStructurePanel::install();
    CorvelNavigationAndTransforms::install();
    CorvelNavigationPalette::install();
    CorvelProblemsSurface::install();
}

}  // namespace CorvelLanguageIntelligence
