// The project settings sheet over a real project window, opened the way a
// person opens it: the toolbar's project menu.
#include "CorvelTest.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelToolbarMenus.h"
#include "CorvelWorkspaceWindow.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

class TestProjectSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectMenuOpensTheSheet()
    {
        QTemporaryDir dir;
        CorvelWorkspaceWindow window(QUrl::fromLocalFile(QDir(dir.path()).canonicalPath()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(window.model());
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [](const CorvelMenuRow& candidate) {
            return candidate.title == QStringLiteral("Project Settings…");
        });
        QVERIFY(row != rows.cend());
        row->action();

        QPointer<CorvelProjectSettingsSheet> sheet = window.view()->projectSettingsSheet()->current();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget()->window(), &window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(sheet->isLoading());
        QCOMPARE(window.model().project().projectSettingsInitialSection, CorvelProjectSettingsSection::interpreter);
        // No helper answers here: the snapshot comes without it.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 10000);
        QVERIFY(!window.model().project().projectSettingsSnapshot->helperAvailable);

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!window.model().project().projectSettingsPresented);
        QTRY_VERIFY(!sheet);
        QVERIFY(window.isVisible());
    }
};

CORVEL_TEST_CLASS(TestProjectSettingsWindow)
#include "tst_project_settings_window.moc"
