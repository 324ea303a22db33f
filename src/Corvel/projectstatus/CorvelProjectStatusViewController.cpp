/*
 * Holds one window's project snapshot and running flags and publishes them to the strip and the
 * overview window. A refresh gathers helper status, environment and folder scan in a coroutine and
 * builds a new snapshot. The longer user actions check their preconditions, set a flag, publish,
 * and start a coroutine that clears the flag, publishes again and calls afterAction(). A coroutine
 * may outlive the controller, so it holds a QPointer and tests it after waiting, before it touches
 * a member. A generation counter keeps an overtaken refresh from replacing newer data.
 */
#include "CorvelProjectStatusViewController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "CorvelFileURL.h"
#include "CorvelProjectOverviewWindow.h"
#include "CorvelProjectStore.h"

namespace {

using Self = QPointer<CorvelProjectStatusViewController>;
namespace Status = CorvelProjectSnapshotStatus;

// A helper that answers but has not authenticated counts as unusable, and refreshTask() then
// builds its snapshot without reading the environment.
bool helperUsable(const std::optional<CorvelExternalHelperClient::HelperStatus>& status)
{
    return status && status->ok && status->authenticated == true;
}

// The desktop's file manager shows the folder selected; without one the
// folder itself is opened. A file is never handed to an opener.
void revealFolder(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the calling thread for at most 3000 ms. An error reply or a timeout is not reported
    // but leads to the fallback below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return;
    }
    if (QFileInfo(path).isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

}  // namespace

namespace {

// The line under the strip: the frame line's pixels (the text colour along
// its one row) as one fill. A frame line draws its row a pixel at a time,
// which the raster engine hands to its thread pool and waits for.
class CorvelProjectStatusRule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The integer division picks the middle row. At the fixed height of 1 that is 1 / 2 = 0, the
    // only row there is.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), palette().brush(QPalette::WindowText));
    }
};

}  // namespace

// Builds the widgets without asking the helper for anything, and the strip shows its loading texts
// until start() triggers the first refresh. The host may be null: the methods test it and then do
// without.
CorvelProjectStatusViewController::CorvelProjectStatusViewController(CorvelProjectStatusHost* host,
                                                                     CorvelExternalHelperClient& helperClient,
                                                                     QWidget* parent)
    : QWidget(parent), m_host(host), m_client(helperClient)
{
    setObjectName(QStringLiteral("projectStatusController"));
    // The strip's 33 pixels plus the rule's 1. The two heights are fixed as well, so changing one
    // means changing this sum.
    setFixedHeight(34);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_strip = new CorvelProjectStatusStripView(actions(), this);
    auto* line = new CorvelProjectStatusRule(this);
    line->setFixedHeight(1);
    layout->addWidget(m_strip);
    layout->addWidget(line);
}

// The overview has no parent when this controller is itself the top-level window, so nothing else
// would close it along with the controller.
CorvelProjectStatusViewController::~CorvelProjectStatusViewController()
{
    if (m_overview) {
        m_overview->close();
    }
}

void CorvelProjectStatusViewController::start()
{
    refresh();
}

CorvelProjectOverviewWindow* CorvelProjectStatusViewController::overviewWindow() const
{
    return m_overview;
}

