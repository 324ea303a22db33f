// Quitting and terminating with real project windows over temporary
// projects, one with a real dirty editor buffer.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelAppScenes.h"
#include "CorvelExternalHelperClient.h"
#include "FakeHelper.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelProcessTree.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelLauncherWindow.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelTerminationCoordinator.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QDir>
#include <QTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>

#include <csignal>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project whose main.py holds "X = 1\n", shown in its window with main.py
// open; edited, the buffer reads "edited X = 1\n" and is dirty.
struct QuitTestWindow {
    explicit QuitTestWindow(bool edited)
    {
        window = showWindowOpeningFile(root, path);
        CorvelNativeCodeTextView* text = window->editor()->textView();
        // Generous: after the other classes of this program the first load
        // can take seconds.
        QVERIFY(CorvelTest::waitFor([&] { return text->toPlainText() == QStringLiteral("X = 1\n"); }, 30000));
        if (edited) {
            text->moveCursor(QTextCursor::Start);
            QTest::keyClicks(text, QStringLiteral("edited "));
            QTRY_VERIFY(window->model().isDirty());
        }
    }
    ~QuitTestWindow() { delete window.data(); }

    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QString path = root + QStringLiteral("/main.py");
    QPointer<CorvelWorkspaceWindow> window;
};

// The window's "Save Changes?" question, once shown; none within 5 s.
CorvelAlertDialog* saveQuestion(QWidget* window)
{
    CorvelAlertDialog* found = nullptr;
    [[maybe_unused]] const bool shown = CorvelTest::waitFor([&] {
        for (CorvelAlertDialog* alert : window->findChildren<CorvelAlertDialog*>()) {
            if (alert->isVisible() && alert->windowTitle() == QStringLiteral("Save Changes?"))
                found = alert;
        }
        return found != nullptr;
    });
    return found;
}

// Whether the coordinator was terminating each time a window closed.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(const CorvelTerminationCoordinator& coordinator)
        : m_coordinator(coordinator)
    {
    }
    QList<bool> terminatingAtClose;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->isAccepted())
            terminatingAtClose.append(m_coordinator.isTerminating());
        return false;
    }

private:
    const CorvelTerminationCoordinator& m_coordinator;
};

// Makes the model report unsaved edits again whenever they are cleared, as
// an editor that keeps reporting its buffer changed does.
void keepReportingDirty(CorvelNativeWorkspaceModel& model)
{
    QObject::connect(&model, &CorvelNativeWorkspaceModel::editorChanged, &model, [&model] {
        if (!model.isDirty())
            model.setDirty(true);
    });
}

}  // namespace

