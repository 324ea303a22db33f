/*
 * Makes the platform's general and fixed-width fonts at a given size and weight, scaling the size
 * for Qt first.
 */
#include "CorvelInk.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace {

// Qt points are 1/72 inch at 96 pixels per inch.
constexpr qreal kQtPointsPerPoint = 0.75;

}  // namespace

namespace CorvelChromeFonts {

QFont system(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A size of 12 becomes 9 Qt points, which is 12 pixels at 96 pixels per inch.
    font.setPointSizeF(points * kQtPointsPerPoint);
    font.setWeight(weight);
    return font;
}

QFont monospaced(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points * kQtPointsPerPoint);
    font.setWeight(weight);
    return font;
}

}  // namespace CorvelChromeFonts