// Called once for the strip and once for the overview, so both drive the same methods. The
// handlers hold a QPointer instead of this, which turns a click arriving after the controller is
// gone into a no-op. bind() covers the methods without arguments, and the two that take one are
// written out.
CorvelProjectStatusActions CorvelProjectStatusViewController::actions()
{
    const Self self(this);
    const auto bind = [self](void (CorvelProjectStatusViewController::*method)()) {
        return [self, method] {
            if (self) {
                (self.data()->*method)();
            }
        };
    };
    CorvelProjectStatusActions a;
    a.onOpenSettings = bind(&CorvelProjectStatusViewController::openProjectSettings);
    a.onOpenOverview = bind(&CorvelProjectStatusViewController::openProjectOverview);
    a.onCreateVirtualEnvironment = bind(&CorvelProjectStatusViewController::createVirtualEnvironment);
    a.onInstallProjectDependencies = bind(&CorvelProjectStatusViewController::installProjectDependencies);
    a.onRunProjectTask = [self](CorvelProjectTask task) {
        if (self) {
            self->runProjectTask(task);
        }
    };
    a.onStopProjectTask = bind(&CorvelProjectStatusViewController::stopProjectTask);
    a.onStopRunConfiguration = bind(&CorvelProjectStatusViewController::stopRunConfiguration);
    a.onRefreshStatus = bind(&CorvelProjectStatusViewController::refresh);
    a.onOpenProject = bind(&CorvelProjectStatusViewController::openProjectFolder);
    a.onRevealVirtualEnvironment = bind(&CorvelProjectStatusViewController::revealVirtualEnvironment);
    a.onOpenHelperDownload = bind(&CorvelProjectStatusViewController::openHelperDownload);
    a.onRunConfiguration = bind(&CorvelProjectStatusViewController::runSelectedRunConfiguration);
    a.onOpenDiagnostic = [self](const CorvelProjectDiagnostic& diagnostic) {
        if (self) {
            self->openDiagnostic(diagnostic);
        }
    };
    return a;
}

// Falls back to the shared store when there is no host. The result is never null, so callers use
// it unchecked, and it is looked up anew on each call rather than cached.
CorvelProjectStore* CorvelProjectStatusViewController::store() const
{
    return m_host ? &m_host->projectStore() : &CorvelProjectStore::shared();
}

// ---- refresh and publishing ------------------------------------------------------

void CorvelProjectStatusViewController::refresh()
{
    // A QCoro task starts at the call and keeps running after its returned Task is dropped, so
    // this returns at the first wait. Completion is announced by refreshFinished().
    refreshTask();
}

QCoro::Task<> CorvelProjectStatusViewController::refreshTask()
{
    const Self self(this);
    // Taking a new number makes earlier refreshes stale. If one holds 5 and a second starts and
    // takes 6, the first finds 5 != 6 at its end and publishes nothing, whichever of them finishes
    // first.
    const quint64 generation = ++m_generation;
    auto fetching = m_client.fetchStatus();
    const std::optional<CorvelExternalHelperClient::HelperStatus> status = co_await fetching;
    if (!self) {
        co_return;
    }
    // Read after the wait, so a folder chosen while the status was being fetched is the one
    // inspected.
    const std::optional<QUrl> folder = store()->projectRootURL();
    std::optional<CorvelExternalHelperClient::ProjectEnvironment> environment;
    if (helperUsable(status) && folder) {
        auto reading = m_client.projectEnvironment(*folder, false, store()->selectedCustomInterpreterPath());
        const auto read = co_await reading;
        if (!self) {
            co_return;
        }
        // A failed read is not shown as an error. The environment stays empty and the snapshot is
        // built from what is known.
        if (read) {
            environment = *read;
        }
    }
    // The folder scan reads the whole project: on a worker. (Awaited through
    // a named future: GCC 12 mishandles awaiting a temporary here.)
    std::optional<CorvelProjectStructure> structure;
    if (folder) {
        // The URL is copied into the lambda, so the worker touches neither the store nor the
        // controller, both of which may change meanwhile.
        QFuture<CorvelProjectStructure> scanning =
            QtConcurrent::run([url = *folder] { return CorvelProjectStructure::inspect(url); });
        CorvelProjectStructure scanned = co_await scanning;
        if (!self) {
            co_return;
        }
        structure = std::move(scanned);
    }
    // Overtaken by a later refresh or the settings sheet: that one publishes.
    if (generation == m_generation) {
        // The revision has to rise together with the snapshot. The strip compares revisions only,
        // and with an unchanged number it would keep the old texts.
        m_snapshot = store()->makeSnapshot(status, environment, structure);
        ++m_snapshotRevision;
        if (snapshotDidChange) {
            snapshotDidChange(*m_snapshot);
        }
        reloadStatusViews();
    }
    // Sent for an overtaken refresh too, so it means that this refresh has ended and not that a
    // new snapshot was published.
    Q_EMIT refreshFinished();
}

