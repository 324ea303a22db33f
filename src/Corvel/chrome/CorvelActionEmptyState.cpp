/*
 * Shows a message, a row for each suggested action and an optional footnote, and reuses its rows
 * when the content changes. setContent stores the actions, then makes or retires rows until there
 * are as many rows as actions, so a row and its action share an index. A click hands that index to
 * trigger, which looks the action up at that moment; a kept row can therefore get a new action
 * without being connected again.
 */
#include "CorvelActionEmptyState.h"

#include "CorvelWidgetRetirement.h"
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// An action's title as a plain button: the text's rectangle is the hit area.
class ActionTitle : public QAbstractButton {
public:
    explicit ActionTitle(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(CorvelChromeFonts::system(11));
        // The fixed policy holds the button at its sizeHint, so the empty space beside a short
        // title takes no clicks. With the focus policy below, Tab reaches the button but a click
        // does not move the focus to it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    void setContent(const QString& title, const QColor& colour)
    {
        // Only a new title can change the size, so the layout is asked to measure again just then;
        // a new colour needs no more than a repaint.
        if (title != text()) {
            setText(title);
            setAccessibleName(title);
            updateGeometry();
        }
        m_colour = colour;
        update();
    }
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    QColor m_colour;
};

void setTextColour(QLabel* label, const QColor& colour)
{
    // The palette is copied, changed in one role and set back, so the label keeps its other
    // colours.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

QLabel* wrappingLabel(QWidget* parent, qreal opacity)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(CorvelChromeFonts::system(11));
    setTextColour(label, CorvelWhite::at(opacity));
    return label;
}

}  // namespace

CorvelActionEmptyState::CorvelActionEmptyState(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 14, 12, 14);
    m_layout->setSpacing(9);
    m_message = wrappingLabel(this, CorvelWhite::secondary);
    m_layout->addWidget(m_message);
    m_footnote = wrappingLabel(this, CorvelWhite::tertiary);
    m_footnote->setContentsMargins(0, 2, 0, 0);
    m_footnote->setVisible(false);
    m_layout->addWidget(m_footnote);
    // Takes the spare height at the bottom, which keeps the message and the rows together at the
    // top.
    m_layout->addStretch(1);
}

CorvelActionEmptyState::Row CorvelActionEmptyState::makeRow()
{
    Row row;
    row.widget = new QWidget(this);
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new ActionTitle(row.widget);
    row.button = title;
    layout->addWidget(title);
    // A box layout leaves out its spacing next to a spacer: the spacer's
    // least width carries it (6 points plus the spacing on both sides).
    layout->addSpacerItem(new QSpacerItem(6 + 2 * 8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row.shortcut = new QLabel(row.widget);
    row.shortcut->setTextFormat(Qt::PlainText);
    row.shortcut->setFont(CorvelChromeFonts::monospaced(9.5));
    setTextColour(row.shortcut, CorvelWhite::at(CorvelWhite::tertiary));
    layout->addWidget(row.shortcut);
    // The new row is not in the list yet, so the present size is the index it will have: with two
    // rows there, this one gets 2. The caller must append it before making another. The captured
    // index stays right because rows are only ever taken from the end.
    const qsizetype index = m_rows.size();
    connect(title, &QAbstractButton::clicked, this, [this, index] { trigger(index); });
    return row;
}

void CorvelActionEmptyState::setContent(const CorvelInk& ink, const QString& message, const QList<Action>& actions,
                                        const std::optional<QString>& footnote)
{
    m_ink = ink;
    m_actions = actions;
    m_footnoteText = footnote;
    if (m_message->text() != message) {
        m_message->setText(message);
    }
    // The message is item 0 of the layout, so a third row is inserted at 1 + 2 = 3 and pushes the
    // footnote and the stretch down.
    while (m_rows.size() < m_actions.size()) {
        const Row row = makeRow();
        // After the message and the rows before it.
        m_layout->insertWidget(int(1 + m_rows.size()), row.widget);
        m_rows.append(row);
    }
    while (m_rows.size() > m_actions.size()) {
        // The rows' own buttons may have asked for the new content.
        corvelRetireWidget(m_rows.takeLast().widget);
    }
    // Kept rows are filled again too, since their place in the list may now belong to another
    // action.
    for (qsizetype index = 0; index < m_actions.size(); ++index) {
        const Action& action = m_actions.at(index);
        const Row& row = m_rows.at(index);
        const bool enabled = bool(action.run);
        // The cast holds because makeRow puts nothing but an ActionTitle in button.
        static_cast<ActionTitle*>(row.button)
            ->setContent(action.title, enabled ? ink.palette.blue : CorvelWhite::at(CorvelWhite::tertiary));
        row.button->setEnabled(enabled);
        row.shortcut->setText(action.shortcut.value_or(QString()));
        row.shortcut->setVisible(action.shortcut.has_value());
    }
    if (m_footnote->text() != footnote.value_or(QString())) {
        m_footnote->setText(footnote.value_or(QString()));
    }
    // Visibility follows whether a footnote was given, not its text: an empty string that is
    // present still shows the label.
    m_footnote->setVisible(footnote.has_value());
}

QString CorvelActionEmptyState::message() const
{
    return m_message->text();
}

std::optional<QString> CorvelActionEmptyState::footnote() const
{
    // Read from the stored optional and not from the label, whose empty text could not tell a
    // missing footnote from an empty one.
    return m_footnoteText;
}

QAbstractButton* CorvelActionEmptyState::actionButton(qsizetype index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).button : nullptr;
}

QLabel* CorvelActionEmptyState::shortcutLabel(qsizetype index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).shortcut : nullptr;
}

void CorvelActionEmptyState::trigger(qsizetype index)
{
    // Callers outside can pass any index, so it is checked here as well as the presence of
    // something to run.
    if (index >= 0 && index < m_actions.size() && m_actions.at(index).run) {
        // A copy: the action may replace the content.
        const std::function<void()> run = m_actions.at(index).run;
        run();
    }
}

#include "moc_CorvelActionEmptyState.cpp"
