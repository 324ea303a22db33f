// Paths handed to the running instance where nothing exists: nothing opens
// and the cannot-open alert names the path.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelShellLaunch.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

int projectWindowCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<CorvelWorkspaceWindow*>(widget) != nullptr;
    return count;
}

QList<QMessageBox*> visibleAlerts()
{
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            alerts.append(box);
    return alerts;
}

}  // namespace

class TestOpenPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMissingPathOpensNothingAndAlerts_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("name");
        // The parent folder exists: it must not be opened in the file's place.
        QTest::newRow("missing file in an existing folder") << QStringLiteral("main.py") << QStringLiteral("main.py");
        QTest::newRow("missing folder") << QStringLiteral("gone/deeper") << QStringLiteral("deeper");
        // Markup in a name is shown as it is.
        QTest::newRow("markup in the name") << QStringLiteral("<b>bold<b> &amp; co.py") << QStringLiteral("<b>bold<b> &amp; co.py");
    }

    void aMissingPathOpensNothingAndAlerts()
    {
        QFETCH(QString, relative);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        const QString path = root + QLatin1Char('/') + relative;
        const int windowsBefore = projectWindowCount();

        QVERIFY(!CorvelShellLaunch::openPath(path));

        QList<QMessageBox*> alerts;
        QTRY_VERIFY_WITH_TIMEOUT((alerts = visibleAlerts()).size() == 1, 5000);
        QPointer<QMessageBox> alert = alerts.first();
        QCOMPARE(alert->text(), QStringLiteral("Corvel could not open ") + name);
        QCOMPARE(alert->informativeText(), QStringLiteral("There is no file at ") + path + QStringLiteral("."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QVERIFY(alert->isModal());
        QCOMPARE(projectWindowCount(), windowsBefore);
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(alert.isNull());
    }

    // A first start's argument where nothing exists alerts too; a link and
    // an option do not.
    void aFirstStartsMissingArgumentAlerts()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).canonicalPath() + QStringLiteral("/missing.py");
        CorvelShellLaunch::openLinks({QStringLiteral("corvel"), QStringLiteral("--verbose"), path});
        QList<QMessageBox*> alerts;
        QTRY_VERIFY_WITH_TIMEOUT((alerts = visibleAlerts()).size() == 1, 5000);
        QPointer<QMessageBox> alert = alerts.first();
        QCOMPARE(alert->text(), QStringLiteral("Corvel could not open missing.py"));
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(alert.isNull());
    }
};

CORVEL_TEST_CLASS(TestOpenPath)
#include "tst_open_path.moc"
