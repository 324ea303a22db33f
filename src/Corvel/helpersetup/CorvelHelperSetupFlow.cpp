/*
 * Runs the set-up sheet's operations and keeps their outcome in `m_state`, while release and
 * installer values are read from the services whenever `state()` is called. Each operation marks
 * itself busy, awaits the services or the client, and writes the result back with a signal to the
 * view. The flow can be destroyed during any wait, so the coroutines test a `QPointer` to it
 * before touching members again. Preparing a project ends in the same refresh that the sheet uses
 * for checking, so the displayed steps come from a fresh read.
 */
#include "CorvelHelperSetupFlow.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include "KoSleep.h"

using namespace Qt::StringLiterals;

namespace {

// At most `limit` characters as a reader counts them (a letter with its
// marks, an emoji with its joiners): never half a character.
QString firstCharacters(const QString& text, int limit)
{
    // Counts grapheme clusters, not UTF-16 units. For an "e" with a combining accent followed by
    // "bc" and a limit of 2, the boundaries are 2 and 3, so three units are kept.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = boundaries.toNextBoundary();
        // There is no further boundary: the text has fewer characters than the limit and is
        // returned whole.
        if (next < 0) {
            return text;
        }
        position = next;
        ++count;
    }
    return text.left(position);
}

QString errorText(const CorvelExternalHelperError& error)
{
    return error.toCorvelError().localizedDescription();
}

}  // namespace

CorvelHelperSetupFlow::CorvelHelperSetupFlow(Inputs inputs, CorvelHelperSetupServices& services,
                                             CorvelExternalHelperClient& client, QObject* parent)
    : QObject(parent),
      m_projectStore(inputs.projectStore),
      m_onClose(std::move(inputs.onClose)),
      m_services(&services),
      m_client(&client)
{
    m_state.projectURL = inputs.projectURL;
    m_state.requiredVersion = inputs.requiredVersion;
    m_state.requiredCapability = inputs.requiredCapability;
    m_state.helperAvailable = inputs.helperAvailable;
    m_state.helperVersion = inputs.helperVersion;
    // An available helper counts as verified. Otherwise the field keeps its initial value until
    // `mapStatus` has a status to read.
    if (inputs.helperAvailable) {
        m_state.helperVerified = true;
    }
    // Without a project nothing is remembered.
    if (inputs.projectURL) {
        m_state.setupFailed = inputs.setupFailed;
        m_state.operationError = inputs.operationError;
    }
    // A change in the services is forwarded as the flow's own, because `state()` includes their
    // values.
    connect(&services, &CorvelHelperSetupServices::changed, this, &CorvelHelperSetupFlow::changed);
}

CorvelHelperSetupFlow::StoredFailure CorvelHelperSetupFlow::storedFailure(const QUrl& projectURL)
{
    const QString path = projectKeyPath(projectURL);
    const CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    return {defaults.boolValue(failedKeyPrefix + path), defaults.string(failureMessageKeyPrefix + path)};
}

QString CorvelHelperSetupFlow::projectKeyPath(const QUrl& projectURL)
{
    // Cleaning the path gives one key per folder: "/work/app/" and "/work//app" both become
    // "/work/app". Reading and recording a failure must both go through here, or a stored failure
    // would not be found again.
    return QDir::cleanPath(projectURL.toLocalFile());
}

CorvelHelperSetupState CorvelHelperSetupFlow::state() const
{
    // The services' values go into a copy, not into `m_state`. Code that needs the release or the
    // installer must therefore call `state()`.
    CorvelHelperSetupState state = m_state;
    if (m_services) {
        state.latestRelease = m_services->latestRelease();
        // A failure text is given only while there is no release, so an old failure cannot appear
        // beside a usable one.
        state.releaseFailure = state.latestRelease ? QString() : CorvelExternalHelperClient::lastReleaseFailure();
        state.installer = m_services->installerState();
        state.verifiedInstallerReady = m_services->hasVerifiedInstaller(state.latestRelease);
    }
    return state;
}

void CorvelHelperSetupFlow::change(const std::function<void(CorvelHelperSetupState&)>& edit)
{
    // Emits after every edit, even one that leaves the state equal. Edits that belong together go
    // into one call so that the view never draws a half-made state.
    edit(m_state);
    Q_EMIT changed();
}

