// The application's menus: every item as data, its rule over the states a
// window can be in, and the items acting on real project windows.
#include "CorvelTest.h"
#include "CorvelGitController.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelApplicationCommandHooks.h"
#include "CorvelApplicationCommands.h"
#include "CorvelCommandModel.h"
#include "CorvelMenuBar.h"
#include "CorvelProjectSetupController.h"
#include "CorvelWorkspaceTasks.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelAboutBox.h"
#include "CorvelAppIcon.h"
#include "CorvelAppScenes.h"
#include "CorvelSettingsWindow.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelBundle.h"
#include "CorvelCommandHooksLaunch.h"
#include "CorvelUpdaterController.h"
#include "CorvelLauncherWindow.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelWindowKeys.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceWindow.h"
#include "WorkspaceTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// Makes the missing parent folders first, since QFile::open creates a file but no directories:
// "a/b.py" in a fresh folder needs "a" to exist. An existing file is emptied by WriteOnly before
// the bytes are written.
void writeText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY records the failure and returns from this helper, so nothing is written to a file
    // that did not open.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readText(const QString& path)
{
    // A file that cannot be opened reads as empty bytes, so a comparison with expected text fails
    // and the helper itself needs no error path. An existing but empty file gives the same result;
    // tests that must tell the two apart ask QFileInfo.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the tests' prompt was asked and answers.
struct PromptRecord {
    QString title;
    QString message;
    QString defaultValue;
    // Counts the calls of the prompt. Zero shows that an item made no prompt at all, which the
    // texts alone could not tell from a prompt with empty ones.
    int asked = 0;
};

// Installs a name prompt that notes what it was asked and answers at once, so no dialog blocks the
// test. An empty optional stands for Cancel, which differs from an answer of blanks. The answer is
// copied into the lambda but the record is held by reference, so it has to outlive the installed
// prompt; TestMenuActions keeps it as a member and removes the prompt in cleanup().
void answerPrompts(PromptRecord& record, std::optional<QString> answer)
{
    CorvelApplicationCommands::setNamePrompt(
        [&record, answer](const QString& title, const QString& message, const QString& defaultValue) {
            record.title = title;
            record.message = message;
            record.defaultValue = defaultValue;
            ++record.asked;
            return answer;
        });
}

// The application's hooks as the tests watch them.
struct HookCalls {
    // One counter for each hook that only needs counting. Opened projects are kept as URLs
    // instead, because the tests check which folder was asked for as well as how often.
    int launcher = 0;
    int openPanel = 0;
    int settings = 0;
    int quit = 0;
    int updates = 0;
    QList<QUrl> opened;
};

// Replaces the application's hooks with ones that only count, so that Quit does not end the test
// process and Open Project shows no panel. The lambdas hold `calls` by reference: the caller has
// to empty the installed hooks before that object goes. The update answer is copied, so it stays
// fixed until the hooks are installed again.
void installFakeHooks(HookCalls& calls, bool canCheckForUpdates)
{
    CorvelApplicationCommandHooks& hooks = CorvelApplicationCommandHooks::installed();
    hooks.showLauncher = [&calls] { ++calls.launcher; };
    hooks.showOpenProjectPanel = [&calls] { ++calls.openPanel; };
    hooks.openProject = [&calls](const QUrl& folder) { calls.opened.append(folder); };
    hooks.showSettings = [&calls] { ++calls.settings; };
    hooks.quit = [&calls] { ++calls.quit; };
    hooks.canCheckForUpdates = [canCheckForUpdates] { return canCheckForUpdates; };
    hooks.checkForUpdates = [&calls] { ++calls.updates; };
}

// A project folder with main.py ("X = 1\n"), README.MD and notes.txt.
struct Project {
    // The members below are initialised before this body runs, so `root` already names the
    // temporary folder when the three files are written.
    Project()
    {
        writeText(path(QStringLiteral("main.py")), "X = 1\n");
        writeText(path(QStringLiteral("README.MD")), "# Read me\n");
        writeText(path(QStringLiteral("notes.txt")), "notes\n");
    }
    QString path(const QString& name) const { return root + u'/' + name; }
    // Built from the canonical root, so these URLs can be compared directly with those a workspace
    // reports for files opened through them.
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    QUrl url() const { return QUrl::fromLocalFile(root); }
    // Has to stay declared before `root`, whose initialiser reads its path: members are
    // initialised in order of declaration. The folder and all in it are removed when the Project
    // goes, so tests declare the Project before the window that uses it and the window is
    // destroyed first.
    QTemporaryDir dir;
    // The canonical path has symbolic links resolved. Where the temporary folder is reached
    // through a link, a plain path and a resolved one would name the same file but compare
    // unequal.
    QString root = QDir(dir.path()).canonicalPath();
};

// A project window with `name` open and loaded; its text view.
CorvelNativeCodeTextView* showFile(CorvelWorkspaceWindow& window, const Project& project, const QString& name)
{
    // An interval this long keeps the periodic look at the disk out of the test, so the text
    // changes only through what the test itself does.
    window.setExternalChangeCheckInterval(3600 * 1000);
    window.show();
    window.activateWindow();
    // Key events of the tests are matched against the active window's menus, so a window that
    // never became active is reported as nullptr, and callers check the result with QVERIFY before
    // they go on.
    if (!CorvelTest::waitForWindowActive(&window))
        return nullptr;
    // Opening is not finished when this returns: the text arrives later, which is why the contents
    // are read from disk for comparison and waited for below.
    window.model().openFile(project.file(name));
    CorvelNativeCodeTextView* text = window.editor()->textView();
    const QString expected = QString::fromUtf8(readText(project.path(name)));
    // Both conditions are needed. The text alone could match while another file with equal
    // contents is selected, and the selection alone changes before the text has loaded.
    const bool loaded = CorvelTest::waitFor([&] {
        return text->toPlainText() == expected && window.model().documents().selectedFileURL == project.file(name);
    });
    if (!loaded)
        return nullptr;
    // Focus is set last, once the file is loaded, so that keys sent to the returned view start
    // from a settled state.
    text->setFocus();
    return text;
}

// Project windows made from now on run their files through a recorder, as
// they would through the runner the application installs.
auto installRecordedRuns(FakeRunActions*& runs)
{
    // The factory hands ownership to the workspace and leaves a plain pointer to the same object
    // in `runs`. With several windows `runs` names the recorder made last, and it is valid only as
    // long as the workspace that owns it. The caller's pointer is held by reference and so must
    // outlive the installed factory.
    CorvelWorkspaceSubsystems::installed().runActions = [&runs](CorvelNativeWorkspaceModel&) {
        auto made = std::make_unique<FakeRunActions>();
        runs = made.get();
        return std::unique_ptr<CorvelWorkspaceRunActions>(std::move(made));
    };
    // The caller has to keep the returned guard in a variable: dropped at once, it would remove
    // the factory before a window is made. Declared before the window, it is destroyed after it.
    return qScopeGuard([] { CorvelWorkspaceSubsystems::installed().runActions = {}; });
}

// Finds an item's action in the bar of the given window, or nullptr when the window has no bar. It
// goes through the bar's own action(), which brings a pending re-evaluation up to date; a test
// that wants to see the state before that has to hold the pointer from earlier.
QAction* menuAction(QWidget& window, const QString& id)
{
    CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
    return bar ? bar->action(id) : nullptr;
}

// A bar's menus as read: per visible menu, its items' ids (a submenu by its
// title, "—" a divider) and keys, submenus inside.
QStringList menuRows(QMenu* menu, const QString& indent = {})
{
    // Walks a menu depth first, adding two spaces of indent per level. An item without keys still
    // ends in the space before them, while Find Next reads "edit.findNext Ctrl+G,F3". Two bars are
    // equal in these rows only if order, dividers, nesting and keys all agree.
    QStringList rows;
    for (QAction* entry : menu->actions()) {
        if (entry->isSeparator()) {
            rows.append(indent + QStringLiteral("—"));
            // A separator has neither id nor keys, so the rest of the loop is skipped for it.
            continue;
        }
        QStringList keys;
        for (const QKeySequence& key : entry->shortcuts())
            keys.append(key.toString());
        rows.append(indent + (entry->menu() ? entry->menu()->objectName() : entry->objectName()) + u' ' +
                    keys.join(u','));
        // The submenu's own row is already added, so its contents follow directly below it, one
        // level deeper.
        if (entry->menu())
            rows += menuRows(entry->menu(), indent + QStringLiteral("  "));
    }
    return rows;
}

// Lists the visible menus of a bar as flat rows: each title unindented, its items below it from
// two spaces on. barFilledAfterTheFirstFrame relies on that difference to pick out the titles with
// a pattern.
QStringList barRows(const CorvelMenuBar& bar)
{
    QStringList rows;
    for (QAction* top : bar.actions()) {
        if (!top->isVisible() || !top->menu())
            continue;
        rows.append(top->text());
        rows += menuRows(top->menu(), QStringLiteral("  "));
    }
    return rows;
}

// Waits for a visible alert with this title among the window's descendants and returns nullptr if
// none comes in time. Title and visibility are both checked, since an alert that is hidden or asks
// something else may still be a child of the window.
CorvelAlertDialog* shownAlert(QWidget& window, const QString& title)
{
    CorvelAlertDialog* alert = nullptr;
    const bool shown = CorvelTest::waitFor([&] {
        // Cleared at every poll, so that a dialog seen in an earlier round but closed since is not
        // returned.
        alert = nullptr;
        for (CorvelAlertDialog* candidate : window.findChildren<CorvelAlertDialog*>()) {
            if (candidate->isVisible() && candidate->windowTitle() == title)
                alert = candidate;
        }
        return alert != nullptr;
    });
    return shown ? alert : nullptr;
}

// The ids of this application's items (the model may hold others' too).
QStringList ownIDs()
{
    // Collects from the five lists of CorvelApplicationCommands and not from the shared model, so
    // items that other command sets put into the model do not count as missing from these tests'
    // tables.
    QStringList ids;
    const QList<CorvelCommandItem> items = CorvelApplicationCommands::platformItems() + CorvelApplicationCommands::windowItems() +
                                           CorvelApplicationCommands::fileItems() + CorvelApplicationCommands::editItems() +
                                           CorvelApplicationCommands::viewItems();
    for (const CorvelCommandItem& item : items) {
        // Entries with an empty id, such as dividers, cannot be looked up by name and are left
        // out.
        if (!item.id.isEmpty())
            ids.append(item.id);
    }
    return ids;
}

using KeyList = QList<QKeySequence>;

}  // namespace

// Every item as data: where it is, its title, keys and symbol.
class TestCommandItems : public QObject {
    Q_OBJECT
private:
    // The ids named by item_data(), kept for everyItemIsInTheTable(). Qt Test runs the slots in
    // the order they are declared, so item() with its data has to come before the slot that reads
    // this list.
    QStringList m_tabled;

private Q_SLOTS:
    // Fills the shared model before the first lookup; item() finds nothing without it.
    void initTestCase() { CorvelApplicationCommands::installCommandSet(); }

