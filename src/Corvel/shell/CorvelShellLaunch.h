#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

class QMessageBox;
class QWidget;

#include <functional>
#include <optional>

// The application shell's part of main() once this process is the instance
// (CorvelInstanceLaunch::handOver decided that): what it opens when asked.
namespace CorvelShellLaunch {

// Once launched (the application object exists): listens for later starts
// and installs the shell's ways of opening projects (URL links, intents,
// the project windows' toolbars), starts the projects index and the updater.
void didFinishLaunching();

// The running instance's answer to another process: an intent is answered
// when it is done; handed-over arguments are acknowledged at once, then opened.
void answerRequest(const QJsonObject& request, const std::function<void(const QJsonObject&)>& reply);

// What the running instance does with handed-over arguments: raises its
// windows, then opens each folder's project window (raising one already
// open) and follows each "corvel:" link. Nothing to open is the reopen
// request: the windows come forward, or the launcher when none is visible.
void openURLs(const QStringList& items);

// The "corvel:" links among a first start's arguments, and the alert for a
// path where nothing exists (its folders are opened by main()).
void openLinks(const QStringList& arguments);

// Opens a handed-over path (relative to the working folder): a folder's
// project window. Where nothing exists nothing opens and the cannot-open
// alert shows. Answers whether a project window opened or came forward.
bool openPath(const QString& path);

// "Corvel could not open <name>" / "There is no file at <path>.", modal to
// `parent` (to the application without one); shown without waiting, deleted
// once closed.
QMessageBox* showCannotOpenFileAlert(const QString& path, QWidget* parent = nullptr);

// Opens a folder's project window, or raises the one already open
// (CorvelAppDelegate::openProject).
void openProject(const QUrl& folder);

}  // namespace CorvelShellLaunch
