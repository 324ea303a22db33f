#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

#include "CorvelHoverTracker.h"
#include "CorvelInk.h"

// A small icon-only button: the symbol centred in a square, a white hover
// fill (0.06) in a rounded square, the title as tooltip and accessible name.
// Without a colour of its own the symbol takes the foreground its container
// sets (the panel header's actions: white at 0.3).
class CorvelIconButton : public QAbstractButton {
    Q_OBJECT
public:
    CorvelIconButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setTitle(const QString& title);
    // The symbol's size in points and weight, and the square's side.
    void setSymbolStyle(qreal points, QFont::Weight weight);
    void setSide(int side);
    void setCornerRadius(qreal radius);
    void setColour(std::optional<QColor> colour);
    // The colour the symbol is drawn in now.
    QColor symbolColour() const;
    bool isHovering() const { return m_hover->isHovering(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_points = 12;
    QFont::Weight m_weight = QFont::Medium;
    int m_side = 18;
    qreal m_radius = 5;
    std::optional<QColor> m_colour;
    CorvelHoverTracker* m_hover = nullptr;
};
