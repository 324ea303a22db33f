// The application's items of the Corvel, File, Edit, View and Window menus,
// and the desktop's own items there (about to quit, undo to select-all,
// full screen, minimize).
#include "CorvelAboutBox.h"
#include "CorvelApplicationCommandHooks.h"
#include "CorvelApplicationCommands.h"
#include "CorvelGitController.h"
#include "CorvelNavigateToHelpCommands.h"
#include "CorvelCommandModel.h"
#include "CorvelProjectSetupController.h"
#include "CorvelWorkspaceTasks.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspacePanelID.h"
#include "CorvelWorkspaceRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

// The one set of hooks for the process, created at the first call. It is returned by reference so
// that the code which starts the application can fill in the hooks and the menu items can read
// them here. A hook that was not filled in is empty, so the items test a hook before they call it.
CorvelApplicationCommandHooks& CorvelApplicationCommandHooks::installed()
{
    static CorvelApplicationCommandHooks hooks;
    return hooks;
}

namespace CorvelApplicationCommands {
namespace {

using Context = CorvelCommandContext;
using Rule = std::function<bool(const Context&)>;
using Trigger = std::function<void(const Context&)>;
using Keys = QList<QKeySequence>;

// The items go through this at the moment they are asked or triggered and keep no copy of a hook.
// A hook set after the items were built therefore still takes effect.
CorvelApplicationCommandHooks& hooks()
{
    return CorvelApplicationCommandHooks::installed();
}

// The written shortcut is text only and the keys are what is bound, and the two may differ: Full
// Screen carries "⌃⌘F" but is bound to F11. An empty rule is passed for items that set no
// condition, such as Quit or New File, so their triggers must cope with a context that has no
// workspace. The kind is left at its default, which submenu changes afterwards.
CorvelCommandItem item(const QString& id, const QStringList& path, int group, const QString& title,
                       const QString& written, const Keys& keys, const QString& symbol, Rule rule, Trigger trigger)
{
    CorvelCommandItem entry;
    entry.id = id;
    entry.menuPath = path;
    entry.group = group;
    entry.title = title;
    entry.writtenShortcut = written;
    entry.shortcuts = keys;
    entry.symbol = symbol;
    // The rule and the trigger arrive by value and are moved in, so whatever their lambdas
    // captured is not copied a second time.
    entry.isEnabled = std::move(rule);
    entry.trigger = std::move(trigger);
    return entry;
}

// A divider carries no id, title, rule or trigger. Its path and group alone say where it belongs,
// so both must match those of the items it is meant to separate.
CorvelCommandItem divider(const QStringList& path, int group)
{
    CorvelCommandItem entry;
    entry.kind = CorvelCommandItem::Kind::divider;
    entry.menuPath = path;
    entry.group = group;
    return entry;
}

// Passes an empty trigger, since a submenu performs nothing itself. Its title must equal the path
// part that its items use: the entry "Tool Windows" in View goes with items whose path is View,
// then "Tool Windows".
CorvelCommandItem submenu(const QString& id, const QStringList& path, int group, const QString& title,
                          const QString& symbol, Rule rule)
{
    CorvelCommandItem entry = item(id, path, group, title, {}, {}, symbol, std::move(rule), {});
    entry.kind = CorvelCommandItem::Kind::submenu;
    return entry;
}

// For items that need a project but no open file, such as New Folder and Toggle Sidebar.
bool hasWorkspace(const Context& context)
{
    return context.focusedWorkspace() != nullptr;
}

// None stands for two cases, no focused workspace and no selected file. A value therefore also
// tells the caller that the context has a focused workspace, and several triggers below
// dereference it on that ground. Keep this link if the lookup changes.
std::optional<QUrl> selectedFile(const Context& context)
{
    CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace();
    return workspace ? workspace->documents().selectedFileURL : std::nullopt;
}

// The rule of the items that act on the open file, and also the guard inside their triggers where
// the file's address itself is not needed.
bool hasSelectedFile(const Context& context)
{
    return selectedFile(context).has_value();
}

// The message of the name prompts that create in the project folder.
QString createdIn(const CorvelNativeWorkspaceModel& workspace)
{
    // Uses the last part of the project address only: a project at /work/demo gives "Created in
    // demo."
    return QStringLiteral("Created in ") + workspace.projectURL().fileName() + QStringLiteral(".");
}

// Shared by New File and New Folder, which differ in title, default name and the folder flag. A
// prompt that returns no name creates nothing. The new item always goes into the project's top
// folder, not beside the selected file.
void askAndCreate(const Context& context, const QString& title, const QString& defaultValue, bool isFolder)
{
    CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace();
    if (!workspace)
        return;
    // The tracked pointer has to be made before the prompt opens, while the workspace is known to
    // exist. It turns null if the workspace is destroyed meanwhile, where the plain pointer would
    // be left dangling.
    const QPointer<CorvelNativeWorkspaceModel> target(workspace);
    // The message is built from the workspace before the prompt starts, so nothing reads the
    // workspace while the prompt is open.
    const std::optional<QString> name = promptForName(title, createdIn(*workspace), defaultValue);
    // The prompt runs its own event loop: the window may have gone.
    if (name && target)
        target->files().createItem(target->projectURL(), *name, isFolder);
}

// This item has no rule, so it has to do something sensible in each state. A focused workspace
// gets the name prompt, an active but unfocused one gets an untitled file at once, and with
// neither the launcher opens if its hook is set. Otherwise nothing happens.
void newFile(const Context& context)
{
    if (context.focusedWorkspace()) {
        askAndCreate(context, QStringLiteral("New File"), QStringLiteral("untitled.py"), false);
    } else if (CorvelNativeWorkspaceModel* active = CorvelWorkspaceRegistry::shared().activeWorkspace()) {
        // No name is asked for on this path, because there is no focused project window behind the
        // command.
        active->files().createUntitledPythonFile();
    } else if (hooks().showLauncher) {
        hooks().showLauncher();
    }
}

// Works in three steps: note the file and the workspace, ask for a destination, then start the
// save as a task. The choice of destination may run an event loop, so what was noted before it is
// checked again after it.
void saveAs(const Context& context)
{
    // A copy of the address, so the dialog opens at the file that was selected when the command
    // began.
    const std::optional<QUrl> file = selectedFile(context);
    if (!file)
        return;
    // Tracked for the same reason as in askAndCreate: the project window may be closed while the
    // dialog is up.
    const QPointer<CorvelNativeWorkspaceModel> workspace(context.focusedWorkspace());
    // A set hook replaces the file dialog entirely, which lets a caller supply the destination
    // without any window. Both choices take the parent and the current file and return an address,
    // and an empty address means that nothing was chosen.
    const auto choose = hooks().chooseSaveLocation ? hooks().chooseSaveLocation : [](QWidget* parent, const QUrl& current) {
        const QString chosen = QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), current.toLocalFile());
        return chosen.isEmpty() ? QUrl() : QUrl::fromLocalFile(chosen);
    };
    const QUrl destination = choose(context.window.data(), *file);
    // One test covers a cancelled dialog, an unusable address from the hook, and a workspace that
    // went away during the choice. The workspace is dereferenced only after this.
    if (!destination.isValid() || destination.isEmpty() || !workspace)
        return;
    // The destination is captured by copy and the model comes in as a parameter, so the task does
    // not refer to the locals of this function.
    CorvelWorkspaceTasks::start(*workspace, [destination](CorvelNativeWorkspaceModel& model) { return model.saveAs(destination); });
}

