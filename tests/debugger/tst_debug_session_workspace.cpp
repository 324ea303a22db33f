// The debugger a project window's workspace model gets at launch: found
// behind the model's debug-session seam, its places opened in the editor,
// its end reported to the Debug surface.
#include "CorvelDebugSessionModel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDebugSessionWorkspace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowModelUsesTheInstalledDebugger()
    {
        WorkspaceFixture fixture;
        fixture.write(u"util.py"_s, "def twice(x):\n    return x * 2\n");
        CorvelDebugSessionModel::install();
        auto model = fixture.makeModel();
        CorvelDebugSessionModel* debugger = CorvelDebugSessionModel::from(model->debugging().session());
        QVERIFY(debugger);
        QCOMPARE(debugger->statusMessage(), u"Debugger ready"_s);

        // Where the debugger stands becomes the window's debug location, and
        // the file opens there.
        debugger->reportLocation({1, u"twice"_s, fixture.path(u"util.py"_s), 2, 1});
        QCOMPARE(model->debugging().state().location, std::optional<CorvelDebugLocation>({fixture.url(u"util.py"_s), 2}));
        QTRY_COMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(u"util.py"_s)));
        debugger->clearPausedState();
        QVERIFY(!model->debugging().state().location);

        // A failed session's text reaches the Debug surface.
        debugger->failSession(u"Corvel Helper is not running"_s);
        QCOMPARE(fixture.terminals->endedDebugSessions,
                 (QList<std::optional<QString>>{u"Corvel Helper is not running"_s}));
    }
};

CORVEL_TEST_CLASS(TestDebugSessionWorkspace)
#include "tst_debug_session_workspace.moc"
