/*
 * Turns arguments and URLs into open projects and files. openURLs() sorts what it is given: links
 * go to the app URL handler, folders to the openProject hook, and files through
 * projectFolderForFile() to a project that can hold them, or to an alert. As a window may get its
 * workspace only after openProject returns, showProjectWindow() looks for it again on a timer. The
 * hooks and the count of waiting timers are plain state shared by the whole process, hence the
 * main thread only.
 */
#include "CorvelProjectOpening.h"
#include <cerrno>
#include <sys/stat.h>

#include "CorvelAppDelegate.h"

#include "CorvelAppURL.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelURLBookmarks.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <dirent.h>

#include <memory>

namespace CorvelProjectOpening {
namespace {

int& pendingRetries()
{
    static int count = 0;
    return count;
}

// A project opens, then the file in its window once the window has its
// workspace.
void openProjectWithFile(const QUrl& folder, const QUrl& file)
{
    // Opening goes first, since the next call only looks for a workspace and makes none. It looks
    // at once, so a project already open takes the file without delay; otherwise 40 retries of 150
    // ms wait about 6 seconds.
    if (hooks().openProject)
        hooks().openProject(folder);
    showProjectWindow(file, folder, kFileAttempts);
}

}  // namespace

Hooks::Hooks()
    : openProject(CorvelAppDelegate::openProject),
      canReadFolder(CorvelProjectOpening::canReadFolder),
      chooseFolderForOpenedFile(CorvelProjectOpening::chooseFolderForOpenedFile)
{
}

Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

QList<QUrl> urlsOfArguments(const QStringList& items)
{
    QList<QUrl> urls;
    for (const QString& item : items) {
        // Letter case is ignored here, and QUrl lowers the scheme, so "CORVEL:x" still meets the
        // exact comparison in openURLs(). A relative path below is resolved against this process's
        // current folder, so a later start has to hand over absolute ones.
        if (item.startsWith(QStringLiteral("corvel:"), Qt::CaseInsensitive))
            urls.append(QUrl(item));
        else if (!item.isEmpty() && !item.startsWith(u'-'))
            urls.append(QUrl::fromLocalFile(QFileInfo(item).absoluteFilePath()));
    }
    return urls;
}

void openURLs(const QList<QUrl>& urls)
{
    corvelAppDelegateTrace(QStringLiteral("application open called with %1 URLs").arg(urls.size()));
    // A URL that cannot be opened ends only its own turn. Alerts do not wait, but the folder panel
    // holds back the URLs after it.
    for (const QUrl& url : urls) {
        corvelAppDelegateTrace(QStringLiteral("Processing URL: ") + url.toString());
        if (url.scheme() == QStringLiteral("corvel")) {
            CorvelAppURLHandler::shared().handleAppURL(url);
            continue;
        }
        if (!url.isLocalFile())
            continue;
        const QString path = CorvelFileURL::path(url);
        const QFileInfo info(path);
        // isDir() and exists() follow links, so a link to a folder opens as a project and a broken
        // link fails both. isSymLink() looks at the link itself, which tells a broken link from a
        // path with nothing there.
        if (info.isDir()) {
            corvelAppDelegateTrace(QStringLiteral("Is directory, importing folder..."));
            if (hooks().openProject)
                hooks().openProject(CorvelFileURL::standardized(url));
            continue;
        }
        // Nothing there is not a file: its parent folder is not opened instead.
        if (!info.exists() && !info.isSymLink()) {
            corvelAppDelegateTrace(QStringLiteral("No file at ") + path);
            showCannotOpenFileAlert(url, CannotOpen::noFile, QApplication::activeWindow());
            continue;
        }
        // Nor is a link that leads nowhere (a loop, or to nothing): neither a
        // file nor a folder, its folder is not a project to open.
        if (!info.exists()) {
            struct stat target{};
            // stat() follows the link: ELOOP marks a loop, and other errors, such as ENOENT for a
            // missing target, count as a broken link. errno is read before the trace can change
            // it.
            const bool loop = ::stat(QFile::encodeName(path).constData(), &target) != 0 && errno == ELOOP;
            corvelAppDelegateTrace(QStringLiteral("A link that leads nowhere at ") + path);
            showCannotOpenFileAlert(url, loop ? CannotOpen::linkLoop : CannotOpen::brokenLink, QApplication::activeWindow());
            continue;
        }
        corvelAppDelegateTrace(QStringLiteral("Is file, opening and adding to recents..."));
        const QUrl file = CorvelFileURL::standardized(url);
        // There is no folder either when the user cancels the panel, so cancelling brings up the
        // alert too.
        if (const std::optional<QUrl> folder = projectFolderForFile(file))
            openProjectWithFile(*folder, file);
        else
            showCannotOpenFileAlert(file, CannotOpen::noPermission, QApplication::activeWindow());
    }
}

std::optional<QUrl> projectFolderForFile(const QUrl& file)
{
    // A remembered project comes before the parent folder: with "/work/demo" remembered,
    // "/work/demo/src/a.py" opens in "/work/demo", not in "src". The panel comes last because it
    // interrupts the user.
    if (const std::optional<CorvelRecentProject> remembered = CorvelRecentProjectStore::shared().recentProject(file))
        return remembered->url;
    const QUrl parent = CorvelFileURL::deletingLastPathComponent(file);
    if (hooks().canReadFolder && hooks().canReadFolder(parent))
        return parent;
    if (hooks().chooseFolderForOpenedFile)
        return hooks().chooseFolderForOpenedFile(file, parent);
    return std::nullopt;
}

bool canReadFolder(const QUrl& folder)
{
    const std::shared_ptr<CorvelURLBookmarks> bookmarks = CorvelURLBookmarks::system();
    // Access has to span the opendir() call, and is given back only if it was granted, so that
    // starts and stops stay paired.
    const bool accessing = bookmarks->startAccessingSecurityScopedResource(folder);
    DIR* listing = ::opendir(QFile::encodeName(CorvelFileURL::path(folder)).constData());
    if (listing)
        ::closedir(listing);
    if (accessing)
        bookmarks->stopAccessingSecurityScopedResource(folder);
    return listing != nullptr;
}

QFileDialog* makeFolderPanelForOpenedFile(const QUrl& file, const QUrl& suggestedFolder)
{
    // Has no parent, so the caller owns it; the label below is deleted with it.
    auto* panel = new QFileDialog;
    // Qt's own panel: the desktop's has no place for the message.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setWindowTitle(QStringLiteral("Corvel"));
    panel->setDirectory(CorvelFileURL::path(suggestedFolder));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Open Project"));
    auto* message = new QLabel(QStringLiteral("Corvel opens a folder as a project. Choose the folder that holds ") +
                                   CorvelFileURL::lastPathComponent(file) + QStringLiteral(" to open it."),
                               panel);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    return panel;
}

std::optional<QUrl> chooseFolderForOpenedFile(const QUrl& file, const QUrl& suggestedFolder)
{
    const std::unique_ptr<QFileDialog> panel(makeFolderPanelForOpenedFile(file, suggestedFolder));
    panel->setWindowModality(Qt::ApplicationModal);
    panel->activateWindow();
    // exec() runs its own event loop, so retries queued by showProjectWindow() can fire while the
    // panel is open.
    if (panel->exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = panel->selectedUrls();
    if (chosen.isEmpty() || !chosen.first().isLocalFile())
        return std::nullopt;
    return CorvelFileURL::standardized(chosen.first());
}

void showProjectWindow(const QUrl& file, const QUrl& projectURL, int attempts)
{
    if (CorvelNativeWorkspaceModel* workspace = CorvelAppURLHandler::workspace(CorvelFileURL::path(projectURL))) {
        workspace->openFile(CorvelFileURL::standardized(file));
        return;
    }
    if (attempts < 1)
        return;
    static QObject context;  // lives as long as the process
    ++pendingRetries();
    // The URLs are captured as copies, since the caller's references may be gone when the timer
    // fires. The count drops before the next look, which raises it again if it queues another
    // timer, so a waiting file counts once. With `attempts` 2 the looks come at about 0, 150 and
    // 300 ms, then end.
    QTimer::singleShot(kRetryMilliseconds, &context, [file, projectURL, attempts] {
        --pendingRetries();
        showProjectWindow(file, projectURL, attempts - 1);
    });
}

int pendingFileOpenings()
{
    return pendingRetries();
}

QMessageBox* showCannotOpenFileAlert(const QUrl& file, CannotOpen reason, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    // The box deletes itself once closed, so a caller must not use the returned pointer after
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvel"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Corvel could not open ") + CorvelFileURL::lastPathComponent(file));
    // setInformativeText() creates the label that findChild() looks for below, so the text has to
    // be set first; the format set above covers only the main text.
    switch (reason) {
    case CannotOpen::noFile:
        box->setInformativeText(QStringLiteral("There is no file at ") + CorvelFileURL::path(file) + QStringLiteral("."));
        break;
    case CannotOpen::linkLoop:
        box->setInformativeText(CorvelFileURL::path(file) +
                                QStringLiteral(" is a symbolic link that leads back to itself, so there is no file or "
                                               "folder there to open."));
        break;
    case CannotOpen::brokenLink:
        box->setInformativeText(CorvelFileURL::path(file) +
                                QStringLiteral(" is a symbolic link to an item that does not exist, so there is no file or "
                                               "folder there to open."));
        break;
    case CannotOpen::noPermission:
        box->setInformativeText(QStringLiteral("A project is a folder, and Corvel needs your permission to read the one "
                                               "that holds this file. Choose File > Open Project… to grant it."));
        break;
    }
    // The path is shown as it is: markup in a name is not rich text.
    if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        detail->setTextFormat(Qt::PlainText);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return box;
}

}  // namespace CorvelProjectOpening
