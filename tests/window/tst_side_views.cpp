// The views at the sides of a project window: the left tool rail and its
// "More Tool Windows" menu, the left panel cards docked and in windows of
// their own, the right tool rail and the right column, over the real model
// of a temporary project, the real user-defaults file and the shared
// panel-window manager.
#include "CorvelTest.h"

#include "CorvelHelperProgramProcess.h"
#include "CorvelHelperSetupController.h"
#include "WindowTestSupport.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelElidedLabel.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelIconButton.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeToolRail.h"
#include "CorvelPanelHeader.h"
#include "CorvelProjectSetupController.h"
#include "CorvelRecoveryCard.h"
#include "CorvelRightColumnViews.h"
#include "CorvelSideViewRows.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using Panel = CorvelWorkspacePanelID;
using Tool = CorvelToolWindowID;
using Surface = CorvelRightColumnSurface;

namespace {

// The store belongs to the whole process, not to a model. The rails built in these tests are given
// this same object, so a test can change it here and then look at what the rail did. What one test
// hides is therefore not bound to the life of that test's model.
CorvelWorkspacePanelVisibilityStore& visibility()
{
    return CorvelWorkspacePanelVisibilityStore::shared();
}

// Each name has to be the raw value of a panel, because the optional is dereferenced without a
// check; a misspelt name in a data row is undefined behaviour, not a failed comparison. An empty
// list gives the empty set, and a repeated name counts once.
QSet<Panel> panelSet(const QStringList& names)
{
    QSet<Panel> panels;
    for (const QString& name : names) {
        panels.insert(*Panel::fromRawValue(name));
    }
    return panels;
}

// A QSet has no fixed iteration order, so the names are sorted before they are compared or
// printed. The set of terminal and search comes out as "search", "terminal" on each run, which is
// also the order the data rows are written in.
QStringList sortedNames(const QSet<Panel>& panels)
{
    QStringList names;
    for (const Panel panel : panels) {
        names.append(panel.rawValue());
    }
    names.sort();
    return names;
}

// What "Corvel.NativeWorkspace.HiddenPanels" holds in the defaults file on
// disk; "absent" when the key is not there.
QVariant storedHiddenPanels()
{
    // Saved values may still be on their way to the disk. Without this wait the file could show
    // the state before the last save, and a comparison would pass or fail by timing.
    CorvelUserDefaults::waitForPendingWrites();
    QFile file(CorvelUserDefaults::standard().filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no file");
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue value = root.value(CorvelWorkspacePanelVisibilityStore::defaultsKey);
    // This has to be asked before toArray(), which turns a missing value into an empty array. A
    // key that was never written and a key that holds an empty list would then look the same, and
    // the option rows expect "absent" for some actions and an empty list for "Dock in Workspace".
    if (value.isUndefined()) {
        return QStringLiteral("absent");
    }
    QStringList names;
    for (const QJsonValue& name : value.toArray()) {
        names.append(name.toString());
    }
    return names;
}

// The panel views of the test: the project, search, commit and Learn
// panels are there, structure and bookmarks are not; the assistant and
// Ollama surfaces are there, Services is not.
struct PanelViews {
    PanelViews()
    {
        // A reference, so that the assignments below change the installed factories themselves,
        // while m_saved takes a copy of what was there. A card or column asks the factories when
        // it needs a body, so this object has to exist before the body in question is made, though
        // not before the column is.
        CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
        m_saved = factories;
        factories.panel = [](CorvelNativeWorkspaceModel&, Panel panel) -> QWidget* {
            // Null is how a factory says that it has no view for a panel. The card then puts its
            // empty state there, which is why the structure and bookmarks rows of the card test
            // expect "empty:" followed by the panel's title.
            if (panel == Panel::structure || panel == Panel::bookmarks) {
                return nullptr;
            }
            auto* view = new QLabel(panel.title());
            // bodyKind() reads this name back, so the prefix and the raw value have to agree with
            // the strings in the data tables.
            view->setObjectName(QStringLiteral("panel:") + panel.rawValue());
            return view;
        };
        factories.rightColumn = [](CorvelNativeWorkspaceModel&, Surface surface) -> QWidget* {
            if (surface == Surface::services) {
                return nullptr;
            }
            auto* view = new QLabel(surface.rawValue());
            view->setObjectName(QStringLiteral("surface:") + surface.rawValue());
            return view;
        };
    }
    ~PanelViews() { CorvelWorkspaceViewFactories::installed() = m_saved; }

private:
    CorvelWorkspaceViewFactories m_saved;
};

// What stands in a card's or column's body: "panel:<raw>" or
// "surface:<raw>" for a subsystem's view, "helper:<feature>" for the helper
// notice, "empty:<message>" for the empty state, "none".
QString bodyKind(QWidget* body)
{
    if (!body) {
        return QStringLiteral("none");
    }
    if (auto* helper = qobject_cast<CorvelHelperRequiredView*>(body)) {
        return QStringLiteral("helper:") + helper->feature();
    }
    if (auto* empty = qobject_cast<CorvelActionEmptyState*>(body)) {
        return QStringLiteral("empty:") + empty->message();
    }
    return body->objectName();
}

// A fixture whose models use the shared panel-window manager, as the
// application's do.
struct SideFixture : WorkspaceFixture {
    SideFixture()
    {
        // Default member initialisers run before this body, so `manager` already holds the shared
        // manager when it is installed. The cards are installed as well, because the tests open
        // panels in windows of their own and look for a CorvelNativeLeftPanel inside them.
        CorvelDetachedPanelManager::install();
        CorvelNativeLeftPanel::installDetachedCards();
    }
    ~SideFixture()
    {
        // Goes by the recorded ids and not by the models: a test declares its model after the
        // fixture, so the model is already destroyed when this runs. Without this step the shared
        // manager, which outlives the test, could keep entries for a model that no longer exists.
        for (const QUuid& id : std::as_const(models)) {
            manager->tearDown(id);
        }
    }
    // Hands the model to the caller and keeps only its id for the destructor. Tests take their
    // models from here and not from makeModel(), which would leave the id unrecorded and the
    // model's panel windows without their tear-down.
    std::unique_ptr<CorvelNativeWorkspaceModel> model()
    {
        auto made = makeModel();
        models.append(made->id());
        return made;
    }
    std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
    QList<QUuid> models;
};

// A shown top-level window holding `content`.
struct Host {
    // Adding `content` to the layout makes it a child of `window`, which deletes it in the end.
    // The content must therefore come from `new`; a rail or card that lives on the stack is never
    // given to a Host. Declare the Host after the model, so that the views go before the model
    // they refer to.
    Host(QWidget* content, QSize size)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.resize(size);
        window.show();
        // Mouse clicks, isVisible() and positions from the layout mean something only once the
        // window is on the screen, so the constructor waits for that.
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
    }
    QWidget window;
};

QStringList shownTools(const CorvelNativeToolRail& rail)
{
    // Asks isHidden() and not isVisible(). Some tests never show their rail, and isVisible() is
    // false for each child of a window that is not shown; isHidden() tells only whether the button
    // itself was hidden.
    QStringList shown;
    for (const Tool tool : CorvelToolRailRows::topTools() + CorvelToolRailRows::bottomTools()) {
        if (!rail.toolButton(tool)->isHidden()) {
            shown.append(tool.rawValue());
        }
    }
    return shown;
}

// The layout a card's actions change, in one line.
QString describe(CorvelNativeWorkspaceModel& model, const CorvelDetachedPanelManager& manager)
{
    const CorvelWorkspaceLayoutState& layout = model.layout();
    QStringList windows;
    // Goes through the panels in their declared order, so the text does not depend on the order in
    // which windows were opened. A panel counts here by having a window at the manager, apart from
    // the layout's own detached mark, so a disagreement between the two shows up in the
    // comparison.
    for (const Panel panel : Panel::allCases()) {
        if (CorvelDetachedPanelWindow* window = manager.window(model.id(), panel)) {
            windows.append(panel.rawValue() + (window->isMinimized() ? QStringLiteral("(minimized)") : QString()));
        }
    }
    QStringList rail;
    // The rail is worked out from the model and the store through the same row builder the menu
    // tests use, so no rail widget is needed to describe it.
    const CorvelToolRailRows::Rail rows = CorvelToolRailRows::rail(model, visibility().hiddenPanels());
    for (const auto& entry : rows.top + rows.bottom) {
        rail.append(entry.first.rawValue());
    }
    // One string holds the whole state, so a single QTRY_COMPARE can wait until each part has
    // settled, and a failure prints them side by side. An empty set leaves nothing after its sign:
    // with no hidden panel and no window the line reads "hidden= windows= collapse=0".
    return QStringList{
        QStringLiteral("top=") + layout.leftTopTool.rawValue(),
        QStringLiteral("bottom=") + (layout.leftBottomTool ? layout.leftBottomTool->rawValue() : QStringLiteral("-")),
        QStringLiteral("sidebar=") + (layout.sidebarVisible ? QStringLiteral("shown") : QStringLiteral("hidden")),
        QStringLiteral("detached=") + sortedNames(layout.detachedPanels).join(u','),
        QStringLiteral("hidden=") + sortedNames(visibility().hiddenPanels()).join(u','),
        QStringLiteral("windows=") + windows.join(u','),
        QStringLiteral("collapse=") + QString::number(model.tree().treeCollapseToken),
        QStringLiteral("rail=") + rail.join(u','),
    }
        .join(u' ');
}

// Fires the row of a management menu as a click does: the menu is filled
// as it opens, and the row's action runs once it has closed.
void choose(CorvelPanelManagementMenu* button, const QString& title)
{
    QMenu* menu = button->menu();
    // Sent by hand so that the menu fills itself without being opened on the screen, where it
    // would grab the mouse. Before this signal the list of actions may be empty or out of date.
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            // trigger() does nothing on a disabled action. Checking first makes the test fail here
            // with the row's name, and not later at some effect that never came. Callers wait for
            // the effect with a QTRY macro, since it does not follow inside trigger().
            QVERIFY2(action->isEnabled(), qPrintable(title));
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + title));
}

