/*
 * Draws a symbol in a fixed square with a hover fill behind it. The setters store a value and ask
 * for a redraw or a new size; paintEvent() reads the stored values back together with the hover
 * tracker's flag.
 */
#include "CorvelIconButton.h"

#include "CorvelSymbols.h"

#include <QPainter>

CorvelIconButton::CorvelIconButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_hover(new CorvelHoverTracker(this))
{
    setTitle(title);
    // Tab reaches the button, but a click does not take the keyboard focus from the widget that
    // has it.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(m_side, m_side);
}

void CorvelIconButton::setSymbol(const QString& symbol)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
}

void CorvelIconButton::setTitle(const QString& title)
{
    setToolTip(title);
    setAccessibleName(title);
}

void CorvelIconButton::setSymbolStyle(qreal points, QFont::Weight weight)
{
    m_points = points;
    m_weight = weight;
    update();
}

void CorvelIconButton::setSide(int side)
{
    m_side = side;
    setFixedSize(side, side);
}

void CorvelIconButton::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CorvelIconButton::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

QColor CorvelIconButton::symbolColour() const
{
    // The palette is read at each call, so a ButtonText colour set later on the container still
    // reaches a button without its own.
    return m_colour.value_or(palette().color(QPalette::ButtonText));
}

QSize CorvelIconButton::sizeHint() const
{
    return QSize(m_side, m_side);
}

void CorvelIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hover->isHovering() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelWhite::at(CorvelWhite::hover));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // Disabled wins over a colour given to setColour(): the symbol is then white at 0.3.
    const QColor colour = isEnabled() ? symbolColour() : CorvelWhite::at(CorvelWhite::tertiary);
    CorvelSymbols::paint(painter, QRectF(rect()), m_symbol, m_points, colour, m_weight);
}

#include "moc_CorvelIconButton.cpp"
