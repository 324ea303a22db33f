/*
 * Builds the common parts of a preference page: a scrolling column of titled panels, plus labels
 * and rows to fill them. The column ends in a stretch and addSection inserts ahead of it, so
 * sections keep the order they were added in and stay at the top. Callers put their rows into the
 * layout it returns. The symbol label keeps its symbol, size and colour because its pixmap is
 * drawn again whenever the symbol or colour is set.
 */
#include "CorvelPreferenceForm.h"

#include "CorvelInk.h"
#include "CorvelSymbols.h"
#include "CorvelSystemColors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace CorvelPreferenceColours {

QColor green()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::green, true);
}

QColor orange()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::orange, true);
}

QColor red()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::red, true);
}

QColor primary()
{
    return CorvelWhite::at(CorvelWhite::primary);
}

QColor secondary()
{
    return CorvelWhite::at(CorvelWhite::secondary);
}

}  // namespace CorvelPreferenceColours

CorvelSymbolLabel::CorvelSymbolLabel(const QString& symbol, const QString& text, qreal points, const QColor& colour,
                                     QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_colour(colour), m_points(points)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    // The side is cut to whole pixels and widened by two: 13.6 gives 15. The fixed size keeps the
    // text from shifting when the symbol changes.
    m_icon->setFixedSize(int(CorvelSymbols::side(points)) + 2, int(CorvelSymbols::side(points)) + 2);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(CorvelChromeFonts::system(points));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Comes last because it uses both labels.
    setColour(colour);
}

void CorvelSymbolLabel::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    repaintSymbol();
}

void CorvelSymbolLabel::setText(const QString& text)
{
    m_text->setText(text);
}

QString CorvelSymbolLabel::text() const
{
    return m_text->text();
}

void CorvelSymbolLabel::setColour(const QColor& colour)
{
    m_colour = colour;
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, colour);
    m_text->setPalette(colours);
    repaintSymbol();
}

void CorvelSymbolLabel::repaintSymbol()
{
    // A hidden icon takes no room in the row, so the text moves to the left edge.
    m_icon->setVisible(!m_symbol.isEmpty());
    m_icon->setPixmap(CorvelSymbols::pixmap(m_symbol, m_points, m_colour, QFont::Normal, devicePixelRatioF()));
}

CorvelPreferenceForm::CorvelPreferenceForm(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent here; setWidget below takes ownership.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("preferenceFormContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(6);
    m_column->addStretch(1);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    // setWidget turns this on for its widget, so it has to be switched off afterwards.
    m_content->setAutoFillBackground(false);
}

QVBoxLayout* CorvelPreferenceForm::addSection(const QString& title, const QString& objectName)
{
    // In an empty form the count is 1, so a heading goes to 0 and its frame to 1; the next titled
    // section starts at 2.
    const int at = m_column->count() - 1;  // before the stretch
    int inserted = 0;
    if (!title.isEmpty()) {
        QLabel* heading = text(title, 12, true, m_content);
        heading->setFont(CorvelChromeFonts::system(12, QFont::DemiBold));
        heading->setObjectName(objectName.isEmpty() ? QStringLiteral("preferenceSectionTitle")
                                                    : objectName + QStringLiteral("Title"));
        // The first section needs no gap above it; a count over 1 means something precedes the
        // stretch.
        heading->setContentsMargins(8, m_column->count() > 1 ? 12 : 0, 0, 2);
        m_column->insertWidget(at, heading);
        inserted = 1;
    }
    auto* frame = new QFrame(m_content);
    frame->setObjectName(objectName.isEmpty() ? QStringLiteral("preferenceSection") : objectName);
    frame->setProperty("corvelPreferenceSection", true);
    // A QLabel is a QFrame too: without the property in the selector, labels inside the panel
    // would get its border and background.
    frame->setStyleSheet(QStringLiteral("QFrame[corvelPreferenceSection=\"true\"] { background: %1; border: 1px solid %2;"
                                        " border-radius: 8px; }")
                             .arg(corvelStyleColour(CorvelWhite::at(0.045)), corvelStyleColour(CorvelWhite::at(0.08))));
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    m_column->insertWidget(at + inserted, frame);
    return rows;
}

// Null when no frame has that name.
QWidget* CorvelPreferenceForm::section(const QString& objectName) const
{
    return m_content->findChild<QFrame*>(objectName);
}

QWidget* CorvelPreferenceForm::sectionTitle(const QString& objectName) const
{
    return m_content->findChild<QLabel*>(objectName + QStringLiteral("Title"));
}

QLabel* CorvelPreferenceForm::text(const QString& content, qreal points, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(CorvelChromeFonts::system(points));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText,
                     secondary ? CorvelPreferenceColours::secondary() : CorvelPreferenceColours::primary());
    label->setPalette(colours);
    return label;
}

QLabel* CorvelPreferenceForm::caption(const QString& content, QWidget* parent)
{
    return text(content, 11, true, parent);
}

// The layout has no parent, so the caller has to add it to another one, which then owns it. With a
// left widget the spare width goes to that widget; without one the stretch takes it and pushes the
// right widget to the edge.
QHBoxLayout* CorvelPreferenceForm::row(QWidget* left, QWidget* right, int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (left)
        layout->addWidget(left, 1);
    layout->addStretch(left ? 0 : 1);
    if (right)
        layout->addWidget(right, 0, Qt::AlignVCenter);
    return layout;
}

#include "moc_CorvelPreferenceForm.cpp"
