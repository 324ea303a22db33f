// The panel layout: where tools go, toggles, hidden and detached panels,
// the written window state and per-file view modes.
#include "CorvelTest.h"
#include "CorvelTerminalController.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

using Key = CorvelWorkspaceWindowStateStore::Key;
using Tool = CorvelToolWindowID;
using Panel = CorvelWorkspacePanelID;
using Surface = CorvelResultsSurface;

// Drives the layout of a workspace model built over a fresh WorkspaceFixture, and checks changes
// both in the live layout() and in the window state written under Key. The fixture's terminals,
// detached panels, version control and services record the calls they receive, which lets a test
// tell what a click did besides moving a panel. Within a slot the steps build on each other: the
// tool, surface or focus left by one is the starting point of the next, so they cannot be
// reordered freely.
class TestWorkspaceLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolsGoToTheirPlaces()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The examples tool opens learn in the top slot, and the window state gets the tool that
        // was really shown, "learn", not the one asked for.
        model->showToolWindow(Tool::examples);
        QCOMPARE(model->layout().leftTopTool, Tool(Tool::learn));
        QCOMPARE(model->workspaceState().string(Key::leftTopTool), std::optional<QString>(QStringLiteral("learn")));
        // Some tools are only ways into a results surface: database opens packages and
        // versionControl opens gitLog, both in the dock.
        model->showToolWindow(Tool::database);
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::packages));
        model->showToolWindow(Tool::versionControl);
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::gitLog));
        // The count is taken right before the step, because building the model or the earlier
        // tools may already have refreshed the status.
        const int refreshes = fixture.versionControl->statusRefreshes;
        model->showToolWindow(Tool::commit);
        QCOMPARE(fixture.versionControl->statusRefreshes, refreshes + 1);
        QCOMPARE(model->layout().leftTopTool, Tool(Tool::commit));

        // A top tool is never hidden by its button.
        model->toggleToolWindow(Tool::commit);
        QCOMPARE(model->layout().leftTopTool, Tool(Tool::commit));
        QVERIFY(model->layout().sidebarVisible);

        // The services surface lives in the right column.
        model->showResultsSurface(Surface::ollama);
        QCOMPARE(model->layout().rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::ollama));
        QVERIFY(model->layout().aiVisible);
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::gitLog));  // the dock is untouched
        // The choice is stored under the right column's key, separate from the dock's own.
        QCOMPARE(model->workspaceState().string(Key::selectedRightTool), std::optional<QString>(QStringLiteral("ollama")));
    }

    // Unlike the top slot, the bottom slot can be emptied by its tool's button, but only while
    // that slot has the focus.
    void togglingTheBottomSlot()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->showToolWindow(Tool::bookmarks);
        QCOMPARE(model->layout().focusedLeftSlot, CorvelLeftSlot(CorvelLeftSlot::bottom));
        model->toggleToolWindow(Tool::bookmarks);
        QVERIFY(!model->layout().leftBottomTool);
        QVERIFY(model->layout().sidebarVisible);
        QVERIFY(!model->workspaceState().string(Key::leftBottomTool));
        // The fallback is the opposite of what is expected, so a value that was never written
        // fails the check instead of passing by default.
        QVERIFY(!model->workspaceState().boolValue(Key::leftBottomVisible, true));

        // With the top slot focused the same click only focuses the bottom slot.
        model->toggleToolWindow(Tool::bookmarks);
        // The toggle above reopened bookmarks and focused the bottom slot; showing project moves
        // the focus to the top. The next toggle must then keep bookmarks open, where a plain
        // on/off switch would have closed it.
        model->showToolWindow(Tool::project);
        model->toggleToolWindow(Tool::bookmarks);
        QCOMPARE(model->layout().leftBottomTool, std::optional<Tool>(Tool::bookmarks));
        QCOMPARE(model->layout().focusedLeftSlot, CorvelLeftSlot(CorvelLeftSlot::bottom));
    }

    void theResultsDock()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::run));
        // Cleared so that only the calls made from here on are counted.
        fixture.detachedPanels->closed.clear();
        model->showToolWindow(Tool::run);  // already shown: nothing at all
        QVERIFY(fixture.detachedPanels->closed.isEmpty());
        // Showing a surface that is already there stops early, but toggling it does not: the dock
        // stays open on run and two close calls are recorded.
        model->toggleToolWindow(Tool::run);  // re-docks and saves again
        QCOMPARE(fixture.detachedPanels->closed.size(), 2);
        QCOMPARE(model->workspaceState().string(Key::resultsSurface), std::optional<QString>(QStringLiteral("run")));

        // Without the helper the terminal surface opens without a session.
        model->showResultsSurface(Surface::terminal);
        QVERIFY(fixture.terminals->started.isEmpty());
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        model->showResultsSurface(Surface::console);
        // The list holds console alone, so the terminal surface opened earlier was not given a
        // session afterwards when the helper became available.
        QCOMPARE(fixture.terminals->started, QList<Surface>{Surface::console});

        // Hiding the execution panel while run is shown collapses the dock.
        model->showResultsSurface(Surface::run);
        model->hidePanel(Panel::execution);
        QVERIFY(!model->layout().resultsSurface);
        QVERIFY(model->workspaceState().boolValue(Key::resultsCollapsed, false));
        // Collapsing is stored apart from the surface. The name "run" stays, which is how showing
        // the panel again can bring the same surface back.
        QCOMPARE(model->workspaceState().string(Key::resultsSurface), std::optional<QString>(QStringLiteral("run")));
        // The shared store holds the hidden panels, not the visible ones: execution enters it on
        // hiding and leaves it on showing.
        QVERIFY(CorvelWorkspacePanelVisibilityStore::shared().contains(Panel::execution));
        model->showPanel(Panel::execution);
        QVERIFY(!CorvelWorkspacePanelVisibilityStore::shared().contains(Panel::execution));
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::run));

        model->hidePanel(Panel::project);  // the project panel cannot be hidden
        QVERIFY(!CorvelWorkspacePanelVisibilityStore::shared().contains(Panel::project));
        QVERIFY(model->layout().sidebarVisible);
    }

    void detachedPanels()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // Console and debug belong to the execution panel, terminal does not. Its session "t1" is
        // there to prove that closing the panel leaves other sessions alone.
        fixture.terminals->sessions.insert(Surface::console, QStringLiteral("c1"));
        fixture.terminals->sessions.insert(Surface::debug, QStringLiteral("d1"));
        fixture.terminals->sessions.insert(Surface::terminal, QStringLiteral("t1"));
        fixture.terminals->stopped.clear();

        model->detachPanel(Panel::execution);
        QVERIFY(model->layout().detachedPanels.contains(Panel::execution));
        // Run was the surface shown, so detaching its panel empties the dock.
        QVERIFY(!model->layout().resultsSurface);
        // Re-docking closes the panel's own window without ending sessions.
        model->showPanel(Panel::execution);
        QVERIFY(!model->layout().detachedPanels.contains(Panel::execution));
        QCOMPARE(fixture.detachedPanels->closed.last(), (std::pair<QUuid, Panel>(model->id(), Panel::execution)));
        QVERIFY(fixture.terminals->stopped.isEmpty());

        // The user closing the detached window ends the console and debug sessions.
        model->detachPanel(Panel::execution);
        model->closeDetachedPanel(Panel::execution);
        QCOMPARE(fixture.terminals->stopped, (QList<Surface>{Surface::console, Surface::debug}));
        QCOMPARE(model->terminals().teardownTerminalSessionIDs(), (QSet<QString>{QStringLiteral("c1"), QStringLiteral("d1")}));

        // Structure sits in the bottom slot of a new project, so detaching it leaves that slot
        // empty and stored as not visible.
        model->detachPanel(Panel::structure);
        QVERIFY(!model->layout().leftBottomTool);
        QVERIFY(!model->workspaceState().boolValue(Key::leftBottomVisible, true));
    }

    void rightColumnAndSidebar()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        model->showToolWindow(Tool::services);
        QCOMPARE(model->layout().rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::services));
        QCOMPARE(fixture.services->dockerConnections, 1);
        // Toggling the surface that is shown collapses the column but keeps "services" as the
        // selected tool.
        model->toggleRightColumnSurface(CorvelRightColumnSurface::services);
        QVERIFY(!model->layout().aiVisible);
        QVERIFY(model->workspaceState().boolValue(Key::aiCollapsed, false));
        QCOMPARE(model->workspaceState().string(Key::selectedRightTool), std::optional<QString>(QStringLiteral("services")));
        // With the column collapsed, the assistant's button opens it again and switches the
        // surface in the same click.
        model->toggleToolWindow(Tool::assistant);
        QVERIFY(model->layout().aiVisible);
        QCOMPARE(model->layout().rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::assistant));

        model->toggleSidebar();
        QVERIFY(!model->layout().sidebarVisible);
        QVERIFY(!model->workspaceState().boolValue(Key::leftContentVisible, true));
    }

    void metricsAreStoredAsGiven()
    {
        WorkspaceFixture fixture;
        {
            // The inner block destroys this model before the second one is built, so the sizes
            // checked below come from the stored state and not from a live window.
            const auto model = fixture.makeModel();
            model->updateLayout([](CorvelWorkspaceLayoutState& layout) {
                layout.leftColumnWidth = 1000;
                layout.dockHeight = 333;
            });
            model->saveLayoutMetrics();
            QCOMPARE(model->workspaceState().doubleValue(Key::leftContentWidth, 0), 1000.0);
        }
        const auto reopened = fixture.makeModel();
        // The width was stored as 1000 and comes back as 380, while the height of 333 is within
        // its range and returns unchanged.
        QCOMPARE(reopened->layout().leftColumnWidth, 380.0);  // clamped when restored
        QCOMPARE(reopened->layout().dockHeight, 333.0);
    }

    void viewModes()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("notes.txt"), "n\n");
        fixture.write(QStringLiteral("app.py"), "a\n");
        fixture.write(QStringLiteral("README.md"), "# r\n");
        const auto model = fixture.makeModel();  // opens README.md
        const QUrl txt = fixture.url(QStringLiteral("notes.txt"));
        model->setViewMode(CorvelEditorViewMode::split, txt);
        QCOMPARE(model->viewMode(txt), CorvelEditorViewMode(CorvelEditorViewMode::editor));
        // The mode reads as editor either way; looking into viewModes tells a refused request,
        // which stores nothing, from an explicit choice of editor, which is stored.
        QVERIFY(!model->documents().viewModes.contains(txt));
        model->setViewMode(CorvelEditorViewMode::editor, txt);
        QVERIFY(model->documents().viewModes.contains(txt));

        model->openFile(fixture.url(QStringLiteral("app.py")));
        model->showToolWindow(Tool::preview);  // not previewable: nothing
        QVERIFY(!model->documents().viewModes.contains(fixture.url(QStringLiteral("app.py"))));

        // The unsaved Markdown file is previewed only once it is saved.
        const QUrl readme = fixture.url(QStringLiteral("README.md"));
        // The loaded text is "# r\n" and the editor then reports "# changed\n", which makes the
        // file unsaved. The content error makes fetching the editor's text fail, and the save with
        // it.
        auto* web = attachWebEditor(*model, QStringLiteral("# changed\n"));
        WorkspaceFixture::openLoaded(*model, readme, QStringLiteral("# r\n"));
        model->editorContentDidChange(QStringLiteral("# changed\n"), readme);
        web->contentError = CorvelError(QStringLiteral("WKErrorDomain"), 1, QStringLiteral("gone"));
        // Any older message is cleared, so the wait below can only be met by the failing save.
        model->setErrorMessage(std::nullopt);
        model->showToolWindow(Tool::preview);
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("gone")));  // the save failed
        QCOMPARE(model->viewMode(readme), CorvelEditorViewMode(CorvelEditorViewMode::editor));
        web->contentError.reset();
        model->showToolWindow(Tool::preview);
        // The mode is still editor right after the call because the save has not finished; the
        // preview follows once it has, with the new text on disk.
        QCOMPARE(model->viewMode(readme), CorvelEditorViewMode(CorvelEditorViewMode::editor));
        QTRY_COMPARE(model->viewMode(readme), CorvelEditorViewMode(CorvelEditorViewMode::preview));
        QCOMPARE(fixture.read(QStringLiteral("README.md")), QByteArray("# changed\n"));
    }
};

CORVEL_TEST_CLASS(TestWorkspaceLayout)
#include "tst_workspace_layout.moc"