// The result points into `rows`, so the list has to outlive it; the tests keep the list in a local
// while they use the row. Only this level is searched, and a nested row is found by a second call
// on the submenu's own rows. Null when no title matches.
const CorvelMenuRow* findRow(const QList<CorvelMenuRow>& rows, const QString& title)
{
    for (const CorvelMenuRow& row : rows) {
        if (row.title == title) {
            return &row;
        }
    }
    return nullptr;
}

// Separators are written as a dash, so that one list comparison covers both the titles and where
// the dividers stand.
QStringList titles(const QList<CorvelMenuRow>& rows)
{
    QStringList shown;
    for (const CorvelMenuRow& row : rows) {
        shown.append(row.kind == CorvelMenuRow::Kind::separator ? QStringLiteral("—") : row.title);
    }
    return shown;
}

// Writes the layout directly and touches only the slot the tool belongs to: search goes to the
// upper slot, bookmarks to the lower one. Unlike a click on the rail it sets neither the focus nor
// the sidebar's visibility, so a test that depends on those has to set them itself.
void placeTool(CorvelNativeWorkspaceModel& model, Tool tool)
{
    model.updateLayout([tool](CorvelWorkspaceLayoutState& layout) {
        if (CorvelLeftPanelRows::slotOf(tool) == CorvelLeftSlot::top) {
            layout.leftTopTool = tool;
        } else {
            layout.leftBottomTool = tool;
        }
    });
}

// Changes only what the model believes about the helper; no process is started. The checked mark
// is set along with it, because an unavailable helper that was not yet checked makes the notice
// show its "Checking" text and not the explanation.
void setHelper(CorvelNativeWorkspaceModel& model, bool available)
{
    model.updateHelper([available](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = available;
        helper.helperStatusChecked = true;
    });
}

}  // namespace

