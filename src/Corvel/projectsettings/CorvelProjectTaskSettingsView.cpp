#include "CorvelProjectTaskSettingsView.h"

#include "CorvelProjectTaskValues.h"
#include "CorvelRunArgumentsValidation.h"
#include "CorvelTaskViewParts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using ValueColor = CorvelProjectOverviewDetailRow::ValueColor;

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
    case CorvelProjectTask::package:
        break;
    }
    return {};
}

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
    auto* group = new QGroupBox(kTitle, this);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(6);
    for (CorvelProjectTask task : tasks()) {
        Field field;
        auto* title = new QLabel(fieldTitle(task), group);
        field.edit = new QLineEdit(group);
        field.edit->setPlaceholderText(placeholder(task));
        field.edit->setAccessibleName(fieldTitle(task));
        title->setBuddy(field.edit);
        field.rowHolder = new QWidget(group);
        auto* holderLayout = new QVBoxLayout(field.rowHolder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(title);
        layout->addWidget(field.edit);
        layout->addWidget(field.rowHolder);
        m_fields.insert(static_cast<int>(task), field);
        connect(field.edit, &QLineEdit::textEdited, this, [this, task](const QString& text) {
            refreshRow(task);
            Q_EMIT argumentsTextEdited(task, text);
        });
        refreshRow(task);
    }
}

QString CorvelProjectTaskSettingsView::argumentsText(CorvelProjectTask task) const
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    return found == m_fields.constEnd() ? QString() : found->edit->text();
}

void CorvelProjectTaskSettingsView::setArgumentsText(CorvelProjectTask task, const QString& text)
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    if (found == m_fields.constEnd() || found->edit->text() == text) {
        return;
    }
    found->edit->setText(text);
    refreshRow(task);
}

CorvelProjectOverviewDetailRow::Data CorvelProjectTaskSettingsView::shownRow(CorvelProjectTask task) const
{
    const auto found = m_fields.constFind(static_cast<int>(task));
    return found == m_fields.constEnd() || !found->row ? CorvelProjectOverviewDetailRow::Data{} : found->row->data();
}

void CorvelProjectTaskSettingsView::refreshRow(CorvelProjectTask task)
{
    auto found = m_fields.find(static_cast<int>(task));
    if (found == m_fields.end()) {
        return;
    }
    CorvelTaskViewParts::clear(found->rowHolder->layout());
    found->row = new CorvelProjectOverviewDetailRow(argumentRow(task, found->edit->text()), found->rowHolder);
    found->rowHolder->layout()->addWidget(found->row);
}

#include "moc_CorvelProjectTaskSettingsView.cpp"
