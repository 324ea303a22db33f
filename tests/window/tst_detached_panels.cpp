// Panels in windows of their own, with real windows over real models.
#include "CorvelTest.h"

#include "WindowTestSupport.h"

#include "CorvelDetachedPanelManager.h"

#include <QPointer>

using Panel = CorvelWorkspacePanelID;

// Most tests use a manager of their own, so their window counts start at 0. One uses the shared
// manager, because there the model has to find it by itself. The tests watch both sides of a
// window's life: whether the model still lists the panel as detached, and whether the manager
// still knows the window. QPointer shows the actual deletion, which comes later, in the event
// loop.
class TestDetachedPanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One window per workspace and panel, at the panel's size.
    void windowsPerWorkspaceAndPanel()
    {
        WorkspaceFixture fixture;
        const auto first = fixture.makeModel();
        // Two models from one fixture: the manager has to tell them apart by workspace id, as the
        // project is the same for both.
        const auto second = fixture.makeModel();
        CorvelDetachedPanelManager manager;
        CorvelDetachedPanelWindow* terminal = manager.show(Panel::terminal, *first);
        QVERIFY(CorvelTest::waitForWindowExposed(terminal));
        QCOMPARE(terminal->size(), QSize(760, 420));
        QCOMPARE(terminal->minimumSize(), QSize(560, 280));
        QCOMPARE(terminal->windowTitle(), Panel(Panel::terminal).title());
        const QImage picture = terminal->grab().toImage();
        QVERIFY(WindowTest::near(picture.pixelColor(3, 3), WindowTest::ink().palette.canvas));
        // Showing a panel that already has a window returns that window, and the count stays at 1.
        QCOMPARE(manager.show(Panel::terminal, *first), terminal);
        QCOMPARE(manager.windowCount(), 1);

        CorvelDetachedPanelWindow* project = manager.show(Panel::project, *first);
        QCOMPARE(project->size(), QSize(360, 520));
        QCOMPARE(project->minimumSize(), QSize(280, 320));
        CorvelDetachedPanelWindow* otherTerminal = manager.show(Panel::terminal, *second);
        QVERIFY(otherTerminal != terminal);
        QCOMPARE(manager.windowCount(), 3);
        // Closes the windows while the models they were made over still exist. Both ids are
        // needed, as one call covers a single workspace.
        manager.tearDown(first->id());
        manager.tearDown(second->id());
    }

    // The close button tells the model; closing through the manager does
    // not, twice does nothing more, and a late callback does nothing. A
    // closed window is deleted.
    void closing()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelDetachedPanelManager manager;
        // Puts the panel into detachedPanels first, so that its absence after the close shows that
        // the model was told.
        model->detachPanel(Panel::terminal);
        QPointer<CorvelDetachedPanelWindow> window = manager.show(Panel::terminal, *model);
        // Takes the same way as the close button: the window closes itself and the manager learns
        // of it.
        QVERIFY(window->close());
        QVERIFY(!model->layout().detachedPanels.contains(Panel::terminal));
        QCOMPARE(manager.windowCount(), 0);
        QTRY_VERIFY(window.isNull());

        model->detachPanel(Panel::terminal);
        window = manager.show(Panel::terminal, *model);
        manager.close(Panel::terminal, model->id());
        // The first call has already made the manager forget the window, so this one finds nothing
        // to close.
        manager.close(Panel::terminal, model->id());
        QVERIFY(!window.isNull());  // deleted later, in the event loop
        // Delivers the callback by hand while the window object still exists but is no longer
        // known to the manager. The panel staying in detachedPanels shows that neither this nor
        // the two calls above reached the model.
        manager.windowWillClose(window);
        QVERIFY(model->layout().detachedPanels.contains(Panel::terminal));
        QCOMPARE(manager.windowCount(), 0);
        QTRY_VERIFY(window.isNull());
    }

    // The model's re-docking closes the window through the installed host.
    void showingThePanelAgainClosesItsWindow()
    {
        WorkspaceFixture fixture;
        const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
        // Comes before showPanel(), which is given no manager and can reach the window only
        // through the installed host.
        CorvelDetachedPanelManager::install();
        const auto model = fixture.makeModel();
        model->detachPanel(Panel::terminal);
        QPointer<CorvelDetachedPanelWindow> window = manager->show(Panel::terminal, *model);
        model->showPanel(Panel::terminal);
        // The manager forgets the window at once, while the object itself goes later, so only the
        // second check waits.
        QVERIFY(!manager->window(model->id(), Panel::terminal));
        QTRY_VERIFY(window.isNull());
    }

    // The frame is kept under "Corvel.DetachedPanel." and the raw value,
    // shared by every project.
    void frameIsSharedByProjects()
    {
        WorkspaceFixture fixture;
        const auto first = fixture.makeModel();
        const auto second = fixture.makeModel();
        CorvelDetachedPanelManager manager;
        CorvelDetachedPanelWindow* window = manager.show(Panel::terminal, *first);
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        window->resize(800, 500);
        // The new size has to have arrived before the window closes, because closing is what saves
        // the frame.
        QTRY_COMPARE(window->size(), QSize(800, 500));
        window->close();
        const QVariant saved = CorvelUserDefaults::standard().value(QStringLiteral("Corvel.DetachedPanel.terminal"));
        QCOMPARE(saved.typeId(), int(QMetaType::QByteArray));
        // Opened for the other workspace: 800 × 500 instead of the terminal's usual 760 × 420 can
        // come only from the saved frame.
        CorvelDetachedPanelWindow* again = manager.show(Panel::terminal, *second);
        QCOMPARE(again->size(), QSize(800, 500));
        manager.tearDown(second->id());
    }

    // A workspace's tear-down closes and deletes only its own windows and
    // tells its model nothing.
    void tearDownClosesTheWorkspacesWindows()
    {
        WorkspaceFixture fixture;
        const auto first = fixture.makeModel();
        const auto second = fixture.makeModel();
        CorvelDetachedPanelManager manager;
        first->detachPanel(Panel::terminal);
        QPointer<CorvelDetachedPanelWindow> terminal = manager.show(Panel::terminal, *first);
        // A second panel of the same workspace, so that the tear-down has more than one window to
        // find. The terminal of the other workspace has the same panel id and must stay.
        QPointer<CorvelDetachedPanelWindow> search = manager.show(Panel::search, *first);
        QPointer<CorvelDetachedPanelWindow> other = manager.show(Panel::terminal, *second);
        manager.tearDown(first->id());
        QCOMPARE(manager.windowCount(), 1);
        QTRY_VERIFY(terminal.isNull() && search.isNull());
        // Still listed as detached: a tear-down is not the user docking the panel, so the model's
        // layout is left as it was.
        QVERIFY(first->layout().detachedPanels.contains(Panel::terminal));
        QVERIFY(other && other->isVisible());
        manager.tearDown(second->id());
        QTRY_VERIFY(other.isNull());
    }

    void optionsMenu_data()
    {
        QTest::addColumn<bool>("detached");
        QTest::addColumn<bool>("collapsible");
        QTest::addColumn<bool>("canRemove");
        QTest::addColumn<QStringList>("titles");
        // Stands for a separator row in the expected titles, so that the place of the separators
        // is compared together with the order of the entries.
        const QString separator = QStringLiteral("—");
        QTest::newRow("detached") << true << false << false << QStringList{"Dock in Workspace", "Minimize"};
        QTest::newRow("docked, removable") << false << false << true
                                           << QStringList{"Open in Window", "Minimize", separator, "Remove from Toolbar"};
        QTest::newRow("collapsible") << false << true << false
                                     << QStringList{"Collapse All", separator, "Open in Window", "Minimize"};
    }

    // Builds the rows, compares their titles, and runs their actions to see that each callback
    // handed in is tied to a row exactly when it should be.
    void optionsMenu()
    {
        QFETCH(bool, detached);
        QFETCH(bool, collapsible);
        QFETCH(bool, canRemove);
        QFETCH(QStringList, titles);
        QStringList called;
        // `what` is captured by value because the returned function runs long after record() has
        // ended. `called` is captured by reference, so that all the actions write to one list.
        const auto record = [&called](const QString& what) { return [&called, what] { called.append(what); }; };
        const QList<CorvelMenuRow> rows = CorvelPanelOptionsMenu::rows(
            detached ? CorvelPanelDisplayMode::detached : CorvelPanelDisplayMode::docked, record("move"),
            record("minimize"), record("remove"),
            collapsible ? std::optional<std::function<void()>>(record("collapse")) : std::nullopt, canRemove);
        QStringList shown;
        for (const CorvelMenuRow& row : rows) {
            shown.append(row.kind == CorvelMenuRow::Kind::separator ? QStringLiteral("—") : row.title);
            // An empty std::function throws when called, so rows without an action are passed
            // over.
            if (row.action) {
                row.action();
            }
        }
        QCOMPARE(shown, titles);
        QCOMPARE(called.contains(QStringLiteral("remove")), canRemove);
        QVERIFY(called.contains(QStringLiteral("move")));
    }
};

CORVEL_TEST_CLASS(TestDetachedPanels)
#include "tst_detached_panels.moc"
