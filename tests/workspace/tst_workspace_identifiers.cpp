// The closed sets that name what a project window can show.
#include "CorvelTest.h"

#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspacePanelID.h"

#include <QJsonValue>
#include <QSet>
#include <QTest>

#include "KoJsonable.h"

using Panel = CorvelWorkspacePanelID;
using Surface = CorvelResultsSurface;
using Tool = CorvelToolWindowID;

// Checks the fixed identifiers of panels, tool windows, results surfaces and smaller layout
// choices through their raw strings, which are the form that gets stored and read back. Slots with
// a _data partner run once per row of that partner's table. The panel table fixes what one panel
// says about itself; the mapping tests then walk whole allCases() lists, so that a panel and its
// tool window or surface have to agree in both directions. Nothing is shared between slots, so
// their order does not matter.
class TestWorkspaceIdentifiers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rawValuesRoundTripInOrder();
    void panelFromRawValue_data();
    void panelFromRawValue();
    void panelTable_data();
    void panelTable();
    void toolWindowsAndPanels();
    void surfacesAndPanels();
    void hostsSurface();
    void toolWindowJson();
    void smallIdentifiers();
};

// The raw values of every case, each checked to make its case again.
template <typename T>
QStringList rawValuesMakingTheirCase()
{
    QStringList raw;
    for (const T& value : T::allCases()) {
        raw.append(value.rawValue());
        // A failed round trip adds a marker after the offending value instead of stopping here, so
        // the caller's list comparison fails and points at the value that broke. An empty result
        // differs from any value, so this catches both a string that is not accepted and one that
        // makes another case.
        if (T::fromRawValue(value.rawValue()) != value) {
            raw.append(QStringLiteral("<no round trip>"));
        }
    }
    return raw;
}

// Whole lists are compared, so adding, removing, renaming or moving a case fails here too, not
// just a case that no longer parses.
void TestWorkspaceIdentifiers::rawValuesRoundTripInOrder()
{
    // Stored raw values: each case name, in declaration order.
    QCOMPARE(rawValuesMakingTheirCase<Panel>(),
             QStringList({"project", "search", "commit", "learn", "structure", "bookmarks", "execution", "tests",
                          "coverage", "profiler", "terminal", "problems", "packages", "services", "ollama", "gitLog"}));
    QCOMPARE(rawValuesMakingTheirCase<Surface>(),
             QStringList({"run", "debug", "tests", "coverage", "profiler", "terminal", "console", "problems",
                          "packages", "services", "ollama", "gitLog"}));
    QCOMPARE(rawValuesMakingTheirCase<Tool>(),
             QStringList({"project", "commit", "versionControl", "learn", "examples", "bookmarks", "search",
                          "assistant", "run", "pythonConsole", "debug", "problems", "terminal", "git", "services",
                          "packages", "database", "preview", "structure"}));
    QCOMPARE(rawValuesMakingTheirCase<CorvelEditorViewMode>(), QStringList({"editor", "split", "preview"}));
    QCOMPARE(rawValuesMakingTheirCase<CorvelRightColumnSurface>(), QStringList({"assistant", "services", "ollama"}));
}

void TestWorkspaceIdentifiers::panelFromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("valid");

    QTest::newRow("exact") << "gitLog" << true;
    // The rejected rows stay close to real values on purpose: a lookup that ignored letter case
    // would accept "gitlog", and one that trimmed would accept "gitLog ".
    QTest::newRow("other letter case") << "gitlog" << false;
    QTest::newRow("capital first letter") << "Project" << false;
    QTest::newRow("trailing space") << "gitLog " << false;
    QTest::newRow("a surface, not a panel") << "run" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWorkspaceIdentifiers::panelFromRawValue()
{
    QFETCH(QString, raw);
    QFETCH(bool, valid);
    const auto panel = Panel::fromRawValue(raw);
    QCOMPARE(panel.has_value(), valid);
    // The value is read only for accepted rows, because dereferencing an empty optional is
    // undefined.
    if (valid) {
        QCOMPARE(panel->rawValue(), raw);
    }
}

