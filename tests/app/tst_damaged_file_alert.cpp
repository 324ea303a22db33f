// The alert that tells the user which stored file was set aside: one for the
// files set aside together, naming each and its copy, once.
#include "CorvelDamagedFileAlert.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Visible boxes with the alert's object name only: other message boxes don't count, nor does a
// closed alert that still awaits deletion.
QList<QMessageBox*> shownAlerts()
{
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() &&
                                                            box->objectName() == QLatin1String("CorvelDamagedFileAlert"))
            alerts.append(box);
    return alerts;
}

// Reads the whole file, then truncates it in place, so the start stays intact and the JSON breaks
// off midway. A failed QVERIFY leaves only this helper; the calling test runs on, though marked as
// failed.
void cutInHalf(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    QVERIFY(file.resize(bytes.size() / 2));
}

}  // namespace

class TestDamagedFileAlert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { CorvelDamagedFileAlert::install(); }

    // Two stores read damaged in one turn: one alert names both files and
    // their copies; reading them again tells nothing more.
    void oneAlertNamesEachFileOnce()
    {
        QTemporaryDir dir;
        const QStringList paths{dir.filePath(QStringLiteral("defaults.json")), dir.filePath(QStringLiteral("other.json"))};
        for (const QString& path : paths) {
            CorvelUserDefaults defaults(path);
            // Ten entries leave some whole ones in the first half of the file after the cut.
            for (int i = 0; i < 10; ++i)
                defaults.setValue(QStringLiteral("Corvel.Key%1").arg(i), QStringLiteral("value %1").arg(i));
        }
        // The files must be complete on disk before they are cut, or a late write could undo the
        // damage.
        CorvelUserDefaults::waitForPendingWrites();
        for (const QString& path : paths)
            cutInHalf(path);
        {
            // No events are processed between these two reads, so both reports fall into the same
            // turn.
            CorvelUserDefaults first(paths[0]);
            CorvelUserDefaults second(paths[1]);
            CorvelUserDefaults::waitForPendingWrites();
        }
        QTRY_COMPARE(shownAlerts().size(), 1);
        QPointer<QMessageBox> alert = shownAlerts().first();
        QCOMPARE(alert->text(), QStringLiteral("Corvel set damaged files aside"));
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*.json")}, QDir::Files);
        // Checked first because the loop below would pass on an empty list.
        QCOMPARE(copies.size(), 2);
        for (const QString& copy : copies)
            QVERIFY2(alert->informativeText().contains(copy), qPrintable(alert->informativeText()));
        QVERIFY(alert->informativeText().contains(QStringLiteral("“defaults.json” in ")));
        QVERIFY(alert->informativeText().contains(QStringLiteral("What could still be read was kept")));
        QVERIFY(!alert->isModal());
        alert->close();
        // The QPointer turns null once the closed alert is deleted, which takes further event
        // processing.
        QTRY_VERIFY(!alert);

        CorvelUserDefaults again(paths[0]);
        // Gives a queued alert the chance to show; without this the check below could pass too
        // early.
        QCoreApplication::processEvents();
        QVERIFY(shownAlerts().isEmpty());
    }
};

CORVEL_TEST_CLASS(TestDamagedFileAlert)
#include "tst_damaged_file_alert.moc"
