/*
 * Draws the rail's square buttons and the line between their groups. Each setter that affects the
 * look stores its value and asks for a repaint; paintEvent() then lets currentAppearance() combine
 * the stored state with the hover tracker's answer. The choice of colours sits in the static
 * appearance(), which depends on its arguments alone, so a look can be computed without a widget.
 */
#include "CorvelRailButton.h"

#include "CorvelChromeAccessibility.h"
#include "CorvelLocalBar.h"

#include <QPainter>

CorvelRailButton::Appearance CorvelRailButton::appearance(const CorvelInk& ink, bool isOpen, bool isActive,
                                                          bool alwaysBlue, const std::optional<QColor>& persistentTint,
                                                          bool hovering)
{
    Appearance result;
    // The order of these tests differs from the fill's below: here always blue and tint win over
    // active. An active button with a tint therefore gets a white symbol, not a gold one, while
    // its fill is still gold.
    if (alwaysBlue || persistentTint) {
        result.icon = Qt::white;
    } else if (isActive) {
        result.icon = ink.palette.gold;
    } else if (isOpen) {
        result.icon = ink.palette.blue;
    } else {
        result.icon = CorvelWhite::at(hovering ? CorvelWhite::primary : CorvelWhite::secondary);
    }
    // Active comes first, so the gold needed for the leading strip survives a tint or always blue.
    // Hovering changes only a button in none of these states.
    if (isActive) {
        result.fill = ink.palette.gold;
    } else if (persistentTint) {
        result.fill = *persistentTint;
    } else if (alwaysBlue) {
        result.fill = ink.palette.blue;
    } else if (isOpen) {
        result.fill = corvelFaded(ink.palette.blue, 0.2);
    } else {
        result.fill = hovering ? CorvelWhite::at(CorvelWhite::hover) : QColor(Qt::transparent);
    }
    result.innerTile = isActive;
    return result;
}

CorvelRailButton::CorvelRailButton(const QString& symbol, const QString& title, const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_ink(ink), m_hover(new CorvelHoverTracker(this))
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setTitle(title);
}

void CorvelRailButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void CorvelRailButton::setTitle(const QString& title)
{
    setToolTip(title);
    setAccessibleName(title);
}

void CorvelRailButton::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

void CorvelRailButton::setOpen(bool open)
{
    m_isOpen = open;
    update();
}

void CorvelRailButton::setActive(bool active)
{
    m_isActive = active;
    update();
}

void CorvelRailButton::setAlwaysBlue(bool alwaysBlue)
{
    m_alwaysBlue = alwaysBlue;
    update();
}

void CorvelRailButton::setPersistentTint(const std::optional<QColor>& tint)
{
    m_tint = tint;
    update();
}

CorvelRailButton::Appearance CorvelRailButton::currentAppearance() const
{
    return appearance(m_ink, m_isOpen, m_isActive, m_alwaysBlue, m_tint, m_hover->isHovering());
}

void CorvelRailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Appearance look = currentAppearance();
    const QRectF square(0, 0, side, side);
    // A fully transparent fill is skipped, so an idle button leaves what lies behind it untouched.
    if (look.fill.alpha() > 0) {
        painter.setBrush(look.fill);
        painter.drawRoundedRect(square, cornerRadius, cornerRadius);
    }
    if (look.innerTile) {
        // Aligned to the trailing edge: a gold strip of 3 points stays on
        // the leading side.
        const QRectF tile(side - innerTileWidth, 0, innerTileWidth, side);
        // The opaque-looking base goes first: gold at 0.22 laid straight on the gold fill would
        // not set the tile apart from the strip. The tile runs from x = 3 to 32.
        painter.setBrush(m_ink.palette.panel);
        painter.drawRoundedRect(tile, cornerRadius, cornerRadius);
        painter.setBrush(corvelFaded(m_ink.palette.gold, 0.22));
        painter.drawRoundedRect(tile, cornerRadius, cornerRadius);
    }
    CorvelToolGlyph::paint(painter, square.center(), m_symbol, look.icon);
}

CorvelRailDivider::CorvelRailDivider(const CorvelInk& ink, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(ink);
    setFixedSize(24, 13);
    CorvelChromeAccessibility::hide(this);
}

void CorvelRailDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 6, 24, 1), CorvelWhite::at(CorvelWhite::divider));
}

#include "moc_CorvelRailButton.cpp"