void CorvelProjectStatusViewController::publishSettingsSnapshot(const CorvelProjectSnapshot& snapshot)
{
    // Makes a refresh still under way stale. It may have read the store before the settings
    // changed, and would otherwise overwrite this snapshot with older values. Unlike a refresh,
    // this path does not call snapshotDidChange.
    ++m_generation;
    m_snapshot = snapshot;
    ++m_snapshotRevision;
    reloadStatusViews();
}

// The one route from the members to the views. Changes of flags come through here with the
// revision untouched, so the strip redraws its actions and leaves its status texts alone. An
// overview that does not exist yet is skipped and gets its state when it is created.
void CorvelProjectStatusViewController::reloadStatusViews()
{
    const CorvelProjectStatusState state{m_snapshot, m_flags, m_snapshotRevision};
    m_strip->setState(state);
    if (m_overview) {
        m_overview->setState(state);
    }
    Q_EMIT published();
}

// Called after failures as well, since a failed step may still have changed the project on disk.
// With a host the news goes to the host alone. Without one the controller refreshes itself.
void CorvelProjectStatusViewController::afterAction()
{
    if (m_host) {
        m_host->projectStatusDidChange();
    } else {
        refresh();
    }
}

// ---- the alert ---------------------------------------------------------------------

CorvelError CorvelProjectStatusViewController::projectTaskError(const QString& text)
{
    return CorvelError(QStringLiteral("CorvelProjectTask"), 2, text);
}

void CorvelProjectStatusViewController::showEnvironmentError(const CorvelError& error)
{
    // Emitted before the check for an owner, so listeners hear of an error even when no alert can
    // be shown.
    Q_EMIT environmentErrorShown(error);
    // window() returns the widget itself when it has no parent window. There is then nothing to
    // attach a window-modal alert to, and the signal is the only report.
    QWidget* owner = window();
    if (!owner || owner == this) {
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Project Environment"), tr("Project Environment"),
                                  QMessageBox::Ok, owner);
    alert->setObjectName(QStringLiteral("projectEnvironmentAlert"));
    alert->setTextFormat(Qt::PlainText);
    // Must come before the loop below: QMessageBox creates the label for this text only when the
    // text is set, and the loop would miss it.
    alert->setInformativeText(error.localizedDescription());
    // Paths and helper messages are shown as written, never as markup.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, so the calling coroutine goes on to clear its flag while the alert is still
    // open. The alert deletes itself when closed.
    alert->open();
}

// ---- environment actions -------------------------------------------------------------

void CorvelProjectStatusViewController::presentHelperSetup(std::optional<QString> capability)
{
    if (m_host) {
        m_host->presentHelperSetup(std::nullopt, std::move(capability));
    }
}

void CorvelProjectStatusViewController::createVirtualEnvironment()
{
    const std::optional<QUrl> folder = store()->projectRootURL();
    if (!folder) {
        return;
    }
    // One creation at a time: a second would build over the first's .venv.
    if (m_flags.isCreatingVirtualEnvironment) {
        return;
    }
    // A snapshot that has not arrived is treated like a missing helper and leads to the setup,
    // whereas installProjectDependencies() reports it as still loading.
    if (!m_snapshot || !m_snapshot->helperAvailable) {
        presentHelperSetup(QStringLiteral("Project environments"));
        return;
    }
    // Set and published before the coroutine starts. The coroutine runs inside this call up to its
    // first wait and clears the flag at its end, so setting it afterwards could leave it stuck.
    m_flags.isCreatingVirtualEnvironment = true;
    reloadStatusViews();
    createVirtualEnvironmentTask(*folder);
}

