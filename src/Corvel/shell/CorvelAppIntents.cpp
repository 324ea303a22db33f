/*
 * Turns a JSON request into one of six project actions and the outcome into a JSON reply. answer()
 * checks the title, resolves the project and awaits the action; the actions go through
 * openProjectWorkspace(), which finds a live workspace or asks for one and waits for it. Failures
 * travel as Result values and become text only in the reply. What needs the application goes
 * through the shared hooks(), which have to be set beforehand: without the open, test or task hook
 * the action that needs it answers with an error.
 */
#include "CorvelAppIntents.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelProjectNeed.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceSubsystems.h"

#include "KoSleep.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

#include <chrono>

QString CorvelAppIntentError::localizedDescription() const
{
    // The two message cases are meant to be built by their named factories. The public constructor
    // leaves m_message empty, so passing it failed or actionUnavailable would give an empty
    // description.
    switch (m_case) {
    case Case::actionUnavailable:
    case Case::failed:
        return m_message;
    case Case::projectUnavailable:
        return QStringLiteral("That project is no longer available in Corvel.");
    case Case::appUnavailable:
        return QStringLiteral("Corvel could not open the requested project.");
    case Case::workspaceUnavailable:
        return QStringLiteral("The project workspace did not finish opening.");
    case Case::noPythonFile:
        return QStringLiteral("Open a Python file in the project before running this action.");
    case Case::invalidFileName:
        return QStringLiteral("Choose a valid Python file name without folders.");
    }
    return {};
}

namespace CorvelAppIntents {
namespace {

// A folder's path with "." and ".." resolved, without its final "/".
QString standardizedPath(const QUrl& folder)
{
    // The cleaning works on the text alone: "/home/a/../b/" becomes "/home/b", but symbolic links
    // are not followed, so a folder reached through a link counts as a different one.
    return QDir::cleanPath(folder.toLocalFile());
}

// Finds the live workspace whose cleaned project path equals that of the folder, or null when
// there is none. Both sides are cleaned, so a final "/" on one of them does not hide a match.
CorvelNativeWorkspaceModel* liveWorkspace(const QUrl& folder)
{
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces())
        if (standardizedPath(model->projectURL()) == standardizedPath(folder))
            return model;
    return nullptr;
}

// Activation is optional: with no hook set the actions still run, and the application just isn't
// brought forward.
void activateApplication()
{
    if (hooks().activate)
        hooks().activate();
}

}  // namespace

// Returns a reference to one object for the whole process, so assigning to its members installs
// the hooks for every later request.
Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

// answer() accepts exactly these titles and lists them in this order when it refuses another one.
// A new action must be added here as well as to the branches there.
const QStringList& titles()
{
    static const QStringList all{openProjectTitle,   openLastProjectTitle, createPythonFileTitle,
                                 runCurrentFileTitle, runTestsTitle,       analyzeProjectTitle};
    return all;
}

// Looks the project up again by its identifier, so an entity that has left the recent projects
// fails here before anything opens. A workspace that is already live is activated at once;
// otherwise the open hook is called and the registry is polled until the workspace appears.
QCoro::Task<Result<CorvelNativeWorkspaceModel*>> openProjectWorkspace(CorvelProjectEntity entity)
{
    const std::optional<CorvelRecentProject> recent = recentProject(entity.id);
    if (!recent)
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::projectUnavailable));
    const QUrl folder = CorvelFileURL::standardized(recent->url);
    if (CorvelNativeWorkspaceModel* model = liveWorkspace(folder)) {
        model->activate();
        activateApplication();
        co_return model;
    }
    if (!hooks().openProject)
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::appUnavailable));
    hooks().openProject(folder);
    activateApplication();
    // The check comes before each sleep and once more after the last: 50 sleeps of 100 ms give 51
    // checks over about five seconds. The wait suspends the coroutine and doesn't block the
    // thread, so the window can go on opening meanwhile.
    for (int waits = 0;; ++waits) {
        if (CorvelNativeWorkspaceModel* model = liveWorkspace(folder)) {
            model->activate();
            co_return model;
        }
        if (waits == kPollAttempts)
            co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::workspaceUnavailable));
        QCoro::Task<> waiting = sleepFor(std::chrono::milliseconds(kPollMilliseconds));
        co_await waiting;
    }
}

QCoro::Task<Result<QString>> openProject(CorvelProjectEntity target)
{
    // Copied first, because the entity is moved into the next call and its name can't be relied on
    // afterwards.
    const QString name = target.name;
    auto opening = openProjectWorkspace(std::move(target));
    const Result<CorvelNativeWorkspaceModel*> workspace = co_await opening;
    if (!workspace)
        co_return tl::unexpected(workspace.error());
    co_return QStringLiteral("Opened ") + name + QStringLiteral(" in Corvel.");
}

