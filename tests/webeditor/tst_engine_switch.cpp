// The editor-engine choice: every dirty window saved first, a failing save
// keeping the engine, and a project window rebuilding its editor column.
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelEditorBridgeError.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelEditorEngineSwitch.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceWindow.h"

#include <QSignalSpy>
#include <QTest>

class TestEngineSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::ace);
        CorvelUserDefaults::standard().remove(CorvelEditorEngineSwitch::kDefaultsKey);
    }
    void cleanup() { CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native); }

    void savesEveryDirtyWindowThenSwitches()
    {
        WorkspaceFixture fixture;
        ShownFile first = showFile(fixture, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 2\n"));
        ShownFile second = showFile(fixture, QStringLiteral("b.py"), "b = 1\n", QStringLiteral("b = 2\n"));
        CorvelWorkspaceRegistry::shared().activate(first.model.get());
        CorvelWorkspaceRegistry::shared().activate(second.model.get());
        QVERIFY(first.model->isDirty());
        QVERIFY(second.model->isDirty());
        QSignalSpy changed(&CorvelEditorEngineManager::shared(), &CorvelEditorEngineManager::selectedEngineChanged);
        CorvelEditorEngineSwitch& engines = CorvelEditorEngineSwitch::shared();
        engines.select(CorvelEditorEngine::native);
        QVERIFY(engines.isSwitching());
        // A request meanwhile is dropped, even one going back.
        engines.select(CorvelEditorEngine::ace);
        QTRY_VERIFY_WITH_TIMEOUT(!engines.isSwitching(), 10000);
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a = 2\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), QByteArray("b = 2\n"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::native);
        QCOMPARE(CorvelUserDefaults::standard().string(CorvelEditorEngineSwitch::kDefaultsKey),
                 std::optional<QString>(QStringLiteral("native")));
    }

    void failingSaveKeepsTheEngine()
    {
        WorkspaceFixture fixture;
        ShownFile first = showFile(fixture, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 2\n"));
        ShownFile second = showFile(fixture, QStringLiteral("b.py"), "b = 1\n", QStringLiteral("b = 2\n"));
        CorvelWorkspaceRegistry::shared().activate(first.model.get());
        CorvelWorkspaceRegistry::shared().activate(second.model.get());
        // The second window's editor cannot hand over its text: its save fails.
        second.editor->contentError = CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError();
        CorvelEditorEngineSwitch& engines = CorvelEditorEngineSwitch::shared();
        engines.select(CorvelEditorEngine::native);
        QTRY_VERIFY_WITH_TIMEOUT(!engines.isSwitching(), 10000);
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a = 2\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), QByteArray("b = 1\n"));
        QVERIFY(second.model->isDirty());
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::ace);
        QVERIFY(!CorvelUserDefaults::standard().string(CorvelEditorEngineSwitch::kDefaultsKey));
    }

    void windowRebuildsItsEditorColumn()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        CorvelWorkspaceWindow window(fixture.projectURL());
        QVERIFY(window.webEditor());
        QVERIFY(!window.editor());
        QCOMPARE(window.model().editorBridge().activeEngine(), CorvelEditorEngine::ace);
        CorvelEditorEngineSwitch::shared().select(CorvelEditorEngine::native);
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelEditorEngineSwitch::shared().isSwitching(), 10000);
        QVERIFY(window.editor());
        QVERIFY(!window.webEditor());
        QCOMPARE(window.model().editorBridge().activeEngine(), CorvelEditorEngine::native);
        QVERIFY(window.findChild<CorvelNativeTextEditor*>());
        QVERIFY(!window.findChild<CorvelACEWebView*>());
        window.closeWithoutAsking();
    }
};

CORVEL_TEST_CLASS(TestEngineSwitch)
#include "tst_engine_switch.moc"
