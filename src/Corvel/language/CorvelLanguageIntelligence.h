#pragma once

// The language intelligence of every project window: the editor's language
// service, file analysis, the problems and structure surfaces, the
// navigation palette and history and the code transforms. Installed once at
// launch, before any window opens.
namespace CorvelLanguageIntelligence {
void install();
}
