// The clone sheet: the folder name a URL gives, its states, and real clones
// of a bare repository over file:// through the real corvel-helper and git.
#include "CorvelTest.h"

#include "CorvelCloneRepositorySheet.h"
#include "CorvelElidedLabel.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelGitTestRepository.h"
#include "CorvelXPCWire.h"
#include "VCSViewsTestSupport.h"
#include "KoNextSignal.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Sheet = CorvelCloneRepositorySheet;

namespace {

// Runs one git command to its end in `folder`. False covers every way of failing: git not
// starting, running past the scaled 30 seconds, crashing, or leaving a non-zero exit code.
bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A commit needs an author and a committer. Given in the environment they win over the user's
    // git configuration, so the commit in Remote works on a machine that has none.
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("test@example.org"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("test@example.org"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), arguments);
    // The order matters: waitForFinished is false for a timeout and for a failed start, and the
    // exit code means something only after a normal exit.
    return process.waitForFinished(CorvelTest::scaled(30000)) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A bare repository "tools.git" with one commit, and an empty folder
// "Projects" beside a project "current" in it.
struct Remote {
    // Owns the whole tree. The three paths below, and the clones made under `projects`, last only
    // as long as this object.
    QTemporaryDir dir;
    QString bare;
    QString projects;
    QString current;

