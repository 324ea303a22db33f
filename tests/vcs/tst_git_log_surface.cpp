// The Git Log surface over a workspace model: widths, empty states, rows,
// selection and the commit's diff.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "CorvelActionEmptyState.h"
#include "CorvelGitLogSurface.h"
#include "CorvelSplitter.h"
#include "VCSViewsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using GitCommit = CorvelExternalHelperClient::GitCommit;

namespace {

// The short hash is cut from the long one, so "f6e5d4c3b2" gives "f6e5d4c". A commit made without
// a date has no time to show in its row.
GitCommit commit(const QString& hash, const QString& subject, std::optional<QDateTime> date = std::nullopt)
{
    return GitCommit{hash, hash.left(7), QStringLiteral("Ada"), date, subject};
}

// Members are destroyed in reverse order, so the surface goes before the model it was built on,
// and the model before the fixture that made it. The callbacks capture `this`, so an instance has
// to stay where it was built.
struct LogSurface {
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model = fixture.makeModel();
    int loads = 0;
    int initializations = 0;
    QList<GitCommit> selected;
    std::unique_ptr<CorvelGitLogSurface> surface;

    // Showing the surface here counts as its first appearance and leads to the first load.
    explicit LogSurface(int width = 1000)
    {
        surface = std::make_unique<CorvelGitLogSurface>(
            *model, VCSViewsTest::ink(),
            CorvelGitLogSurface::Actions{[this] { ++loads; }, [this](const GitCommit& c) { selected << c; },
                                         [this] { ++initializations; }});
        surface->resize(width, 300);
        surface->show();
    }
    // The tests read the surface right after this returns, mostly without waiting, so a model
    // change has to reach the widgets before then.
    void set(const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
    {
        updateGit(*model, change);
    }
};

}  // namespace

// The class is declared in a .cpp file, so the .moc include at the end is needed for its slots to
// be found and run.
class TestGitLogSurface : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where the detail has room, list + 7 + detail adds up to the offered width, the 7 being the
    // splitter: 220 + 7 + 273 = 500.
    void widths_data()
    {
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("list");
        QTest::addColumn<double>("detail");
        QTest::newRow("500") << 500.0 << 300.0 << 220.0 << 273.0;
        QTest::newRow("1000 with 600") << 1000.0 << 600.0 << 520.0 << 473.0;
        // The list keeps its 220 though just 200 are offered; the detail stops at 0 instead of
        // going to -27.
        QTest::newRow("200") << 200.0 << 300.0 << 220.0 << 0.0;
        // At 807 the detail gets 280 and the list exactly 520, so the stored 900 is cut to 520.
        QTest::newRow("807 lets it grow to 520") << 807.0 << 900.0 << 520.0 << 280.0;
        QTest::newRow("below the minimum") << 1000.0 << 100.0 << 220.0 << 773.0;
    }
    void widths()
    {
        QFETCH(double, offered);
        QFETCH(double, stored);
        QFETCH(double, list);
        QFETCH(double, detail);
        const CorvelGitLogSurface::Widths w = CorvelGitLogSurface::widths(offered, stored);
        // When the maximum falls under 220 the minimum follows it down, so the range never turns
        // inside out.
        QCOMPARE(w.minimum, std::min(w.maximum, 220.0));
        QCOMPARE(w.list, list);
        QCOMPARE(w.detail, detail);
    }

    void emptyStates()
    {
        LogSurface log;
        QTRY_COMPARE(log.loads, 1);  // each appearance reloads
        log.set([](auto& s) { s.gitStatus = QStringLiteral("Not a Git repository"); });
        QVERIFY(log.surface->emptyState()->isVisible());
        QCOMPARE(log.surface->emptyState()->message(), QStringLiteral("This project is not a Git repository."));
        QCOMPARE(log.surface->emptyState()->actions().first().title, QStringLiteral("Start a local repository"));
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        log.surface->emptyState()->trigger(0);
        // The first action here asks for a repository and does not reload: the count of 2 further
        // down relies on `loads` still being 1.
        QCOMPARE(log.initializations, 1);

        log.set([](auto& s) {
            s.gitStatus = QStringLiteral("Working tree clean");
            s.gitBranch = QStringLiteral("main");
        });
        QCOMPARE(log.surface->emptyState()->message(), QStringLiteral("No commits on main."));
        QCOMPARE(log.surface->emptyState()->actions().first().title, QStringLiteral("Refresh history"));
        log.surface->emptyState()->trigger(0);
        QCOMPARE(log.loads, 2);
        // The branch text goes into the message as it stands, even when it is just a dash.
        log.set([](auto& s) { s.gitBranch = QStringLiteral("—"); });
        QCOMPARE(log.surface->emptyState()->message(), QStringLiteral("No commits on —."));

        // Hiding and showing is a new appearance. The three loads are the first show, the Refresh
        // action and this one.
        log.surface->hide();
        log.surface->show();
        QCOMPARE(log.loads, 3);
    }