void CorvelHelperSetupFlow::mapStatus()
{
    const auto status = m_services ? m_services->status() : std::nullopt;
    // Available means that the helper answered ok and is authenticated. An unknown authentication
    // compares unequal to true and counts as unavailable. Nothing is emitted here; the caller's
    // next `change` announces the new values.
    m_state.helperAvailable = status && status->ok && status->authenticated == true;
    m_state.helperVersion = status ? status->version : std::nullopt;
    m_state.helperVerified = status ? status->authenticated : std::nullopt;
}

std::optional<QString> CorvelHelperSetupFlow::customInterpreterPath() const
{
    return m_projectStore ? m_projectStore->selectedCustomInterpreterPath() : std::nullopt;
}

// Reads in order: the helper's status (with the release if `checkForUpdate` is set), the project
// folder, then the project's environment. Each path that ends with the flow alive clears
// `isChecking`.
QCoro::Task<> CorvelHelperSetupFlow::refreshSetupState(bool checkForUpdate)
{
    const QPointer<CorvelHelperSetupFlow> self(this);
    change([](CorvelHelperSetupState& state) {
        state.isChecking = true;
        // A remembered failure's message stays on screen.
        if (!state.setupFailed) {
            state.operationError.reset();
        }
    });
    if (m_services) {
        QCoro::Task<> reading = checkForUpdate ? m_services->checkForUpdates() : m_services->refreshStatus();
        co_await reading;
    }
    if (!self) {
        co_return;
    }
    mapStatus();
    // Without a project there is nothing to scan, and the helper's status is the whole result.
    if (!m_state.projectURL) {
        change([](CorvelHelperSetupState& state) { state.isChecking = false; });
        co_return;
    }
    // The worker thread gets its own copy of the URL and never touches the flow's state.
    const QUrl projectURL = *m_state.projectURL;
    // The scan reads the folder: off the main thread.
    QFuture<CorvelProjectStructure> scanning =
        QtConcurrent::run([projectURL] { return CorvelProjectStructureScanner::shared()->inspect(projectURL); });
    const CorvelProjectStructure structure = co_await scanning;
    if (!self) {
        co_return;
    }
    m_state.declaredDependencyCount = int(structure.declaredDependencies.size());
    const auto dependencyStatus = [&structure](const QStringList& installed) {
        return CorvelDependencyStatus::make(structure, installed).value_or(CorvelDependencyStatus{});
    };
    // The installed packages are read through the helper. Without it none count as installed, so
    // the dependencies the scan found are still compared, against an empty list.
    if (!m_state.helperAvailable || !m_client) {
        change([&](CorvelHelperSetupState& state) {
            state.projectEnvironmentExists = false;
            state.editorToolsReady = false;
            state.dependencyStatus = dependencyStatus({});
            state.isChecking = false;
        });
        co_return;
    }
    // Passing false only looks at the environment; `prepareProject` passes true to have it made.
    auto environment = co_await m_client->projectEnvironment(projectURL, false, customInterpreterPath());
    if (!self) {
        co_return;
    }
    change([&](CorvelHelperSetupState& state) {
        if (environment) {
            const QStringList installed = environment->installedPackages.value_or(QStringList{});
            state.projectEnvironmentExists = environment->venvExists;
            state.editorToolsReady = CorvelHelperSetupState::hasEditorTools(installed);
            state.dependencyStatus = dependencyStatus(installed);
        } else {
            state.projectEnvironmentExists = false;
            state.editorToolsReady = false;
            state.dependencyStatus = dependencyStatus({});
            // A failed read replaces the message on screen, even a remembered one, but leaves the
            // stored failure as it was.
            state.operationError = errorText(environment.error());
        }
        state.isChecking = false;
    });
}

