// Git state in the panel: badges, colours and tooltips of rows whose
// changes come from a real repository's status through parseGitStatus,
// the README.md / readme.md pair, and the states of the Git submenu.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectRowLook.h"
#include "CorvelTest.h"
#include "CorvelToolWindowID.h"
#include "ProjectPanelTestSupport.h"

#include <QTextDocumentFragment>

namespace {

// Tooltips are rich text, so they are parsed back to plain text and tests compare the words a user
// would read. An index without a tooltip gives an empty string.
QString plainTooltip(const QModelIndex& index)
{
    return QTextDocumentFragment::fromHtml(index.data(Qt::ToolTipRole).toString()).toPlainText();
}

}  // namespace

// One repository and one panel, built in initTestCase, serve all the test functions here. Qt Test
// runs that slot once before the others, and cleanupTestCase once after them. The functions in
// between must leave the repository and the Git state as they find them, or the rows of
// badges_data no longer match.
class TestProjectPanelGit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One repository holding every kind of change, its status read as the
    // helper reads it.
    void initTestCase()
    {
        // The fixture gives the project folder at once, but start() is called only after the
        // repository has been built in it.
        m_panel = std::make_unique<PanelFixture>();
        WorkspaceFixture& f = m_panel->fixture;
        const QString root = f.projectPath();
        // Each file holds its own name, so no two of these have the same content and Git can pair
        // old.py with moved.py and oldrm.py with movedrm.py without ambiguity. README.md and
        // readme.md stay two files only where the file system tells case apart.
        for (const char* name : {"modified.py", "deleted.py", "old.py", "oldrm.py", "conflict.py", "README.md",
                                 "readme.md", "clean.py", "docs/guide.md"}) {
            f.write(QString::fromLatin1(name), QByteArray(name) + "\n");
        }
        using PanelTest::git;
        // The checkout further down returns to "main", so the first branch has to have that name.
        git(root, {QStringLiteral("init"), QStringLiteral("-q")});
        // These nine files form the commit that the later changes are measured against. A file not
        // committed here could only show up as untracked or added.
        git(root, {QStringLiteral("add"), QStringLiteral("-A")});
        git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
        // A merge conflict first, while the tree is clean.
        git(root, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
        // The same single line of conflict.py is changed on both branches from a common base, here
        // to "theirs" and on main to "ours", so Git cannot merge it by itself. The -a of the
        // commit is enough because the file is already tracked.
        f.write(QStringLiteral("conflict.py"), "theirs\n");
        git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("theirs")});
        git(root, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        f.write(QStringLiteral("conflict.py"), "ours\n");
        git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("ours")});
        // Here Git is meant to stop with an error and leave conflict.py unmerged, and this is the
        // one call that passes true. The merge is never concluded, so the conflict is still there
        // when the status is read.
        git(root, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other")}, true);
        // The other kinds.
        f.write(QStringLiteral("untracked.py"), "\n");
        // Both new files must be staged while they exist. adddel.py is removed from the tree
        // later, which gives "AD"; removed before the add, it would leave no trace in the status.
        // untracked.py is left out of the add.
        f.write(QStringLiteral("added.py"), "\n");
        f.write(QStringLiteral("adddel.py"), "\n");
        git(root, {QStringLiteral("add"), QStringLiteral("added.py"), QStringLiteral("adddel.py")});
        // "git mv" changes the index along with the tree, so both renames are staged without
        // another add.
        git(root, {QStringLiteral("mv"), QStringLiteral("old.py"), QStringLiteral("moved.py")});
        git(root, {QStringLiteral("mv"), QStringLiteral("oldrm.py"), QStringLiteral("movedrm.py")});
        // Written after the move and not staged, so the index still holds the committed content
        // under the new name. That keeps the rename and adds a change in the tree: "RM".
        f.write(QStringLiteral("movedrm.py"), "changed after the move\n");
        f.write(QStringLiteral("modified.py"), "changed\n");
        f.write(QStringLiteral("readme.md"), "only the lower-case one changed\n");

        m_panel->start(QSize(320, 700));
        // Deletions seen before the tree is read again: their rows remain.
        QVERIFY(QFile::remove(f.path(QStringLiteral("deleted.py"))));
        // Only the tree loses the file; the index keeps the staged one.
        QVERIFY(QFile::remove(f.path(QStringLiteral("adddel.py"))));
        // With -z the entries end in a null character and paths are not quoted. A rename then
        // gives the new path first and the former one after it.
        const QByteArray status =
            git(root, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")});
        const QList<CorvelExternalHelperClient::GitChange> changes = CorvelExternalHelperClient::parseGitStatus(status);
        // The list is put straight into the model's state, so the rows show exactly this status.
        // Inside the lambda "git" is that state, not the function used above.
        updateGit(*m_panel->model, [&](CorvelWorkspaceVersionControlState& git) { git.gitChanges = changes; });
        // A folder selected: no file row shows as selected.
        m_panel->panel->selectForContextMenu(m_panel->node(QStringLiteral("docs")));
    }
    // Released here, not when the test object itself is destroyed.
    void cleanupTestCase() { m_panel.reset(); }

    void statusesFromTheRepository()
    {
        // Keyed by path, which for a rename is the new one. A path that is missing gives an empty
        // string below, so a lost change fails its comparison.
        QHash<QString, QString> statuses;
        for (const CorvelExternalHelperClient::GitChange& change : m_panel->model->git().state().gitChanges) {
            statuses.insert(change.path, change.status);
        }
        // The first letter tells what is staged, the second what differs in the tree. So " D" was
        // removed from the tree alone, while "AD" was staged as new and then removed.
        QCOMPARE(statuses.value(QStringLiteral("untracked.py")), QStringLiteral("??"));
        QCOMPARE(statuses.value(QStringLiteral("added.py")), QStringLiteral("A "));
        QCOMPARE(statuses.value(QStringLiteral("adddel.py")), QStringLiteral("AD"));
        QCOMPARE(statuses.value(QStringLiteral("deleted.py")), QStringLiteral(" D"));
        QCOMPARE(statuses.value(QStringLiteral("moved.py")), QStringLiteral("R "));
        QCOMPARE(statuses.value(QStringLiteral("movedrm.py")), QStringLiteral("RM"));
        QCOMPARE(statuses.value(QStringLiteral("conflict.py")), QStringLiteral("UU"));
        QCOMPARE(statuses.value(QStringLiteral("readme.md")), QStringLiteral(" M"));
        QVERIFY(!statuses.contains(QStringLiteral("README.md")));
    }

    void badges_data()
    {
        // Clean files have all three of the later columns empty, and badges() picks its checks by
        // that.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("help");

        QTest::newRow("untracked") << "untracked.py" << "U" << "green" << "Untracked by Git";
        QTest::newRow("added") << "added.py" << "A" << "green" << "Added, not committed";
        QTest::newRow("deleted") << "deleted.py" << "D" << "red" << "Deleted, not committed";
        // The deletion in the tree wins over the staged addition: "AD" shows "D", not "A".
        QTest::newRow("added, deleted in the tree") << "adddel.py" << "D" << "red" << "Deleted, not committed";
        QTest::newRow("git mv") << "moved.py" << "R" << "gold" << "Renamed, not committed";
        // Here the staged letter wins: "RM" shows "R", and the later edit is not mentioned.
        QTest::newRow("renamed and modified") << "movedrm.py" << "R" << "gold" << "Renamed, not committed";
        // A conflict has no badge of its own; "UU" looks like a plain modification.
        QTest::newRow("merge conflict") << "conflict.py" << "M" << "gold" << "Modified, not committed";
        QTest::newRow("modified") << "modified.py" << "M" << "gold" << "Modified, not committed";
        QTest::newRow("readme.md, changed") << "readme.md" << "M" << "gold" << "Modified, not committed";
        // Another file whose name differs only in case keeps no badge.
        QTest::newRow("README.md, clean") << "README.md" << "" << "" << "";
        QTest::newRow("clean") << "clean.py" << "" << "" << "";
    }
    void badges()
    {
        QFETCH(QString, file);
        QFETCH(QString, badge);
        QFETCH(QString, colour);
        QFETCH(QString, help);

        PanelFixture& panel = *m_panel;
        const CorvelInk ink = panel.panel->ink();
        // A clean file gives no change, and the badge made from that has an empty text. The false
        // says that the file has no unsaved edits; unsavedMarkComesFirst covers true.
        const std::optional<CorvelExternalHelperClient::GitChange> change = panel.model->git().gitChange(panel.url(file));
        QCOMPARE(CorvelProjectRowLook::badge(change, false, ink).text, badge);

        // The rectangle is in viewport coordinates, so it serves both to find the index and to cut
        // areas out of the picture below.
        const QRect row = panel.row(file);
        QVERIFY(row.isValid());
        const QModelIndex index = panel.panel->listView()->indexAt(row.center());
        // The tooltip joins name and help with a dash, the accessible text with a comma: "added.py
        // — Added, not committed" against "added.py, Added, not committed". A clean file has its
        // bare name in both.
        const QString expected = help.isEmpty() ? file : file + QStringLiteral(" \u2014 ") + help;
        QCOMPARE(plainTooltip(index), expected);
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), help.isEmpty() ? file : file + QStringLiteral(", ") + help);

        // Drawn: the badge at the trailing end in its colour, the name gold
        // when changed, white otherwise.
        const QImage picture = panel.viewport()->grab().toImage();
        // With the row's right edge at R and the padding P, this covers x from R-P-20 to R-P-7, 14
        // pixels wide. Four pixels are left out above and below, so a neighbouring row cannot add
        // to the count.
        const QRect badgeArea(row.right() - CorvelProjectPanel::rowPadding - 6 - 14, row.top() + 4, 14, row.height() - 8);
        // The name is taken to start 24 + 18 = 42 pixels after the padding. Forty pixels of it are
        // enough to tell its colour and stay well away from the badge.
        const QRect nameArea(row.left() + CorvelProjectPanel::rowPadding + 24 + 18, row.top() + 4, 40, row.height() - 8);
        // The keys are the words of the "colour" column. Green and red are fixed colours, while
        // gold comes from the panel's current palette.
        const QHash<QString, QColor> colours{{QStringLiteral("green"), CorvelProjectRowLook::green},
                                             {QStringLiteral("red"), CorvelProjectRowLook::red},
                                             {QStringLiteral("gold"), ink.palette.gold}};
        if (badge.isEmpty()) {
            for (const QColor& any : colours) {
                QCOMPARE(ChromeTest::pixelsNear(picture, badgeArea, any, 40), 0);
            }
            QCOMPARE(ChromeTest::pixelsNear(picture, nameArea, ink.palette.gold, 40), 0);
            // Some near-white pixels must be there, or the zero counts above would also pass for a
            // row that was not drawn at all.
            QVERIFY(ChromeTest::pixelsNear(picture, nameArea, QColor(225, 225, 225), 30) > 3);
        } else {
            // A few matching pixels suffice, because the smoothed edges of a letter blend with the
            // background.
            QVERIFY2(ChromeTest::pixelsNear(picture, badgeArea, colours.value(colour), 40) > 3, qPrintable(file));
            // The badge must not contain the other colours either, within a narrower tolerance of
            // 20. Gold is left out of this check: a green badge is tested against red alone, a
            // gold one against both green and red.
            for (auto it = colours.begin(); it != colours.end(); ++it) {
                if (it.value() != colours.value(colour) && it.key() != QLatin1String("gold")) {
                    QCOMPARE(ChromeTest::pixelsNear(picture, badgeArea, it.value(), 20), 0);
                }
            }
            // The name is gold for any change, whatever the badge: untracked.py has a green badge
            // and a gold name.
            QVERIFY(ChromeTest::pixelsNear(picture, nameArea, ink.palette.gold, 40) > 3);
        }
    }

    // Where case counts, "README.md" and "readme.md" are two files: the
    // clean one neither shows the other's change nor discards it.
    void caseOnlyNamesAreTwoFiles()
    {
        PanelFixture& panel = *m_panel;
        // The rest of this function holds only where the project folder tells case apart, so that
        // is checked first.
        QVERIFY(!panel.model->git().projectFolderIgnoresCase());
        QCOMPARE(panel.model->git().gitChange(panel.url(QStringLiteral("README.md"))), std::nullopt);
        QCOMPARE(panel.model->git().gitChange(panel.url(QStringLiteral("readme.md")))->status, QStringLiteral(" M"));
        const QList<CorvelMenuRow> clean = panel.panel->contextMenu(panel.node(QStringLiteral("README.md")));
        // The titles are a path through the menu: first the submenu, then the entry in it.
        QVERIFY(!PanelTest::find(clean, {QStringLiteral("Git"), QStringLiteral("Discard Changes…")}));
        QVERIFY(PanelTest::find(clean, {QStringLiteral("Git"), QStringLiteral("No Uncommitted Changes")}));
        // "Discard Changes…" asks before it acts, and the question has to name the lower-case
        // file.
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("readme.md"))),
                       {QStringLiteral("Git"), QStringLiteral("Discard Changes…")});
        QVERIFY(panel.panel->dialogWindow());
        QCOMPARE(panel.panel->dialogMessage(),
                 QStringLiteral("All uncommitted changes to “readme.md” will be permanently discarded."));
        // Rejecting keeps the change to readme.md, which the shared repository still needs.
        panel.panel->dialogWindow()->reject();
        // The window may go away only after events have been handled, hence the wait.
        QTRY_VERIFY(!panel.panel->dialogWindow());
        // A renamed file is found by its former path too.
        QCOMPARE(panel.model->git().gitChange(panel.url(QStringLiteral("old.py")))->path, QStringLiteral("moved.py"));
        // Nothing outside the project, nothing for the project folder.
        QCOMPARE(panel.model->git().gitChange(QUrl::fromLocalFile(QStringLiteral("/modified.py"))), std::nullopt);
        // An empty path gives the project folder itself.
        QCOMPARE(panel.model->git().gitChange(panel.url(QString())), std::nullopt);
    }

    void unsavedMarkComesFirst()
    {
        const CorvelInk ink = m_panel->panel->ink();
        // The badge is worked out from these values alone, so x.py need not exist.
        const CorvelExternalHelperClient::GitChange change{QStringLiteral(" M"), QStringLiteral("x.py"), {}};
        // With true for unsaved edits the text gains a star and the help becomes "Modified, not
        // saved", although the status " M" alone would say "Modified, not committed".
        const CorvelProjectRowLook::Badge badge = CorvelProjectRowLook::badge(change, true, ink);
        QCOMPARE(badge.text, QStringLiteral("M*"));
        QCOMPARE(badge.colour, ink.palette.gold);
        QCOMPARE(CorvelProjectRowLook::tooltip(QStringLiteral("x.py"), badge.statusHelp),
                 QStringLiteral("<p style='white-space:pre'>x.py \u2014 Modified, not saved</p>"));
        // A name is never markup.
        QCOMPARE(QTextDocumentFragment::fromHtml(CorvelProjectRowLook::tooltip(QStringLiteral("<img src=x>.py"), {}))
                     .toPlainText(),
                 QStringLiteral("<img src=x>.py"));
        // The ending is matched without regard to case, so ".PYW" gets the symbol and the gold of
        // a Python file. A name without an ending falls back to "doc".
        QCOMPARE(CorvelProjectRowLook::fileSymbolName(QStringLiteral("tool.PYW")), QStringLiteral("chevron.left.chevron.right"));
        QCOMPARE(CorvelProjectRowLook::fileIconColor(false, QStringLiteral("tool.PYW"), ink), ink.palette.gold);
        QCOMPARE(CorvelProjectRowLook::fileSymbolName(QStringLiteral("Makefile")), QStringLiteral("doc"));
    }