// The folder is taken by value because the coroutine outlives the caller, whose local it would
// otherwise refer to.
QCoro::Task<> CorvelProjectStatusViewController::createVirtualEnvironmentTask(QUrl folder)
{
    const Self self(this);
    auto ensuring = m_client.ensureLanguageServerTools(folder, std::nullopt, store()->packageIndexURLs());
    const auto result = co_await ensuring;
    if (!self) {
        co_return;
    }
    // An error is shown but does not return early: the flag must be cleared on both paths, or the
    // guard in createVirtualEnvironment() would refuse every later attempt.
    if (!result) {
        showEnvironmentError(result.error().toCorvelError());
    }
    m_flags.isCreatingVirtualEnvironment = false;
    reloadStatusViews();
    afterAction();
}

// The checks run from the most basic to the most specific, and the first that fails decides which
// message the user sees. The snapshot tests further down rely on the null check before them.
void CorvelProjectStatusViewController::installProjectDependencies()
{
    if (m_flags.isInstallingProjectDependencies) {
        return;
    }
    const std::optional<QUrl> folder = store()->projectRootURL();
    if (!folder) {
        showEnvironmentError(projectTaskError(QStringLiteral("No project folder is selected.")));
        return;
    }
    if (!m_snapshot) {
        showEnvironmentError(projectTaskError(QStringLiteral("Project status is still loading.")));
        return;
    }
    if (!m_snapshot->helperAvailable) {
        presentHelperSetup(QStringLiteral("Project dependency installation"));
        return;
    }
    // The text names the first obstacle. Without a display name there is no source to install
    // from. With one, the embedded interpreter is the next reason. In any other mode the
    // snapshot's own warning is used, or a general sentence if it has none.
    if (!m_snapshot->canInstallProjectDependencies) {
        QString text;
        if (!m_snapshot->dependencyInstallDisplayName) {
            text = QStringLiteral(
                "Add pyproject.toml, setup.py, setup.cfg, or requirements.txt before installing project dependencies.");
        } else if (m_snapshot->interpreterMode == CorvelInterpreterMode::embedded) {
            text = QStringLiteral("Select Project .venv or Custom interpreter before installing project dependencies.");
        } else {
            text = m_snapshot->interpreterWarning.value_or(
                QStringLiteral("The selected project interpreter is not ready to install dependencies."));
        }
        showEnvironmentError(projectTaskError(text));
        return;
    }
    m_flags.isInstallingProjectDependencies = true;
    reloadStatusViews();
    installDependenciesTask(*folder);
}

// Runs up to three helper calls in order: the environment, the dependencies, then the language
// server tools. The first failure skips the rest, and the shared ending shows it and resets the
// flag.
QCoro::Task<> CorvelProjectStatusViewController::installDependenciesTask(QUrl folder)
{
    const Self self(this);
    // Both settings are read once, before the first wait, so the later steps use the same
    // interpreter and indexes even if the store changes in between.
    const std::optional<QString> custom = store()->selectedCustomInterpreterPath();
    const QStringList indexes = store()->packageIndexURLs();
    std::optional<CorvelError> failure;
    // A custom interpreter needs no project environment, so this step is left out when one is
    // selected.
    if (!custom) {
        auto ensuring = m_client.projectEnvironment(folder, true, std::nullopt);
        const auto ensured = co_await ensuring;
        if (!ensured) {
            failure = ensured.error().toCorvelError();
        }
    }
    // The controller is tested before m_client is used again, because it may have been destroyed
    // during the previous wait.
    if (!failure && self) {
        auto installing = m_client.installProjectDependencies(folder, custom, indexes);
        const auto installed = co_await installing;
        if (!installed) {
            failure = installed.error().toCorvelError();
        }
    }
    // A failure here is reported like the others, although the dependencies are already installed
    // by then.
    if (!failure && self) {
        auto tools = m_client.ensureLanguageServerTools(folder, custom, indexes);
        const auto ensured = co_await tools;
        if (!ensured) {
            failure = ensured.error().toCorvelError();
        }
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showEnvironmentError(*failure);
    }
    m_flags.isInstallingProjectDependencies = false;
    reloadStatusViews();
    afterAction();
}