    // One row per item, named by its id so that a failure names the item. `written` is the
    // shortcut as the item words it and `keys` the sequences Qt matches; the two are separate data
    // and need not look alike. A new item needs a row here or everyItemIsInTheTable() fails.
    void item_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("written");
        QTest::addColumn<KeyList>("keys");
        QTest::addColumn<QString>("symbol");
        const QStringList app{QStringLiteral("Corvel")};
        const QStringList file{QStringLiteral("File")};
        const QStringList edit{QStringLiteral("Edit")};
        const QStringList view{QStringLiteral("View")};
        const QStringList window{QStringLiteral("Window")};
        const QStringList browse{QStringLiteral("View"), QStringLiteral("Tool Windows"), QStringLiteral("Browse")};
        const QStringList execute{QStringLiteral("View"), QStringLiteral("Tool Windows"), QStringLiteral("Execute")};
        const QStringList systems{QStringLiteral("View"), QStringLiteral("Tool Windows"), QStringLiteral("Project Systems")};
        // The data function may run more than once in a process; starting from an empty list keeps
        // ids from being counted twice in the later comparison.
        m_tabled.clear();
        // Adds the id to the list and to the table in one step, so the two cannot drift apart. The
        // id serves both as the row's name and as its first column.
        const auto row = [this](const char* id, const QStringList& path, const QString& title, const QString& written,
                                const KeyList& keys, const char* symbol) {
            m_tabled.append(QString::fromLatin1(id));
            QTest::newRow(id) << QString::fromLatin1(id) << path << title << written << keys << QString::fromLatin1(symbol);
        };
        using K = QKeySequence;
        row("app.about", app, QStringLiteral("About Corvel"), {}, {}, "info.circle");
        row("app.checkForUpdates", app, QStringLiteral("Check for Updates…"), {}, {}, "arrow.triangle.2.circlepath");
        // Both ⌘ and, further down, ⌃ are matched by Qt::CTRL: "⌘," is Ctrl+Comma here, and "⌃⇧J"
        // for Join Lines is Ctrl+Shift+J.
        row("app.settings", app, QStringLiteral("Settings…"), QStringLiteral("⌘,"), {K(Qt::CTRL | Qt::Key_Comma)}, "gearshape");
        row("app.quit", app, QStringLiteral("Quit Corvel"), QStringLiteral("⌘Q"), {K(Qt::CTRL | Qt::Key_Q)}, "power");
        row("file.newFile", file, QStringLiteral("New File…"), QStringLiteral("⌘N"), {K(Qt::CTRL | Qt::Key_N)}, "doc.badge.plus");
        row("file.newFolder", file, QStringLiteral("New Folder…"), {}, {}, "folder.badge.plus");
        row("file.openProject", file, QStringLiteral("Open Project…"), QStringLiteral("⌘O"), {K(Qt::CTRL | Qt::Key_O)}, "folder");
        row("file.showLauncher", file, QStringLiteral("Show Project Launcher"), QStringLiteral("⌘⇧L"),
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}, "square.grid.2x2");
        row("file.recentProjects", file, QStringLiteral("Recent Projects"), {}, {}, "clock.arrow.circlepath");
        row("file.closeTab", file, QStringLiteral("Close Tab"), QStringLiteral("⌘W"), {K(Qt::CTRL | Qt::Key_W)}, "xmark");
        row("file.save", file, QStringLiteral("Save"), QStringLiteral("⌘S"), {K(Qt::CTRL | Qt::Key_S)}, "square.and.arrow.down");
        row("file.saveAs", file, QStringLiteral("Save As…"), QStringLiteral("⌘⇧S"), {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
            "square.and.arrow.down.on.square");
        row("file.reloadFromDisk", file, QStringLiteral("Reload From Disk"), {}, {}, "arrow.clockwise");
        row("file.renameFile", file, QStringLiteral("Rename File…"), {}, {}, "pencil");
        row("file.projectSettings", file, QStringLiteral("Project Settings…"), QStringLiteral("⌘;"),
            {K(Qt::CTRL | Qt::Key_Semicolon)}, "gearshape");
        row("file.prepareEnvironment", file, QStringLiteral("Prepare Project Environment"), {}, {}, "shippingbox");
        row("file.refreshEnvironment", file, QStringLiteral("Refresh Project Environment"), {}, {}, "arrow.triangle.2.circlepath");
        row("edit.undo", edit, QStringLiteral("Undo"), QStringLiteral("⌘Z"), {K(Qt::CTRL | Qt::Key_Z)}, "arrow.uturn.backward");
        row("edit.redo", edit, QStringLiteral("Redo"), QStringLiteral("⌘⇧Z"), {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            "arrow.uturn.forward");
        row("edit.cut", edit, QStringLiteral("Cut"), QStringLiteral("⌘X"), {K(Qt::CTRL | Qt::Key_X)}, "scissors");
        row("edit.copy", edit, QStringLiteral("Copy"), QStringLiteral("⌘C"), {K(Qt::CTRL | Qt::Key_C)}, "doc.on.doc");
        row("edit.paste", edit, QStringLiteral("Paste"), QStringLiteral("⌘V"), {K(Qt::CTRL | Qt::Key_V)}, "doc.on.clipboard");
        row("edit.delete", edit, QStringLiteral("Delete"), {}, {}, "trash");
        row("edit.selectAll", edit, QStringLiteral("Select All"), QStringLiteral("⌘A"), {K(Qt::CTRL | Qt::Key_A)},
            "selection.pin.in.out");
        row("edit.showLocalHistory", edit, QStringLiteral("Show Local History"), {}, {}, "clock.arrow.circlepath");
        row("edit.joinLines", edit, QStringLiteral("Join Lines"), QStringLiteral("⌃⇧J"), {K(Qt::CTRL | Qt::SHIFT | Qt::Key_J)},
            "arrow.triangle.merge");
        row("edit.toggleCase", edit, QStringLiteral("Toggle Case"), {}, {}, "textformat");
        row("edit.extendSelection", edit, QStringLiteral("Extend Selection"), {}, {}, "selection.pin.in.out");
        row("edit.shrinkSelection", edit, QStringLiteral("Shrink Selection"), {}, {}, "arrow.down.right.and.arrow.up.left");
        row("edit.toggleColumnSelection", edit, QStringLiteral("Toggle Column Selection"), {}, {}, "rectangle.split.3x1");
        row("edit.find", edit, QStringLiteral("Find…"), QStringLiteral("⌘F"), {K(Qt::CTRL | Qt::Key_F)}, "magnifyingglass");
        // An item may have several keys. The lists are compared as a whole, so the order counts
        // too: Ctrl+G comes before F3.
        row("edit.findNext", edit, QStringLiteral("Find Next"), QStringLiteral("⌘G"),
            {K(Qt::CTRL | Qt::Key_G), K(Qt::Key_F3)}, "chevron.down");
        row("edit.findPrevious", edit, QStringLiteral("Find Previous"), QStringLiteral("⌘⇧G"),
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_G), K(Qt::SHIFT | Qt::Key_F3)}, "chevron.up");
        // The written text names only the first of the two keys; Ctrl+H works as well without
        // being shown in `written`.
        row("edit.replace", edit, QStringLiteral("Replace…"), QStringLiteral("⌥⌘F"),
            {K(Qt::CTRL | Qt::ALT | Qt::Key_F), K(Qt::CTRL | Qt::Key_H)}, "arrow.left.arrow.right");
        row("view.toolWindows", view, QStringLiteral("Tool Windows"), {}, {}, "macwindow");
        // A submenu is an item with an id and a row of its own. Its path names the menus around it
        // and leaves out its own title, while the items inside have that title as the last part of
        // their path.
        row("view.toolWindows.browse", QStringList{QStringLiteral("View"), QStringLiteral("Tool Windows")},
            QStringLiteral("Browse"), {}, {}, "sidebar.left");
        row("view.toolWindows.execute", QStringList{QStringLiteral("View"), QStringLiteral("Tool Windows")},
            QStringLiteral("Execute"), {}, {}, "play.rectangle");
        row("view.toolWindows.projectSystems", QStringList{QStringLiteral("View"), QStringLiteral("Tool Windows")},
            QStringLiteral("Project Systems"), {}, {}, "square.stack.3d.up");
        row("view.searchWorkspace", browse, QStringLiteral("Search Workspace"), QStringLiteral("⌘⇧F"),
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, "magnifyingglass");
        row("view.projectFiles", browse, QStringLiteral("Project Files"), {}, {}, "folder");
        row("view.codeStructure", browse, QStringLiteral("Code Structure"), {}, {}, "list.bullet.indent");
        row("view.bookmarks", browse, QStringLiteral("Bookmarks"), {}, {}, "bookmark");
        row("view.preview", browse, QStringLiteral("HTML / Markdown Preview"), {}, {}, "eye");
        row("view.runOutput", execute, QStringLiteral("Run Output"), {}, {}, "text.alignleft");
        row("view.tests", execute, QStringLiteral("Tests"), {}, {}, "checkmark.diamond");
        row("view.coverage", execute, QStringLiteral("Coverage"), {}, {}, "chart.pie");
        row("view.diagnostics", execute, QStringLiteral("Diagnostics"), {}, {}, "exclamationmark.triangle");
        row("view.pythonConsole", execute, QStringLiteral("Python Console"), {}, {}, "terminal");
        row("view.terminal", execute, QStringLiteral("Terminal"), {}, {}, "terminal");
        row("view.assistant", systems, QStringLiteral("AI Assistant"), QStringLiteral("⌥⌘A"),
            {K(Qt::CTRL | Qt::ALT | Qt::Key_A)}, "sparkles");
        row("view.commit", systems, QStringLiteral("Commit"), {}, {}, "checkmark.seal");
        row("view.packages", systems, QStringLiteral("Packages"), {}, {}, "shippingbox");
        row("view.services", systems, QStringLiteral("Services"), {}, {}, "server.rack");
        row("view.ollama", systems, QStringLiteral("Ollama"), {}, {}, "cpu");
        row("view.gitLog", systems, QStringLiteral("Git Log"), {}, {}, "clock.arrow.circlepath");
        row("view.learn", systems, QStringLiteral("Learn"), {}, {}, "book");
        // ⌃⌘ together becomes Ctrl+Alt, since ⌃ and ⌘ cannot both be Ctrl.
        row("view.toggleSidebar", view, QStringLiteral("Toggle Sidebar"), QStringLiteral("⌃⌘S"),
            {K(Qt::CTRL | Qt::ALT | Qt::Key_S)}, "sidebar.left");
        // The written shortcut and the key differ entirely here: ⌃⌘F is matched as F11 alone.
        row("view.fullScreen", view, QStringLiteral("Full Screen"), QStringLiteral("⌃⌘F"), {K(Qt::Key_F11)},
            "arrow.up.left.and.arrow.down.right");
        // With Shift held, a US keyboard reports the key as a brace and not as a bracket. Both
        // forms are listed so that the shortcut matches whichever code arrives; tabSteppingWraps()
        // sends the brace.
        row("window.showNextTab", window, QStringLiteral("Show Next Tab"), QStringLiteral("⌘⇧]"),
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), K(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight)}, "arrow.forward");
        row("window.showPreviousTab", window, QStringLiteral("Show Previous Tab"), QStringLiteral("⌘⇧["),
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), K(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)}, "arrow.backward");
        row("window.minimize", window, QStringLiteral("Minimize"), QStringLiteral("⌘M"), {K(Qt::CTRL | Qt::Key_M)},
            "minus.square");
    }

    void item()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, path);
        QFETCH(QString, title);
        QFETCH(QString, written);
        QFETCH(KeyList, keys);
        QFETCH(QString, symbol);
        // Looks in the shared model, the one the menu bars are tested against, so the row checks
        // the item as installed and not merely as listed by its maker.
        const CorvelCommandItem* found = CorvelCommandModel::shared().item(id);
        QVERIFY(found);
        QCOMPARE(found->menuPath, path);
        QCOMPARE(found->title, title);
        QCOMPARE(found->writtenShortcut, written);
        QCOMPARE(found->shortcuts, keys);
        QCOMPARE(found->symbol, symbol);
        // A symbol name is only a string in the item. This check catches a name that the symbol
        // set does not contain, which comparing it with the table would let through when both have
        // the same spelling.
        QVERIFY2(CorvelSymbols::contains(symbol), qPrintable(symbol));
    }

    // The table above covers every item of these menus.
    void everyItemIsInTheTable()
    {
        // Both lists are sorted first, because the table follows the menus while ownIDs() starts
        // with the platform and window items. The comparison works both ways: an item without a
        // row fails, and so does a row without an item; an id listed twice shows up as well.
        QStringList own = ownIDs();
        own.sort();
        m_tabled.sort();
        QCOMPARE(m_tabled, own);
    }

    // The menus in bar order, each item by group, with its dividers.
    void fileMenuReadsInItsOrder()
    {
        // A plain widget with a layout is enough of a window to carry the bar; no project is
        // needed to read titles and order. The bar is attached with the default filling, so its
        // items can be read without showing the window.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QWidget(&window));
        CorvelMenuBar* bar = CorvelMenuBarHost::attach(&window, nullptr);
        QStringList shown;
        for (QAction* entry : bar->menu(QStringLiteral("File"))->actions())
            shown.append(entry->isSeparator() ? QStringLiteral("—") : entry->text());
        // Dividers are part of the expected order: thirteen items in three groups of five, five
        // and three, with a divider between the groups and none at either end.
        QCOMPARE(shown, (QStringList{QStringLiteral("New File…"), QStringLiteral("New Folder…"), QStringLiteral("Open Project…"),
                                     QStringLiteral("Show Project Launcher"), QStringLiteral("Recent Projects"),
                                     QStringLiteral("—"), QStringLiteral("Close Tab"), QStringLiteral("Save"),
                                     QStringLiteral("Save As…"), QStringLiteral("Reload From Disk"),
                                     QStringLiteral("Rename File…"), QStringLiteral("—"), QStringLiteral("Project Settings…"),
                                     QStringLiteral("Prepare Project Environment"),
                                     QStringLiteral("Refresh Project Environment")}));
        QStringList menus;
        for (QAction* top : bar->actions()) {
            if (top->isVisible())
                menus.append(top->text());
        }
        // The menus no item names yet stay hidden.
        QCOMPARE(menus.mid(0, 4), (QStringList{QStringLiteral("Corvel"), QStringLiteral("File"), QStringLiteral("Edit"),
                                               QStringLiteral("View")}));
        // Window is only required to come somewhere after View, because menus of other command
        // sets may stand between them once their items are in the shared model.
        QVERIFY(menus.contains(QStringLiteral("Window")));
        QVERIFY(menus.indexOf(QStringLiteral("Window")) > menus.indexOf(QStringLiteral("View")));
    }

    // The standard item that puts the selection into the search field gives
    // up Ctrl+E, with any other modifiers; other items keep it.
    void findShortcutsAreNormalised()
    {
        // A model of the test's own, so the three made-up items never reach the shared one that
        // the other tests read.
        CorvelCommandModel model;
        CorvelCommandItem standard;
        standard.id = QStringLiteral("useSelection");
        standard.menuPath = {QStringLiteral("Edit")};
        // This mark, and not the id or the title, is what sets the standard item apart from `own`,
        // which has the same Ctrl+E and keeps it.
        standard.platformAction = CorvelCommandModel::useSelectionForFind;
        standard.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_E)};
        // The copy takes over the platform action and the path, so only id and keys differ. Of its
        // two keys Ctrl+Shift+E is to go and F3 to stay, which shows that single keys are removed
        // and not the whole list.
        CorvelCommandItem shifted = standard;
        shifted.id = QStringLiteral("useSelectionShifted");
        shifted.shortcuts = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), QKeySequence(Qt::Key_F3)};
        CorvelCommandItem own;
        own.id = QStringLiteral("recentFiles");
        own.menuPath = {QStringLiteral("Navigate")};
        own.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_E)};
        // Added in a call of its own before the standard items, so the test also shows that a
        // later add() leaves the keys of items already in the model alone.
        model.add({own});
        model.add({standard, shifted});
        QVERIFY(model.item(QStringLiteral("useSelection"))->shortcuts.isEmpty());
        QCOMPARE(model.item(QStringLiteral("useSelectionShifted"))->shortcuts, KeyList{QKeySequence(Qt::Key_F3)});
        QCOMPARE(model.item(QStringLiteral("recentFiles"))->shortcuts, KeyList{QKeySequence(Qt::CTRL | Qt::Key_E)});
    }
};