private:
    // Empty until initTestCase fills it.
    std::unique_ptr<PanelFixture> m_panel;
};

// Each function here makes its own panel, so nothing carries over between them. No Git command is
// run to prepare them: the changes are written into the state by hand.
class TestProjectPanelGitSubmenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeEntries()
    {
        PanelFixture panel;
        panel.fixture.write(QStringLiteral("a.py"), "A = 1\n");
        panel.fixture.write(QStringLiteral("c.py"), "C = 1\n");
        // An empty folder of this name is enough for file rows to get the Git submenu.
        QDir().mkpath(panel.fixture.path(QStringLiteral(".git")));
        panel.start();
        const CorvelExternalHelperClient::GitChange modified{QStringLiteral(" M"), QStringLiteral("a.py"), {}};
        const CorvelExternalHelperClient::GitChange conflict{QStringLiteral("UU"), QStringLiteral("c.py"), {}};
        updateGit(*panel.model, [&](CorvelWorkspaceVersionControlState& git) {
            // gone.py has no file on disk; it stands in the list as a deleted one. The paths in
            // selectedGitPaths are those included in the commit, so a.py starts out included.
            git.gitChanges = {modified, conflict, {QStringLiteral(" D"), QStringLiteral("gone.py"), {}}};
            git.selectedGitPaths = {QStringLiteral("a.py")};
        });
        // Rows are a snapshot of the state when they were built. After each change of state the
        // menu has to be fetched again to see new titles or enabling.
        const auto menuOf = [&](const QString& file) { return PanelTest::gitRows(panel, file); };
        QList<CorvelMenuRow> git = menuOf(QStringLiteral("a.py"));
        QCOMPARE(PanelTest::titles(git), (QStringList{"Show Working Tree Diff", "Exclude from Commit", "Commit…", "—",
                                                      "Discard Changes…", "—", "Refresh Git Status"}));
        QCOMPARE(PanelTest::find(git, {QStringLiteral("Exclude from Commit")})->symbol,
                 QStringLiteral("checkmark.circle.fill"));
        PanelTest::run(git, {QStringLiteral("Exclude from Commit")});
        // The entry took a.py out of the set, so the next menu offers "Include in Commit" with an
        // empty circle.
        QVERIFY(panel.model->git().state().selectedGitPaths.isEmpty());
        git = menuOf(QStringLiteral("a.py"));
        QCOMPARE(PanelTest::find(git, {QStringLiteral("Include in Commit")})->symbol, QStringLiteral("circle"));

        // A conflict is never included by the toggle; "Commit…" still adds it.
        git = menuOf(QStringLiteral("c.py"));
        PanelTest::run(git, {QStringLiteral("Include in Commit")});
        QVERIFY(panel.model->git().state().selectedGitPaths.isEmpty());
        PanelTest::run(git, {QStringLiteral("Commit…")});
        // Exactly c.py: the conflict was added, and a.py, excluded above, did not come back.
        QCOMPARE(panel.model->git().state().selectedGitPaths, QSet<QString>{QStringLiteral("c.py")});
        QCOMPARE(panel.model->layout().leftTopTool, CorvelToolWindowID(CorvelToolWindowID::commit));
        QCOMPARE(panel.versionControl->commitWindows, 1);

        // While a git operation runs only "Discard Changes…" is disabled;
        // while a refresh runs only "Refresh Git Status".
        updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& state) { state.gitOperationInProgress = true; });
        git = menuOf(QStringLiteral("a.py"));
        // For "Discard Changes…" the right side is false, so the row must be disabled; for the
        // other actions it is true, so they must be enabled. Separators are skipped.
        for (const CorvelMenuRow& row : git) {
            if (row.kind == CorvelMenuRow::Kind::action) {
                QVERIFY2(row.enabled == (row.title != QStringLiteral("Discard Changes…")), qPrintable(row.title));
            }
        }
        // The first flag is cleared in the same step, so the effect of a running refresh is seen
        // alone.
        updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitOperationInProgress = false;
            state.gitStatusRefreshing = true;
        });
        git = menuOf(QStringLiteral("a.py"));
        for (const CorvelMenuRow& row : git) {
            if (row.kind == CorvelMenuRow::Kind::action) {
                QVERIFY2(row.enabled == (row.title != QLatin1String("Refresh Git Status")), qPrintable(row.title));
            }
        }

        // "Show Working Tree Diff" opens the file and shows its diff pane.
        PanelTest::run(git, {QStringLiteral("Show Working Tree Diff")});
        // The file and its diff may arrive only after events have been handled, so both are waited
        // for.
        QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(QStringLiteral("a.py"))));
        QTRY_COMPARE(panel.model->git().state().gitWorkingTreeDiffState.path, modified.path);
        // Any phase but hidden will do: the pane has to show, not to have finished its work.
        QVERIFY(panel.model->git().state().gitWorkingTreeDiffState.phase
                != CorvelGitWorkingTreeDiffState::Phase::hidden);
        // A deleted file's diff opens nothing.
        panel.model->git().openGitChange({QStringLiteral(" D"), QStringLiteral("gone.py"), {}});
        // Both the pane and the selection still belong to a.py from the step above.
        QCOMPARE(panel.model->git().state().gitWorkingTreeDiffState.path, modified.path);
        QCOMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(QStringLiteral("a.py"))));
    }

    void entriesWithoutAChange()
    {
        PanelFixture panel;
        panel.fixture.write(QStringLiteral("a.py"), "A = 1\n");
        panel.fixture.write(QStringLiteral("b.py"), "B = 1\n");
        QDir().mkpath(panel.fixture.path(QStringLiteral(".git")));
        panel.start();
        panel.click(QStringLiteral("a.py"));
        // setDirty below concerns the selected file, so a.py has to be open before it is called.
        QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(QStringLiteral("a.py"))));
        const auto menuOf = [&](const QString& file) { return PanelTest::gitRows(panel, file); };
        QList<CorvelMenuRow> git = menuOf(QStringLiteral("a.py"));
        QCOMPARE(PanelTest::titles(git), (QStringList{"No Uncommitted Changes", "—", "Refresh Git Status"}));
        // The first row is only a message: disabled, and with no action behind it.
        QVERIFY(!git.first().enabled);
        QVERIFY(!git.first().action);
        PanelTest::run(git, {QStringLiteral("Refresh Git Status")});
        // At least one refresh is asked for; the exact number is left open.
        QCOMPARE(panel.versionControl->statusRefreshes > 0, true);

        // The selected file with unsaved edits offers to save; another
        // file does not.
        panel.model->setDirty(true);
        QCOMPARE(PanelTest::titles(menuOf(QStringLiteral("a.py"))),
                 (QStringList{"Save to Update Git Status", "—", "Refresh Git Status"}));
        QCOMPARE(PanelTest::titles(menuOf(QStringLiteral("b.py"))).first(), QStringLiteral("No Uncommitted Changes"));
        // A file both unsaved and selected shows "M*" in gold.
        const QRect row = panel.row(QStringLiteral("a.py"));
        // Git reports no change for a.py here, so this text comes from the unsaved edits alone.
        const QModelIndex index = panel.panel->listView()->indexAt(row.center());
        QCOMPARE(QTextDocumentFragment::fromHtml(index.data(Qt::ToolTipRole).toString()).toPlainText(),
                 QStringLiteral("a.py \u2014 Modified, not saved"));
        panel.model->setDirty(false);
    }

    void foldersHaveNoGitSubmenu()
    {
        PanelFixture panel;
        panel.fixture.write(QStringLiteral("pkg/a.py"), "A = 1\n");
        QDir().mkpath(panel.fixture.path(QStringLiteral(".git")));
        panel.start();
        updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& git) {
            // The change lies on the folder's own path, so the submenu is missing because the row
            // is a folder and not for want of a change.
            git.gitChanges = {{QStringLiteral("??"), QStringLiteral("pkg"), {}}};
        });
        QVERIFY(!PanelTest::find(panel.panel->contextMenu(panel.node(QStringLiteral("pkg"))), {QStringLiteral("Git")}));
        // Its name turns gold, but it shows no badge and spells out none.
        const QModelIndex index = panel.panel->listView()->indexAt(panel.row(QStringLiteral("pkg")).center());
        // A file with this status would read "pkg, Untracked by Git".
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), QStringLiteral("pkg"));
    }
};

// Both classes use Q_OBJECT in a source file, so the generated .moc has to be included after their
// definitions.
CORVEL_TEST_CLASS(TestProjectPanelGit)
CORVEL_TEST_CLASS(TestProjectPanelGitSubmenu)

#include "tst_panel_git.moc"
