// The project window over a real temporary project folder.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelApplicationLaunch.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectNavigator.h"
#include "CorvelRunSurface.h"
#include "CorvelWorkspaceRunner.h"
#include "CorvelWorkspaceWindow.h"

#include <QAction>
#include <QPlainTextEdit>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItemIterator>

namespace {

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// A style that says whether one click activates an item.
class SingleClickStyle : public QProxyStyle {
public:
    explicit SingleClickStyle(bool activates) : m_activates(activates) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick) {
            return m_activates;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    bool m_activates;
};

}  // namespace

class TestWorkspaceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigatorShowsTheProjectAndOpensFiles()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/main.py"), "print('hi')\n");
        writeFile(root + QStringLiteral("/pkg/util.py"), "X = 1\n");

        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.show();
        CorvelProjectNavigator* navigator = window.navigator();
        QTRY_VERIFY(findItem(navigator, QStringLiteral("util.py")) != nullptr);
        QVERIFY(findItem(navigator, QStringLiteral("pkg")) != nullptr);

        QTreeWidgetItem* util = findItem(navigator, QStringLiteral("util.py"));
        navigator->scrollToItem(util);
        QTest::mouseClick(navigator->viewport(), Qt::LeftButton, {}, navigator->visualItemRect(util).center());
        QTRY_COMPARE(window.model().selectedFileURL().value_or(QUrl()),
                     QUrl::fromLocalFile(root + QStringLiteral("/pkg/util.py")));
        QTRY_VERIFY(window.windowTitle().contains(QStringLiteral("util.py")));

        // A click asks for the file once, whether or not the style itself
        // activates items on a single click.
        for (const bool styleActivates : {false, true}) {
            SingleClickStyle* style = new SingleClickStyle(styleActivates);
            style->setParent(navigator);
            navigator->setStyle(style);
            QSignalSpy activated(navigator, &QTreeWidget::itemActivated);
            QTest::mouseClick(navigator->viewport(), Qt::LeftButton, {}, navigator->visualItemRect(util).center());
            QCOMPARE(activated.count(), 1);
        }

        // A file made outside shows up after the folder is read again.
        writeFile(root + QStringLiteral("/added.py"), "");
        window.model().applicationDidBecomeActive();
        QTRY_VERIFY(findItem(navigator, QStringLiteral("added.py")) != nullptr);
    }

    // The selected file shows in the editor, and Run shows its output in
    // the run surface below it.
    void runShowsTheScriptsOutput()
    {
        CorvelWorkspaceRunner::install();
        QVERIFY(CorvelProjectLaunch::prepare());
        CorvelApplicationLaunch::startEmbeddedInterpreter();
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/main.py"), "print('hello from corvel')\n");

        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.show();
        window.model().openFile(QUrl::fromLocalFile(root + QStringLiteral("/main.py")));
        QTRY_VERIFY(window.editor()->textView()->toPlainText().contains(QStringLiteral("hello from corvel")));
        QTRY_VERIFY(window.runAction()->isEnabled());
        window.runAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            window.runSurface()->outputView()->toPlainText().contains(QStringLiteral("hello from corvel")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.stopAction()->isEnabled(), 30000);
        // A picture of the window for a person to look at, when asked for.
        if (const QByteArray shot = qgetenv("CORVEL_APP_SHOT"); !shot.isEmpty())
            QVERIFY(window.grab().save(QString::fromLocal8Bit(shot)));
    }
};

CORVEL_TEST_CLASS(TestWorkspaceWindow)
#include "tst_workspace_window.moc"
