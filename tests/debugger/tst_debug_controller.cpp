// The debug controller on its own, over a window of stand-ins and a fake
// visual session: when it tells its observers where the debugger stands,
// and how it reads pdb's stop reports.
#include "CorvelDebugController.h"
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// A window without a selected file whose debug surface has a pdb shell
// only once `pdbSession` is set.
struct ControllerFixture {
    ControllerFixture()
    {
        // The raw pointer is taken before the move, because `owned` is null afterwards. From then
        // on the controller owns the fake, and the tests reach it through `session` to play its
        // callbacks.
        auto owned = std::make_unique<FakeDebugSession>();
        session = owned.get();
        controller.setSession(std::move(owned));
    }

    // Declared ahead of the controller because the controller's window reads it through `this`: it
    // is built before the controller and destroyed after it.
    std::optional<QString> pdbSession;
    // The callbacks are matched by position. The second returns no URL, so the "start" step finds
    // no selected file. The one returning `pdbSession` reads the field at each call, so a step can
    // switch the shell on halfway through a test.
    CorvelDebugController controller{CorvelDebugController::Window{
        [] { return QUrl::fromLocalFile(u"/p"_s); },
        [] { return std::optional<QUrl>(); },
        [] { return std::optional<CorvelConfiguredExecution>(); },
        [] { return std::optional<CorvelProjectNeed>(); },
        [] { return true; },
        [](const QUrl&, qint64) {},
        [](std::function<void(const QString&)>) {},
        [](const QString&) {},
        [](const CorvelConfiguredExecution&, const QString&) {},
        [](const CorvelConfiguredExecution&, const QString&) {},
        [](const std::optional<QString>&) {},
        [this] { return pdbSession; },
        [] { return false; },
        [](const QByteArray&, const QString&) {},
    }};
    FakeDebugSession* session = nullptr;
};

}  // namespace