// Each rule over the states a window can be in.
class TestCommandRules : public QObject {
    Q_OBJECT
private:
    // A member and not a local, because the installed hooks refer to it; cleanup() empties them
    // after each row.
    HookCalls m_calls;

private Q_SLOTS:
    void initTestCase() { CorvelApplicationCommands::installCommandSet(); }
    // The hooks are shared by the whole process. Emptied after each row, they cannot switch on an
    // item in the next test that expects its hook to be missing.
    void cleanup() { CorvelApplicationCommandHooks::installed() = {}; }

    void rules_data()
    {
        // `state` describes the window in words that rules() takes apart: a special word, or file
        // names separated by spaces of which the last is the selected one, with an optional "ace"
        // in front for the web editor. `enabled` is the complete list: an item of these menus that
        // is not in it has to be off.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("enabled");
        // Always on (the desktop's own items; the hooks are installed).
        const QStringList always{QStringLiteral("app.about"),       QStringLiteral("app.settings"),
                                 QStringLiteral("app.quit"),        QStringLiteral("file.newFile"),
                                 QStringLiteral("file.openProject"), QStringLiteral("file.showLauncher"),
                                 QStringLiteral("file.recentProjects"), QStringLiteral("edit.undo"),
                                 QStringLiteral("edit.redo"),       QStringLiteral("edit.cut"),
                                 QStringLiteral("edit.copy"),       QStringLiteral("edit.paste"),
                                 QStringLiteral("edit.delete"),     QStringLiteral("edit.selectAll"),
                                 QStringLiteral("view.fullScreen"), QStringLiteral("window.minimize")};
        // The lists grow from one state to the next: what works everywhere, then what needs a
        // project, then what needs a file. An item added to `workspace` is therefore expected in
        // all the file states too.
        QStringList workspace = always;
        workspace << QStringLiteral("file.newFolder") << QStringLiteral("file.projectSettings")
                  << QStringLiteral("view.toolWindows") << QStringLiteral("view.toggleSidebar");
        for (const char* id : {"view.toolWindows.browse", "view.toolWindows.execute", "view.toolWindows.projectSystems",
                               "view.searchWorkspace", "view.projectFiles", "view.codeStructure", "view.bookmarks",
                               "view.runOutput", "view.tests", "view.coverage", "view.diagnostics", "view.pythonConsole",
                               "view.terminal", "view.assistant", "view.commit", "view.packages", "view.services",
                               "view.ollama", "view.gitLog", "view.learn"})
            workspace << QString::fromLatin1(id);
        QStringList file = workspace;
        file << QStringLiteral("file.closeTab") << QStringLiteral("file.save") << QStringLiteral("file.saveAs")
             << QStringLiteral("file.reloadFromDisk") << QStringLiteral("file.renameFile")
             << QStringLiteral("edit.showLocalHistory") << QStringLiteral("edit.joinLines") << QStringLiteral("edit.toggleCase")
             << QStringLiteral("edit.extendSelection") << QStringLiteral("edit.shrinkSelection") << QStringLiteral("edit.find")
             << QStringLiteral("edit.findNext") << QStringLiteral("edit.findPrevious") << QStringLiteral("edit.replace");
        // Expected only from two open tabs on, because with a single tab there is nothing to step
        // to.
        const QStringList tabs = {QStringLiteral("window.showNextTab"), QStringLiteral("window.showPreviousTab")};
        const QStringList launcherWindow = always;
        // Full Screen and Minimize need a window to act on. They are removed for the rows whose
        // context has none, while the launcher row keeps them.
        QStringList noWindow = always;
        noWindow.removeAll(QStringLiteral("view.fullScreen"));
        noWindow.removeAll(QStringLiteral("window.minimize"));
        QTest::newRow("no project window") << QStringLiteral("none") << noWindow;
        QTest::newRow("launcher key, a project open") << QStringLiteral("launcher") << launcherWindow;
        QTest::newRow("no file") << QStringLiteral("empty") << workspace;
        QTest::newRow("one tab") << QStringLiteral("main.py") << file;
        QTest::newRow("two tabs") << QStringLiteral("main.py notes.txt") << file + tabs;
        // The preview comes from the selected file and not from the number of tabs: README.MD is
        // named last, so it is the selected one. In the two-tab row above notes.txt is selected
        // and the preview stays off.
        QTest::newRow("three tabs") << QStringLiteral("main.py notes.txt README.MD")
                                    << file + tabs + QStringList{QStringLiteral("view.preview")};
        // The upper-case ending shows that the rule ignores case. The next rows use names that
        // Project does not write to disk, so the rule is seen to go by the name alone.
        QTest::newRow("README.MD previews") << QStringLiteral("README.MD") << file + QStringList{QStringLiteral("view.preview")};
        QTest::newRow("notes.md previews") << QStringLiteral("notes.md") << file + QStringList{QStringLiteral("view.preview")};
        QTest::newRow("page.xhtml does not") << QStringLiteral("page.xhtml") << file;
        QTest::newRow("page.mdx does not") << QStringLiteral("page.mdx") << file;
        QTest::newRow("main.PYW") << QStringLiteral("main.PYW") << file;
        QTest::newRow("the web editor: column selection") << QStringLiteral("ace main.py")
                                                          << file + QStringList{QStringLiteral("edit.toggleColumnSelection")};
        // Built on the list without a window, since the "updates" state leaves the context empty;
        // the update check needs its hook to say yes and neither window nor project.
        QTest::newRow("updates available") << QStringLiteral("updates")
                                           << noWindow + QStringList{QStringLiteral("app.checkForUpdates")};
    }

