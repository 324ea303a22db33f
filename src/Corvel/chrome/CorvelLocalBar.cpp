/*
 * Lays out and paints the controls of a panel's local strip, and the gold edge of selected rows.
 * The bar only places its controls and draws its hairline; tabs and commands measure themselves in
 * sizeHint() and paint themselves from the same fonts and spacings, so the two must change
 * together. Their setters call updateGeometry() where the width can change and update() where only
 * the look does. Hover state comes from a tracker that each button creates for itself.
 */
#include "CorvelLocalBar.h"

#include "CorvelChromeAccessibility.h"
#include "CorvelSymbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTabPadding = 2;
constexpr int kLabelSpacing = 5;
constexpr qreal kTabRadius = 5;
constexpr qreal kUnderline = 2;

constexpr int kCommandPaddingX = 7;
constexpr int kCommandPaddingY = 3;
constexpr qreal kCommandRadius = 6;
constexpr qreal kCommandSymbolPoints = 13;
// The symbol gets this square whatever its own shape, so a command's title starts at 7 + 14 + 5 =
// 26 points.
constexpr int kCommandSymbolFrame = 14;

// Measuring and painting both take their fonts from these helpers; a font changed in only one of
// the two would cut the text off or misplace the badge.
QFont tabFont()
{
    return CorvelChromeFonts::system(11, QFont::Medium);
}

QFont badgeFont()
{
    return CorvelChromeFonts::monospaced(9.5);
}

QFont commandFont()
{
    return CorvelChromeFonts::system(10.5, QFont::Medium);
}

int advance(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

}  // namespace

CorvelLocalBar::CorvelLocalBar(const CorvelInk& ink, QWidget* parent) : QWidget(parent), m_ink(ink)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(7, 0, 7, 0);
    m_row->setSpacing(5);
    // This trailing stretch takes the spare width and so keeps the controls at the left. It must
    // stay the last item, as addControl() counts on it.
    m_row->addStretch(1);
}

void CorvelLocalBar::addControl(QWidget* control, int stretch)
{
    // Inserts before the trailing stretch: with two controls there, count() is 3, so the new one
    // goes to index 2 and the stretch moves to 3. Only the vertical alignment is given, which
    // leaves the control free to fill its cell's width.
    m_row->insertWidget(m_row->count() - 1, control, stretch, Qt::AlignVCenter);
    if (stretch > 0) {
        // With its factor at 0 the trailing stretch no longer shares the spare width, which then
        // goes to the stretched controls.
        m_row->setStretch(m_row->count() - 1, 0);
    }
}

void CorvelLocalBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, barHeight - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
}

// ---- Underline tab button ------------------------------------------------

CorvelUnderlineTabButton::CorvelUnderlineTabButton(const QString& title, const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_ink(ink), m_hover(new CorvelHoverTracker(this))
{
    // Checked is the selected tab's state for assistive technology; clicks
    // leave it to the owner.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTitle(title);
}

void CorvelUnderlineTabButton::setTitle(const QString& title)
{
    m_title = title;
    setToolTip(title);
    setAccessibleName(title);
    // The size policy is fixed, so the width follows sizeHint(); without this call the layout
    // would keep the width of the old title.
    updateGeometry();
    update();
}

void CorvelUnderlineTabButton::setBadge(const std::optional<QString>& badge)
{
    if (badge != m_badge) {
        m_badge = badge;
        // Painted beside the title; read out as the tab's description.
        setAccessibleDescription(badge.value_or(QString()));
        updateGeometry();
        update();
    }
}

void CorvelUnderlineTabButton::setSelected(bool selected)
{
    // setChecked() may emit toggled() but never clicked(), so selecting a tab from code does not
    // run what is connected to a click.
    setChecked(selected);
    update();
}

void CorvelUnderlineTabButton::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

QSize CorvelUnderlineTabButton::sizeHint() const
{
    int label = advance(tabFont(), m_title);
    if (m_badge) {
        // A title 40 wide with a badge 12 wide gives 40 + 5 + 12 = 57, and 61 with the padding on
        // both sides.
        label += kLabelSpacing + advance(badgeFont(), *m_badge);
    }
    return QSize(label + 2 * kTabPadding, buttonHeight);
}

void CorvelUnderlineTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_hover->isHovering()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelWhite::at(CorvelWhite::hover));
        painter.drawRoundedRect(bounds, kTabRadius, kTabRadius);
    }
    painter.setFont(tabFont());
    // The hover fill above leaves the painter without a pen, so one has to be set before the text
    // is drawn.
    painter.setPen(CorvelWhite::at(isSelected() ? CorvelWhite::primary : CorvelWhite::secondary));
    QRectF text = bounds.adjusted(kTabPadding, 0, -kTabPadding, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    if (m_badge) {
        // Moves the left edge past the title by the same amounts sizeHint() adds: after a title 40
        // wide the badge starts at 2 + 40 + 5 = 47.
        text.setLeft(text.left() + advance(tabFont(), m_title) + kLabelSpacing);
        painter.setFont(badgeFont());
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *m_badge);
    }
    if (isSelected()) {
        // Measured from the actual height, not buttonHeight, so the line stays on the bottom edge
        // at whatever height the layout gives.
        painter.fillRect(QRectF(0, bounds.height() - kUnderline, bounds.width(), kUnderline), m_ink.palette.gold);
    }
}

