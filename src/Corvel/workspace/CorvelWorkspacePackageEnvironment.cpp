/*
 * Reads the state of a project's Python environment through the shared helper client and publishes
 * it into the window model, and runs the set-up actions that change that environment. A refresh
 * goes from helper status to folder structure, environment, installed packages and newer versions,
 * and a ticket taken at its start decides whether its package results may still be published. A
 * set-up action marks the environment as preparing, starts a coroutine that calls the helper,
 * refreshes after success and then ends the preparing state. Since the model can disappear at any
 * suspension, the coroutines keep a QPointer to it and test it before using it again.
 */
#include "CorvelWorkspacePackageEnvironment.h"

#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRuntimeFacts.h"
#include "CorvelCloudController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelUserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Client = CorvelExternalHelperClient;
using HelperStatus = Client::HelperStatus;
using ProjectEnvironment = Client::ProjectEnvironment;
using Model = CorvelNativeWorkspaceModel;

// A status without an `authenticated` value counts as not authenticated: `ok` alone gives false.
bool isReady(const std::optional<HelperStatus>& status)
{
    return status && status->ok && status->authenticated.value_or(false);
}

// The package texts and the snapshot of a refresh that ends without an
// environment.
void publishWithoutEnvironment(Model& model, quint64 ticket, const std::optional<HelperStatus>& status, const QString& text)
{
    // The ticket guards only the package texts; the project snapshot below is published even when
    // the ticket is refused.
    if (model.packageManager().acceptRefresh(ticket)) {
        model.packageManager().publishNoEnvironment(text);
    }
    const CorvelProjectSnapshot snapshot = model.projectSetup().makeProjectSnapshot(status, std::nullopt);
    model.updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
}

// A progress text of the helper client becomes the status line in a
// main-thread task of its own, in the order the texts came, while the
// model lives and its set-up still runs (a late text never replaces the
// outcome).
Client::ProgressCallback progressInto(const QPointer<Model>& model)
{
    return [model](const QString& text) {
        if (!model) {
            return;
        }
        // The test above keeps a null receiver from reaching invokeMethod. The lambda tests the
        // model and the preparing flag again because both can change between posting and delivery.
        QMetaObject::invokeMethod(
            model.data(),
            [model, text] {
                if (model && model->packageManager().state().environmentPreparing) {
                    model->packageManager().showEnvironmentProgress(text);
                }
            },
            Qt::QueuedConnection);
    };
}

// Shows `text` as the Run surface's whole output, brought into the dock.
void reportInRun(Model& model, const QString& text)
{
    model.runs().showMessage(text);
}

}  // namespace

void CorvelWorkspacePackageEnvironment::install()
{
    CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
    // The factories capture nothing, so they can outlive this call. Each call builds a new object
    // for the given model and passes its ownership to the caller.
    installed.services = [](Model& model) -> std::unique_ptr<CorvelWorkspaceServices> {
        return std::make_unique<CorvelWorkspacePackageServices>(model);
    };
    installed.environmentSetup = [](Model& model) -> std::unique_ptr<CorvelWorkspaceEnvironmentSetup> {
        return std::make_unique<CorvelWorkspaceProjectEnvironmentSetup>(model);
    };
}

// ---- The environment picture --------------------------------------------------

CorvelWorkspacePackageEnvironment::Picture CorvelWorkspacePackageEnvironment::picture(const Model& model)
{
    const CorvelWorkspacePackagesState& state = model.packageManager().state();
    // The two values are copied, so a Picture does not follow later changes; `watch` tells when to
    // take a new one.
    return Picture{state.environmentStatus, state.environmentPreparing};
}

QMetaObject::Connection CorvelWorkspacePackageEnvironment::watch(const Model& model, const QObject* receiver,
                                                                 std::function<void()> changed)
{
    // The signal passes no picture on, so `changed` has to fetch what it needs. Qt drops the
    // connection when the controller or the receiver is destroyed; the returned handle allows an
    // earlier disconnect.
    return QObject::connect(&model.packageManager(), &CorvelPackagesController::changed, receiver, std::move(changed));
}

CorvelWorkspacePackageServices::CorvelWorkspacePackageServices(Model& model)
    : m_model(&model)
{
}

void CorvelWorkspacePackageServices::connectDocker()
{
    if (m_model) {
        m_model->cloud().beginDockerRefresh();
    }
}

