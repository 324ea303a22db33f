// The application icon the build draws into share/icons/hicolor: every
// size of the theme from the one SVG, and the icon every window takes.
#include "CorvelTest.h"

#include "CorvelAppIcon.h"
#include "CorvelIconOnFirstUse.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace {

// The icon's two marks: the gold C on the left, the blue dot in its opening.
const QColor kGold(0xFA, 0xBA, 0x33);
const QColor kBlue(0x3D, 0x95, 0xF0);

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24 && a.alpha() > 230;
}

// Where an image of the icon `side` pixels wide lacks a mark: empty when
// the gold C and the blue dot are where the SVG puts them.
QString missingMarks(const QImage& image, int side)
{
    QStringList missing;
    const QColor gold = image.pixelColor(side * 68 / 256, side / 2);
    const QColor blue = image.pixelColor(side * 172 / 256, side / 2);
    if (!near(gold, kGold))
        missing.append(QStringLiteral("gold C: ") + gold.name());
    if (!near(blue, kBlue))
        missing.append(QStringLiteral("blue dot: ") + blue.name());
    return missing.join(QStringLiteral(", "));
}

}  // namespace

class TestAppIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void themeSizes_data()
    {
        QTest::addColumn<int>("side");
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("%dx%d", side, side) << side;
    }
    // Each PNG is its folder's size, transparent at the corners and drawn
    // with the two marks where the SVG puts them.
    void themeSizes()
    {
        QFETCH(int, side);
        const QString file = CorvelAppIcon::hicolorDirectory() + QStringLiteral("/%1x%1/apps/corvel.png").arg(side);
        const QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(side - 1, side - 1).alpha(), 0);
        if (side >= 32) {
            const QString missing = missingMarks(image, side);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
        }
    }

    void scalableIconBesideThem()
    {
        QVERIFY(QFileInfo(CorvelAppIcon::hicolorDirectory() + QStringLiteral("/scalable/apps/corvel.svg")).isFile());
    }

    // Installed once, the icon is every window's, windows made later too.
    void everyWindowTakesIt()
    {
        const QIcon before = QApplication::windowIcon();
        CorvelAppIcon::install();
        QWidget window;
        const QIcon icon = window.windowIcon();
        QApplication::setWindowIcon(before);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(512, 512)));
        QVERIFY(near(icon.pixmap(QSize(128, 128)).toImage().pixelColor(34, 64), kGold));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("corvel"));
    }

    void oneSize_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("a theme size") << 64 << 1.0 << 64;
        QTest::newRow("between sizes, from the next larger") << 50 << 1.0 << 50;
        QTest::newRow("twice the pixels") << 50 << 2.0 << 100;
        QTest::newRow("beyond the largest, not scaled up") << 600 << 1.0 << 512;
    }
    // One size read alone is the windows' icon at that size: the pixels
    // asked for (at most the largest file), the marks where they are.
    void oneSize()
    {
        QFETCH(int, side);
        QFETCH(qreal, ratio);
        QFETCH(int, pixels);
        const QPixmap pixmap = CorvelAppIcon::pixmap(side, ratio);
        QCOMPARE(pixmap.size(), QSize(pixels, pixels));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        const QString missing = missingMarks(image, pixels);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
};

// Icons whose images are made when first used: made once, only then, and
// shared by every copy of the icon.
class TestIconOnFirstUse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void madeOnceWhenFirstUsed()
    {
        int made = 0;
        const QIcon icon = CorvelIconOnFirstUse::icon([&made] {
            ++made;
            QPixmap red(16, 16);
            red.fill(Qt::red);
            return QIcon(red);
        });
        const QIcon copy = icon;
        QCOMPARE(made, 0);
        QCOMPARE(copy.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        QCOMPARE(made, 1);
    }

    // The Disabled mode's images are added the first time that mode is
    // asked for, once, for every copy; before that, no enabled use makes
    // them, and what is drawn disabled is what was added, not a greyed copy.
    void disabledImagesWhenFirstDrawnDisabled()
    {
        int added = 0;
        const QIcon icon = CorvelIconOnFirstUse::icon(
            [] {
                QPixmap red(16, 16);
                red.fill(Qt::red);
                return QIcon(red);
            },
            {},
            [&added](QIcon& made) {
                ++added;
                QPixmap blue(16, 16);
                blue.fill(Qt::blue);
                made.addPixmap(blue, QIcon::Disabled);
            });
        const QIcon copy = icon;
        QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(icon.pixmap(QSize(16, 16), QIcon::Active).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(added, 0);
        QCOMPARE(copy.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::blue));
        QCOMPARE(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::blue));
        QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(added, 1);
    }

    void nothingMadeIsANullIcon()
    {
        const QIcon icon = CorvelIconOnFirstUse::icon([] { return QIcon(); });
        QVERIFY(icon.isNull());
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
    }
};

CORVEL_TEST_CLASS(TestAppIcon)
CORVEL_TEST_CLASS(TestIconOnFirstUse)
#include "tst_app_icon.moc"
