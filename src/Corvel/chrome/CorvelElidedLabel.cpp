/*
 * Draws one line of text and works out the cut from the current width at each paint, so a resize
 * leaves no stored text to update. The full text stays in the label and also serves as its
 * accessible name.
 */
#include "CorvelElidedLabel.h"

#include <QEvent>
#include <QPainter>

CorvelElidedLabel::CorvelElidedLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CorvelElidedLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CorvelElidedLabel::setColour(const QColor& colour)
{
    if (colour != m_colour) {
        m_colour = colour;
        update();
    }
}

void CorvelElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

QString CorvelElidedLabel::shownText() const
{
    QString oneLine = m_text;
    oneLine.replace(u'\n', u' ');
    return fontMetrics().elidedText(oneLine, m_elideMode, width());
}

QSize CorvelElidedLabel::sizeHint() const
{
    // Measured on the full text, not the cut one, so a narrowed label still asks for the room to
    // show everything.
    return QSize(fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height());
}

QSize CorvelElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void CorvelElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void CorvelElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The hints come from the font's metrics, so the layout has to ask for them again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

#include "moc_CorvelElidedLabel.cpp"
