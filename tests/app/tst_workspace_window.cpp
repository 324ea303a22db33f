// The project window over a real temporary project folder.
#include "CorvelTest.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNavigator.h"
#include "CorvelWorkspaceWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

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

        // A file made outside shows up after the folder is read again.
        writeFile(root + QStringLiteral("/added.py"), "");
        window.model().applicationDidBecomeActive();
        QTRY_VERIFY(findItem(navigator, QStringLiteral("added.py")) != nullptr);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceWindow)
#include "tst_workspace_window.moc"
