/*
 * Puts the assistant panel in a tool window belonging to a project window and connects it to the
 * workspace. install() registers a menu command whose trigger calls showIn(), which finds or makes
 * the window, and the constructor sets the panel's three callbacks. One callback gathers context
 * for a request; the other two take a proposal through an approval step before applyEdit() or
 * runProjectAction() reaches the workspace. The workspace is held through a QPointer, since it can
 * go away during a coroutine or while an approval is open, and is tested again after such waits.
 */
#include "CorvelClassicAssistantHost.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelAssistantContextBuilder.h"
#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantReviewSheet.h"
#include "CorvelAssistantViewController.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelCommandModel.h"
#include "CorvelExecutionActivity.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kListedItems = 40;

// Compares standardized paths instead of the URLs, so two URLs that standardize to the same path
// count as one project.
bool sameProject(const QUrl& a, const QUrl& b)
{
    return CorvelAssistantFilePolicy::standardizedPath(a) == CorvelAssistantFilePolicy::standardizedPath(b);
}

}  // namespace

void CorvelClassicAssistantWindow::install()
{
    // Kept for the life of the process: a second call returns before add(), so the command is not
    // registered twice.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelCommandItem item;
    item.id = commandID;
    item.menuPath = {CorvelMenus::view, QStringLiteral("Tool Windows"), QStringLiteral("Project Systems")};
    item.group = CorvelMenuGroup::main;
    item.title = commandTitle;
    item.symbol = QStringLiteral("sparkles");
    item.isEnabled = [](const CorvelCommandContext& context) { return context.focusedWorkspace() != nullptr; };
    item.trigger = [](const CorvelCommandContext& context) {
        CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace();
        // The window is tested here as well, because isEnabled looks at the workspace alone.
        if (workspace && context.window) {
            showIn(context.window->window(), *workspace);
        }
    };
    CorvelCommandModel::shared().add({item});
}