void TestWorkspaceIdentifiers::panelTable_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("toolWindow");
    QTest::addColumn<QString>("surface");

    // Each row fills just one of the last two columns: the first six panels belong to tool
    // windows, the other ten to results surfaces. The names match the panel's own except for
    // execution, which answers "run".
    QTest::newRow("project") << "project" << "Project" << "folder" << "project" << "";
    QTest::newRow("search") << "search" << "Search Workspace" << "magnifyingglass" << "search" << "";
    QTest::newRow("commit") << "commit" << "Commit" << "arrow.triangle.branch" << "commit" << "";
    QTest::newRow("learn") << "learn" << "Learn" << "graduationcap" << "learn" << "";
    QTest::newRow("structure") << "structure" << "Code Structure" << "list.bullet.indent" << "structure" << "";
    QTest::newRow("bookmarks") << "bookmarks" << "Bookmarks" << "bookmark" << "bookmarks" << "";
    QTest::newRow("execution") << "execution" << "Execution" << "play" << "" << "run";
    QTest::newRow("tests") << "tests" << "Tests" << "checkmark.diamond" << "" << "tests";
    QTest::newRow("coverage") << "coverage" << "Coverage" << "shield.lefthalf.filled" << "" << "coverage";
    QTest::newRow("profiler") << "profiler" << "Profiler" << "gauge.with.dots.needle.67percent" << "" << "profiler";
    QTest::newRow("terminal") << "terminal" << "Terminal" << "apple.terminal" << "" << "terminal";
    QTest::newRow("problems") << "problems" << "Diagnostics" << "exclamationmark.circle" << "" << "problems";
    QTest::newRow("packages") << "packages" << "Packages" << "shippingbox" << "" << "packages";
    QTest::newRow("services") << "services" << "Services" << "switch.2" << "" << "services";
    QTest::newRow("ollama") << "ollama" << "Ollama" << "cpu" << "" << "ollama";
    QTest::newRow("gitLog") << "gitLog" << "Git Log" << "arrow.triangle.branch" << "" << "gitLog";
}

void TestWorkspaceIdentifiers::panelTable()
{
    QFETCH(QString, panel);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, toolWindow);
    QFETCH(QString, surface);

    // Rows must name a real panel, since the optional is dereferenced without a check.
    const Panel id = *Panel::fromRawValue(panel);
    QCOMPARE(id.title(), title);
    QCOMPARE(Panel::systemImage(id), symbol);
    // An empty column expects no value at all. Presence is compared first, and a failed QCOMPARE
    // leaves the function, so the dereferences below only happen on an optional known to hold a
    // value.
    QCOMPARE(id.toolWindowID().has_value(), !toolWindow.isEmpty());
    QCOMPARE(id.resultsSurface().has_value(), !surface.isEmpty());
    if (!toolWindow.isEmpty()) {
        QCOMPARE(id.toolWindowID()->rawValue(), toolWindow);
    }
    if (!surface.isEmpty()) {
        QCOMPARE(id.resultsSurface()->rawValue(), surface);
    }
}

void TestWorkspaceIdentifiers::toolWindowsAndPanels()
{
    QCOMPARE(Panel::systemImage(std::nullopt), QStringLiteral("square"));
    // Run, debug and pythonConsole have no panel as tool windows, although the surfaces run, debug
    // and console do lead to the execution panel. The two mappings must not be mixed up.
    for (const Tool tool : {Tool::run, Tool::debug, Tool::pythonConsole, Tool::database}) {
        QVERIFY2(!Panel::fromToolWindowID(tool), qPrintable(tool.rawValue()));
    }
    QCOMPARE(Panel::fromToolWindowID(Tool::structure), Panel(Panel::structure));

    // Thirteen tool windows have no panel; the six that do map back and forth.
    int withPanel = 0;
    // A shared name is not enough for a match: terminal, problems, packages and services exist
    // both as tools and as panels, yet are not among the six counted here.
    for (const Tool& tool : Tool::allCases()) {
        if (const auto panel = Panel::fromToolWindowID(tool)) {
            ++withPanel;
            QCOMPARE(panel->toolWindowID(), tool);
        }
    }
    QCOMPARE(withPanel, 6);

    // Titles are separate from raw values: "database" is shown as "Project Environment", so a
    // title can change without touching stored strings.
    QCOMPARE(Tool(Tool::database).title(), QStringLiteral("Project Environment"));
    // Tool windows keep symbols of their own, apart from their surfaces'.
    QCOMPARE(Tool(Tool::run).systemImage(), QStringLiteral("bolt.fill"));
    QCOMPARE(Surface(Surface::run).systemImage(), QStringLiteral("play"));
    QCOMPARE(Tool(Tool::pythonConsole).systemImage(), QStringLiteral("greaterthan.square"));
    QCOMPARE(Surface(Surface::console).systemImage(), QStringLiteral("chevron.left.forwardslash.chevron.right"));
    QCOMPARE(Surface(Surface::console).title(), QStringLiteral("Python Console"));
}

