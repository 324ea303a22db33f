#include "CorvelWorkspaceWindow.h"

#include "CorvelExecutionActivity.h"
#include "CorvelLaunchTrace.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelDebugController.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelProjectPanel.h"
#include "CorvelProjectSceneModel.h"
#include "CorvelProjectWindowCloseCoordinator.h"
#include "CorvelRunController.h"
#include "CorvelRunSurface.h"
#include "CorvelTestingController.h"
#include "CorvelCentralLayout.h"
#include "CorvelEditorColumnContent.h"
#include "CorvelFileURL.h"
#include "CorvelFindPanel.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeStatusBar.h"
#include "CorvelNativeTabBar.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceToolbar.h"
#include "CorvelWorkspaceViewFactories.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceWindowActions.h"
#include "CorvelMenuBar.h"
#include "CorvelWorkspaceTasks.h"
#include "CorvelWorkspaceProjectStatus.h"
#include "CorvelWindowFrame.h"
#include "CorvelWebEngineModule.h"
#include "KoLogger.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QTimer>

CorvelWorkspaceWindow::CorvelWorkspaceWindow(const QUrl& projectURL, QWidget* parent)
    : QMainWindow(parent)
    , m_scene(std::make_unique<CorvelProjectSceneModel>(projectURL))
    , m_model(&m_scene->workspace())
{
    setObjectName(QStringLiteral("workspaceWindow"));
    CorvelLaunchTrace::step("project window: scene model");
    installProjectPanel();
    CorvelFindPanel::install();

    CorvelThemeManager& theme = CorvelThemeManager::shared();
    m_view = new CorvelNativeWorkspaceView(*m_model);
    const CorvelWorkspaceLayoutState& layout = m_model->layout();
    auto* dock = new CorvelNativeResultsDock(*m_model, CorvelWorkspacePanelVisibilityStore::shared(), m_view->ink(),
                                             layout.resultsSurface.value_or(layout.lastResultsSurface),
                                             CorvelPanelDisplayMode::docked);
    m_resultsDock = dock;
    connect(&theme, &CorvelThemeManager::selectedThemeChanged, this, [this, dock] {
        if (m_editor)
            m_editor->setPalette(CorvelThemeManager::shared().palette());
        dock->setInk(m_view->ink());
        m_tabBar->setInk(m_view->ink());
        m_statusBar->setInk(m_view->ink());
    });
    CorvelLaunchTrace::step("project window: view and results dock");
    m_tabBar = new CorvelNativeTabBar(*m_model, m_view->ink());
    m_view->centralLayout()->setTabBar(m_tabBar);
    buildEditorColumn();
    CorvelLaunchTrace::step("project window: editor column");
    // The engine changes only after every dirty window saved its file.
    connect(&CorvelEditorEngineManager::shared(), &CorvelEditorEngineManager::selectedEngineChanged, this,
            &CorvelWorkspaceWindow::buildEditorColumn);
    m_statusBar = new CorvelNativeStatusBar(*m_model, m_view->ink());
    m_view->statusBarSlot()->layout()->addWidget(m_statusBar);
    // The project status strip stands above the status bar.
    CorvelWorkspaceProjectStatusHost::attach(*m_model, qobject_cast<QBoxLayout*>(m_view->statusBarSlot()->layout()));
    m_view->centralLayout()->setResultsDock(dock);
    CorvelLaunchTrace::step("project window: status bar and strip");
    buildToolBar();
    // The window's actions and the toolbar's, each calling the model.
    CorvelWorkspaceWindowActions::install(this, *m_model, m_view);
    setCentralWidget(m_view);
    // The application's menus, acting on this window's workspace.
    CorvelLaunchTrace::step("project window: toolbar and actions");
    // Titles now, the menus once the first frame is painted (or a key or menu asks sooner).
    CorvelMenuBarHost::attach(this, m_model, CorvelMenuBar::Filling::afterFirstFrame);
    CorvelLaunchTrace::step("project window: menus");
    resize(kDefaultWidth, kDefaultHeight);
    // Where this project's window was last, within the screen.
    CorvelWindowFrame::keep(this, CorvelWindowFrame::projectKey(m_scene->projectURL()));
    // Unsaved edits are asked about before the close reaches closeEvent().
    m_scene->windowCloseCoordinator().attach(this);

    // The open file and its unsaved state show in the tab bar, not here.
    setWindowTitle(CorvelFileURL::lastPathComponent(m_scene->projectURL()));
}