QCoro::Task<> CorvelWorkspacePackageServices::refreshProjectEnvironment()
{
    // Held weakly: this object lives exactly as long as its model.
    const QPointer<Model> model = m_model;
    // From here on only the local pointer is used, never `m_model`: this object may be destroyed
    // with its model while the coroutine is suspended, but the local lives in the coroutine's
    // frame.
    if (!model) {
        co_return;
    }
    // Taken before the first suspension, because another refresh can start while this one waits.
    // acceptRefresh gets the ticket back before each write of package results.
    const quint64 ticket = model->packageManager().beginRefresh();
    Client& client = Client::shared();
    auto fetching = client.fetchStatus();
    const std::optional<HelperStatus> status = co_await fetching;
    if (!model) {
        co_return;
    }
    // The snapshots below take the folder's structure; a scan it needs runs
    // on a worker.
    auto scanning = model->projectSetup().ensureProjectStructure();
    co_await scanning;
    if (!model) {
        co_return;
    }
    // The client's account, which a failed request since the read may have changed.
    const bool available = isReady(status) && client.isHelperAvailable();
    // Written whatever the ticket says, and for a helper that does not answer too:
    // `helperStatusChecked` means that the question was asked, not that the answer was good.
    model->updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = client.isHelperAvailable();
        helper.helperStatusChecked = true;
    });
    if (!available) {
        publishWithoutEnvironment(*model, ticket, status, QStringLiteral("Corvel Helper is not running"));
        co_return;
    }
    const bool custom = model->projectStore().project.interpreterMode == CorvelInterpreterMode::custom;
    const std::optional<QString> customPath = model->projectStore().selectedCustomInterpreterPath();
    // Only custom mode needs a path. Stopping here keeps the request below from going out without
    // the interpreter the user chose.
    if (custom && !customPath) {
        publishWithoutEnvironment(*model, ticket, status, QStringLiteral("Custom Python is unavailable"));
        co_return;
    }
    // Copied once and used for all later requests of this refresh, so that they name the same
    // folder across the suspensions.
    const QUrl projectURL = model->projectURL();
    auto reading = client.projectEnvironment(projectURL, false, customPath);
    const auto environment = co_await reading;
    if (!model) {
        co_return;
    }
    if (!environment) {
        publishWithoutEnvironment(*model, ticket, status, environment.error().message());
        co_return;
    }
    // A custom interpreter needs no .venv, so custom mode is ready even when `venvExists` is
    // false; in the other modes the .venv decides.
    const bool ready = custom || environment->venvExists;
    QString line = QStringLiteral("Project .venv not created");
    // Without the .venv the helper's answer is the first python3 on PATH,
    // which no run uses: the list is what the project's runs use instead,
    // the embedded interpreter's packages, or nothing while runs wait for
    // the .venv.
    QStringList shown = environment->installedPackages.value_or(QStringList());
    if (ready) {
        // Missing parts fall back to fixed words. Version "Python 3.11.2" with no environment path
        // reads "Python 3.11.2 · .venv"; with a custom interpreter its executable stands after the
        // dot instead.
        line = environment->pythonVersion.value_or(QStringLiteral("Python")) + QStringLiteral(" \u00b7 ") +
               (custom ? environment->pythonExecutable
                       : environment->virtualEnvironment.value_or(QStringLiteral(".venv")));
    } else if (model->projectStore().project.interpreterMode == CorvelInterpreterMode::embedded) {
        const std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts = CorvelEmbeddedRuntimeFacts::installed();
        // Cleared before the facts are tested, so that without an embedded runtime the list stays
        // empty and does not show the helper's packages.
        shown.clear();
        if (facts) {
            // `folders()` is evaluated here and its result moves into the lambda's capture, so the
            // worker scans a list of its own and does not touch `facts`.
            QFuture<QStringList> scanning = QtConcurrent::run(
                [folders = facts->folders()] { return CorvelEmbeddedPythonEnvironment::installedDistributions(folders); });
            shown = co_await scanning;
            if (!model) {
                co_return;
            }
        }
        // Empty both without facts and when the facts give no version; the line then ends in
        // "Embedded Python" instead of, say, "Embedded Python 3.11.2".
        const QString version = facts ? facts->embeddedPythonVersion() : QString();
        // The version reads "Python 3.11.2".
        line += QStringLiteral(" \u00b7 Run and Tests use Embedded ") + (version.isEmpty() ? QStringLiteral("Python") : version);
    } else {
        shown.clear();
    }
    // The answer is kept because the snapshot below goes out in either case, while a refused
    // ticket ends the refresh only after that.
    const bool current = model->packageManager().acceptRefresh(ticket);
    if (current) {
        model->packageManager().publishEnvironment(shown, ready, line);
    }
    const CorvelProjectSnapshot snapshot = model->projectSetup().makeProjectSnapshot(status, *environment);
    model->updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
    model->projectSetup().offerSettingsSnapshot(snapshot);
    if (!current) {
        co_return;
    }
    // The list shown now is the embedded interpreter's or empty, so versions listed for the
    // project environment would not belong to it. Those of an earlier refresh are cleared for the
    // same reason.
    if (!ready) {
        model->packageManager().clearPackageVersions();
        co_return;
    }
    auto listing = client.listInstalledPackages(projectURL, false, customPath);
    const auto listed = co_await listing;
    if (!model) {
        co_return;
    }
    // The newer versions, bounded: an index that cannot be reached leaves
    // the list as it is and says so.
    Client::LatestVersions latest;
    // Without an installed list there is nothing to compare, so the lookup is skipped. `latest`
    // then stays as constructed and is published beside the listing's error.
    if (listed) {
        auto checking = client.latestPackageVersions(projectURL, customPath, model->packageManager().state().packageRepositoryURLs);
        latest = co_await checking;
        if (!model) {
            co_return;
        }
    }
    // The ticket is checked a second time because the listing and the version lookup both
    // suspended after the first check.
    if (model->packageManager().acceptRefresh(ticket)) {
        model->packageManager().publishPackageVersions(listed, latest);
    }
}

