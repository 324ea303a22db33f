/*
 * Chooses the fixed texts that tell the user how the project folder is reachable, and whether to
 * offer opening one. Everything is settled in the constructor from the status; the project name
 * enters only the status strip text.
 */
#include "CorvelProjectAccessPresentation.h"

CorvelProjectAccessPresentation::CorvelProjectAccessPresentation(const QString& projectName,
                                                                 CorvelProjectAccessStatus status)
    : statusStripText(QStringLiteral("Project: ") + projectName), status(status)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new status. The active and bookmark cases leave showsOpenProjectAction at its initial
    // false.
    switch (status) {
    case CorvelProjectAccessStatus::none:
        overviewText = QStringLiteral("No project");
        help = QStringLiteral("Open a project folder to enable project tools.");
        showsOpenProjectAction = true;
        break;
    case CorvelProjectAccessStatus::active:
        overviewText = QStringLiteral("Active folder access");
        help = QStringLiteral("The project folder is open in this session.");
        break;
    case CorvelProjectAccessStatus::bookmark:
        overviewText = QStringLiteral("Folder reopened");
        help = QStringLiteral("The project folder was found where it was last opened, and it is the same folder.");
        break;
    case CorvelProjectAccessStatus::savedPath:
        overviewText = QStringLiteral("Path only");
        help = QStringLiteral("The project folder was restored from a saved path. Reopen it so Corvel notices when another "
                              "folder takes its place.");
        showsOpenProjectAction = true;
        break;
    case CorvelProjectAccessStatus::bookmarkMissing:
        overviewText = QStringLiteral("Folder missing");
        help = QStringLiteral(
            "The project folder is no longer where it was last opened, or another folder took its place. Reopen the "
            "project folder.");
        showsOpenProjectAction = true;
        break;
    }
    // Must follow the switch, since overviewText is still empty before it.
    settingsText = overviewText;
}
