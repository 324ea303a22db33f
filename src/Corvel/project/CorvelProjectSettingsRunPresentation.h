#pragma once

#include <optional>

#include "CorvelProject.h"
#include "CorvelRunConfiguration.h"

// The run configuration the project settings sheet presents as the active
// one: the configuration the project snapshot reports as selected (saved or
// detected from the project's entry points) wins; otherwise the project's
// saved active one (its last run configuration, else its first). None when
// the current editor file will run.
struct CorvelProjectSettingsRunPresentation {
    std::optional<CorvelRunConfiguration> displayedRunConfiguration;

    CorvelProjectSettingsRunPresentation(const CorvelProject& project,
                                         const std::optional<CorvelRunConfiguration>& selectedConfiguration);
};
