// What the project lacks before a run, a task, the tests, coverage or the
// profiler; and whether anything runs in the window, with the one Stop.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelBundledToolchain.h"
#include "CorvelDebugController.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using Capability = CorvelBundledToolchain::ToolCapability;
using Tool = CorvelExecutionSubject::Tool;

// Phrases must be in lower case: outputProjectNeed() lowers the output before searching, and a
// capital letter here would never match.
const QStringList kHelperPhrases{QStringLiteral("requires corvel helper"),        QStringLiteral("start corvel helper"),
                                 QStringLiteral("helper is not running"),         QStringLiteral("helper not running"),
                                 QStringLiteral("couldn't communicate with helper"),
                                 QStringLiteral("could not communicate with helper")};
const QStringList kEnvironmentPhrases{QStringLiteral("project .venv not created"),
                                      QStringLiteral("create the project .venv"),
                                      QStringLiteral("create a project .venv"),
                                      QStringLiteral("environment has not been created"),
                                      QStringLiteral("python executable is not configured"),
                                      QStringLiteral("python interpreter is not configured")};
// The first text is searched for and becomes the package name, the second is for display. The list
// is tried in order, so output that reports both pytest and mypy missing yields pytest.
const QList<std::pair<QString, QString>> kTools{
    {QStringLiteral("pytest"), QStringLiteral("pytest")}, {QStringLiteral("coverage"), QStringLiteral("coverage.py")},
    {QStringLiteral("pyright"), QStringLiteral("Pyright")}, {QStringLiteral("nox"), QStringLiteral("nox")},
    {QStringLiteral("ruff"), QStringLiteral("Ruff")},       {QStringLiteral("mypy"), QStringLiteral("Mypy")}};
const QStringList kDependencyPhrases{QStringLiteral("install the project dependencies"),
                                     QStringLiteral("install project dependencies")};

bool containsAny(const QString& text, const QStringList& phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString& phrase) { return text.contains(phrase); });
}

// A module, package or requirement name for comparing: lower case, "_" as
// "-", without a version or extra.
QString normalizedName(const QString& name)
{
    // Characters that end a name: version comparisons, an extra's bracket, a marker's semicolon
    // and the space.
    static const QString kOperators = QStringLiteral("<>=!~[; ");
    const QString lower = name.toLower();
    QString replaced = lower;
    replaced.replace(u'_', u'-');
    QString first;
    // Such characters are skipped before the name begins and end it afterwards.
    // "Typing_Extensions>=4" gives "typing-extensions", and "coverage[toml]" gives "coverage".
    for (const QChar c : replaced) {
        if (kOperators.contains(c)) {
            if (!first.isEmpty()) {
                break;
            }
            continue;
        }
        first += c;
    }
    // A text made up only of these characters has no name in it and comes back in lower case
    // instead of empty.
    return first.isEmpty() ? lower : first;
}

// Nothing for the other kinds of subject. An empty optional never equals an enumerator, so callers
// can write task == CorvelProjectTask::ruff without checking first.
std::optional<CorvelProjectTask> taskOf(const CorvelExecutionSubject& subject)
{
    if (const auto* task = std::get_if<CorvelProjectTask>(&subject.value)) {
        return *task;
    }
    return std::nullopt;
}

bool isTool(const CorvelExecutionSubject& subject, Tool tool)
{
    const auto* value = std::get_if<Tool>(&subject.value);
    return value && *value == tool;
}

// True for a configuration passed as a value, not for Tool::activeRunConfiguration. runScript()
// asks with the latter, so its runs do not get the exceptions made for named configurations.
bool isNamedConfiguration(const CorvelExecutionSubject& subject)
{
    return std::holds_alternative<CorvelRunConfiguration>(subject.value);
}

}  // namespace

QString CorvelNativeWorkspaceModel::executionSubjectName(const CorvelExecutionSubject& subject)
{
    if (const auto* configuration = std::get_if<CorvelRunConfiguration>(&subject.value)) {
        return configuration->name;
    }
    if (const auto* task = std::get_if<CorvelProjectTask>(&subject.value)) {
        return CorvelProjectTaskValues::title(*task);
    }
    switch (std::get<CorvelExecutionSubject::Tool>(subject.value)) {
    case CorvelExecutionSubject::Tool::activeRunConfiguration:
        return QStringLiteral("this run configuration");
    case CorvelExecutionSubject::Tool::tests:
        return QStringLiteral("project tests");
    case CorvelExecutionSubject::Tool::coverage:
        return QStringLiteral("code coverage");
    case CorvelExecutionSubject::Tool::profiler:
        return QStringLiteral("the Python profiler");
    }
    return {};
}