class TestTermination : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The launcher opens through the router, as in the application.
    void initTestCase() { CorvelAppScenes::installSceneActions(); }

    // Quit with a clean and a second window: nothing dirty closes both at
    // once; a dirty one comes forward and asks while everything stays open;
    // Save or Don't Save lets the quit finish, terminating before any window
    // closes; Cancel keeps every window and edit, and a later quit asks again.
    void quitAsksAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("no unsaved edits") << false << QString() << QByteArray("X = 1\n");
        QTest::newRow("save") << true << QStringLiteral("Save") << QByteArray("edited X = 1\n");
        QTest::newRow("don't save") << true << QStringLiteral("Don't Save") << QByteArray("X = 1\n");
        QTest::newRow("cancel") << true << QStringLiteral("Cancel") << QByteArray("X = 1\n");
    }

    void quitAsksAboutUnsavedEdits()
    {
        QFETCH(bool, edited);
        QFETCH(QString, answer);
        QFETCH(QByteArray, onDisk);
        CorvelTerminationCoordinator coordinator;
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        QSignalSpy cancelled(&coordinator, &CorvelTerminationCoordinator::quitCancelled);
        const QuitTestWindow clean(false);
        const QuitTestWindow second(edited);
        QVERIFY(clean.window && second.window);
        CloseWatcher watcher(coordinator);
        clean.window->installEventFilter(&watcher);
        second.window->installEventFilter(&watcher);

        coordinator.requestQuit();
        if (edited) {
            CorvelAlertDialog* question = saveQuestion(second.window);
            QVERIFY(question);
            QVERIFY(coordinator.isAskingToQuit());
            QVERIFY(!coordinator.isTerminating());
            QVERIFY(clean.window->isVisible());
            QVERIFY(second.window->isVisible());
            QCOMPARE(fileBytes(second.path), QByteArray("X = 1\n"));
            clickButton(question, answer);
        }

        if (answer == QStringLiteral("Cancel")) {
            QTRY_COMPARE_WITH_TIMEOUT(cancelled.count(), 1, 5000);
            QVERIFY(!coordinator.isTerminating());
            QVERIFY(!coordinator.isAskingToQuit());
            QCOMPARE(exits, 0);
            QVERIFY(clean.window && clean.window->isVisible());
            QVERIFY(second.window && second.window->isVisible());
            QVERIFY(second.window->model().isDirty());
            QCOMPARE(second.window->editor()->textView()->toPlainText(), QStringLiteral("edited X = 1\n"));
            QVERIFY(watcher.terminatingAtClose.isEmpty());
            // The quit is not left half-way: the next one asks again.
            coordinator.requestQuit();
            CorvelAlertDialog* again = saveQuestion(second.window);
            QVERIFY(again);
            clickButton(again, QStringLiteral("Don't Save"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 5000);
        QVERIFY(coordinator.isTerminating());
        QTRY_VERIFY(clean.window.isNull());
        QTRY_VERIFY(second.window.isNull());
        QCOMPARE(watcher.terminatingAtClose, QList<bool>({true, true}));
        QCOMPARE(fileBytes(second.path), onDisk);
        QCOMPARE(cancelled.count(), answer == QStringLiteral("Cancel") ? 1 : 0);
    }

    // Two windows with unsaved edits are asked one after the other; Cancel
    // on the second closes nothing, the first's save stays done.
    void quitAsksEachWindowInTurn()
    {
        CorvelTerminationCoordinator coordinator;
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        QSignalSpy cancelled(&coordinator, &CorvelTerminationCoordinator::quitCancelled);
        const QuitTestWindow one(true);
        const QuitTestWindow two(true);
        QVERIFY(one.window && two.window);

        coordinator.requestQuit();
        const auto asking = [](const QuitTestWindow& project) {
            return project.window->model().prompts().unsavedChangesConfirmationURL.has_value();
        };
        QTRY_VERIFY(asking(one) || asking(two));
        const QuitTestWindow& first = asking(one) ? one : two;
        const QuitTestWindow& second = asking(one) ? two : one;
        QVERIFY(!asking(second));
        CorvelAlertDialog* question = saveQuestion(first.window);
        QVERIFY(question);
        clickButton(question, QStringLiteral("Save"));

        CorvelAlertDialog* next = saveQuestion(second.window);
        QVERIFY(next);
        QCOMPARE(fileBytes(first.path), QByteArray("edited X = 1\n"));
        QVERIFY(!coordinator.isTerminating());
        clickButton(next, QStringLiteral("Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.count(), 1, 5000);
        QVERIFY(!coordinator.isTerminating());
        QCOMPARE(exits, 0);
        QVERIFY(one.window && one.window->isVisible());
        QVERIFY(two.window && two.window->isVisible());
        QVERIFY(second.window->model().isDirty());
        QCOMPARE(fileBytes(second.path), QByteArray("X = 1\n"));
    }

    // A model that keeps reporting unsaved edits after "Don't Save": the
    // answer closes the window once, by its close button or by the quit,
    // instead of asking again for ever.
    void oneAnswerCloses_data()
    {
        QTest::addColumn<bool>("byQuit");
        QTest::newRow("window close") << false;
        QTest::newRow("quit") << true;
    }

    void oneAnswerCloses()
    {
        QFETCH(bool, byQuit);
        CorvelTerminationCoordinator coordinator;
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        const QuitTestWindow edited(true);
        QVERIFY(edited.window);
        keepReportingDirty(edited.window->model());
        int asked = 0;
        QObject::connect(&edited.window->model(), &CorvelNativeWorkspaceModel::promptsChanged, edited.window,
                         [&asked, model = &edited.window->model()] {
                             if (model->prompts().unsavedChangesConfirmationURL)
                                 ++asked;
                         });

        if (byQuit)
            coordinator.requestQuit();
        else
            QVERIFY(!edited.window->close());
        CorvelAlertDialog* question = saveQuestion(edited.window);
        QVERIFY(question);
        clickButton(question, QStringLiteral("Don't Save"));
        QTRY_VERIFY_WITH_TIMEOUT(edited.window.isNull(), 5000);
        QCOMPARE(asked, 1);
        // A quit ends the process once the helper has answered the closed
        // window's sessions, which may be a turn after the window is gone.
        QTRY_COMPARE_WITH_TIMEOUT(exits, byQuit ? 1 : 0, 5000);
        QCOMPARE(fileBytes(edited.path), QByteArray("X = 1\n"));
    }

    // The last visible window closing ends the application's loop, the
    // launcher as much as a project window.
    void lastVisibleWindowClosingQuits_data()
    {
        QTest::addColumn<bool>("launcherLast");
        QTest::newRow("project window") << false;
        QTest::newRow("launcher") << true;
    }

    void lastVisibleWindowClosingQuits()
    {
        QFETCH(bool, launcherLast);
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
        const QuitTestWindow project(false);
        QVERIFY(project.window);
        CorvelLauncherWindow::show();
        QWidget* launcher = CorvelLauncherWindow::window();
        QVERIFY(launcher && launcher->isVisible());
        // The other window was closed earlier.
        if (launcherLast)
            project.window->close();
        else
            CorvelLauncherWindow::hide();
        QWidget* last = launcherLast ? launcher : static_cast<QWidget*>(project.window);

        // Only the application's own loop quits by itself; 2 means it did not.
        QTimer::singleShot(0, last, [last] { last->close(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(CorvelTest::scaled(20000));
        QCOMPARE(QApplication::exec(), 0);
    }

    // Ctrl+Q on a project window is the user's quit: it asks about unsaved
    // edits (here cancelled, so the application goes on).
    void quitKeyAsks()
    {
        CorvelTerminationCoordinator::install();
        CorvelTerminationCoordinator& coordinator = CorvelTerminationCoordinator::shared();
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        QSignalSpy cancelled(&coordinator, &CorvelTerminationCoordinator::quitCancelled);
        const QuitTestWindow edited(true);
        QVERIFY(edited.window);
        edited.window->activateWindow();
        QVERIFY(CorvelTest::waitForWindowActive(edited.window));

        QTest::keyClick(edited.window, Qt::Key_Q, Qt::ControlModifier);
        CorvelAlertDialog* question = saveQuestion(edited.window);
        QVERIFY(question);
        clickButton(question, QStringLiteral("Cancel"));
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.count(), 1, 5000);
        QVERIFY(!coordinator.isTerminating());
        QCOMPARE(exits, 0);
        QVERIFY(edited.window && edited.window->model().isDirty());
        coordinator.setExit({});
    }

    // SIGTERM and SIGINT terminate at once: nothing is asked, no window is
    // closed by the coordinator. (Last: the application's coordinator stays
    // terminating.)
    void signalsTerminateWithoutAsking_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void signalsTerminateWithoutAsking()
    {
        QFETCH(int, signal);
        CorvelTerminationCoordinator::install();
        CorvelTerminationCoordinator& coordinator = CorvelTerminationCoordinator::shared();
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        const QuitTestWindow edited(true);
        QVERIFY(edited.window);

        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 5000);
        QVERIFY(coordinator.isTerminating());
        QVERIFY(!edited.window->model().prompts().unsavedChangesConfirmationURL);
        QVERIFY(edited.window->isVisible());
        coordinator.setExit({});
    }
};

// The user's quit with shells in Corvel Helper: every window's terminal and
// Python Console sessions are closed before the process ends, so none of
// their shells (nor the console's python3) is left below the helper.
class TestQuitEndsHelperSessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // As the application does at launch: the shells of the terminal,
        // Python Console and debug surfaces.
        CorvelTerminalSurface::install();
    }

    void cleanupTestCase()
    {
        CorvelWorkspaceSubsystems::installed().terminals = {};
        CorvelWorkspaceSubsystems::installed().console = {};
        CorvelHelperProgramProcess::stop(m_helper);
    }

    void quitLeavesNoShell()
    {
        // A coordinator of its own: the application's may be terminating already.
        CorvelTerminationCoordinator coordinator;
        const qint64 helper = m_helper.processId();
        // What the sessions run: not the helper's own watcher of its sessions
        // (it lives as long as the helper), nor a zombie not yet reaped (it
        // has ended; its command line is empty).
        const auto below = [helper] {
            return CorvelProcessTree::processesBelow(helper, [](const QByteArray& line) {
                return !line.isEmpty() && !line.split('\0').contains("--session-warden");
            });
        };
        QVERIFY(below().isEmpty());

        const QuitTestWindow first(false);
        const QuitTestWindow second(false);
        QVERIFY(first.window && second.window);
        for (const QuitTestWindow* shown : {&first, &second}) {
            QTRY_VERIFY_WITH_TIMEOUT(shown->window->model().helper().helperAvailable, 15000);
        }
        first.window->model().terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        first.window->model().terminals().startTerminalSession(CorvelResultsSurface::console, false);
        second.window->model().terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
        // Three shells, and the console's interpreter in its shell.
        const auto consoleInterpreter = [helper] {
            return CorvelProcessTree::processesBelow(helper, [](const QByteArray& line) {
                const QList<QByteArray> arguments = line.split('\0');
                return arguments.contains("-i") && arguments.first().contains("python");
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!consoleInterpreter().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(below().size() >= 4, 15000);
        const QList<qint64> shells = below();

        // Once the process would end, nothing of it runs any more: the wait
        // for the shells to go turns no event loop.
        QList<qint64> left = shells;
        bool ended = false;
        coordinator.setExit([&] {
            ended = true;
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired()) {
                left.removeIf([](qint64 pid) { return !CorvelProcessTree::runs(pid); });
                if (left.isEmpty())
                    break;
                QThread::msleep(20);
            }
        });
        coordinator.requestQuit();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 of %2 processes left").arg(left.size()).arg(shells.size())));
        QStringList after;
        for (const qint64 pid : below()) {
            const std::optional<QByteArray> arguments = CorvelProcessTree::commandLine(pid);
            after.append(arguments ? QString::fromLocal8Bit(QByteArray(*arguments).replace('\0', ' '))
                                   : QString::number(pid));
        }
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QStringLiteral("; "))));
    }

private:
    QProcess m_helper;
};

// After the event loop has ended, the work still waiting on Corvel Helper
// ends: its coroutine runs to its end (its frame freed) within the call,
// and what it asks afterwards is refused at once, with no new connection.
class TestWorkInFlightAtQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helperRequestsUnderWayEnd()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });  // never answers
        CorvelExternalHelperClient client(fake.socketPath());
        struct Counted {
            int* ends;
            ~Counted() { ++*ends; }
        };
        int ends = 0;
        std::optional<bool> answeredAfter;
        // Parameters, not captures: the coroutine outlives the lambda object.
        QCoro::Task<> asking = [](CorvelExternalHelperClient* helper, int* ends, std::optional<bool>* after) -> QCoro::Task<> {
            const Counted counted{ends};
            auto first = helper->fetchStatus();
            co_await first;
            auto second = helper->fetchStatus();
            const auto status = co_await second;
            *after = status.has_value();
        }(&client, &ends, &answeredAfter);
        QVERIFY(fake.waitForRequests(1));
        QCOMPARE(ends, 0);

        CorvelTerminationCoordinator::endWorkInFlight(client);
        QCOMPARE(ends, 1);
        QVERIFY(asking.isReady());
        QCOMPARE(answeredAfter, std::optional<bool>(false));
        QCOMPARE(fake.connectionCount(), 1);
        QCOMPARE(fake.received().size(), 1);
        QCOMPARE(client.transport().pendingRequestCount(), 0);
    }
};

CORVEL_TEST_CLASS(TestTermination)
CORVEL_TEST_CLASS(TestQuitEndsHelperSessions)
CORVEL_TEST_CLASS(TestWorkInFlightAtQuit)
#include "tst_termination.moc"
