// The tab bar, the status bar and the window actions in the running
// project window, over a real temporary project and the real editor.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelCentralLayout.h"
#include "CorvelGitController.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeStatusBar.h"
#include "CorvelNativeTabBar.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectPanel.h"
#include "CorvelWorkspacePanelSurface.h"
#include "CorvelWorkspaceWindow.h"

#include <QAction>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

class TestWindowChrome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void barsFollowTheEditor()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/main.py"), "def f():\n\treturn 1\n");
        writeFile(root + QStringLiteral("/README.MD"), "# Notes\n");
        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.setExternalChangeCheckInterval(3600 * 1000);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // Both bars sit in the window's slots.
        QVERIFY(window.view()->centralLayout()->editorColumn()->isAncestorOf(window.tabBar()));
        QVERIFY(window.view()->statusBarSlot()->isAncestorOf(window.nativeStatusBar()));
        // The project status strip stands above the status bar, 34 pixels high.
        auto* strip = window.view()->statusBarSlot()->findChild<QWidget*>(QStringLiteral("projectStatusController"));
        QVERIFY(strip);
        QCOMPARE(strip->height(), 34);
        QVERIFY(strip->mapTo(&window, QPoint()).y() < window.nativeStatusBar()->mapTo(&window, QPoint()).y());

        window.model().openFile(QUrl::fromLocalFile(root + QStringLiteral("/README.MD")));
        window.model().openFile(QUrl::fromLocalFile(root + QStringLiteral("/main.py")));
        CorvelNativeCodeTextView* text = window.editor()->textView();
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("def f():\n\treturn 1\n"));
        QTRY_COMPARE(window.tabBar()->tabWidgets().size(), 2);
        // The window may have opened main.py first itself.
        const auto& tabs = window.tabBar()->shown().tabs;
        const int main = tabs.at(0).title == QStringLiteral("main.py") ? 0 : 1;
        QCOMPARE(tabs.at(main).title, QStringLiteral("main.py"));
        QVERIFY(tabs.at(main).selected);

        // The caret and the file's indentation reach the status bar.
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(12);
        text->setTextCursor(cursor);
        QTRY_COMPARE(window.nativeStatusBar()->caretButton()->text(), QStringLiteral("2:4"));
        QTest::keyClicks(text, QStringLiteral("x"));
        QTRY_COMPARE(window.nativeStatusBar()->statusButton()->text(), QStringLiteral("main.py — modified"));
        QTRY_VERIFY(window.tabBar()->shown().tabs.at(main).dirtyMark);

        // Further keys leave the project panel's rows alone (its unsaved
        // mark is already drawn); a repaint there repaints the cards behind.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QWidget* rows = window.navigator()->listView()->viewport();
        QTRY_VERIFY(rows->isVisible());
        // The tree and its Git marks have come in: under load they may land
        // late and redraw the rows while the keys are counted.
        QTRY_VERIFY_WITH_TIMEOUT(!window.model().isTreeReloading() &&
                                     !window.model().git().state().gitStatusRefreshing,
                                 15000);
        // The repaint for the unsaved mark is drawn before counting.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        rows->installEventFilter(&counter);
        const int revision = window.model().editor().editorRevision;
        QTest::keyClicks(text, QStringLiteral("yz"));
        QTRY_VERIFY(window.model().editor().editorRevision >= revision + 2);
        // Whatever the keys asked to be drawn is drawn now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
        QVERIFY(!window.tabBar()->shown().tabs.at(1 - main).dirtyMark);
        QCOMPARE(window.nativeStatusBar()->environmentButton()->text(), QStringLiteral("Embedded [3.11]"));

        // The window carries its actions beside Run, Stop and Save.
        for (const char* name : {"tearDown", "cancelUnsavedChanges", "saveFile", "showGitLog", "cloneRepository"}) {
            QVERIFY2(window.findChild<QAction*>(QString::fromLatin1(name)), name);
        }
        QCOMPARE(window.stopAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    }
};

CORVEL_TEST_CLASS(TestWindowChrome)
#include "tst_window_chrome.moc"
