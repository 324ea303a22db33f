#include "CorvelProjectOverviewDetailRow.h"

#include <QApplication>
#include <QEvent>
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

namespace {

// Re-tints its widget whenever the widget's palette changes, except for
// the change its own tint makes.
class TintFollower final : public QObject {
public:
    explicit TintFollower(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(QStringLiteral("corvelTintFollower"));
        widget->installEventFilter(this);
    }

    void setColor(CorvelProjectOverviewDetailRow::ValueColor color)
    {
        m_color = color;
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange && !m_applying) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        const QPalette inherited = m_widget->parentWidget() ? m_widget->parentWidget()->palette()
                                                            : QApplication::palette(m_widget);
        const QColor tint = CorvelProjectOverviewDetailRow::color(m_color, inherited);
        if (m_widget->testAttribute(Qt::WA_SetPalette) && m_widget->palette().color(QPalette::WindowText) == tint) {
            return;
        }
        QPalette own = m_widget->palette();
        own.setColor(QPalette::WindowText, tint);
        m_applying = true;
        m_widget->setPalette(own);
        m_applying = false;
    }

    QWidget* m_widget;
    CorvelProjectOverviewDetailRow::ValueColor m_color = CorvelProjectOverviewDetailRow::ValueColor::primary;
    bool m_applying = false;
};

}  // namespace

void CorvelProjectOverviewDetailRow::followTint(QWidget* widget, ValueColor color)
{
    auto* follower = widget->findChild<TintFollower*>(QStringLiteral("corvelTintFollower"), Qt::FindDirectChildrenOnly);
    if (!follower) {
        follower = new TintFollower(widget);
    }
    follower->setColor(color);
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
    followTint(title, ValueColor::secondary);

    auto* value = new CorvelMiddleElidedLabel(data.value, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    value->setFont(mono);
    followTint(value, data.valueColor);

    layout->addWidget(title);
    layout->addWidget(value);
    if (data.help) {
        setToolTip(*data.help);
    }
}

#include "moc_CorvelProjectOverviewDetailRow.cpp"
