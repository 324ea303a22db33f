/*
 * Implements commands that need no window of their own: asking for a name, stepping through the
 * open tabs and passing an editor command to the focused workspace. A name request goes to the
 * installed prompt if there is one, otherwise to a modal dialog. The installed prompt is the only
 * state kept here, shared by every caller in the process.
 */
#include "CorvelApplicationCommands.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace CorvelApplicationCommands {
namespace {

NamePrompt& installedPrompt()
{
    // Empty until setNamePrompt stores one; storing an empty function brings the dialog back.
    static NamePrompt prompt;
    return prompt;
}

std::optional<QString> runNameDialog(const QString& title, const QString& message, const QString& defaultValue)
{
    // Lives on the stack and owns the widgets below, so the field's text must be read before
    // returning.
    QDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* question = new QLabel(title, &dialog);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    question->setTextFormat(Qt::PlainText);
    layout->addWidget(question);
    auto* detail = new QLabel(message, &dialog);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    layout->addWidget(detail);
    auto* field = new QLineEdit(defaultValue, &dialog);
    field->setObjectName(QStringLiteral("namePromptField"));
    field->setFixedSize(260, 24);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* accept = buttons->addButton(title, QDialogButtonBox::AcceptRole);
    accept->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString name = trimSpacesAndTabs(field->text());
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

}  // namespace

// Strips only spaces and tabs at both ends, so a line break stays. For a tab, "a b" and a space,
// start stops at 1 and end at 4, giving "a b". Blank text gives an empty string.
QString trimSpacesAndTabs(const QString& text)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Cancelling and entering a blank name both come back as nullopt, so a returned name is never
// empty.
std::optional<QString> promptForName(const QString& title, const QString& message, const QString& defaultValue)
{
    if (installedPrompt()) {
        const std::optional<QString> answer = installedPrompt()(title, message, defaultValue);
        if (!answer)
            return std::nullopt;
        const QString name = trimSpacesAndTabs(*answer);
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    return runNameDialog(title, message, defaultValue);
}

void setNamePrompt(NamePrompt prompt)
{
    installedPrompt() = std::move(prompt);
}

void selectAdjacentTab(int offset, CorvelNativeWorkspaceModel* workspace)
{
    if (!workspace)
        return;
    const CorvelWorkspaceDocumentsState& documents = workspace->documents();
    if (documents.openFiles.isEmpty() || !documents.selectedFileURL)
        return;
    // Both sides are standardized so that different spellings of one file's URL can still match.
    const QUrl selected = CorvelFileURL::standardized(*documents.selectedFileURL);
    const QList<QUrl>& tabs = documents.openFiles;
    qsizetype position = -1;
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        if (CorvelFileURL::standardized(tabs.at(index)) == selected) {
            position = index;
            break;
        }
    }
    // A selected file that is not among the open tabs has no neighbour, so the selection stays.
    if (position < 0)
        return;
    const qsizetype count = tabs.size();
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // count: with 3 tabs, position 0 and offset -1, -1 becomes 2, the last tab.
    workspace->openFile(tabs.at(((position + offset) % count + count) % count));
}

// Without a focused workspace the command is dropped silently.
void sendEditorCommand(const CorvelCommandContext& context, const QString& commandID)
{
    if (CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace())
        workspace->editorBridge().runEditorCommand(commandID);
}

}  // namespace CorvelApplicationCommands
