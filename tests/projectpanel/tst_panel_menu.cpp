// The context menu of each kind of row, Paste's enabling, the copied paths,
// "Open In", "Share…" and the menu a right click opens.
#include "CorvelControllerTestAccess.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectRowLook.h"
#include "CorvelSymbols.h"
#include "CorvelTest.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "ProjectPanelTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// Call it before start(). The .git folder is empty, which is enough for the Git submenu to appear
// on files; no repository is made.
void writeProject(WorkspaceFixture& fixture, bool withGit)
{
    fixture.write(QStringLiteral("a.py"), "A = 1\n");
    fixture.write(QStringLiteral("b.py"), "B = 1\n");
    fixture.write(QStringLiteral("pkg/inner.py"), "I = 1\n");
    if (withGit) {
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
    }
}

// PATH set to one folder for as long as this lives.
class SearchPath {
public:
    // The old value is saved in the initialiser, before the body overwrites it. PATH belongs to
    // the whole process, so anything looked up meanwhile sees this one folder alone.
    explicit SearchPath(const QString& folder) : m_saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    // Runs on an early return too, so a failed check does not leave later tests with the changed
    // PATH.
    ~SearchPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

}  // namespace

// Each function builds its own project and panel, but the clipboard and the toolbar hooks are
// shared by the whole process and outlast them.
class TestProjectPanelMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesPerNodeKind_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("withGit");
        QTest::addColumn<QStringList>("titles");

        // An empty row means the project folder. It cannot be cut, copied, renamed, duplicated or
        // deleted, so those entries are missing.
        QTest::newRow("project folder") << "" << true
                                        << QStringList{"New", "—", "Copy Path/Reference…", "Paste", "—", "Open In",
                                                       "Share…", "Reload from Disk"};
        // These 14 entries also serve as the base for file rows.
        const QStringList folder{"New",    "—",         "Cut",     "Copy",   "Copy Path/Reference…", "Paste",
                                 "—",      "Rename…",   "Duplicate", "Delete…", "—",                  "Open In",
                                 "Share…", "Reload from Disk"};
        QTest::newRow("folder, no Git submenu") << "pkg" << true << folder;
        QStringList file = folder;
        // Both inserts go just before the last entry. The separator lands at index 13 and "Git" at
        // 14, which gives "Share…", "—", "Git", "Reload from Disk".
        file.insert(file.size() - 1, QStringLiteral("—"));
        file.insert(file.size() - 1, QStringLiteral("Git"));
        QTest::newRow("file in a repository") << "a.py" << true << file;
        // Without a .git folder a file has the same entries as a folder.
        QTest::newRow("file without .git") << "a.py" << false << folder;
    }
    void entriesPerNodeKind()
    {
        QFETCH(QString, row);
        QFETCH(bool, withGit);
        QFETCH(QStringList, titles);
        PanelFixture panel;
        writeProject(panel.fixture, withGit);
        panel.start();
        const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(row));
        QCOMPARE(PanelTest::titles(menu), titles);
        // The three submenus checked from here on are the same for every kind of row.
        QCOMPARE(PanelTest::titles(PanelTest::find(menu, {QStringLiteral("New")})->rows),
                 (QStringList{"Python File", "File", "—", "Directory"}));
        QCOMPARE(PanelTest::titles(PanelTest::find(menu, {QStringLiteral("Copy Path/Reference…")})->rows),
                 (QStringList{"Absolute Path", "Path From Project Root", "File Name"}));
        QCOMPARE(PanelTest::titles(PanelTest::find(menu, {QStringLiteral("Open In")})->rows), QStringList{"File Manager"});
        // The lookup is tested before its symbol is read, since a menu without "Git" gives nothing
        // to read from. In that case both sides are empty strings.
        QCOMPARE(PanelTest::find(menu, {QStringLiteral("Git")}) ? PanelTest::find(menu, {QStringLiteral("Git")})->symbol
                                                                : QString(),
                 titles.contains(QStringLiteral("Git")) ? QStringLiteral("arrow.triangle.branch") : QString());
    }

    void copiedPaths_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("copied");
        // The project's folder is known only at run time, so "<root>" holds its place until the
        // comparison.
        QTest::newRow("absolute") << "pkg/inner.py" << "Absolute Path" << "<root>/pkg/inner.py";
        QTest::newRow("from the root") << "pkg/inner.py" << "Path From Project Root" << "pkg/inner.py";
        // Relative to itself the project folder is ".", not an empty text.
        QTest::newRow("the root itself") << "" << "Path From Project Root" << ".";
        QTest::newRow("file name") << "pkg/inner.py" << "File Name" << "inner.py";
        QTest::newRow("folder from the root") << "pkg" << "Path From Project Root" << "pkg";
    }
    void copiedPaths()
    {
        QFETCH(QString, row);
        QFETCH(QString, entry);
        QFETCH(QString, copied);
        PanelFixture panel;
        writeProject(panel.fixture, false);
        panel.start();
        // The click is on pkg whichever row the menu is for, so the copied path has to come from
        // the node passed to contextMenu.
        panel.click(QStringLiteral("pkg"));
        PanelTest::run(panel.panel->contextMenu(panel.node(row)), {QStringLiteral("Copy Path/Reference…"), entry});
        QCOMPARE(CorvelPasteboard::string(), QString(copied).replace(QStringLiteral("<root>"), panel.path(QString())));
    }

    void pasteFollowsTheProjectClipboard()
    {
        PanelFixture panel;
        writeProject(panel.fixture, false);
        panel.start();
        panel.click(QStringLiteral("pkg"));
        // Builds the menu anew on each call, so the answer follows what the clipboard holds at
        // that moment.
        const auto paste = [&](const QString& row) {
            const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(row));
            return PanelTest::find(menu, {QStringLiteral("Paste")})->enabled;
        };
        QVERIFY(!paste(QStringLiteral("a.py")));

        // "Copy" acts on the node alone, even with several files selected.
        panel.click(QStringLiteral("a.py"));
        // a.py has to be open before the second click adds b.py to the selection.
        QTRY_VERIFY(panel.model->selectedFileURL().has_value());
        panel.click(QStringLiteral("b.py"), Qt::ControlModifier);
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("a.py"))), {QStringLiteral("Copy")});
        // One URL, although two files are selected.
        QCOMPARE(CorvelPasteboard::fileURLs(), QList<QUrl>{panel.url(QStringLiteral("a.py"))});
        QVERIFY(paste(QStringLiteral("a.py")));
        // "Paste" on a file row pastes into the file's folder.
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("pkg/inner.py"))), {QStringLiteral("Paste")});
        // The paste may finish after the entry has returned, so the new file is waited for.
        QTRY_VERIFY(QFileInfo::exists(panel.path(QStringLiteral("pkg/a.py"))));
        // After "Copy" the source stays where it was.
        QVERIFY(QFileInfo::exists(panel.path(QStringLiteral("a.py"))));

        // Text on the pasteboard leaves nothing to paste.
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("a.py"))),
                       {QStringLiteral("Copy Path/Reference…"), QStringLiteral("Absolute Path")});
        // The copied path replaced the file on the clipboard, so a.py can no longer be pasted.
        QVERIFY(!paste(QStringLiteral("a.py")));

        // "Cut" then "Paste" on a folder moves the item into it.
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("b.py"))), {QStringLiteral("Cut")});
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("pkg"))), {QStringLiteral("Paste")});
        QTRY_VERIFY(QFileInfo::exists(panel.path(QStringLiteral("pkg/b.py"))));
        // Unlike the copy above, a cut item is gone from its old place.
        QVERIFY(!QFileInfo::exists(panel.path(QStringLiteral("b.py"))));

        // "Duplicate" copies it beside itself and opens the copy.
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("a.py"))), {QStringLiteral("Duplicate")});
        // Counts a.py and its copy without fixing the copy's name. The listing does not go into
        // folders, so the pkg/a.py pasted earlier is not counted.
        QTRY_COMPARE(QDir(panel.path(QString())).entryList({QStringLiteral("a*.py")}, QDir::Files).size(), 2);
    }

    void openInRevealsTheItem()
    {
        PanelFixture panel;
        writeProject(panel.fixture, false);
        panel.start();
        QStringList revealed;
        // The hook takes the place of opening a real file manager. It refers to the local list, so
        // it must be taken out again before this function returns.
        CorvelWorkspaceToolbarHooks::installed().revealInFileManager = [&](const QString& path) { revealed.append(path); };
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("a.py"))),
                       {QStringLiteral("Open In"), QStringLiteral("File Manager")});
        CorvelWorkspaceToolbarHooks::installed().revealInFileManager = nullptr;
        // Called once, with the full path of the file.
        QCOMPARE(revealed, QStringList{panel.path(QStringLiteral("a.py"))});
    }

    void shareCopiesTheFileAndEmailsIt()
    {
        PanelFixture panel;
        writeProject(panel.fixture, false);
        // A shell would split this name at the space and the semicolon and try to run the part in
        // $(…). It reaches the other program whole only if no shell reads it on the way.
        panel.fixture.write(QStringLiteral("odd name; $(x).py"), "\n");
        panel.start();
        const QString file = panel.path(QStringLiteral("odd name; $(x).py"));

        // Without xdg-email only "Copy File".
        QTemporaryDir bin;
        {
            // PATH leads to an empty folder, so the tool is not found even on a machine that has
            // it. The block ends before PATH is set again below.
            const SearchPath path(bin.path());
            const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(QStringLiteral("odd name; $(x).py")));
            QCOMPARE(PanelTest::titles(PanelTest::find(menu, {QStringLiteral("Share…")})->rows), QStringList{"Copy File"});
            PanelTest::run(menu, {QStringLiteral("Share…"), QStringLiteral("Copy File")});
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            QVERIFY(data);
            // The clipboard offers the file in two forms, as a URL for file managers and as a
            // plain path for text fields.
            QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
            QCOMPARE(data->text(), file);
        }

        // With it, "Email…" attaches the file as one argument.
        const QString record = bin.filePath(QStringLiteral("arguments"));
        // A small script takes the tool's place and writes each argument it gets on a line of its
        // own.
        const QString script = bin.filePath(QStringLiteral("xdg-email"));
        WorkspaceFixture::writeAt(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                                              .arg(record)
                                              .toUtf8());
        // Without the right to execute, the script could not be run as a program.
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Stays in force to the end of the function, so both building the menu and starting the
        // tool see it. The script still runs because its shell is named by a full path.
        const SearchPath path(bin.path());
        const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(QStringLiteral("odd name; $(x).py")));
        QCOMPARE(PanelTest::titles(PanelTest::find(menu, {QStringLiteral("Share…")})->rows),
                 (QStringList{"Copy File", "Email…"}));
        PanelTest::run(menu, {QStringLiteral("Share…"), QStringLiteral("Email…")});
        // The script runs as a separate process, so its result is waited for. The redirection
        // creates the record empty at first, which is why its size is tested and not its
        // existence.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        QFile written(record);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Exactly two lines. A name split into several arguments would give more.
        QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("--attach\n") + file + u'\n');
    }

    // Every symbol the rows and the menus use is drawn from the table.
    void symbolsAreInTheTable()
    {
        PanelFixture panel;
        writeProject(panel.fixture, true);
        panel.start();
        // a.py is both changed and included, which brings the filled check mark into its menu. The
        // plain circle needs the set to be cleared, as done further down.
        updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitChanges = {{QStringLiteral(" M"), QStringLiteral("a.py"), {}}};
            git.selectedGitPaths = {QStringLiteral("a.py")};
        });
        QStringList used{QStringLiteral("chevron.down"), QStringLiteral("chevron.right"), QStringLiteral("folder")};
        // Several kinds of file, and a name without an ending for the fallback symbol.
        for (const char* name : {"a.py", "a.md", "a.html", "a.toml", "a.txt", "Makefile"}) {
            used.append(CorvelProjectRowLook::fileSymbolName(QString::fromLatin1(name)));
        }
        // Held in a std::function because it calls itself for the rows of each submenu; a lambda
        // stored with auto could not name itself.
        std::function<void(const QList<CorvelMenuRow>&)> collect = [&](const QList<CorvelMenuRow>& rows) {
            for (const CorvelMenuRow& row : rows) {
                if (!row.symbol.isEmpty()) {
                    used.append(row.symbol);
                }
                collect(row.rows);
            }
        };
        collect(panel.panel->contextMenu(panel.node(QStringLiteral("a.py"))));
        // Without a change the submenu has its other form, with "No Uncommitted Changes".
        collect(panel.panel->gitSubmenu(std::nullopt, panel.node(QStringLiteral("b.py"))));
        updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& git) { git.selectedGitPaths.clear(); });
        collect(panel.panel->gitSubmenu(panel.model->git().gitChange(panel.url(QStringLiteral("a.py"))), panel.node(QStringLiteral("a.py"))));
        // These two make sure that both forms of the include entry were walked, or the loop below
        // could pass without having met them.
        QVERIFY(used.contains(QStringLiteral("checkmark.circle.fill")));
        QVERIFY(used.contains(QStringLiteral("circle")));
        for (const QString& name : used) {
            QVERIFY2(CorvelSymbols::contains(name), qPrintable(name));
            // Being listed is not enough: the symbol also has to give a picture at the size of 13.
            QVERIFY2(!CorvelSymbols::pixmap(name, 13, Qt::white).isNull(), qPrintable(name));
        }
    }

    // A right click opens the menu built for its row, with the Git submenu.
    void rightClickOpensTheRowsMenu()
    {
        PanelFixture panel;
        writeProject(panel.fixture, true);
        panel.start();
        panel.rightClick(QStringLiteral("a.py"));
        // The menu may open only after events have been handled, so the window is tested for
        // existence before it is asked whether it shows.
        QTRY_VERIFY(panel.panel->contextMenuWindow() && panel.panel->contextMenuWindow()->isVisible());
        QStringList texts;
        for (QAction* action : panel.panel->contextMenuWindow()->actions()) {
            // Separators get the same dash that PanelTest::titles uses, so the two lists can be
            // compared directly.
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        QCOMPARE(texts, PanelTest::titles(panel.panel->contextMenu(panel.node(QStringLiteral("a.py")))));
        QVERIFY(texts.contains(QStringLiteral("Git")));
        // Closed here so that the popup is not left open when the panel is destroyed.
        panel.panel->contextMenuWindow()->close();
    }
};

CORVEL_TEST_CLASS(TestProjectPanelMenu)

#include "tst_panel_menu.moc"
