// What the project lacks before a run, a task, the tests, coverage or the
// profiler, and what resolves it.
#include "CorvelProjectNeeds.h"

#include "CorvelBundledToolchain.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelToolOutput.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

namespace {

using Capability = CorvelBundledToolchain::ToolCapability;
using Tool = CorvelExecutionSubject::Tool;

// Searched for in output that outputProjectNeed has already lowercased, so a phrase with a capital
// letter in this list or the phrase lists below would never match. Any of these leads to the
// helper need, whether or not the helper is currently available.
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
// The first string is both the package to install and the word looked for in lowercased output;
// the second is the name to display. outputProjectNeed walks the list in order and stops at the
// first hit, so output naming two missing tools reports the earlier entry.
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
    // The space counts as an end too, so a package line such as "Pytest 8.1" gives "pytest".
    // "Typing_Extensions>=4.0" gives "typing-extensions" and "requests[socks]" gives "requests".
    // Dots are kept as they are.
    static const QString kOperators = QStringLiteral("<>=!~[; ");
    const QString lower = name.toLower();
    QString replaced = lower;
    replaced.replace(u'_', u'-');
    QString first;
    for (const QChar c : replaced) {
        if (kOperators.contains(c)) {
            // Leading operators or spaces are skipped, and only one that follows a name ends it.
            if (!first.isEmpty()) {
                break;
            }
            continue;
        }
        first += c;
    }
    // Text made up only of operators and spaces has no name to extract, so it comes back whole;
    // empty text stays empty.
    return first.isEmpty() ? lower : first;
}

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

bool isNamedConfiguration(const CorvelExecutionSubject& subject)
{
    return std::holds_alternative<CorvelRunConfiguration>(subject.value);
}

}  // namespace

// The window's functions are called without a check for emptiness, so each one must be set before
// a path that uses it runs. They are asked again on every call, which is why nothing read from
// them is stored here.
CorvelProjectNeeds::CorvelProjectNeeds(Window window, QObject* parent)
    : QObject(parent),
      m_window(std::move(window))
{
}

// The order of the checks decides the answer. Bundled tools that need nothing from the project
// come first, then a missing .venv, then what the output says, then the helper, and last the
// snapshot's missing dependencies and tools. Both the output's finding and the snapshot's
// candidate pass through refinedProjectNeed, which may change or drop them.
std::optional<CorvelProjectNeed> CorvelProjectNeeds::projectNeed(const CorvelExecutionSubject& subject,
                                                                 const std::optional<QString>& output) const
{
    const CorvelInterpreterMode mode = m_window.projectStore().project.interpreterMode;
    const std::optional<CorvelProjectTask> task = taskOf(subject);
    // Returns before the output is read, so with bundled tests in embedded mode even a failure
    // text naming a missing module gives no need. The analyze check below does the same in every
    // interpreter mode.
    if (mode == CorvelInterpreterMode::embedded && (task == CorvelProjectTask::test || isTool(subject, Tool::tests)) &&
        CorvelBundledToolchain::isAvailable(Capability::test)) {
        return std::nullopt;
    }
    if (task == CorvelProjectTask::analyze && CorvelBundledToolchain::isAvailable(Capability::analyze)) {
        return std::nullopt;
    }
    // This asks for the environment even when the helper is unavailable, because it returns before
    // the helper check. Named configurations are exempt and go on to the later checks.
    if (mode == CorvelInterpreterMode::helperVirtualEnvironment && !hasProjectVenvInterpreter() &&
        !isNamedConfiguration(subject)) {
        return CorvelProjectNeed(CorvelProjectNeed::Environment{});
    }
    // Placed after the .venv check, unlike the test and analyze shortcuts: in helper environment
    // mode without a .venv interpreter, ruff still reports the environment although a bundled
    // linter is available.
    if (task == CorvelProjectTask::ruff && CorvelBundledToolchain::isAvailable(Capability::lint)) {
        return std::nullopt;
    }
    if (output) {
        // Once the output yields a need, its refined form is final. If refinement drops it, the
        // result is no need, and the snapshot checks below are not tried.
        if (const std::optional<CorvelProjectNeed> found = outputProjectNeed(*output, subject)) {
            return refinedProjectNeed(*found, subject);
        }
    }
    if (!m_window.helperAvailable() && needsHelper(subject)) {
        return CorvelProjectNeed(CorvelProjectNeed::Helper{corvelExecutionSubjectName(subject)});
    }
    const auto& snapshot = m_window.snapshot();
    if (!snapshot) {
        return std::nullopt;
    }
    std::optional<CorvelProjectNeed> candidate;
    // Missing dependencies go before a missing tool: with both absent, only the dependencies are
    // reported, and the tool can surface on a later check. This applies to named configurations
    // too, for which toolNeed finds nothing.
    if (snapshot->dependencyStatus && !snapshot->dependencyStatus->missingDependencies.isEmpty()) {
        candidate = CorvelProjectNeed(CorvelProjectNeed::Dependencies{snapshot->dependencyStatus->missingDependencies});
    } else {
        candidate = toolNeed(subject, *snapshot);
    }
    if (!candidate) {
        return std::nullopt;
    }
    return refinedProjectNeed(*candidate, subject);
}