// Needs both the snapshot's word that the environment exists and a look at the disk. Without a
// snapshot the answer is false, whatever is on disk.
bool CorvelNativeWorkspaceModel::hasProjectVenvInterpreter() const
{
    const auto& snapshot = m_project.projectNeedSnapshot;
    if (!snapshot || !snapshot->virtualEnvironmentExists) {
        return false;
    }
    // A link counts even when its target is gone.
    struct stat status {};
    // lstat looks at the link itself where stat would follow it. encodeName turns the path into
    // the bytes the file system expects.
    const QByteArray path = QFile::encodeName(m_projectURL.toLocalFile() + QStringLiteral("/.venv/bin/python"));
    return ::lstat(path.constData(), &status) == 0;
}

// Any mode other than embedded needs the helper. In embedded mode the answer depends on whether
// the bundled toolchain can do the work, except that a named configuration and the profiler need
// it regardless.
bool CorvelNativeWorkspaceModel::needsHelper(const CorvelExecutionSubject& subject) const
{
    if (m_projectStore->project.interpreterMode != CorvelInterpreterMode::embedded) {
        return true;
    }
    if (isNamedConfiguration(subject)) {
        return true;
    }
    if (const auto task = taskOf(subject)) {
        return !CorvelBundledToolchain::isAvailable(CorvelProjectTaskAvailability::capability(*task));
    }
    switch (std::get<Tool>(subject.value)) {
    // In embedded mode the active configuration runs in the app's own interpreter.
    case Tool::activeRunConfiguration:
        return false;
    case Tool::tests:
        return !CorvelBundledToolchain::isAvailable(Capability::test);
    case Tool::coverage:
        return !CorvelBundledToolchain::isAvailable(Capability::coverage);
    case Tool::profiler:
        return true;
    }
    return true;
}

// Looks for one missing tool, going by the snapshot's flags, or by the installed package list for
// the package task. Tasks without a branch here report no lack. Whether the need can be met is
// left to refinedProjectNeed().
std::optional<CorvelProjectNeed> CorvelNativeWorkspaceModel::toolNeed(const CorvelExecutionSubject& subject,
                                                                      const CorvelProjectSnapshot& snapshot) const
{
    const CorvelProjectToolStatus& tools = snapshot.projectToolStatus;
    // Returns an optional, not a bare need, so that the conditional expressions below can pair it
    // with std::nullopt.
    const auto tool = [](const QString& package, const QString& displayName) {
        return std::optional<CorvelProjectNeed>(CorvelProjectNeed::Tool{package, displayName});
    };
    const std::optional<CorvelProjectTask> task = taskOf(subject);
    if (task == CorvelProjectTask::test || isTool(subject, Tool::tests)) {
        return tools.pytestAvailable ? std::nullopt : tool(QStringLiteral("pytest"), QStringLiteral("pytest"));
    }
    if (task == CorvelProjectTask::ruff) {
        return tools.ruffAvailable ? std::nullopt : tool(QStringLiteral("ruff"), QStringLiteral("Ruff"));
    }
    if (task == CorvelProjectTask::mypy) {
        return tools.mypyAvailable ? std::nullopt : tool(QStringLiteral("mypy"), QStringLiteral("Mypy"));
    }
    if (task == CorvelProjectTask::analyze) {
        return tools.pyrightAvailable ? std::nullopt : tool(QStringLiteral("pyright"), QStringLiteral("Pyright"));
    }
    if (task == CorvelProjectTask::package) {
        const QStringList& installed = m_packageManager->state().installedPackages;
        const bool hasBuild = std::any_of(installed.begin(), installed.end(), [](const QString& line) {
            // The first word of a line is taken as the package, so both "build 1.2" and
            // "build==1.2" count, while "build-tools 1.0" does not.
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            return !words.isEmpty() && normalizedName(words.first()) == QLatin1String("build");
        });
        return hasBuild ? std::nullopt : tool(QStringLiteral("build"), QStringLiteral("Build"));
    }
    if (isTool(subject, Tool::coverage)) {
        // pytest comes first when the project has test files. With 3 test files and neither tool
        // present the need is pytest; with no test files it is coverage.py.
        if (m_tree.projectTestFileCount > 0 && !tools.pytestAvailable) {
            return tool(QStringLiteral("pytest"), QStringLiteral("pytest"));
        }
        return tools.coverageAvailable ? std::nullopt : tool(QStringLiteral("coverage"), QStringLiteral("coverage.py"));
    }
    return std::nullopt;
}