// Tests the left rail in two ways. Where only marks and hidden states matter the rail stays on the
// stack and is never shown; where clicks or positions matter it is made with `new` and put into a
// Host.
class TestToolRail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A tool is expected to be open when a slot holds it and its button is shown, and active when
    // that slot also has the focus. An empty `bottom` stands for no lower tool. `open` and
    // `active` list the upper tools before the lower ones, as the loop in buttons() collects them.
    void buttons_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("detached");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("active");
        const QStringList all{"project", "search", "commit", "learn", "structure", "bookmarks"};
        QTest::newRow("every tool, upper slot focused")
            << QStringList() << QStringList() << "structure" << "top" << all << QStringList{"project", "structure"}
            << QStringList{"project"};
        QTest::newRow("open but not active: the other slot has focus")
            << QStringList() << QStringList() << "structure" << "bottom" << all
            << QStringList{"project", "structure"} << QStringList{"structure"};
        QTest::newRow("hidden and detached panels lose their buttons")
            << QStringList{"search"} << QStringList{"bookmarks"} << "structure" << "top"
            << QStringList{"project", "commit", "learn", "structure"} << QStringList{"project", "structure"}
            << QStringList{"project"};
        // The focus is on the lower slot, which is empty. Project is still open in the upper slot,
        // but nothing is active, so the active list is empty while the open list is not.
        QTest::newRow("no lower tool: its buttons are never open")
            << QStringList() << QStringList() << "" << "bottom" << all << QStringList{"project"} << QStringList();
        // Four panels are hidden and two detached, which together make up all six tools. Project
        // is among the detached ones, since the menu offers no way to hide it. The layout still
        // names project and structure, yet neither counts as open without a button.
        QTest::newRow("every sidebar panel hidden or detached")
            << QStringList{"search", "commit", "learn", "structure"} << QStringList{"project", "bookmarks"}
            << "structure" << "top" << QStringList() << QStringList() << QStringList();
    }

    // Which tools the rail shows, in its order, with their open and active
    // marks; the divider, the menu and Project Settings always stay.
    void buttons()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, detached);
        QFETCH(QString, bottom);
        QFETCH(QString, focus);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, open);
        QFETCH(QStringList, active);
        SideFixture fixture;
        const auto model = fixture.model();
        CorvelNativeToolRail rail(*model, visibility(), WindowTest::ink());
        // Changed after the rail was made: it follows in place.
        visibility().setHiddenPanels(panelSet(hidden));
        model->updateLayout([&](CorvelWorkspaceLayoutState& layout) {
            layout.detachedPanels = panelSet(detached);
            layout.leftTopTool = Tool::project;
            layout.leftBottomTool = bottom.isEmpty() ? std::nullopt : Tool::fromRawValue(bottom);
            layout.focusedLeftSlot = *CorvelLeftSlot::fromRawValue(focus);
        });
        // No event loop runs between the change and this check, so the rail has to be up to date
        // when updateLayout() returns. Keep it that way: a rail that refreshed itself later would
        // fail here.
        QCOMPARE(shownTools(rail), shown);
        QStringList isOpen;
        QStringList isActive;
        for (const Tool tool : CorvelToolRailRows::topTools() + CorvelToolRailRows::bottomTools()) {
            CorvelRowRailButton* button = rail.toolButton(tool);
            // Marks count only on buttons that are shown, so what a hidden button still carries
            // does not matter to the expected lists.
            if (!button->isHidden() && button->isOpen()) {
                isOpen.append(tool.rawValue());
            }
            if (!button->isHidden() && button->isActive()) {
                isActive.append(tool.rawValue());
            }
        }
        QCOMPARE(isOpen, open);
        QCOMPARE(isActive, active);
        QVERIFY(!rail.divider()->isHidden());
        QVERIFY(!rail.moreButton()->isHidden());
        QVERIFY(!rail.projectSettingsButton()->isHidden());
        QCOMPARE(rail.moreButton()->toolTip(), QStringLiteral("More Tool Windows"));
        QCOMPARE(rail.moreButton()->size(), QSize(32, 32));
    }

    // A tool button toggles its tool; "Project Settings" opens the sheet
    // and is drawn open and active while it is shown.
    void clicks()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        auto* rail = new CorvelNativeToolRail(*model, visibility(), WindowTest::ink());
        Host host(rail, QSize(56, 520));
        // The first click puts Bookmarks in the lower slot and moves the focus there. Project
        // keeps the upper slot, so it stays open but is no longer active.
        QTest::mouseClick(rail->toolButton(Tool::bookmarks), Qt::LeftButton);
        QCOMPARE(model->layout().leftBottomTool, std::optional<Tool>(Tool::bookmarks));
        QCOMPARE(model->layout().focusedLeftSlot, CorvelLeftSlot(CorvelLeftSlot::bottom));
        QVERIFY(rail->toolButton(Tool::bookmarks)->isActive());
        QVERIFY(rail->toolButton(Tool::project)->isOpen() && !rail->toolButton(Tool::project)->isActive());
        // A second click on a tool that is open and active closes it. For the lower slot this
        // means that the layout holds no tool there at all.
        QTest::mouseClick(rail->toolButton(Tool::bookmarks), Qt::LeftButton);
        QVERIFY(!model->layout().leftBottomTool);
        QVERIFY(!rail->toolButton(Tool::bookmarks)->isOpen());
        // The upper slot never becomes empty through such a click: Learn takes the place of the
        // tool that was there, and the focus moves up with it, which makes its button active.
        QTest::mouseClick(rail->toolButton(Tool::learn), Qt::LeftButton);
        QCOMPARE(model->layout().leftTopTool, Tool(Tool::learn));
        QVERIFY(rail->toolButton(Tool::learn)->isActive());

        QVERIFY(!rail->projectSettingsButton()->isOpen());
        QTest::mouseClick(rail->projectSettingsButton(), Qt::LeftButton);
        // The rail's mark is tied to this state and not to the click, so both are checked: the
        // sheet was asked for, and the button followed.
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
        QVERIFY(rail->projectSettingsButton()->isOpen() && rail->projectSettingsButton()->isActive());
        QCOMPARE(rail->projectSettingsButton()->toolTip(), QStringLiteral("Project Settings"));
    }

    // A panel opened in its own window from its card loses its button (the
    // model marks it detached) and gets it back, in its place, once docked.
    void detachedToolComesBackInItsPlace()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        placeTool(*model, Tool::search);
        auto* rail = new CorvelNativeToolRail(*model, visibility(), WindowTest::ink());
        Host host(rail, QSize(56, 520));
        // A second view over the same model, never shown. The rail hears of the detached panel
        // only through the model, which is the connection under test.
        CorvelNativeLeftPanel card(*model, WindowTest::ink(), CorvelLeftSlot::top, std::nullopt,
                                   CorvelPanelDisplayMode::docked);
        choose(card.optionsMenu(), QStringLiteral("Open in Window"));
        // The row's action runs after choose() has returned, so this has to wait. Once the layout
        // has the mark, the window and the hidden button are expected to be there at once.
        QTRY_VERIFY(model->layout().detachedPanels.contains(Panel::search));
        QVERIFY(fixture.manager->window(model->id(), Panel::search));
        QVERIFY(rail->toolButton(Tool::search)->isHidden());

        model->showPanel(Panel::search);
        QVERIFY(!rail->toolButton(Tool::search)->isHidden());
        // showing the button again takes effect at once, but its place is known only after the
        // layout has run, hence the waiting checks. Search has to stand below Project and above
        // Commit; a button added again at the end would fail the second one.
        QTRY_VERIFY(rail->toolButton(Tool::search)->y() > rail->toolButton(Tool::project)->y());
        QTRY_VERIFY(rail->toolButton(Tool::search)->y() < rail->toolButton(Tool::commit)->y());
        QVERIFY(!fixture.manager->window(model->id(), Panel::search));
    }

    // The menu's rows, through the real menu as it opens, and every symbol
    // its rows use is drawn.
    void moreToolWindowsMenu()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        auto* rail = new CorvelNativeToolRail(*model, visibility(), WindowTest::ink());
        Host host(rail, QSize(56, 520));
        // Here the menu is really opened, unlike in choose(), so the button, the popup and the
        // filling of the menu are tested together.
        QTest::mouseClick(rail->moreButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rail->moreMenu()->isVisible(), 5000);
        QStringList top;
        QHash<QString, QStringList> submenus;
        for (QAction* action : rail->moreMenu()->actions()) {
            top.append(action->isSeparator() ? QStringLiteral("—") : action->text());
            if (QMenu* submenu = action->menu()) {
                // Submenus fill themselves when they are about to be shown. Nothing hovers over
                // them in the test, so the signal is sent by hand; otherwise their rows could be
                // missing.
                Q_EMIT submenu->aboutToShow();
                for (QAction* row : submenu->actions()) {
                    submenus[action->text()].append(row->isSeparator() ? QStringLiteral("—") : row->text());
                }
            }
        }
        // Closed before the comparisons, since a failed QCOMPARE leaves the function at once and
        // would leave an open popup behind.
        rail->moreMenu()->close();
        QCOMPARE(top, (QStringList{"Left Panels", "Results Panels", "Right Panels", "—",
                                   "Configure Visible Tool Windows"}));
        QCOMPARE(submenus.value("Left Panels"),
                 (QStringList{"Project", "Search Workspace", "Commit", "Learn", "Code Structure", "Bookmarks"}));
        // The titles come from the panels themselves, so this checks which panels the submenu
        // holds and in what order, not how they are worded.
        QStringList results;
        for (const Panel panel : {Panel::execution, Panel::tests, Panel::coverage, Panel::profiler, Panel::terminal,
                                  Panel::problems, Panel::packages, Panel::gitLog}) {
            results.append(panel.title());
        }
        QCOMPARE(submenus.value("Results Panels"), results);
        QCOMPARE(submenus.value("Right Panels"), (QStringList{"AI Assistant", "Services", "Ollama"}));
        QStringList configure;
        for (const Panel panel : Panel::allCases()) {
            configure.append(panel.title());
        }
        configure << QStringLiteral("—") << QStringLiteral("Restore All 16 Panels");
        QCOMPARE(submenus.value("Configure Visible Tool Windows"), configure);

        // A std::function and not `auto`, because the lambda has to call itself by name to go down
        // into the submenus' rows. Rows without a symbol are passed over, but their own rows are
        // still visited.
        const std::function<void(const QList<CorvelMenuRow>&)> walk = [&](const QList<CorvelMenuRow>& rows) {
            for (const CorvelMenuRow& row : rows) {
                if (!row.symbol.isEmpty()) {
                    QVERIFY2(CorvelSymbols::contains(row.symbol), qPrintable(row.symbol));
                }
                walk(row.rows);
            }
        };
        walk(CorvelToolRailRows::moreToolWindows(*model, visibility()));
    }

    // `expected` is written as place=value, and the part before the sign decides which field of
    // the layout showItems() reads. Commit is hidden at the start of each row, but it matters only
    // to the row that picks it.
    void showItems_data()
    {
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left: Bookmarks") << "Left Panels" << "Bookmarks" << "lower=bookmarks";
        QTest::newRow("left: Learn") << "Left Panels" << "Learn" << "upper=learn";
        QTest::newRow("left: a hidden panel is shown") << "Left Panels" << "Commit" << "upper=commit";
        QTest::newRow("results: Execution") << "Results Panels" << "Execution" << "dock=run";
        QTest::newRow("results: Terminal") << "Results Panels" << "Terminal" << "dock=terminal";
        QTest::newRow("right: AI Assistant") << "Right Panels" << "AI Assistant" << "right=assistant";
        QTest::newRow("right: Services") << "Right Panels" << "Services" << "right=services";
        QTest::newRow("right: Ollama") << "Right Panels" << "Ollama" << "right=ollama";
    }

    // Each item shows its panel where it belongs (and un-hides it).
    void showItems()
    {
        QFETCH(QString, submenu);
        QFETCH(QString, item);
        QFETCH(QString, expected);
        SideFixture fixture;
        const auto model = fixture.model();
        visibility().setHiddenPanels({Panel::commit});
        // Starts with the right column hidden and no lower tool, so the result can come only from
        // the action. The surface is already the assistant: in the "AI Assistant" row the column
        // turning visible is the whole difference between "-" and "assistant".
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) {
            layout.aiVisible = false;
            layout.rightColumnSurface = Surface::assistant;
            layout.leftBottomTool = std::nullopt;
        });
        const QList<CorvelMenuRow> rows = CorvelToolRailRows::moreToolWindows(*model, visibility());
        const CorvelMenuRow* row = findRow(findRow(rows, submenu)->rows, item);
        QVERIFY(row);
        // Calls what the menu row would run, without a menu. The rows were built from the state
        // above, so the action has to work on the live model and store.
        row->action();
        const CorvelWorkspaceLayoutState& layout = model->layout();
        // Cuts the text at the sign: "lower=bookmarks" gives "lower", and the branch below then
        // reads the lower slot. Any place other than upper, lower or dock is taken as the right
        // column.
        const QString where = expected.section(u'=', 0, 0);
        QString actual;
        if (where == QStringLiteral("upper")) {
            // An upper tool counts only while the sidebar is visible. Setting the tool in a hidden
            // sidebar would not show the panel, and this reports it as "hidden".
            actual = layout.sidebarVisible ? layout.leftTopTool.rawValue() : QStringLiteral("hidden");
        } else if (where == QStringLiteral("lower")) {
            actual = layout.leftBottomTool ? layout.leftBottomTool->rawValue() : QStringLiteral("-");
        } else if (where == QStringLiteral("dock")) {
            actual = layout.resultsSurface ? layout.resultsSurface->rawValue() : QStringLiteral("-");
        } else {
            actual = layout.aiVisible ? layout.rightColumnSurface.rawValue() : QStringLiteral("-");
        }
        QCOMPARE(where + u'=' + actual, expected);
        // contains() asks whether the panel is among the hidden ones. In the Commit row it must be
        // gone from there; in the other rows the second half is true and the check says nothing.
        QVERIFY(!visibility().contains(Panel::commit) || item != QStringLiteral("Commit"));
    }

    // `symbol` and `enabled` describe the entry before the click, `hiddenAfter` the store after
    // it. The other hidden names in a row, such as "terminal" beside "search", check that a click
    // changes its own panel and leaves the rest alone. `hiddenAfter` has to be written in sorted
    // order.
    void configure_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("hiddenAfter");
        QTest::newRow("project: never toggled") << "project" << QStringList() << "checkmark" << false << QStringList();
        QTest::newRow("search shown: hidden") << "search" << QStringList{"terminal"} << "checkmark" << true
                                              << QStringList{"search", "terminal"};
        QTest::newRow("search hidden: shown") << "search" << QStringList{"search", "terminal"} << "magnifyingglass"
                                              << true << QStringList{"terminal"};
        QTest::newRow("execution hidden: shown") << "execution" << QStringList{"execution"} << "play" << true
                                                 << QStringList();
        QTest::newRow("ollama hidden: shown") << "ollama" << QStringList{"gitLog", "ollama"} << "cpu" << true
                                              << QStringList{"gitLog"};
        QTest::newRow("gitLog shown: hidden") << "gitLog" << QStringList{"bookmarks"} << "checkmark" << true
                                              << QStringList{"bookmarks", "gitLog"};
    }

    // An entry is checked while its panel is shown and shows the panel's own
    // symbol while hidden; a click toggles it and the defaults file keeps
    // the sorted names. The project's entry cannot be clicked.
    void configure()
    {
        QFETCH(QString, panel);
        QFETCH(QStringList, hidden);
        QFETCH(QString, symbol);
        QFETCH(bool, enabled);
        QFETCH(QStringList, hiddenAfter);
        SideFixture fixture;
        const auto model = fixture.model();
        visibility().setHiddenPanels(panelSet(hidden));
        // Saved first so that the key exists in the file in each row. The project row triggers no
        // action, and without this its stored value would be "absent" and not the empty list it
        // expects.
        visibility().save();
        const QList<CorvelMenuRow> rows = CorvelToolRailRows::moreToolWindows(*model, visibility());
        const CorvelMenuRow* row =
            findRow(findRow(rows, QStringLiteral("Configure Visible Tool Windows"))->rows, Panel::fromRawValue(panel)->title());
        QVERIFY(row);
        QCOMPARE(row->symbol, symbol);
        QCOMPARE(row->enabled, enabled);
        if (row->enabled) {
            row->action();
        }
        QCOMPARE(sortedNames(visibility().hiddenPanels()), hiddenAfter);
        // Lists are compared in order, so this also checks that the file is sorted: with
        // "terminal" hidden first and "search" second, the file still has to hold "search",
        // "terminal".
        QCOMPARE(storedHiddenPanels(), QVariant(hiddenAfter));
    }

    // Restore All empties the shared store and writes the empty list; a
    // detached panel stays detached, without its button.
    void restoreAll()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        CorvelNativeToolRail rail(*model, visibility(), WindowTest::ink());
        visibility().setHiddenPanels({Panel::search, Panel::terminal, Panel::ollama});
        visibility().save();
        // Detached besides the hidden panels, to show that the two states are separate: restoring
        // clears the hidden set and must not dock a window.
        model->detachPanel(Panel::bookmarks);
        QVERIFY(rail.toolButton(Tool::search)->isHidden());
        // Copies the submenu's rows. findRow() returns a pointer into the temporary list, which is
        // gone at the end of this statement, so keeping the pointer itself would leave it
        // dangling.
        const QList<CorvelMenuRow> configure =
            findRow(CorvelToolRailRows::moreToolWindows(*model, visibility()),
                    QStringLiteral("Configure Visible Tool Windows"))
                ->rows;
        QCOMPARE(configure.last().title, QStringLiteral("Restore All 16 Panels"));
        configure.last().action();
        QVERIFY(visibility().hiddenPanels().isEmpty());
        // An empty list in the file, not a missing key: the action has to write the result and not
        // only clear the set in memory.
        QCOMPARE(storedHiddenPanels(), QVariant(QStringList()));
        QVERIFY(!rail.toolButton(Tool::search)->isHidden());
        QVERIFY(model->layout().detachedPanels.contains(Panel::bookmarks));
        QVERIFY(rail.toolButton(Tool::bookmarks)->isHidden());
    }
};

