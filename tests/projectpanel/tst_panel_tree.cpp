// The panel's tree over a real project: the default open state, folders
// listed on first opening and again after a reload, the "Empty" line, the
// search filter with closed and unlisted folders, the empty states and the
// collapse token.
#include "CorvelActionEmptyState.h"
#include "CorvelHeldWorkers.h"
#include "CorvelTest.h"
#include "CorvelProjectTreeBuilder.h"
#include "ProjectPanelTestSupport.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

void writeProject(WorkspaceFixture& fixture)
{
    fixture.write(QStringLiteral("main.py"), "print('hi')\n");
    fixture.write(QStringLiteral("pkg/a.py"), "A = 1\n");
    fixture.write(QStringLiteral("pkg/sub/b.py"), "B = 1\n");
    fixture.write(QStringLiteral("node_modules/left/index.js"), "\n");
    fixture.write(QStringLiteral("node_modules/left/lib/deep.js"), "\n");
    QDir().mkpath(fixture.path(QStringLiteral("empty")));
}

void setSearch(CorvelNativeWorkspaceModel& model, const QString& text)
{
    model.updateTree([&text](CorvelWorkspaceTreeState& tree) { tree.searchText = text; });
}

}  // namespace

class TestProjectPanelTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultOpenStateAndLazyListing()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        // The project folder open, every folder inside it closed.
        QCOMPARE(panel.rowIDs(), (QStringList{".", "empty", "node_modules", "pkg", "main.py"}));
        QCOMPARE(panel.rowData(QString())->depth, 0);
        QVERIFY(panel.rowData(QString())->isOpen);

        // A folder the model listed opens with its own entries.
        panel.click(QStringLiteral("pkg"));
        QCOMPARE(panel.rowIDs(), (QStringList{".", "empty", "node_modules", "pkg", "pkg/sub", "pkg/a.py", "main.py"}));
        QVERIFY(panel.panel->lazyChildren().isEmpty());

        // A skipped folder is listed when it is opened, its folders with
        // their entries.
        panel.click(QStringLiteral("node_modules"));
        QVERIFY(panel.panel->lazyChildren().contains(panel.path(QStringLiteral("node_modules"))));
        QVERIFY(panel.shows(QStringLiteral("node_modules/left")));
        panel.click(QStringLiteral("node_modules/left"));
        QVERIFY(panel.shows(QStringLiteral("node_modules/left/index.js")));
        QVERIFY(panel.shows(QStringLiteral("node_modules/left/lib")));
        QCOMPARE(panel.rowData(QStringLiteral("node_modules/left/lib"))->node.children, std::nullopt);

        // Closing and opening again does not list it again…
        panel.click(QStringLiteral("node_modules"));
        QVERIFY(!panel.shows(QStringLiteral("node_modules/left")));
        panel.fixture.write(QStringLiteral("node_modules/right/index.js"), "\n");
        panel.click(QStringLiteral("node_modules"));
        QVERIFY(panel.shows(QStringLiteral("node_modules/left")));
        QVERIFY(!panel.shows(QStringLiteral("node_modules/right")));
        // …a reload of the tree does.
        panel.model->reloadProjectTree();
        QTRY_VERIFY(panel.shows(QStringLiteral("node_modules/right")));
    }

    void emptyFolderShowsOneEmptyLine()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        panel.click(QStringLiteral("empty"));
        const QString id = panel.path(QStringLiteral("empty")) + QStringLiteral("/\u00B7empty");
        const auto found = std::find_if(panel.panel->rows().begin(), panel.panel->rows().end(),
                                        [&](const CorvelProjectPanel::Row& row) { return row.id() == id; });
        QVERIFY(found != panel.panel->rows().end());
        QCOMPARE(found->kind, CorvelProjectPanel::Row::Kind::empty);
        QCOMPARE(found->depth, 2);
        QCOMPARE(panel.rowIDs().mid(1, 2), (QStringList{"empty", "empty/\u00B7empty"}));
        // The line says "Empty" and has no actions: a click changes nothing.
        const QModelIndex index = panel.panel->listView()->model()->index(2, 0);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("Empty"));
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Empty folder"));
        const QStringList before = panel.rowIDs();
        QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.panel->rowRect(id).center());
        QCOMPARE(panel.rowIDs(), before);
    }

    void searchFiltersWithClosedAndUnlistedFolders()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        // List node_modules once, then close it again.
        panel.click(QStringLiteral("node_modules"));
        panel.click(QStringLiteral("node_modules"));

        // Matches inside listed folders show at once.
        setSearch(*panel.model, QStringLiteral("B.PY"));
        QCOMPARE(panel.rowIDs(), (QStringList{".", "pkg", "pkg/sub", "pkg/sub/b.py"}));
        // A folder closed during the search stays closed, after it too.
        panel.click(QStringLiteral("pkg"));
        QCOMPARE(panel.rowIDs(), (QStringList{".", "pkg"}));
        setSearch(*panel.model, QString());
        QVERIFY(!panel.rowData(QStringLiteral("pkg"))->isOpen);
        QCOMPARE(panel.panel->openState().value(panel.path(QStringLiteral("pkg"))), false);

        // An unlisted folder survives by its name only, and opened during a
        // search shows "Empty" although it has been listed.
        setSearch(*panel.model, QStringLiteral("node_mod"));
        QCOMPARE(panel.rowIDs(), (QStringList{".", "node_modules"}));
        panel.click(QStringLiteral("node_modules"));
        QCOMPARE(panel.rowIDs(), (QStringList{".", "node_modules", "node_modules/\u00B7empty"}));
        // Without the search it shows what was listed.
        setSearch(*panel.model, QString());
        QVERIFY(panel.shows(QStringLiteral("node_modules/left")));

        // A search matching the project folder's own name keeps the whole tree.
        setSearch(*panel.model, QStringLiteral("Project"));
        QVERIFY(panel.shows(QStringLiteral("main.py")));
        QVERIFY(panel.shows(QStringLiteral("pkg")));
    }

    void noMatchShowsTheEmptyState()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        setSearch(*panel.model, QStringLiteral(" zz<b>"));
        CorvelActionEmptyState* empty = panel.panel->emptyState();
        QTRY_VERIFY(empty->isVisible());
        QVERIFY(!panel.panel->listView()->isVisible());
        // The search text goes in untrimmed, as text.
        QCOMPARE(empty->message(), QStringLiteral("No files match “ zz<b>”."));
        QCOMPARE(empty->messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(empty->actions().size(), 2);
        QCOMPARE(empty->actions().at(0).title, QStringLiteral("Clear the search"));
        QCOMPARE(empty->actions().at(1).title, QStringLiteral("Reload the tree"));
        QCOMPARE(empty->footnote(), std::nullopt);
        QTest::mouseClick(empty->actionButton(0), Qt::LeftButton);
        QCOMPARE(panel.model->tree().searchText, QString());
        QTRY_VERIFY(panel.panel->listView()->isVisible());
    }

    // The folder's walk runs on a worker: before it comes back, the panel
    // says nothing of the files rather than that there are none.
    void beforeItsFirstWalkThePanelClaimsNoEmptyProject()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        // Made as the window makes it, with its walk held on the worker (a
        // small folder's walk may otherwise be back before the model is made).
        auto held = std::make_unique<CorvelHeldWorkers>();
        panel.model = std::make_unique<CorvelNativeWorkspaceModel>(panel.fixture.projectURL());
        QCOMPARE(panel.model->tree().treeReloadToken, 0);
        panel.panel = new CorvelProjectPanel(*panel.model, ChromeTest::ink());
        QVERIFY(!panel.panel->emptyState()->isVisibleTo(panel.panel));
        QVERIFY(panel.panel->listView()->isVisibleTo(panel.panel));
        panel.host = std::make_unique<ChromeTest::Host>(panel.panel, QSize(320, 600));
        panel.host->show();
        QVERIFY(CorvelTest::waitForWindowExposed(panel.host.get()));
        QVERIFY(!panel.panel->emptyState()->isVisible());
        held.reset();
        QTRY_VERIFY(panel.shows(QStringLiteral("main.py")));
        QVERIFY(!panel.panel->emptyState()->isVisible());
    }

    void emptyProjectOffersANewFile()
    {
        PanelFixture panel;
        panel.start();
        // No tree yet: the project has nothing to show.
        panel.model->updateTree([](CorvelWorkspaceTreeState& tree) { tree.roots.clear(); });
        CorvelActionEmptyState* empty = panel.panel->emptyState();
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->message(), QStringLiteral("This project has no files yet."));
        QCOMPARE(empty->actions().at(0).title, QStringLiteral("New Python file"));
        QCOMPARE(empty->actions().at(0).shortcut, QStringLiteral("Ctrl+N"));
        QCOMPARE(empty->actions().at(1).title, QStringLiteral("Reload the tree"));
        QCOMPARE(empty->footnote(), QStringLiteral("Files you add on disk appear here as soon as the tree is reloaded."));
        QTest::mouseClick(empty->actionButton(0), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo(panel.path(QStringLiteral("untitled.py"))).isFile());
        QTRY_VERIFY(panel.shows(QStringLiteral("untitled.py")));
    }

    void collapseTokenClosesEveryFolder()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        panel.click(QStringLiteral("pkg"));
        panel.click(QStringLiteral("node_modules"));
        panel.click(QString());  // the project folder closes too
        QCOMPARE(panel.rowIDs(), QStringList{"."});
        panel.model->updateTree([](CorvelWorkspaceTreeState& tree) { ++tree.treeCollapseToken; });
        QVERIFY(panel.panel->openState().isEmpty());
        QVERIFY(panel.panel->lazyChildren().isEmpty());
        QCOMPARE(panel.rowIDs(), (QStringList{".", "empty", "node_modules", "pkg", "main.py"}));
    }

    // The listing the panel asks of the model when it opens a folder.
    void childNodesListTwoLevels()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.fixture.write(QStringLiteral("node_modules/Beta.js"), "\n");
        panel.fixture.write(QStringLiteral("node_modules/alpha10.js"), "\n");
        panel.fixture.write(QStringLiteral("node_modules/alpha9.js"), "\n");
        panel.fixture.write(QStringLiteral("node_modules/.git/HEAD"), "\n");
        panel.start();
        const QList<CorvelFileNode> children = CorvelProjectTreeBuilder::listChildren(panel.url(QStringLiteral("node_modules")));
        QStringList names;
        for (const CorvelFileNode& child : children) {
            names.append(child.name());
        }
        // Folders first, then names case-insensitively with numbers by value.
        QCOMPARE(names, (QStringList{".git", "left", "alpha9.js", "alpha10.js", "Beta.js"}));
        QCOMPARE(children.at(0).children, std::nullopt);  // a skipped name stays unlisted
        QVERIFY(children.at(1).children.has_value());
        QCOMPARE(children.at(1).children->size(), 2);
        QCOMPARE(children.at(1).children->at(0).children, std::nullopt);  // lib: not listed
        QVERIFY(CorvelProjectTreeBuilder::listChildren(panel.url(QStringLiteral("missing"))).isEmpty());
    }
};

CORVEL_TEST_CLASS(TestProjectPanelTree)

#include "tst_panel_tree.moc"
