// The run controller on its own, over a window of stand-ins: when it tells
// its observers, and the order of a stopped run's lines.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructure.h"
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// A controller whose window is an empty embedded project without a
// selected file or run actions.
struct ControllerFixture {
    ControllerFixture() : store(QUrl::fromLocalFile(folder.path()), false)
    {
        store.project.interpreterMode = CorvelInterpreterMode::embedded;
        controller = std::make_unique<CorvelRunController>(CorvelRunController::Window{
            [this] { return QUrl::fromLocalFile(folder.path()); },
            [this]() -> CorvelProjectStore& { return store; },
            [this]() -> const std::optional<CorvelProjectStructure>& { return structure; },
            [] { return std::optional<QUrl>(); },
            [] { return false; },
            [] { return u"Current File"_s; },
            [] { return false; },
            [] { return std::optional<QString>(); },
            [this](const QString& message) { errors.append(message); },
            []() -> QCoro::Task<> { co_return; },
            [] {},
            [] { return std::optional<CorvelProjectNeed>(); },
            [] { return std::shared_ptr<CorvelWorkspaceRunActions>(); },
            [] {},
        });
    }

    // The state of a run under way, as the Run action leaves it.
    void startRun()
    {
        CorvelRunControllerTestAccess::update(*controller, [](CorvelWorkspaceRunState& run) {
            run.output = u"Running main.py…\n"_s;
            run.isRunning = true;
            run.runningFileName = u"main.py"_s;
        });
    }

    QTemporaryDir folder;
    CorvelProjectStore store;
    std::optional<CorvelProjectStructure> structure;
    QStringList errors;
    std::unique_ptr<CorvelRunController> controller;
};

}  // namespace

class TestRunController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The Run surface, toolbar, menus and status bar refresh on every
    // `changed`: it fires once per real change, streamed output once per
    // turn of the event loop however many chunks came, and a stored
    // configuration taken as the active one always tells (the labels read
    // the store, which the state does not hold).
    void changesOnlyWhenTheStateChanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing") << QStringList{} << 0;
        QTest::newRow("soft wrap twice") << QStringList{u"wrap"_s, u"wrap"_s} << 1;
        QTest::newRow("input twice") << QStringList{u"input"_s, u"input"_s} << 1;
        QTest::newRow("clearing an empty output") << QStringList{u"clear"_s} << 0;
        QTest::newRow("current file twice") << QStringList{u"current file"_s, u"current file"_s} << 1;
        QTest::newRow("message twice") << QStringList{u"message"_s, u"message"_s} << 1;
        QTest::newRow("scroll to end twice") << QStringList{u"scroll"_s, u"scroll"_s} << 2;
        QTest::newRow("stored configuration twice") << QStringList{u"adopt"_s, u"adopt"_s} << 2;
        QTest::newRow("submit without a prompt") << QStringList{u"submit"_s} << 0;
        QTest::newRow("streamed chunks, one turn") << QStringList{u"stream"_s, u"turn"_s} << 1;
        QTest::newRow("streamed chunks, two turns")
            << QStringList{u"stream"_s, u"turn"_s, u"stream"_s, u"turn"_s} << 2;
        QTest::newRow("streamed chunks not yet told") << QStringList{u"stream"_s} << 0;
        QTest::newRow("a stale run's chunks") << QStringList{u"stale"_s, u"turn"_s} << 0;
    }

    void changesOnlyWhenTheStateChanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, changes);
        ControllerFixture fixture;
        CorvelRunController& controller = *fixture.controller;
        CorvelRunController::RunBoxes boxes;
        QSignalSpy changed(&controller, &CorvelRunController::changed);
        for (const QString& step : steps) {
            if (step == u"wrap"_s) {
                controller.setSoftWrapRunOutput(true);
            } else if (step == u"input"_s) {
                controller.setRunInput(u"42"_s);
            } else if (step == u"clear"_s) {
                controller.clearRunOutput();
            } else if (step == u"current file"_s) {
                controller.useCurrentSelectedFile();
            } else if (step == u"message"_s) {
                controller.showMessage(u"Select a Python file in the Project tree before running.\n"_s);
            } else if (step == u"scroll"_s) {
                controller.scrollOutputToEnd();
            } else if (step == u"adopt"_s) {
                controller.adoptStoredRunConfiguration();
            } else if (step == u"submit"_s) {
                controller.submitRunInput();
            } else if (step == u"stream"_s || step == u"stale"_s) {
                const QUuid generation = step == u"stream"_s ? controller.runGeneration() : QUuid::createUuid();
                for (int i = 0; i < 100; ++i) {
                    controller.receiveRunOutput(QString::number(i) + u'\n', false, generation, boxes);
                }
            } else {
                QCoreApplication::processEvents();
            }
        }
        QCOMPARE(changed.count(), changes);
    }

    // Stop splits what streamed first: the stop's line comes after every
    // line the run printed, also when the printed lines are capped, and the
    // ids run on without a gap.
    void stoppedRunEndsWithItsStopLine_data()
    {
        QTest::addColumn<int>("printed");
        QTest::addColumn<QString>("openLine");
        QTest::newRow("a few lines") << 3 << QString();
        QTest::newRow("an open last line") << 3 << u"partial"_s;
        QTest::newRow("more lines than are kept") << int(CorvelRunController::runSegmentLimit) + 500 << QString();
    }

    void stoppedRunEndsWithItsStopLine()
    {
        QFETCH(int, printed);
        QFETCH(QString, openLine);
        ControllerFixture fixture;
        CorvelRunController& controller = *fixture.controller;
        fixture.startRun();
        CorvelRunController::RunBoxes boxes;
        for (int i = 0; i < printed; ++i) {
            controller.receiveRunOutput(u"line "_s + QString::number(i) + u'\n', false, controller.runGeneration(),
                                        boxes);
        }
        if (!openLine.isEmpty()) {
            controller.receiveRunOutput(openLine, true, controller.runGeneration(), boxes);
        }
        const QUuid generation = controller.runGeneration();
        QCoro::waitFor(controller.stopRun());

        const CorvelWorkspaceRunState& run = controller.state();
        QVERIFY(!run.isRunning);
        QVERIFY(fixture.errors.isEmpty());
        QVERIFY(run.output.endsWith(u"\nProcess stopped.\n"_s));
        const qsizetype lines = printed + (openLine.isEmpty() ? 0 : 1) + 1;
        QCOMPARE(run.runSegments.size(), std::min<qsizetype>(lines, CorvelRunController::runSegmentLimit));
        QCOMPARE(run.runSegments.last(), (CorvelRunSegment{lines - 1, u"Process stopped."_s, false}));
        const CorvelRunSegment& beforeStop = run.runSegments.at(run.runSegments.size() - 2);
        QCOMPARE(beforeStop.text, openLine.isEmpty() ? u"line "_s + QString::number(printed - 1) : openLine);
        for (qsizetype i = 1; i < run.runSegments.size(); ++i) {
            QCOMPARE(run.runSegments.at(i).id, run.runSegments.at(i - 1).id + 1);
        }
        // Output of the stopped run that still arrives is dropped.
        controller.receiveRunOutput(u"late\n"_s, false, generation, boxes);
        QVERIFY(!controller.state().output.contains(u"late"_s));
    }
};

CORVEL_TEST_CLASS(TestRunController)
#include "tst_run_controller.moc"