QCoro::Task<Result<QString>> openLastProject()
{
    const QList<CorvelProjectEntity> entities = CorvelProjectEntity::allEntities();
    if (entities.isEmpty())
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::projectUnavailable));
    // Takes the first entity as the last project, so this depends on allEntities() listing the
    // most recent one first.
    auto opening = openProject(entities.first());
    Result<QString> dialog = co_await opening;
    co_return dialog;
}

std::optional<QString> pythonFileName(const QString& fileName)
{
    // For example, " notes " becomes "notes.py", "Main.PY" keeps its spelling, and "src/a.py" is
    // refused.
    QString name = fileName.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u':'))
        return std::nullopt;
    if (!name.toLower().endsWith(QStringLiteral(".py")))
        name += QStringLiteral(".py");
    return name;
}

QCoro::Task<Result<QString>> createPythonFile(CorvelProjectEntity project, QString fileName)
{
    auto opening = openProjectWorkspace(project);
    const Result<CorvelNativeWorkspaceModel*> workspace = co_await opening;
    if (!workspace)
        co_return tl::unexpected(workspace.error());
    // The name is checked only after the workspace has opened, so a refused name still leaves the
    // project open and in front.
    const std::optional<QString> name = pythonFileName(fileName);
    if (!name)
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::invalidFileName));
    const tl::expected<QUrl, CorvelError> created = (*workspace)->files().createPythonFile(*name);
    if (!created)
        co_return tl::unexpected(CorvelAppIntentError::failed(created.error().localizedDescription()));
    // The reply takes the name from the URL that was returned, not from the request, so it shows
    // the file as it was created.
    co_return QStringLiteral("Created ") + CorvelFileURL::lastPathComponent(*created) + QStringLiteral(" in ") +
        project.name + u'.';
}

QCoro::Task<Result<QString>> runCurrentFile(CorvelProjectEntity project)
{
    auto opening = openProjectWorkspace(project);
    const Result<CorvelNativeWorkspaceModel*> workspace = co_await opening;
    if (!workspace)
        co_return tl::unexpected(workspace.error());
    // The run is awaited below and the workspace may be destroyed meanwhile. The weak pointer
    // turns null then, which the check after the await relies on.
    QPointer<CorvelNativeWorkspaceModel> model(*workspace);
    if (!model->selectedFileIsPython())
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::noPythonFile));
    // The name, the generation and the error are all read before the run starts. The selection can
    // change while it runs, and the other two are the baseline for telling a refused run from one
    // that started.
    const QString displayName = model->selectedFileDisplayName();
    const QUuid generationBefore = model->runs().runGeneration();
    const std::optional<QString> errorBefore = model->errorMessage();
    QCoro::Task<> running = model->runs().runSelectedFile();
    co_await running;
    if (!model)
        co_return tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::workspaceUnavailable));
    // A run that never started was refused (busy, a project need, a file
    // that could not be saved): its reason is what the window shows.
    if (model->runs().runGeneration() == generationBefore) {
        const std::optional<QString> error = model->errorMessage();
        // An error that was already showing before the request isn't taken as the reason. If the
        // message is absent or unchanged, the trimmed run output is given instead.
        const QString reason = error && error != errorBefore ? *error : model->runs().state().output.trimmed();
        co_return tl::unexpected(CorvelAppIntentError::actionUnavailable(reason));
    }
    if (const std::optional<QString>& failure = model->runs().lastRunFailure())
        co_return tl::unexpected(CorvelAppIntentError::failed(QStringLiteral("Corvel could not run ") + displayName +
                                                              QStringLiteral(": ") + *failure));
    co_return QStringLiteral("Finished running ") + displayName + QStringLiteral(" in Corvel.");
}

QCoro::Task<Result<QString>> runTests(CorvelProjectEntity project)
{
    auto opening = openProjectWorkspace(project);
    const Result<CorvelNativeWorkspaceModel*> workspace = co_await opening;
    if (!workspace)
        co_return tl::unexpected(workspace.error());
    // A plain reference is enough here, since nothing is awaited after the workspace has been
    // obtained.
    CorvelNativeWorkspaceModel& model = **workspace;
    if (const std::optional<CorvelProjectNeed> need =
            model.needs().projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::tests}))
        co_return tl::unexpected(CorvelAppIntentError::actionUnavailable(need->message()));
    // Tests already in progress are answered as a normal dialog, not an error, and no second run
    // is started.
    if (model.testing().state().testsRunning)
        co_return QStringLiteral("Tests are already running in ") + project.name + u'.';
    const QStringList arguments{QStringLiteral("-vv"), QStringLiteral("--tb=short"), QStringLiteral("--durations=0")};
    // The second operand is the call that starts the tests; it is reached only when the hook is
    // set. An unset hook and one that returns false give the same error. The reply below comes
    // once the tests have started, without waiting for their results.
    if (!hooks().runTests || !hooks().runTests(model, arguments))
        co_return tl::unexpected(CorvelAppIntentError::actionUnavailable(
            QStringLiteral("Tests cannot be run in ") + project.name + QStringLiteral(" by this version of Corvel.")));
    co_return QStringLiteral("Started the tests in ") + project.name + u'.';
}

