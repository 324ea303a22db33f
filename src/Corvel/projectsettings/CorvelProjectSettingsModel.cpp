/*
 * Holds the editable state of the project settings sheet, checks it, and turns it into the result
 * handed to the save callback. The selected run configuration is edited as loose texts, and
 * m_loaded remembers those texts as they were when loaded, so that unchanged ones are not parsed
 * back. Before another configuration is loaded, the edits must pass validation and be folded into
 * the list, because loading overwrites the texts. Helper status arrives through coroutines that
 * may outlive the model, so they test a weak pointer after each wait. Methods that change the
 * state call notify() once it is consistent.
 */
#include "CorvelProjectSettingsModel.h"

#include "CorvelProjectInterpreterSettingsPresentation.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelShellArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The extension is compared lower-cased, so "Main.PY" passes. A missing file or a folder named
// "tools.py" does not.
bool isRunnableScript(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    return info.exists() && !info.isDir() && (suffix == u"py"_s || suffix == u"pyw"_s);
}

// Two outcomes pass and every other status fails, so a status added later blocks saving until it
// is accepted here.
bool workingDirectoryFails(const QString& text, const QString& projectPath)
{
    const CorvelWorkingDirectoryPathStatus status = validateWorkingDirectoryPath(text, projectPath).status;
    return status != CorvelWorkingDirectoryPathStatus::usesProjectFolder &&
           status != CorvelWorkingDirectoryPathStatus::directory;
}

}  // namespace

CorvelProjectSettingsModel::CorvelProjectSettingsModel(const CorvelProjectSettingsViewFields& fields, QObject* parent)
    : QObject(parent), state(fields)
{
    // The incoming texts become the baseline for editedRunConfiguration. Without it, opening the
    // sheet and saving would rewrite values the user did not touch.
    m_loaded = {state.runConfigurationName, state.runScriptPath, state.runWorkingDirectoryPath, state.runArgumentsText,
                state.runEnvironmentText};
}

bool CorvelProjectSettingsModel::hasProjectFolder() const
{
    // The path may hold a placeholder text when no project is open, so testing for an empty string
    // is not enough.
    return !state.projectPath.isEmpty() && state.projectPath != noProjectFolderPlaceholder;
}

// Returns the first problem found, or nothing when the edited configuration can be stored. Besides
// saving, this guards switching, adding and duplicating, and deleting a configuration other than
// the selected one.
std::optional<QString> CorvelProjectSettingsModel::runConfigurationValidationMessage() const
{
    if (state.runConfigurationName.trimmed().isEmpty()) {
        return u"Enter a run configuration name before saving."_s;
    }
    if (workingDirectoryFails(state.runWorkingDirectoryPath, state.projectPath)) {
        return u"Fix the run working directory before saving."_s;
    }
    const QString script = state.runScriptPath.trimmed();
    // An empty script is allowed; just a script that was entered has to exist and be a Python
    // file.
    if (!script.isEmpty() && !isRunnableScript(script)) {
        return u"Choose an existing Python script before saving."_s;
    }
    if (CorvelRunArgumentsValidation::parse(state.runArgumentsText).unterminatedQuote) {
        return u"Fix invalid run arguments before saving."_s;
    }
    if (!parseEnvironmentText(state.runEnvironmentText).invalidLines.isEmpty()) {
        return u"Fix invalid run environment entries before saving."_s;
    }
    return std::nullopt;
}

