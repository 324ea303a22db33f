/*
 * Turns one state of the project's task section into plain display data, then shows that data as
 * rows, buttons and output blocks. The static content() does all the deciding and touches no
 * widget, so what is shown depends on its argument and the helpers it asks. setState() compares
 * the new content with the shown one and takes the cheapest path: nothing, an in-place update of
 * the buttons, or a full rebuild. Both the comparison and the rebuild read m_content, so the
 * moment it is replaced matters. Clicks only emit signals; no task is started or stopped here.
 */
#include "CorvelProjectTaskOverviewView.h"

#include "CorvelProjectOverviewSection.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelProjectTaskOutputBlock.h"
#include "CorvelProjectTaskRecordValues.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelProjectToolStatusValues.h"
#include "CorvelShellArguments.h"
#include "CorvelTaskViewParts.h"

#include <QFileInfo>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Row = CorvelProjectOverviewDetailRow::Data;
using ValueColor = CorvelProjectOverviewDetailRow::ValueColor;

// Translates the presentation's tint into the row's own colour type, one to one.
ValueColor toolStatusColor(const CorvelProjectToolStatusPresentation& presentation)
{
    switch (presentation.tint()) {
    case CorvelProjectToolStatusPresentation::Tint::secondary:
        return ValueColor::secondary;
    case CorvelProjectToolStatusPresentation::Tint::green:
        return ValueColor::green;
    case CorvelProjectToolStatusPresentation::Tint::orange:
        return ValueColor::orange;
    }
    // Reached only by a tint outside the three above; such a value falls back to the secondary
    // colour.
    return ValueColor::secondary;
}

// Builds the row in three stages. Without a snapshot or its structure it stays at "Not detected"
// with no help; with a structure the value becomes its summary, and the help either names the
// runners looked for or lists those found.
Row taskRunnersRow(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    Row row{QStringLiteral("Task runners"), QStringLiteral("Not detected"), ValueColor::primary, std::nullopt};
    if (!snapshot || !snapshot->structure) {
        return row;
    }
    const CorvelProjectStructure& structure = *snapshot->structure;
    row.value = structure.taskRunnerSummary();
    if (structure.taskRunnerNames.isEmpty()) {
        row.help = QStringLiteral("No Makefile, justfile, Taskfile, nox, tox, doit, Invoke, Poe, PDM, Hatch, or Pipenv "
                                  "task runner detected.");
        return row;
    }
    QStringList lines;
    // Names and paths are parallel lists matched by index. The shorter one sets the limit, so
    // neither is read past its end: 3 names with 2 paths give 2 help lines.
    const qsizetype pairs = qMin(structure.taskRunnerNames.size(), structure.taskRunnerPaths.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        // Only the file name of the path is shown, so a runner "tox" found at "/work/app/tox.ini"
        // reads "tox: tox.ini".
        lines.append(structure.taskRunnerNames.at(i) + QStringLiteral(": ") +
                     QFileInfo(structure.taskRunnerPaths.at(i)).fileName());
    }
    row.help = lines.join(QLatin1Char('\n'));
    return row;
}

// Appends the rows and output blocks of the last result to the content. Last result, exit code and
// finish time are there for every result; the other rows appear only when the record holds their
// value, so the number of rows varies between results.
void appendResult(const std::optional<CorvelProjectTaskRecord>& result, CorvelProjectTaskOverviewView::Content& content)
{
    if (!result) {
        content.resultRows.append({QStringLiteral("Last result"), QStringLiteral("None"), ValueColor::primary, std::nullopt});
        return;
    }
    namespace Values = CorvelProjectTaskRecordValues;
    // The outcome and the exit code share this colour, so a stopped run shows both in orange
    // whatever its exit code is.
    const ValueColor color = CorvelTaskViewParts::color(Values::resultColor(*result));
    content.resultRows.append({QStringLiteral("Last result"), Values::summaryText(*result), color, Values::detailText(*result)});
    content.resultRows.append({QStringLiteral("Exit code"), QString::number(result->exitCode), color, std::nullopt});
    if (result->duration) {
        content.resultRows.append({QStringLiteral("Duration"), formatDuration(*result->duration), ValueColor::primary, std::nullopt});
    }
    content.resultRows.append(
        {QStringLiteral("Finished"), Values::finishTimeText(result->finishedAt), ValueColor::primary, std::nullopt});
    // An absent list and an empty one both leave the row out, so the "No diagnostics" texts of the
    // record values are not reached from here.
    if (result->diagnostics && !result->diagnostics->isEmpty()) {
        content.resultRows.append({QStringLiteral("Diagnostics"), Values::diagnosticSummary(*result),
                                   CorvelTaskViewParts::color(Values::diagnosticColor(*result)),
                                   Values::diagnosticDetailText(*result)});
    }
    if (result->commandLine) {
        content.resultRows.append({QStringLiteral("Command"), *result->commandLine, ValueColor::primary, std::nullopt});
    }
    if (result->pythonExecutable) {
        content.resultRows.append({QStringLiteral("Last Python"), *result->pythonExecutable, ValueColor::primary, std::nullopt});
    }
    if (result->arguments && !result->arguments->isEmpty()) {
        content.resultRows.append(
            {QStringLiteral("Last arguments"), quoteShellArguments(*result->arguments), ValueColor::primary, std::nullopt});
    }
    if (result->stdoutPreview) {
        content.outputs.append({QStringLiteral("stdout"), *result->stdoutPreview});
    }
    if (result->stderrPreview) {
        content.outputs.append({QStringLiteral("stderr"), *result->stderrPreview});
    }
}

}  // namespace