// Tests one card at a time over a model whose slot is set beforehand. A docked card takes its tool
// from the layout, while a detached one is told its tool, so most tests place the tool first and
// then build the card.
class TestLeftPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cards_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("book");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("options");
        // The two lists differ only in their first row, which offers the way out of the present
        // state. Project's own lists have "Collapse All" on top and no "Remove from Toolbar", in
        // line with its menu entry that cannot be toggled.
        const QStringList removable{"Open in Window", "Minimize", "—", "Remove from Toolbar"};
        const QStringList detachedRemovable{"Dock in Workspace", "Minimize", "—", "Remove from Toolbar"};
        QTest::newRow("project") << "project" << false << false << "Project" << false << QStringList{"New"}
                                 << "panel:project" << QStringList{"Collapse All", "—", "Open in Window", "Minimize"};
        QTest::newRow("project, detached")
            << "project" << false << true << "Project" << false << QStringList{"New"} << "panel:project"
            << QStringList{"Collapse All", "—", "Dock in Workspace", "Minimize"};
        QTest::newRow("search") << "search" << false << false << "Search Workspace" << false << QStringList()
                                << "panel:search" << removable;
        QTest::newRow("commit with the helper")
            << "commit" << true << false << "Commit" << false << QStringList{"Refresh"} << "panel:commit" << removable;
        // Without the helper both the command and the body change: "Set up Helper" takes the place
        // of "Refresh", and the notice that of the panel. The other tools in this table keep their
        // body whatever the helper's state.
        QTest::newRow("commit without the helper")
            << "commit" << false << false << "Commit" << false << QStringList{"Set up Helper"}
            << "helper:Version control" << removable;
        QTest::newRow("commit without the helper, detached")
            << "commit" << false << true << "Commit" << false << QStringList{"Set up Helper"}
            << "helper:Version control" << detachedRemovable;
        QTest::newRow("learn") << "learn" << false << false << "Learn" << true << QStringList() << "panel:learn"
                               << removable;
        QTest::newRow("structure: no panel yet") << "structure" << true << false << "Code Structure" << false
                                                 << QStringList() << "empty:Code Structure" << removable;
        QTest::newRow("bookmarks, detached") << "bookmarks" << false << true << "Bookmarks" << false << QStringList()
                                             << "empty:Bookmarks" << detachedRemovable;
    }

    // Each tool's header, local commands, panel (or what stands in for it)
    // and options, docked and detached.
    void cards()
    {
        QFETCH(QString, tool);
        QFETCH(bool, helper);
        QFETCH(bool, detached);
        QFETCH(QString, title);
        QFETCH(bool, book);
        QFETCH(QStringList, commands);
        QFETCH(QString, body);
        QFETCH(QStringList, options);
        SideFixture fixture;
        PanelViews views;
        const auto model = fixture.model();
        setHelper(*model, helper);
        const Tool shown = *Tool::fromRawValue(tool);
        placeTool(*model, shown);
        // A docked card is given no tool and shows what its slot holds, which is why the tool was
        // placed above. A detached card names its tool, since its window must go on showing it
        // when the slot moves on to another.
        CorvelNativeLeftPanel card(*model, WindowTest::ink(), CorvelLeftPanelRows::slotOf(shown),
                                   detached ? std::optional<Tool>(shown) : std::nullopt,
                                   detached ? CorvelPanelDisplayMode::detached : CorvelPanelDisplayMode::docked);
        QCOMPARE(card.header()->title(), title);
        QCOMPARE(card.header()->showsTitle(), !detached);
        QCOMPARE(!card.bookButton()->isHidden(), book);
        QCOMPARE(card.bookButton()->toolTip(), QStringLiteral("Open the Python book"));
        QStringList shownCommands;
        for (CorvelLocalCommand* command : card.localCommands()) {
            shownCommands.append(command->title());
            QVERIFY(command->isEnabled());
        }
        QCOMPARE(shownCommands, commands);
        // The bar exists only when there is something in it. A card without commands has a null
        // local bar, so callers have to check the pointer before they use it.
        QCOMPARE(card.localBar() != nullptr, !commands.isEmpty());
        QCOMPARE(bodyKind(card.body()), body);
        QCOMPARE(titles(card.optionRows()), options);
    }

    // The Learn header's book button opens the guide book; the button is
    // blue, 18 points square.
    void bookButton()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        placeTool(*model, Tool::learn);
        int opened = 0;
        CorvelSideViewHooks::installed().showGuideBook = [&opened] { ++opened; };
        auto* card = new CorvelNativeLeftPanel(*model, WindowTest::ink(), CorvelLeftSlot::top, std::nullopt,
                                               CorvelPanelDisplayMode::docked);
        Host host(card, QSize(260, 400));
        QCOMPARE(card->bookButton()->size(), QSize(18, 18));
        QCOMPARE(card->bookButton()->symbolColour(), WindowTest::ink().palette.blue);
        QTest::mouseClick(card->bookButton(), Qt::LeftButton);
        // The hook holds a reference to the local `opened`, so it is cleared before the final
        // check, which may leave the function.
        CorvelSideViewHooks::installed().showGuideBook = {};
        QCOMPARE(opened, 1);
    }

    // `effect` is a label that chooses the branch in commands(), not a text shown by the card; for
    // "New" it is also the name of the file that has to appear.
    void commands_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<QString>("effect");
        QTest::newRow("New") << "project" << false << "untitled.py";
        QTest::newRow("Refresh") << "commit" << true << "git status";
        QTest::newRow("Set up Helper") << "commit" << false << "helper setup";
    }

    // Each local command ends in its model operation.
    void commands()
    {
        QFETCH(QString, tool);
        QFETCH(bool, helper);
        QFETCH(QString, effect);
        SideFixture fixture;
        const auto model = fixture.model();
        setHelper(*model, helper);
        placeTool(*model, *Tool::fromRawValue(tool));
        auto* card = new CorvelNativeLeftPanel(*model, WindowTest::ink(), CorvelLeftSlot::top, std::nullopt,
                                               CorvelPanelDisplayMode::docked);
        Host host(card, QSize(260, 400));
        // Counted after the card is made and shown, because that alone may already have asked for
        // the status. Only refreshes caused by the click are then of interest.
        const int refreshes = fixture.versionControl->statusRefreshes;
        QCOMPARE(card->localCommands().size(), 1);
        QTest::mouseClick(card->localCommands().first(), Qt::LeftButton);
        if (effect == QStringLiteral("untitled.py")) {
            // Waits for the file, then for the selection: creating the document and selecting it
            // need not be finished when the click returns.
            QTRY_VERIFY(QFileInfo(fixture.path(QStringLiteral("untitled.py"))).isFile());
            QCOMPARE(fixture.read(QStringLiteral("untitled.py")), QByteArray("# New Python file\n"));
            QTRY_COMPARE(model->documents().selectedFileURL, std::optional<QUrl>(fixture.url(QStringLiteral("untitled.py"))));
        } else if (effect == QStringLiteral("git status")) {
            // Asks for more than before and not for exactly one more, so an extra refresh set off
            // by the model does not fail the test.
            QVERIFY(fixture.versionControl->statusRefreshes > refreshes);
        } else {
            QVERIFY(model->helperSetup().state().presented);
        }
    }

    // In each row the focus starts on the slot opposite to `slot`. The value "other" in
    // `focusAfter` therefore means that the focus did not move.
    void focus_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("bottomTool");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("docked upper card") << "top" << false << "structure" << "top";
        QTest::newRow("docked lower card") << "bottom" << false << "structure" << "bottom";
        QTest::newRow("empty lower card") << "bottom" << false << "" << "bottom";
        QTest::newRow("detached card") << "top" << true << "structure" << "other";
    }

    // A press anywhere on a docked card, on its panel too, focuses its
    // slot; a detached card never changes the focus.
    void focus()
    {
        QFETCH(QString, slot);
        QFETCH(bool, detached);
        QFETCH(QString, bottomTool);
        QFETCH(QString, focusAfter);
        SideFixture fixture;
        PanelViews views;
        const auto model = fixture.model();
        // The card's own slot must not have the focus beforehand, or a card that ignored the press
        // would pass too.
        const CorvelLeftSlot own = *CorvelLeftSlot::fromRawValue(slot);
        const CorvelLeftSlot other = own == CorvelLeftSlot::top ? CorvelLeftSlot::bottom : CorvelLeftSlot::top;
        model->updateLayout([&](CorvelWorkspaceLayoutState& layout) {
            layout.leftBottomTool = bottomTool.isEmpty() ? std::nullopt : Tool::fromRawValue(bottomTool);
            layout.focusedLeftSlot = other;
        });
        auto* card = new CorvelNativeLeftPanel(
            *model, WindowTest::ink(), own, detached ? std::optional<Tool>(Tool::project) : std::nullopt,
            detached ? CorvelPanelDisplayMode::detached : CorvelPanelDisplayMode::docked);
        Host host(card, QSize(260, 400));
        // Presses the body when there is one, since that is the harder case: the press lands on a
        // child widget and the card still has to notice it. The empty lower card has no body, so
        // the press goes to the card itself.
        QWidget* target = card->body() ? card->body() : static_cast<QWidget*>(card);
        if (bottomTool.isEmpty()) {
            QCOMPARE(bodyKind(card->body()), QStringLiteral("none"));
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        const CorvelLeftSlot expected = focusAfter == QStringLiteral("other") ? other : own;
        QCOMPARE(model->layout().focusedLeftSlot, expected);
    }

    // The commit card follows the helper in place: its panel and "Refresh"
    // with the helper, the notice and "Set up Helper" without; the notice
    // shows only "Checking Corvel Helper…" before the first check.
    void commitFollowsTheHelper()
    {
        SideFixture fixture;
        PanelViews views;
        const auto model = fixture.model();
        setHelper(*model, false);
        placeTool(*model, Tool::commit);
        auto* card = new CorvelNativeLeftPanel(*model, WindowTest::ink(), CorvelLeftSlot::top, std::nullopt,
                                               CorvelPanelDisplayMode::docked);
        Host host(card, QSize(300, 500));
        // The pointer is kept across the next update on purpose. When only the checked mark
        // changes, the same notice has to change its labels in place; it is not looked up again.
        auto* notice = qobject_cast<CorvelHelperRequiredView*>(card->body());
        QVERIFY(notice);
        QVERIFY(notice->explanationLabel()->isVisible());
        QCOMPARE(notice->explanationLabel()->text(),
                 QStringLiteral("Version control runs project tools through Corvel Helper."));
        QVERIFY(notice->recoveryCard()->isVisible());
        QVERIFY(!notice->checkingLabel()->isVisible());
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
        QVERIFY(notice->checkingLabel()->isVisible());
        QCOMPARE(notice->checkingLabel()->text(), QStringLiteral("Checking Corvel Helper…"));
        QVERIFY(!notice->explanationLabel()->isVisible() && !notice->recoveryCard()->isVisible());

        // From here on `notice` must not be used: the helper's arrival replaces the body, and the
        // old notice goes with it. The checks below ask the card for its present body and
        // commands.
        setHelper(*model, true);
        QCOMPARE(bodyKind(card->body()), QStringLiteral("panel:commit"));
        QCOMPARE(card->localCommands().first()->title(), QStringLiteral("Refresh"));
        setHelper(*model, false);
        QCOMPARE(bodyKind(card->body()), QStringLiteral("helper:Version control"));
        QCOMPARE(card->localCommands().first()->title(), QStringLiteral("Set up Helper"));
    }

    // `expected` is the exact text of describe() after the option, and `stored` is what
    // storedHiddenPanels() reads then. For detached rows the text includes what the preceding
    // "Open in Window" did, as both steps run on the same model.
    void options_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QVariant>("stored");
        // Means that the option wrote nothing to the defaults file. It differs from an empty list,
        // which means that the store was saved with nothing hidden.
        const QVariant absent = QStringLiteral("absent");
        // The card's own Open in Window marks the panel detached: its rail
        // button goes and its window is counted.
        QTest::newRow("docked upper card, Open in Window")
            << "search" << false << "Open in Window"
            << "top=search bottom=structure sidebar=hidden detached=search hidden= windows=search collapse=0 "
               "rail=project,commit,learn,structure,bookmarks"
            << absent;
        // The slots give way differently. The lower slot is emptied, "bottom=-", and the sidebar
        // stays for the upper card; in the row above, the upper slot keeps its tool and the whole
        // sidebar is hidden instead. The two "Minimize" rows follow the same pattern.
        QTest::newRow("docked lower card, Open in Window")
            << "bookmarks" << false << "Open in Window"
            << "top=project bottom=- sidebar=shown detached=bookmarks hidden= windows=bookmarks collapse=0 "
               "rail=project,search,commit,learn,structure"
            << absent;
        QTest::newRow("docked upper card, Minimize")
            << "search" << false << "Minimize"
            << "top=search bottom=structure sidebar=hidden detached= hidden= windows= collapse=0 "
               "rail=project,search,commit,learn,structure,bookmarks"
            << absent;
        QTest::newRow("docked lower card, Minimize")
            << "structure" << false << "Minimize"
            << "top=project bottom=- sidebar=shown detached= hidden= windows= collapse=0 "
               "rail=project,search,commit,learn,structure,bookmarks"
            << absent;
        // Removing hides the card as "Minimize" does and also puts the panel into the hidden set,
        // which takes its button off the rail and is saved at once.
        QTest::newRow("docked card, Remove from Toolbar")
            << "search" << false << "Remove from Toolbar"
            << "top=search bottom=structure sidebar=hidden detached= hidden=search windows= collapse=0 "
               "rail=project,commit,learn,structure,bookmarks"
            << QVariant(QStringList{"search"});
        QTest::newRow("docked project card, Collapse All")
            << "project" << false << "Collapse All"
            << "top=project bottom=structure sidebar=shown detached= hidden= windows= collapse=1 "
               "rail=project,search,commit,learn,structure,bookmarks"
            << absent;
        // Docking brings the sidebar back, clears the detached mark and closes the window. It also
        // saves the store, so the file holds an empty list although nothing was hidden before.
        QTest::newRow("detached card, Dock in Workspace")
            << "search" << true << "Dock in Workspace"
            << "top=search bottom=structure sidebar=shown detached= hidden= windows= collapse=0 "
               "rail=project,search,commit,learn,structure,bookmarks"
            << QVariant(QStringList());
        // A minimised window is still a window: the panel stays detached and its rail button stays
        // away. Only a docked card's "Minimize" leaves the button on the rail.
        QTest::newRow("detached card, Minimize")
            << "bookmarks" << true << "Minimize"
            << "top=project bottom=- sidebar=shown detached=bookmarks hidden= windows=bookmarks(minimized) "
               "collapse=0 rail=project,search,commit,learn,structure"
            << absent;
        QTest::newRow("detached card, Remove from Toolbar")
            << "bookmarks" << true << "Remove from Toolbar"
            << "top=project bottom=- sidebar=shown detached= hidden=bookmarks windows= collapse=0 "
               "rail=project,search,commit,learn,structure"
            << QVariant(QStringList{"bookmarks"});
        // Opening the project card in a window hid the sidebar. "Collapse All" then only raises
        // the tree's token from 0 to 1 and leaves the window and the layout as they were.
        QTest::newRow("detached project card, Collapse All")
            << "project" << true << "Collapse All"
            << "top=project bottom=structure sidebar=hidden detached=project hidden= windows=project collapse=1 "
               "rail=search,commit,learn,structure,bookmarks"
            << absent;
    }

    // Every option of the menu, chosen in the real menu of a docked card or
    // of the card in the panel's own window (opened by the docked card).
    void options()
    {
        QFETCH(QString, tool);
        QFETCH(bool, detached);
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QFETCH(QVariant, stored);
        SideFixture fixture;
        PanelViews views;
        const auto model = fixture.model();
        const Tool shown = *Tool::fromRawValue(tool);
        const Panel panel = *Panel::fromToolWindowID(shown);
        placeTool(*model, shown);
        auto* docked = new CorvelNativeLeftPanel(*model, WindowTest::ink(), CorvelLeftPanelRows::slotOf(shown),
                                                 std::nullopt, CorvelPanelDisplayMode::docked);
        Host host(docked, QSize(260, 400));
        CorvelNativeLeftPanel* card = docked;
        // The detached card is reached as a user would reach it, through the docked card's own
        // menu. The card to test is then the one the manager built inside the window, and the
        // docked one stays hosted beside it.
        if (detached) {
            choose(docked->optionsMenu(), QStringLiteral("Open in Window"));
            QTRY_VERIFY(fixture.manager->window(model->id(), panel));
            CorvelDetachedPanelWindow* window = fixture.manager->window(model->id(), panel);
            card = window->findChild<CorvelNativeLeftPanel*>();
            QVERIFY(card);
            QCOMPARE(card->displayMode(), CorvelPanelDisplayMode::detached);
            QCOMPARE(card->card().tool, std::optional<Tool>(shown));
            // The window is made active before its menu is used, so that its late activation
            // cannot fall into the middle of the option under test.
            QVERIFY(CorvelTest::waitForWindowActive(window));
        }
        choose(card->optionsMenu(), option);
        // Read again until the whole line matches, since the action runs later than choose(). The
        // file is looked at only after that; read earlier, it could still miss the option's save.
        QTRY_COMPARE(describe(*model, *fixture.manager), expected);
        QCOMPARE(storedHiddenPanels(), stored);
    }
};