// ---- Set-up actions --------------------------------------------------------------

CorvelWorkspaceProjectEnvironmentSetup::CorvelWorkspaceProjectEnvironmentSetup(Model& model)
    : m_model(&model)
{
}

void CorvelWorkspaceProjectEnvironmentSetup::prepareProjectEnvironment()
{
    if (!m_model) {
        return;
    }
    // Must come before the task starts: progress texts are shown only while `environmentPreparing`
    // holds.
    m_model->packageManager().beginPreparing(QStringLiteral("Creating the project .venv and installing editor tools…"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The outcome reaches the window through the model.
    prepare(m_model);
}

// Static, with the pointer passed by value, so the coroutine does not depend on the set-up object
// that started it. The caller must pass a live model, since it is used before the first test.
QCoro::Task<> CorvelWorkspaceProjectEnvironmentSetup::prepare(QPointer<Model> model)
{
    // No custom interpreter: the project's own .venv is made or reused
    // whatever the interpreter mode.
    auto ensuring = Client::shared().ensureLanguageServerTools(model->projectURL(), std::nullopt,
                                                                 model->packageManager().state().packageRepositoryURLs, progressInto(model));
    const auto ensured = co_await ensuring;
    if (!model) {
        co_return;
    }
    if (!ensured) {
        // No suspension lies between this status and endPreparing, so a progress text still queued
        // arrives when preparing is over and is dropped.
        model->packageManager().setEnvironmentStatus(ensured.error().message());
        model->packageManager().endPreparing();
        co_return;
    }
    model->packageManager().setEnvironmentStatus(QStringLiteral("Project .venv ready for Debug. Run keeps its selected interpreter."));
    co_await model->projectSetup().refreshProjectEnvironment();
    // The refresh suspends as well, so the model is tested once more. Preparing ends only after
    // it, which keeps the window marked as busy until the new picture is there.
    if (model) {
        model->packageManager().endPreparing();
    }
}

void CorvelWorkspaceProjectEnvironmentSetup::installProjectDependencies()
{
    if (!m_model) {
        return;
    }
    m_model->setErrorMessage(std::nullopt);
    m_model->packageManager().beginPreparing(QStringLiteral("Installing declared project dependencies…"));
    installDependencies(m_model);
}

// One name, "numpy", with customPython false gives "Project setup finished, but numpy is still
// missing from Project .venv." The list must not be empty; installDependencies calls this only
// when names are left.
QString CorvelWorkspaceProjectEnvironmentSetup::missingDependenciesMessage(const QStringList& missing, bool customPython)
{
    return QStringLiteral("Project setup finished, but ") + missing.join(QStringLiteral(", ")) +
           (missing.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) + QStringLiteral(" still missing from ") +
           (customPython ? QStringLiteral("Custom Python") : QStringLiteral("Project .venv")) + u'.';
}

QCoro::Task<> CorvelWorkspaceProjectEnvironmentSetup::installDependencies(QPointer<Model> model)
{
    Client& client = Client::shared();
    // Folder, interpreter and indexes are read once, before the first suspension, so that the
    // steps below work on the same environment even if the settings change meanwhile.
    const QUrl projectURL = model->projectURL();
    const std::optional<QString> custom = model->projectStore().selectedCustomInterpreterPath();
    const QStringList indexes = model->packageManager().state().packageRepositoryURLs;
    std::optional<CorvelExternalHelperError> failure;
    // Only the project's own .venv is created; a custom interpreter is used as it is.
    if (!custom) {
        auto creating = client.projectEnvironment(projectURL, true, std::nullopt);
        const auto created = co_await creating;
        if (!created) {
            failure = created.error();
        }
    }
    // Each step runs only while the model lives and no earlier step failed, so `failure` holds the
    // first error and the report names its cause.
    if (model && !failure) {
        auto installing = client.installProjectDependencies(projectURL, custom, indexes, progressInto(model));
        const auto installed = co_await installing;
        if (!installed) {
            failure = installed.error();
        }
    }
    if (model && !failure) {
        auto ensuring = client.ensureLanguageServerTools(projectURL, custom, indexes, progressInto(model));
        const auto ensured = co_await ensuring;
        if (!ensured) {
            failure = ensured.error();
        }
    }
    if (!model) {
        co_return;
    }
    if (failure) {
        model->packageManager().setEnvironmentStatus(QStringLiteral("Project dependency installation failed"));
        reportInRun(*model, QStringLiteral("Project dependency installation failed:\n") + failure->message());
        model->dockResultsSurface(CorvelResultsSurface::run);
        model->setErrorMessage(QStringLiteral("Project dependency installation failed. See Run for details."));
        model->packageManager().endPreparing();
        co_return;
    }
    CorvelProjectStore& store = model->projectStore();
    // Moves an embedded project that requires the helper to the .venv just filled, and records the
    // choice as explicit. This precedes the refresh because the refresh reads the mode.
    if (store.project.interpreterMode == CorvelInterpreterMode::embedded && CorvelProjectStore::projectRequiresHelper(projectURL)) {
        store.project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        CorvelUserDefaults::standard().setValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey, true);
        store.save();
    }
    co_await model->projectSetup().refreshProjectEnvironment();
    if (!model) {
        co_return;
    }
    // Read again, since the mode may have changed during the refresh. The snapshot is also taken
    // only now, because a refresh publishes a new one.
    const CorvelInterpreterMode mode = model->projectStore().project.interpreterMode;
    const std::optional<CorvelProjectSnapshot>& snapshot = model->project().projectNeedSnapshot;
    const std::optional<CorvelDependencyStatus> dependencies =
        snapshot ? snapshot->dependencyStatus : std::optional<CorvelDependencyStatus>();
    // Success needs a known status with an empty list. Names left over give the missing message,
    // and no snapshot or no status gives the unverified one, so an unknown state is not reported
    // as installed.
    if (dependencies && dependencies->missingDependencies.isEmpty()) {
        reportInRun(*model, mode == CorvelInterpreterMode::helperVirtualEnvironment
                                ? QStringLiteral("Project dependencies installed. Run now uses Project .venv.")
                                : QStringLiteral("Project dependencies installed in the .venv. Run keeps its selected "
                                                 "interpreter; switch it in Project Settings if needed."));
    } else {
        const QString message =
            dependencies ? missingDependenciesMessage(dependencies->missingDependencies, mode == CorvelInterpreterMode::custom)
                         : unverifiedDependenciesMessage;
        model->packageManager().setEnvironmentStatus(message);
        reportInRun(*model, message);
        model->dockResultsSurface(CorvelResultsSurface::run);
        model->setErrorMessage(message);
    }
    model->packageManager().endPreparing();
}

void CorvelWorkspaceProjectEnvironmentSetup::installProjectTool(const QString& package, const QString& displayName)
{
    if (!m_model) {
        return;
    }
    // The display name appears only in this text; the request to the helper uses `package`.
    m_model->packageManager().beginPreparing(QStringLiteral("Installing ") + displayName + u'…');
    installTool(m_model, package, displayName);
}

// Both strings are taken by value: the caller's references may be gone once the coroutine has
// suspended.
QCoro::Task<> CorvelWorkspaceProjectEnvironmentSetup::installTool(QPointer<Model> model, QString package, QString displayName)
{
    Q_UNUSED(displayName)
    auto installing = Client::shared().installPackage(package, model->projectURL(),
                                                      model->projectStore().selectedCustomInterpreterPath(),
                                                      model->packageManager().state().packageRepositoryURLs, progressInto(model));
    const auto installed = co_await installing;
    if (!model) {
        co_return;
    }
    if (!installed) {
        model->packageManager().setEnvironmentStatus(installed.error().message());
        model->packageManager().endPreparing();
        co_return;
    }
    // Success sets no status text here; the refresh that follows brings the package picture up to
    // date.
    co_await model->projectSetup().refreshProjectEnvironment();
    if (model) {
        model->packageManager().endPreparing();
    }
}
