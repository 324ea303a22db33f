// Folders, files and paths handed to the running instance: a file opens in
// the project that holds it, once that project's window has its workspace;
// a path where nothing exists opens nothing and the cannot-open alert names it.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelAppURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectOpening.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelAppScenes.h"
#include "CorvelShellLaunch.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

int projectWindowCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<CorvelWorkspaceWindow*>(widget) != nullptr;
    return count;
}

QList<QMessageBox*> visibleAlerts()
{
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            alerts.append(box);
    return alerts;
}

// The one alert on screen once it shows; closed by the caller.
QPointer<QMessageBox> shownAlert()
{
    QList<QMessageBox*> alerts;
    if (!CorvelTest::waitFor([&alerts] { return (alerts = visibleAlerts()).size() == 1; }, 5000))
        return nullptr;
    return alerts.first();
}

void dismiss(QPointer<QMessageBox> alert)
{
    QVERIFY(alert);
    alert->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(alert.isNull());
}

QString canonical(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).canonicalFilePath();
}

// The "[AppDelegate] " lines the process writes to its standard output
// while it lives (the test's own messages go there too).
class StandardOutputCapture {
public:
    StandardOutputCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StandardOutputCapture() { restore(); }

    QStringList lines()
    {
        restore();
        m_file.seek(0);
        QStringList traces = QString::fromUtf8(m_file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        traces.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("[AppDelegate] ")); });
        return traces;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// Stands in for the windows and questions: records the folders opened and
// the folder questions asked, and answers them as told.
struct OpeningRecorder {
    QStringList opened;
    QList<std::pair<QString, QString>> asked;  // file, suggested folder
    bool readable = true;
    std::optional<QString> answer;

    OpeningRecorder()
    {
        CorvelProjectOpening::Hooks& hooks = CorvelProjectOpening::hooks();
        hooks.openProject = [this](const QUrl& folder) { opened.append(canonical(folder)); };
        hooks.canReadFolder = [this](const QUrl&) { return readable; };
        hooks.chooseFolderForOpenedFile = [this](const QUrl& file, const QUrl& suggested) -> std::optional<QUrl> {
            asked.append({file.toLocalFile(), canonical(suggested)});
            return answer ? std::optional<QUrl>(QUrl::fromLocalFile(*answer)) : std::nullopt;
        };
    }
    ~OpeningRecorder() { CorvelProjectOpening::hooks() = CorvelProjectOpening::Hooks(); }
};

// A project window of `root`, deleting itself once closed.
QPointer<CorvelWorkspaceWindow> showProjectWindow(const QString& root)
{
    auto* window = new CorvelWorkspaceWindow(QUrl::fromLocalFile(root));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void closeAndWait(QPointer<CorvelWorkspaceWindow> window)
{
    QVERIFY(window);
    window->close();
    QTRY_VERIFY(window.isNull());
}

}  // namespace

class TestOpenPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMissingPathOpensNothingAndAlerts_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("name");
        // The parent folder exists: it must not be opened in the file's place.
        QTest::newRow("missing file in an existing folder") << QStringLiteral("main.py") << QStringLiteral("main.py");
        QTest::newRow("missing folder") << QStringLiteral("gone/deeper") << QStringLiteral("deeper");
        // Markup in a name is shown as it is.
        QTest::newRow("markup in the name") << QStringLiteral("<b>bold<b> &amp; co.py") << QStringLiteral("<b>bold<b> &amp; co.py");
    }

    void aMissingPathOpensNothingAndAlerts()
    {
        QFETCH(QString, relative);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString path = root + QLatin1Char('/') + relative;
        const int windowsBefore = projectWindowCount();

        // The application's own ways of opening: nothing may open.
        CorvelShellLaunch::openURLs({path});

        QPointer<QMessageBox> alert = shownAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Corvel could not open ") + name);
        QCOMPARE(alert->informativeText(), QStringLiteral("There is no file at ") + path + QStringLiteral("."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        auto* detail = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(detail);
        QCOMPARE(detail->textFormat(), Qt::PlainText);
        QVERIFY(alert->isModal());
        QCOMPARE(projectWindowCount(), windowsBefore);
        QCOMPARE(CorvelProjectOpening::pendingFileOpenings(), 0);
        dismiss(alert);
    }

    // A link that leads nowhere is neither a file nor a folder: its folder
    // is not opened as a project (nor given a package folder), and the alert
    // says why.
    void aLinkThatLeadsNowhereOpensNothing_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a loop") << true << " is a symbolic link that leads back to itself";
        QTest::newRow("to nothing") << false << " is a symbolic link to an item that does not exist";
    }
    void aLinkThatLeadsNowhereOpensNothing()
    {
        QFETCH(bool, loop);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString link = root + QStringLiteral("/proj/loopA");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/proj")));
        if (loop) {
            QVERIFY(QFile::link(root + QStringLiteral("/proj/loopB"), link));
            QVERIFY(QFile::link(link, root + QStringLiteral("/proj/loopB")));
        } else {
            QVERIFY(QFile::link(root + QStringLiteral("/proj/gone"), link));
        }
        const int windowsBefore = projectWindowCount();
        CorvelShellLaunch::openLinks({QStringLiteral("corvel"), link});
        QPointer<QMessageBox> alert = shownAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Corvel could not open loopA"));
        QVERIFY2(alert->informativeText().startsWith(link + reason), qPrintable(alert->informativeText()));
        QCOMPARE(projectWindowCount(), windowsBefore);
        QCOMPARE(CorvelProjectOpening::pendingFileOpenings(), 0);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/proj/.corvel-packages")));
        dismiss(alert);
    }

    // A first start's argument where nothing exists alerts too; a link and
    // an option (Qt's, with its value) do not.
    void aFirstStartsMissingArgumentAlerts()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).canonicalPath() + QStringLiteral("/missing.py");
        CorvelShellLaunch::openLinks(
            {QStringLiteral("corvel"), QStringLiteral("-session"), QStringLiteral("1a2b"), path});
        QPointer<QMessageBox> alert = shownAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Corvel could not open missing.py"));
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        dismiss(alert);
    }

    // Which folder a handed-over file opens in. Folders are relative to a
    // fresh root; "remembered" are recorded as recent projects in that order.
    void aFileOpensInTheProjectThatHoldsIt_data()
    {
        QTest::addColumn<QStringList>("remembered");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("answer");  // the folder the user picks; empty: Cancel
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("project");  // empty: nothing opens

        QTest::newRow("the deepest remembered project")
            << QStringList{QStringLiteral("a"), QStringLiteral("a/b")} << QStringLiteral("a/b/c/x.py") << false
            << QString() << false << QStringLiteral("a/b");
        QTest::newRow("deepest whatever the order remembered")
            << QStringList{QStringLiteral("a/b"), QStringLiteral("a")} << QStringLiteral("a/b/c/x.py") << false
            << QString() << false << QStringLiteral("a/b");
        QTest::newRow("a remembered project above the file")
            << QStringList{QStringLiteral("a"), QStringLiteral("a/other")} << QStringLiteral("a/b/x.py") << false
            << QString() << false << QStringLiteral("a");
        // "a/b" names "a/bc" only by its letters: the file is not inside it.
        QTest::newRow("a name prefix is not a folder")
            << QStringList{QStringLiteral("a/b")} << QStringLiteral("a/bc/x.py") << true << QString() << false
            << QStringLiteral("a/bc");
        QTest::newRow("the readable parent folder")
            << QStringList{} << QStringLiteral("p/x.py") << true << QString() << false << QStringLiteral("p");
        QTest::newRow("an unreadable parent: the folder the user picks")
            << QStringList{} << QStringLiteral("p/x.py") << false << QStringLiteral("q") << true << QStringLiteral("q");
        QTest::newRow("an unreadable parent and Cancel: nothing")
            << QStringList{} << QStringLiteral("p/x.py") << false << QString() << true << QString();
    }

    void aFileOpensInTheProjectThatHoldsIt()
    {
        QFETCH(QStringList, remembered);
        QFETCH(QString, file);
        QFETCH(bool, readable);
        QFETCH(QString, answer);
        QFETCH(bool, asks);
        QFETCH(QString, project);

        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath() + u'/';
        QVERIFY(writeTestFile(root + file, "print('hi')\n"));
        makeFolder(root + QStringLiteral("q"));
        QStringList ids;
        for (const QString& folder : remembered)
            ids.append(CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(makeFolder(root + folder))));
        OpeningRecorder recorder;
        recorder.readable = readable;
        if (!answer.isEmpty())
            recorder.answer = root + answer;

        StandardOutputCapture output;
        CorvelProjectOpening::openURLs({QUrl::fromLocalFile(root + file)});
        const QStringList lines = output.lines();

        QCOMPARE(lines, (QStringList{QStringLiteral("[AppDelegate] application open called with 1 URLs"),
                                     QStringLiteral("[AppDelegate] Processing URL: ") + QUrl::fromLocalFile(root + file).toString(),
                                     QStringLiteral("[AppDelegate] Is file, opening and adding to recents...")}));
        QCOMPARE(recorder.opened, project.isEmpty() ? QStringList() : QStringList{root + project});
        if (asks) {
            QCOMPARE(recorder.asked.size(), 1);
            QCOMPARE(recorder.asked.first().first, root + file);
            QCOMPARE(recorder.asked.first().second, QFileInfo(root + file).absolutePath());
        } else {
            QVERIFY(recorder.asked.isEmpty());
        }
        if (project.isEmpty()) {
            QPointer<QMessageBox> alert = shownAlert();
            QVERIFY(alert);
            QCOMPARE(alert->text(), QStringLiteral("Corvel could not open x.py"));
            QCOMPARE(alert->informativeText(),
                     QStringLiteral("A project is a folder, and Corvel needs your permission to read the one that "
                                    "holds this file. Choose File > Open Project… to grant it."));
            QCOMPARE(alert->buttons().size(), 1);
            QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
            dismiss(alert);
        } else {
            QVERIFY(visibleAlerts().isEmpty());
        }
        for (const QString& id : ids)
            CorvelRecentProjectStore::shared().removeProject(id);
    }

    // A folder opens as a project; links and folders keep their order.
    void foldersOpenAsProjectsInOrder()
    {
        QTemporaryDir dir;
        const QString first = makeFolder(dir.filePath(QStringLiteral("first")));
        const QString second = makeFolder(dir.filePath(QStringLiteral("second")));
        OpeningRecorder recorder;
        StandardOutputCapture output;
        CorvelShellLaunch::openURLs({first, QStringLiteral("--wait"), second});
        QCOMPARE(output.lines(),
                 (QStringList{QStringLiteral("[AppDelegate] application open called with 2 URLs"),
                              QStringLiteral("[AppDelegate] Processing URL: ") + QUrl::fromLocalFile(first).toString(),
                              QStringLiteral("[AppDelegate] Is directory, importing folder..."),
                              QStringLiteral("[AppDelegate] Processing URL: ") + QUrl::fromLocalFile(second).toString(),
                              QStringLiteral("[AppDelegate] Is directory, importing folder...")}));
        QCOMPARE(recorder.opened, (QStringList{first, second}));
    }

    // The folder panel a file's question runs: its message names the file,
    // it starts in the file's folder and answers the folder picked.
    void theFolderQuestionNamesTheFile()
    {
        QTemporaryDir dir;
        const QString parent = makeFolder(dir.filePath(QStringLiteral("p")));
        const QString chosen = makeFolder(dir.filePath(QStringLiteral("chosen")));
        const QUrl file = QUrl::fromLocalFile(parent + QStringLiteral("/notes.py"));

        std::unique_ptr<QFileDialog> panel(
            CorvelProjectOpening::makeFolderPanelForOpenedFile(file, QUrl::fromLocalFile(parent)));
        auto* message = panel->findChild<QLabel*>(QStringLiteral("message"));
        QVERIFY(message);
        QCOMPARE(message->text(),
                 QStringLiteral("Corvel opens a folder as a project. Choose the folder that holds notes.py to open it."));
        QCOMPARE(panel->labelText(QFileDialog::Accept), QStringLiteral("Open Project"));
        QCOMPARE(panel->fileMode(), QFileDialog::Directory);
        QCOMPARE(QDir(panel->directory()).canonicalPath(), parent);
        panel.reset();

        // Answered by the user while the question waits (it is modal).
        const auto answerWith = [](const QString& folder) {
            auto* poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, poll, [poll, folder] {
                auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!shown || !shown->isVisible())
                    return;
                poll->deleteLater();
                if (folder.isEmpty()) {
                    shown->reject();
                    return;
                }
                // Inside the folder, with nothing selected: the folder itself.
                shown->setDirectory(folder);
                for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral("Open Project"))
                        button->click();
            });
            poll->start(10);
        };
        answerWith(chosen);
        const std::optional<QUrl> picked = CorvelProjectOpening::chooseFolderForOpenedFile(file, QUrl::fromLocalFile(parent));
        QVERIFY(picked);
        QCOMPARE(canonical(*picked), chosen);
        answerWith(QString());
        QVERIFY(!CorvelProjectOpening::chooseFolderForOpenedFile(file, QUrl::fromLocalFile(parent)));
    }

    // Whether a folder's contents can be listed.
    void aFolderIsReadableWhenItCanBeListed()
    {
        QTemporaryDir dir;
        QVERIFY(CorvelProjectOpening::canReadFolder(QUrl::fromLocalFile(dir.path())));
        QVERIFY(!CorvelProjectOpening::canReadFolder(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone")))));
        QVERIFY(writeTestFile(dir.filePath(QStringLiteral("file.py")), "x\n"));
        QVERIFY(!CorvelProjectOpening::canReadFolder(QUrl::fromLocalFile(dir.filePath(QStringLiteral("file.py")))));
    }
};

// A file waits for its project's workspace: every 150 ms, 40 times.
class TestFileWaitsForItsProject : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Project windows open through the scene router, as in corvel.
    void initTestCase() { CorvelAppScenes::installSceneActions(); }
    void init() { QTRY_COMPARE_WITH_TIMEOUT(CorvelProjectOpening::pendingFileOpenings(), 0, 20000); }

    // Through the handed-over path: the project window opens and the file
    // opens in it.
    void aHandedOverFileOpensInItsProjectWindow()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString file = root + QStringLiteral("/pkg/tool.py");
        QVERIFY(writeTestFile(file, "print('tool')\n"));
        const QString id = CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(root));

        CorvelShellLaunch::openURLs({file});
        CorvelNativeWorkspaceModel* workspace = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((workspace = CorvelAppURLHandler::workspace(root)) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(workspace->selectedFileURL().value_or(QUrl()).toLocalFile(), file, 10000);
        QPointer<CorvelWorkspaceWindow> opened;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CorvelWorkspaceWindow*>(widget); window && &window->model() == workspace)
                opened = window;
        closeAndWait(opened);
        CorvelRecentProjectStore::shared().removeProject(id);
    }

    // The window appears after a few retries: the file opens in it.
    void aWindowAppearingLaterGetsTheFile()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString file = root + QStringLiteral("/late.py");
        QVERIFY(writeTestFile(file, "x = 1\n"));

        CorvelProjectOpening::showProjectWindow(QUrl::fromLocalFile(file), QUrl::fromLocalFile(root),
                                                CorvelProjectOpening::kFileAttempts);
        QCOMPARE(CorvelProjectOpening::pendingFileOpenings(), 1);
        QPointer<CorvelWorkspaceWindow> window;
        std::optional<QUrl> selectedWhenShown;
        QTimer::singleShot(4 * CorvelProjectOpening::kRetryMilliseconds, qApp, [&window, &selectedWhenShown, root] {
            window = showProjectWindow(root);
            selectedWhenShown = window->model().selectedFileURL();
        });
        QTRY_VERIFY_WITH_TIMEOUT(window, 10000);
        // The window itself opens no file: the retry does.
        QVERIFY(!selectedWhenShown);
        QTRY_COMPARE_WITH_TIMEOUT(window->model().selectedFileURL().value_or(QUrl()).toLocalFile(), file, 10000);
        QCOMPARE(CorvelProjectOpening::pendingFileOpenings(), 0);
        closeAndWait(window);
    }

    // No window within the 40 attempts: the file is given up, silently, and
    // a window opened afterwards does not get it.
    void withoutAWindowTheFileIsGivenUp()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString file = root + QStringLiteral("/never.py");
        QVERIFY(writeTestFile(file, "x = 1\n"));

        QElapsedTimer waited;
        waited.start();
        CorvelProjectOpening::showProjectWindow(QUrl::fromLocalFile(file), QUrl::fromLocalFile(root),
                                                CorvelProjectOpening::kFileAttempts);
        QTRY_COMPARE_WITH_TIMEOUT(CorvelProjectOpening::pendingFileOpenings(), 0, 30000);
        QVERIFY2(waited.elapsed() >= CorvelProjectOpening::kFileAttempts * CorvelProjectOpening::kRetryMilliseconds,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(visibleAlertsAreNone());
        QPointer<CorvelWorkspaceWindow> window = showProjectWindow(root);
        QCoreApplication::processEvents();
        QVERIFY(!window->model().selectedFileURL());
        closeAndWait(window);
    }

private:
    static bool visibleAlertsAreNone() { return visibleAlerts().isEmpty(); }
};

CORVEL_TEST_CLASS(TestOpenPath)
CORVEL_TEST_CLASS(TestFileWaitsForItsProject)
#include "tst_open_path.moc"