// Tests the right rail and the right column, which share the layout's `aiVisible` and
// `rightColumnSurface`. The other tests set the helper's state on the model or do without it; only
// servicesGate() starts a real helper process.
class TestRightColumn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after the last test function, also when servicesGate() failed between starting and
    // stopping the helper, so the process does not outlive the tests. After a full run the helper
    // is already stopped when this is called.
    void cleanupTestCase() { CorvelHelperProgramProcess::stop(m_helper); }

    void rail_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("detached");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("open");
        const QStringList all{"assistant", "services", "ollama"};
        QTest::newRow("assistant shown") << QStringList() << QStringList() << true << "assistant" << all
                                         << QStringList{"assistant"};
        QTest::newRow("services shown") << QStringList() << QStringList() << true << "services" << all
                                        << QStringList{"services"};
        // The layout remembers a surface while the column is hidden. The button must not take that
        // for open, so all three are shown and none is marked.
        QTest::newRow("column hidden") << QStringList() << QStringList() << false << "ollama" << all << QStringList();
        QTest::newRow("services hidden") << QStringList{"services"} << QStringList() << true << "ollama"
                                         << QStringList{"assistant", "ollama"} << QStringList{"ollama"};
        QTest::newRow("ollama detached") << QStringList() << QStringList{"ollama"} << true << "assistant"
                                         << QStringList{"assistant", "services"} << QStringList{"assistant"};
        // Hiding and detaching take away a button in the same way, and the two may be mixed:
        // Ollama goes by the first, Services by the second, and only the assistant remains.
        QTest::newRow("both gone") << QStringList{"ollama"} << QStringList{"services"} << true << "assistant"
                                   << QStringList{"assistant"} << QStringList{"assistant"};
    }

    // The rail's rows; Tester Tickets is never open and keeps its orange.
    void rail()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, detached);
        QFETCH(bool, visible);
        QFETCH(QString, surface);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, open);
        SideFixture fixture;
        const auto model = fixture.model();
        CorvelRightToolRail rail(*model, visibility(), WindowTest::ink());
        visibility().setHiddenPanels(panelSet(hidden));
        model->updateLayout([&](CorvelWorkspaceLayoutState& layout) {
            layout.detachedPanels = panelSet(detached);
            layout.aiVisible = visible;
            layout.rightColumnSurface = *Surface::fromRawValue(surface);
        });
        QStringList isShown;
        QStringList isOpen;
        for (const Surface each : Surface::allCases()) {
            CorvelRowRailButton* button = rail.surfaceButton(each);
            if (!button->isHidden()) {
                isShown.append(each.rawValue());
                // The right column has one slot and no focus to share, so open and active always
                // go together here, unlike on the left rail.
                QCOMPARE(button->isActive(), button->isOpen());
                if (button->isOpen()) {
                    isOpen.append(each.rawValue());
                }
            }
        }
        QCOMPARE(isShown, shown);
        QCOMPARE(isOpen, open);
        CorvelRowRailButton* tester = rail.testerTicketsButton();
        QCOMPARE(tester->toolTip(), QStringLiteral("Tester Tickets"));
        QVERIFY(!tester->isOpen() && !tester->isActive());
        QCOMPARE(tester->currentAppearance().fill, QColor::fromRgbF(1.0f, 0.38f, 0.04f));
        QCOMPARE(tester->row().symbol, QStringLiteral("bubble.left.and.text.bubble.right"));
        QVERIFY(CorvelSymbols::contains(tester->row().symbol));
    }

    // The value "-" in `after` stands for a hidden column. A click on the surface being shown
    // hides the column, and a click on another one shows that surface, whether or not the column
    // was visible before.
    void toggles_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("after");
        QTest::newRow("assistant again hides") << true << "assistant" << "assistant" << "-";
        QTest::newRow("assistant over services") << true << "services" << "assistant" << "assistant";
        QTest::newRow("ollama on a hidden column") << false << "assistant" << "ollama" << "ollama";
        QTest::newRow("services again hides") << true << "services" << "services" << "-";
        QTest::newRow("tester tickets leaves the column") << true << "ollama" << "tester" << "ollama";
    }

    // A click on a rail button; Tester Tickets opens the tester window.
    void toggles()
    {
        QFETCH(bool, visible);
        QFETCH(QString, surface);
        QFETCH(QString, click);
        QFETCH(QString, after);
        SideFixture fixture;
        const auto model = fixture.model();
        int testerWindows = 0;
        // Replaces the opening of the real window by a count. The hook refers to a local variable,
        // so it is emptied again right after the click and before the comparisons can leave the
        // function.
        CorvelSideViewHooks::installed().showTesterTickets = [&testerWindows] { ++testerWindows; };
        auto* rail = new CorvelRightToolRail(*model, visibility(), WindowTest::ink());
        Host host(rail, QSize(56, 400));
        model->updateLayout([&](CorvelWorkspaceLayoutState& layout) {
            layout.aiVisible = visible;
            layout.rightColumnSurface = *Surface::fromRawValue(surface);
        });
        QAbstractButton* button = click == QStringLiteral("tester") ? rail->testerTicketsButton()
                                                                    : rail->surfaceButton(*Surface::fromRawValue(click));
        QTest::mouseClick(button, Qt::LeftButton);
        CorvelSideViewHooks::installed().showTesterTickets = {};
        const CorvelWorkspaceLayoutState& layout = model->layout();
        QCOMPARE(layout.aiVisible ? layout.rightColumnSurface.rawValue() : QStringLiteral("-"), after);
        // Checked for each row, so it also makes sure that the surface buttons do not open the
        // tester window.
        QCOMPARE(testerWindows, click == QStringLiteral("tester") ? 1 : 0);
    }

    void minimize_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("assistant") << "assistant" << "AI Assistant" << "surface:assistant";
        // The helper is set as unavailable in minimize(), and Services depends on it, so the
        // notice is expected here while the other two surfaces show their stub views.
        QTest::newRow("services") << "services" << "Services" << "helper:Services";
        QTest::newRow("ollama") << "ollama" << "Ollama" << "surface:ollama";
    }

    // The column's title and surface; Minimize hides it, whatever it shows.
    void minimize()
    {
        QFETCH(QString, surface);
        QFETCH(QString, title);
        QFETCH(QString, body);
        SideFixture fixture;
        PanelViews views;
        const auto model = fixture.model();
        setHelper(*model, false);
        // Built before the surface is chosen, so the title and body checked below come from
        // following the model and not from construction.
        CorvelNativeRightColumn column(*model, WindowTest::ink());
        model->showRightColumnSurface(*Surface::fromRawValue(surface));
        QCOMPARE(column.header()->title(), title);
        QVERIFY(column.header()->showsTitle());
        QCOMPARE(bodyKind(column.body()), body);
        QCOMPARE(titles(column.column().menu), QStringList{"Minimize"});
        QCOMPARE(column.column().menu.first().symbol, QStringLiteral("minus"));
        choose(column.managementMenu(), QStringLiteral("Minimize"));
        QTRY_VERIFY(!model->layout().aiVisible);
        // Hiding the column leaves its surface in the layout. Only `aiVisible` changes, so what
        // was shown is still known afterwards.
        QCOMPARE(model->layout().rightColumnSurface, *Surface::fromRawValue(surface));
    }

    // Another surface replaces the shown one (its view goes); with no view
    // registered the surface's title stands in.
    void switchingSurfaces()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        CorvelNativeRightColumn column(*model, WindowTest::ink());
        model->showRightColumnSurface(Surface::ollama);
        QCOMPARE(bodyKind(column.body()), QStringLiteral("empty:Ollama"));
        {
            // The stub factories are installed only now, with the column already there. The column
            // has to ask for a view at each change of surface; had it kept the factories it was
            // built with, the empty state would still show.
            PanelViews views;
            model->showRightColumnSurface(Surface::assistant);
            QPointer<QWidget> assistant = column.body();
            QCOMPARE(bodyKind(assistant), QStringLiteral("surface:assistant"));
            model->showRightColumnSurface(Surface::ollama);
            QCOMPARE(bodyKind(column.body()), QStringLiteral("surface:ollama"));
            // The QPointer becomes null when the widget is deleted. The old view is not deleted
            // during the switch but by the event loop later, so this has to wait.
            QTRY_VERIFY(assistant.isNull());
        }
    }

    void switchedFromInsideTheBody_data()
    {
        QTest::addColumn<bool>("card");
        QTest::newRow("right column: assistant to Ollama") << false;
        QTest::newRow("left card: project to search") << true;
    }

    // A body whose own button switches its column or card ("Manage Ollama
    // Models", "Use in AI Assistant") is still there when its click returns,
    // out of sight, and goes once the event loop runs again.
    void switchedFromInsideTheBody()
    {
        QFETCH(bool, card);
        SideFixture fixture;
        const auto model = fixture.model();
        QPointer<QPushButton> pressed;
        CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
        // The capture copies the factories before they are changed below. The new ones refer to
        // locals of this function, so they must not stay installed after it, and the guard puts
        // the old ones back on each way out, failed checks included.
        const auto restore = qScopeGuard([&factories, saved = factories] { factories = saved; });
        // Makes a body that is itself the button to press and remembers it in `pressed`. The
        // button is also the context of its connection, so the action goes away with it.
        const auto switcher = [&pressed](const QString& name, std::function<void()> action) {
            auto* button = new QPushButton(name);
            button->setObjectName(name);
            QObject::connect(button, &QPushButton::clicked, button, std::move(action));
            pressed = button;
            return button;
        };
        factories.rightColumn = [&](CorvelNativeWorkspaceModel& shown, Surface surface) -> QWidget* {
            if (surface != Surface::assistant) {
                return new QLabel(surface.rawValue());
            }
            // This runs inside the button's own click and makes the column replace that very
            // button. Deleting it on the spot would leave Qt's click code working on a destroyed
            // object.
            return switcher(QStringLiteral("assistant"), [&shown] { shown.showRightColumnSurface(Surface::ollama); });
        };
        factories.panel = [&](CorvelNativeWorkspaceModel& shown, Panel panel) -> QWidget* {
            if (panel != Panel::project) {
                return new QLabel(panel.title());
            }
            return switcher(QStringLiteral("project"), [&shown] { shown.showToolWindow(Tool::search); });
        };
        QWidget* view = nullptr;
        if (card) {
            placeTool(*model, Tool::project);
            view = new CorvelNativeLeftPanel(*model, WindowTest::ink(), CorvelLeftSlot::top, std::nullopt,
                                             CorvelPanelDisplayMode::docked);
        } else {
            model->showRightColumnSurface(Surface::assistant);
            view = new CorvelNativeRightColumn(*model, WindowTest::ink());
        }
        Host host(view, QSize(260, 400));
        QVERIFY(pressed);
        // A second pointer fixed to the first body. Should the factory make another button during
        // the switch, `pressed` would move on to it and the checks below would look at the wrong
        // widget.
        QPointer<QPushButton> body = pressed;
        QTest::mouseClick(body, Qt::LeftButton);
        // The three checks follow the rule in order: the body still exists when the click returns,
        // it is already out of sight, and it is deleted once events are processed. The second must
        // hold without waiting, or old and new body could be seen together.
        QVERIFY2(body, "the body was deleted inside its own click");
        QVERIFY(!body->isVisible());
        QTRY_VERIFY(body.isNull());
        if (card) {
            QCOMPARE(model->layout().leftTopTool, std::optional<Tool>(Tool::search));
        } else {
            QCOMPARE(model->layout().rightColumnSurface, Surface::ollama);
        }
    }

    // The services surface waits for Corvel Helper: the notice while the
    // helper is not running, the services view once it answers, the notice
    // again once it stopped, without reopening the column.
    void servicesGate()
    {
        SideFixture fixture;
        const auto model = fixture.model();
        // A precondition of the whole test: with a helper already answering, the first notice
        // would never be shown.
        QVERIFY(!model->helper().helperAvailable);
        CorvelNativeRightColumn* column = new CorvelNativeRightColumn(*model, WindowTest::ink());
        Host host(column, QSize(260, 500));
        model->showRightColumnSurface(Surface::services);
        auto* notice = qobject_cast<CorvelHelperRequiredView*>(column->body());
        QVERIFY(notice);
        QCOMPARE(notice->explanationLabel()->text(),
                 QStringLiteral("Services runs project tools through Corvel Helper."));
        // The recovery card appears only after the model has checked the helper once; until then
        // the notice shows its "Checking" text. Hence the wait.
        QTRY_VERIFY(notice->recoveryCard()->isVisible());
        QCOMPARE(notice->recoveryCard()->title(), QStringLiteral("Corvel Helper is required"));

        // start() returns the reason of a failure as text, and an empty text when the helper runs,
        // so the message of a failed check tells what went wrong.
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(helperAvailableBecomes(*model, true));
        // No test view is registered for Services here, so the empty state with the surface's
        // title stands for the view. What counts is that the notice is gone although the column
        // was not touched.
        QCOMPARE(bodyKind(column->body()), QStringLiteral("empty:Services"));
        QTRY_VERIFY(column->body()->isVisible());

        CorvelHelperProgramProcess::stop(m_helper);
        QVERIFY(helperAvailableBecomes(*model, false));
        QCOMPARE(bodyKind(column->body()), QStringLiteral("helper:Services"));
    }

