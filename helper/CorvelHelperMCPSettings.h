#pragma once

#include <QString>

// The MCP executable beside the helper and its switch ("v1/mcp/enabled"):
// the switch lives in the helper's configuration folder,
// $XDG_CONFIG_HOME/CorvelHelper/mcp.json, on unless turned off.
namespace CorvelHelperMCPSettings {

// corvel-mcp in the folder of the running helper program.
QString executablePath();
bool isInstalled();
bool isEnabled();
// False when the switch could not be written.
bool setEnabled(bool enabled);

}  // namespace CorvelHelperMCPSettings
