// The panel's dialogs: creating, renaming, trashing and discarding after a
// name or a confirmation. The model checks the names and reports refusals.
#include "CorvelProjectPanelDialogs.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigatorGit.h"
#include "CorvelProjectFileOperations.h"

#include <QLineEdit>

namespace CorvelProjectPanelDialogs {

using Dialog = CorvelProjectPanel::ProjectDialog;
using Role = CorvelAlertDescriptor::Role;

// Builds the alert's text and buttons from the dialog's kind alone. Both helpers put Cancel at
// index 0 and the action at index 1, and answerDialog acts only on answer 1, so the button order
// must not change.
CorvelAlertDescriptor descriptor(const std::optional<Dialog>& dialog)
{
    // The kind orders only the window's own alerts; these stand apart.
    CorvelAlertDescriptor alert{CorvelAlertDescriptor::Kind::error, {}, {}, {}, 0, std::nullopt};
    const auto ask = [&](const QString& title, const QString& placeholder, const QString& message,
                         const QString& action) {
        alert.title = title;
        alert.textFieldPlaceholder = placeholder;
        alert.message = message;
        alert.buttons = {{QObject::tr("Cancel"), Role::cancel}, {action, Role::plain}};
        // Index 1 is the action, so Return accepts the typed name.
        alert.defaultButton = 1;
    };
    const auto confirm = [&](const QString& title, const QString& message, const QString& action) {
        alert.title = title;
        alert.message = message;
        // A destructive button is never the default: Return cancels.
        alert.buttons = {{QObject::tr("Cancel"), Role::cancel}, {action, Role::destructive}};
        alert.defaultButton = 0;
    };
    // With no question pending, dialogTitle gives "Project" and dialogMessage an empty string. The
    // lone button has index 0, which answerDialog never takes as consent.
    if (!dialog) {
        alert.title = QObject::tr("Project");
        alert.buttons = {{QObject::tr("OK"), Role::cancel}};
        return alert;
    }
    switch (dialog->kind) {
    case Dialog::Kind::newPythonFile:
        ask(QObject::tr("New Python File"), QObject::tr("Python file name"), QObject::tr("Enter the Python file name."),
            QObject::tr("Create"));
        break;
    case Dialog::Kind::newFile:
        ask(QObject::tr("New File"), QObject::tr("File name"), QObject::tr("Enter the file name."),
            QObject::tr("Create"));
        break;
    case Dialog::Kind::newFolder:
        ask(QObject::tr("New Folder"), QObject::tr("Folder name"), QObject::tr("Enter the folder name."),
            QObject::tr("Create"));
        break;
    case Dialog::Kind::rename:
        ask(QObject::tr("Rename Item"), QObject::tr("New name"), QObject::tr("Enter the new name."),
            QObject::tr("Rename"));
        break;
    case Dialog::Kind::delete_: {
        const qsizetype count = dialog->items.size();
        // Only a single item is named, and first() needs that one entry. Three items give "Move 3
        // Files to Trash?" instead.
        if (count == 1) {
            confirm(QObject::tr("Move to Trash?"),
                    QStringLiteral("“") + CorvelFileURL::lastPathComponent(dialog->items.first()) +
                        QObject::tr("” will be moved to the Trash."),
                    QObject::tr("Move to Trash"));
        } else {
            confirm(QObject::tr("Move %1 Files to Trash?").arg(count),
                    QObject::tr("%1 selected files will be moved to the Trash.").arg(count), QObject::tr("Move to Trash"));
        }
        break;
    }
    case Dialog::Kind::discardGit: {
        // Shows the last path part: for "src/ui/a.cpp" the last slash is at 6, so mid(7) gives
        // "a.cpp". Without a slash lastIndexOf returns -1 and mid(0) keeps the whole path. Without
        // a change the name is empty.
        const QString path = dialog->change ? dialog->change->path : QString();
        confirm(QObject::tr("Discard Changes?"),
                QObject::tr("All uncommitted changes to “") + path.mid(path.lastIndexOf(u'/') + 1) +
                    QObject::tr("” will be permanently discarded."),
                QObject::tr("Discard Changes"));
        break;
    }
    }
    return alert;
}

// The text put into the name field before the user types. Rename starts from the item's current
// name; the two confirmations ask for no name and get an empty string.
QString defaultName(const Dialog& dialog)
{
    switch (dialog.kind) {
    case Dialog::Kind::newPythonFile:
        return QStringLiteral("untitled.py");
    case Dialog::Kind::newFile:
        return QStringLiteral("untitled");
    case Dialog::Kind::newFolder:
        return QStringLiteral("New Folder");
    case Dialog::Kind::rename:
        return CorvelFileURL::lastPathComponent(dialog.item);
    case Dialog::Kind::delete_:
    case Dialog::Kind::discardGit:
        break;
    }
    return {};
}

}  // namespace CorvelProjectPanelDialogs

