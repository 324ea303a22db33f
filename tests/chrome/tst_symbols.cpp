// The symbol table: every name the application uses has an icon in the
// bundle, drawn in the colour asked for.
#include "ChromeTestSupport.h"
#include "CorvelProjectNeed.h"
#include "CorvelResultsSurface.h"
#include "CorvelSymbols.h"
#include "CorvelTest.h"
#include "CorvelToolWindowID.h"
#include "CorvelWorkspacePanelID.h"

#include <QFileInfo>
#include <QPainter>
#include <QSet>

namespace {

// Every symbol name the views draw today.
QStringList namesInUse()
{
    // This name is written out because none of the lists below supplies it.
    QStringList names{QStringLiteral("slider.horizontal.3")};
    // One example stands for each of four kinds of need. The list is kept by hand, so a new kind
    // has to be added here, while the loops below take whatever allCases() returns.
    for (const CorvelProjectNeed& need :
         {CorvelProjectNeed(CorvelProjectNeed::Helper{QStringLiteral("Run")}),
          CorvelProjectNeed(CorvelProjectNeed::Dependencies{}),
          CorvelProjectNeed(CorvelProjectNeed::Tool{QStringLiteral("ruff"), QStringLiteral("Ruff")}),
          CorvelProjectNeed(CorvelProjectNeed::Environment{})}) {
        names.append(need.systemImage());
    }
    for (const CorvelToolWindowID& tool : CorvelToolWindowID::allCases()) {
        names.append(tool.systemImage());
    }
    for (const CorvelResultsSurface& surface : CorvelResultsSurface::allCases()) {
        names.append(surface.systemImage());
    }
    for (const CorvelWorkspacePanelID& panel : CorvelWorkspacePanelID::allCases()) {
        names.append(CorvelWorkspacePanelID::systemImage(panel));
    }
    // The lookup also accepts no panel at all and must name a symbol for that case too.
    names.append(CorvelWorkspacePanelID::systemImage(std::nullopt));
    // Several places may share a symbol. Without repeats each name is drawn once, and the size
    // check in the first test counts distinct names.
    names.removeDuplicates();
    return names;
}

}  // namespace

