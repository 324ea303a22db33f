/*
 * Builds the project settings sheet and keeps its sections in step with one edit model that the
 * sheet owns. Task edits are written into the model, whose changed signal runs refresh; that
 * brings the sections up to date and works out whether Save is allowed. Picker button, visible
 * page and header title are switched together in selectSection. The automatic Pyright installation
 * is started from the event loop, and a remembered key keeps it from being started twice in a row
 * for the same state.
 */
#include "CorvelProjectSettingsView.h"

#include "CorvelProjectSettingsModel.h"
#include "CorvelProjectSettingsSections.h"
#include "CorvelProjectTaskSettingsView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// setWidget hands the content to the scroll area, which then owns it, so a page can be created
// without a parent. As the content is resizable, it follows the viewport's size and scrolls only
// when its minimum size doesn't fit.
QWidget* scrolled(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// This order gives both the picker's buttons and the page index that selectSection looks up. The
// constructor adds the pages by hand in the same order, so a section added or moved here needs the
// same change there, or a button opens the wrong page.
const QList<CorvelProjectSettingsSection>& allSections()
{
    static const QList<CorvelProjectSettingsSection> sections{
        CorvelProjectSettingsSection::interpreter, CorvelProjectSettingsSection::run,
        CorvelProjectSettingsSection::tasks, CorvelProjectSettingsSection::editor};
    return sections;
}

}  // namespace

