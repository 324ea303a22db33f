/*
 * Turns a stored project record and a snapshot into the flat values the settings view starts from.
 * The plain settings and status are copied across, while the run section is worked out in steps:
 * first the list, then the selected entry, then the text fields read from that entry. Unset
 * folders fall back towards the project folder, and argument lists become quoted text. The project
 * and the snapshot are only read, so edits made in the view touch neither.
 */
#include "CorvelProjectSettingsViewFields.h"

#include "CorvelFileURL.h"
#include "CorvelProjectSettingsRunPresentation.h"
#include "CorvelShellArguments.h"

#include <QDir>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// The list the run section edits and the configuration it opens on.
void fillRunConfigurations(CorvelProjectSettingsViewFields& fields, const CorvelProject& project,
                           const CorvelProjectSnapshot& snapshot, const QString& projectFolder)
{
    // `displayed` refers to a member of `presentation`, so `presentation` has to stay a named
    // local for as long as it is read.
    const CorvelProjectSettingsRunPresentation presentation(project, snapshot.selectedRunConfiguration);
    const std::optional<CorvelRunConfiguration>& displayed = presentation.displayedRunConfiguration;
    QList<CorvelRunConfiguration> configurations = project.runConfigurations;
    const auto hasID = [&configurations](const QString& id) {
        return std::any_of(configurations.cbegin(), configurations.cend(),
                           [&id](const CorvelRunConfiguration& configuration) { return configuration.id == id; });
    };
    // Only identifiers are compared. When the project already has one with the same identifier,
    // the project's version stays in the list and fills the fields below, even if the displayed
    // one differs.
    if (displayed && !hasID(displayed->id)) {
        configurations.append(*displayed);
    }
    // Reached when the project has no configurations and none is displayed. The entry added here
    // is what makes the `first()` calls below valid.
    if (configurations.isEmpty()) {
        CorvelRunConfiguration currentEditor;
        currentEditor.id = u"current-editor"_s;
        currentEditor.name = u"Current Editor"_s;
        currentEditor.workingDirectoryPath = projectFolder;
        configurations.append(currentEditor);
    }
    QString selectedID = displayed ? displayed->id
                                   : project.lastRunConfigurationID.value_or(configurations.first().id);
    // Starting at the first entry covers an identifier that matches nothing: with entries "a" and
    // "c" and a last used "b", "a" is selected and its identifier is stored, not "b". The pointer
    // leads into `configurations`, so the list must not change until the last read through it.
    const CorvelRunConfiguration* selected = &configurations.first();
    for (const CorvelRunConfiguration& configuration : configurations) {
        if (configuration.id == selectedID) {
            selected = &configuration;
            break;
        }
    }
    fields.selectedRunConfigurationID = selected->id;
    fields.runConfigurationName = selected->name;
    // A full script path wins over a relative one, which is joined to the project folder:
    // "/work/app" and "src/main.py" give "/work/app/src/main.py". With neither, the field stays
    // empty.
    if (selected->scriptPath) {
        fields.runScriptPath = *selected->scriptPath;
    } else if (selected->scriptRelativePath) {
        fields.runScriptPath = QDir(projectFolder).filePath(*selected->scriptRelativePath);
    }
    // Without its own folder a configuration runs where the terminal opens.
    fields.runWorkingDirectoryPath =
        selected->workingDirectoryPath.value_or(project.terminalWorkingDirectoryPath.value_or(projectFolder));
    // Quoted so that reading the text back gives the same arguments.
    fields.runArgumentsText = quoteShellArguments(selected->arguments);
    fields.runEnvironmentText = formatEnvironmentText(selected->environmentVariables);
    // The list goes out with its appended entries, so the selected identifier can be found in it.
    fields.runConfigurations = configurations;
}

}  // namespace

CorvelProjectSettingsViewFields CorvelProjectSettingsViewFields::make(const CorvelProject& project,
                                                                      const QUrl& projectURL,
                                                                      const CorvelProjectSnapshot& snapshot,
                                                                      CorvelProjectSettingsSection section)
{
    const QString projectFolder = CorvelFileURL::path(projectURL);
    CorvelProjectSettingsViewFields fields;
    fields.interpreterMode = project.interpreterMode;
    fields.customInterpreterPath = project.customInterpreterPath.value_or(QString());
    fields.terminalWorkingDirectoryPath = project.terminalWorkingDirectoryPath.value_or(projectFolder);
    fields.languageServerEnabled = project.languageServerEnabled;
    fillRunConfigurations(fields, project, snapshot, projectFolder);
    // A task with no stored arguments reads as an empty list; looking it up adds nothing to the
    // project.
    const auto taskText = [&project](const QString& task) {
        return quoteShellArguments(project.projectTaskArguments.value(task));
    };
    fields.compileArgumentsText = taskText(u"compile"_s);
    fields.testArgumentsText = taskText(u"test"_s);
    fields.ruffArgumentsText = taskText(u"ruff"_s);
    fields.mypyArgumentsText = taskText(u"mypy"_s);
    fields.analyzeArgumentsText = taskText(u"analyze"_s);
    fields.selectedSection = section;
    fields.displayedHelperAvailable = snapshot.helperAvailable;
    fields.displayedHelperVersion = snapshot.helperVersion;
    // Optional values are passed on unset, so the view can tell a missing value from an empty one.
    fields.displayedVirtualEnvironmentPath = snapshot.virtualEnvironmentPath;
    fields.displayedVirtualEnvironmentExists = snapshot.virtualEnvironmentExists;
    fields.displayedProjectToolStatus = snapshot.projectToolStatus;
    fields.displayedActivePythonVersion = snapshot.pythonVersion;
    fields.displayedActiveInterpreterPath = snapshot.interpreterPath;
    fields.displayedPythonRequirementStatus = snapshot.pythonRequirementStatus;
    fields.projectName = CorvelFileURL::lastPathComponent(projectURL);
    fields.projectPath = projectFolder;
    fields.projectAccessStatus = snapshot.projectAccessStatus;
    return fields;
}
