#include "CorvelWorkspaceWindow.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNavigator.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

CorvelWorkspaceWindow::CorvelWorkspaceWindow(const QUrl& projectURL, QWidget* parent)
    : QMainWindow(parent)
    , m_model(std::make_unique<CorvelNativeWorkspaceModel>(projectURL))
{
    setObjectName(QStringLiteral("workspaceWindow"));
    m_navigator = new CorvelProjectNavigator(*m_model);

    m_editorSplit = new QSplitter(Qt::Vertical);
    auto* editorPlaceholder = new QLabel(tr("Choose a file in the project."));
    editorPlaceholder->setAlignment(Qt::AlignCenter);
    m_editorSplit->addWidget(editorPlaceholder);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_navigator);
    split->addWidget(m_editorSplit);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 900});
    setCentralWidget(split);
    resize(1200, 800);

    connect(m_model.get(), &CorvelNativeWorkspaceModel::promptsChanged, this, &CorvelWorkspaceWindow::showErrorMessage);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelWorkspaceWindow::updateTitle);
    connect(m_model.get(), &CorvelNativeWorkspaceModel::editorChanged, this, &CorvelWorkspaceWindow::updateTitle);
    updateTitle();
    m_model->activate();
}

CorvelWorkspaceWindow::~CorvelWorkspaceWindow()
{
    if (!m_tornDown)
        m_model->tearDown();
}

void CorvelWorkspaceWindow::closeEvent(QCloseEvent* event)
{
    if (!m_tornDown) {
        m_tornDown = true;
        m_model->tearDown();
    }
    event->accept();
}

void CorvelWorkspaceWindow::changeEvent(QEvent* event)
{
    // The window that comes to the front is the active workspace.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_tornDown)
        m_model->activate();
    QMainWindow::changeEvent(event);
}

void CorvelWorkspaceWindow::showErrorMessage()
{
    const std::optional<QString> message = m_model->errorMessage();
    if (!message || message->isEmpty())
        return;
    // Clear first so the alert is shown once per message.
    m_model->setErrorMessage(std::nullopt);
    const QString text = *message;
    QTimer::singleShot(0, this, [this, text] { QMessageBox::warning(this, windowTitle(), text); });
}

void CorvelWorkspaceWindow::updateTitle()
{
    const QString project = m_model->projectURL().fileName();
    const QString file = m_model->selectedFileDisplayName();
    setWindowTitle(QStringLiteral("%1 — %2%3").arg(project, file, m_model->isDirty() ? QStringLiteral(" •") : QString()));
}