QCoro::Task<> CorvelHelperSetupFlow::checkForCompatibleUpdate()
{
    const QPointer<CorvelHelperSetupFlow> self(this);
    QCoro::Task<> refreshing = refreshSetupState(true);
    co_await refreshing;
    if (!self) {
        co_return;
    }
    // Taken through `state()` because the release just read is held by the services. With a
    // release 0.3.5 that does not satisfy the requirement, the message ends in "Helper 0.3.5.";
    // with no release it ends in "Helper unavailable."
    const CorvelHelperSetupState current = state();
    change([&](CorvelHelperSetupState& state) {
        state.operationMessage =
            current.stableReleaseSatisfiesRequirement()
                ? compatibleUpdateMessage
                : u"No compatible update is available yet. The stable channel currently provides Helper "_s +
                      (current.latestRelease ? current.latestRelease->version : u"unavailable"_s) + u'.';
    });
}

void CorvelHelperSetupFlow::performInstallerAction()
{
    if (!m_services) {
        return;
    }
    const auto release = m_services->latestRelease();
    // A verified installer is opened before a download is considered, so the same release is not
    // fetched twice. With neither an installer nor a release, nothing happens.
    if (m_services->hasVerifiedInstaller(release)) {
        m_services->openVerifiedInstaller();
    } else if (release) {
        m_services->chooseDestinationAndDownload(*release);
    }
}

void CorvelHelperSetupFlow::failPreparation(const QString& message)
{
    // The fields are set directly and announced once at the end, when the error is in place and
    // the busy flag is already cleared.
    m_state.operationMessage.reset();
    m_state.operationError = message;
    recordSetupFailure(true, message);
    m_state.isPreparingProject = false;
    Q_EMIT changed();
}

// Makes the project environment, installs the declared dependencies, then adds the editor tools.
// The first failing step ends the run through `failPreparation`, and what earlier steps installed
// stays. The URL is taken by value because the coroutine outlives the call, and a reference could
// dangle after the first wait.
QCoro::Task<> CorvelHelperSetupFlow::prepareProject(QUrl projectURL)
{
    if (!m_state.helperAvailable || !m_client) {
        co_return;
    }
    const QPointer<CorvelHelperSetupFlow> self(this);
    // The client can go away separately from the flow, so it is tested again before each later
    // step.
    const QPointer<CorvelExternalHelperClient> client = m_client;
    change([](CorvelHelperSetupState& state) {
        state.isPreparingProject = true;
        state.operationError.reset();
        state.operationMessage = creatingEnvironmentMessage;
    });
    // Interpreter and indexes are read once, so the dependencies and the editor tools go to the
    // same place even if the project's settings change during the installation.
    const std::optional<QString> customPath = customInterpreterPath();
    const QStringList indexes = m_projectStore ? m_projectStore->packageIndexURLs() : QStringList();
    // A custom interpreter has no project .venv to make.
    if (!customPath) {
        auto created = co_await client->projectEnvironment(projectURL, true, std::nullopt);
        if (!self) {
            co_return;
        }
        if (!created) {
            failPreparation(errorText(created.error()));
            co_return;
        }
    }
    if (!client) {
        co_return;
    }
    auto installed = co_await client->installProjectDependencies(projectURL, customPath, indexes);
    if (!self) {
        co_return;
    }
    if (!installed) {
        failPreparation(errorText(installed.error()));
        co_return;
    }
    if (!client) {
        co_return;
    }
    auto environment = co_await client->ensureLanguageServerTools(projectURL, customPath, indexes);
    if (!self) {
        co_return;
    }
    if (!environment) {
        failPreparation(errorText(environment.error()));
        co_return;
    }
    m_state.projectEnvironmentExists = environment->venvExists;
    // Cleared before the refresh: while `setupFailed` is set, `refreshSetupState` would keep an
    // earlier error message.
    recordSetupFailure(false, std::nullopt);
    Q_EMIT changed();
    QCoro::Task<> refreshing = refreshSetupState(false);
    co_await refreshing;
    if (!self) {
        co_return;
    }
    // `isPreparingProject` has stayed set during the refresh. Success of the three steps is not
    // enough for the completion message; the refreshed state must also count as complete.
    const bool complete = state().isSetupComplete();
    change([complete](CorvelHelperSetupState& state) {
        state.operationMessage = complete ? setupCompleteMessage : installationFinishedMessage;
        state.isPreparingProject = false;
    });
}

