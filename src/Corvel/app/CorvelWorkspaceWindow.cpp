#include "CorvelWorkspaceWindow.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNavigator.h"
#include "CorvelRunSurface.h"
#include "CorvelCentralLayout.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelSurface.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

namespace {

// A window-modal question about `file` (its name, or "The open file"), which
// deletes itself once answered.
QMessageBox* fileQuestion(QWidget* window, const QString& objectName, const QString& title, const QUrl& file,
                          const QString& sentence)
{
    const QString name = file.fileName().isEmpty() ? QObject::tr("The open file") : file.fileName();
    auto* box = new QMessageBox(QMessageBox::Warning, title, name + sentence, QMessageBox::NoButton, window);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

}  // namespace

CorvelWorkspaceWindow::CorvelWorkspaceWindow(const QUrl& projectURL, QWidget* parent)
    : QMainWindow(parent)
    , m_model(std::make_unique<CorvelNativeWorkspaceModel>(projectURL))
{
    setObjectName(QStringLiteral("workspaceWindow"));
    m_navigator = new CorvelProjectNavigator(*m_model);

    CorvelThemeManager& theme = CorvelThemeManager::shared();
    // This window edits with the native editor only: the bridge must reach it
    // (for saving, among others), not a web editor that is not there.
    m_model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
    m_view = new CorvelNativeWorkspaceView(*m_model);
    m_editor = new CorvelNativeTextEditor(m_model.get());
    m_editor->setDark(true);
    m_editor->setPalette(theme.palette());
    m_runSurface = new CorvelRunSurface(m_model.get(), m_view->ink());
    // Today's navigator and Run surface stand in for the left panel and the
    // results dock.
    auto* dock = new CorvelWorkspacePanelSurface(m_view->ink());
    dock->setContent(m_runSurface);
    connect(&theme, &CorvelThemeManager::selectedThemeChanged, this, [this, dock] {
        m_editor->setPalette(CorvelThemeManager::shared().palette());
        dock->setInk(m_view->ink());
    });
    m_view->centralLayout()->setLeftPanel(CorvelLeftSlot::top, m_navigator);
    m_view->centralLayout()->setEditorContent(m_editor);
    m_view->centralLayout()->setResultsDock(dock);
    buildToolBar();
    setCentralWidget(m_view);
    resize(1200, 800);

    connect(m_model.get(), &CorvelNativeWorkspaceModel::promptsChanged, this, &CorvelWorkspaceWindow::showErrorMessage);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::promptsChanged, this,
            &CorvelWorkspaceWindow::showUnsavedChangesQuestion);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::promptsChanged, this,
            &CorvelWorkspaceWindow::showExternalChangeQuestion);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelWorkspaceWindow::updateTitle);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::editorChanged, this, &CorvelWorkspaceWindow::updateTitle);
    updateTitle();
}

void CorvelWorkspaceWindow::setExternalChangeCheckInterval(int milliseconds)
{
    m_view->setExternalChangeCheckInterval(milliseconds);
}

CorvelWorkspaceWindow::~CorvelWorkspaceWindow()
{
    if (!m_tornDown)
        m_model->tearDown();
}

void CorvelWorkspaceWindow::closeEvent(QCloseEvent* event)
{
    if (!m_tornDown) {
        // Unsaved edits are asked about first; the answer closes the window
        // again (through here) when it may close.
        const QPointer<CorvelWorkspaceWindow> self(this);
        if (!m_model->shouldCloseWindow([self] {
                if (self)
                    self->close();
            })) {
            event->ignore();
            return;
        }
        m_tornDown = true;
        m_model->tearDown();
    }
    event->accept();
}

void CorvelWorkspaceWindow::buildToolBar()
{
    auto* bar = new QToolBar(tr("Run"));
    bar->setObjectName(QStringLiteral("runToolBar"));
    m_view->toolbarSlot()->addWidget(bar);
    m_view->toolbarSlot()->addStretch(1);
    QPointer<CorvelNativeWorkspaceModel> model = m_model.get();

    m_runAction = bar->addAction(tr("Run"));
    m_runAction->setShortcut(CorvelRunSurface::runShortcut());
    connect(m_runAction, &QAction::triggered, this, [model] {
        if (model)
            model->runActiveConfiguration();
    });
    m_stopAction = bar->addAction(tr("Stop"));
    m_stopAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(m_stopAction, &QAction::triggered, this, [model] {
        if (model)
            model->stopActiveExecution();
    });
    QAction* save = new QAction(tr("Save"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [model] {
        if (model)
            model->saveSelectedFile(false);
    });
    addAction(save);

    // The editor's find bar, through the editor commands (the desktop's
    // standard keys for each).
    const std::pair<QKeySequence::StandardKey, const char*> findCommands[] = {
        {QKeySequence::Find, "find"},
        {QKeySequence::FindNext, "findnext"},
        {QKeySequence::FindPrevious, "findprevious"},
        {QKeySequence::Replace, "replace"},
    };
    for (const auto& [key, command] : findCommands) {
        auto* find = new QAction(this);
        find->setShortcut(key);
        const QString name = QString::fromLatin1(command);
        connect(find, &QAction::triggered, this, [model, name] {
            if (model)
                model->editorBridge().runEditorCommand(name);
        });
        addAction(find);
    }

    const auto refresh = [this] {
        m_runAction->setEnabled(m_model->canRun() && !m_model->hasActiveExecution());
        m_runAction->setToolTip(tr("Run %1").arg(m_model->runTargetName()));
        m_stopAction->setEnabled(m_model->hasActiveExecution());
    };
    // Run turns into Stop while a script, a test run or the debugger is active.
    connect(m_model.get(), &CorvelNativeWorkspaceModel::runChanged, this, refresh);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::documentsChanged, this, refresh);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::testingChanged, this, refresh);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::marksChanged, this, refresh);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::terminalStateChanged, this, refresh);
    refresh();
}