CorvelProjectTaskOverviewView::Content CorvelProjectTaskOverviewView::content(const State& state)
{
    Content content;
    const CorvelProjectToolStatusPresentation tools = state.snapshot
                                                          ? CorvelProjectToolStatusPresentation::make(state.snapshot->projectToolStatus)
                                                          : CorvelProjectToolStatusPresentation::loading();
    content.headerRows.append({QStringLiteral("Tools"), tools.text, toolStatusColor(tools), tools.help});
    content.headerRows.append(taskRunnersRow(state.snapshot));

    CorvelProjectTaskAvailability::ActivityState activity;
    activity.runningProjectTask = state.runningProjectTask;
    activity.isStoppingProjectTask = state.isStoppingProjectTask;
    activity.isRunningRunConfiguration = state.isRunningRunConfiguration;
    activity.isCreatingVirtualEnvironment = state.isCreatingVirtualEnvironment;
    activity.isInstallingProjectDependencies = state.isInstallingProjectDependencies;
    // Any one of these activities disables every task button, which keeps a second task from being
    // requested while one is going on. The stopping flag is not part of the test; it reaches the
    // button help through the activity and the Stop button below.
    const bool busy = state.runningProjectTask || state.isRunningRunConfiguration || state.isCreatingVirtualEnvironment ||
                      state.isInstallingProjectDependencies;
    // The order here is the order of the buttons on screen. Package is not in the list, so this
    // section offers no button for it.
    for (CorvelProjectTask task : {CorvelProjectTask::compile, CorvelProjectTask::test, CorvelProjectTask::ruff,
                                   CorvelProjectTask::mypy, CorvelProjectTask::analyze}) {
        const CorvelProjectTaskValues::ButtonLabel label = CorvelProjectTaskValues::buttonLabel(task);
        // Help and disabled state hold until a snapshot arrives; with one, both are replaced
        // below.
        TaskButton button{task, label.title, label.symbolName, QStringLiteral("Loading project task status."), false};
        if (state.snapshot) {
            const CorvelProjectSnapshot& snapshot = *state.snapshot;
            button.help = CorvelProjectTaskAvailability::projectTaskHelp(snapshot, task, activity);
            // All four conditions must hold: a project path, an available tool, no interpreter
            // block and no activity. The help is worked out separately from the same snapshot and
            // activity, so a change to these conditions needs a look at projectTaskHelp() too.
            button.enabled = snapshot.projectPath && CorvelProjectTaskAvailability::canRunProjectTask(snapshot, task) &&
                             !CorvelProjectTaskAvailability::projectTaskInterpreterBlockReason(snapshot) && !busy;
        }
        content.buttons.append(button);
    }
    // Stop needs the helper as well as a running task. Without the helper the task buttons are
    // still disabled during a run, but no Stop button appears.
    if (state.runningProjectTask && state.snapshot && state.snapshot->helperAvailable) {
        // Both forms use the same symbol, which lets updateButtonsInPlace() turn "Stop" into
        // "Stopping" on the existing button.
        content.stop = state.isStoppingProjectTask
                           ? StopButton{QStringLiteral("Stopping"), QStringLiteral("xmark.circle"),
                                        QStringLiteral("Stopping project task"), false}
                           : StopButton{QStringLiteral("Stop"), QStringLiteral("xmark.circle"),
                                        QStringLiteral("Stop running project task"), true};
    }
    appendResult(state.snapshot ? state.snapshot->lastTaskResult : std::nullopt, content);
    return content;
}

CorvelProjectTaskOverviewView::CorvelProjectTaskOverviewView(QWidget* parent) : QWidget(parent)
{
    m_body = CorvelProjectOverviewSection::lay(new QVBoxLayout(this), kTitle, this);
    // An empty state gives the section its loading look at once, before the owner supplies a
    // snapshot.
    setState(State{});
}

