#include "CorvelProjectSnapshot.h"

CorvelPackageStatusPresentation::CorvelPackageStatusPresentation(const CorvelProjectSnapshot& snapshot)
    : dependencyStatus(snapshot.dependencyStatus)
{
    if (dependencyStatus) {
        const int installed =
            dependencyStatus->missingDependencies.isEmpty() ? dependencyStatus->declaredCount : dependencyStatus->installedCount;
        const QString counts = QStringLiteral("%1/%2").arg(installed).arg(dependencyStatus->declaredCount);
        overviewTitle = QStringLiteral("Dependency status");
        overviewValue = dependencyStatus->installSummary();
        statusStripText = QStringLiteral("Deps: ") + counts;
        sidebarLabel = QStringLiteral("Deps");
        sidebarValue = counts;
        help = dependencyStatus->missingDependencies.isEmpty()
                   ? QStringLiteral("No missing declared dependencies.")
                   : QStringLiteral("Missing: ") + dependencyStatus->missingDependencySummary();
    } else if (snapshot.packagesInspected) {
        overviewTitle = QStringLiteral("Packages");
        overviewValue = QString::number(snapshot.packageCount);
        statusStripText = QStringLiteral("Packages: ") + overviewValue;
        sidebarLabel = overviewTitle;
        sidebarValue = overviewValue;
        help = QStringLiteral("Installed packages in the active project environment.");
    } else {
        overviewTitle = QStringLiteral("Packages");
        overviewValue = QStringLiteral("Not inspected");
        statusStripText = QStringLiteral("Packages: Not inspected");
        sidebarLabel = overviewTitle;
        sidebarValue = QStringLiteral("-");
        help = QStringLiteral(
            "Connect Corvel Helper and refresh project status to inspect packages in the active project environment.");
    }
}
