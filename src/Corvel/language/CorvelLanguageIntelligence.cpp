#include "CorvelLanguageIntelligence.h"

namespace CorvelLanguageIntelligence {

void install()
{
}

}  // namespace CorvelLanguageIntelligence
