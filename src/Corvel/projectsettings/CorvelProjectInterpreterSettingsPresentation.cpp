/*
 * Derives the texts, colours and flags of the interpreter section from plain fields, without
 * changing them. Most rows depend on one comparison: the interpreter chosen in the sheet against
 * the one last reported active, both brought to a common form first. While they differ, the
 * version and requirement rows withhold the inspected values, because those belong to the other
 * interpreter. The status rows test their conditions one after another and return at the first
 * that applies, so the order of the tests decides which problem the user sees.
 */
#include "CorvelProjectInterpreterSettingsPresentation.h"

#include "CorvelShellArguments.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using Row = CorvelProjectInterpreterSettingsPresentation::Row;
using Color = CorvelProjectInterpreterSettingsPresentation::Color;

// Returns the version with a leading space so callers can append it directly: "1.2" turns "Corvel
// Helper" into "Corvel Helper 1.2". A missing or blank version adds nothing, not even the space.
QString CorvelProjectInterpreterSettingsPresentation::helperSuffix() const
{
    if (displayedHelperVersion && !displayedHelperVersion->trimmed().isEmpty()) {
        return u' ' + *displayedHelperVersion;
    }
    return {};
}

// Gives a path where one is known and a label otherwise. For a project at "/work/app" the virtual
// environment gives "/work/app/.venv/bin/python"; without an absolute project path it gives
// "Project .venv". The built-in labels do not start with a slash, which lets
// normalizedInterpreterPath pass them through unchanged.
QString CorvelProjectInterpreterSettingsPresentation::selectedInterpreterPath() const
{
    switch (interpreterMode) {
    case CorvelInterpreterMode::embedded:
        return u"Embedded runtime"_s;
    case CorvelInterpreterMode::helperVirtualEnvironment: {
        const QString project = projectPath.trimmed();
        return project.startsWith(u'/') ? QDir(project).filePath(u".venv/bin/python"_s) : u"Project .venv"_s;
    }
    case CorvelInterpreterMode::custom: {
        const QString path = customInterpreterPath.trimmed();
        return path.isEmpty() ? u"Custom interpreter not set"_s : path;
    }
    }
    return {};
}