private:
    // Asks the helper's status again each second until it is `available`, as the notice's Check Again
    // does: on a loaded machine one probe can come before the new helper has accepted this application.
    [[nodiscard]] static bool helperAvailableBecomes(CorvelNativeWorkspaceModel& model, bool available)
    {
        // Local on purpose: leaving the function destroys the timer and ends the repeated
        // questions. Without the repetition a single early answer would decide, and the wait would
        // run out with the helper in fact ready.
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, &model, [&model] { model.refreshHelperStatus(); });
        again.start(1000);
        // The timer first fires after a second, so the first question is asked by hand. An answer
        // that is right at once ends the wait early; otherwise there is one more question each
        // second for at most 15 seconds, after which the result is false.
        model.refreshHelperStatus();
        return CorvelTest::waitFor([&] { return model.helper().helperAvailable == available; }, 15000);
    }
    // A member and not a local of servicesGate(), so that cleanupTestCase() can still reach the
    // process when that test ends early.
    QProcess m_helper;
};

// The classes carry Q_OBJECT and are defined in this source file, so the generated .moc file has
// to be included here, after their definitions; without it their slots and meta-objects would be
// missing at link time.
CORVEL_TEST_CLASS(TestToolRail)
CORVEL_TEST_CLASS(TestLeftPanel)
CORVEL_TEST_CLASS(TestRightColumn)
#include "tst_side_views.moc"
