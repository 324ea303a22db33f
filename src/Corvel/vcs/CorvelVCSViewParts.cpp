/*
 * Builds the small widgets and colour settings that the version-control views share: a bar with a
 * hairline, labels for a symbol or plain text, and palette-based colouring. symbolLabel() and
 * textLabel() create a label and hand it to setSymbol() and setTextColour(), which can also be
 * called later to restyle an existing one.
 */
#include "CorvelVCSViewParts.h"

#include "CorvelInk.h"
#include "CorvelSymbols.h"

#include <QLabel>
#include <QPainter>

namespace CorvelVCSViewParts {

HairlineBar::HairlineBar(int height, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(height);
}

void HairlineBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
}

void setSymbol(QLabel* label, const QString& symbol, qreal points, const QColor& colour, QFont::Weight weight)
{
    // The pixmap is rendered for the label's device pixel ratio at this moment, so a later change
    // of screen scale needs another call.
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, weight, label->devicePixelRatioF()));
    label->setProperty("corvelSymbol", symbol);
}

QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, symbol, points, colour, weight);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels, text fields and buttons take their text colour from different roles, so three are
    // set.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

void fillBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill a plain child widget leaves its Window colour undrawn.
    widget->setAutoFillBackground(true);
}

}  // namespace CorvelVCSViewParts
