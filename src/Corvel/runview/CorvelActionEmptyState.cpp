/*
 * Builds a vertically centred column of message, action buttons and footnote. The constructor
 * makes the lasting widgets once; setContent refills them and rebuilds the button rows from the
 * new actions. A click reaches its action by index through trigger, so the rows and the stored
 * list must be replaced together.
 */
#include "CorvelActionEmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CorvelActionEmptyState::CorvelActionEmptyState(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    // Plain text keeps QLabel from reading a message such as "<b>x</b>" as markup.
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    m_buttons = new QWidget(this);
    m_buttonLayout = new QVBoxLayout(m_buttons);
    m_buttonLayout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_buttons, 0, Qt::AlignHCenter);
    m_footnote = new QLabel(this);
    m_footnote->setWordWrap(true);
    m_footnote->setAlignment(Qt::AlignCenter);
    m_footnote->setTextFormat(Qt::PlainText);
    layout->addWidget(m_footnote);
    layout->addStretch(1);
}

void CorvelActionEmptyState::setContent(const CorvelInk& ink, const QString& message, const QList<Action>& actions,
                                        const std::optional<QString>& footnote)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    colours.setColor(QPalette::WindowText, QColor(255, 255, 255, 224));
    setPalette(colours);
    // Without this the Window colour set above would not be painted behind the labels.
    setAutoFillBackground(true);

    m_message->setText(message);
    // Kept beside the label because the label's text cannot tell an absent footnote from an empty
    // one: the first hides the label, the second leaves it visible and blank.
    m_footnoteText = footnote;
    m_footnote->setText(footnote.value_or(QString()));
    m_footnote->setVisible(footnote.has_value());
    m_footnote->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 128);"));

    m_actions = actions;
    // takeAt hands over the layout item but not its widget, so both are deleted; it returns null
    // once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_buttonLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype index = 0; index < m_actions.size(); ++index) {
        const Action& action = m_actions.at(index);
        auto* row = new QWidget(m_buttons);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* button = new QPushButton(action.title, row);
        // The index is looked up in m_actions at the click, so it must match the row's position in
        // that list.
        connect(button, &QPushButton::clicked, this, [this, index] { trigger(index); });
        rowLayout->addWidget(button);
        // The label only displays the shortcut; no key is bound here.
        if (action.shortcut) {
            auto* shortcut = new QLabel(*action.shortcut, row);
            shortcut->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 128);"));
            rowLayout->addWidget(shortcut);
        }
        m_buttonLayout->addWidget(row);
    }
    m_buttons->setVisible(!m_actions.isEmpty());
}

QString CorvelActionEmptyState::message() const
{
    return m_message->text();
}

std::optional<QString> CorvelActionEmptyState::footnote() const
{
    return m_footnoteText;
}

void CorvelActionEmptyState::trigger(qsizetype index)
{
    // An index outside the list or an action without a callback does nothing: with two actions, -1
    // and 2 are ignored.
    if (index >= 0 && index < m_actions.size() && m_actions.at(index).run) {
        // A copy: the action may replace the content.
        const std::function<void()> run = m_actions.at(index).run;
        run();
    }
}