    // The steps build on each other: the selection, the diff text and the stored width carry over
    // from one step to the next.
    void historyAndSelection()
    {
        LogSurface log(1000);
        const QDateTime now = QDateTime::currentDateTime();
        const QList<GitCommit> commits{commit("a1b2c3d4e5", "Add the parser", now.addSecs(-3 * 3600)),
                                       commit("f6e5d4c3b2", "First commit")};
        log.set([&](auto& s) { s.gitCommits = commits; });
        QVERIFY(log.surface->history()->isVisible());
        // With no width set yet the list takes 300, which lies within 220 and 520 and needs no
        // clamping; the detail gets the remaining 693.
        QCOMPARE(log.surface->list()->width(), 300);
        QCOMPARE(log.surface->detail()->width(), 1000 - 300 - 7);
        QVERIFY(log.surface->detailEmptyState()->isVisible());
        QCOMPARE(log.surface->detailEmptyState()->message(), QStringLiteral("Select a commit to inspect its changes."));
        QCOMPARE(CorvelGitCommitRows::secondLine(commits[1]), QStringLiteral("Ada"));
        // Passing the same `now` that the date was derived from keeps the distance at exactly
        // three hours, however slowly the test runs.
        const QString dated = CorvelGitCommitRows::secondLine(commits[0], now);
        QVERIFY2(dated.startsWith(QStringLiteral("Ada · ")) && dated.contains(u'3'), qPrintable(dated));
        // The wording follows the system locale, so the full text is compared in English alone;
        // elsewhere the author and the digit have to do.
        if (QLocale::system().name().startsWith(QStringLiteral("en"))) {
            QCOMPARE(dated, QStringLiteral("Ada · 3 hours ago"));
        }

        // A click anywhere in the row, right of the subject too.
        const QRect row = log.surface->list()->visualRect(log.surface->rows()->index(1));
        QTest::mouseClick(log.surface->list()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 30, row.center().y()));
        QCOMPARE(log.selected, QList<GitCommit>{commits[1]});

        // The fixture's callback just notes the clicked commit, so the test itself puts the
        // selection into the model.
        log.set([&](auto& s) {
            s.selectedGitCommit = commits[1];
            s.selectedGitCommitDiff = QStringLiteral("Loading f6e5d4c…");
        });
        QVERIFY(log.surface->diffText()->isVisible());
        QCOMPARE(log.surface->detailSubject()->text(), QStringLiteral("First commit"));
        QCOMPARE(log.surface->detailShortHash()->text(), QStringLiteral("f6e5d4c"));
        QVERIFY(log.surface->rows()->index(1).data(CorvelGitCommitRows::SelectedRole).toBool());
        QStringList lines;
        // Enough lines to overflow a surface 300 pixels high. With a short text the scroll bar
        // would have no range and could not be moved to 200.
        for (int i = 0; i < 400; ++i) {
            lines << QStringLiteral("+line %1").arg(i);
        }
        log.set([&](auto& s) { s.selectedGitCommitDiff = lines.join(u'\n'); });
        QCOMPARE(log.surface->diffText()->toPlainText(), lines.join(u'\n'));
        QCOMPARE(log.surface->diffText()->verticalScrollBar()->value(), 0);
        // Scrolled down, then another commit: back at the top.
        log.surface->diffText()->verticalScrollBar()->setValue(200);
        log.set([&](auto& s) {
            s.selectedGitCommit = commits[0];
            s.selectedGitCommitDiff = QStringLiteral("other");
        });
        QCOMPARE(log.surface->diffText()->verticalScrollBar()->value(), 0);
        QCOMPARE(log.surface->detailSubject()->text(), QStringLiteral("Add the parser"));

        // The splitter writes the width; a narrow window clamps the shown one only.
        Q_EMIT log.surface->splitter()->valueChanged(600);
        // The emitted 600 is over the largest list width, so 520 is shown.
        QCOMPARE(log.surface->list()->width(), 520);
        log.surface->resize(500, 300);
        // The new size may reach the list through the event loop, hence the waiting compare.
        QTRY_COMPARE(log.surface->list()->width(), 220);
        // Neither the cap at 520 nor the narrow window's 220 is written back over the stored 600.
        QCOMPARE(log.surface->commitListWidth(), 600.0);
        QCOMPARE(log.surface->detail()->width(), 273);
    }
};

CORVEL_TEST_CLASS(TestGitLogSurface)
#include "tst_git_log_surface.moc"