// The file is noted before the prompt and the rename uses that copy. If another tab is selected
// while the prompt is open, the file that was asked about is still the one renamed.
void renameFile(const Context& context)
{
    const std::optional<QUrl> file = selectedFile(context);
    if (!file)
        return;
    const QPointer<CorvelNativeWorkspaceModel> workspace(context.focusedWorkspace());
    const QString current = file->fileName();
    // The current name is passed twice, as the message and as the default. Accepting it unchanged
    // is treated like a cancel, so no rename from a name to itself is requested.
    const std::optional<QString> name = promptForName(QStringLiteral("Rename"), current, current);
    // The workspace refuses names that would leave the folder ("../x", "a/b").
    if (name && *name != current && workspace)
        workspace->files().renameItem(*file, *name);
}

// Turns an operation on a workspace into a trigger. The workspace is looked up when the item is
// triggered and is never captured, so one item serves whichever window has the focus then. Without
// a focused workspace the trigger does nothing, which also covers items that were given an empty
// rule.
Trigger onWorkspace(std::function<void(CorvelNativeWorkspaceModel&)> operation)
{
    return [operation = std::move(operation)](const Context& context) {
        if (CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace())
            operation(*workspace);
    };
}

// The same idea for operations on the open file. The workspace is dereferenced without a check of
// its own because selectedFile gives a value only when there is a focused workspace.
Trigger onSelectedFile(std::function<void(CorvelNativeWorkspaceModel&, const QUrl&)> operation)
{
    return [operation = std::move(operation)](const Context& context) {
        if (const std::optional<QUrl> file = selectedFile(context))
            operation(*context.focusedWorkspace(), *file);
    };
}

// Sends a command to the editor by its id, such as "joinlines" for Join Lines. The selected file
// is tested again here, so a trigger that is called while the item would be disabled sends
// nothing.
Trigger editorCommand(const QString& commandID)
{
    return [commandID](const Context& context) {
        if (hasSelectedFile(context))
            sendEditorCommand(context, commandID);
    };
}

