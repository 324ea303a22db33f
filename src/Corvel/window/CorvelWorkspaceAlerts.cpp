/*
 * Turns the workspace model's open questions into window-modal alerts, one at a time, and hands
 * the answers back to the model. A change signal from the model or its git controller runs
 * refresh(), which finds the first kind that is due, has describe() build its text and buttons,
 * and opens a dialog. Closing the dialog passes the index of the chosen button to answer() and
 * queues another refresh(), so waiting questions follow one another. Buttons are known by index
 * alone: the lists in describe() and the tests in answer() and updateBranchAlert() have to change
 * together.
 */
#include "CorvelWorkspaceAlerts.h"

#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Kind = CorvelAlertDescriptor::Kind;
using Role = CorvelAlertDescriptor::Role;

// The branch prompt comes last: a refused Create keeps it asked, and the
// reason (an error) is shown first, the prompt again after it.
constexpr Kind kKinds[] = {Kind::fileChangedByGit, Kind::discardUnsavedChanges, Kind::fileChangedOnDisk,
                           Kind::saveChanges,      Kind::error,                 Kind::createGitBranch};

// The name that begins a message, hence the capital in the fallback. A URL without a last path
// part counts as nameless too: /p/a.py gives "a.py", /p/ gives "The open file".
QString fileName(const std::optional<QUrl>& url)
{
    const QString name = url ? url->fileName() : QString();
    return name.isEmpty() ? QObject::tr("The open file") : name;
}

CorvelAlertDescriptor describe(Kind kind, const CorvelWorkspacePromptState& prompts,
                               const CorvelWorkspaceVersionControlState& versionControl)
{
    switch (kind) {
    case Kind::createGitBranch:
        return {kind,
                QObject::tr("Create Git Branch"),
                QObject::tr("Create a branch from ") + versionControl.gitBranch + QObject::tr(" and switch to it."),
                {{QObject::tr("Cancel"), Role::cancel}, {QObject::tr("Create"), Role::plain}},
                1,
                QObject::tr("Branch name")};
    case Kind::fileChangedByGit: {
        // This name stands in mid-sentence, so its fallback is in lower case and fileName() does
        // not serve here.
        const std::optional<QUrl>& file = prompts.gitFileReloadConflictURL;
        const QString name = file && !file->fileName().isEmpty() ? file->fileName() : QObject::tr("the open file");
        return {kind,
                QObject::tr("File Changed by Git"),
                QObject::tr("Git changed ") + name +
                    QObject::tr(" while the editor buffer was modified. Reload the Git version, or explicitly keep "
                                "your editor changes."),
                {{QObject::tr("Keep Editor Changes"), Role::cancel}, {QObject::tr("Reload from Disk"), Role::destructive}},
                0,
                std::nullopt};
    }
    case Kind::discardUnsavedChanges:
        return {kind,
                QObject::tr("Discard Unsaved Changes?"),
                fileName(prompts.reloadDiscardConfirmationURL) +
                    QObject::tr(" has unsaved changes. Reloading replaces them with the version on disk."),
                {{QObject::tr("Cancel"), Role::cancel}, {QObject::tr("Reload from Disk"), Role::destructive}},
                0,
                std::nullopt};
    case Kind::fileChangedOnDisk:
        // Return keeps the edits: reloading would discard them.
        return {kind,
                QObject::tr("File Changed on Disk"),
                fileName(prompts.externalChangeConfirmationURL) +
                    QObject::tr(" changed on disk after it was opened. Overwriting replaces the version on disk with "
                                "the editor buffer; reloading discards your unsaved changes."),
                {{QObject::tr("Cancel"), Role::cancel},
                 {QObject::tr("Reload from Disk"), Role::plain},
                 {QObject::tr("Overwrite"), Role::destructive}},
                0,
                std::nullopt};
    case Kind::saveChanges:
        return {kind,
                QObject::tr("Save Changes?"),
                fileName(prompts.unsavedChangesConfirmationURL) +
                    QObject::tr(" has unsaved changes. If you don't save, your changes will be lost."),
                {{QObject::tr("Save"), Role::plain},
                 {QObject::tr("Don't Save"), Role::destructive},
                 {QObject::tr("Cancel"), Role::cancel}},
                0,
                std::nullopt};
    case Kind::error:
        // The model's text as it is, never looked up as a translation.
        return {kind, QStringLiteral("Corvel"), prompts.errorMessage.value_or(QString()),
                {{QObject::tr("OK"), Role::plain}}, 0, std::nullopt};
    }
    Q_UNREACHABLE();
}

}  // namespace

int CorvelAlertDescriptor::escapeButton() const
{
    // The save alert has its cancel button last, so Escape answers 2 there although Return answers
    // 0. The error alert has no cancel button: the loop finds nothing and Escape answers 0, its
    // OK.
    for (int index = 0; index < buttons.size(); ++index) {
        if (buttons.at(index).role == Role::cancel) {
            return index;
        }
    }
    return defaultButton;
}