void CorvelProjectPanel::presentDialog(const ProjectDialog& dialog)
{
    // Name and question must both be stored before showDialog, which reads them to fill the
    // window.
    m_projectDialogName = CorvelProjectPanelDialogs::defaultName(dialog);
    m_projectDialog = dialog;
    showDialog();
}

void CorvelProjectPanel::beginNewItem(ProjectDialog::Kind kind, const CorvelFileNode& node)
{
    ProjectDialog dialog;
    dialog.kind = kind;
    // A file's new sibling goes into its parent: "/p/src/a.py" is cut at the last slash to
    // "/p/src".
    dialog.folder = node.isDirectory ? node.url() : QUrl::fromLocalFile(node.path.left(node.path.lastIndexOf(u'/')));
    presentDialog(dialog);
}

QString CorvelProjectPanel::dialogTitle() const
{
    return CorvelProjectPanelDialogs::descriptor(m_projectDialog).title;
}

QString CorvelProjectPanel::dialogMessage() const
{
    return CorvelProjectPanelDialogs::descriptor(m_projectDialog).message;
}

void CorvelProjectPanel::showDialog()
{
    // Disconnecting comes before dismissing. Otherwise the old window's finished signal could run
    // answerDialog and clear the question just stored in m_projectDialog.
    if (m_dialogWindow) {
        // One question at a time: the one on screen closes unanswered.
        m_dialogWindow->disconnect(this);
        m_dialogWindow->dismiss();
    }
    auto* dialog = new CorvelAlertDialog(CorvelProjectPanelDialogs::descriptor(m_projectDialog), this);
    dialog->setObjectName(QStringLiteral("projectPanelDialog"));
    m_dialogWindow = dialog;
    if (QLineEdit* field = dialog->textField()) {
        field->setText(m_projectDialogName);
        field->selectAll();
        // Each edit is copied to the panel, so the finished handler below passes on the latest
        // text.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_projectDialogName = text; });
    }
    connect(dialog, &QDialog::finished, this, [this, dialog] { answerDialog(dialog->answer(), m_projectDialogName); });
    // open() returns at once; the answer arrives later through finished.
    dialog->open();
}

void CorvelProjectPanel::answerDialog(std::optional<int> answer, const QString& name)
{
    // The question is taken out of the member before anything acts on it, so cancelling clears it
    // too and the model calls below work on a local copy.
    const std::optional<ProjectDialog> dialog = std::exchange(m_projectDialog, std::nullopt);
    m_dialogWindow = nullptr;
    // An empty answer also compares unequal to 1, so closing without a choice does nothing.
    // m_model is a QPointer and turns null if the model is destroyed while the dialog is open.
    if (!dialog || answer != 1 || !m_model) {
        return;
    }
    switch (dialog->kind) {
    case ProjectDialog::Kind::newPythonFile:
    case ProjectDialog::Kind::newFile:
        // Both file kinds take the same path: the Python kind differs only in its wording and
        // preset name. No suffix is added here, so "notes" is passed on as "notes".
        m_model->files().createItem(dialog->folder, name, false);
        break;
    case ProjectDialog::Kind::newFolder:
        m_model->files().createItem(dialog->folder, name, true);
        break;
    case ProjectDialog::Kind::rename:
        m_model->files().renameItem(dialog->item, name);
        break;
    case ProjectDialog::Kind::delete_:
        m_model->files().moveItemsToTrash(dialog->items);
        // Whether or not anything moved; a selected folder stays selected.
        m_selectedFileURLs.reset();
        m_selectionAnchorURL.reset();
        // Repaints the list so the cleared selection shows; the rows themselves are not rebuilt
        // here.
        m_list->viewport()->update();
        break;
    case ProjectDialog::Kind::discardGit:
        if (dialog->change) {
            CorvelNavigatorGit::discardChanges(*m_model, dialog->change->path, dialog->change->originalPath);
        }
        break;
    }
}