    void rules()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, enabled);
        // Just the "updates" row lets the update hook answer true; in the others
        // app.checkForUpdates has to be off although its hook is installed.
        installFakeHooks(m_calls, state == QLatin1String("updates"));
        const Project project;
        CorvelNativeWorkspaceModel model(project.url());
        QWidget window;
        CorvelCommandContext context;
        // The project is the active one but is deliberately not put into the context. The row
        // shows that an open project elsewhere switches on nothing in a window that has none of
        // its own.
        if (state == QLatin1String("launcher")) {
            model.activate();
            context.window = &window;
        } else if (state != QLatin1String("none") && state != QLatin1String("updates")) {
            context.window = &window;
            context.workspace = &model;
            // Example: "ace main.py" splits into "ace" and "main.py"; the first selects the engine
            // and is dropped, leaving one open file. "main.py notes.txt" gives two tabs with
            // notes.txt selected.
            QStringList names = state.split(u' ');
            if (names.first() == QLatin1String("ace")) {
                names.removeFirst();
                model.editorBridge().setActiveEngine(CorvelEditorEngine::ace);
            } else {
                // Set explicitly, so that the rows without "ace" do not depend on which engine a
                // new model starts with.
                model.editorBridge().setActiveEngine(CorvelEditorEngine::native);
            }
            // "empty" is a word for no files and not a file name, so it must not reach the loop
            // that turns names into URLs.
            if (names.first() == QLatin1String("empty"))
                names.clear();
            // Writes the document state directly and opens nothing, so no file is loaded and rows
            // may name files that do not exist.
            model.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
                documents.openFiles.clear();
                for (const QString& name : names)
                    documents.openFiles.append(project.file(name));
                // With no names the selection is nullopt, not an empty URL. The check for an empty
                // list comes first because last() must not be called on one.
                documents.selectedFileURL =
                    names.isEmpty() ? std::nullopt : std::optional<QUrl>(project.file(names.last()));
            });
        }
        for (const QString& id : ownIDs()) {
            const CorvelCommandItem* item = CorvelCommandModel::shared().item(id);
            bool on = item->isEnabledIn(context);
            // A submenu's rule holds for what is inside it.
            for (qsizetype depth = 1; depth < item->menuPath.size(); ++depth) {
                // Example: an item with the path View, Tool Windows, Browse is checked at depth 1
                // against the submenu "Tool Windows" in View, and at depth 2 against "Browse" in
                // View, Tool Windows. An item directly in a menu has a path of size 1, and the
                // loop does not run for it.
                for (const CorvelCommandItem& around : CorvelCommandModel::shared().items()) {
                    if (around.kind == CorvelCommandItem::Kind::submenu &&
                        around.menuPath == item->menuPath.mid(0, depth) && around.title == item->menuPath.at(depth))
                        on = on && around.isEnabledIn(context);
                }
            }
            // Compares in both directions, so an item that is on without being listed fails just
            // like a listed one that is off. The message says which of the two happened.
            QVERIFY2(on == enabled.contains(id), qPrintable(id + (on ? QStringLiteral(" is on") : QStringLiteral(" is off"))));
        }
        // The model is a local. Taking it out of the shared registry before it is destroyed keeps
        // the next row from finding the project activated by the launcher row.
        CorvelWorkspaceRegistry::shared().remove(&model);
    }

    // Tab stepping wraps at both ends and does nothing when the selected
    // file is not among the tabs.
    void adjacentTabs_data()
    {
        // `offset` is the step: 1 for the next tab, -1 for the previous one.
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next") << QStringList{"a.py", "b.py", "c.py"} << "a.py" << 1 << "b.py";
        // c.py is at index 2 of three tabs; one step further would be index 3, which wraps to 0,
        // a.py. In the row below, a.py at index 0 steps back to -1, which wraps to index 2, c.py.
        QTest::newRow("next from the last wraps") << QStringList{"a.py", "b.py", "c.py"} << "c.py" << 1 << "a.py";
        QTest::newRow("previous from the first wraps") << QStringList{"a.py", "b.py", "c.py"} << "a.py" << -1 << "c.py";
        QTest::newRow("two tabs toggle") << QStringList{"a.py", "b.py"} << "b.py" << 1 << "a.py";
        // The selected file has no index to step from, so the selection is expected to stay as it
        // was and not to jump to the first tab.
        QTest::newRow("selected not a tab") << QStringList{"a.py", "b.py"} << "z.py" << 1 << "z.py";
    }

    void adjacentTabs()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QString, selected);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        const Project project;
        // The tabs are written to disk first, since stepping to a tab opens its file.
        for (const QString& name : tabs)
            writeText(project.path(name), "pass\n");
        CorvelNativeWorkspaceModel model(project.url());
        model.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
            documents.openFiles.clear();
            for (const QString& name : tabs)
                documents.openFiles.append(project.file(name));
            // Set separately from the list of tabs, which makes the last row possible: z.py is
            // selected without being one of them.
            documents.selectedFileURL = project.file(selected);
        });
        // Calls the function behind the two tab items directly, with no window, key or bar
        // involved; tabSteppingWraps() covers the way through the keys.
        CorvelApplicationCommands::selectAdjacentTab(offset, &model);
        // Opening a file selects it at once.
        QCOMPARE(model.documents().selectedFileURL, std::optional<QUrl>(project.file(expected)));
    }

    // The two environment items wait for their subsystems and call them
    // once they are installed.
    void environmentItemsFollowTheirSubsystems()
    {
        struct Calls {
            int prepared = 0;
            int refreshed = 0;
        };
        // Static because the member functions of the local structs below cannot use automatic
        // variables of the function around them. It outlives the run, so it is set back to zero
        // right after.
        static Calls calls;
        calls = {};
        struct FakeSetup : CorvelWorkspaceEnvironmentSetup {
            void prepareProjectEnvironment() override { ++calls.prepared; }
            void installProjectDependencies() override {}
            void installProjectTool(const QString&, const QString&) override {}
        };
        // The refresh is a coroutine: co_return makes the body one although it has nothing to wait
        // for, and it has to return a task to match the interface it overrides.
        struct FakeServices : CorvelWorkspaceServices {
            void connectDocker() override {}
            QCoro::Task<> refreshProjectEnvironment() override
            {
                ++calls.refreshed;
                co_return;
            }
        };
        const Project project;
        CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
        // A copy of the whole set, put back by the guard even when a QVERIFY returns early. Other
        // tests in the process read the same shared object.
        const CorvelWorkspaceSubsystems before = installed;
        const auto restore = qScopeGuard([&] { installed = before; });
        const CorvelCommandItem* prepare = CorvelCommandModel::shared().item(QStringLiteral("file.prepareEnvironment"));
        const CorvelCommandItem* refresh = CorvelCommandModel::shared().item(QStringLiteral("file.refreshEnvironment"));
        {
            // Made while this test has installed neither factory, so both items have to be off for
            // a model without the two subsystems. The inner scope destroys it before the factories
            // are set.
            CorvelNativeWorkspaceModel waiting(project.url());
            const CorvelCommandContext context{nullptr, &waiting};
            QVERIFY(!prepare->isEnabledIn(context));
            QVERIFY(!refresh->isEnabledIn(context));
        }
        // Both factories are in place before the second model is made, since a workspace gets its
        // subsystems from them.
        installed.environmentSetup = [](CorvelNativeWorkspaceModel&) { return std::make_unique<FakeSetup>(); };
        installed.services = [](CorvelNativeWorkspaceModel&) { return std::make_unique<FakeServices>(); };
        CorvelNativeWorkspaceModel model(project.url());
        // The items are expected on only after the helper has also been reported as available; the
        // test sets that state directly instead of starting a helper.
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        const CorvelCommandContext context{nullptr, &model};
        QVERIFY(prepare->isEnabledIn(context));
        QVERIFY(refresh->isEnabledIn(context));
        prepare->trigger(context);
        refresh->trigger(context);
        // Preparing is a plain call and has counted by the time trigger() returns. Refreshing runs
        // as a task, so its count is waited for.
        QCOMPARE(calls.prepared, 1);
        QTRY_COMPARE(calls.refreshed, 1);
        // The model is on the stack. Waiting until no task is pending keeps it from being
        // destroyed under a task that still uses it.
        QTRY_COMPARE(CorvelWorkspaceTasks::pending(&model), 0);
    }

    // An item whose seam is missing is off: without the hooks the launcher,
    // the open panel, the settings and the update check wait for them.
    void itemsWaitForTheirHooks()
    {
        // Cleared here as well and not only in cleanup(), so the test does not depend on what ran
        // before it in the same process.
        CorvelApplicationCommandHooks::installed() = {};
        const CorvelCommandContext nothing;
        for (const char* id : {"file.openProject", "file.showLauncher", "app.settings", "app.checkForUpdates"})
            QVERIFY2(!CorvelCommandModel::shared().item(QString::fromLatin1(id))->isEnabledIn(nothing), id);
        // The counterpart: with the same empty context and no hooks New File stays on, so the
        // items above are off because of their hooks and not because the context is empty.
        QVERIFY(CorvelCommandModel::shared().item(QStringLiteral("file.newFile"))->isEnabledIn(nothing));
    }
};

// The items on real project windows over temporary projects.
class TestMenuActions : public QObject {
    Q_OBJECT
private:
    // Both records are members because the installed hooks and the prompt refer to them. init()
    // resets them before each test or data row, so counts start at zero.
    HookCalls m_calls;
    PromptRecord m_prompt;

private Q_SLOTS:
    // The launcher opens through the scene router, as in corvel.
    void initTestCase() { CorvelAppScenes::installSceneActions(); }
    void init()
    {
        // The records are reset before the hooks go in. Updates are reported as not available, and
        // the tests here do not use that item.
        m_calls = {};
        m_prompt = {};
        installFakeHooks(m_calls, false);
    }
    void cleanup()
    {
        // Removes the prompt and the hooks after each row. One test installs a save hook that
        // refers to its own locals, so it must not stay installed once that function has returned.
        CorvelApplicationCommands::setNamePrompt({});
        CorvelApplicationCommandHooks::installed() = {};
    }

