// The surfaces over real runs in a project window: the Tests surface's Run
// starts the toolchain's pytest on a small project (embedded mode, a local
// process), its FAILED row opens the editor at the line the traceback
// names, and the Coverage surface's Run measures the project with the
// toolchain's coverage.py and switches the editor's marks.
#include "CorvelTest.h"

#include "TestingFixture.h"
#include "TestingViewTestSupport.h"
#include "ToolsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelCoverageSurface.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelTestingViews.h"
#include "CorvelTestsSurface.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceTestRuns.h"
#include "CorvelWorkspaceWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace TestingViewTest;

namespace {

// Three minutes in milliseconds for a whole run, since a real Python process has to start, work
// and exit; a run's start gets only 10 seconds.
constexpr int kRunWait = 180000;

}  // namespace

class TestTestingWindowRuns : public QObject {
    Q_OBJECT
    QTemporaryDir m_nowhere;
    // Points at a socket name in an empty temporary folder, where nothing listens. The factory in
    // the test hands out this raw pointer, so the client is a member and outlives the window made
    // in the test.
    std::unique_ptr<CorvelExternalHelperClient> m_noHelper;

private Q_SLOTS:
    void initTestCase()
    {
        CorvelThemeManager::applyDarkAppearance();
        CorvelTestingViews::install();
        ToolsTest::ensureInterpreter();
        // No helper answers: the toolchain runs pytest and coverage.py.
        m_noHelper = std::make_unique<CorvelExternalHelperClient>(m_nowhere.filePath(QStringLiteral("no-helper.sock")));
    }

    void runTestsAndCoverageFromTheSurfaces()
    {
        WorkspaceFixture fixture;
        TestingFixture::writeProject(fixture.projectPath());
        // Replaces the factory for test runs before the window exists, because the window's model
        // is what it gets called with.
        CorvelWorkspaceSubsystems::installed().tests = [this](CorvelNativeWorkspaceModel& model) {
            return std::make_unique<CorvelWorkspaceTestRuns>(model, m_noHelper.get());
        };
        CorvelUserDefaults::standard().setValue(CorvelTesterTicketsTip::dismissedKey, true);
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.setExternalChangeCheckInterval(3600 * 1000);
        window.resize(1200, 760);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeWorkspaceModel& model = window.model();
        // The first check for the helper has to be over before the tools are marked as installed
        // and Run is looked at.
        QTRY_VERIFY(model.helper().helperStatusChecked);
        TestingFixture::markTestToolsInstalled(model);

        model.showResultsSurface(CorvelResultsSurface::tests);
        CorvelTestsSurface* tests = nullptr;
        QTRY_VERIFY((tests = window.findChild<CorvelTestsSurface*>()) && tests->isVisible());
        QVERIFY(tests->runButton()->isEnabled());
        QTest::mouseClick(tests->runButton(), Qt::LeftButton);
        // Waiting for the start first is needed: before the run begins testsRunning is still
        // false, and the wait for its end would pass at once.
        QTRY_VERIFY_WITH_TIMEOUT(model.testing().state().testsRunning, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.testing().state().testsRunning, kRunWait);
        QCOMPARE(tests->currentPage(), tests->list());
        // 2 passed and 2 failed leave 2 of the 6 tests with another outcome. Exit code 1 is
        // pytest's answer when tests ran and some failed.
        QCOMPARE(tests->totalLabel()->text(), QStringLiteral("6 tests"));
        QCOMPARE(tests->passedLabel()->text(), QStringLiteral("2 passed"));
        QCOMPARE(tests->failedLabel()->text(), QStringLiteral("2 failed"));
        QCOMPARE(tests->exitLabel()->text(), QStringLiteral("exit 1"));
        QVERIFY(tests->rerunFailedButton()->isEnabled());
        int failedRow = -1;
        // Looks the row up by status instead of assuming a place in the list. There is no break,
        // so the last FAILED row is clicked, and -1 means that none was found.
        for (int row = 0; row < tests->rows()->results().size(); ++row) {
            if (tests->rows()->results().at(row).status == u"FAILED") {
                failedRow = row;
            }
        }
        QVERIFY(failedRow >= 0);
        QTRY_VERIFY(tests->list()->visualRect(tests->rows()->index(failedRow)).isValid());
        clickRow(tests->list(), failedRow);
        const QString text = QString::fromUtf8(TestingFixture::kTests);
        // Text and line are compared with the fixture's constants; the + 1 turns the 0-based block
        // into a line.
        QTRY_VERIFY_WITH_TIMEOUT(window.editor()->textView()->toPlainText() == text &&
                                     window.editor()->textView()->textCursor().blockNumber() + 1 ==
                                         TestingFixture::kFailingLine,
                                 10000);

        // Coverage of the project through its tests, and the editor's marks.
        QTRY_VERIFY(model.tree().projectTestFileCount > 0);
        model.showResultsSurface(CorvelResultsSurface::coverage);
        CorvelCoverageSurface* coverage = nullptr;
        QTRY_VERIFY((coverage = window.findChild<CorvelCoverageSurface*>()) && coverage->isVisible());
        QVERIFY2(coverage->runButton()->isEnabled(), qPrintable(coverage->runButton()->toolTip()));
        QTest::mouseClick(coverage->runButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(model.testing().state().coverageRunning, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.testing().state().coverageRunning, kRunWait);
        // An empty result prints the run's own output as the failure message.
        QVERIFY2(!model.testing().state().coverageEntries.isEmpty(), qPrintable(model.testing().state().coverageOutput));
        QCOMPARE(coverage->currentPage(), coverage->list());
        // The percentage is whatever the run measured, so just the text before it is fixed.
        QVERIFY(coverage->summaryLabel()->text().startsWith(QStringLiteral("Project coverage · ")));
        QVERIFY(coverage->editorToggle()->isEnabled());
        coverage->editorToggle()->click();
        QVERIFY(model.testing().state().showCoverageInEditor);
        // calc.py's row opens it; its marks are the measured ones.
        int calcRow = -1;
        for (int row = 0; row < coverage->rows()->entries().size(); ++row) {
            if (coverage->rows()->entries().at(row).name == u"calc.py") {
                calcRow = row;
            }
        }
        QVERIFY(calcRow >= 0);
        clickRow(coverage->list(), calcRow);
        QTRY_COMPARE(model.documents().selectedFileURL, fixture.url(QStringLiteral("calc.py")));
        // No line data was put into the state by hand here, so a covered line must come from the
        // run; which lines they are is left open.
        QTRY_VERIFY(!model.testing().coverageLineData(fixture.url(QStringLiteral("calc.py"))).covered.isEmpty());
    }
};

CORVEL_TEST_CLASS(TestTestingWindowRuns)
#include "tst_testing_window_runs.moc"