// Reads a need out of printed text, from the most basic lack to the most specific: helper,
// environment, tool, one dependency, dependencies in general. The first match wins. Without the
// helper, every match turns into the helper need.
std::optional<CorvelProjectNeed> CorvelNativeWorkspaceModel::outputProjectNeed(const QString& output,
                                                                               const CorvelExecutionSubject& subject) const
{
    const QString lower = output.toLower();
    // Takes the output as printed, not the lowered copy; the name is brought to a common form on
    // the next line.
    const std::optional<QString> module = missingModuleName(output);
    const std::optional<QString> moduleKey = module ? std::optional<QString>(normalizedName(*module)) : std::nullopt;
    const CorvelProjectNeed helper = CorvelProjectNeed::Helper{executionSubjectName(subject)};
    const bool available = m_helper.helperAvailable;

    if (containsAny(lower, kHelperPhrases)) {
        return helper;
    }
    if (containsAny(lower, kEnvironmentPhrases)) {
        return available ? CorvelProjectNeed(CorvelProjectNeed::Environment{}) : helper;
    }
    for (const auto& [name, displayName] : kTools) {
        // "Ruff is not installed" matches through the lowered text, while a missing module matches
        // when its normalized name equals the tool's.
        if (lower.contains(name + QStringLiteral(" missing")) || lower.contains(name + QStringLiteral(" is not installed")) ||
            moduleKey == name) {
            return available ? CorvelProjectNeed(CorvelProjectNeed::Tool{name, displayName}) : helper;
        }
    }
    const auto& snapshot = m_project.projectNeedSnapshot;
    // An empty optional means the dependencies were not examined, which differs from an empty
    // list, where none are missing.
    const std::optional<QStringList> missing =
        snapshot && snapshot->dependencyStatus ? std::optional<QStringList>(snapshot->dependencyStatus->missingDependencies)
                                               : std::nullopt;
    if (moduleKey && missing) {
        for (const QString& dependency : *missing) {
            // Both sides are normalized, so the module typing_extensions finds the requirement
            // "typing-extensions>=4". The need names that one requirement; projectNeed() passes it
            // through refinedProjectNeed(), which puts the snapshot's full list in its place.
            if (normalizedName(dependency) == *moduleKey) {
                return available ? CorvelProjectNeed(CorvelProjectNeed::Dependencies{{dependency}}) : helper;
            }
        }
    }
    if (containsAny(lower, kDependencyPhrases)) {
        // Without a dependency status the need is still reported, with an empty list.
        return available ? CorvelProjectNeed(CorvelProjectNeed::Dependencies{missing.value_or(QStringList())}) : helper;
    }
    return std::nullopt;
}

