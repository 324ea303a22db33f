/*
 * Lays out a popup with one text field and two buttons and reports the result through the callback
 * given at construction. Save, or Return in the field, leads to save(), and Clear leads to
 * clear(); both close the popup before they call back, with nullopt meaning no condition. A click
 * elsewhere closes it through neither, so the callback is not called.
 */
#include "CorvelBreakpointConditionController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CorvelNativeText.h"

CorvelBreakpointConditionController::CorvelBreakpointConditionController(
    int line, const std::optional<QString>& initialCondition, std::function<void(std::optional<QString>)> onSave,
    QWidget* parent)
    : QFrame(parent, Qt::Popup), m_line(line), m_initialCondition(initialCondition), m_onSave(std::move(onSave))
{
    // Closing schedules the object's deletion, so a caller's pointer must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(300, 96);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 12, 16, 0);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* title = new QLabel(QStringLiteral("Breakpoint condition · line %1").arg(line), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    m_conditionField = new QLineEdit(initialCondition.value_or(QString()), this);
    m_conditionField->setPlaceholderText(QStringLiteral("Python expression (optional)"));
    m_conditionField->setFixedWidth(268);
    // A QDialog passes Return on to its default button, a plain frame does not, so the field is
    // connected directly.
    connect(m_conditionField, &QLineEdit::returnPressed, this, &CorvelBreakpointConditionController::save);
    stack->addWidget(m_conditionField);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* clearButton = new QPushButton(QStringLiteral("Clear"), this);
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setDefault(true);
    connect(clearButton, &QPushButton::clicked, this, &CorvelBreakpointConditionController::clear);
    connect(saveButton, &QPushButton::clicked, this, &CorvelBreakpointConditionController::save);
    row->addWidget(clearButton, 0, Qt::AlignVCenter);
    row->addWidget(saveButton, 0, Qt::AlignVCenter);
    row->addStretch();
    stack->addLayout(row);
}

void CorvelBreakpointConditionController::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_conditionField->setFocus();
}

void CorvelBreakpointConditionController::save()
{
    const QString trimmed = CorvelNativeText::trimWhitespaceAndNewlines(m_conditionField->text()).toString();
    // Copied to the stack because this object, and m_onSave with it, may be gone while the
    // callback runs.
    const auto onSave = m_onSave;
    close();
    if (onSave) {
        // A field of blanks trims to empty and gives nullopt, as clear() does; "  x > 3 " gives "x
        // > 3".
        onSave(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    }
}

void CorvelBreakpointConditionController::clear()
{
    const auto onSave = m_onSave;
    close();
    if (onSave) {
        onSave(std::nullopt);
    }
}

#include "moc_CorvelBreakpointConditionController.cpp"