void TestWorkspaceIdentifiers::surfacesAndPanels()
{
    QCOMPARE(Panel(Surface(Surface::console)), Panel(Panel::execution));
    QCOMPARE(Panel(Surface(Surface::debug)), Panel(Panel::execution));
    QCOMPARE(Panel(Surface(Surface::problems)), Panel(Panel::problems));

    QSet<Surface> execution;
    for (const Surface& surface : Surface::allCases()) {
        const Panel panel(surface);
        QVERIFY(panel.hostsSurface(surface));  // the mapping is total and consistent
        // Execution surfaces cannot be mapped back. The execution panel answers run for all three,
        // so debug would come back as run; they are collected and compared as a set instead.
        if (surface.isExecutionSurface()) {
            execution.insert(surface);
        } else {
            QCOMPARE(panel.resultsSurface(), surface);
        }
    }
    QCOMPARE(execution, QSet<Surface>({Surface::run, Surface::debug, Surface::console}));
}

void TestWorkspaceIdentifiers::hostsSurface()
{
    const Panel execution = Panel::execution;
    // Hosting is wider than resultsSurface(): the execution panel names only run as its surface
    // but also hosts console and debug.
    QVERIFY(execution.hostsSurface(Surface::console));
    QVERIFY(execution.hostsSurface(Surface::run));
    QVERIFY(!execution.hostsSurface(Surface::tests));
    QVERIFY(Panel(Panel::tests).hostsSurface(Surface::tests));
    QVERIFY(!Panel(Panel::tests).hostsSurface(Surface::coverage));
    for (const Surface& surface : Surface::allCases()) {
        QVERIFY(!Panel(Panel::project).hostsSurface(surface));
    }
}

void TestWorkspaceIdentifiers::toolWindowJson()
{
    // The JSON form is a bare string, and its quotes are part of the expected text.
    QCOMPARE(KoJsonable::to_json(Tool(Tool::pythonConsole)).value(), QStringLiteral("\"pythonConsole\""));
    QCOMPARE(Tool::decodeJson(QJsonValue(QStringLiteral("pythonConsole"))).value(), Tool(Tool::pythonConsole));

    // Decoding is as strict about letter case as fromRawValue, and reports the general decoding
    // error instead of falling back to a default tool.
    const auto capital = Tool::decodeJson(QJsonValue(QStringLiteral("PythonConsole")));
    QVERIFY(!capital);
    QCOMPARE(capital.error(), KoJson::decodingError());
    // A number must not be taken as a position in the case list, where 3 would be learn.
    QVERIFY(!Tool::decodeJson(QJsonValue(3)));
}

void TestWorkspaceIdentifiers::smallIdentifiers()
{
    QCOMPARE(CorvelLeftSlot::fromRawValue("bottom"), CorvelLeftSlot(CorvelLeftSlot::bottom));
    QCOMPARE(CorvelLeftSlot(CorvelLeftSlot::top).rawValue(), QStringLiteral("top"));
    // The small sets follow the same exact-case rule as the panels.
    QVERIFY(!CorvelLeftSlot::fromRawValue("Top"));
    QVERIFY(!CorvelEditorViewMode::fromRawValue("Split"));
    QCOMPARE(CorvelRightColumnSurface::fromRawValue("ollama"), CorvelRightColumnSurface(CorvelRightColumnSurface::ollama));
}

CORVEL_TEST_CLASS(TestWorkspaceIdentifiers)
#include "tst_workspace_identifiers.moc"
