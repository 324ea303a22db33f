/*
 * Turns the values of a project snapshot into the texts the views show: health, packages, run
 * environment, structure and set-up actions. Everything here derives from fields already filled
 * in; nothing is looked up on disk or stored back. The package presentation is built once from a
 * snapshot and copies its dependency status, while the other texts are worked out at each call.
 * Small helpers in the anonymous namespace handle plurals and fallbacks for empty lists.
 */
#include "CorvelProjectSnapshot.h"

// Takes the most telling source there is: declared dependencies first, then the plain package
// count, then a text saying nothing was inspected. Each branch must set all six texts, since a
// field left out would show up as an empty label.
CorvelPackageStatusPresentation::CorvelPackageStatusPresentation(const CorvelProjectSnapshot& snapshot)
    : dependencyStatus(snapshot.dependencyStatus)
{
    if (dependencyStatus) {
        // With nothing missing, the declared count stands in for the installed one, so the two
        // halves agree: 5 declared, 4 counted as installed and none missing gives "5/5". With
        // something missing, the real count is shown, such as "3/5".
        const int installed =
            dependencyStatus->missingDependencies.isEmpty() ? dependencyStatus->declaredCount : dependencyStatus->installedCount;
        const QString counts = QStringLiteral("%1/%2").arg(installed).arg(dependencyStatus->declaredCount);
        overviewTitle = QStringLiteral("Dependency status");
        overviewValue = dependencyStatus->installedSummary();
        statusStripText = QStringLiteral("Deps: ") + counts;
        sidebarLabel = QStringLiteral("Deps");
        sidebarValue = counts;
        help = dependencyStatus->missingDependencies.isEmpty()
                   ? QStringLiteral("No missing declared dependencies.")
                   : QStringLiteral("Missing: ") + dependencyStatus->missingDependencySummary();
    } else if (snapshot.packagesInspected) {
        // The packagesInspected flag tells an environment with no packages from one nobody has
        // looked at: the first shows "0", the second "Not inspected". The count alone could not
        // separate them.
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

namespace {

// Any count but 1 takes the plural, so 0 gives "0 warnings". The plural is formed by adding "s",
// so a noun that needs another ending can't be passed.
QString counted(qsizetype count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString joinedOr(const QStringList& list, const QString& fallback)
{
    return list.isEmpty() ? fallback : list.join(QStringLiteral(", "));
}

}  // namespace

QString corvelProjectHealthSeverityTitle(CorvelProjectHealthSeverity severity)
{
    switch (severity) {
    case CorvelProjectHealthSeverity::ok:
        return QStringLiteral("Ready");
    case CorvelProjectHealthSeverity::warning:
        return QStringLiteral("Warnings");
    case CorvelProjectHealthSeverity::error:
        return QStringLiteral("Needs Setup");
    }
    // The switch names each enumerator and has no default, so this is reached just for a value
    // outside the enum.
    return QString();
}

QString CorvelProjectHealth::summaryText() const
{
    if (issues.isEmpty()) {
        return QStringLiteral("Ready");
    }
    const auto errors = std::count_if(issues.begin(), issues.end(), [](const CorvelProjectHealthIssue& issue) {
        return issue.severity == CorvelProjectHealthSeverity::error;
    });
    // Once there is an error, the warnings drop out of the summary: two errors and three warnings
    // read "2 setup issues". Without errors the whole list is counted as warnings, entries of
    // severity ok included. detailText() still lists them all.
    if (errors == 0) {
        return counted(issues.size(), QStringLiteral("warning"));
    }
    return counted(errors, QStringLiteral("setup issue"));
}

QString CorvelProjectHealth::detailText() const
{
    if (issues.isEmpty()) {
        return QStringLiteral("No project setup issues detected.");
    }
    QStringList lines;
    for (const CorvelProjectHealthIssue& issue : issues) {
        lines.append(corvelProjectHealthSeverityTitle(issue.severity) + QStringLiteral(": ") + issue.message);
    }
    return lines.join(QLatin1Char('\n'));
}

QString CorvelProjectSnapshot::runEnvironmentSummary() const
{
    if (runEnvironmentVariables.isEmpty()) {
        return QStringLiteral("None");
    }
    return counted(runEnvironmentVariables.size(), QStringLiteral("variable"));
}

QList<CorvelRunEnvironmentEntry> CorvelProjectSnapshot::runEnvironmentEntries() const
{
    // QMap keeps its keys in ascending order.
    QList<CorvelRunEnvironmentEntry> entries;
    // The entries are copies, so the caller may keep them after the snapshot is gone.
    for (auto it = runEnvironmentVariables.cbegin(); it != runEnvironmentVariables.cend(); ++it) {
        entries.append({it.key(), it.value()});
    }
    return entries;
}

QString CorvelProjectSnapshot::interpreterModeLabel(CorvelInterpreterMode mode)
{
    switch (mode) {
    case CorvelInterpreterMode::embedded:
        return QStringLiteral("Embedded");
    case CorvelInterpreterMode::helperVirtualEnvironment:
        return QStringLiteral("Project .venv");
    case CorvelInterpreterMode::custom:
        return QStringLiteral("Custom");
    }
    return QString();
}

bool CorvelProjectSnapshot::offersHelperDownload() const
{
    // Embedded mode runs without the helper, so it gets no offer, and neither does a snapshot
    // without a project path.
    return projectPath && interpreterMode != CorvelInterpreterMode::embedded && !helperAvailable;
}

// The order of the returned lines is the order of display, and each line carries its own label.
// Missing values become words such as "Not detected" or "Not declared", so no label stands without
// a value.
QStringList CorvelProjectSnapshot::structureSummaryLines(const CorvelProjectStructure& s)
{
    QString type = QStringLiteral("Folder");
    // The first match decides. A pyproject or setup file makes a "Python package" even beside a
    // requirements file; a requirements file, a lockfile or a single top-level Python file makes a
    // "Python project"; anything else stays "Folder".
    if (s.pyprojectPath || s.setupPath) {
        type = QStringLiteral("Python package");
    } else if (!s.requirementFilePaths.isEmpty() || s.lockfilePath || s.topLevelPythonFileCount >= 1) {
        type = QStringLiteral("Python project");
    }
    const QString notDetected = QStringLiteral("Not detected");
    QString git = QStringLiteral("No");
    if (s.gitPath) {
        // A repository whose branch name is unknown still shows "Yes"; with a known branch the
        // line reads, for example, "Git: main".
        git = s.gitBranchName.value_or(QStringLiteral("Yes"));
    }
    return {
        QStringLiteral("Type: ") + type,
        QStringLiteral("Dependencies: ") + s.dependencySummary(),
        QStringLiteral("Install target: ") + s.installTarget().value_or(QStringLiteral("Not supported")),
        QStringLiteral("Requirements files: ") + s.requirementFilesSummary(),
        QStringLiteral("Dependency tool: ") + s.dependencyToolName,
        QStringLiteral("Build backend: ") + s.buildBackendName,
        QStringLiteral("Declared: ") + s.declaredDependencySummary(),
        QStringLiteral("Dependency groups: ") + s.dependencyGroupSummary(),
        QStringLiteral("Group deps: ") + s.groupDependencySummary(),
        QStringLiteral("Requires Python: ") + s.requiredPythonVersion.value_or(QStringLiteral("Not declared")),
        QStringLiteral("Python hint: ") + s.pythonVersionHint.value_or(notDetected),
        QStringLiteral("Framework: ") + joinedOr(s.frameworkNames, notDetected),
        QStringLiteral("Source: ") + s.sourceSummary(),
        QStringLiteral("Import root: ") + s.importRootSummary(),
        QStringLiteral("Packages: ") + s.packageSummary(),
        QStringLiteral("Local envs: ") + s.localVirtualEnvironmentSummary(),
        QStringLiteral("Env files: ") + s.environmentFileSummary(),
        QStringLiteral("Entry point: ") + s.entryPointSummary(),
        QStringLiteral("Project scripts: ") + s.manifestScriptSummary(),
        QStringLiteral("Tool configs: ") + joinedOr(s.configuredToolNames(), notDetected),
        QStringLiteral("Task runners: ") + s.taskRunnerSummary(),
        QStringLiteral("Git: ") + git,
        QStringLiteral("Python files: ") + QString::number(s.pythonFileCount),
        QStringLiteral("Test files: ") + QString::number(s.testFileCount),
        QStringLiteral("Notebooks: ") + QString::number(s.notebookFileCount),
        QStringLiteral("Test framework: ") + joinedOr(s.testFrameworkNames, notDetected),
        QStringLiteral("File scan: ") + (s.fileScanLimitReached ? QStringLiteral("Limited scan") : QStringLiteral("Complete scan")),
        QStringLiteral("Tests: ") + s.testsSummary(),
    };
}

// The title depends on the kind alone; installTargetName and interpreterMode don't enter into it.
// A new kind needs a case here and in symbolName(), or both return an empty string for it.
QString CorvelProjectEnvironmentAction::title() const
{
    switch (kind) {
    case Kind::openProject:
        return QStringLiteral("Open Project");
    case Kind::downloadHelper:
        return QStringLiteral("Get Helper");
    case Kind::createVirtualEnvironment:
        return QStringLiteral("Create .venv");
    case Kind::revealVirtualEnvironment:
        return QStringLiteral("Reveal .venv");
    case Kind::installDependencies:
        return QStringLiteral("Install Dependencies");
    }
    return QString();
}

QString CorvelProjectEnvironmentAction::symbolName() const
{
    switch (kind) {
    case Kind::openProject:
        return QStringLiteral("folder");
    case Kind::downloadHelper:
        return QStringLiteral("arrow.down.circle");
    case Kind::createVirtualEnvironment:
        return QStringLiteral("plus.circle");
    case Kind::revealVirtualEnvironment:
        return QStringLiteral("folder.badge.gearshape");
    case Kind::installDependencies:
        return QStringLiteral("tray.and.arrow.down");
    }
    return QString();
}
