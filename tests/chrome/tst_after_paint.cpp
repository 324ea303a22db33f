// Steps handed to the turn after a paint: what the paint shows goes on
// screen before the step takes the main thread.
#include "CorvelAfterFirstFrame.h"
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include <QHBoxLayout>
#include <QWidget>

class TestAfterPaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a paint of the widget or of what it holds runs the step, once,
    // and not within the paint itself.
    void afterTheWidgetsNextPaint()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* watched = new QWidget;
        auto* inside = new QWidget(watched);
        inside->setGeometry(0, 0, 20, 20);
        auto* beside = new QWidget;
        layout->addWidget(watched);
        layout->addWidget(beside);
        window.resize(300, 100);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        deliverQueuedEvents();

        int ran = 0;
        corvelAfterNextPaint(watched, [&ran] { ++ran; });
        beside->repaint();
        deliverQueuedEvents();
        QCOMPARE(ran, 0);
        inside->repaint();
        QCOMPARE(ran, 0);
        QTRY_COMPARE(ran, 1);
        watched->repaint();
        deliverQueuedEvents();
        QCOMPARE(ran, 1);
    }

    // A widget not shown has no paint to wait for; one that goes first
    // takes its step with it.
    void hiddenOrGone()
    {
        int ran = 0;
        QWidget hidden;
        corvelAfterNextPaint(&hidden, [&ran] { ++ran; });
        QTRY_COMPARE(ran, 1);

        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        auto* gone = new QWidget(&window);
        gone->show();
        corvelAfterNextPaint(gone, [&ran] { ++ran; });
        delete gone;
        window.repaint();
        deliverQueuedEvents();
        QCOMPARE(ran, 1);
    }
};

CORVEL_TEST_CLASS(TestAfterPaint)
#include "tst_after_paint.moc"
