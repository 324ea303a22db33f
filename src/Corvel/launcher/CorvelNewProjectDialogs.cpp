#include "CorvelNewProjectDialogs.h"

#include "CorvelFileURL.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace CorvelNewProjectDialogs {

CorvelNewProjectPrompts prompts(QWidget* parent, Chooser chooser)
{
    QPointer<QWidget> owner(parent);
    CorvelNewProjectPrompts out;
    out.chooseFolder = chooser ? std::move(chooser)
                               : Chooser([owner](const CorvelNewProjectPanel& panel) { return chooseFolder(owner, panel); });
    out.confirmReplace = [owner](const QUrl& folder, const QStringList& names) {
        return confirmReplace(owner, folder, names);
    };
    out.showFailure = [owner](const CorvelError& error) { showFailure(owner, error); };
    return out;
}

std::optional<QUrl> chooseFolder(QWidget* parent, const CorvelNewProjectPanel& panel)
{
    QFileDialog dialog(parent, panel.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (panel.directory)
        dialog.setDirectory(CorvelFileURL::path(*panel.directory));
    dialog.selectFile(panel.nameFieldValue);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(panel.message, &dialog);
        message->setTextFormat(Qt::PlainText);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return CorvelFileURL::fileURL(dialog.selectedFiles().constFirst(), true);
}

bool confirmReplace(QWidget* parent, const QUrl& folder, const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'“' + name + u'”');
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QObject::tr("New Python Project"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QObject::tr("“%1” already contains %2. Do you want to replace %3?")
                    .arg(CorvelFileURL::lastPathComponent(folder), quoted.join(QObject::tr(" and ")),
                         names.size() == 1 ? QObject::tr("it") : QObject::tr("them")));
    box.setInformativeText(QObject::tr("The new project’s files take their place; what they hold now is lost."));
    QPushButton* replace = box.addButton(QObject::tr("Replace"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    // Return never replaces files; Escape cancels.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

void showFailure(QWidget* parent, const CorvelError& error)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Corvel"));
    box.setTextFormat(Qt::PlainText);
    box.setText(kFailureText);
    box.setInformativeText(error.localizedDescription());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace CorvelNewProjectDialogs
