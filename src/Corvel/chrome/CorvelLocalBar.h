#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include "CorvelHoverTracker.h"
#include "CorvelInk.h"

class QHBoxLayout;

// The strip below a panel header, 27 points high: the panel's local tabs
// and commands packed to the left, 5 points apart, and the header's
// hairline along the bottom.
class CorvelLocalBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 27;

    explicit CorvelLocalBar(const CorvelInk& ink, QWidget* parent = nullptr);

    // Appends a control after the ones there; one with a stretch takes the
    // width the controls leave.
    void addControl(QWidget* control, int stretch = 0);
    void setInk(const CorvelInk& ink) { m_ink = ink; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelInk m_ink;
    QHBoxLayout* m_row = nullptr;
};

// A local tab: its title (and an optional badge, such as a count), white at
// 0.88 when selected and 0.5 otherwise, with a 2-point gold underline under
// the selected one. Clicking runs the action (it selects nothing itself).
class CorvelUnderlineTabButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 28;

    CorvelUnderlineTabButton(const QString& title, const CorvelInk& ink, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setBadge(const std::optional<QString>& badge);
    std::optional<QString> badge() const { return m_badge; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    void setInk(const CorvelInk& ink);
    bool isHovering() const { return m_hover->isHovering(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QString m_title;
    std::optional<QString> m_badge;
    CorvelInk m_ink;
    CorvelHoverTracker* m_hover = nullptr;
};

// A local command: a symbol and a short title. Hovering an enabled command
// fills it with blue at 0.16; a disabled one is drawn in white at 0.3, never
// in its tint.
class CorvelLocalCommand : public QAbstractButton {
    Q_OBJECT
public:
    CorvelLocalCommand(const QString& title, const QString& symbol, const CorvelInk& ink, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setSymbol(const QString& symbol);
    void setTint(std::optional<QColor> tint);
    void setInk(const CorvelInk& ink);
    // The colour of the symbol and the title now.
    QColor foreground() const;
    bool showsHoverFill() const { return m_hover->isHovering() && isEnabled(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    CorvelInk m_ink;
    std::optional<QColor> m_tint;
    CorvelHoverTracker* m_hover = nullptr;
};

// A symbol drawn as a tool icon: 14 points, regular, centred in a 16-point
// square, in the colour of the view that draws it.
namespace CorvelToolGlyph {
inline constexpr qreal points = 14;
inline constexpr qreal frame = 16;
void paint(QPainter& painter, const QPointF& centre, const QString& symbol, const QColor& colour);
}  // namespace CorvelToolGlyph

// The gold bar on the leading side of a selected row: the row's rounded
// shape, only its leading `width` points shown. Placed over a row of its
// own size; it takes no clicks and is not announced.
class CorvelSelectionEdge : public QWidget {
    Q_OBJECT
public:
    CorvelSelectionEdge(const CorvelInk& ink, qreal width, qreal cornerRadius, QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& row, const CorvelInk& ink, qreal width, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelInk m_ink;
    qreal m_width;
    qreal m_cornerRadius;
};