// The web editor, in a module of its own, takes the desktop's edits by
// name: the focus is on its page's widget, inside the view.
void runStandardEditAround(QWidget* focused, const QString& name)
{
    // Starts at the focused widget itself and climbs through its parents, because the page's inner
    // widget has the focus while the method sits on a view around it. The nearest widget that
    // offers the method wins, and if none does the edit is dropped.
    for (QWidget* holder = focused; holder; holder = holder->parentWidget()) {
        // The method is looked up by name at run time, so this code needs no header of the web
        // editor. The text must be Qt's normalized signature, without spaces, const or reference
        // signs; a slot taking const QString& is still found as "runStandardEdit(QString)". The
        // result is -1 when there is no such method.
        if (holder->metaObject()->indexOfMethod("runStandardEdit(QString)") >= 0) {
            QMetaObject::invokeMethod(holder, "runStandardEdit", Q_ARG(QString, name));
            return;
        }
    }
}

// The focused text field or text view, for the desktop's editing items.
void onFocusedText(const char* slot)
{
    // Null when no widget of this application has the keyboard focus, for instance while another
    // program is in front.
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    // The casts also accept classes derived from these three, so customised fields and text views
    // count as text here.
    const bool isText = qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
                        qobject_cast<QTextEdit*>(focused);
    if (isText) {
        // The three classes have no common base that declares these edits, but each has slots
        // named undo, redo, cut, copy, paste and selectAll. Calling by name serves them all. The
        // name is given without parentheses, as invokeMethod expects.
        QMetaObject::invokeMethod(focused, slot);
        return;
    }
    // Other widgets get the same name passed on as text, so the web editor must understand the Qt
    // slot names used here, such as "selectAll".
    runStandardEditAround(focused, QString::fromLatin1(slot));
}

// Delete cannot go through onFocusedText, because the text classes have no common slot for it.
// Each kind is handled in its own way, and other widgets get the name "delete" through the same
// search that serves the other edits.
void deleteFocusedSelection()
{
    QWidget* focused = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focused)) {
        // Read-only is tested here because this is an edit made by the program, not a key press
        // the field would filter. With no selection, del() removes the character to the right of
        // the cursor.
        if (!field->isReadOnly())
            field->del();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
        // A text cursor changes the document whatever the view's read-only setting, so the setting
        // has to be respected here. textCursor() returns a copy, but the copy edits the same
        // document. Without a selection nothing is removed.
        if (!text->isReadOnly())
            text->textCursor().removeSelectedText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(focused)) {
        if (!rich->isReadOnly())
            rich->textCursor().removeSelectedText();
    } else if (focused) {
        // With no focused widget each cast above gives null as well, so the test in this last
        // branch is what keeps a null pointer from being passed on.
        runStandardEditAround(focused, QStringLiteral("delete"));
    }
}

}  // namespace

