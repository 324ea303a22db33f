// The context menu of a row and its Git submenu, described afresh each time
// the menu opens; every entry acts on the row's node (or its folder) alone,
// except "Delete…", which takes the panel's action targets.
#include "CorvelProjectPanel.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigatorGit.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelToolWindowID.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The folder new items and pastes go into: the node itself, or a file's
// folder.
QUrl folderOf(const CorvelFileNode& node)
{
    // For a file, everything before the last slash is its folder: "/work/app/main.py" gives
    // "/work/app".
    return node.isDirectory ? node.url() : QUrl::fromLocalFile(node.path.left(node.path.lastIndexOf(u'/')));
}

}  // namespace

// Builds the rows from top to bottom. Labels and enabled states (the Paste state, the delete
// count, the Git change) are read while the menu is built, while the actions run later and look
// their objects up again. Without a model there is nothing to act on, so the list is empty.
QList<CorvelMenuRow> CorvelProjectPanel::contextMenu(const CorvelFileNode& node)
{
    if (!m_model) {
        return {};
    }
    const QPointer<CorvelProjectPanel> self(this);
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // Each entry runs after the menu has closed, when the panel or the
    // model may be gone.
    const auto onModel = [model](std::function<void(CorvelNativeWorkspaceModel&)> run) {
        // The weak pointer is tested at the moment of the click, so the handler can take a plain
        // reference and need not test it again.
        return [model, run = std::move(run)] {
            if (model) {
                run(*model);
            }
        };
    };
    // This wrapper checks the panel but not its model. A handler added here that uses m_model
    // needs its own check; the wrapper of the same name in gitSubmenu tests both.
    const auto onPanel = [self](std::function<void(CorvelProjectPanel&)> run) {
        return [self, run = std::move(run)] {
            if (self) {
                run(*self);
            }
        };
    };
    // The handlers capture copies of these values, not the node parameter by reference, because
    // they run after this call has returned.
    const QUrl url = node.url();
    const QString path = node.path;
    // Both URLs go through standardized() so that two spellings of the same folder compare equal.
    // The project folder itself gets no Cut, Copy, Rename, Duplicate or Delete entry, which keeps
    // the root from being moved or removed through this menu.
    const bool isProjectFolder = standardized(url) == standardized(m_model->projectURL());
    const QUrl folder = folderOf(node);

    QList<CorvelMenuRow> rows;
    rows.append(CorvelMenuRow::submenu(
        tr("New"), QStringLiteral("plus"),
        {CorvelMenuRow::item(tr("Python File"), QStringLiteral("doc.badge.plus"),
                             onPanel([node](CorvelProjectPanel& panel) {
                                 panel.beginNewItem(ProjectDialog::Kind::newPythonFile, node);
                             })),
         CorvelMenuRow::item(tr("File"), QStringLiteral("doc"), onPanel([node](CorvelProjectPanel& panel) {
                                 panel.beginNewItem(ProjectDialog::Kind::newFile, node);
                             })),
         CorvelMenuRow::separator(),
         CorvelMenuRow::item(tr("Directory"), QStringLiteral("folder"), onPanel([node](CorvelProjectPanel& panel) {
                                 panel.beginNewItem(ProjectDialog::Kind::newFolder, node);
                             }))}));
    rows.append(CorvelMenuRow::separator());
    if (!isProjectFolder) {
        // Cut and Copy share copyItem; the flag is true for Cut and false for Copy. Nothing is
        // moved until a later paste.
        rows.append(CorvelMenuRow::item(tr("Cut"), QStringLiteral("scissors"),
                                        onModel([url](CorvelNativeWorkspaceModel& m) { m.files().copyItem(url, true); })));
        rows.append(CorvelMenuRow::item(tr("Copy"), QStringLiteral("doc.on.doc"),
                                        onModel([url](CorvelNativeWorkspaceModel& m) { m.files().copyItem(url, false); })));
    }
    // Worked out now and captured as plain strings, so the two entries that copy them need no node
    // later. The path from the project root is instead left to copyRelativePath at the time of the
    // click.
    const QString absolutePath = pathKey(url);
    const QString fileName = CorvelFileURL::lastPathComponent(url);
    rows.append(CorvelMenuRow::submenu(
        tr("Copy Path/Reference…"), QStringLiteral("link"),
        {CorvelMenuRow::item(tr("Absolute Path"), {}, onModel([absolutePath](CorvelNativeWorkspaceModel& m) {
                                 m.files().copyTextToPasteboard(absolutePath);
                             })),
         CorvelMenuRow::item(tr("Path From Project Root"), {},
                             onModel([url](CorvelNativeWorkspaceModel& m) { m.files().copyRelativePath(url); })),
         CorvelMenuRow::item(tr("File Name"), {}, onModel([fileName](CorvelNativeWorkspaceModel& m) {
                                 m.files().copyTextToPasteboard(fileName);
                             }))}));
    // Enabled when the file clipboard holds an item at the time the menu opens. The target is the
    // folder worked out above, so pasting on a file puts the item beside it.
    rows.append(CorvelMenuRow::item(tr("Paste"), QStringLiteral("clipboard"),
                                    onModel([folder](CorvelNativeWorkspaceModel& m) { m.files().pasteItem(folder); }),
                                    m_model->files().clipboard().has_value()));
    if (!isProjectFolder) {
        rows.append(CorvelMenuRow::separator());
        // Choosing this just presents the question; the dialog carries the URL of the item to
        // rename.
        rows.append(CorvelMenuRow::item(tr("Rename…"), QStringLiteral("pencil"),
                                        onPanel([url](CorvelProjectPanel& panel) {
                                            ProjectDialog dialog;
                                            dialog.kind = ProjectDialog::Kind::rename;
                                            dialog.item = url;
                                            panel.presentDialog(dialog);
                                        })));
        rows.append(CorvelMenuRow::item(tr("Duplicate"), QStringLiteral("plus.square.on.square"),
                                        onModel([url](CorvelNativeWorkspaceModel& m) { m.files().duplicateItem(url); })));
        // Counted for the label alone: no target or one reads "Delete…", three read "Delete 3
        // Files…". The handler asks for the targets again, so the dialog lists what is selected
        // then, even if the count has changed since the menu opened.
        const qsizetype targets = actionTargets(node).size();
        rows.append(CorvelMenuRow::item(targets < 2 ? tr("Delete…") : tr("Delete %1 Files…").arg(targets),
                                        QStringLiteral("trash"), onPanel([node](CorvelProjectPanel& panel) {
                                            // The targets as they are when chosen.
                                            ProjectDialog dialog;
                                            // The trailing underscore is needed because delete is
                                            // a C++ keyword.
                                            dialog.kind = ProjectDialog::Kind::delete_;
                                            dialog.items = panel.actionTargets(node);
                                            panel.presentDialog(dialog);
                                        })));
    }
    rows.append(CorvelMenuRow::separator());
    // The reveal action uses neither the panel nor the model, so it captures the path alone and
    // goes without a guard.
    rows.append(CorvelMenuRow::submenu(
        tr("Open In"), QStringLiteral("arrow.up.forward.app"),
        {CorvelMenuRow::item(tr("File Manager"), QStringLiteral("folder"),
                             [absolutePath] { CorvelFileManagerReveal::reveal(absolutePath); })}));
    rows.append(CorvelMenuRow::submenu(tr("Share…"), QStringLiteral("square.and.arrow.up"), shareMenu(node)));
    // The submenu appears for files, and just when ".git" lies directly in the project folder.
    // QFileInfo::exists accepts a file as well as a directory, which matters because linked
    // worktrees and submodules have a ".git" file.
    const QString gitFolder = pathKey(m_model->projectURL()) + QStringLiteral("/.git");
    if (!node.isDirectory && QFileInfo::exists(gitFolder)) {
        rows.append(CorvelMenuRow::separator());
        rows.append(CorvelMenuRow::submenu(tr("Git"), QStringLiteral("arrow.triangle.branch"),
                                           gitSubmenu(CorvelNavigatorGit::change(*m_model, url), node)));
    }
    rows.append(CorvelMenuRow::item(tr("Reload from Disk"), QStringLiteral("arrow.clockwise"),
                                    onModel([url](CorvelNativeWorkspaceModel& m) { m.files().reloadItemFromDisk(url); })));
    return rows;
}

