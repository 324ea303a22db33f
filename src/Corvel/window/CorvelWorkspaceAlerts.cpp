#include "CorvelWorkspaceAlerts.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Kind = CorvelAlertDescriptor::Kind;
using Role = CorvelAlertDescriptor::Role;

constexpr Kind kKinds[] = {Kind::discardUnsavedChanges, Kind::fileChangedOnDisk, Kind::saveChanges, Kind::error};

QString fileName(const std::optional<QUrl>& url)
{
    const QString name = url ? url->fileName() : QString();
    return name.isEmpty() ? QObject::tr("The open file") : name;
}

CorvelAlertDescriptor describe(Kind kind, const CorvelWorkspacePromptState& prompts)
{
    switch (kind) {
    case Kind::discardUnsavedChanges:
        return {kind,
                QObject::tr("Discard Unsaved Changes?"),
                fileName(prompts.reloadDiscardConfirmationURL) +
                    QObject::tr(" has unsaved changes. Reloading replaces them with the version on disk."),
                {{QObject::tr("Cancel"), Role::cancel}, {QObject::tr("Reload from Disk"), Role::destructive}},
                0};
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
                0};
    case Kind::saveChanges:
        return {kind,
                QObject::tr("Save Changes?"),
                fileName(prompts.unsavedChangesConfirmationURL) +
                    QObject::tr(" has unsaved changes. If you don't save, your changes will be lost."),
                {{QObject::tr("Save"), Role::plain},
                 {QObject::tr("Don't Save"), Role::destructive},
                 {QObject::tr("Cancel"), Role::cancel}},
                0};
    case Kind::error:
        // The model's text as it is, never looked up as a translation.
        return {kind, QStringLiteral("Corvel"), prompts.errorMessage.value_or(QString()), {{QObject::tr("OK"), Role::plain}}, 0};
    }
    Q_UNREACHABLE();
}

}  // namespace

int CorvelAlertDescriptor::escapeButton() const
{
    for (int index = 0; index < buttons.size(); ++index) {
        if (buttons.at(index).role == Role::cancel) {
            return index;
        }
    }
    return defaultButton;
}

bool CorvelAlertDescriptor::isDue(Kind kind, const CorvelWorkspacePromptState& prompts)
{
    switch (kind) {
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

std::optional<CorvelAlertDescriptor> CorvelAlertDescriptor::due(const CorvelWorkspacePromptState& prompts)
{
    for (const Kind kind : kKinds) {
        if (isDue(kind, prompts)) {
            return describe(kind, prompts);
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
    auto* message = new QLabel(descriptor.message);
    message->setObjectName(QStringLiteral("alertMessage"));
    // A file name or an error is text, never markup ("<b>.py").
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setVisible(!descriptor.message.isEmpty());
    layout->addWidget(message);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int index = 0; index < descriptor.buttons.size(); ++index) {
        const CorvelAlertDescriptor::Button& button = descriptor.buttons.at(index);
        auto* push = new QPushButton(button.title);
        const bool isDefault = index == descriptor.defaultButton && button.role != Role::destructive;
        // Focus alone never makes a button the Return button.
        push->setAutoDefault(false);
        push->setDefault(isDefault);
        if (isDefault) {
            push->setFocus();
        }
        connect(push, &QPushButton::clicked, this, [this, index] { close(index); });
        row->addWidget(push);
    }
    layout->addLayout(row);
}

void CorvelAlertDialog::close(std::optional<int> answer)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_answer = answer;
    done(answer ? QDialog::Accepted : QDialog::Rejected);
}

void CorvelAlertDialog::dismiss()
{
    close(std::nullopt);
}

void CorvelAlertDialog::reject()
{
    close(m_descriptor.escapeButton());
}

CorvelWorkspaceAlerts::CorvelWorkspaceAlerts(CorvelNativeWorkspaceModel& model, QWidget* window)
    : QObject(window), m_model(model), m_window(window)
{
    connect(&model, &CorvelNativeWorkspaceModel::promptsChanged, this, &CorvelWorkspaceAlerts::refresh);
    refresh();
}

void CorvelWorkspaceAlerts::refresh()
{
    if (!m_window->isVisible()) {
        return;
    }
    const CorvelWorkspacePromptState& prompts = m_model.prompts();
    if (m_current) {
        // A question settled elsewhere closes its alert; one still asked
        // stays, even when set again.
        if (!CorvelAlertDescriptor::isDue(m_current->descriptor().kind, prompts)) {
            m_current->dismiss();
            m_current = nullptr;
        } else {
            return;
        }
    }
    const std::optional<CorvelAlertDescriptor> due = CorvelAlertDescriptor::due(prompts);
    if (!due) {
        return;
    }
    auto* dialog = new CorvelAlertDialog(*due, m_window);
    m_current = dialog;
    // The answer goes to the model once the alert has closed; the next
    // question waiting is shown after that.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_current == dialog) {
            m_current = nullptr;
        }
        if (const std::optional<int> button = dialog->answer()) {
            answer(dialog->descriptor().kind, *button);
        }
        QTimer::singleShot(0, this, &CorvelWorkspaceAlerts::refresh);
    });
    dialog->open();
}

void CorvelWorkspaceAlerts::answer(Kind kind, int button)
{
    CorvelNativeWorkspaceModel& model = m_model;
    switch (kind) {
    case Kind::discardUnsavedChanges:
        if (button == 1) {
            model.confirmReloadDiscardingEdits();
        } else {
            model.updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.reloadDiscardConfirmationURL.reset(); });
        }
        return;
    case Kind::fileChangedOnDisk:
        if (button == 1) {
            model.reloadAfterExternalChange();
        } else if (const std::optional<QUrl> file = model.takeExternalChangeConfirmation(); file && button == 2) {
            // The model's own task; it stops when the model goes.
            model.saveFile(*file);
        }
        return;
    case Kind::saveChanges: {
        CorvelNativeWorkspaceModel::Action continuation = model.takeUnsavedChangesContinuation();
        if (!continuation) {
            return;
        }
        if (button == 0) {
            // Runs the continuation only when the save left the buffer clean.
            model.saveThenContinue(std::move(continuation));
        } else if (button == 1) {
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