// Items that work without a project: they act on the application, on the window of the context, or
// on whichever widget has the focus. None of them asks for a workspace.
QList<CorvelCommandItem> platformItems()
{
    const QStringList application{CorvelMenus::application};
    const QStringList edit{CorvelMenus::edit};
    const QStringList view{CorvelMenus::view};
    const QStringList window{CorvelMenus::window};
    namespace G = CorvelMenuGroup;
    // Makes a trigger for one of the editing slots. It keeps only the pointer to the name, so pass
    // string literals, which live as long as the program; a temporary string's data would be gone
    // by the time the item is used.
    const auto text = [](const char* slot) { return [slot](const Context&) { onFocusedText(slot); }; };
    QList<CorvelCommandItem> items{
        item(QStringLiteral("app.about"), application, G::about, QStringLiteral("About Corvel"), {}, {},
             QStringLiteral("info.circle"), {},
             [](const Context& context) { CorvelAboutBox::show(context.window.data()); }),
        divider(application, G::settings),
        item(QStringLiteral("app.settings"), application, G::settings, QStringLiteral("Settings…"), QStringLiteral("⌘,"),
             {QKeySequence(Qt::CTRL | Qt::Key_Comma)}, QStringLiteral("gearshape"),
             [](const Context&) { return static_cast<bool>(hooks().showSettings); },
             [](const Context&) {
                 // The hook is tested again although the rule tests it too, since calling an empty
                 // std::function throws. The other items that rest on a hook follow the same
                 // pattern.
                 if (hooks().showSettings)
                     hooks().showSettings();
             }),
        divider(application, G::quit),
        item(QStringLiteral("app.quit"), application, G::quit, QStringLiteral("Quit Corvel"), QStringLiteral("⌘Q"),
             {QKeySequence(Qt::CTRL | Qt::Key_Q)}, QStringLiteral("power"), {},
             [](const Context&) {
                 // A set hook takes over quitting completely, and QApplication::quit() is only the
                 // fallback. Work that must happen before leaving therefore belongs in the hook.
                 if (hooks().quit)
                     hooks().quit();
                 else
                     QApplication::quit();
             }),
        item(QStringLiteral("edit.undo"), edit, G::undoRedo, QStringLiteral("Undo"), QStringLiteral("⌘Z"),
             {QKeySequence(Qt::CTRL | Qt::Key_Z)}, QStringLiteral("arrow.uturn.backward"), {}, text("undo")),
        item(QStringLiteral("edit.redo"), edit, G::undoRedo, QStringLiteral("Redo"), QStringLiteral("⌘⇧Z"),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, QStringLiteral("arrow.uturn.forward"), {}, text("redo")),
        divider(edit, G::pasteboard),
        item(QStringLiteral("edit.cut"), edit, G::pasteboard, QStringLiteral("Cut"), QStringLiteral("⌘X"),
             {QKeySequence(Qt::CTRL | Qt::Key_X)}, QStringLiteral("scissors"), {}, text("cut")),
        item(QStringLiteral("edit.copy"), edit, G::pasteboard, QStringLiteral("Copy"), QStringLiteral("⌘C"),
             {QKeySequence(Qt::CTRL | Qt::Key_C)}, QStringLiteral("doc.on.doc"), {}, text("copy")),
        item(QStringLiteral("edit.paste"), edit, G::pasteboard, QStringLiteral("Paste"), QStringLiteral("⌘V"),
             {QKeySequence(Qt::CTRL | Qt::Key_V)}, QStringLiteral("doc.on.clipboard"), {}, text("paste")),
        item(QStringLiteral("edit.delete"), edit, G::pasteboard, QStringLiteral("Delete"), {}, {}, QStringLiteral("trash"), {},
             [](const Context&) { deleteFocusedSelection(); }),
        item(QStringLiteral("edit.selectAll"), edit, G::pasteboard, QStringLiteral("Select All"), QStringLiteral("⌘A"),
             {QKeySequence(Qt::CTRL | Qt::Key_A)}, QStringLiteral("selection.pin.in.out"), {}, text("selectAll")),
        divider(view, G::fullScreen),
        item(QStringLiteral("view.fullScreen"), view, G::fullScreen, QStringLiteral("Full Screen"), QStringLiteral("⌃⌘F"),
             {QKeySequence(Qt::Key_F11)}, QStringLiteral("arrow.up.left.and.arrow.down.right"),
             [](const Context& context) { return static_cast<bool>(context.window); },
             [](const Context& context) {
                 // The window is read from the context once and tested, because it may be gone by
                 // the time of the trigger. The same item leaves full screen again: a full-screen
                 // window is shown normally, any other is made full screen.
                 if (QWidget* shown = context.window.data())
                     shown->isFullScreen() ? shown->showNormal() : shown->showFullScreen();
             }),
        divider(window, G::arrangement),
        item(QStringLiteral("window.minimize"), window, G::arrangement, QStringLiteral("Minimize"), QStringLiteral("⌘M"),
             {QKeySequence(Qt::CTRL | Qt::Key_M)}, QStringLiteral("minus.square"),
             [](const Context& context) { return static_cast<bool>(context.window); },
             [](const Context& context) {
                 if (QWidget* shown = context.window.data())
                     shown->showMinimized();
             }),
    };
    return items;
}

