#include "CorvelProjectOverviewDetailRow.h"

#include <QFontDatabase>
#include <QResizeEvent>
#include <QVBoxLayout>

CorvelMiddleElidedLabel::CorvelMiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), m_fullText(text)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize CorvelMiddleElidedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height());
}

void CorvelMiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CorvelMiddleElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width()));
}

QColor CorvelProjectOverviewDetailRow::color(ValueColor color, const QPalette& palette)
{
    switch (color) {
    case ValueColor::primary: return palette.color(QPalette::WindowText);
    case ValueColor::secondary: return palette.color(QPalette::PlaceholderText);
    case ValueColor::green: return QColor(0x2e, 0x9e, 0x44);
    case ValueColor::orange: return QColor(0xe0, 0x8a, 0x00);
    case ValueColor::red: return QColor(0xd7, 0x3a, 0x32);
    }
    return palette.color(QPalette::WindowText);
}

CorvelProjectOverviewDetailRow::CorvelProjectOverviewDetailRow(const Data& data, QWidget* parent)
    : QWidget(parent), m_data(data)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(1);

    auto* title = new QLabel(data.title, this);
    QFont captionFont = title->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    title->setFont(captionFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, color(ValueColor::secondary, titlePalette));
    title->setPalette(titlePalette);

    auto* value = new CorvelMiddleElidedLabel(data.value, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    value->setFont(mono);
    QPalette valuePalette = value->palette();
    valuePalette.setColor(QPalette::WindowText, color(data.valueColor, valuePalette));
    value->setPalette(valuePalette);

    layout->addWidget(title);
    layout->addWidget(value);
    if (data.help) {
        setToolTip(*data.help);
    }
}

#include "moc_CorvelProjectOverviewDetailRow.cpp"
