// The project actions menu: its entries, the recent projects it lists, and
// where each entry leads.
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"
#include "CorvelToolbarMenus.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"

namespace {

// The rows the menu holds whatever the recent projects are, in the form ToolbarTest::texts gives:
// the title with its symbol in brackets, and a lone dash for a divider. The lists are compared
// whole, so a row added, dropped or moved in the menu has to be changed here too.
const QStringList kFixedRows{
    QStringLiteral("Project Settings… [wrench.and.screwdriver]"),
    QStringLiteral("Show Project Tool Window [sidebar.left]"),
    QStringLiteral("—"),
    QStringLiteral("Open Project… [folder]"),
    QStringLiteral("Clone Repository… [square.and.arrow.down]"),
    QStringLiteral("New Python Project… [plus]"),
    QStringLiteral("—"),
    QStringLiteral("Show in File Manager [finder]"),
};

// The identifier is built from the path, so two different paths never share one: "/work/b" gives
// "id-/work/b".
CorvelRecentProject recent(const QString& path)
{
    return CorvelRecentProject{QStringLiteral("id-") + path, QUrl::fromLocalFile(path)};
}

}  // namespace

class TestProjectActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs the stored paths with the names that should be listed while /work/open is the
    // open project.
    void recentProjects_data()
    {
        QTest::addColumn<QStringList>("recentPaths");
        QTest::addColumn<QStringList>("listed");
        const QString open = QStringLiteral("/work/open");
        QTest::newRow("only the open project") << QStringList{open} << QStringList{};
        QTest::newRow("empty store") << QStringList{} << QStringList{};
        // Eleven paths in all: the open project, then p0 to p9. Six are expected, p0 to p5, so the
        // open project must be left out before the limit is applied; otherwise the list would end
        // at p4.
        QStringList ten{open};
        QStringList firstSix;
        for (int i = 0; i < 10; ++i) {
            ten.append(QStringLiteral("/work/p%1").arg(i));
            if (i < 6) {
                firstSix.append(QStringLiteral("p%1").arg(i));
            }
        }
        QTest::newRow("ten others: the first six in order") << ten << firstSix;
        // The paths are compared as written.
        QTest::newRow("the open project written with a trailing slash")
            << QStringList{open + u'/', QStringLiteral("/work/b")} << QStringList{QStringLiteral("open"), QStringLiteral("b")};
        // "/work/open-old" begins with "/work/open", so a test by prefix would wrongly drop it.
        // The open project stands second here, which shows that it is left out wherever it is in
        // the store.
        QTest::newRow("a sibling whose name extends the project's")
            << QStringList{QStringLiteral("/work/open-old"), open} << QStringList{QStringLiteral("open-old")};
    }
    void recentProjects()
    {
        QFETCH(QStringList, recentPaths);
        QFETCH(QStringList, listed);
        QList<CorvelRecentProject> store;
        for (const QString& path : recentPaths) {
            store.append(recent(path));
        }
        QStringList names;
        for (const CorvelRecentProject& project :
             CorvelToolbarMenus::listedRecentProjects(store, QUrl::fromLocalFile(QStringLiteral("/work/open")))) {
            // Names are compared rather than URLs, so this also covers how a name is taken from a
            // path: "/work/open/" must still give "open", not an empty name.
            names.append(CorvelToolbarMenus::projectName(project.url));
        }
        QCOMPARE(names, listed);
    }

    // The one stored project is the open one, so nothing is left to list. Comparing the whole menu
    // shows that neither the divider nor the heading is added for an empty section.
    void menuEndsAfterRevealWithoutOtherProjects()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        hooks.recent = {CorvelRecentProject{QStringLiteral("self"), fixture.projectURL()}};
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(*model);
        QCOMPARE(ToolbarTest::texts(rows), kFixedRows);
    }

    void recentSectionAndOpeningOne()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        for (int i = 0; i < 8; ++i) {
            hooks.recent.append(recent(fixture.root() + QStringLiteral("/other%1").arg(i)));
        }
        // The recent projects have to be in the hooks before this call, since the rows are made
        // from what is stored at that moment.
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(*model);
        QStringList expected = kFixedRows;
        expected << QStringLiteral("—") << QStringLiteral("# Recent Projects");
        // Eight projects are stored, but other6 and other7 must not appear.
        for (int i = 0; i < 6; ++i) {
            expected << QStringLiteral("other%1").arg(i);
        }
        QCOMPARE(ToolbarTest::texts(rows), expected);

        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("other2")));
        // Comparing the whole list shows that one choice opens one project, and that it is the one
        // named in the row.
        QCOMPARE(hooks.openedProjects, QList<QUrl>{QUrl::fromLocalFile(fixture.root() + QStringLiteral("/other2"))});
    }

    // The rows are built once and reused throughout, even after the helper's state changes. The
    // clone entry must therefore read the model when it is chosen, not when the menu is built.
    void entriesLeadWhereTheySay()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        QVERIFY(!model->helper().helperAvailable);
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(*model);

        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Open Project…")));
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("New Python Project…")));
        QCOMPARE(hooks.openPanels, 1);
        QCOMPARE(hooks.launchers, 1);

        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Show in File Manager")));
        QCOMPARE(hooks.revealed, QStringList{fixture.projectPath()});

        // Cloning without Corvel Helper asks for its set-up; with it, the clone sheet.
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Clone Repository…")));
        QVERIFY(model->helperSetup().state().presented);
        QVERIFY(!model->project().cloneRepositoryPresented);
        // Lowers the flag, so that the last check on it tells whether the second clone choice
        // raised it again.
        model->helperSetup().dismiss();
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Clone Repository…")));
        QVERIFY(model->project().cloneRepositoryPresented);
        QVERIFY(!model->helperSetup().state().presented);

        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Project Settings…")));
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
        QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::interpreter);
    }

    // The rows outlive the test's hold on the model. Their actions must cope with a model that is
    // gone; choose still has to find each row and return true, and the test passes if nothing
    // crashes.
    void aMenuChosenAfterItsWindowClosedDoesNothing()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(*model);
        model.reset();
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Project Settings…")));
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Clone Repository…")));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its moc output included after the class, or its
// meta-object code is not compiled.
CORVEL_TEST_CLASS(TestProjectActions)
#include "tst_project_actions.moc"