void CorvelWorkspaceWindow::buildEditorColumn()
{
    // The column and editor being replaced live on until their deletion
    // runs: they stop following the model now, or the next change of it
    // would hand the bridge back to their engine and reload their page.
    for (CorvelEditorColumnContent* old : m_view->centralLayout()->findChildren<CorvelEditorColumnContent*>()) {
        disconnect(m_model, nullptr, old, nullptr);
        for (QObject* part : old->findChildren<QObject*>()) {
            disconnect(m_model, nullptr, part, nullptr);
        }
    }
    // The bridge reaches the engine on screen only (for saving, among others).
    const CorvelEditorEngine engine = CorvelEditorEngineManager::shared().selectedEngine();
    m_model->editorBridge().setActiveEngine(engine);
    QWidget* editor = nullptr;
    m_editor = nullptr;
    m_webEditor = nullptr;
    const CorvelWebEngineViews* views = engine == CorvelEditorEngine::ace ? CorvelWebEngineModule::views() : nullptr;
    if (views) {
        m_webEditor = views->makeWebEditor(*m_model);
        editor = m_webEditor;
    } else {
        // Without the web engine's module the native editor shows the files, and the user is told once.
        if (engine == CorvelEditorEngine::ace) {
            m_model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
            tellWebEditorUnavailable();
        }
        m_editor = new CorvelNativeTextEditor(m_model);
        m_editor->setDark(true);
        m_editor->setPalette(CorvelThemeManager::shared().palette());
        editor = m_editor;
    }
    // The old column goes with the old editor in it.
    m_view->centralLayout()->setEditorContent(new CorvelEditorColumnContent(*m_model, editor, m_view->ink()));
}

void CorvelWorkspaceWindow::tellWebEditorUnavailable()
{
    static bool told = false;
    if (told)
        return;
    told = true;
    ALog.generic_log(QStringLiteral("[WebEditor] ") + CorvelWebEngineModule::loadError(), kolog_level::error);
    // Once the window is on screen, as a sheet of it.
    QTimer::singleShot(0, this, [this] {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvel"),
                                      QStringLiteral("The web editor could not be loaded."), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("webEditorUnavailableAlert"));
        alert->setInformativeText(CorvelWebEngineModule::loadError() +
                                  QStringLiteral(" Files open in the native editor instead."));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    });
}

void CorvelWorkspaceWindow::installProjectPanel()
{
    // The project panel, on its card in the left column and in the project
    // panel's own window; views registered before it come first.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::project, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelProjectPanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

CorvelProjectPanel* CorvelWorkspaceWindow::navigator() const
{
    return m_view->findChild<CorvelProjectPanel*>();
}

CorvelRunSurface* CorvelWorkspaceWindow::runSurface() const
{
    return m_resultsDock->runSurface();
}

void CorvelWorkspaceWindow::setExternalChangeCheckInterval(int milliseconds)
{
    m_view->setExternalChangeCheckInterval(milliseconds);
}

CorvelWorkspaceWindow::~CorvelWorkspaceWindow()
{
    if (!m_tornDown)
        tearDown();
    // The views go before the model they show; a task the menus started
    // keeps the model until it ends.
    delete m_view;
    CorvelWorkspaceTasks::release(m_scene->releaseWorkspace());
}

void CorvelWorkspaceWindow::tearDown()
{
    m_tornDown = true;
    CorvelWorkspaceWindowActions::tearDown(*m_model);
    Q_EMIT tornDown();
}

void CorvelWorkspaceWindow::closeEvent(QCloseEvent* event)
{
    // Reached once the close coordinator let the close through.
    if (!m_tornDown)
        tearDown();
    event->accept();
}

void CorvelWorkspaceWindow::closeWithoutAsking()
{
    m_scene->windowCloseCoordinator().closeWithoutAsking();
}

void CorvelWorkspaceWindow::buildToolBar()
{
    // The project window's toolbar: project, Git and run menus, run/stop and
    // debug. Run and Stop stay window actions too, for their keys (saving and
    // finding are the menus').
    auto* toolbar = new CorvelWorkspaceToolbar(*m_model, m_view->ink());
    m_view->toolbarSlot()->addWidget(toolbar, 1);
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, toolbar,
            [this, toolbar] { toolbar->setInk(m_view->ink()); });
    QPointer<CorvelNativeWorkspaceModel> model = m_model;

    m_runAction = new QAction(tr("Run"), this);
    addAction(m_runAction);
    m_runAction->setShortcut(CorvelRunSurface::runShortcut());
    connect(m_runAction, &QAction::triggered, this, [model] {
        if (model)
            model->runs().runActiveConfiguration();
    });
    m_stopAction = new QAction(tr("Stop"), this);
    addAction(m_stopAction);
    m_stopAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(m_stopAction, &QAction::triggered, this, [model] {
        if (model)
            model->activity().stopActiveExecution();
    });
    const auto refresh = [this] {
        m_runAction->setEnabled(m_model->runs().canRun() && !m_model->activity().hasActiveExecution());
        m_runAction->setToolTip(tr("Run %1").arg(m_model->runs().runTargetName()));
        m_stopAction->setEnabled(m_model->activity().hasActiveExecution());
    };
    // Run turns into Stop while a script, a test run or the debugger is active.
    connect(&m_model->runs(), &CorvelRunController::changed, this, refresh);
    connect(m_model, &CorvelNativeWorkspaceModel::documentsChanged, this, refresh);
    connect(&m_model->testing(), &CorvelTestingController::changed, this, refresh);
    connect(&m_model->debugging(), &CorvelDebugController::changed, this, refresh);
    connect(&m_model->terminals(), &CorvelTerminalController::changed, this, refresh);
    refresh();
}

#include "moc_CorvelWorkspaceWindow.cpp"
