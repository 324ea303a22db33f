// The helper set-up controller of a project window: what each sequence of
// present, presentRequiring and dismiss leaves, and that `changed` fires
// once per real change only (the window's sheet host opens and closes the
// sheet on it).
#include "CorvelTest.h"

#include "CorvelHelperSetupController.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSetupController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actions_data()
    {
        // Each step: "present", "dismiss" or a version to present requiring.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("presented");
        QTest::addColumn<QString>("requiredVersion");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing asked") << QStringList{} << false << u"0.3.7"_s << 0;
        QTest::newRow("presented") << QStringList{u"present"_s} << true << u"0.3.7"_s << 1;
        QTest::newRow("presented twice") << QStringList{u"present"_s, u"present"_s} << true << u"0.3.7"_s << 1;
        QTest::newRow("newer helper") << QStringList{u"0.5.0"_s} << true << u"0.5.0"_s << 1;
        QTest::newRow("newer helper twice") << QStringList{u"0.5.0"_s, u"0.5.0"_s} << true << u"0.5.0"_s << 1;
        // A plain presentation keeps the newer version a feature asked for.
        QTest::newRow("newer helper, then presented")
            << QStringList{u"0.5.0"_s, u"present"_s} << true << u"0.5.0"_s << 1;
        QTest::newRow("presented, then newer helper")
            << QStringList{u"present"_s, u"0.5.0"_s} << true << u"0.5.0"_s << 2;
        // The sheet closed: the next one asks for the default again.
        QTest::newRow("newer helper, dismissed")
            << QStringList{u"0.5.0"_s, u"dismiss"_s} << false << u"0.3.7"_s << 2;
        QTest::newRow("dismissed, presented again")
            << QStringList{u"0.5.0"_s, u"dismiss"_s, u"present"_s} << true << u"0.3.7"_s << 3;
        QTest::newRow("dismissed when not presented") << QStringList{u"dismiss"_s} << false << u"0.3.7"_s << 0;
    }

    void actions()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, presented);
        QFETCH(QString, requiredVersion);
        QFETCH(int, changes);
        CorvelHelperSetupController controller;
        QSignalSpy changed(&controller, &CorvelHelperSetupController::changed);
        for (const QString& step : steps) {
            if (step == u"present"_s) {
                controller.present();
            } else if (step == u"dismiss"_s) {
                controller.dismiss();
            } else {
                controller.presentRequiring(step);
            }
        }
        QCOMPARE(controller.state().presented, presented);
        QCOMPARE(controller.state().requiredVersion, requiredVersion);
        QCOMPARE(changed.count(), changes);
    }
};

CORVEL_TEST_CLASS(TestSetupController)
#include "tst_setup_controller.moc"
