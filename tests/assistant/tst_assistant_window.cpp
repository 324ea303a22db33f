// The assistant in a running project window: the right column shows the
// panel, an agent reply with two edit blocks leaves the files untouched and
// offers "Review 2 changes"; Apply writes both with their versions in Local
// History, two log lines and the outcome on the reply; a rejected review
// writes nothing. The banner's and the review sheet's pictures in docs/
// are the end-to-end suite's, of the real window.
#include "CorvelTest.h"

#include "AssistantTestSupport.h"
#include "CorvelAssistantReviewSheet.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelDarkAppearance.h"
#include "CorvelNativeAssistantView.h"
#include "CorvelWorkspaceWindow.h"
#include "WorkspaceTestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestAssistantWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        CorvelNativeAssistantView::install();
        m_appearance = std::make_unique<DarkAppearance>();
    }
    void cleanupTestCase() { m_appearance.reset(); }

    // The whole road in a project window: the agent proposes two files,
    // nothing is written, the banner offers the review, and Apply writes
    // both with their versions kept and the log written; then a second
    // proposal is rejected and writes nothing.
    void agentEditsInTheProjectWindow()
    {
        WorkspaceFixture fixture;
        fixture.write("app/util.py", "def f():\n    return 1\n");
        ScriptedProviders providers;
        providers.script->replies = {
            {{QStringLiteral("```corvel-tool\n{\"tool\":\"read_files\",\"paths\":[\"app/util.py\"]}\n```")}, std::nullopt, false},
            {{QStringLiteral("I change `f` and add a test.\n```corvel-edit:app/util.py\ndef f():\n    return 2\n```\n"
                             "```corvel-edit:app/test_util.py\nfrom app.util import f\n\n\ndef test_f():\n    assert f() == 2\n```\n")},
             std::nullopt,
             false},
        };
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.resize(1200, 800);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeWorkspaceModel& workspace = window.model();
        workspace.showRightColumnSurface(CorvelRightColumnSurface::assistant);
        CorvelNativeAssistantView* panel = nullptr;
        QTRY_VERIFY((panel = window.findChild<CorvelNativeAssistantView*>()) != nullptr);
        QTRY_VERIFY(panel->isVisible());
        CorvelNativeAssistantModel& model = panel->model();
        waitIdle(model);
        // Its picture in docs/ is the end-to-end suite's, of the real window.

        model.setMode(CorvelAssistantMode::agent);
        QTest::keyClicks(panel->promptField(), QStringLiteral("Make f return 2 in app/util.py"));
        QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
        waitIdle(model);
        QCOMPARE(fixture.read("app/util.py"), QByteArray("def f():\n    return 1\n"));
        QVERIFY(!QFileInfo::exists(fixture.path("app/test_util.py")));
        QTRY_VERIFY(panel->reviewBanner()->isVisible());
        const auto bannerLabels = panel->reviewBanner()->findChildren<QLabel*>();
        QVERIFY(std::any_of(bannerLabels.cbegin(), bannerLabels.cend(),
                            [](QLabel* l) { return l->text() == u"Review 2 changes"; }));

        QTest::mouseClick(panel->reviewBanner(), Qt::LeftButton);
        CorvelAssistantReviewSheet* sheet = panel->reviewSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->texts().title, QStringLiteral("Review AI Project Edits"));
        QVERIFY(sheet->texts().warning);  // the test file was not named
        QVERIFY(sheet->texts().message.contains(QStringLiteral("These files were not named in your request: app/test_util.py.")));
        QVERIFY(sheet->applyButton()->isDefault());
        QCOMPARE(sheet->diffView()->size(), QSize(760, 420));
        QCOMPARE(sheet->diffView()->lineWrapMode(), QPlainTextEdit::NoWrap);
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        waitIdle(model);
        QTRY_VERIFY(model.pendingEdits().isEmpty());
        QCOMPARE(fixture.read("app/util.py"), QByteArray("def f():\n    return 2\n"));
        QCOMPARE(fixture.read("app/test_util.py"), QByteArray("from app.util import f\n\n\ndef test_f():\n    assert f() == 2"));
        QCOMPARE(model.entries()[1].editOutcome, CorvelNativeAssistantModel::appliedOutcome);
        QCOMPARE(model.status(), QStringLiteral("Connected"));
        QVERIFY(!panel->reviewBanner()->isVisible());
        const auto versions = QCoro::waitFor(workspace.localHistoryStore().snapshots(fixture.url("app/util.py"), workspace.projectURL()));
        QVERIFY(versions && versions->size() == 1);
        QFile log(QelUrlUtility::appFolderURL->toLocalFile() + QStringLiteral("/AssistantActions.jsonl"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), 2);
        log.close();
        QTRY_VERIFY(workspace.tree().roots.size() > 0);

        // A second proposal, rejected by closing the sheet: nothing written.
        providers.script->replies = {
            {{QStringLiteral("```corvel-tool\n{\"tool\":\"read_files\",\"paths\":[\"app/util.py\"]}\n```")}, std::nullopt, false},
            {{QStringLiteral("```corvel-edit:app/util.py\ndef f():\n    return 3\n```\n")}, std::nullopt, false}};
        QTest::keyClicks(panel->promptField(), QStringLiteral("and 3 in app/util.py"));
        QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
        waitIdle(model);
        QCOMPARE(model.pendingEdits().size(), 1);
        QTest::mouseClick(panel->reviewBanner(), Qt::LeftButton);
        sheet = panel->reviewSheet();
        QVERIFY(sheet);
        sheet->close();
        QTRY_VERIFY(model.pendingEdits().isEmpty());
        QCOMPARE(model.entries()[3].editOutcome, CorvelNativeAssistantModel::rejectedOutcome);
        QCOMPARE(fixture.read("app/util.py"), QByteArray("def f():\n    return 2\n"));
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestAssistantWindow)
#include "tst_assistant_window.moc"
