/*
 * Shows an argument field for each listed task, with a status row that tells how the typed text
 * parses. argumentRow turns text into a status without touching a widget, and refreshRow puts that
 * result on screen and keeps a copy for shownRow. Typed text updates the row first and is then
 * announced through argumentsTextEdited, while text from outside comes in through
 * setArgumentsText. Both paths find their widgets in m_fields, keyed by the task's integer value.
 */
#include "CorvelProjectTaskSettingsView.h"

#include "CorvelProjectSettingsRows.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelRunArgumentsValidation.h"

#include <QLineEdit>
#include <QVBoxLayout>

using ValueColor = CorvelProjectOverviewDetailRow::ValueColor;

// Decides which tasks get a field, and in which order. The package task is left out, so the
// lookups below find nothing for it and return an empty result or do nothing.
QList<CorvelProjectTask> CorvelProjectTaskSettingsView::tasks()
{
    return {CorvelProjectTask::compile, CorvelProjectTask::test, CorvelProjectTask::ruff, CorvelProjectTask::mypy,
            CorvelProjectTask::analyze};
}

QString CorvelProjectTaskSettingsView::fieldTitle(CorvelProjectTask task)
{
    return CorvelProjectTaskValues::shortTitle(task);
}

QString CorvelProjectTaskSettingsView::placeholder(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile:
    case CorvelProjectTask::ruff:
        return QStringLiteral("src tests");
    case CorvelProjectTask::test:
        return QStringLiteral("tests -q");
    case CorvelProjectTask::mypy:
        return QStringLiteral("src --strict");
    case CorvelProjectTask::analyze:
        return QStringLiteral(".");
    // With no default label, a compiler that checks enum switches can point out a task added
    // later.
    case CorvelProjectTask::package:
        break;
    }
    return {};
}

// The title depends on the task alone; value, colour and help come from the parse. An open quote
// is tested first, so no argument count is shown for text that can't be split properly. Otherwise,
// no arguments read "Default", one reads "1 argument" and two read "2 arguments".
CorvelProjectOverviewDetailRow::Data CorvelProjectTaskSettingsView::argumentRow(CorvelProjectTask task, const QString& text)
{
    const CorvelRunArgumentsValidation parsed = CorvelRunArgumentsValidation::parse(text);
    CorvelProjectOverviewDetailRow::Data row;
    row.title = fieldTitle(task) + QStringLiteral(" arguments");
    if (parsed.unterminatedQuote) {
        row.value = QStringLiteral("Invalid");
        row.valueColor = ValueColor::red;
        row.help = QStringLiteral("Fix the unterminated ") + *parsed.unterminatedQuote + QStringLiteral(" in ") +
                   CorvelProjectTaskValues::shortTitle(task) + QStringLiteral(" arguments before saving.");
        return row;
    }
    row.valueColor = ValueColor::secondary;
    const qsizetype count = parsed.arguments.size();
    if (count == 0) {
        row.value = QStringLiteral("Default");
        row.help = CorvelProjectTaskValues::title(task) + QStringLiteral(" will use its default arguments.");
    } else {
        row.value = QString::number(count) + (count == 1 ? QStringLiteral(" argument") : QStringLiteral(" arguments"));
        row.help = CorvelProjectTaskValues::title(task) + QStringLiteral(" will use these extra shell-style arguments.");
    }
    return row;
}

CorvelProjectTaskSettingsView::CorvelProjectTaskSettingsView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new CorvelProjectSettingsGroup(kTitle, this);
    outer->addWidget(group);
    for (CorvelProjectTask task : tasks()) {
        Field field;
        field.field = new CorvelProjectTaskArgumentField(fieldTitle(task), placeholder(task), group);
        field.row = new CorvelProjectSettingsValueRow(group);
        group->addLabeledField(fieldTitle(task), field.field);
        // Empty text will do here, since only the title is used and it doesn't change with the
        // text.
        group->addLabeledField(argumentRow(task, QString()).title, field.row);
        // The entry has to be in the map before refreshRow runs, because refreshRow looks it up
        // and returns early when it is absent.
        m_fields.insert(static_cast<int>(task), field);
        connect(field.field, &CorvelProjectTaskArgumentField::edited, this, [this, task](const QString& text) {
            // The row is updated before the signal goes out, so a listener that calls shownRow
            // gets the status of the new text.
            refreshRow(task);
            Q_EMIT argumentsTextEdited(task, text);
        });
        refreshRow(task);
    }
    outer->addStretch(1);
}

QString CorvelProjectTaskSettingsView::argumentsText(CorvelProjectTask task) const
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    return found == m_fields.constEnd() ? QString() : found->field->edit()->text();
}

void CorvelProjectTaskSettingsView::setArgumentsText(CorvelProjectTask task, const QString& text)
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    // Equal text ends the round trip in which an edit changes the model and the model's refresh
    // calls back here.
    if (found == m_fields.constEnd() || found->field->edit()->text() == text) {
        return;
    }
    found->field->setText(text);
    refreshRow(task);
}

// Returns a copy of the row last computed, or a default one for a task without a field.
CorvelProjectOverviewDetailRow::Data CorvelProjectTaskSettingsView::shownRow(CorvelProjectTask task) const
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    return found == m_fields.constEnd() ? CorvelProjectOverviewDetailRow::Data{} : found->shown;
}

void CorvelProjectTaskSettingsView::refreshRow(CorvelProjectTask task)
{
    auto found = m_fields.find(static_cast<int>(task));
    if (found == m_fields.end()) {
        return;
    }
    // The row is updated in place: its widget stays while typing.
    found->shown = argumentRow(task, found->field->edit()->text());
    // The title isn't passed on, because the constructor already placed it as the row's label.
    CorvelProjectSettingsValueRow::Data data;
    data.value = found->shown.value;
    data.valueColor = found->shown.valueColor;
    data.help = found->shown.help;
    found->row->setData(data);
}

#include "moc_CorvelProjectTaskSettingsView.cpp"