// Checks a need against what is known now. It can stay, turn into a more basic need, or vanish
// because it is already met, in which case nothing is returned.
std::optional<CorvelProjectNeed> CorvelNativeWorkspaceModel::refinedProjectNeed(const CorvelProjectNeed& need,
                                                                                const CorvelExecutionSubject& subject) const
{
    if (need.kind() == CorvelProjectNeed::Case::helper) {
        return need;
    }
    // Every other need gives way to this one while the helper is unavailable, even when the lack
    // itself was found correctly.
    if (!m_helper.helperAvailable) {
        return CorvelProjectNeed(CorvelProjectNeed::Helper{executionSubjectName(subject)});
    }
    const auto& snapshot = m_project.projectNeedSnapshot;
    // Nothing to check against, so the need stands as found.
    if (!snapshot) {
        return need;
    }
    const bool venvMissing =
        snapshot->interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !hasProjectVenvInterpreter();
    // A tool or dependency need becomes an environment need when the project runs embedded, its
    // interpreter carries a warning or its .venv has no Python. Otherwise the need is kept.
    const auto fallback = [&]() -> std::optional<CorvelProjectNeed> {
        if (snapshot->interpreterMode == CorvelInterpreterMode::embedded || snapshot->interpreterWarning || venvMissing) {
            return CorvelProjectNeed(CorvelProjectNeed::Environment{});
        }
        return need;
    };
    switch (need.kind()) {
    case CorvelProjectNeed::Case::helper:
        return need;
    case CorvelProjectNeed::Case::dependencies:
        if (snapshot->dependencyStatus) {
            const QStringList& missing = snapshot->dependencyStatus->missingDependencies;
            // An empty list means the dependencies have been installed, so the need is dropped.
            return missing.isEmpty() ? std::nullopt
                                     : std::optional<CorvelProjectNeed>(CorvelProjectNeed::Dependencies{missing});
        }
        return fallback();
    case CorvelProjectNeed::Case::environment:
        // With neither sign of trouble the environment is there and the need is met. Past this
        // point one of them holds, so fallback() yields the environment need.
        if (!snapshot->interpreterWarning && !venvMissing) {
            return std::nullopt;
        }
        return fallback();
    case CorvelProjectNeed::Case::tool: {
        const QString package = normalizedName(need.as<CorvelProjectNeed::Tool>()->package);
        // The installed list can overrule the snapshot's flag: with a line "pytest 8.0" a pytest
        // need is dropped although pytestAvailable was false.
        for (const QString& line : m_packageManager->state().installedPackages) {
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            if (!words.isEmpty() && normalizedName(words.first()) == package) {
                return std::nullopt;
            }
        }
        return fallback();
    }
    }
    return need;
}

// Returns the first thing in the way of the subject, or nothing. The order decides the answer:
// tools that come bundled, a missing .venv, the printed output if given, the helper, and last the
// snapshot's dependencies and tools. Moving a check changes which need the user sees.
std::optional<CorvelProjectNeed> CorvelNativeWorkspaceModel::projectNeed(const CorvelExecutionSubject& subject,
                                                                         const std::optional<QString>& output) const
{
    const CorvelInterpreterMode mode = m_projectStore->project.interpreterMode;
    const std::optional<CorvelProjectTask> task = taskOf(subject);
    if (mode == CorvelInterpreterMode::embedded && (task == CorvelProjectTask::test || isTool(subject, Tool::tests)) &&
        CorvelBundledToolchain::isAvailable(Capability::test)) {
        return std::nullopt;
    }
    // Bundled analysis serves every interpreter mode, while the bundled tests above count in
    // embedded mode alone.
    if (task == CorvelProjectTask::analyze && CorvelBundledToolchain::isAvailable(Capability::analyze)) {
        return std::nullopt;
    }
    // Stands before the Ruff check, so a missing .venv is reported for Ruff even when a bundled
    // one is available. Named configurations pass on to the later checks.
    if (mode == CorvelInterpreterMode::helperVirtualEnvironment && !hasProjectVenvInterpreter() &&
        !isNamedConfiguration(subject)) {
        return CorvelProjectNeed(CorvelProjectNeed::Environment{});
    }
    if (task == CorvelProjectTask::ruff && CorvelBundledToolchain::isAvailable(Capability::lint)) {
        return std::nullopt;
    }
    if (output) {
        if (const std::optional<CorvelProjectNeed> found = outputProjectNeed(*output, subject)) {
            // Once the output yields a need its refined form is final: if refining finds it
            // already met, the checks below are not tried.
            return refinedProjectNeed(*found, subject);
        }
    }
    if (!m_helper.helperAvailable && needsHelper(subject)) {
        return CorvelProjectNeed(CorvelProjectNeed::Helper{executionSubjectName(subject)});
    }
    const auto& snapshot = m_project.projectNeedSnapshot;
    // Without a snapshot the dependencies and tools are unknown, and that is not taken as a lack.
    if (!snapshot) {
        return std::nullopt;
    }
    std::optional<CorvelProjectNeed> candidate;
    // Missing dependencies come before a missing tool. With both absent only the dependencies are
    // reported, and the tool shows up on a later call.
    if (snapshot->dependencyStatus && !snapshot->dependencyStatus->missingDependencies.isEmpty()) {
        candidate = CorvelProjectNeed(CorvelProjectNeed::Dependencies{snapshot->dependencyStatus->missingDependencies});
    } else {
        candidate = toolNeed(subject, *snapshot);
    }
    if (!candidate) {
        return std::nullopt;
    }
    // In embedded mode this can still end in a helper need: missing dependencies with no helper
    // available become one, although needsHelper() said the script itself runs without it.
    return refinedProjectNeed(*candidate, subject);
}