// Checks the interpreter, the run configuration, the terminal folder and the task arguments in
// that order and returns the first message. Nothing returned means that save() will go ahead.
std::optional<QString> CorvelProjectSettingsModel::saveValidationMessage() const
{
    // The custom path is checked in custom mode alone, so a bad path left over in the field does
    // not block saving another mode.
    if (state.interpreterMode == CorvelInterpreterMode::custom) {
        switch (validateCustomInterpreterPath(state.customInterpreterPath).status) {
        case CorvelCustomInterpreterPathStatus::empty:
            return u"Choose a custom Python executable before saving."_s;
        case CorvelCustomInterpreterPathStatus::notAbsolute:
            return u"Enter the full path to a custom Python executable before saving."_s;
        case CorvelCustomInterpreterPathStatus::missing:
            return u"Choose an existing custom Python executable before saving."_s;
        case CorvelCustomInterpreterPathStatus::directory:
            return u"Choose a custom Python executable file before saving."_s;
        case CorvelCustomInterpreterPathStatus::usable:
            break;
        }
    }
    if (auto message = runConfigurationValidationMessage()) {
        return message;
    }
    if (workingDirectoryFails(state.terminalWorkingDirectoryPath, state.projectPath)) {
        return u"Fix the terminal working directory before saving."_s;
    }
    for (const auto& [task, parsed] : taskArgumentValidations()) {
        if (parsed.unterminatedQuote) {
            return u"Fix invalid "_s + CorvelProjectTaskValues::shortTitle(task) + u" task arguments before saving."_s;
        }
    }
    return std::nullopt;
}

// Does not validate: the texts are parsed as they stand, so saveValidationMessage() must have
// returned nothing first, as save() ensures.
CorvelProjectSettingsResult CorvelProjectSettingsModel::result() const
{
    CorvelProjectSettingsResult result;
    result.interpreterMode = state.interpreterMode;
    result.customInterpreterPath = state.customInterpreterPath.trimmed();
    result.terminalWorkingDirectoryPath = state.terminalWorkingDirectoryPath.trimmed();
    result.languageServerEnabled = state.languageServerEnabled;
    result.runConfigurations = runConfigurationsWithEdits();
    result.activeRunConfigurationID = state.selectedRunConfigurationID;
    result.projectTaskArguments = projectTaskArguments();
    return result;
}

void CorvelProjectSettingsModel::save()
{
    // Returns silently; the caller gets the reason from saveValidationMessage().
    if (saveValidationMessage()) {
        return;
    }
    if (state.onSave) {
        state.onSave(result());
    }
}