QCoro::Task<Result<QString>> analyzeProject(CorvelProjectEntity project)
{
    auto opening = openProjectWorkspace(project);
    const Result<CorvelNativeWorkspaceModel*> workspace = co_await opening;
    if (!workspace)
        co_return tl::unexpected(workspace.error());
    CorvelNativeWorkspaceModel& model = **workspace;
    if (const std::optional<CorvelProjectNeed> need =
            model.needs().projectNeed(CorvelExecutionSubject{CorvelProjectTask::analyze}))
        co_return tl::unexpected(CorvelAppIntentError::actionUnavailable(need->message()));
    // Any running project task blocks the analysis, not just another analysis. As with the tests,
    // this is answered as a dialog.
    if (model.diagnostics().runningProjectTask)
        co_return QStringLiteral("Another project action is already running in ") + project.name + u'.';
    if (!hooks().runProjectTask || !hooks().runProjectTask(model, CorvelProjectTask::analyze))
        co_return tl::unexpected(CorvelAppIntentError::actionUnavailable(
            QStringLiteral("Projects cannot be analyzed by this version of Corvel.")));
    co_return QStringLiteral("Started analyzing ") + project.name + u'.';
}

std::optional<CorvelProjectEntity> resolveProject(const QString& idOrName)
{
    // The passes run from strictest to loosest over the same list, so an identifier wins over an
    // equal name of another project. Among projects with the same name the first in the list is
    // taken.
    const QList<CorvelProjectEntity> all = CorvelProjectEntity::allEntities();
    for (const CorvelProjectEntity& entity : all)
        if (entity.id == idOrName)
            return entity;
    for (const CorvelProjectEntity& entity : all)
        if (entity.name == idOrName)
            return entity;
    const QList<CorvelProjectEntity> matches = CorvelProjectEntityQuery::filtered(all, idOrName);
    // A partial name counts only when it is unambiguous: "app" finds nothing if both "app-one" and
    // "app-two" match.
    if (matches.size() == 1)
        return matches.first();
    return std::nullopt;
}

QCoro::Task<QJsonObject> answer(QJsonObject request)
{
    const auto reply = [](const Result<QString>& result) {
        return result ? QJsonObject{{QStringLiteral("dialog"), *result}}
                      : QJsonObject{{QStringLiteral("error"), result.error().localizedDescription()}};
    };
    // A list request is answered before the intent is looked at, so it wins if both are present. A
    // missing or non-boolean value counts as false.
    if (request.value(QStringLiteral("listProjects")).toBool()) {
        QJsonArray projects;
        for (const CorvelProjectEntity& entity : CorvelProjectEntityQuery::suggestedEntities())
            projects.append(QJsonObject{{QStringLiteral("id"), entity.id}, {QStringLiteral("name"), entity.name}});
        co_return QJsonObject{{QStringLiteral("projects"), projects}};
    }
    const QString title = request.value(QStringLiteral("intent")).toString();
    // The match is exact, including letter case. Past this point the title is one of the six,
    // which the final else below depends on.
    if (!titles().contains(title))
        co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("Corvel has no action named “%1”. Its actions: %2.")
                                                            .arg(title, titles().join(QStringLiteral(", ")))}};
    // Starts as the project error, so the early reply for an unresolved project can use it as it
    // stands; each action overwrites it.
    Result<QString> result = tl::unexpected(CorvelAppIntentError(CorvelAppIntentError::Case::projectUnavailable));
    // Handled before the project is resolved, because this action needs no "project" value in the
    // request.
    if (title == openLastProjectTitle) {
        auto running = openLastProject();
        result = co_await running;
        co_return reply(result);
    }
    const std::optional<CorvelProjectEntity> project = resolveProject(request.value(QStringLiteral("project")).toString());
    if (!project)
        co_return reply(result);
    if (title == openProjectTitle) {
        auto running = openProject(*project);
        result = co_await running;
    } else if (title == createPythonFileTitle) {
        // A missing "fileName" arrives as an empty string, which createPythonFile() refuses as an
        // invalid name.
        auto running = createPythonFile(*project, request.value(QStringLiteral("fileName")).toString());
        result = co_await running;
    } else if (title == runCurrentFileTitle) {
        auto running = runCurrentFile(*project);
        result = co_await running;
    } else if (title == runTestsTitle) {
        auto running = runTests(*project);
        result = co_await running;
    } else {
        // Only the analysis title is left here, as the other five have branches above. A title
        // added to titles() without its own branch would end up running the analysis.
        auto running = analyzeProject(*project);
        result = co_await running;
    }
    co_return reply(result);
}

}  // namespace CorvelAppIntents
