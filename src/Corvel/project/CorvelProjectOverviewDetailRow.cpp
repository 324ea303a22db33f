/*
 * Builds the title and value row of an overview, with a value label that cuts its text in the
 * middle and a helper that keeps text colours in step with the theme. The label keeps the full
 * text apart from the shown one and recomputes the cut when its width or font changes. Colours are
 * applied by an event filter attached to each tinted widget, which works out the tint again from
 * the inherited palette when that palette changes.
 */
#include "CorvelProjectOverviewDetailRow.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QTextLayout>

#include <algorithm>

CorvelMiddleElidedLabel::CorvelMiddleElidedLabel(const QString& text, QWidget* parent, int maximumLines)
    : QLabel(text, parent), m_fullText(text), m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout set the width whatever the text's length; otherwise a long path
    // would ask for a wider row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize CorvelMiddleElidedLabel::minimumSizeHint() const
{
    // Room for three ellipses is enough, so the row can shrink far below the width of its text.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height());
}

void CorvelMiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Starts again from the full text, so widening the label brings back what an earlier cut
    // removed.
    elide();
}

void CorvelMiddleElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

namespace {

// The lines of `text` laid out in `width`, wrapping at word boundaries or,
// for a word wider than the line, anywhere. Line feeds stay line breaks.
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QString laid = text;
    // QTextLayout breaks at a line separator, not at a line feed. One character replaces one
    // character, so positions in the layout are also valid in the original text.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // The break itself is dropped, since the lines are joined with line feeds later and a kept
        // one would show as an extra empty line.
        while (part.endsWith(u'\n') || part.endsWith(u' ')) {
            part.chop(1);
        }
        lines.append(part);
    }
    layout.endLayout();
    return lines;
}

}  // namespace

QStringList CorvelMiddleElidedLabel::fittedLines(const QString& text, const QFont& font, int width, int maximumLines)
{
    // A label not yet laid out may have no width; at least 1 keeps the layout and the budget below
    // positive.
    width = std::max(width, 1);
    QStringList lines = wrappedLines(text, font, width);
    if (lines.size() <= maximumLines) {
        return lines;
    }
    // Too long: cut the middle of the text (read as one line) until the cut
    // text fits the lines it may use.
    QString single = text;
    single.replace(u'\n', u' ');
    const QFontMetrics metrics(font);
    // The budget is the text's length in pixels if laid in a single line. For width 80 and two
    // lines it starts at 160 and shrinks by 10 a round: 160, 150, 140, until the wrapped result
    // fits.
    int budget = width * maximumLines;
    while (budget > 0) {
        lines = wrappedLines(metrics.elidedText(single, Qt::ElideMiddle, budget), font, width);
        if (lines.size() <= maximumLines) {
            return lines;
        }
        // Breaks at word boundaries leave room unused at line ends.
        budget -= std::max(1, width / 8);
    }
    return {QStringLiteral("…")};
}

void CorvelMiddleElidedLabel::elide()
{
    const QString shown = m_maximumLines == 1
                              ? fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width())
                              : fittedLines(m_fullText, font(), width(), m_maximumLines).join(u'\n');
    // Setting a QLabel's text can trigger a new layout and so another resize; unchanged text is
    // not set again.
    if (shown != text()) {
        setText(shown);
    }
}

namespace {

// Re-tints its widget whenever the widget's palette changes, except for
// the change its own tint makes.
class TintFollower final : public QObject {
public:
    // The widget is the follower's parent, so the follower is deleted with it.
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
        // setPalette sends its PaletteChange at once, while apply() is still running; the flag
        // keeps that event from entering apply() again.
        if (watched == m_widget && event->type() == QEvent::PaletteChange && !m_applying) {
            apply();
        }
        // Only observes: the widget still handles the event itself.
        return false;
    }

private:
    void apply()
    {
        const QPalette inherited = m_widget->parentWidget() ? m_widget->parentWidget()->palette()
                                                            : QApplication::palette(m_widget);
        const QColor tint = CorvelProjectOverviewDetailRow::color(m_color, inherited);
        // Equal colour alone is not enough to stop, because the widget may merely be inheriting
        // it; the tint must also be set in a palette of its own.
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
    // One follower per widget: a second would set its own colour against the first. Only direct
    // children are searched, so the follower of a nested widget is not taken by mistake.
    auto* follower = widget->findChild<TintFollower*>(QStringLiteral("corvelTintFollower"), Qt::FindDirectChildrenOnly);
    if (!follower) {
        follower = new TintFollower(widget);
    }
    follower->setColor(color);
}

QColor CorvelProjectOverviewDetailRow::color(ValueColor color, const QPalette& palette)
{
    // Primary and secondary come from the palette and change with the theme; the other three are
    // fixed.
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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QFont rowFont = font();
    rowFont.setPointSizeF(12);

    // Wraps inside its column, however long, and never moves the value.
    auto* title = new QLabel(data.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(rowFont);
    title->setWordWrap(true);
    title->setFixedWidth(titleWidth);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    followTint(title, ValueColor::secondary);

    auto* value = new CorvelMiddleElidedLabel(data.value, this, 2);
    value->setFont(rowFont);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The tooltip holds the uncut value, which the label may show only in part.
    value->setToolTip(data.help.value_or(data.value));
    followTint(value, data.valueColor);

    // Both top-aligned in one font: the value sits on the title's first
    // baseline. The value takes the rest of the row, its unused end blank.
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addWidget(value, 1, Qt::AlignTop);
}

#include "moc_CorvelProjectOverviewDetailRow.cpp"