// The File menu mixes items that need nothing, a workspace or an open file, and each item's rule
// states which. The name prompts and the save dialog are reached from here through the helpers
// above.
QList<CorvelCommandItem> fileItems()
{
    const QStringList file{CorvelMenus::file};
    namespace G = CorvelMenuGroup;
    // Prepared outside the list because its children have to be set before the list copies it.
    CorvelCommandItem recent = submenu(QStringLiteral("file.recentProjects"), file, G::fileNew,
                                       QStringLiteral("Recent Projects"), QStringLiteral("clock.arrow.circlepath"), {});
    // The children are a function, not a fixed list, so each call reads the store again and shows
    // the projects as they are at that time.
    recent.children = [](const Context&) {
        QList<CorvelCommandItem> projects;
        for (const CorvelRecentProject& project : CorvelRecentProjectStore::shared().recentProjects()) {
            // Copied out of the loop's project because the trigger below keeps the address after
            // the loop and its list are gone.
            const QUrl folder = project.url;
            // The path is empty because these items are handed over as children of their submenu
            // entry. The bookmark id keeps the item ids apart even when two projects share a
            // folder name: /work/demo and /home/demo are both titled "demo".
            projects.append(item(QStringLiteral("file.recentProject.") + project.bookmarkID, {}, G::main,
                                 QDir(folder.toLocalFile()).dirName(), {}, {}, QStringLiteral("folder"), {},
                                 [folder](const Context&) {
                                     // These items have no rule, so with the hook unset choosing
                                     // one has no effect.
                                     if (hooks().openProject)
                                         hooks().openProject(folder);
                                 }));
        }
        return projects;
    };
    return {
        item(QStringLiteral("file.newFile"), file, G::fileNew, QStringLiteral("New File…"), QStringLiteral("⌘N"),
             {QKeySequence(Qt::CTRL | Qt::Key_N)}, QStringLiteral("doc.badge.plus"), {}, newFile),
        item(QStringLiteral("file.newFolder"), file, G::fileNew, QStringLiteral("New Folder…"), {}, {},
             QStringLiteral("folder.badge.plus"), hasWorkspace,
             [](const Context& context) { askAndCreate(context, QStringLiteral("New Folder"), QString(), true); }),
        item(QStringLiteral("file.openProject"), file, G::fileNew, QStringLiteral("Open Project…"), QStringLiteral("⌘O"),
             {QKeySequence(Qt::CTRL | Qt::Key_O)}, QStringLiteral("folder"),
             [](const Context&) { return static_cast<bool>(hooks().showOpenProjectPanel); },
             [](const Context&) {
                 if (hooks().showOpenProjectPanel)
                     hooks().showOpenProjectPanel();
             }),
        item(QStringLiteral("file.showLauncher"), file, G::fileNew, QStringLiteral("Show Project Launcher"),
             QStringLiteral("⌘⇧L"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}, QStringLiteral("square.grid.2x2"),
             [](const Context&) { return static_cast<bool>(hooks().showLauncher); },
             [](const Context&) {
                 if (hooks().showLauncher)
                     hooks().showLauncher();
             }),
        recent,
        divider(file, G::fileNew),
        item(QStringLiteral("file.closeTab"), file, G::fileNew, QStringLiteral("Close Tab"), QStringLiteral("⌘W"),
             {QKeySequence(Qt::CTRL | Qt::Key_W)}, QStringLiteral("xmark"), hasSelectedFile,
             onSelectedFile([](CorvelNativeWorkspaceModel& workspace, const QUrl& url) { workspace.requestCloseFile(url); })),
        item(QStringLiteral("file.save"), file, G::fileSave, QStringLiteral("Save"), QStringLiteral("⌘S"),
             {QKeySequence(Qt::CTRL | Qt::Key_S)}, QStringLiteral("square.and.arrow.down"), hasSelectedFile,
             [](const Context& context) {
                 // The test has to stand before the dereference below it: a selected file implies
                 // a focused workspace.
                 if (hasSelectedFile(context))
                     CorvelWorkspaceTasks::start(*context.focusedWorkspace(), [](CorvelNativeWorkspaceModel& model) {
                         // The result is returned to the task starter, not dropped, as the other
                         // tasks started in this menu do too. The task gets the model as its
                         // parameter and captures nothing from the trigger.
                         return model.saveSelectedFile(false);
                     });
             }),
        item(QStringLiteral("file.saveAs"), file, G::fileSave, QStringLiteral("Save As…"), QStringLiteral("⌘⇧S"),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, QStringLiteral("square.and.arrow.down.on.square"),
             hasSelectedFile, saveAs),
        item(QStringLiteral("file.reloadFromDisk"), file, G::fileSave, QStringLiteral("Reload From Disk"), {}, {},
             QStringLiteral("arrow.clockwise"), hasSelectedFile,
             onSelectedFile([](CorvelNativeWorkspaceModel& workspace, const QUrl&) { workspace.reloadSelectedDocumentFromDisk(); })),
        item(QStringLiteral("file.renameFile"), file, G::fileSave, QStringLiteral("Rename File…"), {}, {},
             QStringLiteral("pencil"), hasSelectedFile, renameFile),
        divider(file, G::afterSave),
        item(QStringLiteral("file.projectSettings"), file, G::afterSave, QStringLiteral("Project Settings…"),
             QStringLiteral("⌘;"), {QKeySequence(Qt::CTRL | Qt::Key_Semicolon)}, QStringLiteral("gearshape"), hasWorkspace,
             onWorkspace([](CorvelNativeWorkspaceModel& workspace) {
                 workspace.projectSetup().presentProjectSettings();
             })),
        // The environment set-up and the services are subsystems a workspace
        // gets when they are installed; until then these two wait for them.
        item(QStringLiteral("file.prepareEnvironment"), file, G::afterSave, QStringLiteral("Prepare Project Environment"),
             {}, {}, QStringLiteral("shippingbox"),
             [](const Context& context) {
                 // The order matters: the workspace is dereferenced only once hasWorkspace has
                 // confirmed it.
                 return hasWorkspace(context) && context.focusedWorkspace()->projectSetup().environmentSetup();
             },
             onWorkspace([](CorvelNativeWorkspaceModel& workspace) {
                 // Repeats the rule's condition, because onWorkspace by itself only makes sure
                 // that a workspace is there.
                 if (workspace.projectSetup().environmentSetup())
                     workspace.projectSetup().prepareProjectEnvironment();
             })),
        item(QStringLiteral("file.refreshEnvironment"), file, G::afterSave, QStringLiteral("Refresh Project Environment"),
             {}, {}, QStringLiteral("arrow.triangle.2.circlepath"),
             [](const Context& context) { return hasWorkspace(context) && context.focusedWorkspace()->services(); },
             onWorkspace([](CorvelNativeWorkspaceModel& workspace) {
                 // Refreshing depends on the services, not on the environment set-up that the item
                 // above it tests. The two items can therefore be enabled independently of each
                 // other.
                 if (workspace.services())
                     CorvelWorkspaceTasks::start(workspace, [](CorvelNativeWorkspaceModel& model) {
                         return model.projectSetup().refreshProjectEnvironment();
                     });
             })),
    };
}

