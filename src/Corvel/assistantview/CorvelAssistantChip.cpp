/*
 * Draws a compact menu button, a title followed by a chevron, entirely in its own paintEvent().
 * Measuring and painting share titleFont() and the same padding constants, so a change to one must
 * keep the other in step. A chip that sizes to its text fixes its width to the full title, while
 * any other may be squeezed by its layout and then elides the title.
 */
#include "CorvelAssistantChip.h"

#include "CorvelSymbols.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// Fixed here, not through the widget's font, which a style sheet's polish
// may replace after the width was measured.
QFont titleFont()
{
    return CorvelChromeFonts::system(11.5, QFont::Medium);
}

constexpr int kPaddingX = 7;
constexpr int kPaddingY = 3;
constexpr int kGap = 5;
constexpr qreal kChevronPoints = 8;

}  // namespace

CorvelAssistantChip::CorvelAssistantChip(const QString& title, const CorvelInk& ink, const QString& help,
                                         bool sizesToText, QWidget* parent)
    : QToolButton(parent), m_title(title), m_ink(ink), m_sizesToText(sizesToText)
{
    // The menu opens on press, with no separate click action.
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(sizesToText ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    if (sizesToText) {
        // The fixed width comes from sizeHint(), so it has to be set again whenever the title
        // changes, as setTitle() does.
        setFixedWidth(sizeHint().width());
    }
}

void CorvelAssistantChip::setTitle(const QString& title)
{
    if (m_title != title) {
        m_title = title;
        if (m_sizesToText) {
            setFixedWidth(sizeHint().width());  // the whole title, never cut
        }
        // Tells the parent layout that the size hint has changed, which matters for a chip without
        // a fixed width.
        updateGeometry();
        update();
    }
}

void CorvelAssistantChip::setInk(const CorvelInk& ink)
{
    if (ink != m_ink) {
        m_ink = ink;
        update();
    }
}

QSize CorvelAssistantChip::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    const int chevron = qCeil(CorvelSymbols::side(kChevronPoints));
    // A pixel to spare: the advance is rounded down, eliding would cut a fitting title.
    return {kPaddingX * 2 + metrics.horizontalAdvance(m_title) + 1 + kGap + chevron,
            kPaddingY * 2 + std::max(metrics.height(), chevron)};
}

QSize CorvelAssistantChip::minimumSizeHint() const
{
    if (m_sizesToText) {
        return sizeHint();
    }
    const QFontMetrics metrics(titleFont());
    const int chevron = qCeil(CorvelSymbols::side(kChevronPoints));
    // Room for about one letter on each side of the ellipsis, the shortest useful form of a title
    // elided in the middle.
    return {kPaddingX * 2 + metrics.horizontalAdvance(QStringLiteral("M…M")) + kGap + chevron, sizeHint().height()};
}

void CorvelAssistantChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    // A disabled chip shows no highlight, even if the pointer was over it when it was disabled.
    const bool highlighted = m_hovering && isEnabled();
    painter.fillPath(shape, highlighted ? corvelFaded(m_ink.palette.blue, 0.2) : CorvelWhite::at(CorvelWhite::hover));
    const qreal chevron = CorvelSymbols::side(kChevronPoints);
    const QRectF content = QRectF(rect()).adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    // Clamped at 0, so a chip narrower than its padding and chevron never gets a negative text
    // width.
    const QRectF textRect(content.left(), content.top(), std::max<qreal>(0, content.width() - kGap - chevron),
                          content.height());
    painter.setFont(titleFont());
    painter.setPen(CorvelWhite::at(isEnabled() ? CorvelWhite::primary : CorvelWhite::tertiary));
    // Eliding in the middle keeps both ends of the title readable.
    const QString shown = QFontMetrics(titleFont()).elidedText(m_title, Qt::ElideMiddle, qCeil(textRect.width()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Placed from the text area's right edge, not the end of the drawn title, so it stays at the
    // right side however short the title is.
    const QRectF chevronRect(textRect.right() + kGap, content.center().y() - chevron / 2, chevron, chevron);
    CorvelSymbols::paint(painter, chevronRect, QStringLiteral("chevron.down"), kChevronPoints,
                         CorvelWhite::at(CorvelWhite::tertiary), QFont::DemiBold);
}

void CorvelAssistantChip::enterEvent(QEnterEvent* event)
{
    // paintEvent() reads this flag for the highlight, so each change needs the update() that
    // follows.
    m_hovering = true;
    update();
    QToolButton::enterEvent(event);
}

void CorvelAssistantChip::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QToolButton::leaveEvent(event);
}

#include "moc_CorvelAssistantChip.cpp"
