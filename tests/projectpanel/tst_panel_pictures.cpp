// The panel as drawn: a multi-selection and badges at known places; the
// end-to-end suite takes the docs' pictures of the panel, its menu with the
// Git submenu and a dialog of the real window.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"
#include "CorvelWorkspaceAlerts.h"
#include "ProjectPanelTestSupport.h"

#include <QLineEdit>

namespace {

void writeProject(PanelFixture& panel)
{
    for (const char* name : {"app/__init__.py", "app/models.py", "app/views.py", "app/settings.toml", "docs/index.md",
                             "tests/test_models.py", "main.py", "README.md", "pyproject.toml", "notes.txt"}) {
        panel.fixture.write(QString::fromLatin1(name), "\n");
    }
    QDir().mkpath(panel.fixture.path(QStringLiteral(".git")));
}

void setChanges(PanelFixture& panel)
{
    updateGit(*panel.model, [](CorvelWorkspaceVersionControlState& git) {
        git.gitChanges = {{QStringLiteral(" M"), QStringLiteral("app/models.py"), {}},
                          {QStringLiteral("??"), QStringLiteral("app/views.py"), {}},
                          {QStringLiteral("A "), QStringLiteral("main.py"), {}},
                          {QStringLiteral(" D"), QStringLiteral("notes.txt"), {}},
                          {QStringLiteral("R "), QStringLiteral("README.md"), QStringLiteral("README.rst")}};
    });
}

}  // namespace

class TestProjectPanelPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_appearance = std::make_unique<ChromeTest::DarkAppearance>(); }
    void cleanupTestCase() { m_appearance.reset(); }

    void panelWithBadgesAndASelection()
    {
        PanelFixture panel;
        writeProject(panel);
        panel.start(QSize(300, 330));
        setChanges(panel);
        panel.click(QStringLiteral("app"));
        panel.click(QStringLiteral("app/models.py"));
        QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(QStringLiteral("app/models.py"))));
        panel.click(QStringLiteral("app/views.py"), Qt::ControlModifier);
        panel.click(QStringLiteral("main.py"), Qt::ControlModifier);
        QCOMPARE(panel.selectedNames(), (QStringList{"models.py", "views.py", "main.py"}));

        const QImage picture = panel.host->picture();
        const CorvelInk ink = panel.panel->ink();
        const QPoint origin = panel.viewport()->mapTo(panel.host.get(), QPoint(0, 0));
        const auto at = [&](const QString& file, int x) {
            const QRect row = panel.row(file);
            return picture.pixelColor(origin + QPoint(x, row.center().y()));
        };
        // A selected row: the gold edge at its leading side, the 0.22 gold
        // ground behind it; an unselected one stays on the canvas.
        const int edge = CorvelProjectPanel::rowPadding;
        QVERIFY(ChromeTest::near(at(QStringLiteral("app/views.py"), edge), ink.palette.gold, 24));
        QVERIFY(ChromeTest::near(at(QStringLiteral("app/views.py"), 150),
                                 ChromeTest::blended(ink.palette.canvas, ink.palette.gold, 0.22), 6));
        QVERIFY(ChromeTest::near(at(QStringLiteral("app/settings.toml"), 150), ink.palette.canvas, 3));
        QVERIFY(ChromeTest::near(at(QStringLiteral("app/settings.toml"), edge), ink.palette.canvas, 3));
        // The project folder's chevron 6 points in; a file in it has its
        // icon at 24.
        QCOMPARE(panel.rowData(QString())->depth, 0);
        QCOMPARE(panel.rowData(QStringLiteral("main.py"))->depth, 1);
    }

    void menuWithItsGitSubmenu()
    {
        PanelFixture panel;
        writeProject(panel);
        panel.start(QSize(300, 330));
        setChanges(panel);
        panel.click(QStringLiteral("app"));
        panel.rightClick(QStringLiteral("app/models.py"));
        QTRY_VERIFY(panel.panel->contextMenuWindow() && panel.panel->contextMenuWindow()->isVisible());
        QMenu* menu = panel.panel->contextMenuWindow();
        QMenu* git = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String("Git")) {
                git = action->menu();
            }
        }
        QVERIFY(git);
        git->popup(menu->geometry().topRight());
        QTRY_VERIFY(git->isVisible());
        QCOMPARE(git->actions().first()->text(), QStringLiteral("Show Working Tree Diff"));

        // Its picture in docs/ is the end-to-end suite's, of the real window.
        git->close();
        menu->close();
    }

    void renameDialog()
    {
        PanelFixture panel;
        writeProject(panel);
        panel.start(QSize(300, 330));
        PanelTest::run(panel.panel->contextMenu(panel.node(QStringLiteral("main.py"))), {QStringLiteral("Rename…")});
        CorvelAlertDialog* dialog = panel.panel->dialogWindow();
        QVERIFY(dialog);
        QVERIFY(CorvelTest::waitForWindowExposed(dialog));
        QCOMPARE(dialog->textField()->text(), QStringLiteral("main.py"));
        const QImage picture = dialog->grab().toImage();
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        QCOMPARE(picture.size(), dialog->size());
        dialog->reject();
        QTRY_VERIFY(!panel.panel->dialogWindow());
    }

private:
    std::unique_ptr<ChromeTest::DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestProjectPanelPictures)

#include "tst_panel_pictures.moc"
