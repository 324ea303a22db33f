/*
 * Builds the helper texts once, in the constructor, from a project snapshot. The version is
 * settled first, because the branch after it chooses the wording by versionText. The help lines
 * are collected in display order and joined at the end. The strip text repeats overviewText and so
 * must follow that branch, while the badge takes the snapshot's status as it is.
 */
#include "CorvelHelperStatusPresentation.h"

#include <QStringList>

CorvelHelperStatusPresentation::CorvelHelperStatusPresentation(const CorvelProjectSnapshot& snapshot)
    : isAvailable(snapshot.helperAvailable)
{
    // A version of blanks alone counts as none, and one given while the helper is unavailable is
    // ignored.
    if (snapshot.helperAvailable && snapshot.helperVersion) {
        const QString trimmed = snapshot.helperVersion->trimmed();
        if (!trimmed.isEmpty()) {
            versionText = trimmed;
        }
    }
    QStringList lines;
    if (!snapshot.helperAvailable) {
        overviewText = snapshot.helperStatus;
        lines << QStringLiteral("Corvel Helper is not connected.") << QStringLiteral("The embedded runtime still works without Helper.");
    } else if (versionText) {
        // With the version " 1.4 " the overview reads "On 1.4" and the strip "Helper: On 1.4".
        overviewText = QStringLiteral("On ") + *versionText;
        lines << QStringLiteral("Corvel Helper is connected.") << QStringLiteral("Version: ") + *versionText;
    } else {
        overviewText = snapshot.helperStatus;
        lines << QStringLiteral("Corvel Helper is connected.");
    }
    // The mode adds its line whether or not the helper is connected. A new mode needs a case here,
    // or the help says nothing about it.
    switch (snapshot.interpreterMode) {
    case CorvelInterpreterMode::embedded:
        lines << QStringLiteral("Embedded Python runs inside Corvel; full project pip support requires Helper-backed modes.");
        break;
    case CorvelInterpreterMode::helperVirtualEnvironment:
        lines << QStringLiteral(
            "Project .venv creation, dependency installs, project tasks, and project package tools use the optional Helper.");
        break;
    case CorvelInterpreterMode::custom:
        lines << QStringLiteral("Custom Python interpreters run through the optional Helper.");
        break;
    }
    lines << QStringLiteral("The Helper is optional, user-installed, and a program of its own beside Corvel.");
    statusStripText = QStringLiteral("Helper: ") + overviewText;
    sidebarBadgeText = QStringLiteral("Helper ") + snapshot.helperStatus;
    help = lines.join(u'\n');
}
