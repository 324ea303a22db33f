#include "CorvelProjectAccessPresentation.h"

CorvelProjectAccessPresentation::CorvelProjectAccessPresentation(const QString& projectName,
                                                                 CorvelProjectAccessStatus status)
    : statusStripText(QStringLiteral("Project: ") + projectName), status(status)
{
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
        overviewText = QStringLiteral("Bookmark restored");
        help = QStringLiteral("The project folder was restored from a security-scoped bookmark.");
        break;
    case CorvelProjectAccessStatus::savedPath:
        overviewText = QStringLiteral("Path only");
        help = QStringLiteral("The project folder was restored from a saved path. Reopen it to persist sandbox-safe access.");
        showsOpenProjectAction = true;
        break;
    case CorvelProjectAccessStatus::bookmarkMissing:
        overviewText = QStringLiteral("Bookmark missing");
        help = QStringLiteral(
            "The saved project bookmark could not be restored. Reopen the project folder to refresh access.");
        showsOpenProjectAction = true;
        break;
    }
    settingsText = overviewText;
}