// Starts from the stored configuration with the selected id and applies the changed texts to a
// copy. If no configuration has that id, the base is a default one carrying the id.
CorvelRunConfiguration CorvelProjectSettingsModel::editedRunConfiguration() const
{
    CorvelRunConfiguration base;
    base.id = state.selectedRunConfigurationID;
    for (const CorvelRunConfiguration& configuration : state.runConfigurations) {
        if (configuration.id == state.selectedRunConfigurationID) {
            base = configuration;
            break;
        }
    }
    // Only what the user changed is read back from the texts, so untouched
    // values (a module name, an absent folder, trailing spaces) stay as
    // they were stored.
    CorvelRunConfiguration edited = base;
    if (state.runConfigurationName != m_loaded.name) {
        edited.name = state.runConfigurationName.trimmed();
    }
    if (state.runScriptPath != m_loaded.scriptPath) {
        const QString script = state.runScriptPath.trimmed();
        // Clearing the script also clears the relative path and the module name, so no older
        // target remains behind the empty field.
        if (script.isEmpty()) {
            edited.scriptPath.reset();
            edited.scriptRelativePath.reset();
            edited.moduleName.reset();
        } else {
            // cleanPath removes "." and ".." parts, so "/work/app/src/../main.py" is stored as
            // "/work/app/main.py" and can be compared with the stored path and the project prefix.
            const QString standard = QDir::cleanPath(script.startsWith(u'/') ? script : u'/' + script);
            edited.scriptPath = standard;
            edited.scriptRelativePath = projectRelativeScriptPath(standard);
            // The module name is kept when the edit amounts to the same file, for example
            // "/work/app/./main.py" typed over "/work/app/main.py". A different script drops it,
            // since it would still point at the earlier target.
            if (base.scriptPath != standard) {
                edited.moduleName.reset();
            }
        }
    }
    // The field shows the project folder when none is stored. Comparing with the loaded text keeps
    // that default from being written into the configuration as an explicit folder.
    if (state.runWorkingDirectoryPath != m_loaded.workingDirectoryPath) {
        const QString folder = state.runWorkingDirectoryPath.trimmed();
        edited.workingDirectoryPath = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    // Comparing the texts avoids a round trip through quoting and parsing for arguments that were
    // not edited.
    if (state.runArgumentsText != m_loaded.argumentsText) {
        edited.arguments = CorvelRunArgumentsValidation::parse(state.runArgumentsText).arguments;
    }
    if (state.runEnvironmentText != m_loaded.environmentText) {
        edited.environmentVariables = parseEnvironmentText(state.runEnvironmentText).variables;
    }
    return edited;
}

// Returns a copy of the list in which the selected entry carries the edits; the state itself is
// not changed. Order and ids stay the same.
QList<CorvelRunConfiguration> CorvelProjectSettingsModel::runConfigurationsWithEdits() const
{
    QList<CorvelRunConfiguration> list = state.runConfigurations;
    if (list.isEmpty()) {
        return list;
    }
    const CorvelRunConfiguration edited = editedRunConfiguration();
    for (CorvelRunConfiguration& configuration : list) {
        if (configuration.id == edited.id) {
            configuration = edited;
        }
    }
    return list;
}

// Fills the text fields from the selected configuration and overwrites what they held, so edits
// worth keeping must be folded in beforehand. An unknown id leaves the fields and the baseline as
// they are.
void CorvelProjectSettingsModel::loadSelectedRunConfiguration()
{
    const auto found = std::find_if(state.runConfigurations.cbegin(), state.runConfigurations.cend(),
                                    [this](const CorvelRunConfiguration& c) { return c.id == state.selectedRunConfigurationID; });
    if (found == state.runConfigurations.cend()) {
        return;
    }
    state.runConfigurationName = found->name;
    if (found->scriptPath) {
        state.runScriptPath = *found->scriptPath;
    } else if (found->scriptRelativePath) {
        // The absolute path wins when both are stored. A relative one is joined to the project
        // folder, so "src/a.py" in "/work/app" shows "/work/app/src/a.py"; without a project
        // folder the field stays empty.
        state.runScriptPath = hasProjectFolder() ? QDir(QDir::cleanPath(state.projectPath)).filePath(*found->scriptRelativePath)
                                                 : QString();
    } else {
        state.runScriptPath.clear();
    }
    // A configuration without a folder shows the project folder, or nothing when no project is
    // open.
    state.runWorkingDirectoryPath = found->workingDirectoryPath.value_or(defaultWorkingDirectoryPath().value_or(QString()));
    state.runArgumentsText = quoteShellArguments(found->arguments);
    state.runEnvironmentText = formatEnvironmentText(found->environmentVariables);
    // Taken from the fields after they are filled, not from the stored configuration, because
    // defaults and quoting can make the two differ. This must stay the last step.
    m_loaded = {state.runConfigurationName, state.runScriptPath, state.runWorkingDirectoryPath, state.runArgumentsText,
                state.runEnvironmentText};
}

// Returns the base name if it is free, else the first free number from 2 upwards: with "Python"
// and "Python 2" taken it gives "Python 3". The comparison is case-sensitive. The loop ends
// because the list of names is finite.
QString CorvelProjectSettingsModel::uniqueRunConfigurationName(const QString& base) const
{
    QStringList names;
    for (const CorvelRunConfiguration& configuration : state.runConfigurations) {
        names.append(configuration.name);
    }
    if (!names.contains(base)) {
        return base;
    }
    for (int n = 2;; ++n) {
        const QString candidate = base + u' ' + QString::number(n);
        if (!names.contains(candidate)) {
            return candidate;
        }
    }
}

std::optional<QString> CorvelProjectSettingsModel::defaultWorkingDirectoryPath() const
{
    if (!hasProjectFolder()) {
        return std::nullopt;
    }
    return QDir::cleanPath(state.projectPath);
}

// Compares text and does not resolve links, so the caller should pass a cleaned absolute path. A
// script outside the project has no relative path.
std::optional<QString> CorvelProjectSettingsModel::projectRelativeScriptPath(const QString& scriptPath) const
{
    if (!hasProjectFolder()) {
        return std::nullopt;
    }
    const QString root = QDir::cleanPath(state.projectPath);
    // The closing slash keeps "/work/app2/a.py" from counting as part of "/work/app". A root of
    // "/" already ends with one and must not get a second.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!scriptPath.startsWith(prefix)) {
        return std::nullopt;
    }
    return scriptPath.mid(prefix.size());
}

