#pragma once

// For tests that compare pixels of a drawn widget at known places.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdlib>

// The largest difference of one colour channel between two colours.
inline int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The channel distance of every pixel of `area` (clipped to the image) to `colour`.
inline QList<int> channelDistances(const QImage& image, const QRect& area, const QColor& colour)
{
    QList<int> distances;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            distances.append(channelDistance(image.pixelColor(x, y), colour));
        }
    }
    return distances;
}
