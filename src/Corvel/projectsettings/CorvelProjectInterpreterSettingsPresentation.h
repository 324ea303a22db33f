#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "CorvelProject.h"
#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelPythonRequirementStatus.h"

// What the interpreter section shows for the choice made in the sheet and
// the helper status last inspected: texts, colours and flags. The status
// values stand for the interpreter active at the last refresh; once the
// sheet picks another one they read "not inspected" until saved or
// refreshed.
struct CorvelProjectInterpreterSettingsPresentation {
    using Color = CorvelProjectOverviewDetailRow::ValueColor;
    struct Row {
        QString text;
        Color color = Color::primary;
        QString help;
        bool operator==(const Row&) const = default;
    };

    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
    QString customInterpreterPath;
    QString projectPath;
    bool displayedHelperAvailable = false;
    std::optional<QString> displayedHelperVersion;
    std::optional<QString> displayedVirtualEnvironmentPath;
    bool displayedVirtualEnvironmentExists = false;
    QString displayedActivePythonVersion;
    QString displayedActiveInterpreterPath;
    std::optional<CorvelPythonRequirementStatus> displayedPythonRequirementStatus;

    QString selectedInterpreterPath() const;
    // Trimmed; an absolute path with "." and ".." gone and links resolved.
    static QString normalizedInterpreterPath(const QString& text);
    bool isPendingInterpreterSelection() const;
    Row customInterpreterStatus() const;
    Row settingsPythonVersion() const;
    Row settingsPythonRequirement() const;
    Row virtualEnvironmentStatus() const;
    bool shouldShowVirtualEnvironmentPath() const;
    bool shouldShowHelperControls() const;

private:
    QString helperSuffix() const;
};