void CorvelWorkspaceWindow::showErrorMessage()
{
    const std::optional<QString> message = m_model->errorMessage();
    if (!message || message->isEmpty())
        return;
    // Clear first so the alert is shown once per message.
    m_model->setErrorMessage(std::nullopt);
    // Window-modal, without a nested event loop: the model goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), *message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CorvelWorkspaceWindow::showUnsavedChangesQuestion()
{
    const std::optional<QUrl> asked = m_model->prompts().unsavedChangesConfirmationURL;
    if (!asked) {
        // The question was settled elsewhere: nothing is left to answer.
        if (m_unsavedChangesQuestion)
            m_unsavedChangesQuestion->close();
        return;
    }
    if (m_unsavedChangesQuestion)
        return;
    QMessageBox* box = fileQuestion(this, QStringLiteral("unsavedChangesQuestion"), tr("Save Changes?"), *asked,
                                    tr(" has unsaved changes. If you don't save, your changes will be lost."));
    QPushButton* save = box->addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box->addButton(tr("Don't Save"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    m_unsavedChangesQuestion = box;

    const QPointer<CorvelNativeWorkspaceModel> model = m_model.get();
    // Every way the question closes takes the parked action; only Save and
    // Don't Save let it go on (Cancel, Escape and the close button drop it).
    connect(box, &QMessageBox::finished, this, [this, model, box, save, discard] {
        // Gone once answered: the next question is a box of its own.
        if (m_unsavedChangesQuestion == box)
            m_unsavedChangesQuestion = nullptr;
        if (!model)
            return;
        const QAbstractButton* clicked = box->clickedButton();
        CorvelNativeWorkspaceModel::Action action = model->takeUnsavedChangesContinuation();
        if (!action)
            return;
        if (clicked == save) {
            model->saveThenContinue(std::move(action));
        } else if (clicked == discard) {
            model->setDirty(false);
            action();
        }
    });
    box->open();
}

void CorvelWorkspaceWindow::showExternalChangeQuestion()
{
    const std::optional<QUrl> asked = m_model->prompts().externalChangeConfirmationURL;
    if (!asked) {
        if (m_externalChangeQuestion)
            m_externalChangeQuestion->close();
        return;
    }
    if (m_externalChangeQuestion)
        return;
    QMessageBox* box = fileQuestion(this, QStringLiteral("externalChangeQuestion"), tr("File Changed on Disk"), *asked,
                                    tr(" was changed on disk while it has unsaved changes."));
    QPushButton* overwrite = box->addButton(tr("Overwrite"), QMessageBox::AcceptRole);
    QPushButton* reload = box->addButton(tr("Reload from Disk"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
    m_externalChangeQuestion = box;

    const QPointer<CorvelNativeWorkspaceModel> model = m_model.get();
    connect(box, &QMessageBox::finished, this, [this, model, box, overwrite, reload] {
        if (m_externalChangeQuestion == box)
            m_externalChangeQuestion = nullptr;
        if (!model)
            return;
        const QAbstractButton* clicked = box->clickedButton();
        if (clicked == overwrite) {
            if (const std::optional<QUrl> file = model->takeExternalChangeConfirmation())
                model->saveFile(*file);
        } else if (clicked == reload) {
            model->reloadAfterExternalChange();
        } else {
            model->updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.externalChangeConfirmationURL.reset(); });
        }
    });
    box->open();
}

void CorvelWorkspaceWindow::updateTitle()
{
    const QString project = m_model->projectURL().fileName();
    const QString file = m_model->selectedFileDisplayName();
    setWindowTitle(QStringLiteral("%1 — %2%3").arg(project, file, m_model->isDirty() ? QStringLiteral(" •") : QString()));
}

#include "moc_CorvelWorkspaceWindow.cpp"