bool CorvelAlertDescriptor::isDue(Kind kind, const CorvelWorkspacePromptState& prompts,
                                  const CorvelWorkspaceVersionControlState& versionControl)
{
    // Only the presence of a value counts, not what it holds: an empty error string is still an
    // error to show. A question stays due for as long as its value is set.
    switch (kind) {
    case Kind::createGitBranch:
        return versionControl.gitBranchCreationPresented;
    case Kind::fileChangedByGit:
        return prompts.gitFileReloadConflictURL.has_value();
    case Kind::discardUnsavedChanges:
        return prompts.reloadDiscardConfirmationURL.has_value();
    case Kind::fileChangedOnDisk:
        return prompts.externalChangeConfirmationURL.has_value();
    case Kind::saveChanges:
        return prompts.unsavedChangesConfirmationURL.has_value();
    case Kind::error:
        return prompts.errorMessage.has_value();
    }
    return false;
}

std::optional<CorvelAlertDescriptor> CorvelAlertDescriptor::due(const CorvelWorkspacePromptState& prompts,
                                                                const CorvelWorkspaceVersionControlState& versionControl)
{
    // The order of kKinds decides, not that of the enum: with an error and a branch prompt both
    // due, the error is described and the prompt waits for a later refresh.
    for (const Kind kind : kKinds) {
        if (isDue(kind, prompts, versionControl)) {
            return describe(kind, prompts, versionControl);
        }
    }
    return std::nullopt;
}

CorvelAlertDialog::CorvelAlertDialog(const CorvelAlertDescriptor& descriptor, QWidget* parent)
    : QDialog(parent), m_descriptor(descriptor)
{
    setObjectName(QStringLiteral("workspaceAlert"));
    setWindowTitle(descriptor.title);
    setWindowModality(Qt::WindowModal);
    // The dialog frees itself after closing, which is why CorvelWorkspaceAlerts holds it in a
    // QPointer and reads the answer while finished() is being handled.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(descriptor.title);
    title->setObjectName(QStringLiteral("alertTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // Made in the alert: shown before it had a parent, it would be put on
    // screen as a window of its own for a moment.
    auto* message = new QLabel(descriptor.message, this);
    message->setObjectName(QStringLiteral("alertMessage"));
    // A file name or an error is text, never markup ("<b>.py").
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // An error can be an empty string; the alert then shows just its title and buttons.
    message->setVisible(!descriptor.message.isEmpty());
    layout->addWidget(message);
    if (descriptor.textFieldPlaceholder) {
        m_textField = new QLineEdit;
        m_textField->setObjectName(QStringLiteral("alertTextField"));
        m_textField->setPlaceholderText(*descriptor.textFieldPlaceholder);
        layout->addWidget(m_textField);
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int index = 0; index < descriptor.buttons.size(); ++index) {
        const CorvelAlertDescriptor::Button& button = descriptor.buttons.at(index);
        auto* push = new QPushButton(button.title);
        // A destructive button never becomes the Return button, even if a descriptor names it as
        // the default; the alert then has no default button.
        const bool isDefault = index == descriptor.defaultButton && button.role != Role::destructive;
        // Focus alone never makes a button the Return button.
        push->setAutoDefault(false);
        push->setDefault(isDefault);
        // With a text field in the alert no button asks for the focus, since the user is expected
        // to type first.
        if (isDefault && !descriptor.textFieldPlaceholder) {
            push->setFocus();
        }
        connect(push, &QPushButton::clicked, this, [this, index] { close(index); });
        row->addWidget(push);
        m_buttons.append(push);
    }
    layout->addLayout(row);
}

void CorvelAlertDialog::close(std::optional<int> answer)
{
    // The first answer wins: a second click, or Escape during the closing, must not replace it or
    // finish the dialog twice.
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Stored before done(), because done() emits finished() at once and the handler there reads
    // answer(), not the dialog's result code.
    m_answer = answer;
    done(answer ? QDialog::Accepted : QDialog::Rejected);
}

void CorvelAlertDialog::dismiss()
{
    close(std::nullopt);
}

void CorvelAlertDialog::reject()
{
    // QDialog brings both Escape and the window's close button here. The base version would leave
    // no answer, so the model would go on asking and the queued refresh would open the same alert
    // again.
    close(m_descriptor.escapeButton());
}

CorvelWorkspaceAlerts::CorvelWorkspaceAlerts(CorvelNativeWorkspaceModel& model, QWidget* window)
    : QObject(window), m_model(model), m_window(window)
{
    // The window is the parent, so this object goes with it. The model is held by reference and
    // has to outlive the alerts.
    connect(&model, &CorvelNativeWorkspaceModel::promptsChanged, this, &CorvelWorkspaceAlerts::refresh);
    connect(&model.git(), &CorvelGitController::changed, this, &CorvelWorkspaceAlerts::refresh);
    refresh();
}

void CorvelWorkspaceAlerts::refresh()
{
    // A question asked while the window is hidden is not lost: it stays in the model and is found
    // by the first refresh after the window is shown.
    if (!m_window->isVisible()) {
        return;
    }
    const CorvelWorkspacePromptState& prompts = m_model.prompts();
    const CorvelWorkspaceVersionControlState& versionControl = m_model.git().state();
    if (m_current) {
        // A question settled elsewhere closes its alert; one still asked
        // stays, even when set again.
        if (!CorvelAlertDescriptor::isDue(m_current->descriptor().kind, prompts, versionControl)) {
            // This runs the finished() handler before it returns. Without an answer the model is
            // left alone, and the code below can open the next due alert in the same call.
            m_current->dismiss();
            m_current = nullptr;
        } else {
            updateBranchAlert();
            return;
        }
    }
    // Asked only before opening, so an alert already on screen is not affected by the hold. Once
    // the hold ends, another refresh is needed to show what waited.
    if (m_heldBack && m_heldBack()) {
        return;
    }
    const std::optional<CorvelAlertDescriptor> due = CorvelAlertDescriptor::due(prompts, versionControl);
    if (!due) {
        return;
    }
    auto* dialog = new CorvelAlertDialog(*due, m_window);
    m_current = dialog;
    if (QLineEdit* field = dialog->textField()) {
        // textEdited reports the user's typing only. The setText() in updateBranchAlert() does not
        // emit it, so a name coming from the model is not sent back to it.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_model.git().setNewBranchName(text);
        });
    }
    // Called before the alert opens, so that it appears with the model's name in the field and
    // with Create already enabled or disabled to match.
    updateBranchAlert();
    // The answer goes to the model once the alert has closed; the next
    // question waiting is shown after that.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Cleared before the model gets the answer: a refresh set off by the answer would
        // otherwise take this closed alert for one still open. The comparison keeps a newer alert
        // from being forgotten.
        if (m_current == dialog) {
            m_current = nullptr;
        }
        if (const std::optional<int> button = dialog->answer()) {
            answer(dialog->descriptor().kind, *button);
        }
        Q_EMIT closed();
        // Queued, so the next alert opens after this handler has returned, and dropped if this
        // object is destroyed first. It also brings back a question that is still due after its
        // answer.
        QTimer::singleShot(0, this, &CorvelWorkspaceAlerts::refresh);
    });
    dialog->open();
}