// The package task has no text field, so it gives an empty string.
QString CorvelProjectSettingsModel::taskArgumentsText(CorvelProjectTask task) const
{
    switch (task) {
    case CorvelProjectTask::compile:
        return state.compileArgumentsText;
    case CorvelProjectTask::test:
        return state.testArgumentsText;
    case CorvelProjectTask::ruff:
        return state.ruffArgumentsText;
    case CorvelProjectTask::mypy:
        return state.mypyArgumentsText;
    case CorvelProjectTask::analyze:
        return state.analyzeArgumentsText;
    case CorvelProjectTask::package:
        break;
    }
    return {};
}

void CorvelProjectSettingsModel::setTaskArgumentsText(CorvelProjectTask task, const QString& text)
{
    switch (task) {
    case CorvelProjectTask::compile:
        state.compileArgumentsText = text;
        break;
    case CorvelProjectTask::test:
        state.testArgumentsText = text;
        break;
    case CorvelProjectTask::ruff:
        state.ruffArgumentsText = text;
        break;
    case CorvelProjectTask::mypy:
        state.mypyArgumentsText = text;
        break;
    case CorvelProjectTask::analyze:
        state.analyzeArgumentsText = text;
        break;
    case CorvelProjectTask::package:
        // Nothing was stored, so listeners are not notified either.
        return;
    }
    notify();
}

// The list order decides which task saveValidationMessage() names first when several have an open
// quote. The package task is left out and so does not appear in the saved arguments.
QList<std::pair<CorvelProjectTask, CorvelRunArgumentsValidation>> CorvelProjectSettingsModel::taskArgumentValidations() const
{
    QList<std::pair<CorvelProjectTask, CorvelRunArgumentsValidation>> list;
    for (CorvelProjectTask task : {CorvelProjectTask::compile, CorvelProjectTask::test, CorvelProjectTask::ruff,
                                   CorvelProjectTask::mypy, CorvelProjectTask::analyze}) {
        list.append({task, CorvelRunArgumentsValidation::parse(taskArgumentsText(task))});
    }
    return list;
}

QMap<QString, QStringList> CorvelProjectSettingsModel::projectTaskArguments() const
{
    QMap<QString, QStringList> arguments;
    for (const auto& [task, parsed] : taskArgumentValidations()) {
        // A key is written for each listed task even if its argument list is empty.
        arguments.insert(corvelProjectTaskRawValue(task), parsed.arguments);
    }
    return arguments;
}

// The id must be set first, because loading looks the configuration up by it. The single
// notification at the end comes after both the selection and the texts have changed.
void CorvelProjectSettingsModel::selectAndLoad(const QString& id)
{
    state.selectedRunConfigurationID = id;
    loadSelectedRunConfiguration();
    notify();
}

// Returns false and changes nothing when the id is already selected, is not in the list, or the
// current edits are invalid. Refusing invalid edits keeps them on screen where they can be
// corrected.
bool CorvelProjectSettingsModel::selectRunConfiguration(const QString& id)
{
    const bool known = std::any_of(state.runConfigurations.cbegin(), state.runConfigurations.cend(),
                                   [&id](const CorvelRunConfiguration& c) { return c.id == id; });
    if (id == state.selectedRunConfigurationID || !known || runConfigurationValidationMessage()) {
        return false;
    }
    // Must come before selectAndLoad, which replaces the texts being edited.
    foldInEdits();
    selectAndLoad(id);
    return true;
}

