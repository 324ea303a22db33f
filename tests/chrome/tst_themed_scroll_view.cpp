// The themed scroll view: its thumb rule, and the thumbs it draws.
#include "ChromeTestSupport.h"
#include "CorvelTest.h"
#include "CorvelThemedScrollView.h"

#include <QScrollBar>

using Thumb = CorvelThemedScrollView::Thumb;
// Test columns hold their values as meta types, so the optional thumb has to be declared as one.
// The macro specialises a template of Qt's and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<Thumb>)

namespace {

// Content of a natural size that can change.
class Block : public QWidget {
public:
    explicit Block(QSize size) : m_size(size) {}
    void setNaturalSize(QSize size)
    {
        m_size = size;
        // A new size hint is not noticed by itself; this tells the surrounding layout to ask for
        // it again.
        updateGeometry();
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

Block* block(QSize size)
{
    return new Block(size);
}

// This translucent white is blended over the canvas wherever a thumb's pixel is expected.
const QColor kThumb = CorvelWhite::at(CorvelWhite::secondary * 0.72);

}  // namespace

class TestThemedScrollView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The length is viewport * viewport / content, at least 24. The offset is the scrolled share
    // of the way, times the room the thumb has left. `origin` is the content's position, so it
    // goes negative as the view scrolls.
    void thumbRule_data()
    {
        QTest::addColumn<qreal>("viewport");
        QTest::addColumn<qreal>("content");
        QTest::addColumn<qreal>("origin");
        QTest::addColumn<std::optional<Thumb>>("expected");
        QTest::newRow("content fits") << 100.0 << 80.0 << 0.0 << std::optional<Thumb>();
        // An excess of exactly one point still gives no thumb; the next row, at one and a half,
        // does.
        QTest::newRow("one point more") << 100.0 << 101.0 << 0.0 << std::optional<Thumb>();
        QTest::newRow("one and a half more") << 100.0 << 101.5 << 0.0
                                             << std::optional<Thumb>(Thumb{100 * (100 / 101.5), 0});
        QTest::newRow("four times the viewport") << 100.0 << 400.0 << 0.0 << std::optional<Thumb>(Thumb{25, 0});
        // The proportional length would be 100 * 100 / 10000 = 1, so the minimum of 24 applies.
        QTest::newRow("minimum length") << 100.0 << 10000.0 << 0.0 << std::optional<Thumb>(Thumb{24, 0});
        // Half of the 300 scrollable points are passed, and the thumb has 100 - 25 = 75 points to
        // move in: 37.5.
        QTest::newRow("half way") << 100.0 << 400.0 << -150.0 << std::optional<Thumb>(Thumb{25, 37.5});
        QTest::newRow("pulled past the top") << 100.0 << 400.0 << 40.0 << std::optional<Thumb>(Thumb{25, 0});
        QTest::newRow("at the end") << 100.0 << 400.0 << -300.0 << std::optional<Thumb>(Thumb{25, 75});
        // An origin of -380 is held to the end at -300, so the thumb does not leave the viewport.
        QTest::newRow("pulled past the end") << 100.0 << 400.0 << -380.0 << std::optional<Thumb>(Thumb{25, 75});
        // The 24-point minimum exceeds the viewport of 20, leaving -4 points of room; the offset
        // must stay 0 and not turn negative.
        QTest::newRow("viewport shorter than a thumb") << 20.0 << 400.0 << -200.0 << std::optional<Thumb>(Thumb{24, 0});
    }

    void thumbRule()
    {
        QFETCH(qreal, viewport);
        QFETCH(qreal, content);
        QFETCH(qreal, origin);
        QFETCH(std::optional<Thumb>, expected);
        const auto thumb = CorvelThemedScrollView::thumb(viewport, content, origin);
        QCOMPARE(thumb.has_value(), expected.has_value());
        if (thumb) {
            QVERIFY(qFuzzyCompare(thumb->length, expected->length));
            // qFuzzyCompare is relative and useless against zero, which many offsets are, so 1 is
            // added to both sides.
            QVERIFY(qFuzzyCompare(1 + thumb->offset, 1 + expected->offset));
        }
    }