// The handlers hold copies of the URL and path and do not touch the panel, so they still work if
// it has gone by the time one is chosen.
QList<CorvelMenuRow> CorvelProjectPanel::shareMenu(const CorvelFileNode& node)
{
    const QUrl url = node.url();
    const QString path = node.path;
    QList<CorvelMenuRow> rows;
    rows.append(CorvelMenuRow::item(tr("Copy File"), QStringLiteral("doc.on.doc"), [url, path] {
        // A file manager pastes the URL list; a text field gets the path.
        auto* data = new QMimeData;
        data->setUrls({url});
        data->setText(path);
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    }));
    // Looked up each time the menu is built. Where the tool is not installed the entry is left out
    // instead of being shown disabled.
    const QString email = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!email.isEmpty()) {
        rows.append(CorvelMenuRow::item(tr("Email…"), QStringLiteral("envelope"), [email, path] {
            // An argument list, no shell: the path is one argument whatever it holds.
            QProcess::startDetached(email, {QStringLiteral("--attach"), path});
        }));
    }
    return rows;
}

// Offers one of three groups: the actions for a change, a save entry when unsaved edits may hide
// one, or a disabled label. The refresh entry follows in all three cases.
QList<CorvelMenuRow> CorvelProjectPanel::gitSubmenu(const std::optional<CorvelExternalHelperClient::GitChange>& change,
                                                    const CorvelFileNode& node)
{
    if (!m_model) {
        return {};
    }
    const QPointer<CorvelProjectPanel> self(this);
    // Stricter than the wrapper in contextMenu: the handlers below dereference m_model directly or
    // through panel methods that do not test it, so both the panel and its model must still exist.
    const auto onPanel = [self](std::function<void(CorvelProjectPanel&)> run) {
        return [self, run = std::move(run)] {
            if (self && self->m_model) {
                run(*self);
            }
        };
    };
    const CorvelNavigatorGit::Progress git = CorvelNavigatorGit::progress(*m_model);
    QList<CorvelMenuRow> rows;
    if (change) {
        // Copied out of the optional so that the handlers own their change and do not depend on
        // the caller's argument.
        const CorvelExternalHelperClient::GitChange entry = *change;
        rows.append(CorvelMenuRow::item(tr("Show Working Tree Diff"), QStringLiteral("arrow.left.arrow.right"),
                                        onPanel([entry](CorvelProjectPanel& panel) {
                                            CorvelNavigatorGit::openChange(*panel.m_model, entry);
                                        })));
        // Decides the label and icon as the menu opens. The handler toggles, so it flips whatever
        // the inclusion is when the entry is chosen.
        const bool included = CorvelNavigatorGit::isSelected(*m_model, entry.path);
        rows.append(CorvelMenuRow::item(included ? tr("Exclude from Commit") : tr("Include in Commit"),
                                        included ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                        onPanel([entry](CorvelProjectPanel& panel) {
                                            panel.toggleCommitInclusion(entry);
                                        })));
        rows.append(CorvelMenuRow::item(tr("Commit…"), QStringLiteral("checkmark.circle"),
                                        onPanel([entry](CorvelProjectPanel& panel) { panel.selectForCommit(entry); })));
        rows.append(CorvelMenuRow::separator());
        // Opens the confirmation dialog and discards nothing by itself. It is disabled if a Git
        // operation was running when the menu was built.
        rows.append(CorvelMenuRow::item(tr("Discard Changes…"), QStringLiteral("arrow.uturn.backward"),
                                        onPanel([entry](CorvelProjectPanel& panel) { panel.requestDiscard(entry); }),
                                        !git.operationInProgress));
    } else if (isSelected(node) && m_model->isDirty()) {
        // Git compares files on disk, so edits still held in the editor do not show up as a
        // change. This entry is offered for the selected row alone because the save it starts
        // writes the model's selected file.
        rows.append(CorvelMenuRow::item(tr("Save to Update Git Status"), QStringLiteral("square.and.arrow.down"),
                                        onPanel([](CorvelProjectPanel& panel) { panel.saveForGitStatus(); })));
    } else {
        // A label, not a button: shown, never chosen.
        rows.append(CorvelMenuRow::item(tr("No Uncommitted Changes"), QStringLiteral("checkmark.circle"), {}, false));
    }
    rows.append(CorvelMenuRow::separator());
    // Disabled while a status refresh is already running, so a second one is not started from
    // here.
    rows.append(CorvelMenuRow::item(tr("Refresh Git Status"), QStringLiteral("arrow.clockwise"),
                                    onPanel([](CorvelProjectPanel& panel) { CorvelNavigatorGit::refreshStatus(*panel.m_model); }),
                                    !git.statusRefreshing));
    return rows;
}