CorvelClassicAssistantWindow* CorvelClassicAssistantWindow::showIn(QWidget* projectWindow,
                                                                 CorvelNativeWorkspaceModel& workspace)
{
    // The empty name matches a child of this type whatever its object name, and the
    // direct-children option keeps the search out of nested widgets. When a window is found, the
    // workspace argument goes unused: the window stays with the workspace it was made for.
    auto* window = projectWindow->findChild<CorvelClassicAssistantWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new CorvelClassicAssistantWindow(projectWindow, workspace);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The parent owns the window and destroys it along with itself. Closing the window merely hides
// it, as delete-on-close is not set, so the next showIn() finds the same panel again.
CorvelClassicAssistantWindow::CorvelClassicAssistantWindow(QWidget* projectWindow, CorvelNativeWorkspaceModel& workspace)
    : QWidget(projectWindow, Qt::Tool)
    , m_workspace(&workspace)
{
    setObjectName(QStringLiteral("classicAssistantWindow"));
    setWindowTitle(commandTitle + QStringLiteral(" — ") + QFileInfo(workspace.projectURL().toLocalFile()).fileName());
    resize(420, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new CorvelAssistantViewController(this);
    layout->addWidget(m_panel);
    QPointer<CorvelNativeWorkspaceModel> model = &workspace;
    // Captures a guarded pointer to the workspace and not the window, so a context request still
    // being awaited does not depend on this window.
    m_panel->onRequestContext = [model] { return workspaceContext(model); };
    m_panel->onReviewEdit = [this](const CorvelAssistantEditProposal& proposal) { reviewEdit(proposal); };
    m_panel->onReviewProjectAction = [this](const CorvelAssistantProjectActionProposal& proposal) {
        reviewProjectAction(proposal);
    };
}

QCoro::Task<std::optional<CorvelAssistantContext>> CorvelClassicAssistantWindow::workspaceContext(
    QPointer<CorvelNativeWorkspaceModel> workspace)
{
    // The workspace can be destroyed during a co_await, so it is tested here and again after each
    // one before it is used.
    if (!workspace) {
        co_return std::nullopt;
    }
    CorvelAssistantContext context;
    context.projectURL = workspace->projectURL();
    context.projectOverview = projectOverview(*workspace);
    const std::optional<QUrl> file = workspace->selectedFileURL();
    if (!file) {
        // With no file selected the context still carries the project and its overview.
        co_return context;
    }
    context.currentFileURL = *file;
    const auto text = co_await workspace->editorBridge().editorText();
    if (!workspace) {
        co_return std::nullopt;
    }
    if (text) {
        context.currentFileText = *text;
        const auto range = co_await workspace->editorBridge().selectedRange();
        if (!workspace) {
            co_return std::nullopt;
        }
        // The range is a start and a length, fetched in a later await than the text, so it is
        // checked against the text already held. In a text of 10 characters, (3, 4) selects
        // characters 3 to 6, while (8, 4) would end at 12 and is dropped. A length of 0, a bare
        // cursor, leaves selectedText unset.
        if (range && range->first >= 0 && range->second > 0 && range->first + range->second <= text->size()) {
            context.selectedText = text->mid(range->first, range->second);
        }
        co_return context;
    }
    // No editor text (a paged large file): the head of the file, read off the
    // window's thread; it is longer than the panel sends, so no edit is
    // offered for it.
    const QString path = CorvelAssistantFilePolicy::standardizedPath(*file);
    const std::optional<CorvelAssistantContextBuilder::FileText> head =
        co_await QtConcurrent::run([path] { return CorvelAssistantContextBuilder::readFileText(path); });
    if (!workspace) {
        co_return std::nullopt;
    }
    // If the read fails, the context keeps the file's URL without a text.
    if (head) {
        context.currentFileText = head->head;
    }
    co_return context;
}

QString CorvelClassicAssistantWindow::projectOverview(const CorvelNativeWorkspaceModel& workspace)
{
    const QString folder = CorvelAssistantFilePolicy::standardizedPath(workspace.projectURL());
    QStringList lines{QStringLiteral("Project: ") + QFileInfo(folder).fileName(), QStringLiteral("Folder: ") + folder};
    const QString target = workspace.activity().runTargetName();
    if (!target.isEmpty()) {
        lines.append(QStringLiteral("Run target: ") + target);
    }
    const QList<CorvelFileNode>& roots = workspace.tree().roots;
    // Top-level items come from the first root alone; a root without children adds no such line.
    if (!roots.isEmpty() && roots.first().children) {
        QStringList names;
        int shown = 0;
        for (const CorvelFileNode& node : *roots.first().children) {
            const QString name = node.name();
            // Dot names are skipped before counting, so they use up none of the limit.
            if (name.startsWith(u'.')) {
                continue;
            }
            // Tested before a name is added, so the ellipsis appears just when something was left
            // out: 40 visible items are listed in full, 41 give 40 names and "…".
            if (shown == kListedItems) {
                names.append(QStringLiteral("…"));
                break;
            }
            names.append(node.isDirectory ? name + u'/' : name);
            ++shown;
        }
        if (!names.isEmpty()) {
            lines.append(QStringLiteral("Top-level items: ") + names.join(QStringLiteral(", ")));
        }
    }
    return lines.join(u'\n');
}

void CorvelClassicAssistantWindow::reviewEdit(const CorvelAssistantEditProposal& proposal)
{
    // While an edit is being written, a new proposal is dropped and not queued.
    if (!m_workspace || m_applying) {
        return;
    }
    // A newer proposal replaces the one under review.
    if (m_reviewSheet) {
        m_reviewSheet->close();
    }
    QPointer<CorvelClassicAssistantWindow> self(this);
    // The callback keeps its own copy of the proposal and a guarded window pointer, since the
    // sheet is answered long after this method has returned.
    m_reviewSheet = CorvelAssistantReviewSheet::present(
        {proposal}, this,
        [self, proposal] {
            if (self) {
                self->applyEdit(proposal);
            }
        },
        [] {});
}

// Takes the proposal by value: the coroutine outlives the call, and a reference could dangle once
// it suspends.
QCoro::Task<> CorvelClassicAssistantWindow::applyEdit(CorvelAssistantEditProposal proposal)
{
    QPointer<CorvelClassicAssistantWindow> self(this);
    QPointer<CorvelNativeWorkspaceModel> workspace = m_workspace;
    // Tested again, because the state reviewEdit() saw may have changed while the sheet was open.
    if (!workspace || m_applying) {
        co_return;
    }
    m_applying = true;
    QList<CorvelAssistantEditProposal> reviewed{proposal};
    const auto applied = co_await CorvelAssistantWorkspace::applyAssistantEditProposal(*workspace, std::move(reviewed));
    // The window may have been destroyed during the await, so the member is written only through
    // self.
    if (self) {
        m_applying = false;
    }
    // The error goes to the workspace, so it is reported even if this window has gone.
    if (!applied && workspace) {
        workspace->setErrorMessage(applied.error().localizedDescription());
    }
}

void CorvelClassicAssistantWindow::reviewProjectAction(const CorvelAssistantProjectActionProposal& proposal)
{
    // Unlike an edit, a second action does not replace the first: it is ignored while an approval
    // is open. The guarded pointer turns null when the box deletes itself on closing, which lets
    // the next proposal in.
    if (!m_workspace || m_actionApproval) {
        return;
    }
    const QString title = CorvelAssistantViewController::projectActionTitle(proposal.action);
    const QString project = QFileInfo(CorvelAssistantFilePolicy::standardizedPath(proposal.projectURL)).fileName();
    auto* approval = new QMessageBox(QMessageBox::Question, QStringLiteral("Run Project Action?"),
                                     QStringLiteral("The assistant proposes “") + title + QStringLiteral("” for ") +
                                         project +
                                         QStringLiteral(". Corvel runs it with the project's usual checks; nothing "
                                                        "runs unless you approve."),
                                     QMessageBox::NoButton, this);
    approval->setObjectName(QStringLiteral("classicAssistantActionApproval"));
    // The text contains a title and a folder name; as plain text, markup characters in them are
    // shown literally.
    approval->setTextFormat(Qt::PlainText);
    QPushButton* run = approval->addButton(title, QMessageBox::AcceptRole);
    approval->addButton(QMessageBox::Cancel);
    approval->setDefaultButton(run);
    approval->setAttribute(Qt::WA_DeleteOnClose);
    approval->setWindowModality(Qt::WindowModal);
    QPointer<CorvelClassicAssistantWindow> self(this);
    // finished arrives however the box is closed, so the clicked button is compared: Cancel,
    // Escape or closing the box runs nothing.
    connect(approval, &QMessageBox::finished, this, [self, approval, run, proposal](int) {
        if (self && approval->clickedButton() == run) {
            self->runProjectAction(proposal);
        }
    });
    m_actionApproval = approval;
    // open() returns at once, leaving the answer to the finished handler above.
    approval->open();
}

void CorvelClassicAssistantWindow::runProjectAction(const CorvelAssistantProjectActionProposal& proposal)
{
    CorvelNativeWorkspaceModel* workspace = m_workspace;
    // A proposal is run only in the project it was made for.
    if (!workspace || !sameProject(proposal.projectURL, workspace->projectURL())) {
        return;
    }
    switch (proposal.action.kind) {
    case CorvelAssistantProjectAction::Kind::projectTask:
        // A task proposal that names no task, or names package, is ignored without a message.
        if (proposal.action.task && *proposal.action.task != CorvelProjectTask::package) {
            workspace->runProjectTask(*proposal.action.task);
        }
        break;
    case CorvelAssistantProjectAction::Kind::runActiveConfiguration:
        workspace->activity().runActiveConfiguration();
        break;
    case CorvelAssistantProjectAction::Kind::installProjectDependencies:
        workspace->projectSetup().installProjectDependencies();
        break;
    }
}

#include "moc_CorvelClassicAssistantHost.cpp"
