// The application's Tester Tickets window holds the conversations view: it
// loads while shown, and closing hides the window and stops the loads
// without destroying the view.
#include "CorvelTest.h"
#include "CorvelUserFeedbackWindowController.h"
#include "TevraTesterViews.h"

#include <QTest>

class TestTesterWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticketsWindowHoldsTheView()
    {
        installTevraTesterView();
        CorvelTesterWindowController::showShared();
        CorvelTesterWindowController& window = CorvelTesterWindowController::shared();
        auto* view = qobject_cast<TevraTesterView*>(window.contentView());
        QVERIFY(view);
        QTRY_VERIFY(window.isVisible());
        QVERIFY(view->model()->isLoadLoopRunning());
        // The shared client is not configured in tests: the list says so.
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->loadError(),
                                  std::optional<QString>(QStringLiteral("This build of Corvel has no tester service, so tester tickets cannot be sent or read.")), 10000);
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!view->model()->isLoadLoopRunning());
        CorvelTesterWindowController::showShared();
        QCOMPARE(window.contentView(), view);
        QTRY_VERIFY(view->model()->isLoadLoopRunning());
        window.close();
    }
};

CORVEL_TEST_CLASS(TestTesterWindow)

#include "tst_tester_window.moc"