// ---- Local command -------------------------------------------------------

CorvelLocalCommand::CorvelLocalCommand(const QString& title, const QString& symbol, const CorvelInk& ink,
                                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_ink(ink), m_hover(new CorvelHoverTracker(this))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTitle(title);
}

void CorvelLocalCommand::setTitle(const QString& title)
{
    m_title = title;
    setToolTip(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void CorvelLocalCommand::setSymbol(const QString& symbol)
{
    // The symbol's square has a fixed size, so a new symbol needs a redraw but no new layout.
    m_symbol = symbol;
    update();
}

void CorvelLocalCommand::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void CorvelLocalCommand::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

QColor CorvelLocalCommand::foreground() const
{
    // Tested before the tint, so that a disabled command never shows it.
    if (!isEnabled()) {
        return CorvelWhite::at(CorvelWhite::tertiary);
    }
    return m_tint.value_or(CorvelWhite::at(CorvelWhite::primary));
}

QSize CorvelLocalCommand::sizeHint() const
{
    const QFontMetrics metrics(commandFont());
    const int width = kCommandSymbolFrame + kLabelSpacing + metrics.horizontalAdvance(m_title);
    const int height = std::max(kCommandSymbolFrame, metrics.height());
    return QSize(width + 2 * kCommandPaddingX, height + 2 * kCommandPaddingY);
}

void CorvelLocalCommand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (showsHoverFill()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(corvelFaded(m_ink.palette.blue, 0.16));
        painter.drawRoundedRect(bounds, kCommandRadius, kCommandRadius);
    }
    const QColor colour = foreground();
    const QRectF symbolFrame(kCommandPaddingX, (bounds.height() - kCommandSymbolFrame) / 2, kCommandSymbolFrame,
                             kCommandSymbolFrame);
    CorvelSymbols::paint(painter, symbolFrame, m_symbol, kCommandSymbolPoints, colour, QFont::Medium);
    painter.setFont(commandFont());
    painter.setPen(colour);
    // The rectangle reaches past the right edge, but the text is left-aligned, so only its start
    // matters. At the hinted width the title ends 7 points before the edge.
    const QRectF text(symbolFrame.right() + kLabelSpacing, 0, bounds.width(), bounds.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

// ---- Tool glyph and selection edge -----------------------------------------

namespace CorvelToolGlyph {

void paint(QPainter& painter, const QPointF& centre, const QString& symbol, const QColor& colour)
{
    // A centre at (20, 20) gives the square from (12, 12) to (28, 28).
    const QRectF square(centre.x() - frame / 2, centre.y() - frame / 2, frame, frame);
    CorvelSymbols::paint(painter, square, symbol, points, colour, QFont::Normal);
}

}  // namespace CorvelToolGlyph

CorvelSelectionEdge::CorvelSelectionEdge(const CorvelInk& ink, qreal width, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_width(width), m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    CorvelChromeAccessibility::hide(this);
}

void CorvelSelectionEdge::paint(QPainter& painter, const QRectF& row, const CorvelInk& ink, qreal width,
                                qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Clips to a strip on the left, then draws the whole row shape, so the bar's outer corners
    // follow the row's curve. A rounded bar of this width alone would curve differently. restore()
    // removes the clip again for the caller's further painting.
    painter.setClipRect(QRectF(row.left(), row.top(), width, row.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink.palette.gold);
    painter.drawRoundedRect(row, cornerRadius, cornerRadius);
    painter.restore();
}

void CorvelSelectionEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_ink, m_width, m_cornerRadius);
}

#include "moc_CorvelLocalBar.cpp"