    // Ctrl+N with the text view focused asks for a name in the project
    // folder; the answer is trimmed and blanks or Cancel create nothing.
    void newFileAsksInTheProject_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("created");
        // Spaces and a tab on both sides check that the whole margin is trimmed and not just one
        // kind of blank. An empty `created` means that the folder has to stay as it was.
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("  made.py \t")) << QStringLiteral("made.py");
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" \t ")) << QString();
        QTest::newRow("cancelled") << std::optional<QString>() << QString();
    }

    void newFileAsksInTheProject()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, created);
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        answerPrompts(m_prompt, answer);
        // Listed after the window is up and just before the key, so whatever opening the project
        // put into the folder is already part of the comparison.
        const QStringList before = QDir(project.root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QTest::keyClick(text, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_prompt.asked, 1);
        QCOMPARE(m_prompt.title, QStringLiteral("New File"));
        QCOMPARE(m_prompt.message, QStringLiteral("Created in ") + QFileInfo(project.root).fileName() + QStringLiteral("."));
        QCOMPARE(m_prompt.defaultValue, QStringLiteral("untitled.py"));
        if (created.isEmpty()) {
            QCOMPARE(QDir(project.root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
            QCOMPARE(text->toPlainText(), QStringLiteral("X = 1\n"));  // the key did not reach the text
        } else {
            // The file exists as soon as the key has been handled, while its tab is selected later
            // and has to be waited for.
            QVERIFY(QFileInfo(project.path(created)).isFile());
            QTRY_COMPARE(window.model().documents().selectedFileURL, std::optional<QUrl>(project.file(created)));
        }
    }

    // About shows the icon, the version and build of the information
    // dictionary and the Qt the process runs on; not modal, one at a time.
    void aboutShowsVersionsAndIcon()
    {
        // The window icon belongs to the whole application. It is saved before the test sets its
        // own, and the guard puts it back on every way out.
        const QIcon before = QApplication::windowIcon();
        CorvelAppIcon::install();
        const auto restore = qScopeGuard([&] { QApplication::setWindowIcon(before); });
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        QAction* about = menuAction(window, QStringLiteral("app.about"));
        QVERIFY(about && about->isEnabled());
        about->trigger();
        // Held by a QPointer, which turns null when the box is deleted; the last check uses that
        // to see that closing the box also destroys it.
        QPointer<QMessageBox> box = window.findChild<QMessageBox*>(CorvelAboutBox::kObjectName);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        const QString shown = box->text() + u'\n' + box->informativeText();
        const QVariantMap& info = CorvelBundle::main().infoDictionary();
        // The expected text reads "Version X (Y)", both values taken from the information
        // dictionary, so the test needs no change when the version does.
        QVERIFY2(shown.contains(QStringLiteral("Version ") + info.value(QStringLiteral("CFBundleShortVersionString")).toString() +
                                QStringLiteral(" (") + info.value(QStringLiteral("CFBundleVersion")).toString() + u')'),
                 qPrintable(shown));
        // Asks for qVersion(), the Qt loaded at run time, which can differ from the one the
        // program was compiled against.
        QVERIFY2(shown.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())), qPrintable(shown));
        QVERIFY(!box->iconPixmap().isNull());
        // Measured independently of the screen's scale: at a scale of 2 the pixmap has 128 by 128
        // pixels and still counts as 64 by 64.
        QCOMPARE(box->iconPixmap().deviceIndependentSize().toSize(), QSize(64, 64));
        // Triggered again while the box is still open: the count below has to stay at one.
        about->trigger();
        QCOMPARE(window.findChildren<QMessageBox*>(CorvelAboutBox::kObjectName).size(), 1);
        box->close();
        QTRY_VERIFY(box.isNull());
    }

    void newFolderAsksWithNoDefault()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        answerPrompts(m_prompt, QStringLiteral(" pkg "));
        QAction* folder = menuAction(window, QStringLiteral("file.newFolder"));
        // The bar is filled and evaluated after the window's first frame, so the action may still
        // be off right after the window has opened.
        QTRY_VERIFY(folder->isEnabled());
        folder->trigger();
        QCOMPARE(m_prompt.title, QStringLiteral("New Folder"));
        // Null and empty strings compare equal in QString, so this says only that the prompt
        // suggests no name.
        QCOMPARE(m_prompt.defaultValue, QString());
        QVERIFY(QFileInfo(project.path(QStringLiteral("pkg"))).isDir());
    }

    // Names that would move the file out of its folder are refused; the
    // unchanged name does nothing; another name renames.
    void renameFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("renamedTo");
        // `refused` means that an error message is shown. The unchanged name is not refused
        // although nothing is renamed, which keeps "nothing to do" apart from "not allowed".
        QTest::addColumn<bool>("refused");
        QTest::newRow("parent folder") << QStringLiteral("../x.py") << QString() << true;
        QTest::newRow("subfolder") << QStringLiteral("a/b.py") << QString() << true;
        QTest::newRow("dot dot") << QStringLiteral("..") << QString() << true;
        QTest::newRow("unchanged") << QStringLiteral("main.py") << QString() << false;
        QTest::newRow("renamed") << QStringLiteral("app.py") << QStringLiteral("app.py") << false;
    }

    void renameFile()
    {
        QFETCH(QString, answer);
        QFETCH(QString, renamedTo);
        QFETCH(bool, refused);
        const Project project;
        // The subfolder exists, so "a/b.py" names a place the file could really be moved to. A
        // refusal then comes from the rule on names and not from a missing folder.
        QDir().mkpath(project.path(QStringLiteral("a")));
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        answerPrompts(m_prompt, answer);
        QAction* rename = menuAction(window, QStringLiteral("file.renameFile"));
        QTRY_VERIFY(rename->isEnabled());
        rename->trigger();
        QCOMPARE(m_prompt.title, QStringLiteral("Rename"));
        QCOMPARE(m_prompt.message, QStringLiteral("main.py"));
        QCOMPARE(m_prompt.defaultValue, QStringLiteral("main.py"));
        QCOMPARE(window.model().prompts().errorMessage.has_value(), refused);
        if (renamedTo.isEmpty()) {
            // Checks that the file is untouched and also looks at the two places where a move
            // would have put it: beside the project's folder and in its subfolder.
            QCOMPARE(readText(project.path(QStringLiteral("main.py"))), QByteArray("X = 1\n"));
            QVERIFY(!QFileInfo::exists(QFileInfo(project.root).absolutePath() + QStringLiteral("/x.py")));
            QVERIFY(!QFileInfo::exists(project.path(QStringLiteral("a/b.py"))));
        } else {
            QVERIFY(!QFileInfo::exists(project.path(QStringLiteral("main.py"))));
            QCOMPARE(readText(project.path(renamedTo)), QByteArray("X = 1\n"));
        }
    }

    // Save As asks where, in the file's folder holding its name, and writes
    // the editor's text there; Cancel writes nothing.
    void saveAsThroughTheDialog_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("saved") << false;
        QTest::newRow("cancelled") << true;
    }

    void saveAsThroughTheDialog()
    {
        QFETCH(bool, cancel);
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        // Typing starts at the cursor, so it is moved to the end first. The text becomes "X = 1"
        // and "Y = 2" on two lines, which the comparison below expects byte for byte.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("Y = 2"));
        QTRY_VERIFY(window.model().isDirty());
        QUrl asked;
        const QString destination = project.path(QStringLiteral("copy.py"));
        // Replaces the one hook installFakeHooks() leaves unset. The lambda refers to locals of
        // this function, which is fine because the key that calls it is sent below, while they
        // still exist. An empty URL stands for Cancel.
        CorvelApplicationCommandHooks::installed().chooseSaveLocation = [&](QWidget* parent, const QUrl& file) {
            asked = file;
            Q_UNUSED(parent);
            return cancel ? QUrl() : QUrl::fromLocalFile(destination);
        };
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // Compared directly after the key: the place is asked for while the key is being handled,
        // and only the writing comes later.
        QCOMPARE(asked, project.file(QStringLiteral("main.py")));
        if (cancel) {
            // Lets events already waiting run once, so that a save started in spite of Cancel
            // would have a chance to show before the checks.
            QTest::qWait(0);
            QVERIFY(!QFileInfo::exists(destination));
            QVERIFY(window.model().isDirty());
        } else {
            QTRY_COMPARE(readText(destination), QByteArray("X = 1\nY = 2"));
            // The edit goes to the new file only; the original on disk keeps the text it had
            // before the typing.
            QCOMPARE(readText(project.path(QStringLiteral("main.py"))), QByteArray("X = 1\n"));
        }
    }

    // Ctrl+S in the text view saves; Ctrl+W asks about the unsaved edits
    // before the tab closes.
    void saveAndCloseTab()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("Y = 2"));
        QTRY_VERIFY(window.model().isDirty());
        // The document is clean only once the save has ended, so waiting for that makes it right
        // to read the file directly afterwards.
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!window.model().isDirty());
        QCOMPARE(readText(project.path(QStringLiteral("main.py"))), QByteArray("X = 1\nY = 2"));

        // A second edit after the save makes the document dirty again, so the close that follows
        // has something to ask about.
        QTest::keyClicks(text, QStringLiteral(" # more"));
        QTRY_VERIFY(window.model().isDirty());
        QTest::keyClick(text, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(shownAlert(window, QStringLiteral("Save Changes?")));
        // The tab is still open while the question is shown; closing waits for the answer.
        QVERIFY(window.model().documents().openFiles.contains(project.file(QStringLiteral("main.py"))));
    }

    // Ctrl+Shift+] and Ctrl+Shift+[ as a US keyboard sends them step
    // through the tabs and wrap at both ends.
    void tabSteppingWraps()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        QVERIFY(showFile(window, project, QStringLiteral("notes.txt")));
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("README.MD"));
        QVERIFY(text);
        // A copy of the order of the tabs, taken before stepping. README.MD was opened last and is
        // last in it, so the very first step forward already has to wrap.
        const QList<QUrl> tabs = window.model().documents().openFiles;
        QCOMPARE(tabs.size(), 3);
        QCOMPARE(tabs.last(), project.file(QStringLiteral("README.MD")));
        QTRY_VERIFY(menuAction(window, QStringLiteral("window.showNextTab"))->isEnabled());
        QTest::keyClick(text, Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(window.model().documents().selectedFileURL, std::optional<QUrl>(tabs.first()));
        // The text view is asked for again, since the step before it has changed the selected
        // file.
        QTest::keyClick(window.editor()->textView(), Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(window.model().documents().selectedFileURL, std::optional<QUrl>(tabs.last()));
    }

    // The editor commands reach the native editor of the window, by key
    // with the text view focused.
    void editorCommandsReachTheNativeEditor()
    {
        const Project project;
        writeText(project.path(QStringLiteral("lines.py")), "a = 1\nb = 2\n");
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("lines.py"));
        QVERIFY(text);
        // Join Lines works from the cursor's line, so the cursor is put on the first one.
        text->moveCursor(QTextCursor::Start);
        QTRY_VERIFY(menuAction(window, QStringLiteral("edit.joinLines"))->isEnabled());
        QTest::keyClick(text, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        // The line break between the two lines becomes one space, and the break at the end of the
        // text stays.
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("a = 1 b = 2\n"));
        QVERIFY(!window.editor()->findBar()->isVisible());
        // Ctrl+Alt+F is the key of Replace. The bar is checked to be hidden first, so that its
        // showing is due to the key.
        QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(window.editor()->findBar()->isVisible());
    }

    // The keys of the Code and Run menus reach their actions through the
    // window's bar with the text view focused: the editor commands change
    // the text, the run items act on the project.
    void codeAndRunKeysReachTheirActions()
    {
        FakeRunActions* runs = nullptr;
        // The guard has to exist before the window, since the window's workspace takes its runner
        // from the factory while it is made. The order also means that the window goes first and
        // the factory after it.
        const auto uninstall = installRecordedRuns(runs);
        const Project project;
        writeText(project.path(QStringLiteral("lines.py")), "a = 1\nb = 2\n");
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("lines.py"));
        QVERIFY(text);
        // Still null if the workspace did not use the factory; checked here because `runs` is
        // dereferenced further down.
        QVERIFY(runs);
        text->moveCursor(QTextCursor::Start);
        QTRY_VERIFY(menuAction(window, QStringLiteral("code.duplicateLineOrSelection"))->isEnabled());
        QTest::keyClick(text, Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("a = 1\na = 1\nb = 2\n"));
        // The cursor is on the copy after duplicating, so commenting changes the second line and
        // leaves the first as it was.
        QTest::keyClick(text, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("a = 1\n# a = 1\nb = 2\n"));

        QTRY_VERIFY(menuAction(window, QStringLiteral("run.runCurrentFile"))->isEnabled());
        QTest::keyClick(text, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
        // Exactly one run, and below that it was for the file shown. The recorder only notes the
        // request; no Python process is started.
        QTRY_COMPARE(runs->runs.size(), 1);
        QCOMPARE(runs->runs.first().first, project.file(QStringLiteral("lines.py")));
        // Ctrl+Shift+F6 stands in for Ctrl+Alt+F6, which switches to a text console.
        QTest::keyClick(text, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(window.model().layout().resultsSurface,
                     std::optional(CorvelResultsSurface(CorvelResultsSurface::coverage)));
        // This key is seen through the layout: the bookmarks tool has to be the one at the bottom
        // left.
        QTest::keyClick(text, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(window.model().layout().leftBottomTool, std::optional(CorvelToolWindowID(CorvelToolWindowID::bookmarks)));
    }

    // Ctrl+C and Ctrl+A stay with the focused text widget: the menu's
    // items are not reached, the widget's own copy runs.
    void editingKeysStayWithTheTextWidget()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        QAction* copy = menuAction(window, QStringLiteral("edit.copy"));
        // Watches the menu's action, not the clipboard. The clipboard shows that copying happened,
        // and the spy that the menu had no part in it.
        QSignalSpy copied(copy, &QAction::triggered);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        // Select All has to have worked for the whole text, final line break included, to be in
        // the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("X = 1\n"));
        QCOMPARE(copied.count(), 0);
    }

    // No two actions of a project window share a key.
    void noKeyIsShared()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        // An action with a key of the menus gives it up, whether it came
        // before the menus were filled (after the first frame) or after.
        const QKeySequence quit(Qt::CTRL | Qt::Key_Q);
        // The two free keys are not used by the menus. Each action below gets Ctrl+Q and one of
        // them, so the test sees that only the taken key is removed.
        const QKeySequence free(Qt::CTRL | Qt::SHIFT | Qt::Key_Period);
        const QKeySequence alsoFree(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma);
        auto* early = new QAction(&window);
        early->setShortcuts({quit, free});
        window.addAction(early);
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
        QVERIFY(bar);
        // The late action must really come after the filling; without this wait both could be
        // added before it and only one of the two cases would be tested.
        QTRY_VERIFY(bar->isFilled());
        auto* late = new QAction(&window);
        late->setShortcuts({quit, alsoFree});
        window.addAction(late);
        // Maps each key to the first action found with it. emplace() fails on a key already
        // present, and the message then names both owners.
        std::map<QString, QString> owners;
        for (QAction* action : window.findChildren<QAction*>()) {
            for (const QKeySequence& keys : action->shortcuts()) {
                const QString key = keys.toString();
                const QString owner = action->objectName() + u'/' + action->text();
                QVERIFY2(owners.emplace(key, owner).second,
                         qPrintable(key + QStringLiteral(": ") + owners[key] + QStringLiteral(" and ") + owner));
            }
        }
        // Checked after the search for shared keys: both actions have lost Ctrl+Q, which Quit
        // keeps, and still have their free key.
        QCOMPARE(early->shortcuts(), KeyList{free});
        QCOMPARE(late->shortcuts(), KeyList{alsoFree});
    }

    // Each window's menus act on its own workspace.
    void twoWindowsDriveTheirOwnWorkspaces()
    {
        const Project first;
        const Project second;
        CorvelWorkspaceWindow one(first.url());
        CorvelWorkspaceWindow two(second.url());
        QVERIFY(showFile(one, first, QStringLiteral("main.py")));
        CorvelNativeCodeTextView* text = showFile(two, second, QStringLiteral("main.py"));
        QVERIFY(text);
        // The one prompt serves both windows, so which folder gets the file depends only on the
        // window whose text view has the key.
        answerPrompts(m_prompt, QStringLiteral("second.py"));
        QTest::keyClick(text, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(QFileInfo(second.path(QStringLiteral("second.py"))).isFile());
        QVERIFY(!QFileInfo::exists(first.path(QStringLiteral("second.py"))));
        // Closing the tab in one window leaves the other's.
        menuAction(one, QStringLiteral("file.closeTab"))->trigger();
        // Closing is waited for in the state first and then in the menu, since the bar follows a
        // change of the workspace later.
        QTRY_VERIFY(one.model().documents().openFiles.isEmpty());
        QTRY_VERIFY(!menuAction(one, QStringLiteral("file.closeTab"))->isEnabled());
        QVERIFY(menuAction(two, QStringLiteral("file.closeTab"))->isEnabled());
    }

    // The View, File and Edit items that open something in the window
    // change the workspace as their item says.
    void itemsShowWhatTheyName()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        CorvelNativeWorkspaceModel& model = window.model();
        using Check = std::function<bool()>;
        // Makes a check that is run later, once the item has been triggered. `shown` is copied
        // because the parameter is gone by then; the model is referred to and lives as long as the
        // window.
        const auto surface = [&](CorvelResultsSurface shown) {
            return Check([&model, shown] { return model.layout().resultsSurface == shown; });
        };
        // The right column can remember a surface while it is hidden, so the column itself has to
        // be visible as well.
        const auto column = [&](CorvelRightColumnSurface shown) {
            return Check([&model, shown] { return model.layout().aiVisible && model.layout().rightColumnSurface == shown; });
        };
        // Ctrl+Alt+S with the text view focused hides the sidebar.
        const bool visible = model.layout().sidebarVisible;
        // Compared with the opposite of the state read just before, so the test does not depend on
        // whether the sidebar starts out shown.
        QTest::keyClick(window.editor()->textView(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(model.layout().sidebarVisible, !visible);
        const QList<std::pair<QString, Check>> cases{
            {QStringLiteral("view.runOutput"), surface(CorvelResultsSurface::run)},
            {QStringLiteral("view.tests"), surface(CorvelResultsSurface::tests)},
            {QStringLiteral("view.coverage"), surface(CorvelResultsSurface::coverage)},
            {QStringLiteral("view.diagnostics"), surface(CorvelResultsSurface::problems)},
            {QStringLiteral("view.packages"), surface(CorvelResultsSurface::packages)},
            {QStringLiteral("view.gitLog"), surface(CorvelResultsSurface::gitLog)},
            {QStringLiteral("view.services"), column(CorvelRightColumnSurface::services)},
            {QStringLiteral("view.ollama"), column(CorvelRightColumnSurface::ollama)},
            {QStringLiteral("view.assistant"), column(CorvelRightColumnSurface::assistant)},
            {QStringLiteral("file.projectSettings"), [&] { return model.projectSetup().state().projectSettingsPresented; }},
            {QStringLiteral("edit.showLocalHistory"),
             [&] { return model.git().state().localHistoryState.fileURL == project.file(QStringLiteral("main.py")); }},
        };
        // Every case asks for a state other than the one before it, so a check cannot be met by
        // what the previous item left behind. The check is repeated until it holds, since some
        // items act through tasks.
        for (const auto& [id, shown] : cases) {
            QAction* action = menuAction(window, id);
            QVERIFY2(action, qPrintable(id));
            QTRY_VERIFY2(action->isEnabled(), qPrintable(id));
            action->trigger();
            QTRY_VERIFY2(shown(), qPrintable(id));
        }
        // The preview is for README.MD, not for main.py.
        QVERIFY(!menuAction(window, QStringLiteral("view.preview"))->isEnabled());
        QVERIFY(showFile(window, project, QStringLiteral("README.MD")));
        QTRY_VERIFY(menuAction(window, QStringLiteral("view.preview"))->isEnabled());
        menuAction(window, QStringLiteral("view.preview"))->trigger();
        // The default of `editor` is returned while the file has no view mode yet, so the wait
        // goes on until the preview is really set.
        QTRY_VERIFY(model.documents().viewModes.value(project.file(QStringLiteral("README.MD")), CorvelEditorViewMode::editor) ==
                    CorvelEditorViewMode::preview);
    }

    // An action checks its rule again when it runs: a file closed since
    // the bar was last refreshed is not asked about.
    void actionsRecheckTheirRule()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        // The pointer is fetched while the file is still open. Asking the bar for it after closing
        // would re-evaluate the rules and so remove the very state this test is about.
        QAction* rename = menuAction(window, QStringLiteral("file.renameFile"));
        QTRY_VERIFY(rename->isEnabled());
        answerPrompts(m_prompt, QStringLiteral("other.py"));
        window.model().closeFile(project.file(QStringLiteral("main.py")));
        QVERIFY(!window.model().documents().selectedFileURL);
        QVERIFY(rename->isEnabled());  // the refresh has not run yet
        // QAction::trigger() does nothing on a disabled action. This one still counts as enabled,
        // so its handler does run, and it is the second look at the rule that keeps the prompt
        // from being shown.
        rename->trigger();
        QCOMPARE(m_prompt.asked, 0);
        QTRY_VERIFY(!rename->isEnabled());
    }

    // Typing stays with the text widget, even a character an item of the
    // menus carried; a key with Ctrl is looked up.
    void typingStaysWithTheTextWidget()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        QMenu* edit = CorvelMenuBarHost::menuBar(&window)->menu(QStringLiteral("Edit"));
        // Added to the real Edit menu of this window, which goes with the window, so no other test
        // sees the item.
        QAction* typed = edit->addAction(QStringLiteral("Typed"));
        typed->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_X));
        const QKeyEvent x(QEvent::ShortcutOverride, Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X"));
        // The lookup does find the action for Shift+X. The next check shows that finding it is not
        // enough: the window leaves plain typing to the text widget.
        QCOMPARE(CorvelWindowKeys::menuAction(text, x), typed);
        QVERIFY(!CorvelWindowKeys::windowTakes(text, x));
        // The text of the event is the control character a keyboard delivers for Ctrl+W: W is
        // 0x57, and 0x57 minus 0x40 is 0x17.
        const QKeyEvent close(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"));
        QVERIFY(CorvelWindowKeys::windowTakes(text, close));
    }

    // The bar finds a key's action without walking its menus: an action
    // that joins a menu, takes other keys or leaves after a key was looked
    // up is found, or not, by the next key, in a submenu too.
    void keysFollowTheMenusActions()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        const auto key = [](Qt::Key code) {
            return QKeyEvent(QEvent::ShortcutOverride, code, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        };
        const auto keys = [](Qt::Key code) { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | code); };
        // This first lookup finds nothing and comes before any change, so what the bar remembers
        // about its keys already exists when the action is added.
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F7)), nullptr);

        QMenu* edit = CorvelMenuBarHost::menuBar(&window)->menu(QStringLiteral("Edit"));
        QAction* added = edit->addAction(QStringLiteral("Added"));
        added->setShortcut(keys(Qt::Key_F7));
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F7)), added);
        added->setShortcut(keys(Qt::Key_F9));
        // The old key must be gone as well as the new one found; a lookup that only ever adds keys
        // would still return the action for F7.
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F7)), nullptr);
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F9)), added);

        QMenu* submenu = edit->addMenu(QStringLiteral("Inner"));
        QAction* inner = submenu->addAction(QStringLiteral("Inner Item"));
        // The action is in the submenu but has no key yet. Giving it one afterwards checks that a
        // change inside a submenu is noticed too.
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F8)), nullptr);
        inner->setShortcut(keys(Qt::Key_F8));
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F8)), inner);
        inner->setEnabled(false);
        // A disabled action is not returned, although it still has its key.
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F8)), nullptr);
        inner->setEnabled(true);

        // removeAction() takes the action out of the menu without deleting it, so it still has its
        // key; it must no longer be found because it has left the menu. The test deletes it at the
        // end.
        edit->removeAction(added);
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F9)), nullptr);
        delete inner;
        QCOMPARE(CorvelWindowKeys::menuAction(text, key(Qt::Key_F8)), nullptr);
        delete added;
    }

    // A change re-evaluates the bar once, later; whoever reads its states
    // first (a key matched to the bar's keys, its menu opening, a caller
    // asking for the action) finds them current at once.
    void changesReachTheBarBeforeItIsRead_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("a key is matched") << QStringLiteral("key");
        QTest::newRow("a key is pressed") << QStringLiteral("press");
        QTest::newRow("its menu opens") << QStringLiteral("menu");
        QTest::newRow("a caller asks") << QStringLiteral("caller");
    }
    void changesReachTheBarBeforeItIsRead()
    {
        QFETCH(QString, reader);
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
        QAction* close = bar->action(QStringLiteral("file.closeTab"));
        QTRY_VERIFY(close->isEnabled());
        const QKeyEvent closeKey(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
        // Looked up once while the item is on, so an answer remembered from here would be caught
        // when the file has been closed.
        QCOMPARE(CorvelWindowKeys::menuAction(text, closeKey), close);

        window.model().closeFile(project.file(QStringLiteral("main.py")));
        // Reads the action through the pointer held since before the change, which does not count
        // as reading the bar. It shows that closing the file alone has not updated it.
        QVERIFY(close->isEnabled());  // not yet re-evaluated
        if (reader == QStringLiteral("key")) {
            QCOMPARE(CorvelWindowKeys::menuAction(text, closeKey), nullptr);
        } else if (reader == QStringLiteral("press")) {
            // Ctrl held since before the change: the W alone arrives now.
            QTest::simulateEvent(text, true, Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"), false);
            // simulateEvent() sends the W by itself, whereas keyClick() with a modifier would
            // first send a press of Ctrl, and that key would already make the bar current.
            QTest::simulateEvent(text, false, Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"), false);
        } else if (reader == QStringLiteral("menu")) {
            // Asking for the menu reads the bar too: the change is made again.
            QMenu* file = bar->menu(QStringLiteral("File"));
            QVERIFY(file);
            window.model().openFile(project.file(QStringLiteral("main.py")));
            QTRY_VERIFY(window.model().documents().selectedFileURL);
            // Brings the bar up to date by hand with the file open again, so the following close
            // is once more a change the bar has not seen.
            bar->refresh();
            QVERIFY(close->isEnabled());
            window.model().closeFile(project.file(QStringLiteral("main.py")));
            QVERIFY(close->isEnabled());
            // Opening the menu is the only reading here: the action has to be off as soon as
            // popup() returns.
            file->popup(window.mapToGlobal(QPoint(10, 10)));
            const auto hide = qScopeGuard([file] { file->hide(); });
            QVERIFY(!close->isEnabled());
            // This case has made its check above, while the menu was open, and skips the common
            // one at the end.
            return;
        } else {
            QCOMPARE(bar->action(QStringLiteral("file.closeTab")), close);
        }
        QVERIFY(!close->isEnabled());
    }

    // Full Screen and Minimize act on the window they are in.
    void fullScreenAndMinimize()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        menuAction(window, QStringLiteral("view.fullScreen"))->trigger();
        // The window system may answer such a request later, so each change of state is waited for
        // before the next item is triggered.
        QTRY_VERIFY(window.windowState().testFlag(Qt::WindowFullScreen));
        menuAction(window, QStringLiteral("view.fullScreen"))->trigger();
        QTRY_VERIFY(!window.windowState().testFlag(Qt::WindowFullScreen));
        menuAction(window, QStringLiteral("window.minimize"))->trigger();
        QTRY_VERIFY(window.windowState().testFlag(Qt::WindowMinimized));
    }

    // With the launcher key every project item is off; Ctrl+N makes an
    // untitled file in the active project, or shows the launcher without one.
    void launcherKey()
    {
        CorvelLauncherWindow::show();
        QWidget& launcher = *CorvelLauncherWindow::window();
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&launcher);
        QVERIFY(bar);
        launcher.activateWindow();
        QVERIFY(CorvelTest::waitForWindowActive(&launcher));
        // Keys go to the widget that has the focus, as they would from a keyboard; the launcher
        // itself is used when nothing in it has the focus.
        QWidget* field = QApplication::focusWidget() ? QApplication::focusWidget() : &launcher;
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        // No project is active yet, so Ctrl+N falls back to the launcher. The hook is a counting
        // one, and the launcher on screen is not touched by it.
        QCOMPARE(m_calls.launcher, 1);

        const Project project;
        {
            CorvelWorkspaceWindow window(project.url());
            QVERIFY(showFile(window, project, QStringLiteral("main.py")));
            // Makes the project the active one before the launcher is brought back, which is the
            // state "launcher key, a project open" of the rules.
            window.model().activate();
            bar->refresh();
            for (const char* id : {"file.newFolder", "file.closeTab", "file.save", "edit.find", "view.toolWindows",
                                   "view.searchWorkspace", "window.showNextTab", "file.projectSettings"})
                QVERIFY2(!bar->action(QString::fromLatin1(id))->isEnabled(), id);
            launcher.activateWindow();
            QVERIFY(CorvelTest::waitForWindowActive(&launcher));
            QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
            // No name is asked for in this case: the file gets the name untitled.py directly. The
            // launcher count below stays at 1, the call from before the project was open.
            QCOMPARE(m_prompt.asked, 0);
            QVERIFY(QFileInfo(project.path(QStringLiteral("untitled.py"))).isFile());
            QCOMPARE(m_calls.launcher, 1);
        }
        // The window went with the scope above, and its workspace must no longer be the active
        // one. The launcher is hidden last, so that it does not hold the focus in later tests.
        QCOMPARE(CorvelWorkspaceRegistry::shared().activeWorkspace(), nullptr);
        CorvelLauncherWindow::hide();
    }

    // A bar filled after its window's first frame shows its titles at once
    // and holds every item, as a bar filled at once does, by the time any
    // is reached: a menu opened or a key pressed before the first frame,
    // or the frame painted.
    void barFilledAfterTheFirstFrame_data()
    {
        QTest::addColumn<QString>("reachedBy");
        QTest::newRow("a menu opened first") << "menu";
        QTest::newRow("a key pressed first") << "key";
        QTest::newRow("the first frame") << "frame";
    }
    void barFilledAfterTheFirstFrame()
    {
        QFETCH(QString, reachedBy);
        QWidget reference;
        new QVBoxLayout(&reference);
        // Filled at once, this bar gives the rows that the late one has to end up with, whichever
        // items the shared model holds at the time.
        const QStringList expected = barRows(*CorvelMenuBarHost::attach(&reference, nullptr));
        // Guards against two empty bars passing as equal: the reference has to contain a known
        // item with its key.
        QVERIFY(expected.contains(QStringLiteral("  app.settings Ctrl+,")));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        CorvelMenuBar* bar = CorvelMenuBarHost::attach(&window, nullptr, CorvelMenuBar::Filling::afterFirstFrame);
        QVERIFY(!bar->isFilled());
        QStringList titles;
        for (QAction* top : bar->actions()) {
            if (top->isVisible())
                titles.append(top->text());
        }
        // Rows that begin with something other than a space are the titles of the menus, so the
        // filter leaves those alone. They have to be there before any item is.
        QCOMPARE(titles, QStringList(expected.filter(QRegularExpression(QStringLiteral("^\\S")))));

        if (reachedBy == QLatin1String("menu")) {
            // Looks for the menu as a child object instead of asking bar->menu(), which would fill
            // the bar by itself and leave nothing for popup() to show.
            QMenu* file = bar->findChild<QMenu*>(QStringLiteral("File"), Qt::FindDirectChildrenOnly);
            QVERIFY(file);
            file->popup(QPoint(0, 0));
            QVERIFY(!file->actions().isEmpty());
            file->hide();
        } else if (reachedBy == QLatin1String("key")) {
            // No frame is painted while updates are off.
            window.setUpdatesEnabled(false);
            window.show();
            window.activateWindow();
            QVERIFY(CorvelTest::waitForWindowActive(&window));
            // Active but without a painted frame the bar is still empty, so it is the key below
            // that has to fill it and then also be matched.
            QVERIFY(!bar->isFilled());
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
            QCOMPARE(m_calls.settings, 1);
        } else {
            window.show();
            QTRY_VERIFY(bar->isFilled());
        }
        QVERIFY(bar->isFilled());
        // Compared on all three ways, so filling late may not change order, keys or nesting.
        QCOMPARE(barRows(*bar), expected);
    }

    // The desktop's items: quit and settings through the application.
    void quitAndSettingsKeys()
    {
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showFile(window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        // Safe for the test process because the installed hook only counts; both keys are sent
        // with the text view focused.
        QTest::keyClick(text, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_calls.quit, 1);
        QTest::keyClick(text, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(m_calls.settings, 1);
    }

    // The recent projects follow the store, each opening its folder.
    void recentProjectsOpenTheirFolder()
    {
        const Project project;
        // Recorded before the window exists, so the project is in the store by the time the menu
        // is built.
        CorvelRecentProjectStore::shared().recordProject(project.url());
        CorvelWorkspaceWindow window(project.url());
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
        // Asked for its File menu, as when the user opens it, the bar holds its items.
        QVERIFY(bar->menu(QStringLiteral("File")));
        QMenu* recent = nullptr;
        // The submenu is found by its title among all descendants, since it is nested inside the
        // File menu.
        for (QMenu* menu : bar->findChildren<QMenu*>()) {
            if (menu->title() == QStringLiteral("Recent Projects"))
                recent = menu;
        }
        QVERIFY(recent);
        // The entries are brought up to date when the submenu is about to open. Emitting the
        // signal does that without putting a popup on the screen.
        Q_EMIT recent->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* action : recent->actions()) {
            if (action->text() == QFileInfo(project.root).fileName())
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(m_calls.opened.size(), 1);
        // The folder comes back from the store, possibly spelled differently, for instance with a
        // slash at the end, so it is made canonical before it is compared with the root.
        QCOMPARE(QFileInfo(m_calls.opened.first().toLocalFile()).canonicalFilePath(), project.root);
    }

    // A save started from the menu keeps the model alive after its window
    // has gone, and the model goes once the save has ended.
    void aTaskOutlivesItsWindow()
    {
        const Project project;
        // On the heap, because the test has to destroy the window in the middle of a save.
        auto* window = new CorvelWorkspaceWindow(project.url());
        CorvelNativeCodeTextView* text = showFile(*window, project, QStringLiteral("main.py"));
        QVERIFY(text);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("Y = 2"));
        QTRY_VERIFY(window->model().isDirty());
        // Does not keep the model alive; it only turns null when the model is destroyed, which is
        // how the test sees both halves of the rule.
        const QPointer<CorvelNativeWorkspaceModel> model(&window->model());
        menuAction(*window, QStringLiteral("file.save"))->trigger();
        // The save has to be still under way here, or deleting the window would prove nothing.
        QVERIFY(CorvelWorkspaceTasks::pending(model) > 0);
        delete window;
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model.isNull(), 10000);
        // The model went only after the edit had reached the disk, so the save was finished and
        // not cut short.
        QCOMPARE(readText(project.path(QStringLiteral("main.py"))), QByteArray("X = 1\nY = 2"));
    }
};