// ---- runs and tasks ------------------------------------------------------------------

void CorvelProjectStatusViewController::runSelectedRunConfiguration()
{
    if (m_flags.isRunningRunConfiguration) {
        return;
    }
    if (!m_snapshot) {
        showEnvironmentError(projectTaskError(QStringLiteral("Project status is still loading.")));
        return;
    }
    // Any interpreter other than the embedded one needs the helper. The embedded one needs it only
    // for a configuration with a module name, so an embedded run without a module goes ahead when
    // the helper is missing.
    const bool needsHelper =
        store()->project.interpreterMode != CorvelInterpreterMode::embedded ||
        (m_snapshot->selectedRunConfiguration && m_snapshot->selectedRunConfiguration->moduleName);
    if (!m_snapshot->helperAvailable && needsHelper) {
        presentHelperSetup(QStringLiteral("Project run configurations"));
        return;
    }
    if (const auto reason = Status::runConfigurationBlockReason(*m_snapshot, m_flags)) {
        showEnvironmentError(projectTaskError(*reason));
        return;
    }
    // Tested after the messages above, so they appear without a host too. runConfigurationTask()
    // uses m_host unchecked and relies on this test.
    if (!m_host) {
        return;
    }
    m_flags.isRunningRunConfiguration = true;
    m_flags.isStoppingRunConfiguration = false;
    reloadStatusViews();
    runConfigurationTask();
}

QCoro::Task<> CorvelProjectStatusViewController::runConfigurationTask()
{
    const Self self(this);
    auto running = m_host->performActiveRunConfiguration();
    const auto outcome = co_await running;
    if (!self) {
        co_return;
    }
    if (!outcome) {
        showEnvironmentError(outcome.error());
    }
    // Both flags fall together, whether the run ended by itself, failed or was stopped. A leftover
    // stopping flag would keep the next run's stop button disabled.
    m_flags.isRunningRunConfiguration = false;
    m_flags.isStoppingRunConfiguration = false;
    reloadStatusViews();
    afterAction();
}

// Only asks for the stop. runConfigurationTask() is still waiting for the run and clears the flags
// when it ends, and until then a second request is ignored.
void CorvelProjectStatusViewController::stopRunConfiguration()
{
    if (!m_flags.isRunningRunConfiguration || m_flags.isStoppingRunConfiguration) {
        return;
    }
    m_flags.isStoppingRunConfiguration = true;
    reloadStatusViews();
    // Only this window's run: the flags stay until the run itself ends.
    if (m_host) {
        m_host->stopActiveRunConfiguration();
    }
}

void CorvelProjectStatusViewController::runProjectTask(CorvelProjectTask task)
{
    if (m_flags.runningProjectTask) {
        return;
    }
    if (!m_snapshot) {
        showEnvironmentError(projectTaskError(QStringLiteral("Project status is still loading.")));
        return;
    }
    RunningFlags idle = m_flags;
    idle.runningProjectTask.reset();
    // Asks the same rule that greys out the menu items, because a request can also come from the
    // overview. The message therefore gives the reason for the very task that was asked for.
    if (!Status::projectTaskEnabled(*m_snapshot, task, idle)) {
        showEnvironmentError(projectTaskError(Status::projectTaskHelp(*m_snapshot, task, idle)));
        return;
    }
    if (!m_host) {
        return;
    }
    m_flags.runningProjectTask = task;
    m_flags.isStoppingProjectTask = false;
    reloadStatusViews();
    projectTaskTask(task);
}

