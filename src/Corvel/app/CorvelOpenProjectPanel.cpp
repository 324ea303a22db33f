/*
 * Builds a folder dialog, connects its acceptance to the caller's callback and shows it without
 * waiting for an answer. The launcher's visibility is read once at the start and decides both the
 * dialog's parent and its modality. The dialog is returned while still open, and since it deletes
 * itself on closing, a caller that keeps the pointer must guard it.
 */
#include "CorvelOpenProjectPanel.h"

#include "CorvelFileURL.h"
#include "CorvelLauncherWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace CorvelOpenProjectPanel {

QFileDialog* show(std::function<void(const QUrl& folder)> open)
{
    QWidget* launcher = CorvelLauncherWindow::window();
    const bool asSheet = launcher && launcher->isVisible();
    auto* panel = new QFileDialog(asSheet ? launcher : nullptr);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own panel: the desktop's cannot be a sheet on the launcher.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setWindowTitle(QObject::tr("Open Project", "Project folder picker title"));
    panel->setLabelText(QFileDialog::Accept, QObject::tr("Open", "Project folder picker confirmation"));
    panel->setDirectory(QDir::homePath());
    QPointer<QFileDialog> guarded(panel);
    QObject::connect(panel, &QDialog::accepted, panel, [guarded, open = std::move(open)] {
        if (!guarded || !open)
            return;
        const QList<QUrl> chosen = guarded->selectedUrls();
        // A choice that is empty or not a local file is dropped silently, so `open` receives local
        // folders in standardized form.
        if (!chosen.isEmpty() && chosen.first().isLocalFile())
            open(CorvelFileURL::standardized(chosen.first()));
    });
    if (asSheet) {
        panel->setWindowModality(Qt::WindowModal);
        panel->open();
    } else {
        panel->setWindowModality(Qt::NonModal);
        panel->show();
    }
    panel->raise();
    panel->activateWindow();
    return panel;
}

}  // namespace CorvelOpenProjectPanel