// Each menu of a project window with a Python file open, drawn offscreen
// (docs/screenshots/menu-*.png when CORVEL_MENU_PICTURES names a folder).
class TestMenuPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menus()
    {
        HookCalls calls;
        installFakeHooks(calls, true);
        // Declared after `calls`, so it runs before that goes and the hooks never refer to a
        // counter that no longer exists.
        const auto uninstall = qScopeGuard([] { CorvelApplicationCommandHooks::installed() = {}; });
        FakeRunActions* runs = nullptr;
        const auto uninstallRuns = installRecordedRuns(runs);
        const Project project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        // A second tab switches on the items that step between tabs; main.py is then shown again
        // so that the items for a Python file are on as well.
        window.model().openFile(project.file(QStringLiteral("notes.txt")));
        QVERIFY(showFile(window, project, QStringLiteral("main.py")));
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
        QTRY_VERIFY(bar->action(QStringLiteral("window.showNextTab"))->isEnabled());
        QTRY_VERIFY(bar->action(QStringLiteral("run.runCurrentFile"))->isEnabled());
        // Empty when the variable is not set: the drawing is checked all the same, and only the
        // saving is skipped.
        const QString folder = qEnvironmentVariable("CORVEL_MENU_PICTURES");
        QStringList shown;
        for (QAction* top : bar->actions()) {
            if (!top->isVisible())
                continue;
            QMenu* menu = top->menu();
            shown.append(top->text());
            bar->setActiveAction(top);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
            // The menu has to open below the bar and not over it. One pixel of overlap is allowed
            // for a shared edge.
            QVERIFY(menu->geometry().top() >= bar->mapToGlobal(QPoint(0, bar->height())).y() - 1);
            if (top->text() == QStringLiteral("View")) {
                // With its Tool Windows submenu open.
                QAction* tools = bar->action(QStringLiteral("view.toolWindows"));
                menu->setActiveAction(tools);
                tools->menu()->popup(menu->mapToGlobal(menu->actionGeometry(tools).topRight()));
                QTRY_VERIFY_WITH_TIMEOUT(tools->menu()->isVisible(), 5000);
            }
            // grab() draws just this menu, so an open submenu does not cover the rows being
            // measured.
            const QImage picture = menu->grab().toImage();
            // The background colour is taken 3 pixels from the right edge at half the height, and
            // the symbols at the left are measured against it.
            const QColor ground = picture.pixelColor(picture.width() - 3, picture.height() / 2);
            // Every enabled item with a symbol draws it at the row's left;
            // a separator row draws no symbol.
            for (QAction* entry : menu->actions()) {
                const QRect row = menu->actionGeometry(entry);
                // The area where a symbol is drawn: 24 pixels wide and 2 pixels in from the row's
                // edges. A row 28 pixels high leaves 28 - 4 = 24 in height.
                const QRect symbol(row.left() + 2, row.top() + 2, 24, row.height() - 4);
                const QList<int> distances = channelDistances(picture, symbol, ground);
                // Only clear differences from the background count, here above 60, so soft edges
                // and slight tints are not taken for a symbol. A separator must have none, and an
                // enabled item with an icon more than 8. Disabled items and submenus are not
                // required to show one.
                const auto inked = std::count_if(distances.begin(), distances.end(), [](int d) { return d > 60; });
                if (entry->isSeparator())
                    QVERIFY2(inked == 0, qPrintable(top->text()));
                else if (entry->isEnabled() && !entry->icon().isNull() && !entry->menu())
                    QVERIFY2(inked > 8, qPrintable(top->text() + QStringLiteral(" › ") + entry->text()));
            }
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                // The title in lower case gives the file name: View becomes menu-view.png.
                const QString name = QStringLiteral("/menu-") + top->text().toLower() + QStringLiteral(".png");
                QVERIFY(picture.save(folder + name));
            }
            menu->close();
            // The next menu is opened only when this one has gone, so its visibility check cannot
            // be confused by a popup still closing.
            QTRY_VERIFY(!menu->isVisible());
        }
        // Every menu of the bar, the Navigate to Help ones included.
        QCOMPARE(shown, CorvelMenus::barOrder());
    }
};