// Needs a host, which runProjectTask() has checked. The running flag holds the task itself, so
// resetting it at the end is what allows the next one to start.
QCoro::Task<> CorvelProjectStatusViewController::projectTaskTask(CorvelProjectTask task)
{
    const Self self(this);
    auto running = m_host->performProjectTask(task);
    const auto outcome = co_await running;
    if (!self) {
        co_return;
    }
    if (!outcome) {
        showEnvironmentError(outcome.error());
    }
    m_flags.runningProjectTask.reset();
    m_flags.isStoppingProjectTask = false;
    reloadStatusViews();
    afterAction();
}

void CorvelProjectStatusViewController::stopProjectTask()
{
    if (!m_flags.runningProjectTask || m_flags.isStoppingProjectTask) {
        return;
    }
    m_flags.isStoppingProjectTask = true;
    reloadStatusViews();
    stopProjectTaskTask();
}

// Unlike the stop of a run configuration, this one waits for an answer from the host. The answer
// covers only the request, and projectTaskTask() still handles the end of the task.
QCoro::Task<> CorvelProjectStatusViewController::stopProjectTaskTask()
{
    const Self self(this);
    bool confirmed = false;
    if (m_host) {
        auto stopping = m_host->stopProjectTask();
        confirmed = co_await stopping;
    }
    if (!self) {
        co_return;
    }
    // An unconfirmed stop takes the flag back, so the button works again and the user can retry.
    // After a confirmed one the flag stays until the task ends. Without a host, confirmed remains
    // false and the flag is taken back too.
    if (!confirmed) {
        m_flags.isStoppingProjectTask = false;
    }
    reloadStatusViews();
}

// ---- small actions ---------------------------------------------------------------------

void CorvelProjectStatusViewController::openProjectFolder()
{
    if (m_host) {
        m_host->openProjectFolder();
    }
    // Done with or without a host, so a folder changed by the call above shows up in the strip.
    refresh();
}

void CorvelProjectStatusViewController::revealVirtualEnvironment()
{
    // Uses the path of the last published snapshot and does nothing while there is none or when it
    // names no environment.
    if (m_snapshot && m_snapshot->virtualEnvironmentPath) {
        revealFolder(*m_snapshot->virtualEnvironmentPath);
    }
}

void CorvelProjectStatusViewController::openHelperDownload()
{
    presentHelperSetup(std::nullopt);
}

void CorvelProjectStatusViewController::openDiagnostic(const CorvelProjectDiagnostic& diagnostic)
{
    if (m_host) {
        openDiagnosticTask(diagnostic);
    }
}

// The diagnostic is copied because the caller's reference may be gone before the host answers. A
// success shows nothing, since the host has opened the place itself. The caller has checked
// m_host.
QCoro::Task<> CorvelProjectStatusViewController::openDiagnosticTask(CorvelProjectDiagnostic diagnostic)
{
    const Self self(this);
    auto opening = m_host->openProjectDiagnostic(diagnostic);
    const auto outcome = co_await opening;
    if (self && !outcome) {
        showEnvironmentError(outcome.error());
    }
}

// ---- windows -------------------------------------------------------------------------

void CorvelProjectStatusViewController::openProjectOverview()
{
    // The window is created on first use and then reused. Only a new one needs its state here,
    // because reloadStatusViews() keeps an existing one up to date. A controller that is its own
    // window passes no parent, which is the case its destructor provides for.
    if (!m_overview) {
        m_overview = new CorvelProjectOverviewWindow(actions(), window() == this ? nullptr : window());
        m_overview->setState({m_snapshot, m_flags, m_snapshotRevision});
    }
    m_overview->show();
    m_overview->raise();
    m_overview->activateWindow();
}

void CorvelProjectStatusViewController::openProjectSettings()
{
    if (m_host) {
        m_host->openProjectSettings();
    }
}

#include "moc_CorvelProjectStatusViewController.cpp"