// Adds a configuration without a script and selects it. The current edits must be valid, since
// selecting the new entry replaces them on screen.
bool CorvelProjectSettingsModel::addRunConfiguration()
{
    if (runConfigurationValidationMessage()) {
        return false;
    }
    foldInEdits();
    CorvelRunConfiguration configuration;
    configuration.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The name is chosen before the new entry is appended, so it is compared with the existing
    // configurations alone.
    configuration.name = uniqueRunConfigurationName(u"Python"_s);
    configuration.workingDirectoryPath = defaultWorkingDirectoryPath();
    state.runConfigurations.append(configuration);
    selectAndLoad(configuration.id);
    return true;
}

bool CorvelProjectSettingsModel::duplicateRunConfiguration(const QString& id)
{
    if (runConfigurationValidationMessage()) {
        return false;
    }
    foldInEdits();
    // Searched after the edits are folded in, so that duplicating the selected configuration works
    // from the list foldInEdits() leaves.
    const auto found = std::find_if(state.runConfigurations.cbegin(), state.runConfigurations.cend(),
                                    [&id](const CorvelRunConfiguration& c) { return c.id == id; });
    if (found == state.runConfigurations.cend()) {
        // The fold has already taken place, so listeners are notified although there is nothing to
        // duplicate.
        notify();
        return false;
    }
    // A full copy, not a reference, because append may reallocate the list and invalidate the
    // iterator. It takes over all fields and then gets its own id and name, such as "Python Copy"
    // or, if that is taken, "Python Copy 2".
    CorvelRunConfiguration copy = *found;
    copy.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    copy.name = uniqueRunConfigurationName(found->name + u" Copy"_s);
    state.runConfigurations.append(copy);
    selectAndLoad(copy.id);
    return true;
}

// The selected configuration can be deleted even while its texts are invalid, since they go with
// it. Deleting another one keeps the current edits, so they must pass validation and are folded in
// first.
bool CorvelProjectSettingsModel::deleteRunConfiguration(const QString& id)
{
    // Remembered now because the selection changes further down.
    const bool wasSelected = id == state.selectedRunConfigurationID;
    if (!wasSelected && runConfigurationValidationMessage()) {
        return false;
    }
    if (!wasSelected) {
        foldInEdits();
    }
    state.runConfigurations.removeIf([&id](const CorvelRunConfiguration& c) { return c.id == id; });
    // The list must not become empty: the texts need a configuration behind them, and first()
    // below requires an element. The replacement has a fixed id, unlike added configurations,
    // which get a new UUID.
    if (state.runConfigurations.isEmpty()) {
        CorvelRunConfiguration currentEditor;
        currentEditor.id = u"current-editor"_s;
        currentEditor.name = u"Current Editor"_s;
        currentEditor.workingDirectoryPath = defaultWorkingDirectoryPath();
        state.runConfigurations.append(currentEditor);
    }
    if (wasSelected) {
        selectAndLoad(state.runConfigurations.first().id);
    } else {
        notify();
    }
    return true;
}

// Replaces all status fields together before notifying, so listeners do not see values from two
// different inspections.
void CorvelProjectSettingsModel::applyHelperStatus(const CorvelProjectSettingsHelperStatus& status)
{
    state.displayedHelperAvailable = status.available;
    state.displayedHelperVersion = status.version;
    state.displayedVirtualEnvironmentPath = status.virtualEnvironmentPath;
    state.displayedVirtualEnvironmentExists = status.virtualEnvironmentExists;
    state.displayedProjectToolStatus = status.projectToolStatus;
    state.displayedActivePythonVersion = status.activePythonVersion.value_or(u"Loading"_s);
    state.displayedActiveInterpreterPath = status.activeInterpreterPath.value_or(u"Loading"_s);
    state.displayedPythonRequirementStatus = status.pythonRequirementStatus;
    notify();
}

// Joins the values that installPyrightAutomaticallyIfNeeded() tests, apart from its attempted
// flag, so a change in one of them gives a different key. A condition added there belongs here
// too.
QString CorvelProjectSettingsModel::automaticPyrightTaskKey() const
{
    const auto word = [](bool value) { return value ? u"true"_s : u"false"_s; };
    const auto& tools = state.displayedProjectToolStatus;
    return QStringList{word(state.languageServerEnabled), corvelInterpreterModeRawValue(state.interpreterMode),
                       word(state.displayedHelperAvailable), word(state.displayedVirtualEnvironmentExists),
                       word(tools && tools->toolsInspected), word(tools && tools->pyrightAvailable)}
        .join(u':');
}