QString CorvelProjectInterpreterSettingsPresentation::normalizedInterpreterPath(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Labels and relative texts are returned as typed, since resolving them would tie them to the
    // current directory of the process.
    if (!trimmed.startsWith(u'/')) {
        return trimmed;
    }
    const QString clean = QDir::cleanPath(trimmed);
    // canonicalFilePath() is empty when the file does not exist, and the cleaned path is then
    // used. A missing "/work/app/../x/python" thus still compares as "/work/x/python" and not as
    // an empty string.
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

// Both sides are normalized, so a different spelling of the same path does not count as a new
// choice. Labels are compared as text: embedded mode is settled when the active path also reads
// "Embedded runtime".
bool CorvelProjectInterpreterSettingsPresentation::isPendingInterpreterSelection() const
{
    return normalizedInterpreterPath(selectedInterpreterPath()) != normalizedInterpreterPath(displayedActiveInterpreterPath);
}

Row CorvelProjectInterpreterSettingsPresentation::customInterpreterStatus() const
{
    const bool helper = displayedHelperAvailable;
    // An empty path or a placeholder text does not start with a slash, so both count as having no
    // project.
    const bool project = projectPath.startsWith(u'/');
    switch (interpreterMode) {
    case CorvelInterpreterMode::embedded:
        return {u"Embedded runtime is selected."_s, Color::secondary,
                u"The embedded runtime works without Corvel Helper but cannot install arbitrary project packages."_s};
    case CorvelInterpreterMode::helperVirtualEnvironment: {
        // The help depends on whether the helper is available and is shared by every outcome of
        // this mode, including the red ones.
        const QString help =
            helper ? u"Project .venv creation, dependency installs, and project tasks run through Corvel Helper"_s +
                         helperSuffix() + u'.'
                   : u"Start Corvel Helper to create project .venv, install dependencies, and run project tools."_s;
        if (!project) {
            return {u"Open a project folder to use project .venv."_s, Color::red, help};
        }
        if (!helper) {
            return {u"Corvel Helper is not connected."_s, Color::red, help};
        }
        return {u"Project .venv uses Corvel Helper."_s, Color::green, help};
    }
    case CorvelInterpreterMode::custom: {
        const QString help =
            helper ? u"Custom interpreters run through Corvel Helper"_s + helperSuffix() +
                         u" so pip, tools, and language features can use the selected environment."_s
                   : u"Start Corvel Helper before using an external Python interpreter for pip, tools, or language features."_s;
        if (!project) {
            return {u"Open a project folder to use custom Python."_s, Color::red, help};
        }
        // Path problems are reported before a missing helper, so a wrong path is named even when
        // the helper is not connected either.
        switch (validateCustomInterpreterPath(customInterpreterPath).status) {
        case CorvelCustomInterpreterPathStatus::empty:
            return {u"Custom mode needs a Python executable path."_s, Color::red, help};
        case CorvelCustomInterpreterPathStatus::notAbsolute:
            return {u"Enter a full path, starting with \u201c/\u201d."_s, Color::red, help};
        case CorvelCustomInterpreterPathStatus::missing:
            return {u"Path does not exist."_s, Color::red, help};
        case CorvelCustomInterpreterPathStatus::directory:
            return {u"Path is not a file."_s, Color::red, help};
        case CorvelCustomInterpreterPathStatus::usable:
            // A usable path leaves the inner switch and goes on to the helper test below.
            break;
        }
        if (!helper) {
            return {u"Corvel Helper is not connected."_s, Color::red, help};
        }
        return {u"Ready for Helper-backed Python"_s + helperSuffix() + u'.', Color::green, help};
    }
    }
    return {};
}

// Shows the inspected version while the choice matches the active interpreter. Otherwise an orange
// text says that the new choice has not been inspected, because the old version would describe the
// wrong Python.
Row CorvelProjectInterpreterSettingsPresentation::settingsPythonVersion() const
{
    if (!isPendingInterpreterSelection()) {
        return {displayedActivePythonVersion, Color::primary, displayedActivePythonVersion};
    }
    QString text;
    switch (interpreterMode) {
    case CorvelInterpreterMode::embedded:
        text = u"Embedded runtime"_s;
        break;
    case CorvelInterpreterMode::helperVirtualEnvironment:
        // Only existence is known about the environment at this point, not its version.
        text = displayedVirtualEnvironmentExists ? u"Project .venv (not inspected)"_s : u"Not created"_s;
        break;
    case CorvelInterpreterMode::custom:
        text = u"Custom Python (not inspected)"_s;
        break;
    }
    return {text, Color::orange, u"Save or refresh after applying this interpreter selection to inspect the exact Python version."_s};
}

Row CorvelProjectInterpreterSettingsPresentation::settingsPythonRequirement() const
{
    // Tested before the stored status, which was worked out for the active interpreter and says
    // nothing about a newly picked one.
    if (isPendingInterpreterSelection()) {
        return {u"Not inspected"_s, Color::orange,
                u"The selected interpreter has changed in this sheet. Save or refresh after applying it to verify requires-python."_s};
    }
    if (!displayedPythonRequirementStatus) {
        return {u"Not declared"_s, Color::secondary, u"No requires-python constraint was detected for this project."_s};
    }
    const CorvelPythonRequirementStatus& status = *displayedPythonRequirementStatus;
    const QString help = status.detailLines(u"not inspected"_s).join(u' ');
    // Green needs a match that is exactly true; any other value is shown in orange.
    return {status.summary(), status.matchesRequirement == true ? Color::green : Color::orange, help};
}

// Modes that do not use the environment answer first. For the remaining mode the project, the
// helper and then the environment are tested in turn.
Row CorvelProjectInterpreterSettingsPresentation::virtualEnvironmentStatus() const
{
    switch (interpreterMode) {
    case CorvelInterpreterMode::embedded:
        return {u"Not used by embedded runtime"_s, Color::secondary,
                u"Embedded mode uses the bundled runtime and does not use the project .venv."_s};
    case CorvelInterpreterMode::custom:
        return {u"Not used by custom Python"_s, Color::secondary,
                u"Custom interpreter mode runs through Corvel Helper using the selected Python executable, not the project .venv."_s};
    case CorvelInterpreterMode::helperVirtualEnvironment:
        break;
    }
    if (!projectPath.startsWith(u'/')) {
        return {u"No project"_s, Color::secondary, u"Open a project folder to use a project .venv."_s};
    }
    // Tested before the existence flag, so without a helper the row reads "Helper required" and
    // not "Missing".
    if (!displayedHelperAvailable) {
        return {u"Helper required"_s, Color::orange, u"Start Corvel Helper to inspect or create the project .venv."_s};
    }
    if (displayedVirtualEnvironmentExists) {
        // The help is the environment's path when one was reported, else a general sentence.
        return {u"Ready"_s, Color::green, displayedVirtualEnvironmentPath.value_or(u"Project .venv is available."_s)};
    }
    return {u"Missing"_s, Color::orange,
            u"Create the project .venv before running project tasks or installing project dependencies."_s};
}

bool CorvelProjectInterpreterSettingsPresentation::shouldShowVirtualEnvironmentPath() const
{
    return interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment;
}

// True for both the project environment and a custom interpreter, since both run through the
// helper; the environment path above is shown for the first of them alone.
bool CorvelProjectInterpreterSettingsPresentation::shouldShowHelperControls() const
{
    return interpreterMode != CorvelInterpreterMode::embedded;
}