QString CorvelProjectSettingsView::sectionTitle(CorvelProjectSettingsSection section)
{
    switch (section) {
    case CorvelProjectSettingsSection::interpreter:
        return u"Interpreter"_s;
    case CorvelProjectSettingsSection::run:
        return u"Run"_s;
    case CorvelProjectSettingsSection::tasks:
        return u"Tasks"_s;
    case CorvelProjectSettingsSection::editor:
        return u"Editor"_s;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

CorvelProjectSettingsView::CorvelProjectSettingsView(const CorvelProjectSettingsViewFields& fields, QWidget* parent)
    : QWidget(parent), m_model(new CorvelProjectSettingsModel(fields, this))
{
    setMinimumSize(720, 500);
    resize(800, 580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const auto& s = m_model->state;
    m_header = new CorvelProjectSettingsHeaderView(s.projectName, s.projectPath, s.projectAccessStatus, this);
    column->addWidget(m_header);
    column->addWidget(divider(this));

    // The section picker: one segment per section.
    auto* picker = new QWidget(this);
    picker->setAccessibleName(u"Settings Section"_s);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(20, 12, 20, 12);
    segments->setSpacing(0);
    m_sections = new QButtonGroup(this);
    m_sections->setExclusive(true);
    for (CorvelProjectSettingsSection section : allSections()) {
        auto* button = new QPushButton(sectionTitle(section), picker);
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, so Enter could press a
        // segment instead of the dialog's default button.
        button->setAutoDefault(false);
        // The button id is the enumerator's value, not the page index; selectSection works out
        // each of them separately.
        m_sections->addButton(button, static_cast<int>(section));
        segments->addWidget(button, 1);
    }
    column->addWidget(picker);
    column->addWidget(divider(this));

    m_stack = new QStackedWidget(this);
    m_interpreter = new CorvelProjectInterpreterSettingsView(*m_model);
    m_run = new CorvelProjectRunSettingsView(*m_model);
    m_tasks = new CorvelProjectTaskSettingsView;
    m_editor = new CorvelProjectEditorSettingsView(*m_model);
    // Pages must go in as allSections lists them: interpreter 0, run 1, tasks 2, editor 3. The run
    // page is the one added without an outer scroll area.
    m_stack->addWidget(scrolled(m_interpreter, m_stack));
    m_stack->addWidget(m_run);
    auto* tasksHolder = new QWidget;
    auto* tasksColumn = new QVBoxLayout(tasksHolder);
    tasksColumn->setContentsMargins(8, 0, 8, 0);
    tasksColumn->addWidget(m_tasks);
    tasksColumn->addStretch(1);
    m_stack->addWidget(scrolled(tasksHolder, m_stack));
    m_stack->addWidget(scrolled(m_editor, m_stack));
    column->addWidget(m_stack, 1);
    column->addWidget(divider(this));
    m_footer = new CorvelProjectSettingsFooterView(this);
    column->addWidget(m_footer);

    // The fields are filled before argumentsTextEdited is connected, so nothing emitted while
    // filling can reach the model as an edit.
    for (CorvelProjectTask task : CorvelProjectTaskSettingsView::tasks()) {
        m_tasks->setArgumentsText(task, m_model->taskArgumentsText(task));
    }
    connect(m_tasks, &CorvelProjectTaskSettingsView::argumentsTextEdited, this,
            [this](CorvelProjectTask task, const QString& text) { m_model->setTaskArgumentsText(task, text); });
    // idClicked reports a user's click but not a setChecked call, so selectSection can check a
    // button without being called again from here.
    connect(m_sections, &QButtonGroup::idClicked, this,
            [this](int id) { selectSection(static_cast<CorvelProjectSettingsSection>(id)); });
    // The callback is optional; when none is set, the request does nothing.
    connect(m_header, &CorvelProjectSettingsHeaderView::openProjectRequested, this, [this] {
        if (m_model->state.onOpenProject) {
            m_model->state.onOpenProject();
        }
    });
    connect(m_footer, &CorvelProjectSettingsFooterView::cancelRequested, this, [this] {
        if (m_model->state.onCancel) {
            m_model->state.onCancel();
        }
    });
    connect(m_footer, &CorvelProjectSettingsFooterView::saveRequested, this, [this] { m_model->save(); });
    connect(m_model, &CorvelProjectSettingsModel::changed, this, &CorvelProjectSettingsView::refresh);

    // This needs the buttons, the stack and the header, so it has to come after all three are
    // built.
    selectSection(s.selectedSection);
    refresh();
    // As the sheet appears: the one automatic Pyright installation, when due.
    QTimer::singleShot(0, this, [this] { runAutomaticInstallation(); });
}

// The sheet is created without a parent, so the caller of the factory has to give it one or delete
// it.
void CorvelProjectSettingsView::install()
{
    CorvelWorkspaceViewFactories::installed().projectSettings =
        [](CorvelNativeWorkspaceModel&, const CorvelProjectSettingsViewFields& fields) -> QWidget* {
        return new CorvelProjectSettingsView(fields);
    };
}

CorvelProjectSettingsSection CorvelProjectSettingsView::selectedSection() const
{
    return m_model->state.selectedSection;
}

QWidget* CorvelProjectSettingsView::sectionButton(CorvelProjectSettingsSection section) const
{
    return m_sections->button(static_cast<int>(section));
}

// For tasks, for example, this shows page 2 under "Project Settings", while run shows page 1 under
// its own title.
void CorvelProjectSettingsView::selectSection(CorvelProjectSettingsSection section)
{
    m_model->state.selectedSection = section;
    // After a click the button is already checked; this matters when the selection comes from
    // code. The group is exclusive, so checking one button unchecks the previous one.
    if (QAbstractButton* button = m_sections->button(static_cast<int>(section)); button && !button->isChecked()) {
        button->setChecked(true);
    }
    m_stack->setCurrentIndex(static_cast<int>(allSections().indexOf(section)));
    m_header->setTitle(section == CorvelProjectSettingsSection::run ? u"Run/Debug Configurations"_s
                                                                    : u"Project Settings"_s);
}

void CorvelProjectSettingsView::refresh()
{
    m_interpreter->refresh();
    m_run->refresh();
    m_editor->refresh();
    // Fields that already hold the model's text are left alone, so the field being typed in isn't
    // rewritten by its own edit.
    for (CorvelProjectTask task : CorvelProjectTaskSettingsView::tasks()) {
        m_tasks->setArgumentsText(task, m_model->taskArgumentsText(task));
    }
    const std::optional<QString> message = m_model->saveValidationMessage();
    m_footer->setSaveDisabled(message.has_value(), message);
    // The installation is queued rather than called, so it doesn't start inside the model's
    // changed signal. Several refreshes may queue several calls; the first stores the key and the
    // others return while it is unchanged.
    if (m_model->automaticPyrightTaskKey() != m_automaticKey) {
        QTimer::singleShot(0, this, [this] { runAutomaticInstallation(); });
    }
}

void CorvelProjectSettingsView::runAutomaticInstallation()
{
    const QString key = m_model->automaticPyrightTaskKey();
    if (key == m_automaticKey) {
        return;
    }
    // The key is stored before the call: if the installation emits changed at once, refresh
    // already finds the new key and queues nothing more.
    m_automaticKey = key;
    m_model->installPyrightAutomaticallyIfNeeded();
}

#include "moc_CorvelProjectSettingsView.cpp"
