/*
 * Builds small label, symbol and line widgets, and a link button that paints itself. The free
 * functions return widgets that belong to the parent they are given; with a null parent the caller
 * owns the result. Colours of labels travel through the palette, so setColour and colour must
 * agree on the role they use. The link button computes the same text width and symbol side twice,
 * once for its size and once for painting.
 */
#include "CorvelPackageViewParts.h"

#include "CorvelPlainText.h"
#include "CorvelSymbols.h"

#include <QPainter>
#include <QUrl>

namespace CorvelPackageViewParts {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* shown = new QLabel(parent);
    // QLabel's default format guesses from the text whether it is rich text, so a summary holding
    // tags would otherwise be rendered.
    shown->setTextFormat(Qt::PlainText);
    shown->setText(text);
    shown->setFont(font);
    setColour(shown, colour);
    return shown;
}

void setColour(QLabel* label, const QColor& colour)
{
    QPalette colours = label->palette();
    // Both roles get the colour, and colour() reads WindowText back, so dropping that one would
    // make it return the old value.
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    label->setPalette(colours);
}

QColor colour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

QLabel* symbol(const QString& name, qreal points, const QColor& colour, QWidget* parent)
{
    auto* shown = new QLabel(parent);
    // The pixmap is rendered once for the parent's pixel ratio at this moment; without a parent it
    // is drawn at 1.0.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    shown->setPixmap(CorvelSymbols::pixmap(name, points, colour, QFont::Normal, ratio));
    shown->setFixedSize(QSizeF(CorvelSymbols::side(points), CorvelSymbols::side(points)).toSize());
    shown->setAlignment(Qt::AlignCenter);
    shown->setObjectName(name);
    return shown;
}

QWidget* separator(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QWidget(parent);
    // A plain QWidget paints no background of its own, so without this the Window colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, CorvelWhite::at(CorvelWhite::hairline));
    line->setPalette(colours);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

}  // namespace CorvelPackageViewParts

namespace {
constexpr qreal kLinkPoints = 11;
}

CorvelPackageLinkButton::CorvelPackageLinkButton(const QString& title, const QUrl& url, const CorvelInk& ink,
                                                 QWidget* parent)
    : QAbstractButton(parent), m_url(url), m_ink(ink)
{
    setText(title);
    setAccessibleName(title);
    setToolTip(CorvelPlainText::toolTip(url.toString(QUrl::FullyEncoded)));
    setFont(CorvelChromeFonts::system(kLinkPoints));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CorvelPackageLinkButton::sizeHint() const
{
    // The 5 is the gap that paintEvent leaves before the symbol; change both together. With text
    // 60 by 14 and a side of 13.2, rounded up to 14, the hint is 79 by 16.
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    const int side = int(std::ceil(CorvelSymbols::side(kLinkPoints)));
    return {textSize.width() + 5 + side, std::max(textSize.height(), side) + 2};
}

void CorvelPackageLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = isDown() ? corvelFaded(m_ink.palette.blue, 0.7) : m_ink.palette.blue;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.setPen(blue);
    painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    const qreal side = CorvelSymbols::side(kLinkPoints);
    CorvelSymbols::paint(painter, QRectF(textWidth + 5, (height() - side) / 2, side, side),
                         QStringLiteral("arrow.up.right.square"), kLinkPoints, blue);
}

#include "moc_CorvelPackageViewParts.cpp"
