// Opening a changed file shows its diff against HEAD: the workspace model
// through the real corvel-helper and real git on a temporary repository.
#include "CorvelTest.h"

#include "CorvelGitController.h"
#include "CorvelGitTestRepository.h"
#include "CorvelXPCWire.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

using Phase = CorvelGitWorkingTreeDiffState::Phase;
using GitChange = CorvelExternalHelperClient::GitChange;
namespace Repo = CorvelGitTestRepository;

namespace {

struct DiffProject {
    WorkspaceFixture fixture;
    QProcess helper;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;

    explicit DiffProject(bool withHelper = true)
    {
        Repo::configure(fixture.root());
        QVERIFY(Repo::makeRepository(fixture.projectPath(),
                                     {{QStringLiteral("a.py"), "one\ntwo\nthree\n"},
                                      {QStringLiteral("b.py"), "alpha\nbeta\n"},
                                      {QStringLiteral("old.py"), "kept\nrenamed\n"},
                                      {QStringLiteral("data.bin"), QByteArray("head\0tail\n", 10)}}));
        if (withHelper) {
            QVERIFY(Repo::startHelper(helper, QString::fromUtf8(CORVEL_HELPER_EXECUTABLE),
                                      CorvelXPCWire::defaultSocketPath()));
        }
        model = fixture.makeModel();
    }
    ~DiffProject()
    {
        model.reset();
        Repo::stopHelper(helper);
    }
    const CorvelGitWorkingTreeDiffState& diff() const { return model->git().state().gitWorkingTreeDiffState; }
    void write(const QString& name, const QByteArray& bytes) const { fixture.write(name, bytes); }
    bool settled() const { return diff().phase == Phase::loaded || diff().phase == Phase::failed; }
};

// The same request the model made, answered: the model's has been too by then.
void awaitHelperAnswer(const DiffProject& p, const QString& path)
{
    const auto answered = QCoro::waitFor(CorvelExternalHelperClient::shared().gitFileAtHead(p.fixture.projectURL(), path));
    QVERIFY(answered);
}

QStringList workingTexts(const CorvelGitWorkingTreeDiff& diff)
{
    QStringList texts;
    for (const CorvelGitDiffRow& row : diff.rows) {
        texts << (row.workingChanged ? QStringLiteral("+") : QStringLiteral(" ")) + row.workingText.value_or(QString());
    }
    return texts;
}

}  // namespace