// A file in conflict keeps its present inclusion; the click is ignored. The caller must make sure
// that m_model is set, as the wrapper in gitSubmenu does.
void CorvelProjectPanel::toggleCommitInclusion(const CorvelExternalHelperClient::GitChange& change)
{
    if (change.isConflict()) {
        return;
    }
    CorvelNavigatorGit::toggleSelected(*m_model, change.path);
}

// Sets the selection to true instead of toggling it, so a file that is already included stays
// included. The commit tool window is shown afterwards, with the file already selected.
void CorvelProjectPanel::selectForCommit(const CorvelExternalHelperClient::GitChange& change)
{
    CorvelNavigatorGit::setSelected(*m_model, change.path, true);
    m_model->showToolWindow(CorvelToolWindowID::commit);
}

// The change travels inside the dialog, so the answer applies to the file the menu was opened on
// even if the selection moves meanwhile.
void CorvelProjectPanel::requestDiscard(const CorvelExternalHelperClient::GitChange& change)
{
    ProjectDialog dialog;
    dialog.kind = ProjectDialog::Kind::discardGit;
    dialog.change = change;
    presentDialog(dialog);
}

void CorvelProjectPanel::saveForGitStatus()
{
    // Not waited for: the save reloads the tree and marks the status stale.
    m_model->saveSelectedFile(false);
}
