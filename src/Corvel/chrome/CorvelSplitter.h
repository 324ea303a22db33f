#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

#include "CorvelHoverTracker.h"
#include "CorvelInk.h"

// A 7-point band between two panes that resizes one of them by dragging.
// The owner holds the size: the splitter reports each new size through
// valueChanged while a drag goes on, and `committed` once when the drag ends
// (also when nothing changed) and after a double click restored the reset
// size. Its changes are never animated.
class CorvelSplitter : public QWidget {
    Q_OBJECT
public:
    // columns: between side-by-side panes, dragged horizontally; rows:
    // between stacked panes, dragged vertically.
    enum class Axis { columns, rows };
    static constexpr int thickness = 7;

    // The size a drag gives: from the size at its start plus the whole
    // translation (minus it when inverted), clamped to [lower, upper], then
    // rounded to a whole point, halves away from zero.
    static qreal draggedValue(qreal start, qreal translation, qreal lower, qreal upper, bool inverted);
    // Whether a drag writes `proposed` over `current`: only a change of half
    // a point or more.
    static bool changes(qreal current, qreal proposed);
    // The size a double click restores: the reset size clamped, not rounded.
    static qreal resetValue(qreal reset, qreal lower, qreal upper);
    // The grip's colour and opacity.
    static QColor gripColour(const CorvelInk& ink, bool hovering);
    static qreal gripOpacity(bool hovering);

    CorvelSplitter(Axis axis, const CorvelInk& ink, QWidget* parent = nullptr);

    Axis axis() const { return m_axis; }
    qreal value() const { return m_value; }
    // The owner's size; no signal.
    void setValue(qreal value) { m_value = value; }
    void setRange(qreal lower, qreal upper);
    qreal lower() const { return m_lower; }
    qreal upper() const { return m_upper; }
    void setInverted(bool inverted) { m_inverted = inverted; }
    void setReset(std::optional<qreal> reset) { m_reset = reset; }
    void setInk(const CorvelInk& ink);
    bool isDragging() const { return m_dragOrigin.has_value(); }
    bool isHovering() const { return m_hover->isHovering(); }

Q_SIGNALS:
    void valueChanged(qreal value);
    void committed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Axis m_axis;
    CorvelInk m_ink;
    qreal m_value = 0;
    qreal m_lower = 0;
    qreal m_upper = 0;
    bool m_inverted = false;
    std::optional<qreal> m_reset;
    std::optional<QPointF> m_pressPoint;
    std::optional<qreal> m_dragOrigin;
    CorvelHoverTracker* m_hover = nullptr;
};