// Can be called for every change of the owner's values, since equal content returns early without
// touching a widget.
void CorvelProjectTaskOverviewView::setState(const State& state)
{
    Content next = content(state);
    // m_built is false until the first rebuild, so the first call builds the widgets whatever the
    // comparison would say.
    if (m_built && next == m_content) {
        return;
    }
    // The comparison inside needs the old m_content, so the new content is stored only after this
    // call, on either path.
    if (m_built && updateButtonsInPlace(next)) {
        m_content = std::move(next);
        return;
    }
    m_content = std::move(next);
    rebuild();
}

// Returns false before changing any widget when something other than the buttons' changeable parts
// differs, so the caller can still rebuild from a consistent view. When a run configuration
// starts, only enabled flags and help change and the update succeeds; when a task starts in the
// helper, the Stop button appears and a rebuild follows.
bool CorvelProjectTaskOverviewView::updateButtonsInPlace(const Content& next)
{
    // The task belongs to the comparison because each button's click handler captured its task
    // when it was built; a different task at that position needs a new button.
    const auto sameFace = [](const TaskButton& a, const TaskButton& b) {
        return a.task == b.task && a.title == b.title && a.symbolName == b.symbolName;
    };
    // The order of the tests matters. The sizes are compared before std::equal, which walks the
    // second list without an end of its own, and the presence of both stop values is matched
    // before m_content.stop is dereferenced.
    if (next.headerRows != m_content.headerRows || next.resultRows != m_content.resultRows ||
        next.outputs != m_content.outputs || next.stop.has_value() != m_content.stop.has_value() ||
        next.buttons.size() != m_content.buttons.size() || next.buttons.size() != m_taskButtons.size() ||
        !std::equal(next.buttons.cbegin(), next.buttons.cend(), m_content.buttons.cbegin(), sameFace) ||
        (next.stop && (!m_stopButton || next.stop->symbolName != m_content.stop->symbolName))) {
        return false;
    }
    for (qsizetype i = 0; i < next.buttons.size(); ++i) {
        QPushButton* button = m_taskButtons[i];
        button->setEnabled(next.buttons[i].enabled);
        button->setToolTip(next.buttons[i].help);
        // The description repeats the tooltip for assistive technology, so both have to change
        // together.
        button->setAccessibleDescription(next.buttons[i].help);
    }
    if (next.stop) {
        m_stopButton->setText(next.stop->title);
        m_stopButton->setAccessibleName(next.stop->title);
        m_stopButton->setEnabled(next.stop->enabled);
        m_stopButton->setToolTip(next.stop->help);
        m_stopButton->setAccessibleDescription(next.stop->help);
    }
    return true;
}

// Replaces the whole body from m_content, which setState() has to fill first.
void CorvelProjectTaskOverviewView::rebuild()
{
    CorvelTaskViewParts::clear(m_body);
    m_built = true;
    // These pointers belong to the body just cleared. Dropping them here keeps a later in-place
    // update from reaching the old buttons.
    m_taskButtons.clear();
    m_stopButton = nullptr;
    for (const auto& row : m_content.headerRows) {
        m_body->addWidget(new CorvelProjectOverviewDetailRow(row, this));
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    for (const TaskButton& task : m_content.buttons) {
        QPushButton* button = CorvelTaskViewParts::smallButton(task.title, task.symbolName, task.help, this);
        button->setEnabled(task.enabled);
        const CorvelProjectTask which = task.task;
        // The task is captured by value because the loop variable is gone by the time of a click.
        // With `this` as context, the connection ends when the view is destroyed.
        connect(button, &QPushButton::clicked, this, [this, which] { Q_EMIT runProjectTaskRequested(which); });
        buttons->addWidget(button, 0, Qt::AlignVCenter);
        // Appended in content order, so index i in m_taskButtons matches index i in
        // m_content.buttons; the in-place update relies on that.
        m_taskButtons.append(button);
    }
    if (m_content.stop) {
        QPushButton* stop =
            CorvelTaskViewParts::smallButton(m_content.stop->title, m_content.stop->symbolName, m_content.stop->help, this);
        stop->setEnabled(m_content.stop->enabled);
        connect(stop, &QPushButton::clicked, this, [this] { Q_EMIT stopProjectTaskRequested(); });
        buttons->addWidget(stop, 0, Qt::AlignVCenter);
        m_stopButton = stop;
    }
    // The stretch takes the spare width and keeps the buttons together at the leading edge.
    buttons->addStretch(1);
    m_body->addLayout(buttons);

    for (const auto& row : m_content.resultRows) {
        m_body->addWidget(new CorvelProjectOverviewDetailRow(row, this));
    }
    for (const OutputBlock& block : m_content.outputs) {
        m_body->addWidget(new CorvelProjectTaskOutputBlock(block.title, block.output, this));
    }
}

#include "moc_CorvelProjectTaskOverviewView.cpp"
