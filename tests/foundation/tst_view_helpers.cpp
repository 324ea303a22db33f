// The application's view helpers: filling the parent, show/hide, the image tint, the root view.
#include "CorvelLogCapture.h"
#include "CorvelTest.h"

#include "CorvelViewUtil.h"
#include "KoLogger.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {


// Converts first, so that alpha is read the same way whatever format the tint returned. An image
// without pixels passes as well, which is why the caller compares the size separately.
bool allTransparent(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Widgets made with a parent are deleted by it, so the tests keep the parent on the stack and
// never delete the children. Layout and window changes may arrive through the event loop; hence
// the QTRY comparisons after a window is shown or resized.
class TestViewHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillSuperviewFollowsTheParent();
    void fillSuperviewStacksSiblings();
    void fillSuperviewWithoutParentLogs();
    void hideAndShow_data();
    void hideAndShow();
    void tintOfTransparentImage_data();
    void tintOfTransparentImage();
    void tintKeepsTheShape();
    void tintOfOpaqueImageAndHighDensity();
    void zvkViewIsARootView();
};

void TestViewHelpers::fillSuperviewFollowsTheParent()
{
    QWidget parent;
    parent.resize(320, 200);
    auto* child = new QLabel(QStringLiteral("child"), &parent);
    // Starts with a frame unlike the parent's, so the later match can only come from the fill.
    child->setGeometry(5, 5, 10, 10);

    CorvelLogCapture log;
    QVERIFY(CorvelView::util_fill_superview(child));
    parent.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&parent));
    QTRY_COMPARE(child->geometry(), parent.rect());

    // The fill is kept as the parent changes size, not a one-off copy of its frame.
    parent.resize(500, 120);
    QTRY_COMPARE(child->geometry(), QRect(0, 0, 500, 120));
    QVERIFY(log.messages(kolog_level::warning).isEmpty());
}

// Two children fill the same parent. The second call must neither fail nor make them share the
// space: both end with the full 240 by 160.
void TestViewHelpers::fillSuperviewStacksSiblings()
{
    QWidget parent;
    parent.resize(240, 160);
    auto* back = new QWidget(&parent);
    auto* front = new QWidget(&parent);
    QVERIFY(CorvelView::util_fill_superview(back));
    QVERIFY(CorvelView::util_fill_superview(front));
    parent.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&parent));
    QTRY_COMPARE(back->geometry(), parent.rect());
    QTRY_COMPARE(front->geometry(), parent.rect());
}

void TestViewHelpers::fillSuperviewWithoutParentLogs()
{
    CorvelLogCapture log;
    QWidget orphan;
    orphan.setGeometry(10, 20, 30, 40);
    // Without a parent the call returns false and leaves the widget as it was, with the same frame
    // and no layout. One warning tells of it, not an error.
    QVERIFY(!CorvelView::util_fill_superview(&orphan));
    QCOMPARE(orphan.geometry(), QRect(10, 20, 30, 40));
    QVERIFY(!orphan.layout());
    QCOMPARE(log.messages(kolog_level::warning), QStringList{QStringLiteral("missing superview")});
    QVERIFY(log.messages(kolog_level::error).isEmpty());
}

// With hide_nsview the view ends hidden when the flag is true, with show_nsview when it is false.
// All eight combinations of start state, function and flag are listed.
void TestViewHelpers::hideAndShow_data()
{
    QTest::addColumn<bool>("startHidden");
    QTest::addColumn<bool>("useShow");  // show_nsview instead of hide_nsview
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("endHidden");

    QTest::newRow("hide a shown view") << false << false << true << true;
    QTest::newRow("hide false on a shown view") << false << false << false << false;
    QTest::newRow("hide a hidden view") << true << false << true << true;
    QTest::newRow("hide false on a hidden view") << true << false << false << false;
    QTest::newRow("show a hidden view") << true << true << true << false;
    QTest::newRow("show false on a hidden view") << true << true << false << true;
    QTest::newRow("show a shown view") << false << true << true << false;
    QTest::newRow("show false on a shown view") << false << true << false << true;
}

void TestViewHelpers::hideAndShow()
{
    QFETCH(bool, startHidden);
    QFETCH(bool, useShow);
    QFETCH(bool, flag);
    QFETCH(bool, endHidden);

    QWidget parent;
    auto* view = new QWidget(&parent);
    if (startHidden) {
        // Has to happen before the parent is shown, because showing a parent also shows those
        // children that were not hidden explicitly.
        view->hide();
    }
    parent.show();
    QCOMPARE(view->isHidden(), startHidden);
    // Qt sets this attribute when show or hide is called on the widget itself. A child that
    // appeared along with its parent lacks it, so a needless show call would leave a trace.
    const bool explicitBefore = view->testAttribute(Qt::WA_WState_ExplicitShowHide);

    if (useShow) {
        CorvelView::show_nsview(view, flag);
    } else {
        CorvelView::hide_nsview(view, flag);
    }
    QCOMPARE(view->isHidden(), endHidden);
    // isVisible also depends on the ancestors; the two agree here because the parent is shown.
    QCOMPARE(view->isVisible(), !endHidden);
    // An unchanged state is left alone: no show or hide call is made at all.
    if (startHidden == endHidden) {
        QCOMPARE(view->testAttribute(Qt::WA_WState_ExplicitShowHide), explicitBefore);
    }
}

