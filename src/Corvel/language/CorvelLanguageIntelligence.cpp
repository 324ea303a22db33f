#include "CorvelLanguageIntelligence.h"

#include "CorvelStructurePanel.h"

namespace CorvelLanguageIntelligence {

void install()
{
    CorvelStructurePanel::install();
}

}  // namespace CorvelLanguageIntelligence
