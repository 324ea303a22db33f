// Selection by real clicks on the panel's rows: plain, Shift (with and
// without an anchor), Ctrl, right and Ctrl+right presses on files and
// folders; the action targets; the editor's file taking the selection back.
#include "CorvelTest.h"
#include "ProjectPanelTestSupport.h"

namespace {

// The folder row comes before the files, so the open tree reads pkg, a.py, b.py, c.py, d.py. The
// Shift ranges below count on the four files being neighbours in that order.
void writeProject(WorkspaceFixture& fixture)
{
    fixture.write(QStringLiteral("a.py"), "A = 1\n");
    fixture.write(QStringLiteral("b.py"), "B = 1\n");
    fixture.write(QStringLiteral("c.py"), "C = 1\n");
    fixture.write(QStringLiteral("d.py"), "D = 1\n");
    fixture.write(QStringLiteral("pkg/inner.py"), "I = 1\n");
}

}  // namespace

// Every data row and test builds its own PanelFixture and writes the files before start(), so no
// selection, anchor or open folder carries over from one case to the next.
class TestProjectPanelSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each step is "<press> <row>": click, shift, ctrl, right, ctrlright;
    // the rows that show as selected, the file in the editor and whether a
    // context menu opened afterwards.
    void clicks_data()
    {
        // The selected names are listed in row order, not in the order of the clicks. An empty
        // editorFile means that no file is open.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("editorFile");
        QTest::addColumn<bool>("menuOpened");

        QTest::newRow("click opens and selects") << QStringList{"click b.py"} << QStringList{"b.py"} << "b.py" << false;
        QTest::newRow("shift range from the anchor, nothing opens")
            << QStringList{"click b.py", "shift d.py"} << QStringList{"b.py", "c.py", "d.py"} << "b.py" << false;
        QTest::newRow("shift range upwards")
            << QStringList{"click d.py", "shift b.py"} << QStringList{"b.py", "c.py", "d.py"} << "d.py" << false;
        // The second Shift click measures from b.py again, not from d.py: the range becomes a.py
        // to b.py, and c.py and d.py drop out.
        QTest::newRow("shift keeps the anchor")
            << QStringList{"click b.py", "shift d.py", "shift a.py"} << QStringList{"a.py", "b.py"} << "b.py" << false;
        QTest::newRow("shift without anchor or editor file selects the file alone")
            << QStringList{"shift c.py"} << QStringList{"c.py"} << "" << false;
        // The first click on pkg opens it, inner.py becomes the anchor, and the second click on
        // pkg closes it. The anchor then has no row to start a range from, so c.py stands alone
        // while inner.py stays in the editor.
        QTest::newRow("shift with the anchor in a closed folder selects the file alone")
            << QStringList{"click pkg", "click pkg/inner.py", "click pkg", "shift c.py"} << QStringList{"c.py"}
            << "inner.py" << false;
        // a.py is selected here only because it is the editor's file. The Ctrl click must carry it
        // into the explicit selection, or c.py would end up alone.
        QTest::newRow("ctrl adds to the editor's file")
            << QStringList{"click a.py", "ctrl c.py"} << QStringList{"a.py", "c.py"} << "a.py" << false;
        // An explicitly empty selection differs from having none: a.py is still in the editor, yet
        // its row must not fall back to showing as selected.
        QTest::newRow("ctrl on the only selected file leaves nothing selected")
            << QStringList{"click a.py", "ctrl a.py"} << QStringList{} << "a.py" << false;
        // The Ctrl click moves the anchor to b.py, so the range runs from b.py to d.py and
        // replaces the old selection. a.py leaves it but stays in the editor.
        QTest::newRow("ctrl then shift ranges from the toggled file")
            << QStringList{"click a.py", "ctrl b.py", "shift d.py"} << QStringList{"b.py", "c.py", "d.py"} << "a.py"
            << false;
        QTest::newRow("a folder click hides the file selection")
            << QStringList{"click a.py", "ctrl b.py", "click pkg"} << QStringList{"pkg"} << "a.py" << false;
        QTest::newRow("right on a selected file keeps the selection")
            << QStringList{"click a.py", "ctrl b.py", "right b.py"} << QStringList{"a.py", "b.py"} << "a.py" << true;
        // The right press moves the selection but opens nothing, so the editor keeps a.py.
        QTest::newRow("right on another file selects it alone")
            << QStringList{"click a.py", "ctrl b.py", "right d.py"} << QStringList{"d.py"} << "a.py" << true;
        QTest::newRow("right on a folder selects it")
            << QStringList{"click a.py", "right pkg"} << QStringList{"pkg"} << "a.py" << true;
        QTest::newRow("ctrl+right on a file toggles it, no menu")
            << QStringList{"click a.py", "ctrlright c.py"} << QStringList{"a.py", "c.py"} << "a.py" << false;
        QTest::newRow("ctrl+right on a folder is let through: selected, menu")
            << QStringList{"click a.py", "ctrlright pkg"} << QStringList{"pkg"} << "a.py" << true;
    }
    void clicks()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, selected);
        QFETCH(QString, editorFile);
        QFETCH(bool, menuOpened);

        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        for (const QString& step : steps) {
            // The first word is the press and all the rest is the row: "click pkg/inner.py" gives
            // "click" and "pkg/inner.py".
            const QString press = step.section(u' ', 0, 0);
            const QString row = step.section(u' ', 1);
            if (press == QLatin1String("click")) {
                panel.click(row);
            } else if (press == QLatin1String("shift")) {
                panel.click(row, Qt::ShiftModifier);
            } else if (press == QLatin1String("ctrl")) {
                panel.click(row, Qt::ControlModifier);
            } else if (press == QLatin1String("right")) {
                panel.rightClick(row);
            } else if (press == QLatin1String("ctrlright")) {
                panel.rightClick(row, Qt::ControlModifier);
            }
            // The next step may build on the editor's file, so a plain file click waits until the
            // model reports it. A click on pkg opens no file and must not wait; pkg/inner.py does
            // not end in "pkg" and is waited for.
            if (press == QLatin1String("click") && !row.endsWith(QLatin1String("pkg"))) {
                QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(row)));
            }
        }
        QCOMPARE(panel.selectedNames(), selected);
        // Only the last part of the path is compared, so pkg/inner.py is expected as "inner.py".
        // With no file open the null string equals the empty expected one.
        QCOMPARE(panel.model->selectedFileURL() ? panel.model->selectedFileURL()->fileName() : QString(), editorFile);
        QMenu* menu = panel.panel->contextMenuWindow();
        QCOMPARE(menu != nullptr && menu->isVisible(), menuOpened);
        // An open popup takes the mouse input, so it is closed before the next row's panel gets
        // its clicks.
        if (menu) {
            menu->close();
        }
    }

    // A plain click ends in selection-follows-editor mode, anchored on the
    // file; a file opened elsewhere takes the selection.
    void editorFileTakesTheSelection()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        panel.click(QStringLiteral("a.py"));
        QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(QStringLiteral("a.py"))));
        // No explicit set is stored after a plain click; the highlighted row comes from the
        // editor's file alone.
        QCOMPARE(panel.panel->selectedFileURLs(), std::nullopt);
        QCOMPARE(panel.panel->selectionAnchorURL(), std::optional<QUrl>(panel.url(QStringLiteral("a.py"))));
        // These two clicks leave both an explicit file set and a selected folder behind. Opening
        // d.py has to clear both and move the anchor, which the three checks below look at one by
        // one.
        panel.click(QStringLiteral("c.py"), Qt::ControlModifier);
        panel.click(QStringLiteral("pkg"));
        panel.model->openFile(panel.url(QStringLiteral("d.py")));
        QTRY_COMPARE(panel.selectedNames(), QStringList{"d.py"});
        QCOMPARE(panel.panel->selectedDirectoryURL(), std::nullopt);
        QCOMPARE(panel.panel->selectionAnchorURL(), std::optional<QUrl>(panel.url(QStringLiteral("d.py"))));
    }

    void actionTargets()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        // pkg has to be opened first, because inner.py has no row to click until then.
        panel.click(QStringLiteral("pkg"));
        panel.click(QStringLiteral("a.py"));
        QTRY_VERIFY(panel.model->selectedFileURL().has_value());
        // The Ctrl clicks go inner.py, d.py, b.py on purpose: a result in click order would differ
        // from the row order expected below.
        panel.click(QStringLiteral("pkg/inner.py"), Qt::ControlModifier);
        panel.click(QStringLiteral("d.py"), Qt::ControlModifier);
        panel.click(QStringLiteral("b.py"), Qt::ControlModifier);
        // In row order, as the nodes carry them.
        const QList<QUrl> all{panel.url(QStringLiteral("pkg/inner.py")), panel.url(QStringLiteral("a.py")),
                              panel.url(QStringLiteral("b.py")), panel.url(QStringLiteral("d.py"))};
        QCOMPARE(panel.panel->actionTargets(panel.node(QStringLiteral("d.py"))), all);
        // An unselected file and a folder act alone.
        QCOMPARE(panel.panel->actionTargets(panel.node(QStringLiteral("c.py"))),
                 QList<QUrl>{panel.url(QStringLiteral("c.py"))});
        QCOMPARE(panel.panel->actionTargets(panel.node(QStringLiteral("pkg"))),
                 QList<QUrl>{panel.url(QStringLiteral("pkg"))});
        // A selected file hidden in a closed folder is left out.
        panel.model->updateTree([](CorvelWorkspaceTreeState& tree) { ++tree.treeCollapseToken; });
        QVERIFY(!panel.shows(QStringLiteral("pkg/inner.py")));
        // pkg/inner.py is the first entry of the list, so mid(1) leaves a.py, b.py and d.py.
        QCOMPARE(panel.panel->actionTargets(panel.node(QStringLiteral("a.py"))), all.mid(1));
        // So is one the search filter removes.
        panel.model->updateTree([](CorvelWorkspaceTreeState& tree) { tree.searchText = QStringLiteral("b"); });
        // Of the files still selected, only b.py contains "b"; a.py and d.py lose their rows and
        // drop out of the targets.
        QCOMPARE(panel.panel->actionTargets(panel.node(QStringLiteral("b.py"))),
                 QList<QUrl>{panel.url(QStringLiteral("b.py"))});
    }
};

CORVEL_TEST_CLASS(TestProjectPanelSelection)

#include "tst_panel_selection.moc"
