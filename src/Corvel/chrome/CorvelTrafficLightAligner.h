#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

// Where a window's close, minimise and zoom buttons go so that they sit
// centred in the project window's toolbar bar. The window manager keeps its
// own decorations on this desktop, so the widget moves nothing: it only
// holds the bar's measures for the toolbar that places it (zero-sized).
class CorvelTrafficLightAligner : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal defaultBarHeight = 46;
    static constexpr qreal defaultLeading = 20;
    // The distance between the origins of neighbouring buttons.
    static constexpr qreal pitch = 20;

    // The origins of the buttons that exist (close, minimise, zoom, in that
    // order; a missing one is absent and leaves no gap), in their
    // container's coordinates with the origin at the bottom, for a
    // container `containerHeight` tall. Empty when no button exists.
    static QList<std::optional<QPointF>> alignedOrigins(qreal containerHeight, qreal barHeight, qreal leading,
                                                        const std::array<std::optional<QSizeF>, 3>& buttons);

    explicit CorvelTrafficLightAligner(QWidget* parent = nullptr);

    qreal barHeight() const { return m_barHeight; }
    qreal leading() const { return m_leading; }
    void setBarHeight(qreal height) { m_barHeight = height; }
    void setLeading(qreal leading) { m_leading = leading; }

private:
    qreal m_barHeight = defaultBarHeight;
    qreal m_leading = defaultLeading;
};
