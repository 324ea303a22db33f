/*
 * Builds the plain labels, hairlines and symbol images of the Ollama views as ordinary Qt widgets
 * that carry their colours in the palette or in the pixmap.
 */
#include "CorvelOllamaViewParts.h"

#include "CorvelSymbols.h"

namespace CorvelOllamaViewParts {

void setColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // The format is set before the text: under QLabel's default, a text that looks like HTML would
    // be drawn as markup.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    setColour(result, colour);
    return result;
}

QWidget* hairline(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // Without auto-fill the palette's Window colour would not be painted and the line would stay
    // invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, CorvelWhite::at(CorvelWhite::hairline));
    line->setPalette(palette);
    return line;
}

QLabel* symbol(const QString& name, qreal points, const QColor& colour, QWidget* parent, QFont::Weight weight)
{
    auto* result = new QLabel(parent);
    const qreal side = CorvelSymbols::side(points);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    result->setPixmap(CorvelSymbols::pixmap(name, points, colour, weight, ratio));
    // Rounded up, so a fractional side such as 13.2 becomes 14 and the symbol keeps its edges.
    result->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    result->setAlignment(Qt::AlignCenter);
    return result;
}

}  // namespace CorvelOllamaViewParts
