// The Packages surface in a project window's results dock, and its pictures.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "PackagesViewTestSupport.h"

#include "CorvelHelperRequiredView.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelPackageDetailsPane.h"
#include "CorvelPackagesSurface.h"
#include "CorvelWorkspaceWindow.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace PackagesViewTest;

// Runs one project window through the real path to the surface: the dock first asks for the
// helper, then swaps in the Packages surface once the helper is available, and finally shows the
// state published by the window's own model. The colour checks at the end read pixels from
// pictures of the dock.
class TestPackagesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        CorvelThemeManager::applyDarkAppearance();
        // install() comes before any window is created, and the test below then expects the dock
        // to hold a CorvelPackagesSurface.
        CorvelPackagesSurface::install();
    }

    void theDockShowsTheSurfaceWithTheHelper()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("main.py")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("print('x')\n");
        // Closing flushes the buffered text to disk before the window opens the folder.
        script.close();
        CorvelWorkspaceWindow window(QUrl::fromLocalFile(dir.path()));
        window.resize(1300, 860);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // The window checks for the helper by itself. Waiting until that is done keeps its answer
        // from overwriting the availability the test sets next.
        QTRY_VERIFY(window.model().helper().helperStatusChecked);
        CorvelNativeResultsDock* dock = window.resultsDock();
        // Without the helper the dock asks for it.
        window.model().updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        window.model().showResultsSurface(CorvelResultsSurface::packages);
        QTRY_VERIFY(dock->helperRequiredView() && dock->helperRequiredView()->isVisible());

        window.model().updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        // The cast gives null while the dock still shows another view, so it is retried until the
        // swap has happened and only then stored.
        QTRY_VERIFY(qobject_cast<CorvelPackagesSurface*>(dock->surfaceView()));
        auto* surface = qobject_cast<CorvelPackagesSurface*>(dock->surfaceView());
        QTRY_VERIFY(surface->isVisible());
        // It shows what the window's model publishes.
        updatePackages(window.model(), fillDemo);
        QCOMPARE(surface->content(), CorvelPackagesSurface::Content::results);
        QCOMPARE(surface->updateCountLabel()->text(), QStringLiteral("1 update"));
        QCOMPARE(surface->detailsPane()->state(), CorvelPackageDetailsPane::State::details);
        QTRY_VERIFY(surface->resultsList()->isVisible());
        const QImage results = save(dock, QStringLiteral("dock-results"));
        // The selected result row carries the gold edge at its leading side.
        const QRect firstRow = surface->resultsList()->visualRect(surface->resultsList()->packageModel()->index(0));
        // Row rectangles are relative to the list's viewport and the picture is of the dock, so
        // the corner has to be mapped.
        const QPoint rowInDock = surface->resultsList()->viewport()->mapTo(dock, firstRow.topLeft());
        // The strip searched is 4 pixels wide, starts 3 pixels into the row and leaves out 2
        // pixels at the top and bottom. For a row 40 high that is 36 pixels of height.
        QVERIFY(shows(results, QRect(rowInDock + QPoint(3, 2), QSize(4, firstRow.height() - 4)), ink().palette.gold));

        surface->tabButton(CorvelPackagesTab::installed)->click();
        QTRY_VERIFY(surface->installedList()->isVisible());
        const QImage installed = save(dock, QStringLiteral("dock-installed"));
        // The outdated row shows its upgrade button in gold; the current one none.
        const auto slotOf = [&](int row) {
            const QRect rect = surface->installedList()->visualRect(surface->installedList()->packageModel()->index(row));
            // The row is narrowed as in the surface test's click, so both look at the same button
            // area.
            const QRect slot = CorvelPackageRow::slotRect(rect.adjusted(4, 0, -4, 0));
            return QRect(surface->installedList()->viewport()->mapTo(dock, slot.topLeft()), slot.size());
        };
        QVERIFY(shows(installed, slotOf(0), ink().palette.gold));
        QVERIFY(!shows(installed, slotOf(1), ink().palette.gold));
    }
};

CORVEL_TEST_CLASS(TestPackagesWindow)
#include "tst_packages_window.moc"