    void drawsItsThumbAndNoScrollBars()
    {
        auto* view = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, block(QSize(50, 400)));
        ChromeTest::Host host(view, QSize(200, 100));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        // The bars stay hidden but still hold the scroll position, which the test sets through
        // them below.
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        // Along the axis it does not scroll the content takes the width.
        QCOMPARE(view->widget()->width(), 200);
        const QColor canvas = ChromeTest::ink().palette.canvas;
        const QColor thumb = ChromeTest::blended(canvas, kThumb);

        // 100 of 400 points: a 25-point thumb 3 points from the right edge.
        QCOMPARE(view->verticalThumbRect(), std::optional<QRectF>(QRectF(193, 0, 4, 25)));
        QImage picture = host.picture();
        // Three samples: inside the thumb, in the gap between it and the right edge, and in its
        // track further down.
        CHROME_VERIFY_COLOUR(picture.pixelColor(195, 12), thumb);
        CHROME_VERIFY_COLOUR(picture.pixelColor(198, 12), canvas);
        CHROME_VERIFY_COLOUR(picture.pixelColor(195, 90), canvas);

        // Scrolled to the end, the thumb sits at the bottom.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        // 400 points of content in a viewport of 100 leave 300 to scroll, and the thumb then
        // starts at 100 - 25 = 75.
        QCOMPARE(view->verticalScrollBar()->maximum(), 300);
        QCOMPARE(view->verticalThumbRect(), std::optional<QRectF>(QRectF(193, 75, 4, 25)));
        picture = host.picture();
        CHROME_VERIFY_COLOUR(picture.pixelColor(195, 90), thumb);
        CHROME_VERIFY_COLOUR(picture.pixelColor(195, 12), canvas);
        QVERIFY(!view->horizontalThumbRect());

        // Content that shrinks to fit takes its thumb away.
        static_cast<Block*>(view->widget())->setNaturalSize(QSize(50, 60));
        // The layout request is a posted event, so the thumb goes once events have run and not at
        // the call itself.
        QTRY_VERIFY_WITH_TIMEOUT(!view->verticalThumbRect(), 5000);
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(195, 12), canvas);
    }

    void horizontalOnlyNeverDrawsAVerticalThumb()
    {
        auto* view = new CorvelThemedScrollView(CorvelThemedScrollView::Horizontal, block(QSize(800, 900)));
        ChromeTest::Host host(view, QSize(200, 100));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QVERIFY(!view->verticalThumbRect());
        // The content would like 900 points of height, but across the scrolling axis it is given
        // the viewport's 100.
        QCOMPARE(view->widget()->height(), 100);
        // The length is 200 * 200 / 800 = 50, and the top is 100 - 3 - 4 = 93.
        QCOMPARE(view->horizontalThumbRect(), std::optional<QRectF>(QRectF(0, 93, 50, 4)));
        const QColor canvas = ChromeTest::ink().palette.canvas;
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(12, 95), ChromeTest::blended(canvas, kThumb));
    }

    void twoViewsKeepTheirOwnThumbs()
    {
        QWidget window;
        auto* first = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, block(QSize(50, 400)), &window);
        auto* second = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, block(QSize(50, 1000)), &window);
        first->setGeometry(0, 0, 100, 100);
        second->setGeometry(100, 0, 100, 100);
        window.resize(200, 100);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        const auto before = second->verticalThumbRect();
        // Without a thumb here, two empty values would compare equal at the end and prove nothing.
        QVERIFY(before);
        first->verticalScrollBar()->setValue(150);
        // 150 of 300 points is half way for the first view, while the second must not move with
        // it.
        QCOMPARE(first->verticalThumbRect()->top(), 37.5);
        QCOMPARE(second->verticalThumbRect(), before);
    }

    void thumbsTakeNoClicks()
    {
        auto* content = block(QSize(50, 400));
        auto* view = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, content);
        ChromeTest::Host host(view, QSize(200, 100));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        // Under the thumb lies the content.
        QCOMPARE(host.childAt(195, 12), content);
    }
};

CORVEL_TEST_CLASS(TestThemedScrollView)
#include "tst_themed_scroll_view.moc"