bool CorvelNativeWorkspaceModel::terminalIsRunning(CorvelResultsSurface surface) const
{
    // Without a terminals object no terminal counts as running.
    return m_terminals && m_terminals->terminalIsRunning(surface);
}

// Gives the executable and extra environment variables for processes started outside the app. In
// embedded mode the facts' executable replaces the selected path; in the other modes the selected
// path is used without variables.
CorvelNativeWorkspaceModel::ProcessInterpreter CorvelNativeWorkspaceModel::processInterpreter() const
{
    ProcessInterpreter interpreter{m_projectStore->selectedCustomInterpreterPath(), {}};
    if (m_projectStore->project.interpreterMode != CorvelInterpreterMode::embedded) {
        return interpreter;
    }
    const std::optional<CorvelProjectRuntimeFacts::EmbeddedInterpreter> embedded =
        CorvelProjectRuntimeFacts::shared()->embeddedInterpreter();
    if (!embedded) {
        // Without known facts the selected path stands, as in the other modes.
        return interpreter;
    }
    interpreter.path = embedded->executable;
    // The embedded interpreter's order: its folders, the project's package
    // folder, the user's packages. The processes run the project's code
    // anyway, so its folder may come before the standard library here.
    QStringList folders = embedded->packageFolders;
    const QString projectPackages = m_projectURL.toLocalFile() + QStringLiteral("/.corvel-packages/site-packages");
    // Added only if it is a folder at this moment; one created later is picked up by the next
    // call.
    if (QFileInfo(projectPackages).isDir()) {
        folders.append(projectPackages);
    }
    if (!embedded->userSitePackages.isEmpty()) {
        folders.append(embedded->userSitePackages);
    }
    if (!folders.isEmpty()) {
        // Python searches these from left to right, so the order above decides which copy of a
        // module is imported. With no folders the variable is left unset instead of empty.
        interpreter.variables.insert(QStringLiteral("PYTHONPATH"), folders.join(u':'));
    }
    return interpreter;
}

QString CorvelNativeWorkspaceModel::interpreterLine(const QString& executable) const
{
    return QStringLiteral("Interpreter: ") +
           CorvelProjectSnapshot::interpreterModeLabel(m_projectStore->project.interpreterMode) +
           QStringLiteral(" · ") + executable + u'\n';
}

// Covers a run, the tests and the debugger, the same three that stopActiveExecution() stops.
// Project tasks and the console are not counted.
bool CorvelNativeWorkspaceModel::hasActiveExecution() const
{
    return m_runs->isRunning() || m_testing->state().testsRunning || m_debugging->isActive();
}

bool CorvelNativeWorkspaceModel::pythonConsoleIsRunning() const
{
    return terminalIsRunning(CorvelResultsSurface::console);
}

QCoro::Task<bool> CorvelNativeWorkspaceModel::stopProjectTask()
{
    CorvelWorkspaceTests* runs = m_testing->runs();
    // False when nothing could be asked to stop, which a caller cannot tell from a stop that
    // failed.
    if (!runs || !m_diagnostics.runningProjectTask) {
        co_return false;
    }
    QCoro::Task<bool> stopping = runs->stopProjectTask();
    const bool stopped = co_await stopping;
    co_return stopped;
}

void CorvelNativeWorkspaceModel::stopActiveExecution()
{
    // Each stop on its own: one that cannot stop does not hold up the others.
    if (m_testing->state().testsRunning) {
        m_testing->stopTests();
    }
    if (m_runs->isRunning()) {
        m_runs->stopRun();
    }
    if (m_debugging->isActive()) {
        // The debugger is ended through its terminal on the debug surface, not through
        // m_debugging.
        stopTerminalSession(CorvelResultsSurface::debug);
    }
}