QCoro::Task<> CorvelHelperSetupFlow::performUninstall()
{
    // `isUninstalling` keeps a second request from starting while one is running.
    if (!m_state.helperAvailable || m_state.isUninstalling || !m_client) {
        co_return;
    }
    const QPointer<CorvelHelperSetupFlow> self(this);
    change([](CorvelHelperSetupState& state) {
        state.isUninstalling = true;
        state.operationMessage = removingMessage;
        state.operationError.reset();
    });
    auto reply = co_await m_client->uninstallHelper();
    if (!self) {
        co_return;
    }
    if (!reply) {
        change([&](CorvelHelperSetupState& state) {
            state.operationMessage.reset();
            state.operationError = errorText(reply.error());
            state.isUninstalling = false;
        });
        co_return;
    }
    // The helper stops and removes its files on its own; give it a moment.
    QCoro::Task<> settling = sleepFor(std::chrono::milliseconds(uninstallSettleMilliseconds));
    co_await settling;
    if (!self) {
        co_return;
    }
    if (m_services) {
        QCoro::Task<> reading = m_services->refreshStatus();
        co_await reading;
        if (!self) {
            co_return;
        }
    }
    // The status read after the pause decides the outcome, not the helper's reply: a helper that
    // still answers as available turns an accepted request into an error.
    mapStatus();
    change([&](CorvelHelperSetupState& state) {
        if (state.helperAvailable) {
            state.operationMessage.reset();
            state.operationError = stillRunningMessage;
        } else {
            // False says that a project has no known environment; an empty value says that there
            // is no project to speak of.
            state.projectEnvironmentExists = state.projectURL ? std::optional<bool>(false) : std::nullopt;
            state.operationMessage = reply->message;
        }
        state.isUninstalling = false;
    });
}

void CorvelHelperSetupFlow::recordSetupFailure(bool failed, const std::optional<QString>& message)
{
    // The flag is set even without a project; only the stored copy needs a project path for its
    // key.
    m_state.setupFailed = failed;
    if (!m_state.projectURL) {
        return;
    }
    const QString path = projectKeyPath(*m_state.projectURL);
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    defaults.setValue(failedKeyPrefix + path, failed);
    if (failed && message) {
        // Only the stored text is cut: of a 2,500-character message 2,000 are kept, while the
        // sheet goes on showing all of it.
        defaults.setValue(failureMessageKeyPrefix + path, firstCharacters(*message, storedMessageLimit));
    } else {
        // Also reached by a failure without a message, so the text of an earlier failure is not
        // shown for a new one.
        defaults.remove(failureMessageKeyPrefix + path);
    }
}

void CorvelHelperSetupFlow::requestUninstall()
{
    change([](CorvelHelperSetupState& state) { state.showingUninstallConfirmation = true; });
}

void CorvelHelperSetupFlow::cancelUninstall()
{
    change([](CorvelHelperSetupState& state) { state.showingUninstallConfirmation = false; });
}

void CorvelHelperSetupFlow::confirmUninstall()
{
    // The confirmation is taken down first, so it is gone before the sheet shows the removal.
    cancelUninstall();
    // The returned task is not kept: a QCoro task starts at once and runs on without its handle.
    performUninstall();
}

void CorvelHelperSetupFlow::close()
{
    // The flow does not end the sheet itself; without a callback, closing has no effect.
    if (m_onClose) {
        m_onClose();
    }
}

void CorvelHelperSetupFlow::performPrimaryAction()
{
    // The content is worked out again at the click, so a button drawn from an older state cannot
    // start an action that is no longer enabled.
    const CorvelHelperSetupSheetContent content = this->content();
    if (!content.primaryEnabled) {
        return;
    }
    using Action = CorvelHelperSetupSheetContent::PrimaryAction;
    switch (content.primaryAction) {
    case Action::done:
        close();
        break;
    case Action::projectButton:
        if (m_state.projectURL) {
            prepareProject(*m_state.projectURL);
        }
        break;
    case Action::installerButton:
        performInstallerAction();
        break;
    case Action::none:
    case Action::stableUpdatePending:
        break;
    }
}

void CorvelHelperSetupFlow::applicationDidBecomeActive()
{
    // Once the helper is available, further activations read nothing. The refresh asks for the
    // status only, not for a new release.
    if (m_services && m_services->installerState().hasOpenedInstaller && !m_state.helperAvailable) {
        refreshSetupState(false);
    }
}

#include "moc_CorvelHelperSetupFlow.cpp"
