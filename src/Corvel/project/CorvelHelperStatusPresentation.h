#pragma once

#include <QString>

#include <optional>

#include "CorvelProjectSnapshot.h"

// The helper status texts of the status strip, its badge and the project overview.
struct CorvelHelperStatusPresentation {
    QString overviewText;
    QString statusStripText;
    QString sidebarBadgeText;
    QString help;
    std::optional<QString> versionText;
    bool isAvailable = false;
    bool isLoading = false;

    explicit CorvelHelperStatusPresentation(const CorvelProjectSnapshot& snapshot);

    bool operator==(const CorvelHelperStatusPresentation&) const = default;
};
