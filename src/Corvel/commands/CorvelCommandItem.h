#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CorvelNativeWorkspaceModel;

// What a command acts on: the window whose menu bar or key it came from and,
// when that is a project window, its workspace (the focused workspace).
struct CorvelCommandContext {
    QPointer<QWidget> window;
    QPointer<CorvelNativeWorkspaceModel> workspace;

    CorvelNativeWorkspaceModel* focusedWorkspace() const;
    // The workspace whose window was activated last and is still open; the
    // focused one when there is none. Only the commands that say so use it.
    CorvelNativeWorkspaceModel* activeWorkspace() const;
};

// The menus of the bar, in their order; a command names its menu by one of
// these titles.
namespace CorvelMenus {
inline const QString application = QStringLiteral("Corvel");
inline const QString file = QStringLiteral("File");
inline const QString edit = QStringLiteral("Edit");
inline const QString view = QStringLiteral("View");
inline const QString navigate = QStringLiteral("Navigate");
inline const QString code = QStringLiteral("Code");
inline const QString refactor = QStringLiteral("Refactor");
inline const QString run = QStringLiteral("Run");
inline const QString git = QStringLiteral("Git");
inline const QString window = QStringLiteral("Window");
inline const QString help = QStringLiteral("Help");

inline QStringList barOrder()
{
    return {application, file, edit, view, navigate, code, refactor, run, git, window, help};
}
}  // namespace CorvelMenus

// Where a group of items sits inside its menu: groups show in ascending
// order, items of one group in the order they were added. The platform's own
// items (about, quit, undo to select-all, full screen, minimize) take the
// groups named after them.
namespace CorvelMenuGroup {
// Corvel
constexpr int about = 10;
constexpr int afterAbout = 20;  // "Check for Updates…"
constexpr int settings = 30;
constexpr int quit = 90;
// File
constexpr int fileNew = 10;
constexpr int fileSave = 20;
constexpr int afterSave = 30;
// Edit
constexpr int undoRedo = 10;
constexpr int pasteboard = 20;
constexpr int afterPasteboard = 30;  // "Show Local History"
constexpr int editing = 40;          // editing and find commands
// View
constexpr int sidebar = 10;
constexpr int afterSidebar = 20;  // "Tool Windows", "Toggle Sidebar"
constexpr int fullScreen = 90;
// Window
constexpr int beforeArrangement = 10;  // tab stepping
constexpr int arrangement = 20;        // "Minimize"
// Help, and the menus of our own
constexpr int main = 10;
}  // namespace CorvelMenuGroup

// One entry of the application's command set: an item, a divider or a
// submenu, with everything a menu bar needs to show it. Items are data; each
// window's menu bar is made from the same list.
struct CorvelCommandItem {
    enum class Kind { action, divider, submenu };
    Kind kind = Kind::action;
    // Stable name for tests and lookups ("file.newFile").
    QString id;
    // The menu and the submenus down to the item: {"View", "Tool Windows", "Browse"}.
    QStringList menuPath;
    int group = CorvelMenuGroup::main;
    QString title;
    // A title that follows the state (Run “main.py”); empty: `title`.
    std::function<QString(const CorvelCommandContext&)> dynamicTitle;
    // The shortcut as the command set writes it ("⌘⇧]"), kept for the key list.
    QString writtenShortcut;
    // The keys on Linux: the first is shown in the menu, the rest are
    // alternatives for keys the desktop takes.
    QList<QKeySequence> shortcuts;
    // A symbol name of the chrome's symbol table.
    QString symbol;
    // Empty: always enabled. A submenu's rule covers everything inside it.
    std::function<bool(const CorvelCommandContext&)> isEnabled;
    // Runs only when enabled; re-checks what it needs when it runs.
    std::function<void(const CorvelCommandContext&)> trigger;
    // A submenu whose items follow the state (recent projects, branches);
    // the fixed items of a submenu name it in their menuPath instead.
    std::function<QList<CorvelCommandItem>(const CorvelCommandContext&)> children;
    // The desktop's standard action the item stands for, when it is one
    // ("useSelectionForFind"); the find-shortcut normalisation reads it.
    QString platformAction;

    QString titleIn(const CorvelCommandContext& context) const
    {
        return dynamicTitle ? dynamicTitle(context) : title;
    }
    bool isEnabledIn(const CorvelCommandContext& context) const { return !isEnabled || isEnabled(context); }
};