void TestViewHelpers::tintOfTransparentImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");

    QTest::newRow("opaque colour") << QSize(16, 10) << QColor(Qt::red);
    QTest::newRow("translucent colour") << QSize(3, 7) << QColor(0, 128, 255, 100);
    QTest::newRow("one pixel") << QSize(1, 1) << QColor(Qt::black);
}

void TestViewHelpers::tintOfTransparentImage()
{
    QFETCH(QSize, size);
    QFETCH(QColor, color);

    QImage clear(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before transparency can be expected
    // of it.
    clear.fill(Qt::transparent);
    const QImage tinted = vnt_tint(clear, color);
    QCOMPARE(tinted.size(), size);
    QVERIFY(tinted.hasAlphaChannel());
    QVERIFY(allTransparent(tinted));
}

void TestViewHelpers::tintKeepsTheShape()
{
    QImage shape(20, 20, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is tinted.
        QPainter painter(&shape);
        // The square covers pixels 4 to 11 both ways, so (11, 11) below is its last pixel and (12,
        // 12) the first one outside.
        painter.fillRect(QRect(4, 4, 8, 8), QColor(200, 30, 30));     // opaque square, any colour
        painter.fillRect(QRect(15, 15, 2, 2), QColor(10, 10, 10, 128));  // half-covered corner
    }
    const QColor blue(0, 0, 255);
    const QImage tinted = vnt_tint(shape, blue).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(tinted.size(), shape.size());

    QCOMPARE(tinted.pixelColor(4, 4), blue);
    QCOMPARE(tinted.pixelColor(11, 11), blue);
    QCOMPARE(tinted.pixelColor(8, 8), blue);
    QCOMPARE(qAlpha(tinted.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(tinted.pixel(12, 12)), 0);
    QCOMPARE(qAlpha(tinted.pixel(19, 0)), 0);

    // Partial coverage keeps the original's alpha, in the new colour.
    const QColor corner = tinted.pixelColor(15, 15);
    // The margin of 2 leaves room for rounding when colours are multiplied by alpha and divided
    // again; the same goes for the blue value below.
    QVERIFY2(qAbs(corner.alpha() - 128) <= 2, qPrintable(QString::number(corner.alpha())));
    QCOMPARE(corner.red(), 0);
    QCOMPARE(corner.green(), 0);
    QVERIFY(corner.blue() >= 250);

    // A translucent colour multiplies with the coverage.
    const QImage faint = vnt_tint(shape, QColor(0, 255, 0, 128)).convertToFormat(QImage::Format_ARGB32);
    // The square is fully covered, so its alpha becomes the tint's own: 255 * 128 / 255 = 128.
    QVERIFY(qAbs(qAlpha(faint.pixel(6, 6)) - 128) <= 2);
    QCOMPARE(qAlpha(faint.pixel(0, 0)), 0);

    // The original is untouched.
    QCOMPARE(shape.pixelColor(6, 6), QColor(200, 30, 30));
}

// An image without an alpha channel counts as covered everywhere, so all of it takes the tint. At
// ratio 2 its 12 by 8 pixels are only 6 by 4 in logical units, and drawing by the wrong measure
// would miss or overshoot part of it.
void TestViewHelpers::tintOfOpaqueImageAndHighDensity()
{
    QImage photo(12, 8, QImage::Format_RGB32);
    photo.fill(QColor(Qt::yellow));
    photo.setDevicePixelRatio(2.0);

    const QImage tinted = vnt_tint(photo, QColor(Qt::magenta)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(tinted.size(), photo.size());
    QCOMPARE(tinted.devicePixelRatio(), 2.0);
    // Every device pixel is covered, not only the top-left quarter.
    for (const QPoint p : {QPoint(0, 0), QPoint(11, 7), QPoint(6, 4), QPoint(11, 0), QPoint(0, 7)}) {
        // (6, 4) is the first pixel beyond the logical 6 by 4 area, and the other points are the
        // image's corners.
        QCOMPARE(tinted.pixelColor(p), QColor(Qt::magenta));
    }
}

void TestViewHelpers::zvkViewIsARootView()
{
    QWidget window;
    window.resize(200, 100);
    auto* root = new ZVKView(&window);
    QCOMPARE(root->parentWidget(), &window);
    QVERIFY(CorvelView::util_fill_superview(root));
    auto* label = new QLabel(QStringLiteral("content"), root);
    label->move(0, 0);
    window.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&window));
    QTRY_COMPARE(root->geometry(), window.rect());
    // Origin at the top left, y growing downwards.
    QCOMPARE(label->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
    // The root is 100 high, so with y growing upwards this point would land at 90 instead of 10.
    QCOMPARE(root->mapTo(&window, QPoint(0, 10)).y(), 10);

    ZVKView standalone;
    QVERIFY(!standalone.parentWidget());
}

CORVEL_TEST_CLASS(TestViewHelpers)
#include "tst_view_helpers.moc"
