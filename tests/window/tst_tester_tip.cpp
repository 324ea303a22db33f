// The tester tickets tip across project windows and a restart.
#include "CorvelTest.h"

#include "WindowTestSupport.h"

#include "CorvelSplitter.h"
#include "CorvelSymbols.h"
#include "CorvelTestPixels.h"
#include "CorvelTesterTicketsTip.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>

class TestTesterTicketsTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dismissedEverywhereAndForLater()
    {
        WorkspaceFixture fixture;  // fresh user defaults
        const auto first = fixture.makeModel();
        const auto second = fixture.makeModel();
        CorvelNativeWorkspaceView one(*first);
        CorvelNativeWorkspaceView two(*second);
        for (CorvelNativeWorkspaceView* view : {&one, &two}) {
            view->resize(1000, 700);
            view->show();
            QVERIFY(CorvelTest::waitForWindowExposed(view));
        }
        CorvelTesterTicketsTip* tip = one.testerTicketsTip();
        QVERIFY(tip->isVisible());
        QVERIFY(two.testerTicketsTip()->isVisible());
        // 74 points from the trailing edge, 56 from the bottom, over the rest.
        QCOMPARE(tip->geometry().right() + 1, 1000 - 74);
        QCOMPARE(tip->geometry().bottom() + 1, 700 - 56);
        const QImage picture = one.grab().toImage();
        const QPoint inside = tip->geometry().topLeft() + QPoint(4, tip->height() / 2);
        QVERIFY(WindowTest::near(picture.pixelColor(inside), QColor::fromRgbF(1.0f, 0.48f, 0.06f)));
        // Above the right column's splitter, which crosses it.
        QWidget* splitter = one.rightColumnSplitter();
        const int crossing = splitter->mapTo(&one, splitter->rect().center()).x();
        QVERIFY(crossing > tip->geometry().left() && crossing < tip->geometry().right());
        QVERIFY(WindowTest::near(picture.pixelColor(crossing, tip->geometry().top() + 4), QColor::fromRgbF(1.0f, 0.48f, 0.06f)));
        // It follows its window's size.
        one.resize(900, 650);
        QCOMPARE(tip->geometry().right() + 1, 900 - 74);
        // Above the status strip and bar, whose texts it would cover.
        auto* bars = new QWidget;
        bars->setFixedHeight(60);
        one.statusBarSlot()->layout()->addWidget(bars);
        QTRY_VERIFY(bars->isVisible() && bars->mapTo(&one, QPoint(0, 0)).y() <= 650 - 60);
        QTRY_VERIFY(tip->geometry().bottom() < bars->mapTo(&one, QPoint(0, 0)).y());

        QTest::mouseClick(tip->gotItButton(), Qt::LeftButton);
        QTRY_VERIFY(!tip->isVisible());
        QTRY_VERIFY(!two.testerTicketsTip()->isVisible());
        QVERIFY(CorvelUserDefaults::standard().boolValue(QStringLiteral("Corvel.TesterTicketsTipDismissed")));

        // A window opened later, and the defaults read again as at a restart.
        CorvelUserDefaults::waitForPendingWrites();
        CorvelUserDefaults reread(CorvelUserDefaults::standard().filePath());
        QVERIFY(reread.boolValue(QStringLiteral("Corvel.TesterTicketsTipDismissed")));
        CorvelUserDefaults::standard().reload();
        CorvelNativeWorkspaceView later(*first);
        later.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&later));
        QVERIFY(!later.testerTicketsTip()->isVisible());
    }

    // The shadow darkens what lies just under the tip, and is drawn the same
    // once what lies beneath it has been repainted.
    void shadowBeneath()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.resize(1000, 700);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        CorvelTesterTicketsTip* tip = view.testerTicketsTip();
        const QPoint below(tip->geometry().center().x(), tip->geometry().bottom() + 6);
        const QPoint away(tip->geometry().center().x(), tip->geometry().top() - 60);
        const QImage first = view.grab().toImage();
        // On the dark canvas the shadow is faint, but there.
        QVERIFY(first.pixelColor(below).lightness() < first.pixelColor(away).lightness());
        view.update(QRect(below, QSize(40, 20)));
        QTest::qWait(0);
        const QImage second = view.grab().toImage();
        QCOMPARE(second.pixelColor(below), first.pixelColor(below));
    }

    // Drawing the tip's shadow leaves the window's hidden widgets as they
    // are: a menu not yet shown takes its size when it opens, not when the
    // tip is drawn (the window's menus each drew all their icons for it).
    void shadowLeavesHiddenWidgetsAlone()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.resize(1000, 700);
        auto* menu = new QMenu(&view);
        menu->addAction(QStringLiteral("One"));
        menu->resize(200, 100);
        const EventCount resizes(menu, QEvent::Resize);
        CorvelTesterTicketsTip* tip = view.testerTicketsTip();
        const EventCount paints(tip, QEvent::Paint);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        // The tip is drawn, with its shadow, on the frame after the first.
        QTRY_VERIFY(paints.count >= 1);
        QCOMPARE(resizes.count, 0);
        QVERIFY(!menu->isVisible());
    }

    void symbolsAreInTheTable()
    {
        for (const char* name : {"bubble.left.and.text.bubble.right.fill", "arrow.right"}) {
            QVERIFY2(CorvelSymbols::contains(QString::fromLatin1(name)), name);
        }
    }
};

CORVEL_TEST_CLASS(TestTesterTicketsTip)
#include "tst_tester_tip.moc"
