/*
 * Picks the configuration in falling order: the one passed in, the project's last used one, then
 * its first; an empty list leaves the field unset.
 */
#include "CorvelProjectSettingsRunPresentation.h"

CorvelProjectSettingsRunPresentation::CorvelProjectSettingsRunPresentation(
    const CorvelProject& project, const std::optional<CorvelRunConfiguration>& selectedConfiguration)
{
    if (selectedConfiguration) {
        displayedRunConfiguration = selectedConfiguration;
        return;
    }
    if (project.runConfigurations.isEmpty()) {
        return;
    }
    displayedRunConfiguration = project.runConfigurations.first();
    // A saved ID that matches no entry leaves the first configuration in place.
    if (project.lastRunConfigurationID) {
        for (const CorvelRunConfiguration& configuration : project.runConfigurations) {
            if (configuration.id == *project.lastRunConfigurationID) {
                displayedRunConfiguration = configuration;
                return;
            }
        }
    }
}
