/*
 * Turns a project snapshot into the title, value, colour and detail rows of the project overview
 * and hands them to a single section widget. The list is rebuilt from scratch on each change, so
 * no row carries state over from an earlier snapshot. Without a snapshot the rows are loading
 * placeholders, which the constructor shows until setSnapshot delivers one. With a snapshot,
 * folder access comes first, then the structure rows if a structure is present, then helper,
 * packages and package manager.
 */
#include "CorvelProjectSummaryOverviewView.h"

#include "CorvelHelperStatusPresentation.h"
#include "CorvelProjectOverviewSection.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

using Row = CorvelProjectOverviewDetailRow::Data;
using Color = CorvelProjectOverviewDetailRow::ValueColor;

// For values, which stay on one line, as in "pytest, unittest"; linesOr puts one name on each line
// for the longer detail text.
QString joinedOr(const QStringList& names, const QString& none)
{
    return names.isEmpty() ? none : names.join(QStringLiteral(", "));
}

QString linesOr(const QStringList& names, const QString& none)
{
    return names.isEmpty() ? none : names.join(u'\n');
}

void appendStructureRows(QList<Row>& rows, const CorvelProjectSnapshot& snapshot, const CorvelProjectStructure& s)
{
    // The weaker evidence, used only when there is neither a pyproject nor a setup path. A folder
    // with just a requirements file, a lockfile or one top-level Python file is a Python project;
    // with none of these it is a plain folder.
    const bool pythonProject = !s.requirementFilePaths.isEmpty() || s.lockfilePath || s.topLevelPythonFileCount >= 1;
    rows.append({QStringLiteral("Type"),
                 s.pyprojectPath || s.setupPath ? QStringLiteral("Python package")
                                                : (pythonProject ? QStringLiteral("Python project") : QStringLiteral("Folder")),
                 Color::primary, std::nullopt});
    rows.append({QStringLiteral("Framework"), joinedOr(s.frameworkNames, QStringLiteral("Not detected")), Color::primary,
                 s.frameworkNames.isEmpty()
                     ? QStringLiteral("No common Python application framework detected from dependencies or top-level entry files.")
                     : QStringLiteral("Detected from project dependencies or common top-level entry files.")});
    rows.append({QStringLiteral("Dependencies"), s.dependencySummary(), Color::primary, std::nullopt});
    rows.append({QStringLiteral("Requirements files"), s.requirementFilesSummary(), Color::primary, s.requirementFilesDetail()});
    // The tool name is shown as it stands, and only the presence of a source decides the detail
    // sentence. The build backend row below works the same way.
    rows.append({QStringLiteral("Dependency tool"), s.dependencyToolName, Color::primary,
                 s.dependencyToolSource ? QStringLiteral("Detected from ") + *s.dependencyToolSource + u'.'
                                        : QStringLiteral("No project dependency tool detected.")});
    rows.append({QStringLiteral("Build backend"), s.buildBackendName, Color::primary,
                 s.buildBackendSource ? QStringLiteral("Declared as ") + *s.buildBackendSource + u'.'
                                      : QStringLiteral("No [build-system] build-backend declared in pyproject.toml.")});
    rows.append({QStringLiteral("Declared deps"), s.declaredDependencySummary(), Color::primary, s.declaredDependencyPreview()});
    rows.append({QStringLiteral("Dependency groups"), s.dependencyGroupSummary(), Color::primary, s.dependencyGroupDetail()});
    // This row is left out when there are no group dependencies, while the group summary above is
    // shown either way.
    if (!s.dependencyGroupDependencies.isEmpty()) {
        rows.append({QStringLiteral("Group deps"), s.groupDependencySummary(), Color::primary, s.groupDependencyPreview()});
    }
    // Comparing declared with installed packages needs a dependency status. Without one the row is
    // omitted, so that an unknown state does not read as nothing missing.
    if (const auto& status = snapshot.dependencyStatus) {
        // One flag drives both colour and detail, so an orange row always has the missing names
        // beside it.
        const bool missing = !status->missingDependencies.isEmpty();
        rows.append({QStringLiteral("Installed deps"), status->installedSummary(), missing ? Color::orange : Color::green,
                     missing ? QStringLiteral("Missing: ") + status->missingDependencySummary()
                             : QStringLiteral("No missing declared dependencies.")});
    }
    rows.append({QStringLiteral("Source layout"), s.sourceSummary(), Color::primary, s.sourceDetail()});
    rows.append({QStringLiteral("Import root"), s.importRootSummary(), Color::primary, s.importRootDetail()});
    rows.append({QStringLiteral("Packages"), s.packageSummary(), Color::primary,
                 linesOr(s.packageNames, QStringLiteral("No Python package directories with __init__.py detected."))});
    rows.append({QStringLiteral("Python files"), s.pythonFileCountText(), Color::primary, std::nullopt});
    rows.append({QStringLiteral("Test files"), s.testFileCountText(), Color::primary, std::nullopt});
    rows.append({QStringLiteral("Notebooks"), s.notebookCountText(), Color::primary, std::nullopt});
    rows.append({QStringLiteral("Test framework"), joinedOr(s.testFrameworkNames, QStringLiteral("Not detected")), Color::primary,
                 s.testFrameworkNames.isEmpty()
                     ? QStringLiteral("No common Python test framework detected from dependencies, configuration, or test files.")
                     : QStringLiteral("Detected from dependencies, configuration, or test file imports.")});
    // When the limit was hit, the file counts in the rows above may be too low, and the orange row
    // says so. The 2,000 in the text is written out here, not taken from the structure, so it has
    // to be kept in step with the scan by hand.
    if (s.fileScanLimitReached) {
        rows.append({QStringLiteral("File scan"), QStringLiteral("Limited scan"), Color::orange,
                     QStringLiteral("Project file counts stop after the first 2,000 scanned items to keep the UI responsive.")});
    } else {
        rows.append({QStringLiteral("File scan"), QStringLiteral("Complete scan"), Color::secondary,
                     QStringLiteral("Project file counts completed within the scan limit.")});
    }
    rows.append({QStringLiteral("Tests"), s.testsSummary(), Color::primary,
                 s.testsPath ? *s.testsPath
                             : QStringLiteral("No tests/ or test/ directory detected at the project root, source root, or package level.")});
    rows.append({QStringLiteral("Git"),
                 s.gitPath ? s.gitBranchName.value_or(QStringLiteral("Yes")) : QStringLiteral("No"), Color::primary,
                 s.gitDetail()});
    if (s.lockfilePath) {
        // Only the file name is shown, so a lockfile at /a/b/poetry.lock appears as poetry.lock.
        rows.append({QStringLiteral("Lockfile"), QFileInfo(*s.lockfilePath).fileName(), Color::primary, std::nullopt});
    }
    rows.append({QStringLiteral("Install target"), s.installTarget().value_or(QStringLiteral("Not supported")), Color::primary,
                 std::nullopt});
    // The path goes in as the optional detail, so a project without an entry point simply has no
    // detail here.
    rows.append({QStringLiteral("Entry point"), s.entryPointSummary(), Color::primary, s.entryPointPath});
    rows.append({QStringLiteral("Project scripts"), s.manifestScriptSummary(), Color::primary,
                 linesOr(s.manifestScriptNames,
                         QStringLiteral("No [project.scripts], [project.gui-scripts], [tool.poetry.scripts], setup.cfg entry "
                                        "points, or setup.py entry points detected."))});
    rows.append({QStringLiteral("Tool configs"), joinedOr(s.configuredToolNames(), QStringLiteral("Not detected")),
                 Color::primary, s.toolConfigurationDetail()});
}