bool CorvelProjectSettingsModel::isPendingInterpreterSelection() const
{
    // Reuses the presentation's comparison so that the model and the interpreter section agree.
    // These four fields are all it reads; one added to that comparison must be copied here as
    // well.
    CorvelProjectInterpreterSettingsPresentation presentation;
    presentation.interpreterMode = state.interpreterMode;
    presentation.customInterpreterPath = state.customInterpreterPath;
    presentation.projectPath = state.projectPath;
    presentation.displayedActiveInterpreterPath = state.displayedActiveInterpreterPath;
    return presentation.isPendingInterpreterSelection();
}

QCoro::Task<> CorvelProjectSettingsModel::refreshHelperStatus()
{
    // The flag is set before the wait, so a second call during a running refresh ends at once.
    if (state.isRefreshingHelperStatus || !state.onRefreshHelperStatus) {
        co_return;
    }
    const QPointer<CorvelProjectSettingsModel> self(this);
    state.isRefreshingHelperStatus = true;
    notify();
    // Copied into the coroutine so that the callable stays alive during the wait even if the model
    // and its state are destroyed.
    const auto refresh = state.onRefreshHelperStatus;
    const CorvelProjectSettingsHelperStatus status = co_await refresh();
    if (!self) {
        co_return;  // the sheet closed meanwhile
    }
    // Notifies while the refreshing flag is still set; the second notification below reports that
    // the refresh has ended.
    applyHelperStatus(status);
    state.isRefreshingHelperStatus = false;
    notify();
}

// Installs for the chosen interpreter and takes over the status that comes back. On failure the
// earlier helper status stays and the error text is stored for display.
QCoro::Task<> CorvelProjectSettingsModel::installPyright()
{
    if (state.isInstallingPyright || !state.onInstallPyright) {
        co_return;
    }
    const QPointer<CorvelProjectSettingsModel> self(this);
    if (state.interpreterMode == CorvelInterpreterMode::embedded) {
        // The embedded runtime cannot take arbitrary packages, so the choice moves to the project
        // environment. It is changed in the state and stays that way whether or not the install
        // succeeds.
        state.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    }
    const CorvelInterpreterMode mode = state.interpreterMode;
    state.isInstallingPyright = true;
    // Clears the message of an earlier attempt so that it is not shown while this one runs.
    state.pyrightInstallationError.reset();
    notify();
    const auto install = state.onInstallPyright;
    // The custom path goes to the helper as the result will store it.
    const auto outcome = co_await install(mode, state.customInterpreterPath.trimmed());
    if (!self) {
        co_return;
    }
    if (outcome) {
        applyHelperStatus(*outcome);
    } else {
        state.pyrightInstallationError = outcome.error();
    }
    state.isInstallingPyright = false;
    notify();
}

// Starts an install when the language server is on, the project environment is chosen and exists,
// the helper is available, and the tools were inspected without finding Pyright. True means that
// these conditions held, not that the install succeeded.
bool CorvelProjectSettingsModel::installPyrightAutomaticallyIfNeeded()
{
    const auto& tools = state.displayedProjectToolStatus;
    // A missing or uninspected tool status counts as unknown, not as a missing Pyright, so nothing
    // is installed on a guess.
    if (state.automaticPyrightInstallationAttempted || !state.languageServerEnabled ||
        state.interpreterMode != CorvelInterpreterMode::helperVirtualEnvironment || !state.displayedHelperAvailable ||
        !state.displayedVirtualEnvironmentExists || !tools || !tools->toolsInspected || tools->pyrightAvailable) {
        return false;
    }
    // Set before the install starts and not cleared on failure, so a failing install is not
    // repeated automatically.
    state.automaticPyrightInstallationAttempted = true;
    // Not waited for: a QCoro task starts running when called and carries on after the returned
    // object is dropped. The outcome reaches the sheet through the state and notify().
    installPyright();
    return true;
}
