/*
 * Measures and paints the toolbar's pull-down button and the thin separator between groups. The
 * setters store what is shown; those that can alter the size go through changed(), which asks for
 * a new layout as well as a repaint. naturalLabelWidth feeds both the size hint and labelRect, and
 * labelRect in turn decides how much of the title fits, so measuring and painting have to use the
 * same paddings and symbol sizes. A click opens the menu, which the button owns and the toolbar
 * fills.
 */
#include "CorvelToolbarControls.h"

#include "CorvelChromeAccessibility.h"
#include "CorvelHoverTracker.h"
#include "CorvelInk.h"
#include "CorvelSymbols.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kSymbolPoints = 11;
constexpr qreal kTitlePoints = 11.5;
constexpr qreal kChevronPoints = 8;
constexpr qreal kBareSymbolPoints = 13;
constexpr int kLabelSpacing = 5;
constexpr int kHorizontalPadding = 7;
constexpr int kVerticalPadding = 3;
constexpr qreal kRadius = 5;
constexpr int kDotSpacing = 3;
constexpr int kDotSide = 5;
constexpr QSize kBareSize(26, 24);

QFont titleFont()
{
    return CorvelChromeFonts::system(kTitlePoints);
}

}  // namespace

CorvelToolbarMenuButton::CorvelToolbarMenuButton(QWidget* parent)
    : QAbstractButton(parent), m_menu(new QMenu(this)), m_hover(new CorvelHoverTracker(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, &CorvelToolbarMenuButton::showMenu);
}

// The point (0, height()) is the button's lower left corner. popup() returns at once, so nothing
// here waits for a choice.
void CorvelToolbarMenuButton::showMenu()
{
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void CorvelToolbarMenuButton::changed()
{
    updateGeometry();
    update();
}

// An equal value is ignored here and in the title, dot and bare setters: the toolbar sets them
// again at each refresh, and this saves a layout pass.
void CorvelToolbarMenuButton::setSymbol(const QString& symbol)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        changed();
    }
}

void CorvelToolbarMenuButton::setTitle(const QString& title)
{
    if (title != m_title) {
        m_title = title;
        changed();
    }
}

void CorvelToolbarMenuButton::setElidesInMiddle(bool middle)
{
    m_elidesInMiddle = middle;
    update();
}

void CorvelToolbarMenuButton::setBackground(const QColor& colour)
{
    m_background = colour;
    update();
}

void CorvelToolbarMenuButton::setMaximumLabelWidth(int width)
{
    m_maximumLabelWidth = width;
    changed();
}

void CorvelToolbarMenuButton::setMinimumLabelHeight(int height)
{
    m_minimumLabelHeight = height;
    changed();
}

void CorvelToolbarMenuButton::setDot(std::optional<QColor> dot)
{
    if (dot != m_dot) {
        m_dot = dot;
        changed();
    }
}

void CorvelToolbarMenuButton::setBare(bool bare)
{
    if (bare != m_bare) {
        m_bare = bare;
        changed();
    }
}

// Without a symbol, a title 60.2 wide gives 14 + 60.2 + 5 = 79.2 plus the chevron's side, rounded
// up so that no fraction of the title is lost. The maximum is applied last and the dot is not
// counted.
int CorvelToolbarMenuButton::naturalLabelWidth() const
{
    qreal width = 2 * kHorizontalPadding;
    if (!m_symbol.isEmpty()) {
        width += CorvelSymbols::side(kSymbolPoints) + kLabelSpacing;
    }
    width += QFontMetricsF(titleFont()).horizontalAdvance(m_title) + kLabelSpacing;
    width += CorvelSymbols::side(kChevronPoints);
    return std::min(int(std::ceil(width)), m_maximumLabelWidth);
}

