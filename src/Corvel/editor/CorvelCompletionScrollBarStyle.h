#pragma once

// The completion list's scroll bar: a slim groove in the list's ground and a
// flat handle, with no arrow buttons. The application style drew it with
// gradients, whose fills of a bar a hundred pixels tall or more the
// painting hands to a pool of threads and waits for: two thirds of showing
// the list, on a machine whose threads are slow to wake. Geometry and hit
// testing come from this style too, so the handle is where it is drawn.
#include <QProxyStyle>

class CorvelCompletionScrollBarStyle : public QProxyStyle {
public:
    // The bar's width and the handle's shortest length.
    static constexpr int extent = 10;
    static constexpr int shortestHandle = 20;

    explicit CorvelCompletionScrollBarStyle(QObject* parent = nullptr);

    // The handle's colour over `ground` (opaque, so its fill is one plain fill), pressed or hovered brighter.
    static QColor handleColour(const QColor& ground, const QColor& text, bool active);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