Color accessColor(CorvelProjectAccessStatus status)
{
    // There is no default case, so compilers that check enum switches can point out a status added
    // later. The return after the switch covers values outside the listed ones.
    switch (status) {
    case CorvelProjectAccessStatus::active:
    case CorvelProjectAccessStatus::bookmark: return Color::green;
    case CorvelProjectAccessStatus::savedPath:
    case CorvelProjectAccessStatus::bookmarkMissing: return Color::orange;
    case CorvelProjectAccessStatus::none: return Color::secondary;
    }
    return Color::secondary;
}

}  // namespace

QList<Row> CorvelProjectSummaryOverviewView::rows(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    QList<Row> rows;
    // Present in both states. The snapshot is tested before its path is read, and a snapshot
    // without a path gives the same text as no snapshot.
    rows.append({QStringLiteral("Root"),
                 snapshot && snapshot->projectPath ? *snapshot->projectPath : QStringLiteral("No project selected"),
                 Color::primary, std::nullopt});
    // Returning here is what lets the rest of the function dereference the snapshot without
    // further tests.
    if (!snapshot) {
        rows.append({QStringLiteral("Folder access"), QStringLiteral("Loading"), Color::secondary,
                     QStringLiteral("Loading project folder access.")});
        rows.append({QStringLiteral("Helper"), QStringLiteral("Loading"), Color::secondary, QStringLiteral("Loading Helper status.")});
        rows.append({QStringLiteral("Packages"), QStringLiteral("Loading"), Color::secondary, QStringLiteral("Loading packages.")});
        rows.append({QStringLiteral("Package manager"), QStringLiteral("Loading"), Color::secondary,
                     QStringLiteral("Loading package manager state.")});
        return rows;
    }
    const CorvelProjectAccessPresentation access(snapshot->projectName, snapshot->projectAccessStatus);
    rows.append({QStringLiteral("Folder access"), access.overviewText, accessColor(snapshot->projectAccessStatus), access.help});

    // Without a structure its whole block of rows is skipped, and the helper and package rows
    // still follow.
    if (snapshot->structure) {
        appendStructureRows(rows, *snapshot, *snapshot->structure);
    }

    const CorvelHelperStatusPresentation helper(*snapshot);
    rows.append({QStringLiteral("Helper"), helper.overviewText,
                 helper.isLoading ? Color::secondary : (helper.isAvailable ? Color::green : Color::secondary), helper.help});
    if (helper.versionText) {
        rows.append({QStringLiteral("Helper version"), *helper.versionText, Color::primary, std::nullopt});
    }

    const CorvelPackageStatusPresentation packages(*snapshot);
    // Stays neutral until a dependency status exists. After that, green means nothing is missing
    // and orange that at least one declared dependency is.
    Color packageColor = Color::secondary;
    if (packages.dependencyStatus) {
        packageColor = packages.dependencyStatus->missingDependencies.isEmpty() ? Color::green : Color::orange;
    }
    rows.append({packages.overviewTitle, packages.overviewValue, packageColor, packages.help});
    // The count is shown only together with a dependency status; otherwise a number such as 0
    // could pass for a real result.
    if (snapshot->dependencyStatus) {
        rows.append({QStringLiteral("Environment packages"), QString::number(snapshot->packageCount), Color::primary,
                     QStringLiteral("Total packages visible in the active project environment.")});
    }

    const CorvelPackageManagerState& state = snapshot->packageManagerState;
    // Both parts are needed: the helper flag alone does not turn the row green when no installed
    // package is recorded.
    const bool installedThroughHelper = state.lastInstalledPackageName && state.lastUsedHelper;
    rows.append({QStringLiteral("Package manager"), state.summaryText(), installedThroughHelper ? Color::green : Color::secondary,
                 state.helpText()});
    // A backend is worth naming only after an install. The package name is known to be set here,
    // so the colour depends on the helper flag alone.
    if (state.lastInstalledPackageName) {
        const CorvelPackageManagerPresentation presentation(state);
        // A missing backend text becomes an empty value, and the row stays.
        rows.append({QStringLiteral("Package backend"), presentation.backendText.value_or(QString()),
                     state.lastUsedHelper ? Color::green : Color::secondary, state.helpText()});
    }
    return rows;
}

CorvelProjectSummaryOverviewView::CorvelProjectSummaryOverviewView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The section is a child of this view, so Qt deletes it along with the view and no destructor
    // code is needed.
    m_section = new CorvelProjectOverviewSection(QStringLiteral("Project"), this);
    layout->addWidget(m_section);
    m_section->setRows(rows(std::nullopt));
}

// Passing no snapshot brings the loading rows back, which suits a switch to another project.
void CorvelProjectSummaryOverviewView::setSnapshot(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    m_snapshot = snapshot;
    m_section->setRows(rows(m_snapshot));
}

#include "moc_CorvelProjectSummaryOverviewView.cpp"
