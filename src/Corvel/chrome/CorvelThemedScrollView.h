#pragma once

#include <QPointer>
#include <QScrollArea>

#include <optional>

class CorvelThemeManager;

// A scroll container for panel content. It shows no scroll bars of the
// platform; thin thumbs drawn over the content show the position (they take
// no clicks). Along an axis it does not scroll, the content gets the
// viewport's length.
class CorvelThemedScrollView : public QScrollArea {
    Q_OBJECT
public:
    enum Axis { Horizontal = 0x1, Vertical = 0x2 };
    Q_DECLARE_FLAGS(Axes, Axis)

    // The thumb along one axis: its length and its distance from the start
    // of its edge, in points.
    struct Thumb {
        qreal length = 0;
        qreal offset = 0;
        bool operator==(const Thumb&) const = default;
    };
    static constexpr qreal thumbThickness = 4;
    static constexpr qreal thumbInset = 3;
    static constexpr qreal minimumThumbLength = 24;

    // The thumb for a viewport `viewport` long over content `content` long
    // whose start lies at `origin` in the viewport (negative once
    // scrolled); none when the content does not overflow by more than a
    // point.
    static std::optional<Thumb> thumb(qreal viewport, qreal content, qreal origin);

    // Observes `themeManager` (the shared one when none is given) and
    // redraws when the theme changes. Takes `content` as its child.
    CorvelThemedScrollView(Axes axes, QWidget* content, QWidget* parent = nullptr,
                           CorvelThemeManager* themeManager = nullptr);

    Axes axes() const { return m_axes; }
    // Where the thumbs are drawn now, in the scroll view's coordinates.
    std::optional<QRectF> verticalThumbRect() const { return thumbRect(Qt::Vertical); }
    std::optional<QRectF> horizontalThumbRect() const { return thumbRect(Qt::Horizontal); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    class Thumbs;
    std::optional<QRectF> thumbRect(Qt::Orientation orientation) const;
    void layoutContent();

    Axes m_axes;
    Thumbs* m_thumbs = nullptr;
    bool m_layingOut = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CorvelThemedScrollView::Axes)
