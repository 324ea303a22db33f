#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

class CorvelHoverTracker;
class QMenu;

// The toolbar's pull-down buttons: an optional symbol (11 points), a title
// on one line (11.5 points) and the "chevron.down" mark (8 points, white at
// 0.3), in a rounded rectangle of radius 5 with padding 7 × 3, fixed to the
// width the title needs (up to a maximum). A click shows the button's menu
// under it. In its bare form it is a 13-point symbol alone in 26 × 24.
class CorvelToolbarMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CorvelToolbarMenuButton(QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // The title is cut in the middle (paths, names) or at its end.
    void setElidesInMiddle(bool middle);
    void setBackground(const QColor& colour);
    void setMaximumLabelWidth(int width);
    void setMinimumLabelHeight(int height);
    // The gold change dot beside the label, 3 points away.
    void setDot(std::optional<QColor> dot);
    bool showsDot() const { return m_dot.has_value(); }
    void setBare(bool bare);
    bool isBare() const { return m_bare; }
    // The title as drawn now.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMenu();
    void changed();
    QRectF labelRect() const;
    int naturalLabelWidth() const;

    QMenu* m_menu = nullptr;
    QString m_symbol;
    QString m_title;
    bool m_elidesInMiddle = true;
    QColor m_background = Qt::transparent;
    int m_maximumLabelWidth = QWIDGETSIZE_MAX;
    int m_minimumLabelHeight = 0;
    std::optional<QColor> m_dot;
    bool m_bare = false;
    CorvelHoverTracker* m_hover = nullptr;
};

// A hairline between toolbar groups: 1 × 16 in white at 0.085 with 3 points
// on each side; not announced.
class CorvelToolbarSeparator : public QWidget {
    Q_OBJECT
public:
    explicit CorvelToolbarSeparator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {7, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