// Apart from Show Local History, the items are commands sent to the editor by id. All of them need
// an open file.
QList<CorvelCommandItem> editItems()
{
    const QStringList edit{CorvelMenus::edit};
    namespace G = CorvelMenuGroup;
    // Fills in what these items share: the path, the group, the rule and the kind of trigger. It
    // captures by reference, which is fine only because it is used within this function; the items
    // it returns hold their own copies.
    const auto command = [&](const QString& id, const QString& title, const QString& written, const Keys& keys,
                             const QString& symbol, const QString& commandID) {
        return item(id, edit, G::editing, title, written, keys, symbol, hasSelectedFile, editorCommand(commandID));
    };
    // Starts as an ordinary editor command and then has its rule replaced, so it is built ahead of
    // the list. The last argument is the id the editor receives, and its spelling is independent
    // of the title.
    CorvelCommandItem columns = command(QStringLiteral("edit.toggleColumnSelection"), QStringLiteral("Toggle Column Selection"),
                                        {}, {}, QStringLiteral("rectangle.split.3x1"), QStringLiteral("toggleBlockSelection"));
    // Only the web editor engine has a column selection.
    columns.isEnabled = [](const Context& context) {
        // The open file is tested first because it implies the focused workspace that the second
        // half dereferences. With any other engine active the item stays disabled.
        return hasSelectedFile(context) &&
               context.focusedWorkspace()->editorBridge().activeEngine() == CorvelEditorEngine::ace;
    };
    return {
        divider(edit, G::afterPasteboard),
        item(QStringLiteral("edit.showLocalHistory"), edit, G::afterPasteboard, QStringLiteral("Show Local History"), {}, {},
             QStringLiteral("clock.arrow.circlepath"), hasSelectedFile,
             onSelectedFile([](CorvelNativeWorkspaceModel& workspace, const QUrl& url) { workspace.git().showLocalHistory(url); })),
        divider(edit, G::editing),
        command(QStringLiteral("edit.joinLines"), QStringLiteral("Join Lines"), QStringLiteral("⌃⇧J"),
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)}, QStringLiteral("arrow.triangle.merge"),
                QStringLiteral("joinlines")),
        command(QStringLiteral("edit.toggleCase"), QStringLiteral("Toggle Case"), {}, {}, QStringLiteral("textformat"),
                QStringLiteral("togglecase")),
        command(QStringLiteral("edit.extendSelection"), QStringLiteral("Extend Selection"), {}, {},
                QStringLiteral("selection.pin.in.out"), QStringLiteral("extendSelection")),
        command(QStringLiteral("edit.shrinkSelection"), QStringLiteral("Shrink Selection"), {}, {},
                QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("shrinkSelection")),
        columns,
        divider(edit, G::editing),
        // The desktop's own find keys (F3, Shift+F3, Ctrl+H) stay as alternatives.
        command(QStringLiteral("edit.find"), QStringLiteral("Find…"), QStringLiteral("⌘F"),
                {QKeySequence(Qt::CTRL | Qt::Key_F)}, QStringLiteral("magnifyingglass"), QStringLiteral("find")),
        command(QStringLiteral("edit.findNext"), QStringLiteral("Find Next"), QStringLiteral("⌘G"),
                {QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::Key_F3)}, QStringLiteral("chevron.down"),
                QStringLiteral("findnext")),
        command(QStringLiteral("edit.findPrevious"), QStringLiteral("Find Previous"), QStringLiteral("⌘⇧G"),
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), QKeySequence(Qt::SHIFT | Qt::Key_F3)},
                QStringLiteral("chevron.up"), QStringLiteral("findprevious")),
        command(QStringLiteral("edit.replace"), QStringLiteral("Replace…"), QStringLiteral("⌥⌘F"),
                {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_H)},
                QStringLiteral("arrow.left.arrow.right"), QStringLiteral("replace")),
    };
}