    Remote()
    {
        bare = dir.filePath(QStringLiteral("remote/tools.git"));
        projects = dir.filePath(QStringLiteral("Projects"));
        current = projects + QStringLiteral("/current");
        const QString work = dir.filePath(QStringLiteral("work"));
        // mkpath makes the parents too, so `projects` comes into being with `current`, and
        // `remote` with `bare`. The folders must exist before git runs, since each command starts
        // with one of them as its working directory.
        QDir().mkpath(current);
        QDir().mkpath(work);
        QDir().mkpath(bare);
        // The bare repository's HEAD has to name the branch pushed below. With another default
        // branch a clone would check out no files, and realClones would not find README.md.
        QVERIFY(git(bare, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q"), QStringLiteral("--initial-branch=main")}));
        QVERIFY(git(work, {QStringLiteral("init"), QStringLiteral("-q")}));
        QFile readme(work + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.write("# tools\n");
        // Closing writes the buffered text to disk before git reads the file.
        readme.close();
        QVERIFY(git(work, {QStringLiteral("add"), QStringLiteral("README.md")}));
        QVERIFY(git(work, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")}));
        // HEAD stands for whatever branch the plain init above made, so the machine's default
        // branch name has no effect on the result.
        QVERIFY(git(work, {QStringLiteral("push"), QStringLiteral("-q"), bare, QStringLiteral("HEAD:refs/heads/main")}));
    }
    QString url() const { return QUrl::fromLocalFile(bare).toString(); }
};

// Keeps a helper process running for the length of a scope, listening on the default socket path.
// A failed start only warns: the test goes on, and its own checks decide the outcome.
struct RunningHelper {
    QProcess helper;
    RunningHelper()
    {
        if (!CorvelGitTestRepository::startHelper(helper, QString::fromUtf8(CORVEL_HELPER_EXECUTABLE),
                                                  CorvelXPCWire::defaultSocketPath())) {
            qWarning("the helper did not start");
        }
    }
    ~RunningHelper() { CorvelGitTestRepository::stopHelper(helper); }
};

}  // namespace

// Each test builds its own sheet, so none depends on another having run. The editing and failure
// tests put coroutine lambdas in place of the clone service; realClones keeps the default services
// and replaces only the recording of the project.
class TestCloneSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repositoryName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");  // empty: none
        QTest::newRow("https .git") << "https://github.com/owner/tools.git" << "tools";
        // With no slash needed before the name, a colon must end the host part too, though here
        // the last slash already leaves "api.git".
        QTest::newRow("scp form") << "git@github.com:team/api.git" << "api";
        QTest::newRow("trailing slash") << "https://example.org/owner/repo/" << "repo";
        QTest::newRow("surrounding blanks") << "  https://example.org/owner/tools.git \n" << "tools";
        // The suffix is matched by case: ".GIT" is not taken off and stays part of the folder
        // name.
        QTest::newRow("capital .GIT kept") << "https://example.org/owner/Tools.GIT" << "Tools.GIT";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("slashes only") << "///" << "";
        QTest::newRow("colons only") << ":::" << "";
        // Taking ".git" off the last part leaves nothing, which is no name.
        QTest::newRow("only .git") << "https://example.org/owner/.git" << "";
        QTest::newRow("dot") << "https://example.org/owner/." << "";
        QTest::newRow("dot dot") << "https://example.org/owner/.." << "";
        // The last part is "...git"; without ".git" it is "..", which would lead out of the chosen
        // folder. The check for dots therefore has to come after the suffix is removed.
        QTest::newRow("dot dot .git") << "https://example.org/owner/...git" << "";
    }
    void repositoryName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // No name and an empty name both end as an empty string here, which is how the rows write
        // "none".
        QCOMPARE(Sheet::repositoryName(url).value_or(QString()), name);
    }

    void editingState()
    {
        int chooserCalls = 0;
        Sheet::Services services;
        services.clone = [](QUrl, QString, QUrl) -> QCoro::Task<Sheet::CloneResult> { co_return Sheet::CloneResult{}; };
        // The first call answers like a cancelled panel. The second returns the start folder with
        // "/sub/.." added: /work/Projects/sub/.. has to come back as /work/Projects.
        services.chooseFolder = [&](QWidget*, const QUrl& start) -> std::optional<QUrl> {
            ++chooserCalls;
            return chooserCalls == 1 ? std::nullopt : std::optional(QUrl::fromLocalFile(start.toLocalFile() + "/sub/.."));
        };
        // These folders need not exist, as this test never starts a clone. The empty third
        // argument leaves out the callback that realClones uses to learn of the opened folder.
        Sheet sheet(QUrl::fromLocalFile("/work/Projects/current"), QUrl::fromLocalFile("/work/Projects"), {},
                    VCSViewsTest::ink(), nullptr, services);
        sheet.show();
        QCOMPARE(sheet.size(), QSize(560, 330));
        QVERIFY(!sheet.cloneButton()->isEnabled());
        QVERIFY(!sheet.progress()->isVisible());
        QCOMPARE(sheet.destinationLabel()->text(), QStringLiteral("/work/Projects"));
        QTest::keyClicks(sheet.urlField(), QStringLiteral("https://example.org/o/tools.git"));
        QVERIFY(sheet.cloneButton()->isEnabled());
        // Return in the field clones nothing.
        QTest::keyClick(sheet.urlField(), Qt::Key_Return);
        // The stub above ends at once, so a clone started by Return could already be over and
        // isCloning false again. The visible sheet is the second sign that none ran.
        QVERIFY(!sheet.isCloning());
        QVERIFY(sheet.isVisible());
        // A cancelled panel leaves the destination; a chosen one is standardized.
        QTest::mouseClick(sheet.chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet.destinationParentURL(), QUrl::fromLocalFile("/work/Projects"));
        QTest::mouseClick(sheet.chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet.destinationParentURL(), QUrl::fromLocalFile("/work/Projects"));
        // Both clicks leave the same destination, so only the count shows that the panel was asked
        // each time.
        QCOMPARE(chooserCalls, 2);
    }

    void cloningShowsProgressAndFailureReturnsToEditing()
    {
        std::optional<std::pair<QUrl, QString>> asked;
        QUrl destination;
        Sheet::Services services;
        // A held clone: a task the test finishes through a signal.
        QObject gate;
        // The captures live in the closure and not in the coroutine frame, so the closure and the
        // locals it refers to must outlive the suspended task. The parameters are taken by value
        // and stay valid across the wait.
        services.clone = [&](QUrl project, QString remote, QUrl target) -> QCoro::Task<Sheet::CloneResult> {
            asked = std::pair(project, remote);
            destination = target;
            // The clone hangs here until the gate is renamed. The signal is sent only for a name
            // that differs, so the new name must not be empty, as the gate starts without one.
            // That name then serves as the error text.
            co_await nextSignal(&gate, &QObject::objectNameChanged);
            co_return tl::unexpected(CorvelError(QStringLiteral("Test"), 1, gate.objectName()));
        };
        Sheet sheet(QUrl::fromLocalFile("/work/Projects/current"), QUrl::fromLocalFile("/work/Projects"), {},
                    VCSViewsTest::ink(), nullptr, services);
        sheet.show();
        QTest::keyClicks(sheet.urlField(), QStringLiteral(" https://example.org/o/tools.git "));
        QTest::mouseClick(sheet.cloneButton(), Qt::LeftButton);
        // The click runs the service up to its wait before it returns, so `asked` and
        // `destination` are already set here and need no waiting.
        QVERIFY(sheet.isCloning());
        QCOMPARE(asked->first, QUrl::fromLocalFile("/work/Projects/current"));
        QCOMPARE(asked->second, QStringLiteral(" https://example.org/o/tools.git "));  // as typed
        QCOMPARE(QDir::cleanPath(destination.toLocalFile()), QStringLiteral("/work/Projects/tools"));
        QVERIFY(sheet.progress()->isVisible());
        // The casts give the list one element type; the loop cannot deduce one from different
        // pointer types.
        for (QWidget* control : {static_cast<QWidget*>(sheet.urlField()), static_cast<QWidget*>(sheet.chooseButton()),
                                 static_cast<QWidget*>(sheet.cancelButton()), static_cast<QWidget*>(sheet.cloneButton())}) {
            QVERIFY(!control->isEnabled());
        }
        // Escape must not close the sheet while a clone runs.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isVisible());
        // Lets the held clone go on, and it fails with this text. The coroutine may resume through
        // the event loop, hence the waiting check.
        gate.setObjectName(QStringLiteral("A file or folder named tools already exists."));
        QTRY_VERIFY(!sheet.isCloning());
        QVERIFY(sheet.errorLabel()->isVisible());
        QCOMPARE(sheet.errorLabel()->text(), QStringLiteral("A file or folder named tools already exists."));
        QVERIFY(sheet.cloneButton()->isEnabled());
        // The text stays exactly as typed, so that the user can correct it and try again.
        QCOMPARE(sheet.urlField()->text(), QStringLiteral(" https://example.org/o/tools.git "));
    }

    // Git's reasons run to several lines: the sheet grows to show them whole
    // above its buttons, and keeps its width.
    void aLongFailureShowsWhole()
    {
        const QString reasons = QStringLiteral(
            "Cloning into '/work/Projects/tools'...\nfatal: '/nowhere/tools.git' does not appear to be a git repository\n"
            "fatal: Could not read from remote repository.\n\nPlease make sure you have the correct access rights\n"
            "and the repository exists.");
        Sheet::Services services;
        services.clone = [&](QUrl, QString, QUrl) -> QCoro::Task<Sheet::CloneResult> {
            // There is no wait in this coroutine, so it fails as soon as it runs.
            co_return tl::unexpected(CorvelError(QStringLiteral("Test"), 1, reasons));
        };
        Sheet sheet(QUrl::fromLocalFile("/work/Projects/current"), QUrl::fromLocalFile("/work/Projects"), {},
                    VCSViewsTest::ink(), nullptr, services);
        sheet.show();
        // The size is taken only once the window is on screen, so that `first` is the settled size
        // the later growth is measured against.
        QVERIFY(CorvelTest::waitForWindowExposed(&sheet));
        const QSize first = sheet.size();
        QTest::keyClicks(sheet.urlField(), QStringLiteral("file:///nowhere/tools.git"));
        QTest::mouseClick(sheet.cloneButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.errorLabel()->isVisible());
        QLabel* error = sheet.errorLabel();
        // The label wraps, so the height it needs depends on its width. The sheet grows through
        // later layout passes, which is why this waits; on failure it prints the actual height and
        // the needed one.
        QTRY_VERIFY2(error->height() >= error->heightForWidth(error->width()),
                     qPrintable(QStringLiteral("%1 of %2").arg(error->height()).arg(error->heightForWidth(error->width()))));
        QCOMPARE(sheet.width(), first.width());
        QVERIFY(sheet.height() > first.height());
        // This point is one pixel below the label's last row, so it may equal the top of the
        // buttons without any overlap.
        const QPoint below = error->mapTo(&sheet, QPoint(0, error->height()));
        QVERIFY(below.y() <= sheet.cancelButton()->mapTo(&sheet, QPoint()).y());
    }

    void realClones()
    {
        // Declared before the helper and so destroyed after it: the helper has stopped by the time
        // the folders are removed.
        Remote remote;
        RunningHelper helper;
        QList<QUrl> recorded;
        QList<std::pair<QUrl, bool>> opened;  // the folder, and whether the sheet was gone then
        // The sheet deletes itself after a successful clone. The pointer then turns null, which
        // the callback and the checks below rely on.
        QPointer<Sheet> sheet;
        // The clone goes the real way; only the record of projects is kept in a local list.
        Sheet::Services services = Sheet::defaultServices();
        services.recordProject = [&](const QUrl& folder) { recorded << folder; };
        sheet = new Sheet(QUrl::fromLocalFile(remote.current), QUrl::fromLocalFile(remote.projects),
                          [&](const QUrl& folder) { opened << std::pair(folder, !sheet || !sheet->isVisible()); },
                          VCSViewsTest::ink(), nullptr, services);
        sheet->show();
        QTest::keyClicks(sheet->urlField(), remote.url());
        QTest::mouseClick(sheet->cloneButton(), Qt::LeftButton);
        // Waits for any of three ends: the folder was opened, the sheet is gone, or the clone
        // stopped with an error. Testing for a null sheet comes before asking it anything.
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || !sheet || !sheet->isCloning(), 60000);
        if (sheet && sheet->errorMessage()) {
            QFAIL(qPrintable(*sheet->errorMessage()));
        }
        const QUrl clone = QUrl::fromLocalFile(remote.projects + QStringLiteral("/tools"));
        QCOMPARE(recorded, QList<QUrl>{clone});
        // One entry, and its `true` says that the sheet was already hidden or deleted when the
        // folder was opened.
        QCOMPARE(opened, (QList<std::pair<QUrl, bool>>{{clone, true}}));
        QVERIFY(QFile::exists(remote.projects + QStringLiteral("/tools/README.md")));
        QTRY_VERIFY(!sheet);  // closed and deleted

        // The same again: the destination exists now.
        Sheet again(QUrl::fromLocalFile(remote.current), QUrl::fromLocalFile(remote.projects), {}, VCSViewsTest::ink(),
                    nullptr, services);
        again.show();
        QTest::keyClicks(again.urlField(), remote.url());
        QTest::mouseClick(again.cloneButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!again.isCloning(), 60000);
        QCOMPARE(again.errorMessage(), std::optional(QStringLiteral("A file or folder named tools already exists.")));
        QVERIFY(again.cloneButton()->isEnabled());

        // An option for a URL runs nothing.
        const QString marker = remote.dir.filePath(QStringLiteral("ran"));
        // Read as an option, this would run touch and create the marker. It ends in "/evil" so
        // that a folder name can still be derived from it and the clone is really tried; neither
        // the marker nor that folder may exist afterwards.
        again.urlField()->setText(QStringLiteral("--upload-pack=touch ") + marker + QStringLiteral(";x/evil"));
        QTest::mouseClick(again.cloneButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!again.isCloning(), 60000);
        QVERIFY(again.errorMessage());
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!QFile::exists(remote.projects + QStringLiteral("/evil")));
    }
};

CORVEL_TEST_CLASS(TestCloneSheet)
#include "tst_clone_sheet.moc"