void CorvelWorkspaceAlerts::updateBranchAlert()
{
    if (!m_current || m_current->descriptor().kind != Kind::createGitBranch) {
        return;
    }
    const QString& name = m_model.git().state().newGitBranchName;
    // Setting equal text would move the cursor to the end, so typing in the middle of a name would
    // jump.
    if (m_current->textField()->text() != name) {
        m_current->textField()->setText(name);
    }
    // Button 1 is Create. A name of blanks alone, such as "   ", trims to nothing and leaves it
    // disabled.
    m_current->button(1)->setEnabled(!name.trimmed().isEmpty());
}

void CorvelWorkspaceAlerts::answer(Kind kind, int button)
{
    CorvelNativeWorkspaceModel& model = m_model;
    switch (kind) {
    case Kind::createGitBranch:
        // Create closes the prompt only when the branch is being made (a
        // refusal asks again, with the name kept); Cancel closes it.
        if (button == 1) {
            model.git().createGitBranch();
        } else {
            model.git().dismissBranchCreation();
        }
        return;
    case Kind::fileChangedByGit:
        if (button == 1) {
            // Held as a copy, since the reload may change the prompt the URL comes from.
            if (const std::optional<QUrl> file = model.prompts().gitFileReloadConflictURL) {
                model.reloadFileFromDisk(*file);
            }
        } else {
            model.keepEditorChangesAfterGitReload();
        }
        return;
    case Kind::discardUnsavedChanges:
        if (button == 1) {
            model.confirmReloadDiscardingEdits();
        } else {
            // Cancel has to clear the question itself, or it would still be due at the queued
            // refresh and the alert would return.
            model.updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL.reset(); });
        }
        return;
    case Kind::fileChangedOnDisk:
        if (button == 1) {
            // For the other two buttons the confirmation is taken from the model either way, but
            // only Overwrite, button 2, goes on to save.
            model.reloadAfterExternalChange();
        } else if (const std::optional<QUrl> file = model.takeExternalChangeConfirmation(); file && button == 2) {
            // The model's own task; it stops when the model goes.
            model.saveFile(*file);
        }
        return;
    case Kind::saveChanges: {
        // Taken whichever button was pressed. Cancel, button 2, matches neither branch below, so
        // the continuation is dropped without being run.
        CorvelNativeWorkspaceModel::Action continuation = model.takeUnsavedChangesContinuation();
        if (!continuation) {
            return;
        }
        if (button == 0) {
            // Runs the continuation only when the save left the buffer clean.
            model.saveThenContinue(std::move(continuation));
        } else if (button == 1) {
            // Marked clean before the continuation runs, so that it does not meet the edits the
            // user has just given up.
            model.setDirty(false);
            continuation();
        }
        return;
    }
    case Kind::error:
        model.setErrorMessage(std::nullopt);
        return;
    }
}

#include "moc_CorvelWorkspaceAlerts.cpp"