// Most items only bring something into view, and there are three kinds of place for that: a panel,
// a results surface and the right column. Each kind has its own small builder, so an entry in the
// list needs just a path, its texts and the target.
QList<CorvelCommandItem> viewItems()
{
    namespace G = CorvelMenuGroup;
    const QStringList view{CorvelMenus::view};
    // Used both as the title of the submenu entry and as a part of the paths below, so that the
    // two cannot drift apart.
    const QString toolWindows = QStringLiteral("Tool Windows");
    const QStringList tools{CorvelMenus::view, toolWindows};
    // Three parts make a submenu within a submenu: View, Tool Windows, Browse. The last part of
    // this path and of the two after it is written again as a title in the list, and the two
    // spellings must stay equal.
    const QStringList browse{CorvelMenus::view, toolWindows, QStringLiteral("Browse")};
    const QStringList execute{CorvelMenus::view, toolWindows, QStringLiteral("Execute")};
    const QStringList systems{CorvelMenus::view, toolWindows, QStringLiteral("Project Systems")};
    // These builders pass an empty rule and rely on onWorkspace, so without a focused workspace
    // their triggers do nothing. The target is captured by value, since the builder's parameters
    // end with the call.
    const auto panel = [](const QStringList& path, const QString& id, const QString& title, const QString& written,
                          const Keys& keys, const QString& symbol, CorvelWorkspacePanelID panelID) {
        return item(id, path, G::main, title, written, keys, symbol, {},
                    onWorkspace([panelID](CorvelNativeWorkspaceModel& workspace) { workspace.showPanel(panelID); }));
    };
    const auto surface = [](const QStringList& path, const QString& id, const QString& title, const QString& symbol,
                            CorvelResultsSurface surfaceID) {
        return item(id, path, G::main, title, {}, {}, symbol, {},
                    onWorkspace([surfaceID](CorvelNativeWorkspaceModel& workspace) { workspace.showResultsSurface(surfaceID); }));
    };
    const auto column = [](const QStringList& path, const QString& id, const QString& title, const QString& written,
                           const Keys& keys, const QString& symbol, CorvelRightColumnSurface surfaceID) {
        return item(id, path, G::main, title, written, keys, symbol, {},
                    onWorkspace([surfaceID](CorvelNativeWorkspaceModel& workspace) {
                        workspace.showRightColumnSurface(surfaceID);
                    }));
    };
    // Decides by the file name alone, without reading the file. It captures nothing, so the
    // preview item can use it as its rule and copy it into its trigger.
    const auto previewable = [](const Context& context) {
        // Static, so the list is built at the first call and not each time the rule is asked. The
        // entries must be in lower case, because the name's extension is lowered before the
        // comparison.
        static const QStringList extensions{QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("html"),
                                            QStringLiteral("htm"), QStringLiteral("svg"),      QStringLiteral("ipynb")};
        const std::optional<QUrl> file = selectedFile(context);
        if (!file)
            return false;
        const QString name = file->fileName();
        // Only the last dot counts: "notes.v2.MD" has it at 8, which leaves "MD", lowered to "md",
        // and is accepted. A name without a dot gives -1, and ".md" gives 0; both fail the test
        // for more than 0, so a bare dot file is not taken for a document.
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
    };
    using P = CorvelWorkspacePanelID;
    using S = CorvelResultsSurface;
    using R = CorvelRightColumnSurface;
    return {
        submenu(QStringLiteral("view.toolWindows"), view, G::afterSidebar, toolWindows, QStringLiteral("macwindow"), hasWorkspace),
        submenu(QStringLiteral("view.toolWindows.browse"), tools, G::main, QStringLiteral("Browse"),
                QStringLiteral("sidebar.left"), {}),
        panel(browse, QStringLiteral("view.searchWorkspace"), QStringLiteral("Search Workspace"), QStringLiteral("⌘⇧F"),
              {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, QStringLiteral("magnifyingglass"), P::search),
        panel(browse, QStringLiteral("view.projectFiles"), QStringLiteral("Project Files"), {}, {}, QStringLiteral("folder"),
              P::project),
        panel(browse, QStringLiteral("view.codeStructure"), QStringLiteral("Code Structure"), {}, {},
              QStringLiteral("list.bullet.indent"), P::structure),
        panel(browse, QStringLiteral("view.bookmarks"), QStringLiteral("Bookmarks"), {}, {}, QStringLiteral("bookmark"),
              P::bookmarks),
        divider(browse, G::main),
        item(QStringLiteral("view.preview"), browse, G::main, QStringLiteral("HTML / Markdown Preview"), {}, {},
             QStringLiteral("eye"), previewable, [previewable](const Context& context) {
                 // A true answer means there is a selected file and hence a focused workspace, so
                 // the dereference needs no further check.
                 if (previewable(context))
                     context.focusedWorkspace()->setViewMode(CorvelEditorViewMode::preview, selectedFile(context));
             }),
        submenu(QStringLiteral("view.toolWindows.execute"), tools, G::main, QStringLiteral("Execute"),
                QStringLiteral("play.rectangle"), {}),
        surface(execute, QStringLiteral("view.runOutput"), QStringLiteral("Run Output"), QStringLiteral("text.alignleft"), S::run),
        surface(execute, QStringLiteral("view.tests"), QStringLiteral("Tests"), QStringLiteral("checkmark.diamond"), S::tests),
        surface(execute, QStringLiteral("view.coverage"), QStringLiteral("Coverage"), QStringLiteral("chart.pie"), S::coverage),
        surface(execute, QStringLiteral("view.diagnostics"), QStringLiteral("Diagnostics"),
                QStringLiteral("exclamationmark.triangle"), S::problems),
        surface(execute, QStringLiteral("view.pythonConsole"), QStringLiteral("Python Console"), QStringLiteral("terminal"),
                S::console),
        surface(execute, QStringLiteral("view.terminal"), QStringLiteral("Terminal"), QStringLiteral("terminal"), S::terminal),
        submenu(QStringLiteral("view.toolWindows.projectSystems"), tools, G::main, QStringLiteral("Project Systems"),
                QStringLiteral("square.stack.3d.up"), {}),
        column(systems, QStringLiteral("view.assistant"), QStringLiteral("AI Assistant"), QStringLiteral("⌥⌘A"),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)}, QStringLiteral("sparkles"), R::assistant),
        panel(systems, QStringLiteral("view.commit"), QStringLiteral("Commit"), {}, {}, QStringLiteral("checkmark.seal"), P::commit),
        surface(systems, QStringLiteral("view.packages"), QStringLiteral("Packages"), QStringLiteral("shippingbox"), S::packages),
        column(systems, QStringLiteral("view.services"), QStringLiteral("Services"), {}, {}, QStringLiteral("server.rack"),
               R::services),
        column(systems, QStringLiteral("view.ollama"), QStringLiteral("Ollama"), {}, {}, QStringLiteral("cpu"), R::ollama),
        surface(systems, QStringLiteral("view.gitLog"), QStringLiteral("Git Log"), QStringLiteral("clock.arrow.circlepath"),
                S::gitLog),
        panel(systems, QStringLiteral("view.learn"), QStringLiteral("Learn"), {}, {}, QStringLiteral("book"), P::learn),
        item(QStringLiteral("view.toggleSidebar"), view, G::afterSidebar, QStringLiteral("Toggle Sidebar"), QStringLiteral("⌃⌘S"),
             {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)}, QStringLiteral("sidebar.left"), hasWorkspace,
             onWorkspace([](CorvelNativeWorkspaceModel& workspace) { workspace.toggleSidebar(); })),
    };
}