// The tests work from the table outwards: which names it has, how a symbol is drawn, and what a
// name it lacks gives.
class TestSymbols : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyNameInUseIsDrawn()
    {
        const QColor gold = ChromeTest::ink().palette.gold;
        const QStringList names = namesInUse();
        // Without this a list that came back empty or much too short would let the loop pass with
        // little or nothing checked.
        QVERIFY(names.size() > 30);
        for (const QString& name : names) {
            QVERIFY2(CorvelSymbols::contains(name), qPrintable(name + QStringLiteral(" is not in the table")));
            // A path from the table is not enough; a file has to exist there.
            QVERIFY2(QFileInfo(CorvelSymbols::svgPath(name)).isFile(), qPrintable(CorvelSymbols::svgPath(name)));
            const QImage image = CorvelSymbols::pixmap(name, 14, gold).toImage();
            // Size 14 is drawn in a square of 16 by 16 pixels at ratio 1.
            QCOMPARE(image.size(), QSize(16, 16));
            // Drawn, and only in the role's colour (antialiasing changes
            // the coverage, not the colour).
            int covered = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Pixmap colours are commonly stored multiplied by their alpha, so dividing a
                    // faint pixel back gives too coarse a colour to compare. Pixels at least about
                    // half covered are checked, with a tolerance of 4.
                    if (pixel.alpha() >= 128) {
                        ++covered;
                        QVERIFY2(ChromeTest::near(pixel, gold, 4), qPrintable(name + u' ' + pixel.name()));
                    }
                }
            }
            // At least 8 of the 256 pixels must be well covered, or an empty drawing would pass
            // the colour check above.
            QVERIFY2(covered >= 8, qPrintable(name));
        }
    }

    void everyRowOfTheTableHasItsIcon()
    {
        const QStringList names = CorvelSymbols::names();
        // A set drops repeats, so equal sizes mean that no name stands in the table twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString& name : names) {
            QVERIFY2(!CorvelSymbols::pixmap(name, 13, Qt::white).isNull(), qPrintable(name));
        }
    }

    void weightsAndSizes()
    {
        // A heavier weight covers more of the square; a larger size draws a
        // larger square, at twice the pixels for a doubled pixel ratio.
        const auto coverage = [](const QImage& image) {
            // Alpha is added up instead of counting pixels, so that edges which are merely a
            // little darker in the heavier weight count too.
            int sum = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    sum += image.pixelColor(x, y).alpha();
                }
            }
            return sum;
        };
        const QString name = QStringLiteral("folder");
        QVERIFY(coverage(CorvelSymbols::pixmap(name, 14, Qt::white, QFont::DemiBold).toImage()) >
                coverage(CorvelSymbols::pixmap(name, 14, Qt::white, QFont::Normal).toImage()));
        const QPixmap sharp = CorvelSymbols::pixmap(name, 14, Qt::white, QFont::Normal, 2.0);
        // The size is in device pixels: 16 points at ratio 2 make 32.
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }

    // One drawing serves the pixmaps asked for in a row: whatever came
    // before, a symbol at a weight is drawn the same (the colour only
    // fills the drawing, so each ask below is a pixmap of its own).
    void aDrawingDoesNotDependOnTheOneBefore()
    {
        const auto alpha = [](const QPixmap& pixmap) {
            // Alpha alone is kept, so pictures asked for in different colours can be compared by
            // shape.
            QImage image = pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
            return image;
        };
        const QString folder = QStringLiteral("folder");
        const QString plus = QStringLiteral("plus");
        const QImage folderNormal = alpha(CorvelSymbols::pixmap(folder, 14, Qt::red, QFont::Normal));
        const QImage folderHeavy = alpha(CorvelSymbols::pixmap(folder, 14, Qt::green, QFont::DemiBold));
        const QImage plusNormal = alpha(CorvelSymbols::pixmap(plus, 14, Qt::blue, QFont::Normal));
        // The three references must differ from one another where it matters; otherwise the
        // comparisons below would hold even if a wrong drawing were reused.
        QVERIFY(folderNormal != folderHeavy);
        QVERIFY(folderNormal != plusNormal);
        // The asks alternate so that each follows a different drawing: folder after plus, heavy
        // after normal, normal after heavy, then plus after folder.
        QCOMPARE(alpha(CorvelSymbols::pixmap(folder, 14, Qt::yellow, QFont::Normal)), folderNormal);
        QCOMPARE(alpha(CorvelSymbols::pixmap(folder, 14, Qt::cyan, QFont::DemiBold)), folderHeavy);
        QCOMPARE(alpha(CorvelSymbols::pixmap(folder, 14, Qt::magenta, QFont::Normal)), folderNormal);
        QCOMPARE(alpha(CorvelSymbols::pixmap(plus, 14, Qt::darkRed, QFont::Normal)), plusNormal);
    }

    // A symbol's icon is drawn in its colour, and disabled in the disabled
    // colour (not a greyed copy), at both ratios.
    void iconsDrawTheirDisabledColour()
    {
        const QIcon icon = CorvelSymbols::icon(QStringLiteral("folder"), 14, Qt::red, Qt::blue);
        const auto colours = [](const QPixmap& pixmap) {
            // Only fully opaque pixels are collected, since soft edges could add rounded shades.
            // The sets must then hold exactly one colour, so a picture without any opaque pixel
            // fails as well.
            QSet<QRgb> seen;
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        seen.insert(image.pixel(x, y) | 0xff000000u);
            return seen;
        };
        for (const qreal ratio : {1.0, 2.0}) {
            const QSize size(16, 16);
            QCOMPARE(colours(icon.pixmap(size, ratio, QIcon::Normal)), QSet<QRgb>{QColor(Qt::red).rgb()});
            QCOMPARE(colours(icon.pixmap(size, ratio, QIcon::Disabled)), QSet<QRgb>{QColor(Qt::blue).rgb()});
            // The size asked for is in points, so the pixmap has to carry the ratio or it would be
            // shown twice as large on a dense screen.
            QCOMPARE(icon.pixmap(size, ratio, QIcon::Disabled).devicePixelRatio(), ratio);
        }
    }

    void unknownNamesDrawNothing()
    {
        QVERIFY(!CorvelSymbols::contains(QStringLiteral("no.such.symbol")));
        QVERIFY(CorvelSymbols::svgPath(QStringLiteral("no.such.symbol")).isEmpty());
        QVERIFY(CorvelSymbols::pixmap(QStringLiteral("no.such.symbol"), 14, Qt::white).isNull());
        // A plain black image makes any mark left by the painter visible in the check below.
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        CorvelSymbols::paint(painter, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), 14, Qt::white);
        // Painting is ended before the image is read, as the painter would otherwise stay active
        // on it until the function returns.
        painter.end();
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::black));
    }
};

CORVEL_TEST_CLASS(TestSymbols)
#include "tst_symbols.moc"
