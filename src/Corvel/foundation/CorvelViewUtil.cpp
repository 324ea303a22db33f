/*
 * Small view helpers that check or invert their input before handing it to the utility library,
 * and a tint that recolours an image through its alpha.
 */
#include "CorvelViewUtil.h"

#include "KoLogger.h"
#include "KoViewUtil.h"

#include <QPainter>

namespace CorvelView {

bool util_fill_superview(QWidget* view)
{
    if (!view || !view->parentWidget()) {
        ALog.generic_log(QStringLiteral("missing superview"), kolog_level::warning);
        return false;
    }
    // The leading :: picks the library's function; without it this one would call itself without
    // end.
    return ::util_fill_superview(view);
}

void hide_nsview(QWidget* view, bool hidden)
{
    hide_view(view, hidden);
}

void show_nsview(QWidget* view, bool shown)
{
    hide_nsview(view, !shown);
}

}  // namespace CorvelView

QImage vnt_tint(const QImage& image, const QColor& color)
{
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    // In device-independent units, as the painter works: 200 pixels at ratio 2 span 100.
    const QRectF bounds(QPointF(0, 0), image.deviceIndependentSize());
    painter.fillRect(bounds, color);
    // Keeps the flat colour only in proportion to the image's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(bounds, image);
    painter.end();
    return tinted;
}

ZVKView::ZVKView(QWidget* parent) : QWidget(parent)
{
    // Paints its own background like a layer-backed view.
    setAttribute(Qt::WA_StyledBackground, true);
}

#include "moc_CorvelViewUtil.cpp"