bool CorvelProjectNeeds::hasProjectVenvInterpreter() const
{
    const auto& snapshot = m_window.snapshot();
    // Without a snapshot the answer is no, even if the file is on disk, so in helper environment
    // mode projectNeed reports the environment until a snapshot exists.
    if (!snapshot || !snapshot->virtualEnvironmentExists) {
        return false;
    }
    // A link counts even when its target is gone.
    struct stat status {};
    const QByteArray path = QFile::encodeName(m_window.projectURL().toLocalFile() + QStringLiteral("/.venv/bin/python"));
    // lstat examines the link itself, where stat would follow it and fail on a dangling one.
    return ::lstat(path.constData(), &status) == 0;
}

// Outside embedded mode everything needs the helper. In embedded mode, tasks, tests and coverage
// need it only when the bundled toolchain lacks the matching capability, while named
// configurations and the profiler need it regardless.
bool CorvelProjectNeeds::needsHelper(const CorvelExecutionSubject& subject) const
{
    if (m_window.projectStore().project.interpreterMode != CorvelInterpreterMode::embedded) {
        return true;
    }
    if (isNamedConfiguration(subject)) {
        return true;
    }
    if (const auto task = taskOf(subject)) {
        return !CorvelBundledToolchain::isAvailable(CorvelProjectTaskAvailability::capability(*task));
    }
    // std::get throws if the subject holds another type, so tasks and named configurations must
    // have returned above. A new kind of subject would need its own branch before this line.
    switch (std::get<Tool>(subject.value)) {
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

// Covers only subjects tied to a specific tool. Named configurations, the active run
// configuration, the profiler and the remaining tasks fall through to no need.
std::optional<CorvelProjectNeed> CorvelProjectNeeds::toolNeed(const CorvelExecutionSubject& subject,
                                                              const CorvelProjectSnapshot& snapshot) const
{
    const CorvelProjectToolStatus& tools = snapshot.projectToolStatus;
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
        // Looked up in the packages controller's list rather than in the tool status. The first
        // word of each line is compared whole, so "build 1.2" counts and "build-extras 1.0" does
        // not.
        const QStringList& installed = m_window.packages().state().installedPackages;
        const bool hasBuild = std::any_of(installed.begin(), installed.end(), [](const QString& line) {
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            return !words.isEmpty() && normalizedName(words.first()) == QLatin1String("build");
        });
        return hasBuild ? std::nullopt : tool(QStringLiteral("build"), QStringLiteral("Build"));
    }
    if (isTool(subject, Tool::coverage)) {
        // Coverage with test files present needs pytest as well, and that is asked for first. With
        // 3 test files and neither package, the need is pytest; with 0 test files it is
        // coverage.py.
        if (m_window.projectTestFileCount() > 0 && !tools.pytestAvailable) {
            return tool(QStringLiteral("pytest"), QStringLiteral("pytest"));
        }
        return tools.coverageAvailable ? std::nullopt : tool(QStringLiteral("coverage"), QStringLiteral("coverage.py"));
    }
    return std::nullopt;
}

// The first match wins, from the most basic obstacle to the most general wording: helper,
// environment, a known tool, a listed dependency, then a generic dependency phrase. Past the first
// step, each find becomes the helper need while the helper is unavailable, since the fix depends
// on it.
std::optional<CorvelProjectNeed> CorvelProjectNeeds::outputProjectNeed(const QString& output,
                                                                       const CorvelExecutionSubject& subject) const
{
    const QString lower = output.toLower();
    const std::optional<QString> module = CorvelToolOutput::missingModuleName(output);
    const std::optional<QString> moduleKey = module ? std::optional<QString>(normalizedName(*module)) : std::nullopt;
    const CorvelProjectNeed helper = CorvelProjectNeed::Helper{corvelExecutionSubjectName(subject)};
    const bool available = m_window.helperAvailable();

    if (containsAny(lower, kHelperPhrases)) {
        return helper;
    }
    if (containsAny(lower, kEnvironmentPhrases)) {
        return available ? CorvelProjectNeed(CorvelProjectNeed::Environment{}) : helper;
    }
    for (const auto& [name, displayName] : kTools) {
        if (lower.contains(name + QStringLiteral(" missing")) || lower.contains(name + QStringLiteral(" is not installed")) ||
            moduleKey == name) {
            return available ? CorvelProjectNeed(CorvelProjectNeed::Tool{name, displayName}) : helper;
        }
    }
    const auto& snapshot = m_window.snapshot();
    const std::optional<QStringList> missing =
        snapshot && snapshot->dependencyStatus ? std::optional<QStringList>(snapshot->dependencyStatus->missingDependencies)
                                               : std::nullopt;
    // Both sides are normalized, so a missing module "foo_bar" matches the requirement
    // "Foo-Bar>=2". A module whose import name differs from its package name finds no match here
    // and falls through to the phrases.
    if (moduleKey && missing) {
        for (const QString& dependency : *missing) {
            if (normalizedName(dependency) == *moduleKey) {
                // Names just the matching requirement, but refinedProjectNeed then replaces it
                // with the snapshot's full missing list.
                return available ? CorvelProjectNeed(CorvelProjectNeed::Dependencies{{dependency}}) : helper;
            }
        }
    }
    if (containsAny(lower, kDependencyPhrases)) {
        // The list may be empty when the snapshot has no dependency status; the phrase alone is
        // enough to raise the need.
        return available ? CorvelProjectNeed(CorvelProjectNeed::Dependencies{missing.value_or(QStringList())}) : helper;
    }
    return std::nullopt;
}

// Checks a need against the current state: it returns the need, a more basic one that must be met
// first, or nothing when the snapshot or package list shows it already met.
std::optional<CorvelProjectNeed> CorvelProjectNeeds::refinedProjectNeed(const CorvelProjectNeed& need,
                                                                        const CorvelExecutionSubject& subject) const
{
    if (need.kind() == CorvelProjectNeed::Case::helper) {
        return need;
    }
    if (!m_window.helperAvailable()) {
        return CorvelProjectNeed(CorvelProjectNeed::Helper{corvelExecutionSubjectName(subject)});
    }
    const auto& snapshot = m_window.snapshot();
    if (!snapshot) {
        return need;
    }
    // The mode comes from the snapshot here, while projectNeed and needsHelper read it from the
    // project store.
    const bool venvMissing =
        snapshot->interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !hasProjectVenvInterpreter();
    // An environment that is embedded, has a warning or lacks its .venv interpreter takes
    // precedence over the original need. A missing Mypy in embedded mode therefore becomes the
    // environment need.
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
        // A known dependency status settles the matter by itself, without the environment
        // fallback: an empty list clears the need and a filled one replaces the need's own list.
        if (snapshot->dependencyStatus) {
            const QStringList& missing = snapshot->dependencyStatus->missingDependencies;
            return missing.isEmpty() ? std::nullopt
                                     : std::optional<CorvelProjectNeed>(CorvelProjectNeed::Dependencies{missing});
        }
        return fallback();
    case CorvelProjectNeed::Case::environment:
        // Output may blame the interpreter although the snapshot shows no warning and no missing
        // .venv; the need is then dropped. Otherwise the fallback's conditions hold and it returns
        // the environment need.
        if (!snapshot->interpreterWarning && !venvMissing) {
            return std::nullopt;
        }
        return fallback();
    case CorvelProjectNeed::Case::tool: {
        const QString package = normalizedName(need.as<CorvelProjectNeed::Tool>()->package);
        // An installed package clears the need even where the snapshot's tool status reported the
        // tool as unavailable.
        for (const QString& line : m_window.packages().state().installedPackages) {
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

CorvelProjectNeedActions CorvelProjectNeeds::actions(const CorvelProjectNeed& need)
{
    const QPointer<CorvelProjectNeeds> held = this;
    CorvelProjectNeedActions actions;
    actions.primary = [held, need] {
        // Kept while its action runs: the card may go away with it.
        const QPointer<CorvelProjectNeeds> needs = held;
        const CorvelProjectNeed kept = need;
        if (needs) {
            needs->resolve(kept);
        }
    };
    actions.secondary = [held, need] {
        const QPointer<CorvelProjectNeeds> needs = held;
        const CorvelProjectNeed kept = need;
        if (needs) {
            needs->resolveOtherwise(kept);
        }
    };
    // Read live at each call, so the button follows the controller's current state; it answers
    // false once these needs are gone.
    actions.preparing = [held] { return held && held->m_window.packages().state().environmentPreparing; };
    actions.watch = [held](std::function<void()> changed) {
        if (!held) {
            return QMetaObject::Connection();
        }
        // With these needs as the context object, Qt drops the connection when they are destroyed.
        // The returned handle lets the caller disconnect sooner.
        return QObject::connect(&held->m_window.packages(), &CorvelPackagesController::changed, held.data(),
                                std::move(changed));
    };
    return actions;
}

// Acts on the kind of need, and only a tool need passes its contents on. For dependencies the
// need's list is not handed over; the window is just told to install.
void CorvelProjectNeeds::resolve(const CorvelProjectNeed& need)
{
    switch (need.kind()) {
    case CorvelProjectNeed::Case::helper:
        m_window.presentHelperSetup();
        break;
    case CorvelProjectNeed::Case::dependencies:
        m_window.installDependencies();
        break;
    case CorvelProjectNeed::Case::tool: {
        const auto* tool = need.as<CorvelProjectNeed::Tool>();
        m_window.installTool(tool->package, tool->displayName);
        break;
    }
    case CorvelProjectNeed::Case::environment:
        // The mode is read when the button is pressed, not when the card was made, so a change of
        // interpreter in between is respected.
        if (m_window.projectStore().project.interpreterMode == CorvelInterpreterMode::custom) {
            m_window.presentProjectSettings();
        } else {
            m_window.prepareEnvironment();
        }
        break;
    }
}

void CorvelProjectNeeds::resolveOtherwise(const CorvelProjectNeed& need)
{
    switch (need.kind()) {
    case CorvelProjectNeed::Case::helper:
        // Runs on by itself; the card shows no progress for it.
        m_window.recheckHelper();
        break;
    case CorvelProjectNeed::Case::dependencies:
    case CorvelProjectNeed::Case::tool:
        m_window.showPackages();
        break;
    case CorvelProjectNeed::Case::environment:
        m_window.presentProjectSettings();
        break;
    }
}

#include "moc_CorvelProjectNeeds.cpp"
