#include "CorvelLanguageIntelligence.h"

#include "CorvelStructurePanel.h"
#include "CorvelNavigationAndTransforms.h"

namespace CorvelLanguageIntelligence {

void install()
{
    CorvelStructurePanel::install();
    CorvelNavigationAndTransforms::install();
}

}  // namespace CorvelLanguageIntelligence
