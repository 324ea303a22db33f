// The Git controller on its own: its change signal fires only for a real
// change (the commit panel, the tab bar and the menus rebuild on it, and
// the commit message is written back on every key).
#include "CorvelTest.h"

#include "CorvelGitController.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

using GitAction = std::function<void(CorvelGitController&)>;

// Gives the controller the answers it asks its window for: a project folder meant not to exist, no
// unsaved changes and no selected file. The test thus needs neither a real window nor a
// repository.
CorvelGitController::Window standAloneWindow()
{
    CorvelGitController::Window window;
    window.projectURL = [] { return QUrl::fromLocalFile(QStringLiteral("/nonexistent/project")); };
    window.isDirty = [] { return false; };
    window.selectedFileURL = [] { return std::optional<QUrl>(); };
    return window;
}

}  // namespace

// Lets the test table hold a std::function as a column value. The macro has to stand at global
// scope, so it comes after the anonymous namespace.
Q_DECLARE_METATYPE(GitAction)

class TestGitController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The second number is what the repeated call adds, not the total.
    void changedOnlyWhenTheStateChanges_data()
    {
        QTest::addColumn<GitAction>("action");
        QTest::addColumn<int>("firstTime");
        QTest::addColumn<int>("secondTime");
        QTest::newRow("message typed, then the same text")
            << GitAction([](CorvelGitController& git) { git.setCommitMessage(QStringLiteral("Fix")); }) << 1 << 0;
        QTest::newRow("amend already off") << GitAction([](CorvelGitController& git) { git.setAmend(false); }) << 0 << 0;
        QTest::newRow("amend on") << GitAction([](CorvelGitController& git) { git.setAmend(true); }) << 1 << 0;
        // A toggle changes the state both times, ticking and then unticking, so this row alone
        // expects a signal from the repeat: 1, then 2 in total.
        QTest::newRow("a path ticked and unticked")
            << GitAction([](CorvelGitController& git) { git.toggleGitPathSelected(QStringLiteral("a.py")); }) << 1 << 1;
        QTest::newRow("a path unticked that was never ticked")
            << GitAction([](CorvelGitController& git) { git.setGitPathSelected(QStringLiteral("a.py"), false); }) << 0
            << 0;
        // The question is still open at the second call, so asking again changes nothing.
        QTest::newRow("the branch question")
            << GitAction([](CorvelGitController& git) { git.presentBranchCreation(); }) << 1 << 0;
        QTest::newRow("the branch question dismissed while not shown")
            << GitAction([](CorvelGitController& git) { git.dismissBranchCreation(); }) << 0 << 0;
        QTest::newRow("a status line") << GitAction([](CorvelGitController& git) {
            git.showStatus(QStringLiteral("Repository URL copied"));
        }) << 1 << 0;
        QTest::newRow("panes hidden while none is shown")
            << GitAction([](CorvelGitController& git) { git.hidePanes(); }) << 0 << 0;
    }

    void changedOnlyWhenTheStateChanges()
    {
        QFETCH(GitAction, action);
        QFETCH(int, firstTime);
        QFETCH(int, secondTime);
        // Each row gets a new controller, so the first call always meets the initial state: amend
        // off, no path ticked, no pane shown.
        CorvelGitController git(standAloneWindow());
        QSignalSpy changed(&git, &CorvelGitController::changed);
        action(git);
        // The count is read straight after the call without running the event loop, so the signal
        // has to be emitted before the action returns.
        QCOMPARE(changed.count(), firstTime);
        action(git);
        QCOMPARE(changed.count(), firstTime + secondTime);
    }
};

CORVEL_TEST_CLASS(TestGitController)
#include "tst_git_controller.moc"