class TestDebugController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The gutter, menus, toolbar, editors and the debug surface refresh on
    // every `changed`: it fires once per real move of the debugger, never
    // for a command or a report that leaves it where it stands.
    void changesOnlyWhenTheStateChanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing") << QStringList{} << 0;
        QTest::newRow("a visual stop") << QStringList{u"stop a"_s} << 1;
        QTest::newRow("the same stop twice") << QStringList{u"stop a"_s, u"stop a"_s} << 1;
        QTest::newRow("a stop elsewhere") << QStringList{u"stop a"_s, u"stop b"_s} << 2;
        QTest::newRow("leaving a stop") << QStringList{u"stop a"_s, u"leave"_s} << 2;
        QTest::newRow("leaving without a stop") << QStringList{u"leave"_s} << 0;
        // The stop counts once and `next` counts again, because the program moves on and the old
        // location no longer holds: 1 + 1 = 2. In the row below there is no location to drop, so
        // the same command counts 0.
        QTest::newRow("pdb steps from a stop") << QStringList{u"pdb"_s, u"stop a"_s, u"next"_s} << 2;
        QTest::newRow("pdb steps without a stop") << QStringList{u"pdb"_s, u"next"_s} << 0;
        QTest::newRow("pdb prints at a stop") << QStringList{u"pdb"_s, u"stop a"_s, u"print"_s} << 1;
        // Here the visual session is paused and there is no pdb shell: `next` leaves the shown
        // location alone, so only the stop counts.
        QTest::newRow("the visual session steps") << QStringList{u"paused"_s, u"stop a"_s, u"next"_s} << 1;
        QTest::newRow("a pdb report") << QStringList{u"report"_s} << 1;
        QTest::newRow("the same pdb report twice") << QStringList{u"report"_s, u"report"_s} << 1;
        QTest::newRow("pdb output without a report") << QStringList{u"output"_s} << 0;
        QTest::newRow("Debug without a file") << QStringList{u"start"_s} << 0;
        QTest::newRow("breakpoints changed") << QStringList{u"stop a"_s, u"breakpoints"_s} << 1;
    }

    void changesOnlyWhenTheStateChanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, changes);
        ControllerFixture fixture;
        CorvelDebugController& controller = fixture.controller;
        const CorvelDebugLocation a{QUrl::fromLocalFile(u"/p/a.py"_s), 3};
        const CorvelDebugLocation b{QUrl::fromLocalFile(u"/p/b.py"_s), 7};
        // Attached after the fixture is built, so nothing emitted while the session is being set
        // is counted.
        QSignalSpy changed(&controller, &CorvelDebugController::changed);
        for (const QString& step : steps) {
            if (step == u"stop a"_s) {
                fixture.session->onLocationChange(a);
            } else if (step == u"stop b"_s) {
                fixture.session->onLocationChange(b);
            } else if (step == u"leave"_s) {
                fixture.session->onLocationChange(std::nullopt);
            } else if (step == u"pdb"_s) {
                fixture.pdbSession = u"pdb-1"_s;
            } else if (step == u"paused"_s) {
                fixture.session->current = CorvelWorkspaceDebugSession::State::paused;
            } else if (step == u"next"_s) {
                controller.sendCommand(u"next"_s);
            } else if (step == u"print"_s) {
                controller.sendCommand(u"p x"_s);
            } else if (step == u"report"_s) {
                controller.trackDebugLocation(u"> a.py(3)<module>()\r\n-> x = 1\r\n(Pdb) "_s);
            } else if (step == u"output"_s) {
                controller.trackDebugLocation(u"1\r\n(Pdb) "_s);
            } else if (step == u"start"_s) {
                controller.start();
            } else {
                // Any word not matched above lands here, not just "breakpoints", so a new step
                // word needs its own branch before this one.
                controller.updateBreakpoints({}, QUrl::fromLocalFile(u"/p/a.py"_s));
            }
        }
        // No event loop runs between the steps and this count, so it sees only signals emitted
        // directly within the calls.
        QCOMPARE(changed.count(), changes);
    }

    // pdb's "> file(line)" reports in the debug surface's output.
    void debugReports_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");
        QTest::newRow("absolute") << QStringList{"> /tmp/a.py(12)<module>()\r\n-> x = 1\r\n(Pdb) "} << "/tmp/a.py" << 12;
        QTest::newRow("relative") << QStringList{"> src/b.py(3)f()\n"} << "/project/src/b.py" << 3;
        // An empty path means that no location is expected, and the line of such a row is not
        // compared. `<string>` has the shape of a report but is not a file to open.
        QTest::newRow("pseudo-file") << QStringList{"> <string>(1)<module>()\n"} << "" << 0;
        QTest::newRow("last of two") << QStringList{"> /a.py(1)f()\n> /b.py(2)g()\n"} << "/b.py" << 2;
        QTest::newRow("split report") << QStringList{"> /tmp/a", ".py(7)<module>()\r"} << "/tmp/a.py" << 7;
        QTest::newRow("lone carriage returns") << QStringList{"(Pdb) \r> /c.py(9)h()\r-> pass\r"} << "/c.py" << 9;
        QTest::newRow("not at a line start") << QStringList{"x > /a.py(1)f()\n"} << "" << 0;
        QTest::newRow("no report") << QStringList{"(Pdb) where\n"} << "" << 0;
    }
    void debugReports()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QString, path);
        QFETCH(int, line);
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/project"));
        QString tail;
        std::optional<CorvelDebugLocation> location;
        for (const QString& chunk : chunks) {
            // The same `tail` goes into each call and carries unfinished text over to the next.
            // Only the last result is kept, so a row's report must be complete by its last chunk.
            location = CorvelDebugController::readPdbReport(tail, chunk, project);
        }
        if (path.isEmpty()) {
            QVERIFY(!location);
        } else {
            QVERIFY(location);
            QCOMPARE(location->url, QUrl::fromLocalFile(path));
            QCOMPARE(location->line, line);
        }
    }

    void debugTailIsCut()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/p"));
        QString tail;
        // Must be at least as long as the limit for the sum below to hold: the old text is held to
        // the limit and the new chunk comes on top, so one more character gives limit + 1.
        CorvelDebugController::readPdbReport(tail, QString(5000, QLatin1Char('a')), project);
        CorvelDebugController::readPdbReport(tail, QStringLiteral("b"), project);
        QCOMPARE(tail.size(), CorvelDebugController::pdbReportTailLimit + 1);
    }
};

CORVEL_TEST_CLASS(TestDebugController)
#include "tst_debug_controller.moc"