// The hooks as the application installs them at launch.
class TestCommandHooksAtLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // These tests install the application's real hooks and may change the information
        // dictionary. Both are shared by the process and are set back after each test.
        CorvelApplicationCommandHooks::installed() = {};
        CorvelBundle::setMainInfoDictionary(CorvelBundle::generatedInfoDictionary());
    }

    // "Show Project Launcher" shows the launcher; "Open Project…" opens the
    // chosen folder in its project window.
    void launcherAndOpenProject()
    {
        const Project project;
        CorvelAppScenes::installSceneActions();
        CorvelApplicationLaunch::installWindowHooks();
        QWidget host;
        new QVBoxLayout(&host);
        CorvelMenuBar* bar = CorvelMenuBarHost::attach(&host, nullptr);
        bar->refresh();
        QVERIFY(bar->action(QStringLiteral("file.showLauncher"))->isEnabled());
        bar->action(QStringLiteral("file.showLauncher"))->trigger();
        QVERIFY(CorvelLauncherWindow::window() && CorvelLauncherWindow::window()->isVisible());
        // Hidden before the panel is opened, so that the launcher is not among the windows
        // searched below.
        CorvelLauncherWindow::hide();
        bar->action(QStringLiteral("file.openProject"))->trigger();
        // The user goes into the project's folder and presses "Open".
        QFileDialog* panel = nullptr;
        // The panel is made by the application and not handed out, so it is looked for among the
        // top-level widgets, and only a visible one counts.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QFileDialog*>(top); shown && shown->isVisible())
                panel = shown;
        QVERIFY(panel);
        panel->setDirectory(project.root);
        // Called by name because accept() is not public in QFileDialog. It does what the Open
        // button does, with the project's folder as the current directory.
        QMetaObject::invokeMethod(panel, "accept");
        CorvelWorkspaceWindow* opened = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CorvelWorkspaceWindow*>(top); window && window->isVisible())
                opened = window;
        }
        QVERIFY(opened);
        QCOMPARE(QFileInfo(opened->model().projectURL().toLocalFile()).canonicalFilePath(), project.root);
        // The window was opened by the hook and nothing in this test owns it, so it is deleted
        // here, before the project's folder is removed.
        delete opened;
    }

    // "Check for Updates…" follows the updater: on once a feed is offered.
    void checkForUpdatesFollowsTheUpdater()
    {
        // The feed is added to a copy of the generated dictionary and put in place before
        // install(), since installing the hooks makes the updater.
        QVariantMap info = CorvelBundle::generatedInfoDictionary();
        info.insert(CorvelUpdaterController::feedKey, QStringLiteral("https://updates.example.org/corvel.json"));
        CorvelBundle::setMainInfoDictionary(info);
        QWidget host;
        new QVBoxLayout(&host);
        CorvelMenuBar* bar = CorvelMenuBarHost::attach(&host, nullptr);
        CorvelCommandHooksLaunch::install();
        QAction* updates = bar->action(QStringLiteral("app.checkForUpdates"));
        // Installing does not make the check available at once. The action is off until then, even
        // after an explicit refresh.
        QVERIFY(!CorvelUpdaterController::shared().canCheckForUpdates());
        bar->refresh();
        QVERIFY(!updates->isEnabled());
        QTRY_VERIFY(CorvelUpdaterController::shared().canCheckForUpdates());
        // No refresh() is called after the updater has become ready, so the bar has to learn of
        // the change by itself.
        QTRY_VERIFY(updates->isEnabled());
    }

    // "Settings…" (Ctrl+,) shows the settings window, which has the same
    // menu bar with no project behind it.
    // Last: installing the hooks makes the updater.
    void settingsShowsTheSettingsWindow()
    {
        CorvelCommandHooksLaunch::install();
        QWidget host;
        new QVBoxLayout(&host);
        CorvelMenuBar* bar = CorvelMenuBarHost::attach(&host, nullptr);
        bar->refresh();
        QAction* settings = bar->action(QStringLiteral("app.settings"));
        QVERIFY(settings->isEnabled());
        settings->trigger();
        // The settings window belongs to the application and is only watched here; the pointer
        // turns null should the window be destroyed.
        QPointer<QWidget> window = CorvelSettingsWindow::window();
        QVERIFY(window && window->isVisible());
        CorvelMenuBar* own = CorvelMenuBarHost::menuBar(window);
        QVERIFY(own);
        own->refresh();
        QVERIFY(own->action(QStringLiteral("app.settings"))->isEnabled());
        // Settings is on and Close Tab off in the same bar, which shows that the window has the
        // full menus but no project in its context.
        QVERIFY(!own->action(QStringLiteral("file.closeTab"))->isEnabled());
        window->close();
    }
};

// The five test classes are handed to the macro here. Because they are declared in a .cpp file,
// the .moc included after them carries their meta-object code, through which Qt Test finds the
// private slots.
CORVEL_TEST_CLASS(TestCommandItems)
CORVEL_TEST_CLASS(TestCommandRules)
CORVEL_TEST_CLASS(TestMenuActions)
CORVEL_TEST_CLASS(TestMenuPictures)
CORVEL_TEST_CLASS(TestCommandHooksAtLaunch)

#include "tst_commands.moc"