QSize CorvelToolbarMenuButton::sizeHint() const
{
    if (m_bare) {
        return kBareSize;
    }
    const int textHeight = int(std::ceil(QFontMetricsF(titleFont()).height()));
    const int height = std::max(textHeight + 2 * kVerticalPadding, m_minimumLabelHeight);
    // The dot stands outside the label and adds 3 + 5 = 8 to the width, even when the label is at
    // its maximum.
    const int dot = m_dot ? kDotSpacing + kDotSide : 0;
    return {naturalLabelWidth() + dot, height};
}

QRectF CorvelToolbarMenuButton::labelRect() const
{
    if (m_bare) {
        return QRectF(rect());
    }
    // The dot's 8 points are taken off first: in a widget 100 wide the label gets at most 92 and
    // the dot still fits.
    const int width = std::min(naturalLabelWidth(), this->width() - (m_dot ? kDotSpacing + kDotSide : 0));
    const int height = std::max(sizeHint().height(), 0);
    return QRectF(0, (this->height() - height) / 2.0, width, height);
}

QString CorvelToolbarMenuButton::shownTitle() const
{
    // Takes off the same parts that naturalLabelWidth adds, so a title is cut only when the label
    // is narrower than its natural width. Change both together.
    qreal room = labelRect().width() - 2 * kHorizontalPadding - kLabelSpacing - CorvelSymbols::side(kChevronPoints);
    if (!m_symbol.isEmpty()) {
        room -= CorvelSymbols::side(kSymbolPoints) + kLabelSpacing;
    }
    // In a very narrow label the room comes out negative, hence the floor of 0.
    return QFontMetricsF(titleFont()).elidedText(m_title, m_elidesInMiddle ? Qt::ElideMiddle : Qt::ElideRight,
                                                 std::max<qreal>(room, 0));
}

void CorvelToolbarMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label = labelRect();
    QPainterPath shape;
    shape.addRoundedRect(label, kRadius, kRadius);
    painter.fillPath(shape, m_background);
    // Laid over the background rather than in place of it, so a tinted button keeps its tint under
    // the pointer.
    if (m_hover->isHovering() && isEnabled()) {
        painter.fillPath(shape, CorvelWhite::at(CorvelWhite::hover));
    }
    const QColor foreground = CorvelWhite::at(isEnabled() ? CorvelWhite::primary : CorvelWhite::tertiary);
    // The bare form ends here: title, chevron and dot are not drawn, just as sizeHint leaves them
    // out.
    if (m_bare) {
        CorvelSymbols::paint(painter, label, m_symbol, kBareSymbolPoints, foreground);
        return;
    }
    qreal x = label.left() + kHorizontalPadding;
    if (!m_symbol.isEmpty()) {
        const qreal side = CorvelSymbols::side(kSymbolPoints);
        CorvelSymbols::paint(painter, QRectF(x, label.center().y() - side / 2, side, side), m_symbol, kSymbolPoints,
                             foreground);
        x += side + kLabelSpacing;
    }
    const QString title = shownTitle();
    painter.setFont(titleFont());
    painter.setPen(foreground);
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title);
    painter.drawText(QRectF(x, label.top(), titleWidth + 1, label.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    const qreal chevron = CorvelSymbols::side(kChevronPoints);
    // Measured from the right edge, so the chevron keeps its place and the title gives way when
    // space is short.
    const qreal chevronX = label.right() - kHorizontalPadding - chevron;
    CorvelSymbols::paint(painter, QRectF(chevronX, label.center().y() - chevron / 2, chevron, chevron),
                         QStringLiteral("chevron.down"), kChevronPoints, CorvelWhite::at(CorvelWhite::tertiary));
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(label.right() + kDotSpacing, label.center().y() - kDotSide / 2.0, kDotSide, kDotSide));
    }
}

CorvelToolbarSeparator::CorvelToolbarSeparator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    CorvelChromeAccessibility::hide(this);
}

void CorvelToolbarSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With 3 points before the line and 1 for it, the hint's width of 7 leaves 3 after it.
    painter.fillRect(QRect(3, 0, 1, height()), CorvelWhite::at(CorvelWhite::hairline));
}

#include "moc_CorvelToolbarControls.cpp"
