#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

// What the application does with the folders, files and "corvel:" links it
// is handed (a later `corvel …`, a first start's arguments, the desktop):
// a folder opens as a project; a file opens in the project that holds it,
// once that project's window has its workspace. A project is a folder, so a
// file whose folder Corvel may not read asks the user for one. Main thread
// only.
namespace CorvelProjectOpening {

// The steps that show windows or ask the user; tests stand in for them.
// A default-made value holds the application's own.
struct Hooks {
    // Opens a folder's project window, or brings the open one forward.
    std::function<void(const QUrl& folder)> openProject;
    std::function<bool(const QUrl& folder)> canReadFolder;
    std::function<std::optional<QUrl>(const QUrl& file, const QUrl& suggestedFolder)> chooseFolderForOpenedFile;

    Hooks();
};
Hooks& hooks();

// A file waits this often, this long apart, for its project's workspace.
constexpr int kFileAttempts = 40;
constexpr int kRetryMilliseconds = 150;

// Each in order: a "corvel:" link is followed; an existing folder opens as
// a project; a file opens in its project (`projectFolderForFile`), or the
// cannot-open alert shows; where nothing exists nothing opens and the alert
// says so. Traces "[AppDelegate] " lines on standard output.
void openURLs(const QList<QUrl>& urls);
// Handed-over arguments as URLs: "corvel:" links as they are, absolute
// paths as file URLs; options and empty ones are left out.
QList<QUrl> urlsOfArguments(const QStringList& items);

// The project that holds `file`: the deepest remembered project holding it,
// else its parent folder when readable, else the folder the user chooses.
std::optional<QUrl> projectFolderForFile(const QUrl& file);
// Whether the folder's contents can be listed.
bool canReadFolder(const QUrl& folder);
// Asks, modally, for the folder that holds `file`, starting in
// `suggestedFolder`. None when the user cancels.
std::optional<QUrl> chooseFolderForOpenedFile(const QUrl& file, const QUrl& suggestedFolder);
// The panel `chooseFolderForOpenedFile` runs (made, not shown).
QFileDialog* makeFolderPanelForOpenedFile(const QUrl& file, const QUrl& suggestedFolder);

// Opens `file` in the live workspace of `projectURL`; until that workspace
// exists, tries again every kRetryMilliseconds, `attempts` more times, then
// gives up without a word.
void showProjectWindow(const QUrl& file, const QUrl& projectURL, int attempts);
// Retries still waiting (tests wait for none).
int pendingFileOpenings();

// Why a path could not be opened.
enum class CannotOpen {
    noFile,        // nothing exists at the path
    noPermission,  // no readable folder to open it in
    linkLoop,      // a symbolic link that leads back to itself
    brokenLink,    // a symbolic link to nothing
};
// "Corvel could not open <name>" with the reason, modal to `parent` (to the
// application without one); shown without waiting, deleted once closed.
QMessageBox* showCannotOpenFileAlert(const QUrl& file, CannotOpen reason, QWidget* parent = nullptr);

}  // namespace CorvelProjectOpening
