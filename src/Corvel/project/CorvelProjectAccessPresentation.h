#pragma once

#include <QString>

#include <optional>

// How the project folder is reachable.
enum class CorvelProjectAccessStatus { none, active, bookmark, savedPath, bookmarkMissing };

// Texts for the way the project folder is reachable.
struct CorvelProjectAccessPresentation {
    QString overviewText;
    QString settingsText;
    QString statusStripText;
    QString help;
    bool showsOpenProjectAction = false;
    std::optional<CorvelProjectAccessStatus> status;

    CorvelProjectAccessPresentation(const QString& projectName, CorvelProjectAccessStatus status);

    bool operator==(const CorvelProjectAccessPresentation&) const = default;
};
