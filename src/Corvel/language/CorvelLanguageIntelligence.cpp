#include "CorvelLanguageIntelligence.h"

#include "CorvelStructurePanel.h"
#include "CorvelNavigationAndTransforms.h"
#include "CorvelNavigationPalette.h"

namespace CorvelLanguageIntelligence {

void install()
{
    CorvelStructurePanel::install();
    CorvelNavigationAndTransforms::install();
    CorvelNavigationPalette::install();
}

}  // namespace CorvelLanguageIntelligence