class TestWorkingTreeDiff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modifiedFileAgainstHead()
    {
        DiffProject p;
        p.write(QStringLiteral("a.py"), "one\n2\nthree\nfour\n");
        p.model->git().openGitChange(GitChange{QStringLiteral(" M"), QStringLiteral("a.py"), std::nullopt});
        QCOMPARE(p.diff().phase, Phase::loading);
        QCOMPARE(p.diff().path, QStringLiteral("a.py"));
        QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
        QCOMPARE(p.diff().phase, Phase::loaded);
        QCOMPARE(p.diff().diff->removedLines, 1);
        QCOMPARE(p.diff().diff->addedLines, 2);
        QCOMPARE(p.diff().diff->originalPath, QStringLiteral("a.py"));
        QCOMPARE(p.model->selectedFileURL(), std::optional(p.fixture.url(QStringLiteral("a.py"))));
        // Closing advances the counter and hides the pane.
        const int generation = p.model->git().gitWorkingTreeDiffGeneration();
        p.model->git().closeGitWorkingTreeDiff();
        QCOMPARE(p.diff().phase, Phase::hidden);
        QCOMPARE(p.model->git().gitWorkingTreeDiffGeneration(), generation + 1);
    }

    // A new file has nothing at HEAD: no request, even without a helper.
    void newFilesAskNothing_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("untracked") << QStringLiteral("??");
        QTest::newRow("added") << QStringLiteral("A ");
        QTest::newRow("added, then modified") << QStringLiteral("AM");
    }
    void newFilesAskNothing()
    {
        QFETCH(QString, status);
        DiffProject p(false);
        p.write(QStringLiteral("new.py"), "x = 1\ny = 2\n");
        p.model->git().openGitChange(GitChange{status, QStringLiteral("new.py"), std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
        QCOMPARE(p.diff().phase, Phase::loaded);
        QCOMPARE(workingTexts(*p.diff().diff), (QStringList{"+x = 1", "+y = 2", "+"}));
        QCOMPARE(p.diff().diff->removedLines, 0);
    }

    void renameAsksForTheOldPath()
    {
        DiffProject p;
        QCOMPARE(Repo::git(p.fixture.projectPath(), {QStringLiteral("mv"), QStringLiteral("old.py"), QStringLiteral("new.py")})
                     .exitCode,
                 0);
        p.write(QStringLiteral("new.py"), "kept\nchanged\n");
        p.model->git().openGitChange(GitChange{QStringLiteral("RM"), QStringLiteral("new.py"), QStringLiteral("old.py")});
        QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
        QCOMPARE(p.diff().phase, Phase::loaded);
        QCOMPARE(p.diff().diff->path, QStringLiteral("new.py"));
        QCOMPARE(p.diff().diff->originalPath, QStringLiteral("old.py"));
        QCOMPARE(*p.diff().diff->rows[1].originalText, QStringLiteral("renamed"));
        QCOMPARE(*p.diff().diff->rows[1].workingText, QStringLiteral("changed"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("working");
        QTest::addColumn<QString>("message");
        QTest::newRow("NUL at HEAD") << "data.bin" << QByteArray("text now\n")
                                     << "Binary files cannot be compared in the editor.";
        QTest::newRow("not UTF-8 on disk") << "b.py" << QByteArray("caf\xe9\n")
                                           << "The file “b.py” couldn’t be opened using text encoding Unicode (UTF-8).";
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, working);
        QFETCH(QString, message);
        DiffProject p;
        p.write(name, working);
        p.model->git().openGitChange(GitChange{QStringLiteral(" M"), name, std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
        QCOMPARE(p.diff().phase, Phase::failed);
        QCOMPARE(p.diff().path, name);
        QCOMPARE(p.diff().message, message);
    }

    void onlyTheLatestOpenShows()
    {
        DiffProject p;
        p.write(QStringLiteral("a.py"), "changed a\n");
        p.write(QStringLiteral("b.py"), "changed b\n");
        p.model->git().openGitChange(GitChange{QStringLiteral(" M"), QStringLiteral("a.py"), std::nullopt});
        p.model->git().openGitChange(GitChange{QStringLiteral(" M"), QStringLiteral("b.py"), std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(p.settled(), 20000);
        QCOMPARE(p.diff().path, QStringLiteral("b.py"));
        // Whatever the first load brings later is dropped: once the helper
        // has answered the same question again, nothing may change.
        awaitHelperAnswer(p, QStringLiteral("a.py"));
        QVERIFY(!CorvelTest::waitFor([&] { return p.diff().path != u"b.py"; }, 1000));
        QCOMPARE(p.diff().phase, Phase::loaded);
        QCOMPARE(p.diff().diff->path, QStringLiteral("b.py"));
        QCOMPARE(*p.diff().diff->rows[0].workingText, QStringLiteral("changed b"));
    }

    void anOrdinaryOpenHidesTheLoadingPane()
    {
        DiffProject p;
        p.write(QStringLiteral("a.py"), "changed a\n");
        p.model->git().openGitChange(GitChange{QStringLiteral(" M"), QStringLiteral("a.py"), std::nullopt});
        QCOMPARE(p.diff().phase, Phase::loading);
        p.model->openFile(p.fixture.url(QStringLiteral("b.py")));
        QCOMPARE(p.diff().phase, Phase::hidden);
        // The helper's answer comes and goes: the pane stays hidden.
        awaitHelperAnswer(p, QStringLiteral("a.py"));
        QVERIFY(!CorvelTest::waitFor([&] { return p.diff().phase != Phase::hidden; }, 1000));
    }

    void deletionsAndFoldersOpenNothing()
    {
        DiffProject p(false);
        QVERIFY(QFile::remove(p.fixture.path(QStringLiteral("b.py"))));
        QDir().mkpath(p.fixture.path(QStringLiteral("folder")));
        p.model->git().openGitChange(GitChange{QStringLiteral(" D"), QStringLiteral("b.py"), std::nullopt});
        p.model->git().openGitChange(GitChange{QStringLiteral("??"), QStringLiteral("folder/"), std::nullopt});
        QCOMPARE(p.diff().phase, Phase::hidden);
        QCOMPARE(p.model->selectedFileURL(), std::nullopt);
    }
};

CORVEL_TEST_CLASS(TestWorkingTreeDiff)
#include "tst_working_tree_diff.moc"