// Holds the tab items and also the update check, which appears in the application menu: the path
// and group decide the place, not the function that builds the item.
QList<CorvelCommandItem> windowItems()
{
    namespace G = CorvelMenuGroup;
    // With fewer than two open files there is no other tab to go to, so both tab items are
    // disabled.
    const auto twoTabs = [](const Context& context) {
        CorvelNativeWorkspaceModel* workspace = context.focusedWorkspace();
        return workspace && workspace->documents().openFiles.size() >= 2;
    };
    // Makes the trigger for one direction: 1 moves to the next tab and -1 to the previous one. The
    // workspace is looked up at the time of the trigger, and only the offset is stored.
    const auto step = [](int offset) {
        return [offset](const Context& context) { selectAdjacentTab(offset, context.focusedWorkspace()); };
    };
    // The rule needs two things, that the hook is set and that it answers yes. The first half also
    // keeps an empty hook from being called, which would throw. The trigger uses a second hook and
    // tests that one separately.
    CorvelCommandItem updates =
        item(QStringLiteral("app.checkForUpdates"), {CorvelMenus::application}, G::afterAbout,
             QStringLiteral("Check for Updates…"), {}, {}, QStringLiteral("arrow.triangle.2.circlepath"),
             [](const Context&) { return hooks().canCheckForUpdates && hooks().canCheckForUpdates(); },
             [](const Context&) {
                 if (hooks().checkForUpdates)
                     hooks().checkForUpdates();
             });
    // The shifted bracket keys arrive as braces: both forms are bound.
    return {
        updates,
        item(QStringLiteral("window.showNextTab"), {CorvelMenus::window}, G::beforeArrangement, QStringLiteral("Show Next Tab"),
             QStringLiteral("⌘⇧]"),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight)},
             QStringLiteral("arrow.forward"), twoTabs, step(1)),
        item(QStringLiteral("window.showPreviousTab"), {CorvelMenus::window}, G::beforeArrangement,
             QStringLiteral("Show Previous Tab"), QStringLiteral("⌘⇧["),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)},
             QStringLiteral("arrow.backward"), twoTabs, step(-1)),
    };
}

// May be called from several places during start-up; only the first call adds anything, so no item
// enters the shared model twice.
void installCommandSet()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the items are added, so a call that came back here while they were being added
    // would return at once instead of adding them again.
    installed = true;
    CorvelCommandModel& model = CorvelCommandModel::shared();
    // The lists are built once and handed over together. Whatever can change later, such as the
    // open file, the hooks or the recent projects, must therefore be read inside an item's
    // functions and not while its list is being built.
    model.add(platformItems() + windowItems() + fileItems() + editItems() + viewItems());
    // Every bar shows the whole command set, however the process started.
    CorvelNavigateToHelpCommands::install();
}

}  // namespace CorvelApplicationCommands
