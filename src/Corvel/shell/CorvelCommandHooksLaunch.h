#pragma once

// Gives the menus the shell's parts: the settings window (when the links'
// preference hook is installed) and the update check, whose availability
// re-evaluates the menus as it changes. At launch, after the shell's hooks.
namespace CorvelCommandHooksLaunch {
void install();
}
